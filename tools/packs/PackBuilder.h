#pragma once
// Turns a language's narration source into its sound pack and subtitle entries; also the
// music pack. The speech synthesizer is a parameter so tests can build packs without espeak.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "Narration.h"
#include "PcmClip.h"
#include "content/LanguageTable.h"

namespace zv::packs {

using Synthesizer =
    std::function<std::optional<PcmClip>(const std::string& text, const Voice&, std::string*)>;

struct SubtitleEntry {
    std::string key;
    std::vector<std::string> lines;
};

struct BuildOptions {
    int jobs = 8;
    float quality = 0.2f;  // Vorbis VBR quality, -0.1..1
};

inline constexpr const char* kMusicCatalogue = "AudioController_additional_Music";
inline constexpr const char* kMusicPackFile = "music_audio.0";

// What a build measured of the language's speech.
struct PackReport {
    double medianPitchHz = 0;  // over the voiced frames of every narration item
};

// Builds one language's pack at outPath; fills the subtitle entries the app will look up
// (item id for single-variant items, item id + "-" + clip name per variant otherwise).
bool BuildLanguagePack(const LanguageSource& source, const Synthesizer& speak,
                       const BuildOptions& options, const std::string& outPath,
                       std::vector<SubtitleEntry>* subtitles, std::string* error,
                       PackReport* report = nullptr);

// Every language of the table (or only the one whose narration file stem or code is `only`):
// its narration source from narrationDir, its pack into packsDir under the row's pack name.
// Fills the subtitle entries of the languages with subtitles.
bool BuildLanguagePacks(const std::vector<zivrel::languages::LanguageRow>& rows,
                        const std::string& narrationDir, const std::string& packsDir,
                        const std::string& only, const Synthesizer& speak,
                        const BuildOptions& options, std::vector<SubtitleEntry>* subtitles,
                        std::string* error);

bool BuildMusicPack(const BuildOptions& options, const std::string& outPath, std::string* error);

// {"lines":[{"key":..., "line":[...]}, ...]}
std::string SubtitleJson(const std::vector<SubtitleEntry>& entries);

// Runs fn(0..count-1) on up to jobs threads.
void ParallelFor(std::size_t count, int jobs, const std::function<void(std::size_t)>& fn);

}  // namespace zv::packs
