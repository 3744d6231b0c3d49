#pragma once
// A catalogue object: categories -> items -> variants (a clip and a volume), built from a
// sound pack's description and its clips. While it lives, the audio system it was made with
// can play its items by id; destroying it stops them and lets go of its clips.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/audio/AudioClip.h"
#include "platform/audio/CatalogueDesc.h"

namespace zv {

class AudioSystem;
class AudioCatalogue;
class AudioCategory;

// Draws an index in 0..count-1; the engine passes its shared generator in.
using RandomSource = std::function<int(int count)>;

struct AudioVariant {
    std::string clipName;
    AudioClipPtr clip;  // none when the pack lacks the clip
    float volume = 1.0f;

    double Length() const { return clip ? clip->Length() : 0.0; }
};

class AudioItem {
  public:
    const std::string& Id() const { return id_; }
    float Volume() const { return volume_; }
    bool Loop() const { return loop_; }
    PickMode Pick() const { return pick_; }
    const std::vector<AudioVariant>& Variants() const { return variants_; }
    // The variant chosen by the latest play of this item; -1 before the first.
    int LastChosen() const { return lastChosen_; }
    const AudioCategory& Category() const { return *category_; }
    AudioCatalogue& Catalogue() const { return *catalogue_; }

    // Picks the next variant (random or in order), remembers and returns its index;
    // -1 for an item without variants.
    int ChooseVariant(const RandomSource& random);

  private:
    friend class AudioCatalogue;
    std::string id_;
    float volume_ = 1.0f;
    bool loop_ = false;
    PickMode pick_ = PickMode::Random;
    std::vector<AudioVariant> variants_;
    int lastChosen_ = -1;
    const AudioCategory* category_ = nullptr;
    AudioCatalogue* catalogue_ = nullptr;
};

class AudioCategory {
  public:
    const std::string& Name() const { return name_; }
    float Volume() const { return volume_; }
    const std::vector<std::unique_ptr<AudioItem>>& Items() const { return items_; }

  private:
    friend class AudioCatalogue;
    std::string name_;
    float volume_ = 1.0f;
    std::vector<std::unique_ptr<AudioItem>> items_;
};

class AudioCatalogue {
  public:
    using ClipSource = std::function<AudioClipPtr(const std::string& clipName)>;
    using ClipMap = std::map<std::string, AudioClipPtr>;  // as the sound pack reader gives them

    // Registers with the system. Variants whose clip the source cannot give keep an empty clip
    // (logged). Should the system go first, the catalogue is left detached and harmless.
    AudioCatalogue(AudioSystem& system, const CatalogueDesc& desc, const ClipSource& clips);
    AudioCatalogue(AudioSystem& system, const CatalogueDesc& desc, const ClipMap& clips);
    ~AudioCatalogue();
    AudioCatalogue(const AudioCatalogue&) = delete;
    AudioCatalogue& operator=(const AudioCatalogue&) = delete;

    const std::string& Name() const { return name_; }
    // None once the system has gone (it was torn down first).
    AudioSystem* System() const { return system_; }

    float MasterVolume() const { return masterVolume_; }
    // Applies at once to this catalogue's sounds already playing.
    void SetMasterVolume(float volume);

    AudioItem* FindItem(std::string_view id) const;
    const AudioCategory* FindCategory(std::string_view name) const;
    const std::vector<std::unique_ptr<AudioCategory>>& Categories() const { return categories_; }

  private:
    friend class AudioSystem;
    AudioSystem* system_;
    std::string name_;
    float masterVolume_ = 1.0f;
    std::vector<std::unique_ptr<AudioCategory>> categories_;
    std::map<std::string, AudioItem*, std::less<>> items_;
};

}  // namespace zv
