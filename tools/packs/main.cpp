// zivrel-packs: narration sources -> the six language sound packs, the music pack and the
// subtitle script.
//   zivrel-packs --narration assets/narration --out build/assets [--jobs N] [--only en]
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "PackBuilder.h"
#include "platform/base/Paths.h"

namespace fs = std::filesystem;
using namespace zv::packs;

namespace {

int Usage() {
    std::fprintf(stderr,
                 "usage: zivrel-packs --narration DIR --out DIR [--jobs N] [--only LANG]\n"
                 "  writes DIR/packs/<code>_audio.0, DIR/packs/music_audio.0 and\n"
                 "  DIR/resources/Subtitle.json\n");
    return 2;
}

bool WriteText(const fs::path& path, const std::string& text) {
    fs::path tmp = path;
    tmp += ".tmp";
    {
        std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
        out << text;
        if (!out) return false;
    }
    std::error_code ec;
    fs::rename(tmp, path, ec);
    return !ec;
}

}  // namespace

int main(int argc, char** argv) {
    std::string narration, outDir, only;
    BuildOptions options;
    options.jobs =
        static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--narration")
            narration = next();
        else if (a == "--out")
            outDir = next();
        else if (a == "--jobs")
            options.jobs = std::atoi(next().c_str());
        else if (a == "--only")
            only = next();
        else
            return Usage();
    }
    if (narration.empty() || outDir.empty()) return Usage();

    const fs::path packs = fs::path(outDir) / "packs";
    const fs::path resources = fs::path(outDir) / "resources";
    fs::create_directories(packs);
    fs::create_directories(resources);

    std::string error;
    const auto voiceText = zv::Paths::ReadFile((fs::path(narration) / "voice.json").string());
    const auto character = voiceText ? ParseVoiceCharacter(*voiceText, &error) : std::nullopt;
    if (!character) {
        std::fprintf(stderr, "zivrel-packs: voice.json: %s\n",
                     voiceText ? error.c_str() : "missing");
        return 1;
    }

    std::vector<SubtitleEntry> subtitles;
    for (const char* lang : {"en", "he", "fr", "es", "ar", "ru"}) {
        if (!only.empty() && only != lang) continue;
        auto text =
            zv::Paths::ReadFile((fs::path(narration) / (std::string(lang) + ".json")).string());
        if (!text) {
            std::fprintf(stderr, "zivrel-packs: missing narration source %s.json\n", lang);
            return 1;
        }
        auto source = ParseLanguageSource(*text, *character, &error);
        if (!source) {
            std::fprintf(stderr, "zivrel-packs: %s.json: %s\n", lang, error.c_str());
            return 1;
        }
        std::vector<SubtitleEntry> entries;
        const fs::path out = packs / PackFileName(source->code);
        PackReport report;
        if (!BuildLanguagePack(*source, SpeakEspeak, options, out.string(), &entries, &error,
                               &report)) {
            std::fprintf(stderr, "zivrel-packs: %s\n", error.c_str());
            return 1;
        }
        std::printf("zivrel-packs: wrote %s (%ju bytes), voice %s, median pitch %.0f Hz\n",
                    out.c_str(), static_cast<std::uintmax_t>(fs::file_size(out)),
                    source->voice.name.c_str(), report.medianPitchHz);
        if (source->subtitles) subtitles.insert(subtitles.end(), entries.begin(), entries.end());
    }

    const fs::path music = packs / kMusicPackFile;
    if (!BuildMusicPack(options, music.string(), &error)) {
        std::fprintf(stderr, "zivrel-packs: %s\n", error.c_str());
        return 1;
    }
    if (!WriteText(resources / "Subtitle.json", SubtitleJson(subtitles))) {
        std::fprintf(stderr, "zivrel-packs: cannot write Subtitle.json\n");
        return 1;
    }
    return 0;
}
