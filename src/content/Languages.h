#pragma once
// The languages, from the language table (content/LanguageTable.h): codes in dropdown order,
// the right-to-left ones, and the names derived from a code (table resource, pack file,
// catalogue asset and object, narration ids).
#include <optional>
#include <string>
#include <vector>

#include "content/LanguageTable.h"

namespace zv {
class Dropdown;
}

namespace zivrel {

struct Language {
    std::string _Language;  // the code; descriptive only
    std::string text;
};

namespace languages {

// The rows in use: the shipped table unless a test put another in place.
const std::vector<LanguageRow>& Table();
// Tests: a table of their own until UseShippedTable.
void UseTable(std::vector<LanguageRow> rows);
void UseShippedTable();

std::vector<std::string> Codes();  // dropdown order
const LanguageRow* Find(const std::string& code);

std::optional<std::string> CodeOf(int index);
std::optional<int> IndexOf(const std::string& code);
bool IsRightToLeft(const std::string& code);
bool HasSubtitles(const std::string& code);

// The stored "CurrentLanguage"; `fallback` when none is stored. Every reader of the stored
// language comes here and keeps its own fallback ("EN" for most, "HB" for TextHandler, "" where
// an absent language must read as none).
std::string Current(const std::string& fallback);

// A code outside the table keeps the names its code gives, so it fails where it always did
// (no such table, no such pack).
std::string TableName(const std::string& code);  // "Letter_HB"
std::string PackFile(const std::string& code);   // "hb_audio.0"
std::string PackPath(const std::string& code);   // <data>/SoundAssets/hb_audio.0
// CatalogueAsset(code), "HB_AudioController", is the table's (content/LanguageTable.h).
std::string CatalogueObjectName(const std::string& code);  // "HB_AudioController(Clone)"

// A right-to-left name without a caption of its own, shaped for a left-to-right control
// (the Arabic name); nullopt for the others.
std::optional<std::string> ShapedCaption(const std::string& code);
// Writes those shaped names into a language dropdown listed in table order.
void ShapeCaptions(zv::Dropdown& dropdown);

}  // namespace languages
}  // namespace zivrel
