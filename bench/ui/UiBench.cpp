// UI costs per frame: laying out a menu-sized canvas and building its draw list, the same
// after every label changed (a language switch), and routing one pointer event.
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "platform/base/Log.h"
#include "platform/core/Engine.h"
#include "platform/scene/SceneManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Canvas.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiSystem.h"

namespace {

// Each benchmark builds its own Menu before its timing loop starts, so creating the nodes is not
// part of the measured time.
struct Menu {
    zv::Engine engine;
    // Built from engine, so it has to stay declared after it: members are constructed in this
    // order and destroyed in reverse.
    zv::UiSystem ui{engine};
    // Borrowed pointers to the captions, panels * buttons of them, kept so that a benchmark can
    // rewrite every text without searching the tree.
    std::vector<zv::Text*> labels;

    // panels x buttons: each button an image with a caption, each panel a background and a
    // slider: panels * (2 * buttons + 2) + 1 nodes.
    Menu(int panels, int buttons) {
        zv::Log::SetStderr(false);
        engine.Scenes().LoadFromText("Bench", R"({"nodes": []})");
        zv::Node* root = engine.CreateNode("Canvas");
        root->AddComponent<zv::Canvas>();
        for (int p = 0; p < panels; ++p) {
            zv::Node* panel = engine.CreateNode("Panel" + std::to_string(p), root);
            auto* pr = panel->AddComponent<zv::UiRect>();
            zv::SetAnchor(pr->rect, zv::AnchorPresets::StretchAll);
            pr->rect.sizeDelta = {-40.0f * p, -20};
            panel->AddComponent<zv::Image>()->color = {0, 0, 0, 0.3f};
            for (int b = 0; b < buttons; ++b) {
                zv::Node* button = engine.CreateNode("Button" + std::to_string(b), panel);
                auto* br = button->AddComponent<zv::UiRect>();
                // A grid of ten columns, filled row by row: button 29 is in column 9 and row 2, at
                // (490, -130).
                br->rect.anchoredPosition = {-500.0f + 110 * (b % 10), -250.0f + 60 * (b / 10)};
                br->rect.sizeDelta = {100, 50};
                button->AddComponent<zv::Image>()->sprite = "textures/button.png";
                button->AddComponent<zv::Button>();
                zv::Node* caption = engine.CreateNode("Text", button);
                auto* cr = caption->AddComponent<zv::UiRect>();
                zv::SetAnchor(cr->rect, zv::AnchorPresets::StretchAll);
                cr->rect.sizeDelta = {0, 0};
                auto* t = caption->AddComponent<zv::Text>();
                t->text = "Button " + std::to_string(b) + " of panel " + std::to_string(p);
                t->alignment = zv::TextAlignment::MiddleCenter;
                t->fontSize = 18;
                labels.push_back(t);
            }
            zv::Node* slider = engine.CreateNode("Slider", panel);
            auto* sr = slider->AddComponent<zv::UiRect>();
            sr->rect.sizeDelta = {400, 30};
            slider->AddComponent<zv::Slider>()->value = 0.5f;
        }
        // One full frame runs here, so work done only on a first frame stays out of the timed
        // loops.
        engine.RunFrame();
    }
};

void BM_LayoutFrame(benchmark::State& state) {
    // The argument is the number of panels: 1 gives 30 labels and 5 gives 150.
    Menu menu(static_cast<int>(state.range(0)), 30);
    for (auto _ : state) {
        menu.ui.Layout();
        benchmark::DoNotOptimize(menu.ui.DrawList().data());
    }
    // Set after the loop, so reading the counters costs no measured time.
    state.counters["quads"] = static_cast<double>(menu.ui.DrawList().size());
    state.counters["labels"] = static_cast<double>(menu.labels.size());
}
BENCHMARK(BM_LayoutFrame)->Arg(1)->Arg(5)->Unit(benchmark::kMicrosecond);

void BM_LayoutAfterEveryLabelChanged(benchmark::State& state) {
    Menu menu(5, 30);
    int round = 0;
    for (auto _ : state) {
        // The round number is part of every text, so no label gets the string it already holds and
        // none can pass as unchanged. Building and assigning the 150 strings is timed along with
        // the layout.
        ++round;
        for (std::size_t i = 0; i < menu.labels.size(); ++i)
            menu.labels[i]->text =
                "Bouton " + std::to_string(i) + " du tour " + std::to_string(round);
        menu.ui.Layout();
        benchmark::DoNotOptimize(menu.ui.DrawList().data());
    }
}
BENCHMARK(BM_LayoutAfterEveryLabelChanged)->Unit(benchmark::kMicrosecond);

void BM_PointerTap(benchmark::State& state) {
    Menu menu(5, 30);
    // This is (140, 110): the offset of button 0 in its panel, taken from the middle of a 1280 x
    // 720 screen.
    const glm::vec2 p{1280 / 2.0f - 500, 720 / 2.0f - 250};
    for (auto _ : state) {
        // One iteration makes two calls at the same point, so the reported time covers the pair.
        benchmark::DoNotOptimize(menu.ui.HandlePointer({p, true, true, false}));
        benchmark::DoNotOptimize(menu.ui.HandlePointer({p, false, false, true}));
    }
}
BENCHMARK(BM_PointerTap)->Unit(benchmark::kNanosecond);

}  // namespace

BENCHMARK_MAIN();
