/*
 * Connects one mixer to either an SDL device or a silent one, chosen in AudioOutput::Open. With
 * SDL, the library's audio thread pulls sound through a callback; the silent device mixes on the
 * caller's thread, in Pull or Advance. Both devices hold references into the AudioOutput that owns
 * them, so it has to outlive them and stay at one address.
 */
#include "platform/audio/AudioOutput.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "platform/base/Log.h"

namespace zv {

namespace {

class SilentDevice final : public AudioDevice {
  public:
    // The capture is kept by reference to the owner's member, so a sink set after opening is
    // picked up by the next Advance.
    SilentDevice(Mixer& mixer, int rate, const AudioCapture& capture)
        : mixer_(mixer), rate_(rate), capture_(capture) {}
    AudioBackend Kind() const override { return AudioBackend::Silent; }
    int SampleRate() const override { return rate_; }
    void SetPaused(bool paused) override { paused_ = paused; }
    bool Pull(float* out, int frames) override {
        // Pausing writes silence without calling the mixer, so its sounds don't move on.
        if (paused_) {
            std::fill(out, out + 2 * static_cast<std::size_t>(frames), 0.0f);
            return true;
        }
        mixer_.Mix(out, frames);
        return true;
    }
    void Advance(double seconds) override {
        // Ignoring zero and negative steps keeps the clock from running backwards.
        if (seconds <= 0.0) return;
        // Count from the total time so rounding never drifts over a long run.
        clock_ += seconds;
        // At 48000 Hz, steps of 0.01 ms bring the clock to 0.48, 0.96 and 1.44 frames, which round
        // to 0, 1 and 1, so the three calls mix 0, 1 and 0 frames.
        const std::int64_t target = std::llround(clock_ * rate_);
        std::int64_t frames = target - framesDone_;
        framesDone_ = std::max(framesDone_, target);
        // Bounds the stack buffer however long the step is: 2500 frames go out as 1024, 1024 and
        // 452.
        constexpr int kChunk = 1024;
        float buf[2 * kChunk];
        while (frames > 0) {
            const int n = static_cast<int>(std::min<std::int64_t>(frames, kChunk));
            Pull(buf, n);
            // Runs while paused too, so a recording receives silence for that time and keeps its
            // length.
            if (capture_) capture_(buf, n);
            frames -= n;
        }
    }

  private:
    Mixer& mixer_;
    int rate_;
    const AudioCapture& capture_;
    double clock_ = 0.0;
    // Frames already produced since the start; Advance mixes only the difference from the clock's
    // target.
    std::int64_t framesDone_ = 0;
    bool paused_ = false;
};

// Playback driven by SDL's own thread, which is why Pull refuses and Advance does nothing.
class SdlDevice final : public AudioDevice {
  public:
    static std::unique_ptr<SdlDevice> Open(Mixer& mixer, const AudioOutputOptions& options) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            Log::Warning(std::string("Audio: SDL audio unavailable (") + SDL_GetError() +
                         "), sound is silent");
            return nullptr;
        }
        // Created only after the subsystem has started, so the destructor's quit always matches a
        // successful init.
        auto device = std::unique_ptr<SdlDevice>(new SdlDevice(mixer));
        SDL_AudioSpec want{};
        want.freq = options.sampleRate > 0 ? options.sampleRate : 48000;
        want.format = AUDIO_F32SYS;
        want.channels = 2;
        want.samples = static_cast<Uint16>(options.bufferFrames > 0 ? options.bufferFrames : 1024);
        want.callback = &SdlDevice::Callback;
        want.userdata = device.get();
        SDL_AudioSpec have{};
        // SDL converts format and channels if the hardware differs, but may choose another rate,
        // so the code below reads it from have.freq.
        device->id_ =
            SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
        if (device->id_ == 0) {
            Log::Warning(std::string("Audio: no audio device (") + SDL_GetError() +
                         "), sound is silent");
            return nullptr;  // the destructor quits the subsystem
        }
        device->rate_ = have.freq;
        // The device opens paused, so the mixer gets the real rate before the first callback can
        // run.
        mixer.SetSampleRate(have.freq);
        const char* driver = SDL_GetCurrentAudioDriver();
        Log::Info("Audio: SDL device open (" + std::string(driver ? driver : "?") + ", " +
                  std::to_string(have.freq) + " Hz)");
        SDL_PauseAudioDevice(device->id_, 0);
        return device;
    }

    ~SdlDevice() override {
        // Closing stops the callback, so no mixing is under way once the destructor returns and
        // the mixer can then go.
        if (id_ != 0) SDL_CloseAudioDevice(id_);
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
    }

    AudioBackend Kind() const override { return AudioBackend::Sdl; }
    int SampleRate() const override { return rate_; }
    void SetPaused(bool paused) override { SDL_PauseAudioDevice(id_, paused ? 1 : 0); }
    bool Pull(float*, int) override { return false; }
    void Advance(double) override {}

  private:
    explicit SdlDevice(Mixer& mixer) : mixer_(mixer) {}

    // Called on SDL's audio thread. The length is in bytes and a stereo float frame takes 8, so
    // 8192 bytes are 1024 frames.
    static void Callback(void* user, Uint8* stream, int len) {
        auto* self = static_cast<SdlDevice*>(user);
        self->mixer_.Mix(reinterpret_cast<float*>(stream),
                         len / static_cast<int>(2 * sizeof(float)));
    }

    Mixer& mixer_;
    SDL_AudioDeviceID id_ = 0;
    int rate_ = 48000;
};

}  // namespace

AudioOutput::AudioOutput(int sampleRate) : mixer_(sampleRate) {}

AudioOutput::~AudioOutput() = default;

std::unique_ptr<AudioOutput> AudioOutput::Open(const AudioOutputOptions& options) {
    const int rate = options.sampleRate > 0 ? options.sampleRate : 48000;
    std::unique_ptr<AudioOutput> output(new AudioOutput(rate));
    if (options.backend == AudioBackend::Sdl)
        output->device_ = SdlDevice::Open(output->mixer_, options);
    // Reached with no device either because silence was requested or because SDL failed to open.
    // The silent device runs at the requested rate, or 48000 if that isn't positive.
    if (!output->device_) {
        output->device_ = std::make_unique<SilentDevice>(output->mixer_, rate, output->capture_);
        Log::Info("Audio: silent output (" + std::to_string(rate) + " Hz)");
    }
    return output;
}

void AudioOutput::SetCapture(AudioCapture capture) {
    // An empty function turns capturing off, since Advance tests it before each call.
    capture_ = std::move(capture);
}

const char* AudioBackendName(AudioBackend backend) {
    switch (backend) {
        case AudioBackend::Sdl:
            return "sdl";
        case AudioBackend::Silent:
            return "silent";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

}  // namespace zv
