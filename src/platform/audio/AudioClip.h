#pragma once
// Decoded audio shared between the sound pack reader, the audio catalogue and the mixer.
// A clip may be created already decoded, or with a decoder that runs on first use of the
// samples, so installing a pack need not decode every clip up front. Decoded samples of the
// latter are kept in one cache of bounded size (least recently used out first) and decoded
// again when wanted after that; whoever plays them holds them meanwhile.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace zv {

using ClipSamples = std::shared_ptr<const std::vector<float>>;

class AudioClip {
  public:
    using Decoder = std::function<std::vector<float>()>;

    AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples);
    AudioClip(std::string name, int sampleRate, int channels, std::int64_t frames, Decoder decoder);
    ~AudioClip();
    AudioClip(const AudioClip&) = delete;
    AudioClip& operator=(const AudioClip&) = delete;

    const std::string& Name() const { return name_; }
    int SampleRate() const { return sampleRate_; }
    int Channels() const { return channels_; }
    std::int64_t Frames() const { return frames_; }
    double Length() const {
        return sampleRate_ > 0 ? static_cast<double>(frames_) / sampleRate_ : 0.0;
    }

    // Interleaved samples in -1..1, decoded now if they are not held (thread-safe). Keep the
    // pointer while using them.
    ClipSamples Samples() const;
    // Whether the samples are held right now (always, for a clip made decoded).
    bool IsDecoded() const;

  private:
    std::string name_;
    int sampleRate_ = 44100;
    int channels_ = 1;
    std::int64_t frames_ = 0;
    ClipSamples fixed_;  // a clip made decoded
    Decoder decoder_;
    mutable std::mutex mutex_;
    mutable std::weak_ptr<const std::vector<float>> decoded_;  // the cache holds them
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

// The cache of decoded clips that can be decoded again.
struct DecodedClipCache {
    static constexpr std::size_t kDefaultLimitBytes = 64u << 20;
    // Bytes of samples held, and the limit (the clip in use is kept even when it alone is
    // larger).
    static std::size_t Bytes();
    static std::size_t LimitBytes();
    static void SetLimitBytes(std::size_t bytes);
};

}  // namespace zv
