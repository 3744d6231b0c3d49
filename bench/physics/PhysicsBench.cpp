// Cost of the per-frame trigger contact pass and of one ray cast, with N colliders spread over
// a play area the size of a puzzle board (a third of them triggers, most boxes moving).
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "platform/base/Log.h"
#include "platform/core/Engine.h"
#include "platform/physics/BoxCollider.h"
#include "platform/physics/Physics.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/scene/SceneManager.h"

namespace {

struct World {
    explicit World(int n) {
        zv::Log::SetStderr(false);
        engine.Scenes().LoadFromText("Bench", R"({"nodes": []})");
        std::mt19937 rng(3);
        std::uniform_real_distribution<float> pos(-20.0f, 20.0f), ang(0.0f, 360.0f);
        for (int i = 0; i < n; ++i) {
            zv::Node* node = engine.CreateNode("B" + std::to_string(i));
            node->SetLocalPosition({pos(rng), pos(rng) * 0.1f, pos(rng)});
            node->SetLocalEuler({0, ang(rng), 0});
            auto* c = node->AddComponent<zv::BoxCollider>();
            c->isTrigger = i % 3 == 0;
            nodes.push_back(node);
        }
    }
    zv::Engine engine;
    zv::PhysicsSystem physics{engine};
    std::vector<zv::Node*> nodes;
};

void BM_TriggerContacts(benchmark::State& state) {
    World w(static_cast<int>(state.range(0)));
    float step = 0.01f;
    for (auto _ : state) {
        // Jiggle every other box so transforms are recomputed as in a real frame.
        step = -step;
        for (std::size_t i = 0; i < (state.range(1) ? w.nodes.size() : 0); i += 2)
            w.nodes[i]->SetLocalPosition(w.nodes[i]->LocalPosition() + glm::vec3(step, 0, 0));
        w.physics.UpdateContacts();
    }
    state.counters["contacts"] = static_cast<double>(w.physics.ContactCount());
}
BENCHMARK(BM_TriggerContacts)->ArgsProduct({{50, 300, 1000}, {0, 1}});

void BM_Raycast(benchmark::State& state) {
    World w(static_cast<int>(state.range(0)));
    zv::Ray ray;
    ray.origin = {0, 30, -30};
    ray.direction = glm::normalize(glm::vec3(0, -1, 1));
    for (auto _ : state) benchmark::DoNotOptimize(zv::Physics::Raycast(ray));
}
BENCHMARK(BM_Raycast)->Arg(50)->Arg(300)->Arg(1000);

}  // namespace

BENCHMARK_MAIN();
