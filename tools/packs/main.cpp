// zivrel-packs: narration sources -> a sound pack per language of the language table, the
// music pack and the subtitle script.
//   zivrel-packs --narration assets/narration --out build/assets [--languages FILE]
//                [--jobs N] [--only en]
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

// Returns the exit status for a wrong command line, so main can return the call itself; failures
// in the later steps give 1.
int Usage() {
    std::fprintf(stderr,
                 "usage: zivrel-packs --narration DIR --out DIR [--languages FILE] [--jobs N]\n"
                 "                    [--only LANG]\n"
                 "  writes each language's pack of FILE (default DIR/../languages.json) to\n"
                 "  DIR/packs/, DIR/packs/music_audio.0 and DIR/resources/Subtitle.json\n");
    return 2;
}

// Writes to a ".tmp" sibling and then renames it over the target, so an existing file stays as it
// is while the text is being written. The inner scope closes the stream before the rename.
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

// Works in a fixed order: options, output folders, language table, language packs, music pack,
// subtitles. The first step that reports an error ends the run, and whatever earlier steps wrote
// stays on disk.
int main(int argc, char** argv) {
    std::string narration, outDir, only, languagesFile;
    BuildOptions options;
    // hardware_concurrency may return 0 when the count is unknown, which becomes 1 here; 6 stays 6
    // and 32 is cut to 8. A --jobs option replaces the result.
    options.jobs =
        static_cast<int>(std::min(8u, std::max(1u, std::thread::hardware_concurrency())));
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        // An option at the very end without its value yields an empty string. For --narration and
        // --out that leads to the usage text below, and for --languages to the default path.
        auto next = [&]() -> std::string { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--narration")
            narration = next();
        else if (a == "--out")
            outDir = next();
        else if (a == "--jobs")
            options.jobs = std::atoi(next().c_str());
        else if (a == "--languages")
            languagesFile = next();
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

    // With the narration folder assets/narration this gives assets/narration/../languages.json.
    if (languagesFile.empty())
        languagesFile = (fs::path(narration) / ".." / "languages.json").string();
    std::string error;
    const auto tableText = zv::Paths::ReadFile(languagesFile);
    const auto rows =
        tableText ? zivrel::languages::ParseLanguageTable(*tableText, &error) : std::nullopt;
    // rows is empty both when the file could not be read and when its text did not parse;
    // tableText tells the two apart for the message.
    if (!rows) {
        std::fprintf(stderr, "zivrel-packs: %s: %s\n", languagesFile.c_str(),
                     tableText ? error.c_str() : "missing");
        return 1;
    }
    std::vector<SubtitleEntry> subtitles;
    // The speech function is passed in as an argument, and the address of subtitles gives the
    // builder a place for the entries that are written out at the end.
    if (!BuildLanguagePacks(*rows, narration, packs.string(), only, SpeakEspeak, options,
                            &subtitles, &error)) {
        std::fprintf(stderr, "zivrel-packs: %s\n", error.c_str());
        return 1;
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
