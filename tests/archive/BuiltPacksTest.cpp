// The packs and subtitle script the build generated from assets/narration.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <set>
#include <stdexcept>

#include "Pitch.h"
#include "content/LanguageTable.h"
#include "platform/archive/SoundPack.h"
#include "platform/base/Paths.h"

namespace fs = std::filesystem;
using namespace zv;

namespace {

const fs::path kGenerated = ZV_TEST_GENERATED_ASSETS;
const fs::path kNarration = ZV_TEST_NARRATION_DIR;
// The languages come from the app's own table, so a row added there is tested without a change
// here.
const std::vector<zivrel::languages::LanguageRow>& Rows() {
    return zivrel::languages::ShippedLanguageTable();
}

const std::vector<std::string>& Codes() {
    static const std::vector<std::string> codes = [] {
        std::vector<std::string> out;
        for (const auto& row : Rows()) out.push_back(row.code);
        return out;
    }();
    return codes;
}

// An unknown code throws, which the test framework reports as a failure, so callers get a valid
// row or stop.
const zivrel::languages::LanguageRow& RowOf(const std::string& code) {
    for (const auto& row : Rows())
        if (row.code == code) return row;
    throw std::out_of_range("no language " + code);
}

fs::path PackPath(const std::string& code) {
    return kGenerated / "packs" / RowOf(code).pack;
}

// A missing file gives a null value and broken text a discarded one, because the last argument
// turns parse exceptions off. The contains checks in the tests are false for both.
nlohmann::json ReadJson(const fs::path& p) {
    auto text = Paths::ReadFile(p.string());
    return text ? nlohmann::json::parse(*text, nullptr, false) : nlohmann::json();
}

// items points into asset, so the pointers are good only as long as the asset beside them is.
struct Loaded {
    SoundPackAsset asset;
    std::map<std::string, const ItemDesc*> items;
    std::map<std::string, std::string> categoryOf;
};

// If the pack cannot be installed, the failure is recorded and an empty Loaded comes back. Callers
// that look up a clip with at then throw instead of reading nothing.
Loaded Load(const std::string& code) {
    Loaded l;
    std::string error;
    auto asset = SoundPack::Install(PackPath(code).string(), code + "_AudioController", &error);
    EXPECT_TRUE(asset) << code << ": " << error;
    if (!asset) return l;
    l.asset = std::move(*asset);
    for (const auto& c : l.asset.desc.categories)
        for (const auto& i : c.items) {
            // The pointers are taken from l.asset, after the move, so they lead into the asset
            // that is returned with them.
            l.items[i.id] = &i;
            l.categoryOf[i.id] = c.name;
        }
    return l;
}

// Loudness of a stretch given in seconds. At 1000 samples a second, 0.5 to 0.6 covers samples 500
// to 599, which takes one channel for granted. The range is cut to the clip at both ends, and an
// empty one counts as silence, 0.
double Rms(const std::vector<float>& s, int rate, double from, double to) {
    auto a = static_cast<std::size_t>(std::max(0.0, from) * rate);
    auto b = std::min(s.size(), static_cast<std::size_t>(to * rate));
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
    return b > a ? std::sqrt(sum / static_cast<double>(b - a)) : 0.0;
}

class BuiltPacksTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Only the EN pack decides about skipping. Once it is there, the other languages are
        // expected too.
        if (!fs::exists(PackPath("EN"))) GTEST_SKIP() << "packs not built";
    }
};

}  // namespace

TEST_F(BuiltPacksTest, EveryLanguageHoldsEveryNarrationTheScenesUse) {
    const auto quiz = ReadJson(kNarration / "quiz.json");
    const auto exercises = ReadJson(kNarration / "exercises.json");
    ASSERT_TRUE(quiz.contains("questions") && exercises.contains("exercises"));
    ASSERT_GE(quiz["questions"].size(), 20u);
    ASSERT_EQ(exercises["exercises"].size(), 16u);

    for (const auto& code : Codes()) {
        SCOPED_TRACE(code);
        Loaded l = Load(code);
        // Checks one narration id, such as RightAnswer-EN: its category, its number of variants
        // and that each clip is longer than 0.4 s. A failed ASSERT leaves only the lambda, so the
        // remaining ids are still checked.
        auto expect = [&](const std::string& base, const char* category, std::size_t minVariants) {
            const std::string id = base + "-" + code;
            ASSERT_TRUE(l.items.count(id)) << id;
            EXPECT_EQ(l.categoryOf[id], category) << id;
            EXPECT_GE(l.items[id]->variants.size(), minVariants) << id;
            for (const auto& v : l.items[id]->variants)
                EXPECT_GT(l.asset.clips.at(v.clip)->Length(), 0.4) << v.clip;
        };
        expect("NumberInfo", "Information", 1);
        expect("AccountInfo", "Information", 1);
        expect("InstructionARquiz", "QUIZ World of Numbers", 1);
        expect("RightAnswer", "Feedback", 3);
        expect("WrongAnswer", "Feedback", 3);
        // The prompts for children who cannot read yet.
        expect("ShowCard", "Information", 2);
        expect("PuzzleCard", "Information", 2);
        expect("PuzzlePieces", "Information", 2);
        expect("QuestionReady", "QUIZ World of Numbers", 1);
        expect("AskGrownUp", "Information", 1);
        for (int n = 1; n <= 10; ++n) expect("Number_" + std::to_string(n), "Count to 10", 1);
        for (const auto& q : quiz["questions"])
            expect("Question_" + q["id"].get<std::string>(), "QUIZ World of Numbers", 1);
        // Each comparison adds 0 or 1. As the loop below finds every exercise by its id, a total
        // of 16 leaves no room for an extra item in the category, given that the ids differ.
        std::size_t exerciseItems = 0;
        for (const auto& [id, cat] : l.categoryOf) exerciseItems += cat == "QUIZ Account Exercises";
        EXPECT_EQ(exerciseItems, 16u);
        for (const auto& e : exercises["exercises"])
            expect("Exercises_" + e["id"].get<std::string>(), "QUIZ Account Exercises", 1);
    }
}

TEST_F(BuiltPacksTest, QuizAndExerciseContentIsConsistent) {
    const std::set<std::string> kinds = {"apple", "ball",      "star",  "duck",
                                         "car",   "balloon",   "fish",  "flower",
                                         "block", "butterfly", "pencil"};
    const auto quiz = ReadJson(kNarration / "quiz.json");
    const auto exercises = ReadJson(kNarration / "exercises.json");
    ASSERT_TRUE(quiz.contains("questions") && exercises.contains("exercises"));
    for (const auto& q : quiz["questions"]) {
        SCOPED_TRACE(q.dump());
        EXPECT_TRUE(kinds.count(q["object"].get<std::string>()));
        int total = 0;
        // The rows of a question are added up: rows of 2 and 3 need the answer 5.
        for (const auto& r : q["rows"]) total += r.get<int>();
        EXPECT_EQ(total, q["answer"].get<int>());
        const std::string id = q["id"];
        EXPECT_EQ(q["turnable"].get<bool>(), id == "3" || id == "13" || id == "19");
    }
    for (const auto& e : exercises["exercises"]) {
        SCOPED_TRACE(e.dump());
        int total = 0;
        for (const auto& r : e["rows"]) {
            EXPECT_TRUE(kinds.count(r[0].get<std::string>()));
            total += r[1].get<int>();
        }
        // A row here is a pair of object kind and count. With 5 objects and 3 removed, the answer
        // must be 2 and isJoin false. The limits keep the answer between 1 and 10, the numbers
        // that have a Number_ narration.
        const int removed = e["removed"];
        EXPECT_LE(total, 10);
        EXPECT_EQ(e["isJoin"].get<bool>(), removed == 0);
        EXPECT_EQ(e["answer"].get<int>(), total - removed);
        EXPECT_GE(e["answer"].get<int>(), 1);
    }
}

// The counting scene lays object i out at i * (L - 2) / n: each count word must be sounding
// at the start of its slot, and the closing phrase in the last 2 s.
TEST_F(BuiltPacksTest, CountNarrationFollowsTheCountingTimeline) {
    const double frame = 1.0 / 15;
    for (const auto& code : Codes()) {
        Loaded l = Load(code);
        for (int n = 1; n <= 10; ++n) {
            SCOPED_TRACE(code + " " + std::to_string(n));
            const AudioClip& clip = *l.asset.clips.at("Number_" + std::to_string(n) + "-" + code);
            // The named copy keeps the samples alive while s refers to them.
            const ClipSamples held = clip.Samples();
            const auto& s = *held;
            const int rate = clip.SampleRate();
            // A 12 s clip for the number 5 gives (12 - 2) / 5 = 2 s a slot: words at 0, 2, 4, 6
            // and 8 s, and the closing phrase at 10 s.
            const double slot = (clip.Length() - 2.0) / n;
            for (int i = 0; i < n; ++i) {
                // Two frames at 15 a second are about 0.13 s, so a word that starts noticeably
                // late fails.
                EXPECT_GT(Rms(s, rate, i * slot, i * slot + 2 * frame), 0.01) << "word " << i;
                if (i > 0) {
                    // The moment before a slot must be quiet, which shows that the sound found at
                    // its start is a new word and not the end of the last one. The first word has
                    // nothing before it.
                    EXPECT_LT(Rms(s, rate, i * slot - 0.08, i * slot - 0.02), 0.01);
                }
            }
            const double closing = clip.Length() - 2.0;
            EXPECT_LT(Rms(s, rate, closing - 0.08, closing - 0.02), 0.01);
            EXPECT_GT(Rms(s, rate, closing, closing + 2 * frame), 0.01);
        }
    }
}

// One voice in every language: the same variant, pace and pitch setting must also sound alike,
// and a language whose voice lost its variant falls back to espeak's low male voice.
TEST_F(BuiltPacksTest, EveryLanguageSpeaksWithTheSameVoice) {
    std::map<std::string, double> median;
    for (const auto& code : Codes()) {
        Loaded l = Load(code);
        std::vector<double> pitches;
        // The pitches of three narrations are pooled for each language. The median is then little
        // moved by a few wrongly measured moments.
        for (const char* base : {"NumberInfo", "AccountInfo", "InstructionARquiz"}) {
            const AudioClip& clip = *l.asset.clips.at(std::string(base) + "-" + code);
            const ClipSamples held = clip.Samples();
            packs::PcmClip pcm;
            pcm.sampleRate = clip.SampleRate();
            pcm.samples = *held;
            const auto p = packs::VoicedPitches(pcm);
            pitches.insert(pitches.end(), p.begin(), p.end());
        }
        median[code] = packs::Median(pitches);
    }
    double lo = 1e9, hi = 0;
    std::string all;
    for (const auto& [code, hz] : median) {
        lo = std::min(lo, hz);
        hi = std::max(hi, hz);
        all += code + " " + std::to_string(static_cast<int>(hz)) + " Hz  ";
    }
    // The languages are compared with each other and not with a fixed pitch: if the lowest median
    // is 200 Hz, the highest may be 230 Hz. On failure the text lists them all, so the odd one out
    // can be seen.
    EXPECT_LE(hi, lo * 1.15) << all;
}

TEST_F(BuiltPacksTest, MusicPackLoopsSeamlessly) {
    std::string error;
    auto music = SoundPack::Install((kGenerated / "packs" / "music_audio.0").string(),
                                    "AudioController_additional_Music", &error);
    ASSERT_TRUE(music) << error;
    ASSERT_EQ(music->desc.categories.size(), 1u);
    const ItemDesc& item = music->desc.categories[0].items.at(0);
    EXPECT_EQ(item.id, "BackgroundMusic");
    EXPECT_TRUE(item.loop);
    const AudioClip& clip = *music->clips.at(item.variants.at(0).clip);
    EXPECT_GE(clip.Length(), 20.0);
    EXPECT_LE(clip.Length(), 30.0);
    // No gap or jump where the end meets the start.
    const ClipSamples held = clip.Samples();
    const auto& s = *held;
    const int rate = clip.SampleRate();
    // Both the last and the first 0.05 s must be audible; silence at either end would be heard as
    // a gap at each repeat.
    EXPECT_GT(Rms(s, rate, clip.Length() - 0.05, clip.Length()), 0.02);
    EXPECT_GT(Rms(s, rate, 0.0, 0.05), 0.02);
    // The step from the last sample to the first is no bigger than steps inside the music.
    double steps = 0;
    for (std::size_t i = 1; i < s.size(); ++i) steps += std::fabs(s[i] - s[i - 1]);
    const double meanStep = steps / static_cast<double>(s.size() - 1);
    // With a mean step of 0.01 the jump from end to start may be just under 0.04. A larger one
    // could be heard as a click.
    EXPECT_LT(std::fabs(s.back() - s.front()), 4 * meanStep);
}

TEST_F(BuiltPacksTest, SubtitleScriptCoversEverySubtitledKey) {
    const auto script = ReadJson(kGenerated / "resources" / "Subtitle.json");
    ASSERT_TRUE(script.contains("lines"));
    std::map<std::string, std::vector<std::string>> keys;
    for (const auto& e : script["lines"]) {
        std::string key = e["key"];
        // The cast matters because tolower is undefined for negative values, which bytes of
        // non-English text can be where char is signed.
        for (char& c : key) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        // emplace reports false for a key already present, so two keys that differ only in upper
        // and lower case fail here.
        EXPECT_TRUE(keys.emplace(key, e["line"].get<std::vector<std::string>>()).second) << key;
    }
    auto lower = [](std::string s) {
        for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        return s;
    };
    for (const auto& code : Codes()) {
        Loaded l = Load(code);
        const bool subtitled = RowOf(code).subtitles;
        for (const auto& [id, item] : l.items) {
            SCOPED_TRACE(id);
            // An item with one variant has its subtitle under the item id; one with several has a
            // subtitle for each clip, under id-clip. For a language without subtitles neither kind
            // of key may exist.
            if (item->variants.size() < 2) {
                EXPECT_EQ(keys.count(lower(id)), subtitled ? 1u : 0u);
                if (subtitled) {
                    // A missing key is added here as an empty entry, so the size check below fails
                    // cleanly instead of the test crashing.
                    const auto& lines = keys[lower(id)];
                    EXPECT_GE(lines.size(), 1u);
                    EXPECT_LE(lines.size(), 3u);
                    // size counts bytes, so a line in a script that takes several bytes a letter
                    // reaches 140 with fewer letters.
                    for (const auto& line : lines) EXPECT_LE(line.size(), 140u) << line;
                }
            } else {
                for (const auto& v : item->variants)
                    EXPECT_EQ(keys.count(lower(id + "-" + v.clip)), subtitled ? 1u : 0u) << v.clip;
            }
        }
    }
}
