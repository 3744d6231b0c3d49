#pragma once
// Narration sources: one JSON file per language with the count words and closing phrases, and
// every narration item as variants of subtitle lines (spoken joined).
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

// The one voice every language speaks with: an espeak-ng variant, its pace and pitch. Each
// language adds only its own speech rules (the espeak language), so the children hear the same
// friendly voice whichever language they choose.
struct VoiceCharacter {
    std::string variant = "f3";  // espeak-ng voice variant
    int rate = 130;              // words per minute
    int pitch = 60;              // 0..99
};

struct LanguageSource {
    std::string code;                       // "EN", "HB", ...
    Voice voice;                            // the language's rules + the shared character
    bool subtitles = false;                 // whether the subtitle script carries this language
    std::vector<std::string> countWords;    // "one" .. "ten"
    std::vector<std::string> countClosing;  // per n: "That makes three!"
    std::vector<std::string> sayWords;      // optional spoken forms of the above
    std::vector<std::string> sayClosing;
    std::vector<NarrationItem> items;
};

inline constexpr int kCountMax = 10;

// {"variant": "f3", "rate": 130, "pitch": 60}
std::optional<VoiceCharacter> ParseVoiceCharacter(const std::string& json, std::string* error);

// A variant is a list of lines, or {"lines": [...], "say": "..."}. "voice": {"language": "en"}
// names the espeak-ng language; the character makes the rest of the voice.
std::optional<LanguageSource> ParseLanguageSource(const std::string& json,
                                                  const VoiceCharacter& character,
                                                  std::string* error);

// What the language table gives a language's source: its code, the speech tool's language and
// whether it has subtitles. A source that names them too must name the same.
struct LanguageFacts {
    std::string code;
    std::string voice;
    bool subtitles = false;
};
std::optional<LanguageSource> ParseLanguageSource(const std::string& json,
                                                  const LanguageFacts& facts,
                                                  const VoiceCharacter& character,
                                                  std::string* error);

// The catalogue category an item belongs to, from its base id.
std::string CategoryFor(const std::string& base);
// Fixed category order in every catalogue.
const std::vector<std::string>& CategoryOrder();

}  // namespace zv::packs
