// Layout cost of a screenful of labels: 500 labels laid out from nothing (fresh atlas),
// with the glyphs already in the atlas, and through the layout cache; plus the shaper.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/text/ArabicShaper.h"
#include "platform/text/Font.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/text/TextLayout.h"

namespace {

using namespace zv;

constexpr int kLabels = 500;
constexpr glm::vec2 kBox{220, 60};

const Font& DefaultFont() {
    static std::unique_ptr<Font> font = Font::LoadDefault();
    return *font;
}

// Labels of the app's kinds: short captions in the six languages, some wrapping.
const std::vector<std::string>& Labels() {
    static const std::vector<std::string> labels = [] {
        const char* stems[] = {
            "Count the apples",         "Show me card number",    "Well done!",
            "Сколько яблок?",           "¿Cuántas manzanas hay?", "Combien de pommes ?",
            "Try again, you can do it", "Numbers and puzzles"};
        std::vector<std::string> out;
        for (int i = 0; i < kLabels; ++i)
            out.push_back(std::string(stems[i % 8]) + " " + std::to_string(i));
        return out;
    }();
    return labels;
}

const std::vector<std::string>& RtlLabels() {
    static const std::vector<std::string> labels = [] {
        const char* stems[] = {"كم عدد التفاحات؟", "أحسنت!", "כמה תפוחים יש?", "הראה לי את הכרטיס"};
        std::vector<std::string> out;
        for (int i = 0; i < kLabels; ++i)
            out.push_back(std::string(stems[i % 4]) + " " + std::to_string(i));
        return out;
    }();
    return labels;
}

TextStyle LabelStyle() {
    TextStyle style;
    style.pixelSize = 24;
    style.alignment = TextAlignment::MiddleCenter;
    return style;
}

// Everything from scratch: glyphs rasterised into a new atlas, then laid out.
void BM_Layout500Cold(benchmark::State& state) {
    const Font& font = DefaultFont();
    for (auto _ : state) {
        GlyphAtlas atlas;
        size_t quads = 0;
        for (const auto& label : Labels())
            quads += LayoutText(label, font, atlas, LabelStyle(), kBox).quads.size();
        benchmark::DoNotOptimize(quads);
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_Layout500Cold)->Unit(benchmark::kMillisecond);

// Glyphs already rasterised; every label laid out again (a language switch).
void BM_Layout500WarmAtlas(benchmark::State& state) {
    const Font& font = DefaultFont();
    GlyphAtlas atlas;
    for (const auto& label : Labels()) LayoutText(label, font, atlas, LabelStyle(), kBox);
    for (auto _ : state) {
        size_t quads = 0;
        for (const auto& label : Labels())
            quads += LayoutText(label, font, atlas, LabelStyle(), kBox).quads.size();
        benchmark::DoNotOptimize(quads);
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_Layout500WarmAtlas)->Unit(benchmark::kMicrosecond);

// Unchanged labels in a frame: cache lookups only.
void BM_Layout500Cached(benchmark::State& state) {
    const Font& font = DefaultFont();
    GlyphAtlas atlas;
    TextLayoutCache cache(atlas);
    for (const auto& label : Labels()) cache.Layout(label, font, LabelStyle(), kBox);
    for (auto _ : state) {
        size_t quads = 0;
        for (const auto& label : Labels())
            quads += cache.Layout(label, font, LabelStyle(), kBox).quads.size();
        benchmark::DoNotOptimize(quads);
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
    state.counters["hit_rate"] =
        static_cast<double>(cache.Hits()) / static_cast<double>(cache.Hits() + cache.Misses());
}
BENCHMARK(BM_Layout500Cached)->Unit(benchmark::kMicrosecond);

// Shaping and wrapping 500 Arabic and Hebrew labels for their controls.
void BM_Shape500Rtl(benchmark::State& state) {
    const Font& font = DefaultFont();
    ShapeOptions options;
    options.easternDigits = true;
    for (auto _ : state) {
        size_t bytes = 0;
        for (const auto& label : RtlLabels())
            bytes += ShapeArabicLines(label, options, kBox.x, font, 24).size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kLabels);
}
BENCHMARK(BM_Shape500Rtl)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
