#pragma once
// The language table: one row per language, read from assets/languages.json. The app, the
// pack builder, the content check and the tests all take their languages from it, so adding
// a language is a row there, its Letter_ table and its narration file.
#include <optional>
#include <string>
#include <vector>

namespace zivrel::languages {

struct LanguageRow {
    std::string code;     // "HB": item ids, the stored preference, the catalogue name
    std::string name;     // the language's name in its own script
    std::string caption;  // the dropdown's text for it; empty: the name, shaped at start
    bool rightToLeft = false;
    bool subtitles = false;  // whether the subtitle script carries this language
    int markers = 1;         // the edition of the card markers its players hold (1 or 2)
    std::string table;       // the interface texts, "Letter_HB"
    std::string narration;   // the narration source under assets/narration, "he.json"
    std::string voice;       // the speech tool's language, "he"
    std::string pack;        // the sound pack file, "hb_audio.0"
};

// Rows in file order (the dropdown order); nullopt and a reason for a malformed table, a
// missing field or a code given twice.
std::optional<std::vector<LanguageRow>> ParseLanguageTable(const std::string& json,
                                                           std::string* error);

// The table shipped with this build (assets/languages.json, built in).
const std::vector<LanguageRow>& ShippedLanguageTable();

// The name of a language's sound catalogue, in its pack and in the app: "HB_AudioController".
std::string CatalogueAsset(const std::string& code);

}  // namespace zivrel::languages
