/*
 * Turns the JSON text of the language list into rows and keeps the built-in copy ready for its
 * callers. Parsing is strict: the first bad entry rejects the whole text with a reason, so a
 * caller gets a complete table or none. The built-in text goes through the same parser on the
 * first request, and the same rows are handed out from then on.
 */
#include "content/LanguageTable.h"

#include <cstdio>
#include <cstdlib>
#include <nlohmann/json.hpp>
#include <set>

namespace zivrel::languages {

extern const char* const kShippedLanguageTableText;  // generated from assets/languages.json

std::optional<std::vector<LanguageRow>> ParseLanguageTable(const std::string& text,
                                                           std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<std::vector<LanguageRow>> {
        if (error) *error = why;
        return std::nullopt;
    };
    // The false argument makes broken JSON come back as a discarded value instead of an exception;
    // this line stands outside the try below.
    const auto root = nlohmann::json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object() || !root.contains("languages") ||
        !root["languages"].is_array())
        return fail("not an object with a list of languages");
    std::vector<LanguageRow> rows;
    std::set<std::string> codes;
    // at() throws for a missing field and get() for one of the wrong type; both end in the catch
    // as the reason. Only caption may be absent.
    try {
        for (const auto& j : root["languages"]) {
            LanguageRow r;
            r.code = j.at("code").get<std::string>();
            r.name = j.at("name").get<std::string>();
            r.caption = j.value("caption", std::string());
            r.rightToLeft = j.at("rightToLeft").get<bool>();
            r.subtitles = j.at("subtitles").get<bool>();
            r.markers = j.at("markers").get<int>();
            r.table = j.at("table").get<std::string>();
            r.narration = j.at("narration").get<std::string>();
            r.voice = j.at("voice").get<std::string>();
            r.pack = j.at("pack").get<std::string>();
            if (r.code.empty() || r.table.empty() || r.pack.empty())
                return fail("a language without a code, table or pack");
            // insert gives false for a code already in the set, so a second "HB" row fails the
            // table instead of being hidden behind the first in lookups.
            if (!codes.insert(r.code).second) return fail(r.code + " is listed twice");
            rows.push_back(std::move(r));
        }
    } catch (const nlohmann::json::exception& e) {
        return fail(e.what());
    }
    if (rows.empty()) return fail("no languages");
    return rows;
}

std::string CatalogueAsset(const std::string& code) {
    return code + "_AudioController";
}

const std::vector<LanguageRow>& ShippedLanguageTable() {
    static const std::vector<LanguageRow> rows = [] {
        std::string error;
        auto parsed = ParseLanguageTable(kShippedLanguageTableText, &error);
        // The build checks the file; a table that does not parse here is a broken build.
        if (!parsed) {
            std::fprintf(stderr, "languages.json: %s\n", error.c_str());
            std::abort();
        }
        return *parsed;
    }();
    return rows;
}

}  // namespace zivrel::languages
