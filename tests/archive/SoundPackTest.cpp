// Sound packs built with the pack builder's own code (a tone "voice" instead of espeak) and
// read back; damaged and foreign files must fail with a reason.
#include <gtest/gtest.h>
#include <ogg/ogg.h>

#include <unistd.h>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <numbers>

#include "ClipLayout.h"
#include "PackBuilder.h"
#include "Pitch.h"
#include "VorbisEncoder.h"
#include "platform/archive/OggClip.h"
#include "platform/archive/SoundPack.h"
#include "platform/archive/SoundPackWriter.h"

namespace fs = std::filesystem;
using namespace zv;
using namespace zv::packs;

namespace {

// Rate of the tone voice. The decoded clips are expected to keep it, and the Rms windows turn
// seconds into samples with it.
constexpr int kRate = 22050;

// A stand-in voice: a tone burst whose length follows the text (and shrinks as the rate
// rises, as speech does).
std::optional<PcmClip> ToneVoice(const std::string& text, const Voice& voice, std::string*) {
    PcmClip clip;
    clip.sampleRate = kRate;
    // At rate 140 each byte of text lasts 0.06 s: "How many cars do you see?" has 25 and gives 1.5
    // s, and half that at rate 280. Tests that check clip lengths rest on this.
    double seconds = 0.06 * static_cast<double>(text.size()) * 140.0 / voice.rate;
    auto n = static_cast<std::size_t>(seconds * kRate);
    clip.samples.resize(n);
    // Half amplitude gives an RMS of about 0.35, well above the 0.1 that the tests take as sound
    // and far from the 0.02 they take as silence.
    for (std::size_t i = 0; i < n; ++i)
        clip.samples[i] =
            0.5f * static_cast<float>(std::sin(2 * std::numbers::pi * 440.0 * i / kRate));
    return clip;
}

// Gives the same source on every call, which the byte-for-byte comparison of two builds needs. The
// tests look up ids, clip names and subtitle lines that come from these values, so a change here
// has to be followed there.
LanguageSource SmallSource() {
    LanguageSource src;
    src.code = "EN";
    // The round-trip test passes these same three values to ToneVoice to work out the expected
    // clip lengths.
    src.voice = {"test", 140, 50};
    src.subtitles = true;
    // The word for n is at index n - 1, and so is its closing line.
    src.countWords = {"one", "two",   "three", "four", "five",
                      "six", "seven", "eight", "nine", "ten"};
    for (const auto& w : src.countWords) src.countClosing.push_back("That makes " + w + "!");
    // Far too long for its 2 s at the normal rate: must be spoken faster or cut.
    src.countClosing[9] = "And now we have counted all the way up to ten, well done everyone!";
    // The number of variants decides the clip names: a single one keeps the plain id, as in
    // Question_3-EN, while several are numbered from 1, as in RightAnswer-EN_3.
    src.items = {
        {"NumberInfo", {{"Let's count!", "Show a card to the camera."}}, {}},
        {"Question_3", {{"How many cars do you see?"}}, {}},
        {"Exercises_1", {{"Two apples.", "Three more come.", "How many now?"}}, {}},
        // The third variant is spoken differently from its subtitle line.
        {"RightAnswer", {{"Well done!"}, {"Great job!"}, {"Yes!"}}, {"", "", "[[j'es j'es]]!"}},
    };
    return src;
}

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened reads as an empty
// string.
std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}
// The stream is a temporary, so it is flushed and closed by the end of the statement and the file
// can be opened straight after the call.
void WriteAll(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// RMS of a window of a clip, in seconds.
double Rms(const std::vector<float>& s, int rate, double from, double to) {
    // The window is cut to the clip: a start before 0 becomes 0 and an end past the last sample
    // becomes the size.
    auto a = static_cast<std::size_t>(std::max(0.0, from) * rate);
    auto b = std::min(s.size(), static_cast<std::size_t>(to * rate));
    // An empty window, or one wholly past the end, counts as silence; this also avoids dividing by
    // zero.
    if (b <= a) return 0.0;
    double sum = 0;
    for (std::size_t i = a; i < b; ++i) sum += double(s[i]) * s[i];
    return std::sqrt(sum / static_cast<double>(b - a));
}

// Builds one good pack for the whole suite. The tests share it and must leave it as it is; those
// that need a damaged or different pack write it under another name through Temp.
class SoundPackTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The process id in the name keeps test processes that run at the same time out of each
        // other's files.
        dir_ = new fs::path(fs::temp_directory_path() /
                            ("zv_archive_test_" + std::to_string(getpid())));
        fs::create_directories(*dir_);
        std::string error;
        // Must exist before the build, which fills it with the subtitle entries that go with the
        // pack.
        subtitles_ = new std::vector<SubtitleEntry>();
        ASSERT_TRUE(
            BuildLanguagePack(SmallSource(), ToneVoice, {}, Good().string(), subtitles_, &error))
            << error;
    }
    // Good and Temp dereference dir_, so neither can be used once this has run.
    static void TearDownTestSuite() {
        fs::remove_all(*dir_);
        delete dir_;
        delete subtitles_;
    }
    static fs::path Good() { return *dir_ / "en_audio.0"; }
    static fs::path Temp(const std::string& name) { return *dir_ / name; }

    // Plain pointers, set in SetUpTestSuite and deleted in TearDownTestSuite; before and after
    // that there is nothing to use.
    static fs::path* dir_;
    static std::vector<SubtitleEntry>* subtitles_;
};
fs::path* SoundPackTest::dir_ = nullptr;
std::vector<SubtitleEntry>* SoundPackTest::subtitles_ = nullptr;

// Returns the first item with this id, or null. The pointer leads into desc and is good only as
// long as desc lives. The category is written on a hit and may be null if the caller does not want
// it.
const ItemDesc* FindItem(const CatalogueDesc& desc, const std::string& id, std::string* category) {
    for (const auto& c : desc.categories)
        for (const auto& i : c.items)
            if (i.id == id) {
                if (category) *category = c.name;
                return &i;
            }
    return nullptr;
}

}  // namespace

// Checks that items land in the right category with the right number of variants, that each
// variant's clip is in the asset, and that two clips have exactly the length worked out from their
// text.
TEST_F(SoundPackTest, RoundTripsCatalogueAndClips) {
    std::string error;
    auto asset = SoundPack::Install(Good().string(), "EN_AudioController", &error);
    ASSERT_TRUE(asset) << error;
    EXPECT_EQ(asset->desc.name, "EN_AudioController");

    struct Expect {
        const char* id;
        const char* category;
        std::size_t variants;
    };
    // The Number items are not among the source's items; they come from the count words, and 1 and
    // 10 are the two ends of that range.
    for (const Expect& e :
         {Expect{"NumberInfo-EN", "Information", 1}, Expect{"Number_1-EN", "Count to 10", 1},
          Expect{"Number_10-EN", "Count to 10", 1},
          Expect{"Question_3-EN", "QUIZ World of Numbers", 1},
          Expect{"Exercises_1-EN", "QUIZ Account Exercises", 1},
          Expect{"RightAnswer-EN", "Feedback", 3}}) {
        std::string category;
        const ItemDesc* item = FindItem(asset->desc, e.id, &category);
        ASSERT_NE(item, nullptr) << e.id;
        EXPECT_EQ(category, e.category) << e.id;
        ASSERT_EQ(item->variants.size(), e.variants) << e.id;
        for (const auto& v : item->variants) {
            ASSERT_TRUE(asset->clips.count(v.clip)) << v.clip;
            const AudioClip& clip = *asset->clips.at(v.clip);
            EXPECT_EQ(clip.SampleRate(), kRate);
            EXPECT_EQ(clip.Channels(), 1);
            EXPECT_GT(clip.Length(), 0.3) << v.clip;
        }
    }
    // Speech clips are the spoken text with a short lead-in and tail, to the sample.
    const std::string question = "How many cars do you see?";
    // Repeats the builder's steps in order: speak, trim the silence, then pad. The 25 characters
    // give about 1.5 s of tone and the padding adds 0.05 s and 0.35 s, so the clip is about 1.9 s
    // long.
    auto expected = Pad(TrimSilence(*ToneVoice(question, {"test", 140, 50}, nullptr)), 0.05, 0.35);
    EXPECT_EQ(asset->clips.at("Question_3-EN")->Frames(),
              static_cast<std::int64_t>(expected.samples.size()));
    // The length tells which text was voiced: the spoken form has 14 characters, 0.84 s, while the
    // subtitle "Yes!" has 4 and would last 0.24 s.
    auto spoken =
        Pad(TrimSilence(*ToneVoice("[[j'es j'es]]!", {"test", 140, 50}, nullptr)), 0.05, 0.35);
    EXPECT_EQ(asset->clips.at("RightAnswer-EN_3")->Frames(),
              static_cast<std::int64_t>(spoken.samples.size()));
}

// Loads one asset in both ways and compares a clip from each, after the pack they came from is
// gone.
TEST_F(SoundPackTest, LazyAndEagerDecodingGiveTheSameAudio) {
    std::string error;
    auto pack = SoundPack::Open(Good().string(), &error);
    ASSERT_TRUE(pack) << error;
    auto lazy = pack->LoadAsset("EN_AudioController", &error, ClipDecoding::Lazy);
    auto eager = pack->LoadAsset("EN_AudioController", &error, ClipDecoding::Eager);
    ASSERT_TRUE(lazy && eager) << error;
    pack.reset();  // clips must outlive the pack
    const AudioClip& l = *lazy->clips.at("Exercises_1-EN");
    const AudioClip& e = *eager->clips.at("Exercises_1-EN");
    // Has to stand before the first call to Samples, which needs the audio decoded.
    EXPECT_FALSE(l.IsDecoded());
    EXPECT_TRUE(e.IsDecoded());
    EXPECT_EQ(l.Frames(), e.Frames());
    // The frame count is known before decoding and must agree with what decoding then yields.
    ASSERT_EQ(l.Samples()->size(), static_cast<std::size_t>(l.Frames()));
    EXPECT_EQ(*l.Samples(), *e.Samples());
    EXPECT_GT(Rms(*l.Samples(), kRate, 0.1, 0.5), 0.1);  // real audio, not silence
}

// A count clip is n equal slots, one word at the start of each, followed by the closing line. The
// test measures loudness around the slot borders to find words that start late or run over.
TEST_F(SoundPackTest, CountClipsPutEachWordInItsSlotAndCloseInTheLastTwoSeconds) {
    std::string error;
    auto asset =
        SoundPack::Install(Good().string(), "EN_AudioController", &error, ClipDecoding::Eager);
    ASSERT_TRUE(asset) << error;
    const double frame = 1.0 / 15;  // the counting scene's frame
    for (int n = 1; n <= 10; ++n) {
        SCOPED_TRACE("n = " + std::to_string(n));
        const AudioClip& clip = *asset->clips.at("Number_" + std::to_string(n) + "-EN");
        // Held for the whole pass, because s refers to the samples behind it.
        const ClipSamples held = clip.Samples();
        const auto& s = *held;
        const double length = clip.Length();
        // For example, with 2 s for the closing, an 8 s clip for n = 3 has slots of 2 s that start
        // at 0, 2 and 4 s.
        const double slot = (length - kClosingSeconds) / n;
        // Leaves room in a slot for both windows below: one frame of sound, about 0.07 s, at its
        // start and 0.2 s of silence at its end.
        ASSERT_GT(slot, 0.5);
        for (int i = 0; i < n; ++i) {
            const double start = i * slot;
            // The word sounds from the start of its slot and is over before the next one.
            EXPECT_GT(Rms(s, kRate, start, start + frame), 0.1) << "word " << i;
            // The first word has nothing before it. For the others the window stops 10 ms short of
            // the border, since a lossy codec can smear a little of the onset ahead of it.
            if (i > 0) {
                EXPECT_LT(Rms(s, kRate, start - frame, start - 0.01), 0.02) << "word " << i;
            }
            // Also covers the gap between the last word and the closing line, which the check
            // above does not reach.
            EXPECT_LT(Rms(s, kRate, start + slot - 0.2, start + slot - 0.01), 0.02);
        }
        const double closing = length - kClosingSeconds;
        // The closing for ten has 66 characters, 3.96 s at rate 140, so it starts on time in its 2
        // s only if the builder shortens it and leaves the slots alone.
        EXPECT_GT(Rms(s, kRate, closing, closing + frame), 0.1);
        // The shortest closing lines have 15 characters and last 0.9 s, so they still sound here.
        EXPECT_GT(Rms(s, kRate, closing + 0.5, closing + 0.6), 0.1);
    }
}

TEST_F(SoundPackTest, SubtitleKeysFollowVariantCounts) {
    std::map<std::string, std::vector<std::string>> keys;
    for (const auto& e : *subtitles_) keys[e.key] = e.lines;
    EXPECT_EQ(keys.at("Exercises_1-EN").size(), 3u);
    EXPECT_EQ(keys.at("NumberInfo-EN"),
              (std::vector<std::string>{"Let's count!", "Show a card to the camera."}));
    // Several variants: one entry per clip, keyed id + "-" + clip name; no plain-id entry.
    EXPECT_FALSE(keys.count("RightAnswer-EN"));
    EXPECT_EQ(keys.at("RightAnswer-EN-RightAnswer-EN_2"), std::vector<std::string>{"Great job!"});
    // The words up to n are joined with commas and the closing line follows, in one subtitle line
    // while the count is short.
    EXPECT_EQ(keys.at("Number_3-EN"),
              std::vector<std::string>{"one, two, three. That makes three!"});
    EXPECT_EQ(keys.at("Number_9-EN").size(), 2u);  // long counts are split
}

// The same source and voice must give the same file, so nothing that differs between runs, such as
// a time stamp or a random stream number, may get into it.
TEST_F(SoundPackTest, BuildsAreByteIdentical) {
    std::string error;
    const fs::path again = Temp("again.0");
    // The subtitle list is optional; null means that the caller does not want it.
    ASSERT_TRUE(BuildLanguagePack(SmallSource(), ToneVoice, {}, again.string(), nullptr, &error));
    EXPECT_EQ(ReadAll(again), ReadAll(Good()));
}

// Asking for an absent asset fails in LoadAsset, not in Open, and the reason must name the asset
// that was asked for.
TEST_F(SoundPackTest, MissingAssetFailsWithReason) {
    std::string error;
    auto pack = SoundPack::Open(Good().string(), &error);
    ASSERT_TRUE(pack) << error;
    EXPECT_FALSE(pack->LoadAsset("HB_AudioController", &error));
    EXPECT_NE(error.find("HB_AudioController"), std::string::npos) << error;
}

// Damaged and foreign files: each case writes a file and expects Open to fail with a reason
// that contains the given words.
TEST_F(SoundPackTest, DamagedAndForeignFilesFailCleanly) {
    // The damage is done to copies of these bytes, so the shared pack stays intact for the other
    // tests.
    const std::string good = ReadAll(Good());
    std::string error;
    // Opened just to learn from the manifest which archive entry holds the first clip.
    auto pack = SoundPack::Open(Good().string(), &error);
    ASSERT_TRUE(pack) << error;
    const std::string firstEntry = pack->Manifest().clips.front().entry;

    struct Case {
        std::string name;
        std::string bytes;
        std::string expect;
    };
    // A zip keeps its directory at the end, so both shortened files lose it; the others never had
    // one.
    std::vector<Case> cases = {
        {"empty", "", "not a sound pack"},
        {"truncated", good.substr(0, good.size() / 2), "not a sound pack"},
        {"tail cut", good.substr(0, good.size() - 10), "not a sound pack"},
        {"text", "hello, this is not a pack at all\n", "not a sound pack"},
        {"png", std::string("\x89PNG\r\n\x1a\n", 8) + std::string(100, '\0'), "not a sound pack"},
    };
    {
        // Flip bytes inside the first clip's stored data; the archive itself stays intact.
        std::string corrupt = good;
        // In a zip the entry's name comes right before its data, so the first "OggS" after the
        // name is the start of the clip's stream. This works because the clip is stored
        // uncompressed.
        auto at = corrupt.find("OggS", corrupt.find(firstEntry) + firstEntry.size());
        ASSERT_NE(at, std::string::npos);
        // Inverting a byte is sure to change it, and the size stays the same, so the archive's
        // offsets still hold and just the clip can be found wrong. Its name must appear in the
        // reason.
        for (std::size_t i = at + 200; i < at + 260; ++i)
            corrupt[i] = static_cast<char>(~corrupt[i]);
        cases.push_back({"corrupt clip", corrupt, "Number_1-EN"});
    }
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path p = Temp("case.0");
        WriteAll(p, c.bytes);
        error.clear();
        EXPECT_FALSE(SoundPack::Open(p.string(), &error));
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        error.clear();  // the same checks on the bytes in memory
        EXPECT_FALSE(
            SoundPack::Open(std::vector<std::uint8_t>(c.bytes.begin(), c.bytes.end()), &error));
        EXPECT_NE(error.find(c.expect), std::string::npos) << error;
    }
    error.clear();
    // For a missing file some reason is enough; its words are not fixed here.
    EXPECT_FALSE(SoundPack::Open(Temp("no-such-file.0").string(), &error));
    EXPECT_FALSE(error.empty());
}

// Well-formed zips whose manifest lies, is foreign, or names clips that are not there.
TEST_F(SoundPackTest, LyingManifestsFailCleanly) {
    PcmClip tone = *ToneVoice("a short tone", {"test", 140, 50}, nullptr);
    const auto ogg = EncodeVorbis(tone.samples, tone.sampleRate, 1, 0.2f, 7);
    // An empty result means that the encoder failed, and the cases below would then test nothing.
    ASSERT_FALSE(ogg.empty());
    const CatalogueDesc desc{
        "EN_AudioController",
        {{"Feedback", 1.0f, {{"RightAnswer-EN", 1.0f, false, PickMode::Random, {{"ok", 1.0f}}}}}}};
    // An honest manifest. Each case works on a copy of it, so edits do not carry over to the next.
    PackManifest base;
    base.assets = {desc};
    base.clips = {{"ok", "clips/ok.ogg", ogg.size(), PackCrc32(ogg.data(), ogg.size())}};

    using Entries = std::vector<SoundPackWriter::Entry>;
    // The two edits reach different layers: the first changes the manifest's fields and the
    // archive's entries, the second the JSON text, for what the struct cannot express, such as a
    // member of the wrong type.
    struct Case {
        std::string name;
        std::function<void(PackManifest&, Entries&)> edit;  // before the manifest is written
        std::function<void(std::string&)> editJson;         // on its JSON text
        std::string expect;                                 // empty: the pack opens
    };
    auto none = [](PackManifest&, Entries&) {};
    auto asIs = [](std::string&) {};
    // The unedited case shows that the base pack opens, so a refusal in the others comes from
    // their edit. The oversized manifest gets 5 MiB of spaces, which leave the JSON valid, so its
    // size alone must be the reason.
    const std::vector<Case> cases = {
        {"good", none, asIs, ""},
        {"bad checksum", [](PackManifest& m, Entries&) { m.clips[0].crc32 ^= 1; }, asIs,
         "checksum"},
        {"size lies", [](PackManifest& m, Entries&) { m.clips[0].size += 1; }, asIs,
         "manifest says"},
        {"huge size", [](PackManifest& m, Entries&) { m.clips[0].size = 1ull << 60; }, asIs,
         "larger than"},
        {"entry missing", [](PackManifest&, Entries& e) { e.clear(); }, asIs, "missing"},
        {"unknown clip",
         [](PackManifest& m, Entries&) {
             // The clip table and the archive still agree with each other; only the catalogue
             // names a clip that neither has.
             m.assets[0].categories[0].items[0].variants[0].clip = "nope";
         },
         asIs, "not in the pack"},
        {"newer format", none,
         [](std::string& j) { j.replace(j.find("\"format\": 1"), 11, "\"format\": 2"); }, "format"},
        {"not json", none, [](std::string& j) { j = "{\"format\": 1, "; }, "manifest"},
        {"no manifest", none, [](std::string& j) { j.clear(); }, "manifest.json"},
        {"oversized manifest", none, [](std::string& j) { j += std::string(5 << 20, ' '); },
         "too large"},
        {"clip member mistyped", none,
         [](std::string& j) { j.replace(j.find("\"size\":"), 7, "\"size\": \"12\", \"x\":"); },
         "wrong type"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PackManifest m = base;
        Entries entries = {{"clips/ok.ogg", ogg}};
        c.edit(m, entries);
        // Two of the edits search this text for "format": 1 and "size": in exactly that spelling.
        // If ToJson wrote them differently, find would return npos and replace would throw.
        std::string json = m.ToJson();
        c.editJson(json);
        const fs::path p = Temp("lying.0");
        std::string error;
        // The writer takes the manifest as ready text and has to store it without checking it
        // against the entries; the reader is what is under test.
        ASSERT_TRUE(SoundPackWriter::WriteArchive(p.string(), json, entries, &error)) << error;
        auto pack = SoundPack::Open(p.string(), &error);
        if (c.expect.empty()) {
            ASSERT_TRUE(pack) << error;
            auto asset = pack->LoadAsset("EN_AudioController", &error);
            ASSERT_TRUE(asset) << error;
            // One sample lasts about 0.000045 s, so this tolerance allows no difference in the
            // number of frames.
            EXPECT_NEAR(asset->clips.at("ok")->Length(), tone.Seconds(), 1e-6);
        } else {
            EXPECT_FALSE(pack);
            EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        }
    }
}

// A pack of one clip, sized and checksummed right, so only the stream itself can fail it.
fs::path PackOfOneClip(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    PackManifest m;
    m.assets = {
        {"EN_AudioController",
         {{"Feedback", 1.0f, {{"WrongAnswer-EN", 1.0f, false, PickMode::Random, {{"j", 1.0f}}}}}}}};
    m.clips = {{"j", "clips/j.ogg", bytes.size(), PackCrc32(bytes.data(), bytes.size())}};
    std::string error;
    // An EXPECT, because the fatal ASSERT macros return without a value and cannot be used in a
    // function that returns one.
    EXPECT_TRUE(
        SoundPackWriter::WriteArchive(p.string(), m.ToJson(), {{"clips/j.ogg", bytes}}, &error))
        << error;
    return p;
}

// Tries the limits on length, channels and sample rate from both sides, with the pack opened from
// a file and from memory.
TEST_F(SoundPackTest, ClipsThatAreNotOggOrTooBigToDecodeAreRefusedWhenThePackOpens) {
    // Valid streams beyond what a narration needs would pass every other check and hold
    // hundreds of megabytes once decoded.
    auto tone = [](double seconds, int rate, int channels) {
        // Samples are interleaved, so the size is frames times channels: 61 s at 8000 Hz in mono
        // is 488,000 values.
        std::vector<float> s(static_cast<std::size_t>(seconds * rate) * channels);
        for (std::size_t i = 0; i < s.size(); ++i)
            s[i] = 0.3f * static_cast<float>(std::sin(0.05 * static_cast<double>(i)));
        return EncodeVorbis(s, rate, channels, 0.0f, 5);
    };
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* expect;  // nullptr: accepted
    };
    // The long clips use the lowest accepted rate to stay small. The accepted ones, 59 s and
    // stereo at 48 kHz, show that the limits do not shut out what lies within them.
    const Case cases[] = {
        {"junk", std::vector<std::uint8_t>(500, 0x41), "not an Ogg Vorbis stream"},
        {"empty", {}, "not an Ogg Vorbis stream"},
        {"61 s", tone(61, 8000, 1), "longer than 60 s"},
        {"59 s", tone(59, 8000, 1), nullptr},
        {"three channels", tone(1, 8000, 3), "more than 2 channels"},
        {"96 kHz", tone(1, 96000, 1), "outside 8000..48000 Hz"},
        {"stereo 48 kHz", tone(1, 48000, 2), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The encoder gives an empty vector when it fails, so bytes may be empty only in the case
        // that is meant to be.
        ASSERT_TRUE(c.bytes.empty() == (std::string(c.name) == "empty")) << "encoding failed";
        const fs::path p = PackOfOneClip(Temp("clip.0"), c.bytes);
        const std::string file = ReadAll(p);
        std::string error;
        std::unique_ptr<SoundPack> packs[] = {
            SoundPack::Open(p.string(), &error),
            SoundPack::Open(std::vector<std::uint8_t>(file.begin(), file.end()), &error)};
        for (const auto& pack : packs) {
            if (c.expect) {
                EXPECT_FALSE(pack);
                EXPECT_NE(error.find(c.expect), std::string::npos) << error;
                // The reason must also say which clip is at fault.
                EXPECT_NE(error.find("clip \"j\""), std::string::npos) << error;
            } else {
                ASSERT_TRUE(pack) << error;
                EXPECT_TRUE(pack->LoadAsset("EN_AudioController", &error)) << error;
            }
        }
    }
}

// A stream whose last page claims a length its bytes cannot hold must be refused before any
// buffer of that size is made.
TEST(OggClipTest, LyingStreamLengthIsRefused) {
    // Long enough for several pages: the length comes from the last page's granule position.
    PcmClip tone = *ToneVoice(std::string(80, 'x'), {"test", 140, 50}, nullptr);
    const auto good = EncodeVorbis(tone.samples, tone.sampleRate, 1, 0.2f, 3);
    // Returns a copy of the good stream whose last page claims the given length, with the page's
    // checksum made right again.
    auto withLastGranule = [&](std::int64_t granule) {
        std::vector<std::uint8_t> ogg = good;
        std::size_t at = 0;
        // Keeps overwriting the position, so it ends on the last page's header.
        for (std::size_t i = 0; i + 4 <= ogg.size(); ++i)
            if (std::memcmp(&ogg[i], "OggS", 4) == 0) at = i;
        // The granule position is eight bytes from offset 6 of the page header, lowest byte first.
        for (int b = 0; b < 8; ++b) ogg[at + 6 + b] = static_cast<std::uint8_t>(granule >> (8 * b));
        ogg_page page;
        page.header = &ogg[at];
        // A page header is 27 bytes and then one byte per segment; the last of the 27 holds the
        // number of segments.
        page.header_len = 27 + ogg[at + 26];
        page.body = page.header + page.header_len;
        page.body_len = 0;
        // The body length is the sum of the segment sizes: entries of 255, 255 and 10 make 520
        // bytes.
        for (int i = 0; i < ogg[at + 26]; ++i) page.body_len += ogg[at + 27 + i];
        // The checksum covers the header too. Left as it was, it would no longer match, and the
        // page would be dropped for that instead of being judged by its length.
        ogg_page_checksum_set(&page);
        return ogg;
    };
    struct Case {
        const char* name;
        std::int64_t granule;
        const char* expect;  // nullptr: accepted
    };
    const std::int64_t frames = static_cast<std::int64_t>(tone.samples.size());
    // The honest case shows that patching itself does not harm the stream. 50 s is 1,102,500
    // frames, within the 60 s limit, so it can be refused only by comparing it with the size of
    // the data. 2^40 frames would be about 577 days and fall to the limit itself.
    for (const Case& c :
         {Case{"honest", frames, nullptr},
          Case{"most of a minute from a few kilobytes", 50ll * kRate, "does not match"},
          Case{"days", 1ll << 40, "longer than 60 s"}}) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto info = ProbeOgg(withLastGranule(c.granule), &error);
        if (!c.expect) {
            ASSERT_TRUE(info) << error;
            EXPECT_EQ(info->frames, frames);
        } else {
            EXPECT_FALSE(info);
            EXPECT_NE(error.find(c.expect), std::string::npos) << error;
        }
    }
}

TEST(NarrationSourceTest, MalformedSourcesAreRejected) {
    // The pieces shared by the cases, so that each one differs from a valid source in a single
    // point.
    const std::string count =
        R"("count": {"words": ["1","2","3","4","5","6","7","8","9","10"],
                     "closing": ["a","b","c","d","e","f","g","h","i","j"]})";
    const std::string head = R"({"code": "EN", "voice": {"language": "en"}, )";
    struct Case {
        const char* name;
        std::string json;
        bool ok;
    };
    // The first case must stay first and valid, since its parsed result is examined after the
    // loop.
    const std::vector<Case> cases = {
        {"plain and spoken variants",
         head + count + R"(, "items": {"A": [["x"], {"lines": ["y"], "say": "[[j]]"}]}})", true},
        {"not json", "{", false},
        {"no voice", R"({"code": "EN", )" + count + R"(, "items": {}})", false},
        {"a voice of its own instead of the shared one",
         R"({"code": "EN", "voice": {"name": "en-gb+f3"}, )" + count + R"(, "items": {}})", false},
        {"nine count words", head + R"("count": {"words": ["1"], "closing": ["a"]}, "items": {}})",
         false},
        {"variant without lines", head + count + R"(, "items": {"A": [[]]}})", false},
        {"item without variants", head + count + R"(, "items": {"A": []}})", false},
        {"line not a string", head + count + R"(, "items": {"A": [[3]]}})", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string error;
        auto src = ParseLanguageSource(c.json, VoiceCharacter{}, &error);
        EXPECT_EQ(src.has_value(), c.ok) << error;
        if (!c.ok) {
            EXPECT_FALSE(error.empty());
        }
    }
    auto src = ParseLanguageSource(cases[0].json, VoiceCharacter{"f2", 120, 70}, nullptr);
    ASSERT_TRUE(src);
    // The language brings its rules, the shared character the rest.
    EXPECT_EQ(src->voice.name, "en+f2");
    EXPECT_EQ(src->voice.rate, 120);
    EXPECT_EQ(src->voice.pitch, 70);
    // One spoken entry per variant, at the same index, also where a variant has none of its own.
    ASSERT_EQ(src->items.at(0).say.size(), 2u);
    EXPECT_EQ(src->items[0].say[1], "[[j]]");
    EXPECT_EQ(src->items[0].variants[1], std::vector<std::string>{"y"});
}

TEST(NarrationSourceTest, TheSharedVoiceIsOneVariantPaceAndPitch) {
    struct Case {
        const char* json;
        bool ok;
    };
    // After the valid one, each case breaks one rule: no pitch, a language inside the variant
    // name, a rate that is too low, a pitch that is too high.
    for (const Case& c : {Case{R"({"variant": "f3", "rate": 130, "pitch": 60})", true},
                          Case{R"({"variant": "f3", "rate": 130})", false},
                          Case{R"({"variant": "en+f3", "rate": 130, "pitch": 60})", false},
                          Case{R"({"variant": "f3", "rate": 20, "pitch": 60})", false},
                          Case{R"({"variant": "f3", "rate": 130, "pitch": 120})", false}}) {
        SCOPED_TRACE(c.json);
        std::string error;
        EXPECT_EQ(ParseVoiceCharacter(c.json, &error).has_value(), c.ok) << error;
    }
}

// A voiced sound with a known fundamental whose second harmonic is the loudest (as in many
// vowels), between pauses and a stretch of noise: the median is the fundamental, not its
// octave, and the pauses and noise count for nothing.
TEST(PitchTest, TheMedianPitchIsTheFundamentalOfTheVoicedFrames) {
    for (double f0 : {110.0, 220.0, 330.0}) {
        SCOPED_TRACE(f0);
        PcmClip clip;
        clip.sampleRate = kRate;
        // A fixed seed, set anew for each pitch, makes the noise the same on every run.
        std::uint32_t noise = 1;
        for (int i = 0; i < kRate * 3; ++i) {
            const double t = static_cast<double>(i) / kRate;
            float v = 0;
            // 1.5 s of voiced sound. The second harmonic is twice as strong as the fundamental, so
            // a detector that follows the loudest partial would report 220 Hz for 110 Hz.
            if (t >= 0.5 && t < 2.0) {
                const double w = 2 * std::numbers::pi * f0 * t;
                v = static_cast<float>(0.2 * std::sin(w) + 0.4 * std::sin(2 * w) +
                                       0.15 * std::sin(3 * w));
            } else if (t >= 2.2 && t < 2.6) {
                // A linear congruential generator; the unsigned product wraps at 32 bits by
                // definition.
                noise = noise * 1664525u + 1013904223u;
                // The upper 24 bits divided by 2^23, less 1, give a value from -1 up to just under
                // 1, which is then scaled to 0.3.
                v = 0.3f * (static_cast<float>(noise >> 8) / 8388608.0f - 1.0f);
            }
            clip.samples.push_back(v);
        }
        const auto pitches = VoicedPitches(clip);
        EXPECT_GT(pitches.size(), 30u);
        // For 220 Hz the margin is 4.4 Hz, so an octave error falls far outside it.
        EXPECT_NEAR(Median(pitches), f0, f0 * 0.02);
    }
    // With no voiced frames the median is 0, and an empty clip has none, so a caller can pass one
    // on to the other without a check.
    EXPECT_EQ(Median({}), 0.0);
    EXPECT_TRUE(VoicedPitches(PcmClip{}).empty());
}
