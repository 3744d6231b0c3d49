/*
 * Builds the tree of categories, items and variants from a description, resolving each clip name
 * through a lookup function. Categories own their items, while a map over the whole catalogue
 * points into them for lookup by id. The finished object registers with the audio system and
 * unregisters on destruction; a null system pointer means it is detached, and those calls are
 * skipped.
 */
#include "platform/audio/AudioCatalogue.h"

#include <algorithm>

#include "platform/audio/AudioSystem.h"
#include "platform/base/Log.h"

namespace zv {

// In order, three variants give 0, 1, 2, 0, because lastChosen_ starts at -1. A random draw is
// clamped into range, and a missing generator gives 0. A single variant uses no draw.
int AudioItem::ChooseVariant(const RandomSource& random) {
    const int count = static_cast<int>(variants_.size());
    if (count == 0) return -1;
    int index = 0;
    if (count > 1) {
        if (pick_ == PickMode::InOrder)
            index = (lastChosen_ + 1) % count;
        else
            index = std::clamp(random ? random(count) : 0, 0, count - 1);
    }
    lastChosen_ = index;
    return index;
}

// The lambda holds the map by reference, which suffices because the source is called only during
// construction.
AudioCatalogue::AudioCatalogue(AudioSystem& system, const CatalogueDesc& desc, const ClipMap& clips)
    : AudioCatalogue(system, desc, [&clips](const std::string& name) -> AudioClipPtr {
          auto it = clips.find(name);
          return it != clips.end() ? it->second : nullptr;
      }) {}

AudioCatalogue::AudioCatalogue(AudioSystem& system, const CatalogueDesc& desc,
                               const ClipSource& clips)
    : system_(&system), name_(desc.name) {
    for (const CategoryDesc& catDesc : desc.categories) {
        auto category = std::make_unique<AudioCategory>();
        category->name_ = catDesc.name;
        category->volume_ = catDesc.volume;
        for (const ItemDesc& itemDesc : catDesc.items) {
            // Ids are unique across the whole catalogue, so a repeat in another category is
            // dropped too.
            if (items_.count(itemDesc.id) != 0) {
                Log::Warning("Audio: " + name_ + " holds item \"" + itemDesc.id +
                             "\" twice; the first one is used");
                continue;
            }
            auto item = std::make_unique<AudioItem>();
            item->id_ = itemDesc.id;
            item->volume_ = itemDesc.volume;
            item->loop_ = itemDesc.loop;
            item->pick_ = itemDesc.pick;
            item->category_ = category.get();
            item->catalogue_ = this;
            for (const VariantDesc& v : itemDesc.variants) {
                AudioClipPtr clip = clips ? clips(v.clip) : nullptr;
                if (!clip)
                    Log::Warning("Audio: " + name_ + " item \"" + itemDesc.id +
                                 "\" has no clip \"" + v.clip + "\"");
                // A variant without a clip still takes its place, so variant indexes match the
                // description.
                item->variants_.push_back({v.clip, std::move(clip), v.volume});
            }
            // The raw pointer must be taken before the move below empties item. It stays valid
            // because moving a unique_ptr doesn't move the object it owns.
            items_.emplace(item->id_, item.get());
            category->items_.push_back(std::move(item));
        }
        categories_.push_back(std::move(category));
    }
    // Comes last so that the system receives a fully built catalogue.
    system_->Register(this);
}

AudioCatalogue::~AudioCatalogue() {
    if (system_) system_->Unregister(this);
}

void AudioCatalogue::SetMasterVolume(float volume) {
    // Stored before the refresh, so the system can read the new value. Negative volumes become 0;
    // there is no upper bound.
    masterVolume_ = std::max(0.0f, volume);
    if (system_) system_->RefreshVolumes(this);
}

// The map's transparent comparison allows searching by string_view without building a string.
AudioItem* AudioCatalogue::FindItem(std::string_view id) const {
    auto it = items_.find(id);
    return it != items_.end() ? it->second : nullptr;
}

// Categories may share a name; the first in description order is returned.
const AudioCategory* AudioCatalogue::FindCategory(std::string_view name) const {
    for (const auto& c : categories_)
        if (c->Name() == name) return c.get();
    return nullptr;
}

}  // namespace zv
