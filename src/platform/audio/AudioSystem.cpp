/*
 * Plays catalogue items as objects whose starts, ends and fades are worked out from engine time,
 * with the mixer only rendering what that clock decides. A play goes through Create, which picks a
 * variant and fills the object, then either Begin or a due time, and then StartVoices, which opens
 * the mixer voice. Update moves the clock, replays the events that fell inside the step in time
 * order, prunes stopped objects and starts the voices that are now wanted. End is the one place
 * where an object becomes Stopped, and it settles the follow-ups waiting on that object. The
 * object list, the music pointer and the clock are shared by these paths, so a stopped object has
 * to be pruned before the list again holds live objects only.
 */
#include "platform/audio/AudioSystem.h"

#include <algorithm>

#include "platform/audio/AudioOutput.h"
#include "platform/base/Log.h"

namespace zv {

// The switch has no default, and a value outside the enumerators falls through to "?", so the
// result is never null.
const char* AudioStateName(AudioState state) {
    switch (state) {
        case AudioState::Waiting:
            return "waiting";
        case AudioState::Playing:
            return "playing";
        case AudioState::Paused:
            return "paused";
        case AudioState::Stopped:
            return "stopped";
    }
    return "?";
}

AudioSystem::AudioSystem(AudioOutput* output)
    : output_(output), ownRandom_(std::random_device{}()) {}

// Halting stops the mixer voices, which would otherwise play on in the output. Clearing system_
// keeps catalogues that live longer from pointing at a destroyed system.
AudioSystem::~AudioSystem() {
    for (const AudioObjectPtr& o : std::vector<AudioObjectPtr>(objects_)) Halt(o);
    objects_.clear();
    for (AudioCatalogue* c : catalogues_) c->system_ = nullptr;
}

// Null when there is no output, so callers test the result. The object clock runs the same either
// way.
Mixer* AudioSystem::GetMixer() const {
    return output_ ? &output_->GetMixer() : nullptr;
}

// Appending keeps the list oldest first, which FindItem relies on for both lookup orders.
void AudioSystem::Register(AudioCatalogue* catalogue) {
    catalogues_.push_back(catalogue);
}

// Objects hold raw pointers to the catalogue's items, so they are halted, which clears item_,
// before the catalogue leaves the list. Follow-ups waiting on them are cancelled too, even when
// they come from another catalogue.
void AudioSystem::Unregister(AudioCatalogue* catalogue) {
    for (const AudioObjectPtr& o : std::vector<AudioObjectPtr>(objects_))
        if (o->item_ && &o->item_->Catalogue() == catalogue) Halt(o);
    Prune();
    std::erase(catalogues_, catalogue);
}

AudioItem* AudioSystem::FindItem(std::string_view id) const {
    if (lookupOrder_ == LookupOrder::OldestFirst) {
        for (AudioCatalogue* c : catalogues_)
            if (AudioItem* item = c->FindItem(id)) return item;
    } else {
        for (auto it = catalogues_.rbegin(); it != catalogues_.rend(); ++it)
            if (AudioItem* item = (*it)->FindItem(id)) return item;
    }
    return nullptr;
}

AudioCatalogue* AudioSystem::FindCatalogue(std::string_view name) const {
    for (AudioCatalogue* c : catalogues_)
        if (c->Name() == name) return c;
    return nullptr;
}

// Multiplies the five volumes that belong to the item and this play. With catalogue 0.5, category
// 0.8, item 1, variant 0.5 and object 1 the result is 0.2. The system's master and music volumes
// are left out because the mixer applies them itself; including them here would count them twice.
// A stopped object has no item and yields 0.
float AudioSystem::Gain(const AudioObject& o) const {
    if (!o.item_ || o.variant_ < 0) return 0.0f;
    const AudioVariant& v = o.item_->Variants()[static_cast<std::size_t>(o.variant_)];
    return o.item_->Catalogue().MasterVolume() * o.item_->Category().Volume() * o.item_->Volume() *
           v.volume * o.volume_;
}

// Builds the object but leaves it Waiting and outside objects_; the caller adds it and decides
// when it starts. Names and length are copied so they can still be read after End drops the item
// and clip.
AudioObjectPtr AudioSystem::Create(std::string_view id, float volume, double startTime,
                                   bool music) {
    AudioItem* item = FindItem(id);
    if (!item) {
        Log::Warning("Audio: no audio item \"" + std::string(id) + "\"");
        return nullptr;
    }
    // The default source is installed on first use, unless SetRandom supplied one. The
    // distribution includes both bounds, so a count of 3 gives 0, 1 or 2.
    if (!random_)
        random_ = [this](int count) {
            return std::uniform_int_distribution<int>(0, count - 1)(ownRandom_);
        };
    const int index = item->ChooseVariant(random_);
    if (index < 0) {
        Log::Warning("Audio: audio item \"" + item->Id() + "\" has no variants");
        return nullptr;
    }
    const AudioVariant& variant = item->Variants()[static_cast<std::size_t>(index)];
    if (!variant.clip) {
        Log::Warning("Audio: audio item \"" + item->Id() + "\" misses clip \"" + variant.clipName +
                     "\"");
        return nullptr;
    }
    auto o = std::make_shared<AudioObject>();
    o->serial_ = nextSerial_++;
    o->itemId_ = item->Id();
    o->category_ = item->Category().Name();
    o->catalogueName_ = item->Catalogue().Name();
    o->variant_ = index;
    o->clip_ = variant.clip;
    o->clipName_ = variant.clipName;
    o->clipLength_ = variant.Length();
    o->loop_ = item->Loop();
    o->volume_ = std::max(0.0f, volume);
    // Negative start times become 0, since the end time and the mixer offset are both computed
    // from this value.
    o->offset_ = std::max(0.0, startTime);
    o->music_ = music;
    o->item_ = item;
    return o;
}

// Here `at` is the exact event time, which may lie before now_ when called from Update. The voice
// is only requested; StartVoices opens it later, once it is known whether the object survives the
// step.
void AudioSystem::Begin(AudioObject& o, double at) {
    o.state_ = AudioState::Playing;
    o.startTime_ = at;
    o.timeBase_ = at;
    o.dueAt_.reset();
    o.startOrder_ = nextStartOrder_++;
    o.wantsVoice_ = true;
    lastClipName_ = o.clipName_;
}

// Ends an object: by itself at `finishedAt` (its follow-ups get their start times), or
// stopped (its follow-ups are cancelled with it).
void AudioSystem::End(const AudioObjectPtr& o, std::optional<double> finishedAt) {
    // Makes a second call harmless and lets the recursion through chains of follow-ups come to an
    // end.
    if (o->state_ == AudioState::Stopped) return;
    o->state_ = AudioState::Stopped;
    o->finished_ = finishedAt.has_value();
    if (Mixer* mixer = GetMixer(); mixer && o->voice_) mixer->Stop(o->voice_);
    o->voice_ = 0;
    // An object that begins and ends within one step withdraws its request here, so no voice is
    // opened for it.
    o->wantsVoice_ = false;
    o->clip_.reset();
    o->item_ = nullptr;
    o->fadeEnd_.reset();
    if (music_ == o) music_.reset();
    for (const AudioObjectPtr& w : std::vector<AudioObjectPtr>(objects_)) {
        if (w->state_ != AudioState::Waiting || w->after_.lock() != o) continue;
        // The due time counts from the exact end, not from now_: an end at 10.25 with a delay of
        // 0.5 gives 10.75, whatever the frame step was.
        if (finishedAt) {
            w->after_.reset();
            w->dueAt_ = *finishedAt + w->afterDelay_;
            w->startTime_ = w->dueAt_;
        } else {
            // Recursion cancels the whole chain: if C waits on B and B on A, stopping A ends all
            // three.
            End(w, std::nullopt);
        }
    }
}

void AudioSystem::Halt(const AudioObjectPtr& o) {
    End(o, std::nullopt);
}

// Only the system's reference is dropped; a handle held by a caller stays readable.
void AudioSystem::Prune() {
    std::erase_if(objects_,
                  [](const AudioObjectPtr& o) { return o->state_ == AudioState::Stopped; });
}

void AudioSystem::StartVoices() {
    Mixer* mixer = GetMixer();
    for (const AudioObjectPtr& o : objects_) {
        if (!o->wantsVoice_ || o->state_ != AudioState::Playing) continue;
        // Cleared even without a mixer, so the request is not looked at again on later frames.
        o->wantsVoice_ = false;
        if (!mixer) continue;
        VoiceParams params;
        params.clip = o->clip_;
        params.gain = Gain(*o);
        // Catch up when its exact start fell inside the last frame step.
        params.offset = o->offset_ + std::max(0.0, now_ - o->timeBase_);
        params.loop = o->loop_;
        params.channel = o->music_ ? MixChannel::Music : MixChannel::Sound;
        o->voice_ = mixer->Start(params);
    }
}

void AudioSystem::Update(double now) {
    // Mix the step first with the voices as they were, so a voice started inside the step
    // (skipped ahead to catch up) lines up with engine time in what was heard.
    if (output_ && now > now_) output_->Advance(now - now_);
    // The clock never runs backwards; an earlier `now` leaves it where it was.
    now_ = std::max(now_, now);
    // A follow-up whose object went away unseen (another system's, say) can never start.
    for (const AudioObjectPtr& o : std::vector<AudioObjectPtr>(objects_))
        if (o->state_ == AudioState::Waiting && !o->dueAt_ && o->after_.expired()) Halt(o);
    enum class Event { Start, End, FadeEnd };
    // Handles one event per pass, then searches again, because an event can create another inside
    // the same step. If A ends at 10.004 and B follows after 0.005, B starts at 10.009 within an
    // update to 10.016. Each event moves an object on towards Stopped, so the loop ends.
    for (;;) {
        AudioObjectPtr next;
        Event kind = Event::Start;
        double when = 0.0;
        auto consider = [&](const AudioObjectPtr& o, double t, Event e) {
            // The strict comparison lets the first candidate win a tie: the object made earlier,
            // and for one object its fade before its natural end.
            if (t <= now_ && (!next || t < when)) {
                next = o;
                when = t;
                kind = e;
            }
        };
        for (const AudioObjectPtr& o : objects_) {
            if (o->state_ == AudioState::Playing) {
                // Paused objects match neither branch, so their events wait until ResumeObject has
                // shifted the times.
                if (o->fadeEnd_) consider(o, *o->fadeEnd_, Event::FadeEnd);
                if (!o->loop_)
                    consider(o, o->timeBase_ + std::max(0.0, o->clipLength_ - o->offset_),
                             Event::End);
            } else if (o->state_ == AudioState::Waiting && !o->pausedAt_ && o->dueAt_) {
                consider(o, *o->dueAt_, Event::Start);
            }
        }
        if (!next) break;
        switch (kind) {
            case Event::Start:
                Begin(*next, when);
                break;
            case Event::End:
                End(next, when);
                break;
            case Event::FadeEnd:
                // A completed fade counts as a stop, so follow-ups added during the fade are
                // cancelled rather than started.
                Halt(next);
                break;
        }
    }
    Prune();
    StartVoices();
}

AudioObjectPtr AudioSystem::Play(std::string_view id, const PlayOptions& options) {
    AudioObjectPtr o = Create(id, options.volume, options.startTime, false);
    if (!o) return nullptr;
    objects_.push_back(o);
    // A delayed object stays Waiting until Update reaches its due time; without a delay it begins
    // at the current engine time, in this call.
    if (options.delay > 0.0) {
        o->dueAt_ = now_ + options.delay;
        o->startTime_ = o->dueAt_;
    } else {
        Begin(*o, now_);
    }
    StartVoices();
    return o;
}

AudioObjectPtr AudioSystem::PlayMusic(std::string_view id, float volume, double delay,
                                      double startTime) {
    AudioObjectPtr o = Create(id, volume, startTime, true);
    if (!o) return nullptr;
    if (music_) Halt(music_);
    Prune();
    music_ = o;
    objects_.push_back(o);
    if (delay > 0.0) {
        o->dueAt_ = now_ + delay;
        o->startTime_ = o->dueAt_;
    } else {
        Begin(*o, now_);
    }
    StartVoices();
    return o;
}

AudioObjectPtr AudioSystem::PlayAfter(std::string_view id, const AudioObjectPtr& after,
                                      double delay, float volume, double startTime) {
    // Stopped before it could end: the follow-up is already cancelled.
    if (after && after->state_ == AudioState::Stopped && !after->finished_) return nullptr;
    AudioObjectPtr o = Create(id, volume, startTime, false);
    if (!o) return nullptr;
    objects_.push_back(o);
    // While it waits on another object it has no due time and no start time; End fills in both.
    // The link is weak, so waiting does not keep the other object alive.
    if (after && after->state_ != AudioState::Stopped) {
        o->after_ = after;
        o->afterDelay_ = delay;
    } else if (delay > 0.0) {
        o->dueAt_ = now_ + delay;
        o->startTime_ = o->dueAt_;
    } else {
        Begin(*o, now_);
    }
    StartVoices();
    return o;
}

void AudioSystem::Stop(const AudioObjectPtr& o, double fade) {
    if (!o || o->state_ == AudioState::Stopped) return;
    // Only a playing object can fade. A waiting or paused one is halted at once, even when a fade
    // was asked for.
    if (fade > 0.0 && o->state_ == AudioState::Playing) {
        const double end = now_ + fade;
        // A later stop can shorten a fade but not lengthen it. With an end at 12, a call at 11
        // asking for 3 seconds (14) changes nothing, while one asking for 0.5 moves the end to
        // 11.5.
        if (!o->fadeEnd_ || end < *o->fadeEnd_) {
            o->fadeEnd_ = end;
            if (Mixer* mixer = GetMixer(); mixer && o->voice_) mixer->FadeOut(o->voice_, fade);
        }
        // Follow-ups are cancelled when the fade begins, not when it ends.
        for (const AudioObjectPtr& w : std::vector<AudioObjectPtr>(objects_))
            if (w->state_ == AudioState::Waiting && w->after_.lock() == o) Halt(w);
    } else {
        Halt(o);
    }
    Prune();
}

void AudioSystem::StopWhere(double fade, const std::function<bool(const AudioObject&)>& match) {
    // Iterates over a copy because Stop prunes objects_. The state is checked again since stopping
    // one object may already have ended a later one in the copy.
    for (const AudioObjectPtr& o : std::vector<AudioObjectPtr>(objects_))
        if (o->state_ != AudioState::Stopped && match(*o)) Stop(o, fade);
    Prune();
}

void AudioSystem::Stop(std::string_view id, double fade) {
    StopWhere(fade, [id](const AudioObject& o) { return o.itemId_ == id; });
}

void AudioSystem::StopCategory(std::string_view category, double fade) {
    StopWhere(fade, [category](const AudioObject& o) { return o.category_ == category; });
}

void AudioSystem::StopMusic(double fade) {
    // The temporary copy matters: End resets music_ and goes on comparing against its parameter,
    // which would turn null if it referred to music_ itself.
    if (music_) Stop(AudioObjectPtr(music_), fade);
}

void AudioSystem::StopAll(double fade) {
    StopWhere(fade, [](const AudioObject&) { return true; });
}

void AudioSystem::PauseObject(AudioObject& o, bool byAll) {
    // The first pause keeps its flag, so an object paused on its own is not taken over by PauseAll
    // and ResumeAll leaves it paused.
    if (o.pausedAt_) return;
    if (o.state_ == AudioState::Playing) {
        o.state_ = AudioState::Paused;
        // A waiting object is frozen only by PauseAll, and keeps its Waiting state; pausedAt_
        // alone marks it as held.
        if (Mixer* mixer = GetMixer(); mixer && o.voice_) mixer->SetPaused(o.voice_, true);
    } else if (o.state_ != AudioState::Waiting || !byAll) {
        return;
    }
    o.pausedAt_ = now_;
    o.pausedByAll_ = byAll;
}

// Moves every pending time by the length of the pause. Paused at 10 and resumed at 14, a time base
// of 8 becomes 12, so the end comes 4 seconds later and the clip position is unchanged. The
// reported start time moves only for an object still waiting to start.
void AudioSystem::ResumeObject(AudioObject& o) {
    if (!o.pausedAt_) return;
    const double held = now_ - *o.pausedAt_;
    o.timeBase_ += held;
    if (o.fadeEnd_) *o.fadeEnd_ += held;
    if (o.dueAt_) {
        *o.dueAt_ += held;
        o.startTime_ = o.dueAt_;
    }
    o.pausedAt_.reset();
    o.pausedByAll_ = false;
    if (o.state_ == AudioState::Paused) {
        o.state_ = AudioState::Playing;
        if (Mixer* mixer = GetMixer(); mixer && o.voice_) mixer->SetPaused(o.voice_, false);
    }
}

void AudioSystem::Pause(const AudioObjectPtr& o) {
    if (o) PauseObject(*o, false);
}

void AudioSystem::Resume(const AudioObjectPtr& o) {
    if (o) ResumeObject(*o);
}

void AudioSystem::PauseAll() {
    pausedAll_ = true;
    for (const AudioObjectPtr& o : objects_) PauseObject(*o, true);
}

void AudioSystem::ResumeAll() {
    pausedAll_ = false;
    for (const AudioObjectPtr& o : objects_)
        if (o->pausedByAll_) ResumeObject(*o);
}

std::vector<AudioObjectPtr> AudioSystem::PlayingObjects(bool includePaused) const {
    std::vector<AudioObjectPtr> list;
    for (const AudioObjectPtr& o : objects_)
        if (o->state_ == AudioState::Playing || (includePaused && o->state_ == AudioState::Paused))
            list.push_back(o);
    // objects_ is in creation order, and a delayed object can start after one made later, so the
    // start counter decides.
    std::sort(list.begin(), list.end(), [](const AudioObjectPtr& a, const AudioObjectPtr& b) {
        return a->startOrder_ < b->startOrder_;
    });
    return list;
}

AudioObjectPtr AudioSystem::LastToEnd(double* secondsLeft) const {
    AudioObjectPtr last;
    double lastEnd = 0.0;
    for (const AudioObjectPtr& o : objects_) {
        if (o->state_ != AudioState::Playing || o->loop_ || o->fadeEnd_) continue;
        // The same end formula as in Update; the two must agree for the seconds left to be right.
        // A base of 10, length 3 and offset 1 give 12.
        const double end = o->timeBase_ + std::max(0.0, o->clipLength_ - o->offset_);
        if (!last || end > lastEnd) {
            last = o;
            lastEnd = end;
        }
    }
    if (secondsLeft) *secondsLeft = last ? std::max(0.0, lastEnd - now_) : 0.0;
    return last;
}

// Recomputes the gain of this catalogue's open voices, paused ones included. The mixer ignores the
// new gain for a voice that is fading out.
void AudioSystem::RefreshVolumes(const AudioCatalogue* catalogue) {
    Mixer* mixer = GetMixer();
    if (!mixer) return;
    for (const AudioObjectPtr& o : objects_)
        if (o->voice_ && o->item_ && &o->item_->Catalogue() == catalogue)
            mixer->SetGain(o->voice_, Gain(*o));
}

void AudioSystem::SetMasterVolume(float volume) {
    // Stored even without a mixer, so the getter reports what was set. Open voices need no new
    // gain, as the mixer applies this factor while mixing.
    masterVolume_ = std::max(0.0f, volume);
    if (Mixer* mixer = GetMixer()) mixer->SetMasterVolume(masterVolume_);
}

void AudioSystem::SetMusicVolume(float volume) {
    musicVolume_ = std::max(0.0f, volume);
    if (Mixer* mixer = GetMixer()) mixer->SetChannelVolume(MixChannel::Music, musicVolume_);
}

}  // namespace zv
