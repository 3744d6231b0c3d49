/*
 * Builds the descriptions, clips and id lists that the audio tests share. An item refers to its
 * clips by name, and a catalogue is made from a description together with a clip map, so the names
 * in BasicDesc must match the keys of BasicClips.
 */
#pragma once
// Small catalogues built in code: clips at a low rate so lengths are exact.
#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioCatalogue.h"
#include "platform/audio/AudioSystem.h"

namespace zv::test {

constexpr int kRate = 1000;

// Makes a clip filled with one constant sample value.
inline AudioClipPtr MakeClip(const std::string& name, double seconds, float value = 0.5f,
                             int rate = kRate, int channels = 1) {
    // The cast truncates, so adding 0.5 rounds to the nearest frame.
    const auto frames = static_cast<std::size_t>(seconds * rate + 0.5);
    return std::make_shared<AudioClip>(name, rate, channels,
                                       std::vector<float>(frames * channels, value));
}

// Gives every variant the same 1.0 and keeps the order of the names, which InOrder picks follow.
inline ItemDesc Item(const std::string& id, std::vector<std::string> clips, bool loop = false,
                     PickMode pick = PickMode::Random) {
    ItemDesc item;
    item.id = id;
    item.loop = loop;
    item.pick = pick;
    for (auto& c : clips) item.variants.push_back({c, 1.0f});
    return item;
}

// Narration "A" (2 s), "B" (1 s), "C" (3 s) and a looping "BackgroundMusic" (4 s) in the
// category "Voice" / "Music".
inline CatalogueDesc BasicDesc(const std::string& name = "EN_AudioController") {
    CatalogueDesc desc;
    desc.name = name;
    desc.categories.push_back(
        {"Voice", 1.0f, {Item("A", {"a"}), Item("B", {"b"}), Item("C", {"c"})}});
    desc.categories.push_back(
        {"Music", 1.0f, {Item("BackgroundMusic", {"bg"}, true), Item("Jingle", {"j"})}});
    return desc;
}

inline AudioCatalogue::ClipMap BasicClips() {
    return {{"a", MakeClip("a", 2.0)},
            {"b", MakeClip("b", 1.0)},
            {"c", MakeClip("c", 3.0)},
            {"bg", MakeClip("bg", 4.0)},
            {"j", MakeClip("j", 5.0)}};
}

// Keeps order and duplicates; entries must not be null.
inline std::vector<std::string> Ids(const std::vector<AudioObjectPtr>& list) {
    std::vector<std::string> ids;
    for (const auto& o : list) ids.push_back(o->ItemId());
    return ids;
}

}  // namespace zv::test
