// Components of the demo scene: something that turns, something that comes and goes, and a
// clock that reports what the engine is doing.
#include <string>

#include "platform/base/Log.h"
#include "platform/base/Text.h"
#include "platform/core/Engine.h"
#include "platform/core/Random.h"
#include "platform/core/Registry.h"
#include "platform/tween/Tween.h"

namespace zivrel {

class DemoSpinner : public zv::Component {
    ZV_COMPONENT(DemoSpinner)
  public:
    glm::vec3 degreesPerSecond{0, 90, 0};
    void Update() override {
        node().Rotate(degreesPerSecond * static_cast<float>(zv::Time::Delta()), zv::Space::Self);
    }
};
ZV_REGISTER(DemoSpinner, ZV_FIELD(degreesPerSecond))

class DemoSpawner : public zv::Component {
    ZV_COMPONENT(DemoSpawner)
  public:
    zv::Ref<zv::Node> prefab;
    zv::Ref<zv::Node> parent;
    float interval = 0.5f;
    float lifetime = 2.0f;
    float spread = 3.0f;
    int spawned = 0;

    void Start() override { StartSequence("SpawnLoop", SpawnLoop()); }

    zv::Sequence SpawnLoop() {
        while (true) {
            zv::Node* n = zv::Clone(prefab.Get(), parent.Get());
            if (n) {
                ++spawned;
                n->SetLocalPosition({zv::Random::Range(-spread, spread), 0, 0});
                n->SetLocalScale({0, 0, 0});
                zv::Tween::ScaleLocal(n, {1, 1, 1}, interval);
                StartSequence("Retire", Retire(n));
            }
            co_await zv::Wait(interval);
        }
    }

    zv::Sequence Retire(zv::Node* n) {
        zv::Ref<zv::Node> ref = n;
        co_await zv::Wait(lifetime);
        zv::Destroy(ref.Get());
    }
};
ZV_REGISTER(DemoSpawner, ZV_FIELD(prefab) ZV_FIELD(parent) ZV_FIELD(interval) ZV_FIELD(lifetime)
                             ZV_FIELD(spread))

class DemoClock : public zv::Component {
    ZV_COMPONENT(DemoClock)
  public:
    float every = 1.0f;
    zv::Ref<zv::Node> watched;

    void Start() override { CallLater("Report", every); }

    void Report() {
        auto& e = zv::Engine::Get();
        std::string line = "demo: t=" + zv::FormatFloat(e.Time()) + " s, frame " +
                           std::to_string(e.FrameCount()) + ", " +
                           std::to_string(e.LiveNodeCount()) + " nodes";
        if (auto* w = watched.Get()) line += ", spinner at " + zv::ToString(w->LocalEuler());
        zv::Log::Info(line);
        CallLater("Report", every);
    }
};
ZV_REGISTER(DemoClock, ZV_FIELD(every) ZV_FIELD(watched) ZV_OP(Report))

}  // namespace zivrel
