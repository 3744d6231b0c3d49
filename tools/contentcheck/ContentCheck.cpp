// Checks the content against itself: every quiz answer equals the objects its rows show,
// every narration id a scene uses exists in the pack of every language of the language table,
// every subtitled id has lines, and every language's interface table has every text.
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "content/LanguageTable.h"
#include "platform/archive/SoundPack.h"
#include "platform/base/Paths.h"

using nlohmann::json;

namespace {

// Failures are counted and the checks go on, so one run reports as many problems as it can; the
// exit code depends on this count.
int failures = 0;

void Fail(const std::string& what) {
    std::fprintf(stderr, "content check: %s\n", what.c_str());
    ++failures;
}

// A file that is missing or does not parse is counted as a failure here, so callers just skip the
// checks that need it.
std::optional<json> LoadJson(const std::string& relative) {
    auto path = zv::Paths::FindAsset(relative);
    if (!path) {
        Fail("missing " + relative);
        return std::nullopt;
    }
    try {
        return json::parse(*zv::Paths::ReadFile(*path));
    } catch (const std::exception& e) {
        Fail(relative + ": " + e.what());
        return std::nullopt;
    }
}

}  // namespace

// The narration ids are gathered first, from the fixed list, the numbers, the quiz and the
// exercises, and then looked up in each language's pack. An id has to be in the set before the
// pack loop starts, or it is not checked.
int main() {
    // The quiz of the Numbers scene: answers against the rows.
    std::set<std::string> ids = {"InstructionARquiz", "RightAnswer", "WrongAnswer", "NumberInfo",
                                 "AccountInfo",       "ShowCard",    "PuzzleCard",  "PuzzlePieces",
                                 "QuestionReady",     "AskGrownUp"};
    for (int n = 1; n <= 10; ++n) ids.insert("Number_" + std::to_string(n));
    if (auto scene = LoadJson("scenes/Numbers.json")) {
        int questions = 0;
        for (auto& node : (*scene)["nodes"])
            for (auto& c : node.value("components", json::array()))
                if (c.value("type", "") == "QuizModeHandler")
                    for (auto& q : c["_QuizList"]) {
                        ++questions;
                        std::size_t shown = 0;
                        // The answer must equal the sum over all rows: rows of 3 and 4 pictures
                        // need the answer 7.
                        for (auto& row : q["objType"]) shown += row["objTextures"].size();
                        const std::string id = q["Index"].get<std::string>();
                        if (static_cast<int>(shown) != q["answer"].get<int>())
                            Fail("question " + id + ": answer " +
                                 std::to_string(q["answer"].get<int>()) + " but " +
                                 std::to_string(shown) + " objects");
                        // Added even when the answer is wrong, so the question's narration is
                        // still looked up.
                        ids.insert("Question_" + id);
                    }
        // Without a minimum, a scene in which no quiz component is found would pass, since the
        // loops above would have nothing to check.
        if (questions < 20) Fail("fewer than 20 quiz questions");
    }
    // The exercises of the Account scene: answers against rows and removals.
    if (auto scene = LoadJson("scenes/Account.json")) {
        int count = 0;
        for (auto& node : (*scene)["nodes"])
            for (auto& c : node.value("components", json::array()))
                if (c.value("type", "") == "AccountManager")
                    for (auto& e : c["_QuizList"]) {
                        ++count;
                        std::size_t total = 0;
                        for (auto& row : e["objType"]) total += row["objTextures"].size();
                        const std::size_t removed = e.value("objToRemove", json::array()).size();
                        const std::string id = e["Index"].get<std::string>();
                        // An exercise that does not say otherwise joins its rows.
                        const bool join = e.value("isJoin", true);
                        if (removed > total)
                            Fail("exercise " + id + ": takes away more than it shows");
                        // Joining rows of 3 and 2 gives 5; taking 2 away from the same rows leaves
                        // 3. For a join the list of removed objects has no effect on the result.
                        const std::size_t result = join ? total : total - removed;
                        if (static_cast<int>(result) != e["answer"].get<int>())
                            Fail("exercise " + id + ": answer " +
                                 std::to_string(e["answer"].get<int>()) + " but " +
                                 std::to_string(result) + " objects stay");
                    }
        if (count != 16) Fail("the exercises are not exactly 16");
    }
    // The ids of the exercise narration come from this file, not from the exercises of the scene
    // above.
    if (auto ex = LoadJson("narration/exercises.json"))
        for (auto& e : (*ex)["exercises"]) ids.insert("Exercises_" + e["id"].get<std::string>());

    // Every id in every language's pack; every subtitled language's ids in the script.
    std::set<std::string> scriptKeys;
    // If the script cannot be loaded the set stays empty, and every id found in a subtitled
    // language's pack is then reported too.
    if (auto script = LoadJson("resources/Subtitle.json"))
        for (auto& l : (*script)["lines"]) scriptKeys.insert(l["key"].get<std::string>());
    const auto& rows = zivrel::languages::ShippedLanguageTable();
    for (const auto& row : rows) {
        const std::string& code = row.code;
        auto path = zv::Paths::FindAsset("packs/" + row.pack);
        if (!path) {
            Fail("no pack for " + code);
            continue;
        }
        std::string error;
        // A pack that does not install gives one failure, and its language is skipped instead of
        // having each id reported as lacking.
        auto asset = zv::SoundPack::Install(*path, zivrel::languages::CatalogueAsset(code), &error);
        if (!asset) {
            Fail(code + " pack: " + error);
            continue;
        }
        std::set<std::string> items;
        std::map<std::string, std::vector<std::string>> variants;
        for (auto& cat : asset->desc.categories)
            for (auto& item : cat.items) {
                items.insert(item.id);
                // An item without variants gets no entry here; the lookup further down then makes
                // an empty list, which is treated like a single recording.
                for (auto& v : item.variants) variants[item.id].push_back(v.clip);
            }
        const bool subtitled = row.subtitles;
        for (auto& id : ids) {
            // Pack items carry the language code at the end: with a code XY, Number_3 is looked up
            // as Number_3-XY.
            const std::string full = id + "-" + code;
            if (!items.count(full)) {
                Fail(code + " pack lacks " + full);
                continue;
            }
            if (!subtitled) continue;
            const auto& vs = variants[full];
            // With fewer than two variants the item's own name is the subtitle key. With more,
            // each clip may say something different and needs its own lines, so clip b of
            // Number_3-XY is looked up as Number_3-XY-b.
            if (vs.size() < 2) {
                if (!scriptKeys.count(full)) Fail("no subtitle for " + full);
            } else {
                for (auto& clip : vs)
                    if (!scriptKeys.count(full + "-" + clip))
                        Fail("no subtitle for " + full + "-" + clip);
            }
        }
    }
    // Every language's table has the texts of the first one: a key it lacks would show the
    // table's missing-text string on screen.
    std::optional<json> first;
    for (const auto& row : rows) {
        auto table = LoadJson("resources/" + row.table + ".txt");
        if (!table) continue;
        // The first table that loads becomes the reference, even if it is not the first row. The
        // comparison goes one way: a key found only in a later table is not reported.
        if (!first) {
            first = table;
            continue;
        }
        for (auto it = first->begin(); it != first->end(); ++it)
            if (!table->contains(it.key())) Fail(row.table + " lacks \"" + it.key() + "\"");
    }
    if (failures == 0)
        std::printf("content check: all content consistent (%zu narration ids)\n", ids.size());
    // Nonzero on any failure, so a build step that runs this tool can stop on it.
    return failures == 0 ? 0 : 1;
}
