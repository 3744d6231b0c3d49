// Engine core costs: a frame of many nodes, loading a big scene, a long simulated run.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/core/Engine.h"
#include "platform/core/Registry.h"
#include "platform/scene/SceneManager.h"
#include "platform/tween/Tween.h"

namespace {

// Moves its node a little every frame, so that a frame has real position changes to handle. The
// height climbs with the frame time and drops back to -1 once past 1, which keeps it bounded
// however long the benchmark runs.
class Bob : public zv::Component {
    ZV_COMPONENT(Bob)
public:
    float speed = 1.0f;
    void Update() override {
        auto p = node().LocalPosition();
        p.y += speed * static_cast<float>(zv::Time::Delta());
        if (p.y > 1.0f) p.y = -1.0f;
        node().SetLocalPosition(p);
    }
};
// SceneJson refers to this class only by the text "Bob" in a component's type, so the registered
// name and that text must agree.
ZV_REGISTER(Bob, ZV_FIELD(speed))

// A small controller like the app's: a timed sequence, delayed calls and tweens.
class Pulse : public zv::Component {
    ZV_COMPONENT(Pulse)
public:
    void Start() override { StartSequence("Loop", Loop()); }
    // An endless one-second cycle that hands control back at each co_await; without those waits
    // the loop would hang the frame. Each tween lasts as long as the wait after it, so growing has
    // ended when shrinking begins, and Ping falls halfway through the shrinking.
    zv::Sequence Loop() {
        while (true) {
            zv::Tween::ScaleLocal(&node(), {1.2f, 1.2f, 1.2f}, 0.5);
            co_await zv::Wait(0.5);
            zv::Tween::ScaleLocal(&node(), {1, 1, 1}, 0.5);
            CallLater("Ping", 0.25);
            co_await zv::Wait(0.5);
        }
    }
    void Ping() { ++pings; }
    int pings = 0;
};
// CallLater is given "Ping" as text, so the method is registered here under that name.
ZV_REGISTER(Pulse, ZV_OP(Ping))

std::string SceneJson(int nodes, bool pulses) {
    // The root counts as one of the nodes, so the loop adds nodes - 1 children. With 300 nodes and
    // pulses on, children 0 to 298 give 30 Pulse components (0, 10, ... 290) and 269 Bob.
    std::string s = R"({"nodes": [{"name": "Root", "children": [)";
    for (int i = 0; i < nodes - 1; ++i) {
        if (i) s += ",";
        s += R"({"name": "N)" + std::to_string(i) + R"(", "position": [0, 0, )" +
             std::to_string(i % 50) + R"(], "components": [{"type": ")" +
             ((pulses && i % 10 == 0) ? "Pulse" : "Bob") + R"("}]})";
    }
    return s + "]}]}";
}

// The global's constructor runs before main, so terminal logging is off before the first benchmark
// starts.
struct Quiet {
    Quiet() { zv::Log::SetStderr(false); }
} quiet;

void BM_FrameTenThousandNodes(benchmark::State& state) {
    zv::Engine engine;
    engine.Scenes().LoadFromText("Big", R"({"nodes": []})");
    zv::Node* root = engine.CreateNode("Root");
    for (int i = 0; i < 10000; ++i) engine.CreateNode("N", root)->AddComponent<Bob>();
    // One frame outside the timed loop keeps first-frame work out of the figure.
    engine.RunFrame();
    for (auto _ : state) engine.RunFrame();
    state.SetItemsProcessed(state.iterations() * 10000);
}
BENCHMARK(BM_FrameTenThousandNodes)->Unit(benchmark::kMicrosecond);

void BM_LoadThousandNodeScene(benchmark::State& state) {
    const auto dir = std::filesystem::temp_directory_path() / "zivrel-bench-assets";
    std::filesystem::create_directories(dir / "scenes");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before Load reads it.
    std::ofstream(dir / "scenes" / "Big.json") << SceneJson(1000, false);
    zv::Paths::SetAssetRoots({dir.string()});
    zv::Engine engine;
    for (auto _ : state) {
        engine.Scenes().Load("Big");
        benchmark::DoNotOptimize(engine.ActiveScene());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LoadThousandNodeScene)->Unit(benchmark::kMillisecond);

void BM_TenSimulatedMinutes300Nodes(benchmark::State& state) {
    // A new engine on every pass makes each run start from the same state; building it and loading
    // the scene are part of the time.
    for (auto _ : state) {
        zv::Engine engine;
        // 50 frames a second over 600 s make 30000 frames per iteration, which is why the count of
        // iterations is fixed at three below.
        engine.SetTargetFrameRate(50);
        engine.Scenes().LoadFromText("S", SceneJson(300, true));
        engine.RunFor(600.0);
        benchmark::DoNotOptimize(engine.FrameCount());
    }
}
BENCHMARK(BM_TenSimulatedMinutes300Nodes)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
