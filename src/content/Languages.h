#pragma once
// The six languages: codes in dropdown order, right-to-left ones, and the names derived
// from a code (table resource, pack file, catalogue asset and object, narration ids).
#include <array>
#include <optional>
#include <string>

namespace zivrel {

struct Language {
    std::string _Language;  // the code; descriptive only
    std::string text;
};

namespace languages {

inline constexpr std::array<const char*, 6> kCodes = {"EN", "HB", "FR", "SP", "AR", "RU"};

std::optional<std::string> CodeOf(int index);
std::optional<int> IndexOf(const std::string& code);
bool IsRightToLeft(const std::string& code);
bool HasSubtitles(const std::string& code);

// The stored "CurrentLanguage"; `fallback` when none is stored. Every reader of the stored
// language comes here and keeps its own fallback ("EN" for most, "HB" for TextHandler, "" where
// an absent language must read as none).
std::string Current(const std::string& fallback);

std::string TableName(const std::string& code);            // "Letter_HB"
std::string PackPath(const std::string& code);             // <data>/SoundAssets/hb_audio.0
std::string CatalogueAsset(const std::string& code);       // "HB_AudioController"
std::string CatalogueObjectName(const std::string& code);  // "HB_AudioController(Clone)"

// The Arabic word for "Arabic", shaped for a left-to-right control (dropdown item 4).
std::string ShapedArabicCaption();

}  // namespace languages
}  // namespace zivrel
