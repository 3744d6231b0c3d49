/*
 * Answers questions about a language from its row in the table in use, which is the shipped one
 * unless a replacement has been set. The lookups go through Table() each time, so a replacement
 * takes effect at once. A row's position serves as its dropdown index, which ties CodeOf, IndexOf
 * and ShapeCaptions to the table's order. Codes without a row get plain answers: not
 * right-to-left, no subtitles, and names built from the code itself.
 */
#include "content/Languages.h"

#include "platform/base/Paths.h"
#include "platform/base/Text.h"
#include "platform/core/Prefs.h"
#include "platform/core/Registry.h"
#include "platform/text/ArabicShaper.h"
#include "platform/ui/Dropdown.h"

namespace zivrel {

ZV_RECORD(Language, ZV_FIELD(_Language) ZV_FIELD(text))

namespace languages {
namespace {

std::optional<std::vector<LanguageRow>>& Replacement() {
    static std::optional<std::vector<LanguageRow>> rows;
    return rows;
}

}  // namespace

const std::vector<LanguageRow>& Table() {
    const auto& replaced = Replacement();
    return replaced ? *replaced : ShippedLanguageTable();
}

// Rows taken earlier from another replacement, by Table() or Find(), are gone after this call;
// references into the shipped table stay valid.
void UseTable(std::vector<LanguageRow> rows) {
    Replacement() = std::move(rows);
}
void UseShippedTable() {
    Replacement().reset();
}

std::vector<std::string> Codes() {
    std::vector<std::string> codes;
    for (const auto& r : Table()) codes.push_back(r.code);
    return codes;
}

const LanguageRow* Find(const std::string& code) {
    for (const auto& r : Table())
        if (r.code == code) return &r;
    return nullptr;
}

std::optional<std::string> CodeOf(int index) {
    const auto& rows = Table();
    // The sign is tested before the cast to size_t, which would turn -1 into a huge position. With
    // six rows, 0 to 5 pass.
    if (index < 0 || index >= static_cast<int>(rows.size())) return std::nullopt;
    return rows[static_cast<std::size_t>(index)].code;
}

std::optional<int> IndexOf(const std::string& code) {
    const auto& rows = Table();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].code == code) return static_cast<int>(i);
    return std::nullopt;
}

bool IsRightToLeft(const std::string& code) {
    const LanguageRow* r = Find(code);
    return r && r->rightToLeft;
}
bool HasSubtitles(const std::string& code) {
    const LanguageRow* r = Find(code);
    return r && r->subtitles;
}

// The stored code is returned unchecked, so it may have no row, and callers must cope with Find()
// giving null.
std::string Current(const std::string& fallback) {
    return zv::Prefs::GetString("CurrentLanguage", fallback);
}

std::string TableName(const std::string& code) {
    const LanguageRow* r = Find(code);
    return r ? r->table : "Letter_" + code;
}

std::string PackFile(const std::string& code) {
    const LanguageRow* r = Find(code);
    // A code "XX" without a row gives "xx_audio.0" here and "Letter_XX" in TableName.
    return r ? r->pack : zv::ToLower(code) + "_audio.0";
}

std::string PackPath(const std::string& code) {
    return zv::Paths::DataDir() + "/SoundAssets/" + PackFile(code);
}

std::string CatalogueObjectName(const std::string& code) {
    return CatalogueAsset(code) + "(Clone)";
}

std::optional<std::string> ShapedCaption(const std::string& code) {
    const LanguageRow* r = Find(code);
    if (!r || !r->rightToLeft || !r->caption.empty()) return std::nullopt;
    zv::ShapeOptions o;
    o.keepDiacritics = true;
    o.easternDigits = true;
    return zv::ShapeArabic(r->name, o);
}

void ShapeCaptions(zv::Dropdown& dropdown) {
    const auto& rows = Table();
    // Options whose language needs no shaping are skipped and keep the text they already have.
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (auto shaped = ShapedCaption(rows[i].code))
            dropdown.SetOptionText(static_cast<int>(i), *shaped);
}

}  // namespace languages
}  // namespace zivrel
