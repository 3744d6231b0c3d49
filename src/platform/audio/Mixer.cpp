/*
 * Sums a list of voices into stereo blocks, resampling each clip from its own rate to the output
 * rate. Start prepares a voice and adds it to the list; the other calls find it by id and change
 * its target gain or flags; Mix advances it and drops it once it has run out or faded to silence.
 * One mutex guards the list, the volumes and the rate, and methods ending in Locked expect the
 * caller to hold it. Decoding, freeing samples and the final clamp are kept outside the lock so
 * that it is held briefly.
 */
#include "platform/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {
// At 48000 Hz this is 240 output frames.
constexpr double kGlideSeconds = 0.005;
}

Mixer::Mixer(int sampleRate) : rate_(sampleRate > 0 ? sampleRate : 48000) {}

// A rate that is not positive is ignored, as MixVoiceLocked divides by it. Voice positions count
// source frames, so they stay valid across a change.
void Mixer::SetSampleRate(int sampleRate) {
    std::lock_guard lock(mutex_);
    if (sampleRate > 0) rate_ = sampleRate;
}

int Mixer::SampleRate() const {
    std::lock_guard lock(mutex_);
    return rate_;
}

VoiceId Mixer::Start(const VoiceParams& params) {
    if (!params.clip || params.clip->SampleRate() <= 0 || params.clip->Channels() <= 0) return 0;
    // Fetched before the mutex is taken, so a slow decode does not hold up Mix on the device
    // thread.
    ClipSamples samples = params.clip->Samples();
    const int channels = params.clip->Channels();
    // The division drops an incomplete last frame: 7 samples in 2 channels make 3 frames.
    const std::int64_t frames = static_cast<std::int64_t>(samples->size()) / channels;
    if (frames <= 0) return 0;

    Voice voice;
    voice.clip = params.clip;
    // Read before the move on the next line, after which `samples` can no longer be relied on.
    voice.data = samples->data();
    voice.samples = std::move(samples);
    voice.frames = frames;
    voice.channels = channels;
    voice.rate = params.clip->SampleRate();
    // Seconds become source frames: 1.5 s at 44100 Hz is position 66150.
    voice.pos = std::max(0.0, params.offset) * voice.rate;
    voice.gain = voice.target = std::max(0.0f, params.gain);
    voice.loop = params.loop;
    voice.channel = params.channel;
    // A looping voice wraps an offset past its end, so 2.5 clip lengths starts halfway through. A
    // one-shot with such an offset gets no voice.
    if (voice.loop) voice.pos = std::fmod(voice.pos, static_cast<double>(frames));
    if (!voice.loop && voice.pos >= static_cast<double>(frames)) return 0;

    std::lock_guard lock(mutex_);
    // Ids count up under the lock and are not reused, so an id kept after its voice has gone
    // matches nothing.
    voice.id = nextId_++;
    voices_.push_back(std::move(voice));
    return voices_.back().id;
}

// The pointer is good only while the lock is held, since adding or erasing a voice can move the
// others.
Mixer::Voice* Mixer::FindLocked(VoiceId id) {
    for (Voice& v : voices_)
        if (v.id == id) return &v;
    return nullptr;
}

void Mixer::Stop(VoiceId id) {
    Voice release;  // freed outside the lock
    // Declared after `release`, so it is destroyed first and the mutex is unlocked before the
    // samples are freed.
    std::lock_guard lock(mutex_);
    for (auto it = voices_.begin(); it != voices_.end(); ++it) {
        if (it->id == id) {
            release = std::move(*it);
            voices_.erase(it);
            return;
        }
    }
}

void Mixer::StopAll() {
    std::vector<Voice> release;
    std::lock_guard lock(mutex_);
    release.swap(voices_);
}

// The minimum of one frame avoids dividing by zero and makes a zero duration take effect in a
// single frame. Going from 1.0 to 0.5 over 240 frames gives a step of about 0.0021.
void Mixer::SetTargetLocked(Voice& voice, float target, double seconds) {
    voice.target = target;
    const double frames = std::max(1.0, seconds * rate_);
    voice.step = static_cast<float>(std::abs(voice.target - voice.gain) / frames);
}

void Mixer::SetGain(VoiceId id, float gain) {
    std::lock_guard lock(mutex_);
    // A fading voice is skipped, as a volume change would otherwise pull it back up from silence.
    if (Voice* v = FindLocked(id); v && !v->fadingOut)
        SetTargetLocked(*v, std::max(0.0f, gain), kGlideSeconds);
}

// The ramp starts from the current gain, so a second call with a shorter time continues smoothly
// from where the first had got to.
void Mixer::FadeOut(VoiceId id, double seconds) {
    std::lock_guard lock(mutex_);
    if (Voice* v = FindLocked(id)) {
        v->fadingOut = true;
        SetTargetLocked(*v, 0.0f, seconds);
    }
}

void Mixer::SetPaused(VoiceId id, bool paused) {
    std::lock_guard lock(mutex_);
    if (Voice* v = FindLocked(id)) v->paused = paused;
}

bool Mixer::IsActive(VoiceId id) const {
    std::lock_guard lock(mutex_);
    return std::any_of(voices_.begin(), voices_.end(), [id](const Voice& v) { return v.id == id; });
}

// Paused voices count too, as they stay in the list.
std::size_t Mixer::ActiveVoices() const {
    std::lock_guard lock(mutex_);
    return voices_.size();
}

void Mixer::SetMasterVolume(float volume) {
    std::lock_guard lock(mutex_);
    master_ = std::max(0.0f, volume);
}

float Mixer::MasterVolume() const {
    std::lock_guard lock(mutex_);
    return master_;
}

void Mixer::SetChannelVolume(MixChannel channel, float volume) {
    std::lock_guard lock(mutex_);
    // The enumerator is the array index, so a new channel also needs another entry in
    // channelVolume_.
    channelVolume_[static_cast<int>(channel)] = std::max(0.0f, volume);
}

float Mixer::ChannelVolume(MixChannel channel) const {
    std::lock_guard lock(mutex_);
    return channelVolume_[static_cast<int>(channel)];
}

bool Mixer::MixVoiceLocked(Voice& v, float* out, int frames, float channelGain) {
    // Source frames per output frame: a 44100 Hz clip at 48000 Hz advances by 0.91875.
    const double step = static_cast<double>(v.rate) / rate_;
    const double end = static_cast<double>(v.frames);
    // A mono clip feeds both sides from its one channel; beyond two channels only the first two
    // are heard.
    const int right = v.channels > 1 ? 1 : 0;
    for (int i = 0; i < frames; ++i) {
        if (v.pos >= end) {
            if (!v.loop) return false;
            // The remainder keeps the fractional position, so position 100.4 in a 100-frame loop
            // becomes 0.4 without a timing slip.
            v.pos = std::fmod(v.pos, end);
        }
        const auto i0 = static_cast<std::int64_t>(v.pos);
        const float frac = static_cast<float>(v.pos - static_cast<double>(i0));
        std::int64_t i1 = i0 + 1;
        // The last frame blends into the first when looping; otherwise it blends with itself,
        // which avoids reading past the data.
        if (i1 >= v.frames) i1 = v.loop ? 0 : i0;
        const float* a = v.data + i0 * v.channels;
        const float* b = v.data + i1 * v.channels;
        const float l = a[0] + (b[0] - a[0]) * frac;
        const float r = a[right] + (b[right] - a[right]) * frac;

        // The gain moves one step per output frame, and min and max stop it exactly on the target,
        // so this comparison ends the ramp.
        if (v.gain != v.target) {
            if (v.gain < v.target)
                v.gain = std::min(v.target, v.gain + v.step);
            else
                v.gain = std::max(v.target, v.gain - v.step);
        }
        const float g = v.gain * channelGain;
        out[2 * i] += l * g;
        out[2 * i + 1] += r * g;
        v.pos += step;
        // Checked after the frame is written, so a voice whose gain is already zero is dropped
        // after one frame.
        if (v.fadingOut && v.gain <= 0.0f) return false;
    }
    return true;
}

void Mixer::Mix(float* out, int frames) {
    if (frames <= 0) return;
    std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
    std::vector<Voice> finished;  // released after the lock
    {
        std::lock_guard lock(mutex_);
        for (auto it = voices_.begin(); it != voices_.end();) {
            // A paused voice keeps its position and its gain ramp, so a fade stands still as well.
            if (it->paused) {
                ++it;
                continue;
            }
            const float channelGain = master_ * channelVolume_[static_cast<int>(it->channel)];
            if (MixVoiceLocked(*it, out, frames, channelGain)) {
                ++it;
            } else {
                finished.push_back(std::move(*it));
                it = voices_.erase(it);
            }
        }
    }
    // Clamped only after all voices are summed: 0.8 and 0.7 give 1.5, which becomes 1, while a
    // third voice at -0.6 would bring the sum back to 0.9.
    for (int i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.0f, 1.0f);
}

}  // namespace zv
