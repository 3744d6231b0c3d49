#pragma once
// The audio catalogue in the engine. A SoundEngine system owns the output (SDL, or silent with
// the same timing when headless) and the catalogue logic, stepped on engine time every frame.
// Catalogue objects are nodes carrying an AudioController; every live one is searched by id.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioCatalogue.h"
#include "platform/audio/AudioOutput.h"
#include "platform/audio/AudioSystem.h"
#include "platform/core/Component.h"
#include "platform/core/Engine.h"

namespace zv {

class SoundEngine : public System {
  public:
    SoundEngine(Engine& engine, bool silent);
    ~SoundEngine() override;
    static SoundEngine* Instance();

    AudioSystem& Catalogues() { return *system_; }
    AudioOutput* Output() { return output_.get(); }

    void BeginFrame() override;
    void PostUpdate() override;

  private:
    Engine& engine_;
    std::unique_ptr<AudioOutput> output_;
    std::unique_ptr<AudioSystem> system_;
    bool paused_ = false;
    double lastTime_ = 0.0;
};

// A catalogue object: the node of a language's (or the music's) audio catalogue.
class AudioController : public Component {
    ZV_COMPONENT(AudioController)
  public:
    AudioController() = default;
    AudioController(const AudioController& other);

    // Builds the catalogue from a description and its clips (a sound pack's asset).
    void Build(const CatalogueDesc& desc, const AudioCatalogue::ClipMap& clips);
    AudioCatalogue* Catalogue() const { return catalogue_.get(); }
    void SetMasterVolume(float v);
    float MasterVolume() const;

    void OnDestroy() override;

  private:
    std::shared_ptr<AudioCatalogue> catalogue_;
    CatalogueDesc desc_;
    AudioCatalogue::ClipMap clips_;
};

// A catalogue object filled from a sound pack shipped with the app (the music), when created.
class PackCatalogue : public Component {
    ZV_COMPONENT(PackCatalogue)
  public:
    std::string pack;   // asset path, e.g. "packs/music_audio.0"
    std::string asset;  // catalogue asset inside it
    float volume = 1.0f;
    void OnCreate() override;
};

// Short forms for app code.
struct Audio {
    static AudioObjectPtr Play(std::string_view id);
    static AudioObjectPtr PlayMusic(std::string_view id, float volume = 1.0f, double delay = 0.0,
                                    double startTime = 0.0);
    static AudioObjectPtr PlayAfter(std::string_view id, const AudioObjectPtr& after,
                                    double delay = 0.0, float volume = 1.0f,
                                    double startTime = 0.0);
    static void Stop(std::string_view id);
    static void StopMusic();
    static void StopCategory(std::string_view category, double fade = 0.0);
    static void StopAll();
    // Playing audio objects in start order; paused and waiting ones left out.
    static std::vector<AudioObjectPtr> Playing();
    // The sound playing now that ends last by itself (see AudioSystem::LastToEnd).
    static AudioObjectPtr LastToEnd(double* secondsLeft = nullptr);
    static AudioItem* FindItem(std::string_view id);
    static std::string LastClipName();
    // Ids now playing (the automation dump).
    static std::vector<std::string> PlayingIds();
};

void LinkSound();

}  // namespace zv
