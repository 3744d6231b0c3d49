/*
 * Gives out a clip's samples, either fixed at construction or decoded on demand. A decoded clip
 * keeps only a weak pointer, while a process-wide cache keeps the strong one, so eviction can free
 * memory without the clip's involvement. Samples takes the clip's lock first and the cache's
 * second; the cache never calls back into a clip, which rules out a deadlock between them.
 */
#include "platform/audio/AudioClip.h"

#include <list>
#include <unordered_map>

namespace zv {

namespace {

// Least recently used first out. Keys are the clips; a clip leaves when it is destroyed.
class Cache {
  public:
    void Insert(const AudioClip* clip, ClipSamples samples) {
        std::vector<ClipSamples> dropped;  // freed once the lock is released
        std::lock_guard lock(mutex_);
        // Removes an older entry for the same clip, so its bytes aren't counted twice.
        EraseLocked(clip, dropped);
        bytes_ += samples->size() * sizeof(float);
        order_.push_front({clip, std::move(samples)});
        index_[clip] = order_.begin();
        // With a limit of 100 bytes and A holding 60, inserting 60 for B makes 120, so A goes and
        // 60 remain. Eviction drops only the cache's reference: a player still holding A keeps its
        // samples alive, though they no longer count in bytes_.
        while (bytes_ > limit_ && order_.size() > 1) {
            auto& last = order_.back();
            bytes_ -= last.samples->size() * sizeof(float);
            index_.erase(last.clip);
            dropped.push_back(std::move(last.samples));
            order_.pop_back();
        }
    }
    // Splicing keeps list iterators valid, so index_ needs no update. A clip already evicted is
    // left out.
    void Touch(const AudioClip* clip) {
        std::lock_guard lock(mutex_);
        if (auto it = index_.find(clip); it != index_.end())
            order_.splice(order_.begin(), order_, it->second);
    }
    // Needed because keys are raw addresses: a later clip could be allocated at the same one.
    void Forget(const AudioClip* clip) {
        std::vector<ClipSamples> dropped;
        std::lock_guard lock(mutex_);
        EraseLocked(clip, dropped);
    }
    std::size_t Bytes() {
        std::lock_guard lock(mutex_);
        return bytes_;
    }
    std::size_t Limit() {
        std::lock_guard lock(mutex_);
        return limit_;
    }
    void SetLimit(std::size_t bytes) {
        std::lock_guard lock(mutex_);
        // Nothing is evicted here; a lower limit takes effect at the next Insert.
        limit_ = bytes;
    }

  private:
    struct Entry {
        const AudioClip* clip;
        ClipSamples samples;
    };
    // The caller must hold mutex_. The samples move into dropped so that the caller can free them
    // after unlocking.
    void EraseLocked(const AudioClip* clip, std::vector<ClipSamples>& dropped) {
        auto it = index_.find(clip);
        if (it == index_.end()) return;
        bytes_ -= it->second->samples->size() * sizeof(float);
        dropped.push_back(std::move(it->second->samples));
        order_.erase(it->second);
        index_.erase(it);
    }

    std::mutex mutex_;
    std::list<Entry> order_;
    std::unordered_map<const AudioClip*, std::list<Entry>::iterator> index_;
    // Equals the total sample bytes of the entries in order_; each insertion or removal must
    // adjust it.
    std::size_t bytes_ = 0;
    std::size_t limit_ = DecodedClipCache::kDefaultLimitBytes;
};

Cache& TheCache() {
    static Cache* cache = new Cache();  // clips may outlive static destruction order
    return *cache;
}

}  // namespace

// Frames count samples per channel: 88200 stereo samples are 44100 frames. frames_ must stay
// declared before fixed_, since members initialise in declaration order and fixed_ empties the
// vector.
AudioClip::AudioClip(std::string name, int sampleRate, int channels, std::vector<float> samples)
    : name_(std::move(name)),
      sampleRate_(sampleRate),
      channels_(channels),
      frames_(channels > 0 ? static_cast<std::int64_t>(samples.size()) / channels : 0),
      fixed_(std::make_shared<const std::vector<float>>(std::move(samples))) {}

// The caller supplies the frame count, so Length works without decoding.
AudioClip::AudioClip(std::string name, int sampleRate, int channels, std::int64_t frames,
                     Decoder decoder)
    : name_(std::move(name)),
      sampleRate_(sampleRate),
      channels_(channels),
      frames_(frames),
      decoder_(std::move(decoder)) {}

AudioClip::~AudioClip() {
    // Fixed clips never enter the cache.
    if (!fixed_) TheCache().Forget(this);
}

ClipSamples AudioClip::Samples() const {
    if (fixed_) return fixed_;
    // Held through decoding, so a second thread waits and then shares the result instead of
    // decoding again.
    std::lock_guard lock(mutex_);
    if (ClipSamples held = decoded_.lock()) {
        TheCache().Touch(this);
        return held;
    }
    auto samples =
        std::make_shared<const std::vector<float>>(decoder_ ? decoder_() : std::vector<float>());
    // A strong pointer here would keep evicted samples in memory and defeat the limit.
    decoded_ = samples;
    TheCache().Insert(this, samples);
    return samples;
}

// Also true for evicted samples that a player still holds. The answer may be out of date as soon
// as the lock is released.
bool AudioClip::IsDecoded() const {
    if (fixed_) return true;
    std::lock_guard lock(mutex_);
    return !decoded_.expired();
}

std::size_t DecodedClipCache::Bytes() {
    return TheCache().Bytes();
}
std::size_t DecodedClipCache::LimitBytes() {
    return TheCache().Limit();
}
void DecodedClipCache::SetLimitBytes(std::size_t bytes) {
    TheCache().SetLimit(bytes);
}

}  // namespace zv
