// Cost of mixing one device buffer, and of the per-frame audio system update.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/audio/AudioCatalogue.h"
#include "platform/audio/AudioSystem.h"
#include "platform/audio/Mixer.h"
#include "platform/base/Log.h"

namespace {

// Builds a clip of pseudo-random samples from a fixed seed, so every run mixes the same data.
zv::AudioClipPtr Noise(const std::string& name, int rate, int channels, double seconds) {
    // The frame count is cut to a whole number before it is multiplied by the channels, so the
    // last frame is complete. Ten seconds of mono at 22050 Hz make 220500 samples.
    const auto n = static_cast<std::size_t>(seconds * rate) * static_cast<std::size_t>(channels);
    std::vector<float> s(n);
    unsigned x = 12345;
    for (float& v : s) {
        // Relies on unsigned arithmetic wrapping around, which is well defined; a signed type
        // would overflow.
        x = x * 1664525u + 1013904223u;
        // The top 24 bits fit a float exactly. Dividing by 2^24 gives 0 up to but not including 1,
        // and the shift by 0.5 centres that on zero.
        v = static_cast<float>(x >> 8) / static_cast<float>(1u << 24) - 0.5f;
    }
    return std::make_shared<zv::AudioClip>(name, rate, channels, std::move(s));
}

// Voices of 22.05 kHz mono narration (resampled) mixed into a 1024-frame 48 kHz buffer.
void BM_MixBuffer(benchmark::State& state) {
    zv::Mixer mixer(48000);
    auto clip = Noise("n", 22050, 1, 10.0);
    // All voices share one clip but start at different offsets, so they do not read the same
    // samples together. Looping keeps them sounding however many iterations the library chooses.
    for (int i = 0; i < state.range(0); ++i)
        mixer.Start({.clip = clip, .gain = 0.1f, .offset = 0.01 * i, .loop = true});
    // Two floats for each of the 1024 frames; the size has to follow the frame count passed to
    // Mix.
    std::vector<float> out(2048);
    for (auto _ : state) {
        mixer.Mix(out.data(), 1024);
        benchmark::DoNotOptimize(out.data());
    }
    // Counts frames times voices, 8192 per iteration with 8 voices, so that the rates for
    // different voice counts can be compared.
    state.SetItemsProcessed(state.iterations() * 1024 * state.range(0));
}
BENCHMARK(BM_MixBuffer)->Arg(1)->Arg(8)->Arg(32);

// One engine frame with this many objects playing or queued.
void BM_SystemUpdate(benchmark::State& state) {
    zv::Log::SetStderr(false);
    zv::AudioSystem audio;
    zv::CatalogueDesc desc;
    desc.name = "EN_AudioController";
    zv::CategoryDesc cat{"Voice", 1.0f, {}};
    zv::AudioCatalogue::ClipMap clips;
    for (int i = 0; i < 50; ++i) {
        const std::string id = "Item" + std::to_string(i);
        cat.items.push_back({id, 1.0f, true, zv::PickMode::Random, {{id, 1.0f}}});
        // 2000 samples at 1000 Hz make a two-second clip.
        clips[id] = std::make_shared<zv::AudioClip>(id, 1000, 1, std::vector<float>(2000));
    }
    desc.categories.push_back(cat);
    zv::AudioCatalogue catalogue(audio, desc, clips);
    std::vector<zv::AudioObjectPtr> playing;
    // Each pass starts one item and queues Item0 behind it, so the argument 32 means 32 started
    // and 32 queued. The arguments stay below 50, so the started items are all different.
    for (int i = 0; i < state.range(0); ++i) {
        playing.push_back(audio.Play("Item" + std::to_string(i % 50)));
        audio.PlayAfter("Item0", playing.back());
    }
    // Time is made up and moves by 1/60 per update however fast the loop really runs; 120 updates
    // cover the length of one clip.
    double now = 0.0;
    for (auto _ : state) {
        now += 1.0 / 60;
        audio.Update(now);
        benchmark::DoNotOptimize(audio.PlayingObjects());
    }
}
BENCHMARK(BM_SystemUpdate)->Arg(4)->Arg(32);

}  // namespace

BENCHMARK_MAIN();
