#pragma once
// Where mixed sound goes: the SDL2 audio device, or a silent device for headless runs. Both
// share one Mixer; timing never depends on the device, because the audio system runs on
// engine time. The silent device mixes only when asked: Pull for a given number of frames, or
// Advance by engine time (the audio system does this each update), optionally handing the
// mixed sound to a capture sink, so a headless run can record what a user would have heard.
#include <functional>
#include <memory>
#include <string>

#include "platform/audio/Mixer.h"

namespace zv {

enum class AudioBackend { Sdl, Silent };

struct AudioOutputOptions {
    AudioBackend backend = AudioBackend::Sdl;
    int sampleRate = 48000;
    int bufferFrames = 1024;
};

class AudioDevice {
  public:
    virtual ~AudioDevice() = default;
    virtual AudioBackend Kind() const = 0;
    virtual int SampleRate() const = 0;
    // Stops or restarts the device stream (app in the background).
    virtual void SetPaused(bool paused) = 0;
    // Mixes the next frames into out (stereo interleaved). Only devices that nobody else
    // pulls from support it; others return false and leave out alone.
    virtual bool Pull(float* out, int frames) = 0;
    // Mixes as many frames as `seconds` of engine time hold (fractions carried over); devices
    // with their own clock ignore it.
    virtual void Advance(double seconds) = 0;
};

// Receives mixed stereo frames as the silent device produces them.
using AudioCapture = std::function<void(const float* stereo, int frames)>;

class AudioOutput {
  public:
    // Opens the requested backend; an SDL device that cannot open falls back to silent with a
    // log line, so this never fails.
    static std::unique_ptr<AudioOutput> Open(const AudioOutputOptions& options = {});
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    Mixer& GetMixer() { return mixer_; }
    AudioBackend Backend() const { return device_->Kind(); }
    bool IsSilent() const { return device_->Kind() == AudioBackend::Silent; }
    int SampleRate() const { return mixer_.SampleRate(); }
    void SetPaused(bool paused) { device_->SetPaused(paused); }
    bool Pull(float* out, int frames) { return device_->Pull(out, frames); }
    void Advance(double seconds) { device_->Advance(seconds); }
    // Sees what Advance mixes (not Pull, whose caller has the samples already).
    void SetCapture(AudioCapture capture);

  private:
    explicit AudioOutput(int sampleRate);

    Mixer mixer_;  // declared first: the device's thread must stop before the mixer goes
    std::unique_ptr<AudioDevice> device_;
    AudioCapture capture_;
};

const char* AudioBackendName(AudioBackend backend);

}  // namespace zv
