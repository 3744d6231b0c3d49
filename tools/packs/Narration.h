#pragma once
// Narration sources: one JSON file per language with its voice, the count words and closing
// phrases, and every narration item as variants of subtitle lines (spoken joined).
#include <optional>
#include <string>
#include <vector>

#include "Speech.h"

namespace zv::packs {

struct NarrationItem {
    std::string base;                                // "Question_3"; the id is base + "-" + code
    std::vector<std::vector<std::string>> variants;  // each variant: its lines in order
    // Per variant, what the voice says when it differs from the lines (a spelling the speech
    // engine reads better, e.g. espeak phonemes in [[...]]); empty: the lines joined.
    std::vector<std::string> say;
};

struct LanguageSource {
    std::string code;  // "EN", "HB", ...
    Voice voice;
    bool subtitles = false;                 // whether the subtitle script carries this language
    std::vector<std::string> countWords;    // "one" .. "ten"
    std::vector<std::string> countClosing;  // per n: "That makes three!"
    std::vector<std::string> sayWords;      // optional spoken forms of the above
    std::vector<std::string> sayClosing;
    std::vector<NarrationItem> items;
};

inline constexpr int kCountMax = 10;

// A variant is a list of lines, or {"lines": [...], "say": "..."}.
std::optional<LanguageSource> ParseLanguageSource(const std::string& json, std::string* error);

// The catalogue category an item belongs to, from its base id.
std::string CategoryFor(const std::string& base);
// Fixed category order in every catalogue.
const std::vector<std::string>& CategoryOrder();

}  // namespace zv::packs
