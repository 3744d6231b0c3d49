/*
 * Runs the catalogue audio on the engine's frames and gives nodes and app code a way into it. The
 * constructor opens the output, builds the AudioSystem on top of it and publishes itself in
 * gSound, the pointer through which AudioController and the Audio functions reach that system.
 * Every frame, BeginFrame follows the app's pause state and PostUpdate steps the system on engine
 * time. PackCatalogue installs a sound pack and hands its contents to an AudioController on the
 * same node, which builds the catalogue. With no SoundEngine alive, the Audio functions do nothing
 * or return empty results.
 */
#include "platform/audio_scene/SoundEngine.h"

#include "platform/archive/SoundPack.h"
#include "platform/automation/Automation.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/core/Random.h"
#include "platform/core/Registry.h"

namespace zv {
namespace {
SoundEngine* gSound = nullptr;
}

SoundEngine::SoundEngine(Engine& engine, bool silent) : engine_(engine) {
    AudioOutputOptions o;
    o.backend = silent ? AudioBackend::Silent : AudioBackend::Sdl;
    output_ = AudioOutput::Open(o);
    // The system gets a raw pointer to the output. The header declares output_ before system_, so
    // on destruction the system goes first and the pointer outlives its user; keep that order.
    system_ = std::make_unique<AudioSystem>(output_.get());
    system_->SetRandom([](int count) { return Random::Range(0, count); });
    gSound = this;
    LinkSound();
    engine_.AddSystem(this);
    Automation::Hooks().audioPlaying = [] { return Audio::PlayingIds(); };
    // Starting from the present time keeps the first PostUpdate from counting all the time the
    // engine ran before this object existed.
    lastTime_ = engine_.Time();
}

SoundEngine::~SoundEngine() {
    // The engine may be gone, or another may have taken its place, so the system is removed only
    // from the engine it was added to.
    if (Engine::Exists() && &Engine::Get() == &engine_) engine_.RemoveSystem(this);
    Automation::Hooks().audioPlaying = nullptr;
    // A SoundEngine created later has already put itself here, and must stay reachable when an
    // older one goes.
    if (gSound == this) gSound = nullptr;
}

SoundEngine* SoundEngine::Instance() {
    return gSound;
}

void SoundEngine::BeginFrame() {
    // The app in the background: everything holds its place until it comes back.
    if (engine_.ApplicationPaused() != paused_) {
        paused_ = engine_.ApplicationPaused();
        if (paused_)
            system_->PauseAll();
        else
            system_->ResumeAll();
        output_->SetPaused(paused_);
    }
}

void SoundEngine::PostUpdate() {
    system_->Update(engine_.Time());
    // The silent output is moved by hand, by the engine time since the last frame: from 10.00 to
    // 10.02 it advances 0.02 s.
    if (output_->Backend() == AudioBackend::Silent) output_->Advance(engine_.Time() - lastTime_);
    lastTime_ = engine_.Time();
}

AudioController::AudioController(const AudioController& other)
    : Component(other), desc_(other.desc_), clips_(other.clips_) {
    // A copy of a catalogue object is a catalogue of its own.
    if (other.catalogue_ && SoundEngine::Instance()) Build(desc_, clips_);
}

void AudioController::Build(const CatalogueDesc& desc, const AudioCatalogue::ClipMap& clips) {
    desc_ = desc;
    clips_ = clips;
    if (auto* s = SoundEngine::Instance())
        catalogue_ = std::make_shared<AudioCatalogue>(s->Catalogues(), desc_, clips_);
    else
        Log::Warning("AudioController: no sound engine; the catalogue stays silent");
}

void AudioController::SetMasterVolume(float v) {
    if (catalogue_) catalogue_->SetMasterVolume(v);
}

// Without a catalogue there is nowhere to keep a volume, so this reports full volume and
// SetMasterVolume drops its value.
float AudioController::MasterVolume() const {
    return catalogue_ ? catalogue_->MasterVolume() : 1.0f;
}

void AudioController::OnDestroy() {
    // Releases the clips: nothing else holds them once the catalogue is gone.
    catalogue_.reset();
    clips_.clear();
}

namespace {
// Looked up anew on every call, so the Audio functions follow gSound as it is set and cleared.
AudioSystem* Sys() {
    return gSound ? &gSound->Catalogues() : nullptr;
}
}  // namespace

AudioObjectPtr Audio::Play(std::string_view id) {
    return Sys() ? Sys()->Play(id) : nullptr;
}

AudioObjectPtr Audio::PlayMusic(std::string_view id, float volume, double delay, double startTime) {
    return Sys() ? Sys()->PlayMusic(id, volume, delay, startTime) : nullptr;
}

AudioObjectPtr Audio::PlayAfter(std::string_view id, const AudioObjectPtr& after, double delay,
                                float volume, double startTime) {
    return Sys() ? Sys()->PlayAfter(id, after, delay, volume, startTime) : nullptr;
}

void Audio::Stop(std::string_view id) {
    if (Sys()) Sys()->Stop(id);
}
void Audio::StopMusic() {
    if (Sys()) Sys()->StopMusic();
}
void Audio::StopCategory(std::string_view category, double fade) {
    if (Sys()) Sys()->StopCategory(category, fade);
}
void Audio::StopAll() {
    if (Sys()) Sys()->StopAll();
}

std::vector<AudioObjectPtr> Audio::Playing() {
    return Sys() ? Sys()->PlayingObjects() : std::vector<AudioObjectPtr>{};
}

AudioObjectPtr Audio::LastToEnd(double* secondsLeft) {
    // Written before the system is asked, so the caller reads 0 rather than an unset value when
    // there is no engine.
    if (secondsLeft) *secondsLeft = 0.0;
    return Sys() ? Sys()->LastToEnd(secondsLeft) : nullptr;
}

AudioItem* Audio::FindItem(std::string_view id) {
    return Sys() ? Sys()->FindItem(id) : nullptr;
}

std::string Audio::LastClipName() {
    return Sys() ? Sys()->LastClipName() : std::string();
}

std::vector<std::string> Audio::PlayingIds() {
    std::vector<std::string> ids;
    for (auto& o : Playing()) ids.push_back(o->ItemId());
    return ids;
}

void PackCatalogue::OnCreate() {
    auto* ac = node().GetComponent<AudioController>();
    // Added before the pack is looked up, so the node has its controller even when the pack is
    // missing or cannot be installed.
    if (!ac) ac = node().AddComponent<AudioController>();
    auto path = Paths::FindAsset(pack);
    if (!path) {
        Log::Error("sound pack \"" + pack + "\" not found");
        return;
    }
    std::string error;
    auto loaded = SoundPack::Install(*path, asset, &error);
    if (!loaded) {
        Log::Error("sound pack \"" + pack + "\": " + error);
        return;
    }
    ac->Build(loaded->desc, loaded->clips);
    // Has to follow Build: the volume lives in the catalogue, and a controller without one ignores
    // it.
    ac->SetMasterVolume(volume);
}

ZV_REGISTER(AudioController, )
ZV_REGISTER(PackCatalogue, ZV_FIELD(pack) ZV_FIELD(asset) ZV_FIELD(volume))

void LinkSound() {}

}  // namespace zv
