// Touch interactions with 3-D objects, driven through the input layer as a finger would:
// turning an object by dragging across it, a 3-D object as a button, effects that remove
// themselves.
#include <glm/gtc/quaternion.hpp>

#include "EngineFixture.h"
#include "activities/interaction/Interaction.h"
#include "platform/appkit/AppServices.h"
#include "platform/automation/Automation.h"
#include "platform/base/Text.h"
#include "platform/core/Registry.h"
#include "platform/input/Input.h"
#include "platform/scene/SceneManager.h"

namespace {

class Clicks : public zv::Component {
    ZV_COMPONENT(Clicks)
  public:
    int count = 0;
    void Clicked() { ++count; }
};
ZV_REGISTER(Clicks, ZV_OP(Clicked))

// The cube is turned a little about y first, so a turn about its own x would differ from one
// about the world's.
const char* kScene = R"({"nodes": [
  {"name": "Cam", "components": [{"type": "Camera"}]},
  {"name": "Cube", "position": [-1.5, 0, 6], "rotation": [0, 30, 0],
   "components": [{"type": "BoxCollider", "size": [1, 1, 1]}, {"type": "RotateObject"}]},
  {"name": "Bell", "position": [1.5, 0, 6], "components": [{"type": "BoxCollider", "size": [1, 1, 1]},
     {"type": "ButtonHander", "OnClick": [{"target": "Probe", "op": "Clicked"}]}]},
  {"name": "Templates", "active": false, "children": [
     {"name": "Spark", "components": [{"type": "ParticleEffect"}, {"type": "DestroyParticles"}]}]},
  {"name": "Probe", "components": [{"type": "Clicks"}]}
]})";

}  // namespace

class InteractionTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        services = std::make_unique<zv::AppServices>(engine(), zv::AppServicesOptions{});
        std::string error;
        ASSERT_TRUE(engine().Scenes().LoadFromText("Touch", kScene, &error)) << error;
        engine().RunFrame();
    }
    void TearDown() override {
        engine_.reset();
        services.reset();
        EngineTest::TearDown();
    }
    void Step(const zv::InputEvent& e) {
        zv::Input::Push(e);
        engine().RunFrame();
    }
    glm::vec2 OnScreen(const std::string& path) {
        glm::vec2 p{0.0f};
        EXPECT_TRUE(services->ScreenPointOf(*engine().FindPath(path), p)) << path;
        return p;
    }
    std::unique_ptr<zv::AppServices> services;
};

TEST_F(InteractionTest, DraggingAcrossAnObjectTurnsItAboutOneWorldAxisPerFrame) {
    using E = zv::InputEvent;
    struct Case {
        glm::vec2 move;  // pixels in one frame, up positive
        bool twoFingers;
        glm::vec3 axis;  // world axis of the expected turn
        float degrees;
    };
    // 10 pixels are one unit of "Mouse X/Y"; a unit turns by 5 degrees.
    const Case cases[] = {
        {{0, 10}, false, {1, 0, 0}, 5.0f},     // up: about world x
        {{0, -20}, false, {1, 0, 0}, -10.0f},  // down twice as far
        {{10, 0}, false, {0, 1, 0}, -5.0f},    // right: about world y, the other way
        {{4, -10}, false, {1, 0, 0}, -5.0f},   // mostly down: only the larger movement counts
        {{0, 10}, true, {1, 0, 0}, 0.0f},      // two fingers turn nothing
    };
    zv::Node* cube = engine().FindPath("Cube");
    for (const Case& c : cases) {
        SCOPED_TRACE(zv::ToString(c.move) + (c.twoFingers ? " two fingers" : ""));
        const glm::quat before = cube->WorldRotation();
        const glm::vec2 p = OnScreen("Cube");
        Step(E::TouchDown(1, p));
        if (c.twoFingers) Step(E::TouchDown(2, {40, 40}));
        Step(E::TouchMove(1, p + c.move));
        const glm::quat expected = glm::angleAxis(glm::radians(c.degrees), c.axis) * before;
        EXPECT_NEAR(std::abs(glm::dot(cube->WorldRotation(), expected)), 1.0f, 1e-5f)
            << zv::ToString(glm::degrees(glm::eulerAngles(cube->WorldRotation())));
        Step(E::TouchUp(1, p + c.move));
        if (c.twoFingers) Step(E::TouchUp(2, {40, 40}));
    }
    // A drag that began elsewhere does not turn it, even when it passes over the object.
    const glm::quat before = cube->WorldRotation();
    Step(E::PointerMove({40, 600}));
    Step(E::PointerDown({40, 600}));
    Step(E::PointerMove(OnScreen("Cube")));
    Step(E::PointerMove(OnScreen("Cube") + glm::vec2(0, 10)));
    Step(E::PointerUp(OnScreen("Cube")));
    EXPECT_NEAR(std::abs(glm::dot(cube->WorldRotation(), before)), 1.0f, 1e-6f);
}

TEST_F(InteractionTest, PressingA3DButtonRaisesItsEventAndNothingElseDoes) {
    using E = zv::InputEvent;
    auto* probe = engine().FindPath("Probe")->GetComponent<Clicks>();
    ASSERT_EQ(zv::Automation::RunText("tap Bell\n"), 0);
    EXPECT_EQ(probe->count, 1);
    // The press itself raises it; where the finger is lifted does not matter.
    Step(E::PointerMove(OnScreen("Bell")));
    Step(E::PointerDown(OnScreen("Bell")));
    EXPECT_EQ(probe->count, 2);
    Step(E::PointerMove({2, 2}));
    Step(E::PointerUp({2, 2}));
    EXPECT_EQ(probe->count, 2);
    services->Tap({2, 2});                                // empty space
    ASSERT_EQ(zv::Automation::RunText("tap Cube\n"), 0);  // another object
    EXPECT_EQ(probe->count, 2);
}

TEST_F(InteractionTest, AnEffectRemovesItselfTwoSecondsAfterItsFirstFrame) {
    engine().RunFor(5.0);  // the template's own time does not count: it is not in the scene
    zv::Ref<zv::Node> spark = zv::Clone(engine().FindPath("Templates/Spark"), nullptr);
    ASSERT_TRUE(spark);
    engine().RunFor(1.9);
    EXPECT_TRUE(spark);
    engine().RunFor(0.2);
    EXPECT_FALSE(spark);
}
