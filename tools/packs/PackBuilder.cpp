/*
 * Builds sound packs from narration text and from the synthesized music loop. For a language, all
 * texts are spoken and trimmed in parallel, then laid out as clips, encoded in parallel and
 * written together with a catalogue that names them. The lists of texts, speech, errors and
 * pitches share one index order: count words, closing phrases, item variants. BuildLanguagePacks
 * drives this for each chosen table row and gathers the subtitle entries, which SubtitleJson turns
 * into text.
 */
#include "PackBuilder.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <thread>

#include "ClipLayout.h"
#include "Music.h"
#include "Pitch.h"
#include "VorbisEncoder.h"
#include "platform/archive/SoundPackWriter.h"
#include "platform/base/Paths.h"
#include "platform/base/Text.h"

namespace zv::packs {

namespace {

std::string Join(const std::vector<std::string>& parts, const std::string& sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? sep : "") + parts[i];
    return out;
}

// A clip of the pack before encoding: its name, the item it belongs to and its lines.
struct ClipPlan {
    std::string name;
    std::string itemId;
    std::string category;
    std::vector<std::string> lines;
    int count = 0;  // > 0: a counting clip for this number
    PcmClip pcm;
};

// Speech lead-in and tail: a breath of silence keeps clips from starting or ending abruptly.
constexpr double kLead = 0.05;
constexpr double kTail = 0.35;

}  // namespace

// Threads draw indexes from one atomic counter, so each index runs once, in no fixed order, and a
// slow one does not hold up the rest. The calling thread works too: count 3 with jobs 8 starts two
// threads. All are joined before returning, so results can then be read without locks. fn must not
// throw, because an exception leaving a std::thread ends the program.
void ParallelFor(std::size_t count, int jobs, const std::function<void(std::size_t)>& fn) {
    std::atomic<std::size_t> next{0};
    auto worker = [&] {
        for (std::size_t i = next++; i < count; i = next++) fn(i);
    };
    int n = std::clamp(jobs, 1, 64);
    std::vector<std::thread> threads;
    for (int t = 1; t < n && static_cast<std::size_t>(t) < count; ++t) threads.emplace_back(worker);
    worker();
    for (auto& t : threads) t.join();
}

// src must hold kCountMax count words and closing phrases, as ParseLanguageSource ensures. speak
// is called from several threads at once, so it has to allow that.
bool BuildLanguagePack(const LanguageSource& src, const Synthesizer& speak,
                       const BuildOptions& options, const std::string& outPath,
                       std::vector<SubtitleEntry>* subtitles, std::string* error,
                       PackReport* report) {
    const std::string suffix = "-" + src.code;

    // Every text to speak, once: count words, closing phrases, then the items' variants.
    std::vector<std::string> texts = src.sayWords.empty() ? src.countWords : src.sayWords;
    // The spoken forms replace only what the voice reads; the subtitle lines below still use
    // countWords and countClosing.
    const std::vector<std::string>& closings =
        src.sayClosing.empty() ? src.countClosing : src.sayClosing;
    texts.insert(texts.end(), closings.begin(), closings.end());
    std::vector<ClipPlan> plans;
    for (int n = 1; n <= kCountMax; ++n) {
        ClipPlan p;
        p.itemId = "Number_" + std::to_string(n) + suffix;
        p.name = p.itemId;
        p.category = CategoryFor("Number_");
        p.count = n;
        std::vector<std::string> words(src.countWords.begin(), src.countWords.begin() + n);
        std::string counting = Join(words, ", ");
        // For n = 3, "one, two, three" (15) and "That makes three!" (17) total 32, so they share a
        // line. The ". " between them is not counted.
        const std::string& closing = src.countClosing[static_cast<std::size_t>(n - 1)];
        // Short counts fit one subtitle line; longer ones get the closing phrase on its own.
        if (DecodeUtf8(counting).size() + DecodeUtf8(closing).size() <= 40)
            p.lines = {counting + ". " + closing};
        else
            p.lines = {counting + ".", closing};
        plans.push_back(std::move(p));
    }
    // Runs parallel to plans. The zeros for the counting clips are placeholders that are not read,
    // because those clips find their speech through p.count.
    std::vector<std::size_t> textOfPlan(plans.size(), 0);
    for (const auto& item : src.items) {
        for (std::size_t v = 0; v < item.variants.size(); ++v) {
            ClipPlan p;
            p.itemId = item.base + suffix;
            // Two variants of Question_3 in EN become "Question_3-EN_1" and "Question_3-EN_2"; a
            // lone variant keeps the plain item id.
            p.name = item.variants.size() > 1 ? p.itemId + "_" + std::to_string(v + 1) : p.itemId;
            p.category = CategoryFor(item.base);
            p.lines = item.variants[v];
            // Taken before the push below, the size is the index this variant's text is about to
            // get.
            textOfPlan.push_back(texts.size());
            // A say list shorter than variants counts as having no spoken form, and the lines are
            // joined instead.
            const std::string& say = v < item.say.size() ? item.say[v] : std::string();
            texts.push_back(say.empty() ? Join(p.lines, " ") : say);
            plans.push_back(std::move(p));
        }
    }

    // Sized up front so that each worker writes only its own slot, which needs no lock.
    std::vector<std::optional<PcmClip>> speech(texts.size());
    std::vector<std::string> errors(texts.size());
    // The items' sentences, not the single count words, show how the voice sounds.
    const std::size_t itemsFrom = src.countWords.size() + closings.size();
    // Stays empty without a report; the worker tests report before it touches a slot.
    std::vector<std::vector<double>> pitches(report ? texts.size() : 0);
    ParallelFor(texts.size(), options.jobs, [&](std::size_t i) {
        auto pcm = speak(texts[i], src.voice, &errors[i]);
        if (pcm) pcm = TrimSilence(*pcm);
        if (pcm && report && i >= itemsFrom) pitches[i] = VoicedPitches(*pcm);
        speech[i] = std::move(pcm);
    });
    // Checked in text order after all threads are done, so the same failing text is named whatever
    // the timing. A clip trimmed down to nothing also counts as no speech. Past this loop every
    // speech entry can be dereferenced.
    for (std::size_t i = 0; i < texts.size(); ++i) {
        if (!speech[i] || speech[i]->samples.empty()) {
            if (error) *error = src.code + ": no speech for \"" + texts[i] + "\": " + errors[i];
            return false;
        }
    }
    const int rate = speech[0]->sampleRate;
    if (report) {
        // The values of all items go into one pool before the median, so an item with more pitch
        // values weighs more than a short one.
        std::vector<double> all;
        for (const auto& p : pitches) all.insert(all.end(), p.begin(), p.end());
        report->medianPitchHz = Median(std::move(all));
    }

    // A closing phrase must fit its 2 s: speak it faster until it does (a fade is the last
    // resort inside LayoutCount).
    const std::size_t closingAt = src.countWords.size();
    for (std::size_t n = 0; n < closings.size(); ++n) {
        auto& pcm = speech[closingAt + n];
        Voice faster = src.voice;
        // The 0.1 s margin keeps the phrase clear of the cut. Each pass adds 25 even when speaking
        // fails, so the loop ends: from 130 it tries 155, 180 and so on up to 280, the first rate
        // not below 260. A failed try keeps the previous clip.
        while (pcm->Seconds() > kClosingSeconds - 0.1 && faster.rate < src.voice.rate * 2) {
            faster.rate += 25;
            std::string why;
            if (auto again = speak(closings[n], faster, &why)) pcm = TrimSilence(*again);
        }
    }

    std::vector<PcmClip> words;
    for (std::size_t i = 0; i < src.countWords.size(); ++i) words.push_back(*speech[i]);
    // One slot length serves all ten counting clips, so a word starts at the same time in each
    // clip that contains it.
    const long slot = CountSlotSamples(words, rate);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        ClipPlan& p = plans[i];
        // Count 3 takes the first three words and the third closing, which with ten words is
        // speech[12].
        if (p.count > 0)
            p.pcm = LayoutCount(words, p.count, slot,
                                *speech[closingAt + static_cast<std::size_t>(p.count - 1)]);
        else
            p.pcm = Pad(*speech[textOfPlan[i]], kLead, kTail);
    }

    std::vector<std::vector<std::uint8_t>> encoded(plans.size());
    ParallelFor(plans.size(), options.jobs, [&](std::size_t i) {
        encoded[i] = EncodeVorbis(plans[i].pcm.samples, plans[i].pcm.sampleRate, 1, options.quality,
                                  SerialFor(plans[i].name));
    });

    CatalogueDesc desc;
    desc.name = zivrel::languages::CatalogueAsset(src.code);
    for (const auto& catName : CategoryOrder()) {
        CategoryDesc cat;
        cat.name = catName;
        // Variants of an item were planned one after another, so comparing with the last item's id
        // is enough to group them. Planning them apart would list the same id twice.
        for (const auto& p : plans) {
            if (p.category != catName) continue;
            if (cat.items.empty() || cat.items.back().id != p.itemId) {
                ItemDesc item;
                item.id = p.itemId;
                item.pick = PickMode::Random;
                cat.items.push_back(std::move(item));
            }
            cat.items.back().variants.push_back({p.name, 1.0f});
        }
        // A category without clips is left out of the catalogue.
        if (!cat.items.empty()) desc.categories.push_back(std::move(cat));
    }

    SoundPackWriter writer;
    writer.AddAsset(desc);
    for (std::size_t i = 0; i < plans.size(); ++i) {
        // An empty result is treated as a failed encode, and returning here means Write has not
        // been called.
        if (encoded[i].empty()) {
            if (error) *error = "cannot encode " + plans[i].name;
            return false;
        }
        writer.AddClip(plans[i].name, std::move(encoded[i]));
    }
    if (!writer.Write(outPath, error)) return false;

    // Entries are added only once the pack is written, so a failed build leaves the caller's list
    // as it was.
    if (subtitles) {
        std::map<std::string, std::size_t> variantCount;
        for (const auto& p : plans) ++variantCount[p.itemId];
        for (const auto& p : plans) {
            // A lone variant is keyed "Number_3-EN"; one of several gets
            // "Question_3-EN-Question_3-EN_1".
            std::string key = variantCount[p.itemId] > 1 ? p.itemId + "-" + p.name : p.itemId;
            subtitles->push_back({key, p.lines});
        }
    }
    return true;
}

bool BuildMusicPack(const BuildOptions& options, const std::string& outPath, std::string* error) {
    PcmClip music = SynthesizeMusicLoop();
    // Music gets a quality of at least 0.3: the default 0.2 is raised, while 0.5 stays.
    auto ogg = EncodeVorbis(music.samples, music.sampleRate, 1, std::max(options.quality, 0.3f),
                            SerialFor("BackgroundMusic"));
    if (ogg.empty()) {
        if (error) *error = "cannot encode the music";
        return false;
    }
    CatalogueDesc desc;
    desc.name = kMusicCatalogue;
    CategoryDesc cat;
    cat.name = "Music";
    ItemDesc item;
    item.id = "BackgroundMusic";
    item.loop = true;
    item.volume = 0.6f;
    // This name must equal the one given to AddClip below, as it ties the catalogue item to its
    // audio.
    item.variants.push_back({"BackgroundMusic", 1.0f});
    cat.items.push_back(std::move(item));
    desc.categories.push_back(std::move(cat));
    SoundPackWriter writer;
    writer.AddAsset(std::move(desc));
    writer.AddClip("BackgroundMusic", std::move(ogg));
    return writer.Write(outPath, error);
}

std::string SubtitleJson(const std::vector<SubtitleEntry>& entries) {
    // Starting from an explicit array makes an empty list come out as [] rather than null.
    nlohmann::ordered_json lines = nlohmann::ordered_json::array();
    for (const auto& e : entries) lines.push_back({{"key", e.key}, {"line", e.lines}});
    nlohmann::ordered_json root;
    root["lines"] = std::move(lines);
    return root.dump(2) + "\n";
}

// Stops at the first failing row; packs and subtitle entries from earlier rows remain.
bool BuildLanguagePacks(const std::vector<zivrel::languages::LanguageRow>& rows,
                        const std::string& narrationDir, const std::string& packsDir,
                        const std::string& only, const Synthesizer& speak,
                        const BuildOptions& options, std::vector<SubtitleEntry>* subtitles,
                        std::string* error) {
    namespace fs = std::filesystem;
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    const auto character = [&]() -> std::optional<VoiceCharacter> {
        const auto text = zv::Paths::ReadFile((fs::path(narrationDir) / "voice.json").string());
        // The preset text survives when the file can't be read, giving "voice.json: missing";
        // otherwise the parser replaces it with its own reason.
        std::string why = "missing";
        auto parsed = text ? ParseVoiceCharacter(*text, &why) : std::nullopt;
        if (!parsed) fail("voice.json: " + why);
        return parsed;
    }();
    if (!character) return false;
    std::error_code ec;
    fs::create_directories(packsDir, ec);
    for (const auto& row : rows) {
        const std::string stem = fs::path(row.narration).stem().string();
        // A narration file "english.json" with code EN is chosen by "english" or by "EN"; an empty
        // only takes every row.
        if (!only.empty() && only != stem && only != row.code) continue;
        auto text = zv::Paths::ReadFile((fs::path(narrationDir) / row.narration).string());
        if (!text) return fail("missing narration source " + row.narration);
        std::string why;
        // The row's facts fill gaps in the source, and a source that contradicts the table is
        // refused before any speech is made.
        auto source = ParseLanguageSource(*text, LanguageFacts{row.code, row.voice, row.subtitles},
                                          *character, &why);
        if (!source) return fail(row.narration + ": " + why);
        std::vector<SubtitleEntry> entries;
        const fs::path out = fs::path(packsDir) / row.pack;
        PackReport report;
        if (!BuildLanguagePack(*source, speak, options, out.string(), &entries, &why, &report))
            return fail(why);
        std::printf("zivrel-packs: wrote %s (%ju bytes), voice %s, median pitch %.0f Hz\n",
                    out.c_str(), static_cast<std::uintmax_t>(fs::file_size(out)),
                    source->voice.name.c_str(), report.medianPitchHz);
        // Entries are collected for every language, but passed on only for those marked as having
        // subtitles.
        if (source->subtitles && subtitles)
            subtitles->insert(subtitles->end(), entries.begin(), entries.end());
    }
    return true;
}

}  // namespace zv::packs
