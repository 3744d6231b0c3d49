#pragma once
// Software mixer: voices (a clip with gain, start offset and loop) on the sound or the music
// channel, mixed to interleaved stereo float at the device rate. Clips of any rate and
// channel count are resampled linearly. Thread-safe: the main thread starts and stops voices
// while the audio device thread calls Mix.
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace zv {

enum class MixChannel { Sound, Music };

using VoiceId = std::uint64_t;  // 0 is never a voice

struct VoiceParams {
    AudioClipPtr clip;
    float gain = 1.0f;
    double offset = 0.0;  // seconds into the clip
    bool loop = false;
    MixChannel channel = MixChannel::Sound;
};

class Mixer {
  public:
    explicit Mixer(int sampleRate = 48000);

    void SetSampleRate(int sampleRate);
    int SampleRate() const;

    // Decodes the clip here (not on the device thread). Returns 0 for a clip without samples.
    VoiceId Start(const VoiceParams& params);
    void Stop(VoiceId id);
    void StopAll();
    // Gain changes glide over a few milliseconds so volume moves do not click.
    void SetGain(VoiceId id, float gain);
    // Ramps the gain to silence over the given time, then drops the voice.
    void FadeOut(VoiceId id, double seconds);
    void SetPaused(VoiceId id, bool paused);
    bool IsActive(VoiceId id) const;
    std::size_t ActiveVoices() const;

    void SetMasterVolume(float volume);
    float MasterVolume() const;
    void SetChannelVolume(MixChannel channel, float volume);
    float ChannelVolume(MixChannel channel) const;

    // Fills frames * 2 floats (left, right), replacing what was there; clamped to -1..1.
    void Mix(float* out, int frames);

  private:
    struct Voice {
        VoiceId id = 0;
        AudioClipPtr clip;
        ClipSamples samples;  // held while the voice plays, whatever the cache drops
        const float* data = nullptr;
        std::int64_t frames = 0;
        int channels = 1;
        int rate = 0;
        double pos = 0.0;  // in source frames
        float gain = 1.0f;
        float target = 1.0f;
        float step = 0.0f;  // per output frame, toward target
        bool fadingOut = false;
        bool loop = false;
        bool paused = false;
        MixChannel channel = MixChannel::Sound;
    };

    Voice* FindLocked(VoiceId id);
    void SetTargetLocked(Voice& voice, float target, double seconds);
    // Returns false once a one-shot voice has run out or a fade has reached silence.
    bool MixVoiceLocked(Voice& voice, float* out, int frames, float channelGain);

    mutable std::mutex mutex_;
    std::vector<Voice> voices_;
    VoiceId nextId_ = 1;
    int rate_ = 48000;
    float master_ = 1.0f;
    float channelVolume_[2] = {1.0f, 1.0f};
};

}  // namespace zv
