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
        // Scaled by the frame's time, so the speed does not depend on the frame rate: 90 degrees
        // per second over 0.02 s turns 1.8 degrees.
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

    // Has no end of its own. With the defaults a node comes every 0.5 s and stays 2 s, so about
    // four are alive at a time.
    zv::Sequence SpawnLoop() {
        while (true) {
            zv::Node* n = zv::Clone(prefab.Get(), parent.Get());
            if (n) {
                ++spawned;
                n->SetLocalPosition({zv::Random::Range(-spread, spread), 0, 0});
                n->SetLocalScale({0, 0, 0});
                // Grows from nothing over one interval, so a node reaches full size about when the
                // next one appears.
                zv::Tween::ScaleLocal(n, {1, 1, 1}, interval);
                StartSequence("Retire", Retire(n));
            }
            // Waits even when nothing was cloned; without that the loop would never give control
            // back.
            co_await zv::Wait(interval);
        }
    }

    zv::Sequence Retire(zv::Node* n) {
        // The node may be gone before the wait is over, so a Ref is carried across it and asked
        // again afterwards, not the raw pointer.
        zv::Ref<zv::Node> ref = n;
        co_await zv::Wait(lifetime);
        zv::Destroy(ref.Get());
    }
};
// clang-format off
ZV_REGISTER(DemoSpawner,
    ZV_FIELD(prefab)
    ZV_FIELD(parent)
    ZV_FIELD(interval)
    ZV_FIELD(lifetime)
    ZV_FIELD(spread))
// clang-format on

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
        // Books only the next call, so a changed `every` counts from the following report on.
        CallLater("Report", every);
    }
};
ZV_REGISTER(DemoClock, ZV_FIELD(every) ZV_FIELD(watched) ZV_OP(Report))

}  // namespace zivrel

#include "platform/ui/Image.h"
#include "platform/ui/PanelAnimator.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiTypes.h"

namespace zivrel {

// The demo's controls: a button that opens and closes a panel, a slider that fills a bar, a
// dropdown that says what was picked, and a picture made at run time.
class DemoControls : public zv::Component {
    ZV_COMPONENT(DemoControls)
  public:
    zv::Ref<zv::Text> status;
    zv::Ref<zv::PanelAnimator> panel;
    zv::Ref<zv::Image> bar;
    zv::Ref<zv::RawImage> raw;
    int taps = 0;

    void Start() override {
        if (auto* r = raw.Get()) {
            auto pic = std::make_shared<zv::RgbaPicture>();
            pic->width = pic->height = 64;
            pic->pixels.resize(64 * 64 * 4);
            for (int y = 0; y < 64; ++y)
                for (int x = 0; x < 64; ++x) {
                    // Rows follow one another at four bytes a pixel: x = 1, y = 1 starts at byte
                    // (64 + 1) * 4 = 260.
                    auto* p = &pic->pixels[static_cast<std::size_t>((y * 64 + x) * 4)];
                    // Squares of 8 pixels: (9, 10) gives 1 + 1, even, so red is 255; (9, 2) gives
                    // 1 + 0, odd, so red is 120.
                    const bool check = ((x / 8) + (y / 8)) % 2 == 0;
                    p[0] = check ? 255 : 120;
                    // The largest x is 63 and 63 * 4 = 252, so the ramp fits a byte without
                    // wrapping; the same holds for y.
                    p[1] = static_cast<std::uint8_t>(x * 4);
                    p[2] = static_cast<std::uint8_t>(y * 4);
                    p[3] = 255;
                }
            pic->version = 1;
            // Sharing the pointer keeps the pixels alive after Start returns.
            r->texture.picture = pic;
        }
        OnSlide(0.5f);
    }
    void Toggle() {
        ++taps;
        if (auto* s = status.Get())
            s->SetText("Tapped " + std::to_string(taps) + (taps == 1 ? " time" : " times"));
        // The panel's own state decides, not the tap count, so a panel closed by other means still
        // opens on the next tap.
        if (auto* p = panel.Get()) {
            if (p->IsOpen())
                p->Close();
            else
                p->Open();
        }
    }
    void OnSlide(float v) {
        if (auto* b = bar.Get()) b->SetFillAmount(v);
    }
    void OnPick(int index) {
        static const char* kinds[] = {"apples", "stars", "ducks"};
        // Wraps past the three names: index 4 gives 4 % 3 = 1, stars.
        if (auto* s = status.Get()) s->SetText(std::string("Picked ") + kinds[index % 3]);
    }
};
// clang-format off
ZV_REGISTER(DemoControls,
    ZV_FIELD(status)
    ZV_FIELD(panel)
    ZV_FIELD(bar)
    ZV_FIELD(raw)
    ZV_OP(Toggle)
    ZV_OP(OnSlide)
    ZV_OP(OnPick))
// clang-format on

}  // namespace zivrel
