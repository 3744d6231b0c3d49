#pragma once
// Decoded audio shared between the sound pack reader, the audio catalogue and the mixer.
// A clip may be created already decoded, or with a decoder that runs on first use of the
// samples, so installing a pack need not decode every clip up front.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zv {

class AudioClip {
  public:
    using Decoder = std::function<std::vector<float>()>;

    AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples)
        : name_(std::move(name)),
          sampleRate_(sampleRate),
          channels_(channels),
          frames_(channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0),
          samples_(std::move(samples)),
          decoded_(true) {}

    AudioClip(std::string name, int sampleRate, int channels, std::int64_t frames, Decoder decoder)
        : name_(std::move(name)),
          sampleRate_(sampleRate),
          channels_(channels),
          frames_(frames),
          decoder_(std::move(decoder)) {}

    const std::string& Name() const { return name_; }
    int SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }
    std::int64_t Frames() const { return frames_; }
    double Length() const {
        return sampleRate_ > 0 ? static_cast<double>(frames_) / sampleRate_ : 0.0;
    }

    // Interleaved samples in -1..1; decodes on first call (thread-safe).
    const std::vector<float>& Samples() const {
        std::call_once(once_, [this] {
            if (!decoded_ && decoder_) samples_ = decoder_();
            decoded_ = true;
            decoder_ = nullptr;
        });
        return samples_;
    }
    bool IsDecoded() const { return decoded_; }

  private:
    std::string name_;
    int sampleRate_ = 44100;
    int channels_ = 1;
    std::int64_t frames_ = 0;
    mutable std::vector<float> samples_;
    mutable bool decoded_ = false;
    mutable Decoder decoder_;
    mutable std::once_flag once_;
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

}  // namespace zv
