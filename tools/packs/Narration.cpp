/*
 * Turns narration JSON into checked structs and sorts item ids into catalogue categories. Both
 * ParseLanguageSource overloads read the text through ParseObject and fill the struct in
 * ParseSourceObject; the one with LanguageFacts first merges the table's values into the JSON. Bad
 * input gives nullopt, with the reason in error when that pointer is not null. The size checks
 * here matter later, because the pack builder indexes the count lists without testing them again.
 */
#include "Narration.h"

#include <nlohmann/json.hpp>

namespace zv::packs {

namespace {
bool StartsWith(const std::string& s, const char* prefix) {
    // Searching backwards from position 0 can match only at the start, so the rest of the string
    // is not scanned.
    return s.rfind(prefix, 0) == 0;
}
}  // namespace

const std::vector<std::string>& CategoryOrder() {
    // These names must match what CategoryFor returns: the pack builder collects items by walking
    // this list, so an item whose category is absent here would not reach the catalogue.
    static const std::vector<std::string> order = {"Information", "Count to 10",
                                                   "QUIZ World of Numbers",
                                                   "QUIZ Account Exercises", "Feedback"};
    return order;
}

// Tests run from the specific ids to the fallback: "Question_3" is a quiz item by prefix,
// "QuestionReady" only by its full name, and an unknown base lands in "Information".
std::string CategoryFor(const std::string& base) {
    if (StartsWith(base, "Number_")) return "Count to 10";
    // The prompt after a right answer goes with the quiz: the next question stops it.
    if (StartsWith(base, "Question_") || base == "InstructionARquiz" || base == "QuestionReady")
        return "QUIZ World of Numbers";
    if (StartsWith(base, "Exercises_")) return "QUIZ Account Exercises";
    if (base == "RightAnswer" || base == "WrongAnswer") return "Feedback";
    return "Information";
}

std::optional<VoiceCharacter> ParseVoiceCharacter(const std::string& text, std::string* error) {
    using json = nlohmann::json;
    // With the last argument false, a syntax error gives a discarded value instead of an
    // exception.
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        if (error) *error = "not a JSON object";
        return std::nullopt;
    }
    // A missing key or a value of the wrong type throws from at() or get(), and the catch below
    // turns it into an error text.
    try {
        VoiceCharacter c;
        c.variant = root.at("variant").get<std::string>();
        c.rate = root.at("rate").get<int>();
        c.pitch = root.at("pitch").get<int>();
        // The variant is later joined to the language as "en+f3", so a "+" or a space inside it
        // would break up the voice name.
        if (c.variant.empty() || c.variant.find_first_of("+ ") != std::string::npos ||
            c.rate < 80 || c.rate > 450 || c.pitch < 0 || c.pitch > 99) {
            if (error)
                *error = "the voice needs a variant name, a rate of 80..450 and a pitch of 0..99";
            return std::nullopt;
        }
        return c;
    } catch (const json::exception& e) {
        if (error) *error = e.what();
        return std::nullopt;
    }
}

namespace {

using json = nlohmann::ordered_json;

// Expects root to be an object. Missing required keys and wrong types surface as json exceptions;
// the rules JSON types can't express go through fail.
std::optional<LanguageSource> ParseSourceObject(const json& root, const VoiceCharacter& character,
                                                std::string* error) {
    auto fail = [&](const std::string& why) -> std::optional<LanguageSource> {
        if (error) *error = why;
        return std::nullopt;
    };
    try {
        LanguageSource src;
        src.code = root.at("code").get<std::string>();
        const json& v = root.at("voice");
        // Only the language comes from the source: "en" with variant "f3" gives "en+f3".
        src.voice.name = v.at("language").get<std::string>() + "+" + character.variant;
        src.voice.rate = character.rate;
        src.voice.pitch = character.pitch;
        src.subtitles = root.value("subtitles", false);
        src.countWords = root.at("count").at("words").get<std::vector<std::string>>();
        src.countClosing = root.at("count").at("closing").get<std::vector<std::string>>();
        const json& count = root.at("count");
        src.sayWords = count.value("sayWords", std::vector<std::string>());
        src.sayClosing = count.value("sayClosing", std::vector<std::string>());
        // The pack builder takes words and closings for every n from 1 to kCountMax, so a shorter
        // list would be read past its end.
        if (src.countWords.size() != kCountMax || src.countClosing.size() != kCountMax)
            return fail(src.code + ": count needs ten words and ten closing phrases");
        // The spoken forms are optional, and each list on its own: either empty or complete, since
        // a partial list would shift every text after it.
        if ((!src.sayWords.empty() && src.sayWords.size() != kCountMax) ||
            (!src.sayClosing.empty() && src.sayClosing.size() != kCountMax))
            return fail(src.code + ": spoken count forms need ten entries");
        // ordered_json keeps keys in file order, so the items, and the clips made from them,
        // follow the source.
        for (const auto& [base, variants] : root.at("items").items()) {
            NarrationItem item;
            item.base = base;
            for (const auto& variant : variants) {
                if (variant.is_object()) {
                    item.variants.push_back(variant.at("lines").get<std::vector<std::string>>());
                    item.say.push_back(variant.value("say", std::string()));
                } else {
                    item.variants.push_back(variant.get<std::vector<std::string>>());
                    // An empty entry keeps say in step with variants, so one index serves both.
                    item.say.emplace_back();
                }
                if (item.variants.back().empty())
                    return fail(src.code + ": item " + base + " has no lines");
            }
            if (item.variants.empty()) return fail(src.code + ": item " + base + " is empty");
            src.items.push_back(std::move(item));
        }
        return src;
    } catch (const json::exception& e) {
        return fail(e.what());
    }
}

std::optional<json> ParseObject(const std::string& text, std::string* error) {
    json root = json::parse(text, nullptr, false);
    if (root.is_discarded() || !root.is_object()) {
        if (error) *error = "not a JSON object";
        return std::nullopt;
    }
    return root;
}

}  // namespace

// Nothing is filled in here, so the text itself must name its code and voice language.
std::optional<LanguageSource> ParseLanguageSource(const std::string& text,
                                                  const VoiceCharacter& character,
                                                  std::string* error) {
    auto root = ParseObject(text, error);
    if (!root) return std::nullopt;
    return ParseSourceObject(*root, character, error);
}

std::optional<LanguageSource> ParseLanguageSource(const std::string& text,
                                                  const LanguageFacts& facts,
                                                  const VoiceCharacter& character,
                                                  std::string* error) {
    auto root = ParseObject(text, error);
    if (!root) return std::nullopt;
    const json given = {{"code", facts.code},
                        {"voice", {{"language", facts.voice}}},
                        {"subtitles", facts.subtitles}};
    // A key the source lacks is added and an equal one passes. The voice is compared as a whole
    // object, so an extra field beside "language" also counts as a difference.
    for (const auto& [key, value] : given.items()) {
        if (!root->contains(key)) {
            (*root)[key] = value;
        } else if ((*root)[key] != value) {
            // Two places disagreeing on a language would build a pack the app does not expect.
            if (error)
                *error =
                    facts.code + ": the narration's \"" + key + "\" is not the language table's";
            return std::nullopt;
        }
    }
    return ParseSourceObject(*root, character, error);
}

}  // namespace zv::packs
