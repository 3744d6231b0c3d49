// Installing the English pack from its file: open + validate + catalogue + clips ready to
// play. Set ZIVREL_PACK to measure another pack.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>

#include "platform/archive/SoundPack.h"

namespace {

// An empty ZIVREL_PACK counts as unset. The null test has to come before the dereference, because
// getenv returns null for a missing variable.
std::string PackPath() {
    const char* env = std::getenv("ZIVREL_PACK");
    return env && *env ? env : ZV_BENCH_PACK;
}

// Derives the asset's name from the first two letters of the file name: "/packs/en_audio.0" gives
// "en", then "EN_AudioController". Renaming a pack file therefore changes the asset that is looked
// up.
std::string AssetName(const std::string& path) {
    std::string code = std::filesystem::path(path).filename().string().substr(0, 2);
    // toupper is undefined for negative values, which a plain char may hold, hence the cast to
    // unsigned char first.
    for (char& c : code) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return code + "_AudioController";
}

// Shared body of the lazy and eager benchmarks. Path and asset name are worked out before the
// loop, so only the installation and the walk over its clips are timed.
void Install(benchmark::State& state, zv::ClipDecoding decoding) {
    const std::string path = PackPath(), asset = AssetName(path);
    std::size_t clips = 0;
    double seconds = 0;
    for (auto _ : state) {
        std::string error;
        auto loaded = zv::SoundPack::Install(path, asset, &error, decoding);
        if (!loaded) {
            state.SkipWithError(error.c_str());
            return;
        }
        clips = loaded->clips.size();
        // Reset on every pass, so that the counter reports the audio of one installation and not
        // the sum over all iterations.
        seconds = 0;
        for (const auto& [name, clip] : loaded->clips) seconds += clip->Length();
        benchmark::DoNotOptimize(loaded);
    }
    state.counters["clips"] = static_cast<double>(clips);
    state.counters["audio_s"] = seconds;
    // Decimal megabytes: a file of 5,000,000 bytes is shown as 5.
    state.counters["pack_MB"] = static_cast<double>(std::filesystem::file_size(path)) / 1e6;
}

void BM_InstallLazy(benchmark::State& state) {
    Install(state, zv::ClipDecoding::Lazy);
}
void BM_InstallEager(benchmark::State& state) {
    Install(state, zv::ClipDecoding::Eager);
}

// What a lazily decoded clip costs on its first play: the longest clip of the pack.
void BM_FirstPlayOfLongestClip(benchmark::State& state) {
    std::string error;
    const std::string path = PackPath();
    auto pack = zv::SoundPack::Open(path, &error);
    if (!pack) {
        state.SkipWithError(error.c_str());
        return;
    }
    auto asset = pack->LoadAsset(AssetName(path), &error);
    std::string longest;
    double length = 0;
    // The strict comparison keeps the first of several equally long clips.
    for (const auto& [name, clip] : asset->clips)
        if (clip->Length() > length) length = clip->Length(), longest = name;
    for (auto _ : state) {
        // Loading a fresh asset is set-up and runs with the clock stopped; what is timed is asking
        // the longest clip for its samples.
        state.PauseTiming();
        auto fresh = pack->LoadAsset(AssetName(path), &error);
        state.ResumeTiming();
        benchmark::DoNotOptimize(fresh->clips.at(longest)->Samples()->data());
    }
    state.counters["clip_s"] = length;
}

}  // namespace

BENCHMARK(BM_InstallLazy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InstallEager)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPlayOfLongestClip)->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
