#pragma once
// The description of an audio catalogue as a sound pack's manifest holds it: categories,
// items and their variants. The catalogue object is built from this plus decoded clips.
#include <string>
#include <vector>

namespace zv {

enum class PickMode { Random, InOrder };

struct VariantDesc {
    std::string clip;  // clip name inside the pack
    float volume = 1.0f;
};

struct ItemDesc {
    std::string id;
    float volume = 1.0f;
    bool loop = false;
    PickMode pick = PickMode::Random;
    std::vector<VariantDesc> variants;
};

struct CategoryDesc {
    std::string name;
    float volume = 1.0f;
    std::vector<ItemDesc> items;
};

struct CatalogueDesc {
    std::string name;  // asset name, e.g. "EN_AudioController"
    std::vector<CategoryDesc> categories;
};

}  // namespace zv
