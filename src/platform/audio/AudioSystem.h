#pragma once
// The app's audio catalogue service: it sees every live catalogue object, plays their items
// by id as audio objects, keeps one music channel, and runs everything on engine time given
// to Update(now) once a frame, so a headless run hears exactly what a user would, when.
//
// Time: a call between two updates happens at the time of the latest Update. Events that fall
// inside one step (an end, a delayed start, a start after another object) are processed in
// time order at their exact times, so results do not depend on the frame rate.
// Main thread only; the mixer it feeds is the one part shared with the device thread.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioCatalogue.h"
#include "platform/audio/Mixer.h"

namespace zv {

class AudioOutput;

enum class AudioState { Waiting, Playing, Paused, Stopped };

const char* AudioStateName(AudioState state);

// One play of an item. The system holds it while it waits or sounds; a caller may keep the
// pointer to read it later (it then reads Stopped). A stopped object lets go of its clip so a
// held handle never keeps a destroyed catalogue's sound in memory; name and length remain.
class AudioObject {
  public:
    std::uint64_t Serial() const { return serial_; }
    const std::string& ItemId() const { return itemId_; }
    const std::string& CategoryName() const { return category_; }
    const std::string& CatalogueName() const { return catalogueName_; }
    int VariantIndex() const { return variant_; }
    const std::string& ClipName() const { return clipName_; }
    const AudioClipPtr& Clip() const { return clip_; }
    double ClipLength() const { return clipLength_; }
    // Engine time it started (or is due to start); none while it waits for another object.
    std::optional<double> StartTime() const { return startTime_; }
    AudioState State() const { return state_; }
    bool IsMusic() const { return music_; }
    bool Loops() const { return loop_; }
    float Volume() const { return volume_; }
    double StartOffset() const { return offset_; }
    bool IsFadingOut() const { return fadeEnd_.has_value(); }
    // True when it ran to its end rather than being stopped.
    bool Finished() const { return finished_; }

  private:
    friend class AudioSystem;

    std::uint64_t serial_ = 0;
    std::string itemId_, category_, catalogueName_, clipName_;
    int variant_ = -1;
    AudioClipPtr clip_;
    double clipLength_ = 0.0;
    std::optional<double> startTime_;
    AudioState state_ = AudioState::Waiting;
    bool music_ = false;
    bool loop_ = false;
    float volume_ = 1.0f;
    double offset_ = 0.0;
    bool finished_ = false;

    const AudioItem* item_ = nullptr;   // cleared when its catalogue goes
    double timeBase_ = 0.0;             // engine time at which the clip stood at offset_
    std::optional<double> dueAt_;       // waiting: when to start
    std::weak_ptr<AudioObject> after_;  // waiting: start when this one ends...
    double afterDelay_ = 0.0;           // ...plus this
    std::optional<double> fadeEnd_;
    std::optional<double> pausedAt_;
    bool pausedByAll_ = false;
    std::uint64_t startOrder_ = 0;
    VoiceId voice_ = 0;
    bool wantsVoice_ = false;
};

using AudioObjectPtr = std::shared_ptr<AudioObject>;

struct PlayOptions {
    float volume = 1.0f;
    double delay = 0.0;      // seconds before it starts
    double startTime = 0.0;  // seconds into the clip
};

// With two live catalogues holding the same id, which one answers. Oldest first (the
// default) keeps a long-lived catalogue in charge of its ids; during a language swap the old
// catalogue answers until it is destroyed.
enum class LookupOrder { OldestFirst, NewestFirst };

class AudioSystem {
  public:
    // Without an output everything runs the same, only nothing is mixed. The output, when
    // given, must outlive the system.
    explicit AudioSystem(AudioOutput* output = nullptr);
    ~AudioSystem();
    AudioSystem(const AudioSystem&) = delete;
    AudioSystem& operator=(const AudioSystem&) = delete;

    void SetRandom(RandomSource random) { random_ = std::move(random); }
    void SetLookupOrder(LookupOrder order) { lookupOrder_ = order; }
    LookupOrder GetLookupOrder() const { return lookupOrder_; }

    void Update(double now);
    double Now() const { return now_; }

    // None (and a log line) when no live catalogue holds the id or the chosen variant has no
    // clip. An item marked loop loops; other plays end after their clip.
    AudioObjectPtr Play(std::string_view id, const PlayOptions& options = {});
    // On the one music channel: any music playing or still due to start is stopped first.
    AudioObjectPtr PlayMusic(std::string_view id, float volume = 1.0f, double delay = 0.0,
                             double startTime = 0.0);
    // Starts the item when `after` ends by itself, plus `delay`; stopping `after` first cancels
    // it. With no `after`, or one that has already ended, it starts `delay` from now.
    AudioObjectPtr PlayAfter(std::string_view id, const AudioObjectPtr& after, double delay = 0.0,
                             float volume = 1.0f, double startTime = 0.0);

    // Stops (or fades out over `fade` seconds) every object of the item, waiting ones too.
    void Stop(std::string_view id, double fade = 0.0);
    void StopCategory(std::string_view category, double fade = 0.0);
    void StopMusic(double fade = 0.0);
    // Everything: sounding, paused, delayed and scheduled after others.
    void StopAll(double fade = 0.0);
    void Stop(const AudioObjectPtr& object, double fade = 0.0);

    // App to the background and back: clocks of paused and waiting objects stand still.
    void PauseAll();
    void ResumeAll();
    bool IsPausedAll() const { return pausedAll_; }
    void Pause(const AudioObjectPtr& object);
    void Resume(const AudioObjectPtr& object);

    // Objects sounding now, in the order they started; paused ones only when asked, ones
    // still waiting never. One fading out stays listed until its fade ends.
    std::vector<AudioObjectPtr> PlayingObjects(bool includePaused = false) const;
    // Of the objects sounding now that end by themselves (not looping, not fading out), the
    // one that ends last, with the seconds left until then; none when there is no such one.
    AudioObjectPtr LastToEnd(double* secondsLeft = nullptr) const;
    // Every object not yet stopped, waiting ones included, in the order they were made.
    const std::vector<AudioObjectPtr>& Objects() const { return objects_; }
    AudioObjectPtr Music() const { return music_; }

    // Searches every live catalogue in the lookup order.
    AudioItem* FindItem(std::string_view id) const;
    AudioCatalogue* FindCatalogue(std::string_view name) const;
    const std::vector<AudioCatalogue*>& Catalogues() const { return catalogues_; }

    // Name of the clip most recently started by any catalogue; empty until the first.
    const std::string& LastClipName() const { return lastClipName_; }

    void SetMasterVolume(float volume);
    float MasterVolume() const { return masterVolume_; }
    void SetMusicVolume(float volume);
    float MusicVolume() const { return musicVolume_; }

  private:
    friend class AudioCatalogue;
    void Register(AudioCatalogue* catalogue);
    void Unregister(AudioCatalogue* catalogue);
    void RefreshVolumes(const AudioCatalogue* catalogue);

    AudioObjectPtr Create(std::string_view id, float volume, double startTime, bool music);
    void Begin(AudioObject& object, double at);
    void End(const AudioObjectPtr& object, std::optional<double> finishedAt);
    void Halt(const AudioObjectPtr& object);
    void StopWhere(double fade, const std::function<bool(const AudioObject&)>& match);
    void PauseObject(AudioObject& object, bool byAll);
    void ResumeObject(AudioObject& object);
    float Gain(const AudioObject& object) const;
    void StartVoices();
    void Prune();
    Mixer* GetMixer() const;

    AudioOutput* output_ = nullptr;
    std::vector<AudioCatalogue*> catalogues_;  // oldest first
    std::vector<AudioObjectPtr> objects_;
    AudioObjectPtr music_;
    RandomSource random_;
    std::mt19937 ownRandom_;
    LookupOrder lookupOrder_ = LookupOrder::OldestFirst;
    double now_ = 0.0;
    bool pausedAll_ = false;
    std::uint64_t nextSerial_ = 1;
    std::uint64_t nextStartOrder_ = 1;
    std::string lastClipName_;
    float masterVolume_ = 1.0f;
    float musicVolume_ = 1.0f;
};

}  // namespace zv
