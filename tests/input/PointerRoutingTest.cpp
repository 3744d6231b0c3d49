/*
 * Checks which scene node receives the pointer callbacks when a camera looks at a box in the
 * middle of the screen. Each test queues events through Frame and compares the lines that
 * PointerLog wrote during that one frame. A press picks its receiver, and the drags and the
 * release that follow go to the same receiver wherever the pointer is. A UI handler sees the
 * pointer first and can keep a press from the scene.
 */
#include <cstdio>

#include "EngineFixture.h"
#include "platform/base/Screen.h"
#include "platform/core/Camera.h"
#include "platform/input/Input.h"
#include "platform/input/InputSystem.h"
#include "platform/physics/BoxCollider.h"

namespace {

using zv::Input;
using zv::InputEvent;
using Lines = std::vector<std::string>;

// Logs pointer callbacks with the horizontal axis seen while dragging.
class PointerLog : public zv::Component {
    ZV_COMPONENT(PointerLog)
  public:
    void OnPointerDown() override { Calls().push_back(node().name + " down"); }
    void OnPointerDrag() override {
        char buf[64];
        // One decimal gives a fixed text to compare: 20 pixels to the right print as 2.0.
        std::snprintf(buf, sizeof buf, " drag %.1f", Input::GetAxis("Mouse X"));
        Calls().push_back(node().name + buf);
    }
    void OnPointerUp() override { Calls().push_back(node().name + " up"); }
};

class PointerRoutingTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        zv::LinkInput();
        zv::Screen::SetSize(800, 600);
        EmptyScene();
        input_ = std::make_unique<zv::InputSystem>(engine());
        zv::Node* cam = engine().CreateNode("Camera");
        // The camera stands back on the z axis with the box at the origin, so the box appears at
        // the centre of the screen.
        cam->SetLocalPosition({0, 0, -10});
        cam->AddComponent<zv::Camera>();
        box_ = engine().CreateNode("Box");
        box_->AddComponent<zv::BoxCollider>();
        box_->AddComponent<PointerLog>();
    }
    void TearDown() override {
        input_.reset();
        Input::SetUiHandler({});
        EngineTest::TearDown();
    }
    Lines Frame(std::initializer_list<InputEvent> events) {
        // Cleared before the frame runs, so the returned lines belong to this frame alone.
        Calls().clear();
        for (const InputEvent& e : events) Input::Push(e);
        engine().RunFrame();
        return Calls();
    }
    // Half of the 800 by 600 screen, where the box is; the corner below shows empty space.
    static constexpr glm::vec2 kCentre{400, 300};
    static constexpr glm::vec2 kCorner{10, 10};
    std::unique_ptr<zv::InputSystem> input_;
    zv::Node* box_ = nullptr;
};

TEST_F(PointerRoutingTest, PressOnANodeGivesDownDragEveryHeldFrameAndUpAnywhere) {
    EXPECT_EQ(Frame({InputEvent::PointerMove(kCentre), InputEvent::PointerDown(kCentre)}),
              (Lines{"Box down"}));
    EXPECT_EQ(input_->PressedNode(), box_);
    EXPECT_EQ(Frame({InputEvent::PointerMove(kCentre + glm::vec2(20, 0))}),
              (Lines{"Box drag 2.0"}));
    // A held pointer that rests still drags, by 0.0. The next move goes from x 420 to x 10, which
    // is -410 pixels and so -41.0.
    EXPECT_EQ(Frame({}), (Lines{"Box drag 0.0"}));
    // Off the box, the drag goes on and the release still reaches it.
    EXPECT_EQ(Frame({InputEvent::PointerMove(kCorner)}), (Lines{"Box drag -41.0"}));
    EXPECT_EQ(Frame({InputEvent::PointerUp(kCorner)}), (Lines{"Box up"}));
    EXPECT_EQ(input_->PressedNode(), nullptr);
    EXPECT_TRUE(Frame({InputEvent::PointerMove(kCentre)}).empty());

    // Press and release in one frame: down then up, no drag.
    EXPECT_EQ(Frame({InputEvent::PointerDown(kCentre), InputEvent::PointerUp(kCentre)}),
              (Lines{"Box down", "Box up"}));
    // Release of one press and the next press in one frame.
    Frame({InputEvent::PointerDown(kCentre)});
    // The release belongs to the earlier press and must come first; the new press then stays held
    // until the frame below.
    EXPECT_EQ(Frame({InputEvent::PointerUp(kCentre), InputEvent::PointerDown(kCentre)}),
              (Lines{"Box up", "Box down"}));
    EXPECT_EQ(Frame({InputEvent::PointerUp(kCentre)}), (Lines{"Box up"}));
}

TEST_F(PointerRoutingTest, PressOnEmptySpaceOrWithoutCameraReachesNoNode) {
    // A press that began on empty space stays without a receiver, even when the pointer moves onto
    // the box and is released there.
    EXPECT_TRUE(Frame({InputEvent::PointerDown(kCorner)}).empty());
    EXPECT_TRUE(Frame({InputEvent::PointerMove(kCentre)}).empty());
    EXPECT_TRUE(Frame({InputEvent::PointerUp(kCentre)}).empty());

    engine().FindActive("Camera")->SetActive(false);
    EXPECT_TRUE(Frame({InputEvent::PointerDown(kCentre), InputEvent::PointerUp(kCentre)}).empty());
}

TEST_F(PointerRoutingTest, UiHandlerThatTakesThePressKeepsItFromTheScene) {
    std::vector<zv::PointerState> seen;
    bool take = true;
    Input::SetUiHandler([&](const zv::PointerState& p) {
        seen.push_back(p);
        // True only in the frame of the press. The later frames return false, yet the press stays
        // with the UI until its release.
        return take && p.down;
    });
    EXPECT_TRUE(Frame({InputEvent::PointerDown(kCentre)}).empty());
    EXPECT_TRUE(input_->PressOwnedByUi());
    EXPECT_TRUE(Frame({InputEvent::PointerMove(kCentre + glm::vec2(5, 0))}).empty());
    EXPECT_TRUE(Frame({InputEvent::PointerUp(kCentre)}).empty());
    // The hook saw every frame of the press.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_TRUE(seen[0].down);
    // The state carries the movement in whole pixels, not in the tenths that the axes use.
    EXPECT_EQ(seen[1].delta, glm::vec2(5, 0));
    EXPECT_TRUE(seen[2].up);

    // Declining the press leaves it to the scene.
    take = false;
    EXPECT_EQ(Frame({InputEvent::PointerDown(kCentre)}), (Lines{"Box down"}));
    EXPECT_FALSE(input_->PressOwnedByUi());
    EXPECT_EQ(Frame({InputEvent::PointerUp(kCentre)}), (Lines{"Box up"}));
}

TEST_F(PointerRoutingTest, DisabledOrDestroyedReceiversAreSkipped) {
    box_->GetComponent<PointerLog>()->SetEnabled(false);
    EXPECT_TRUE(Frame({InputEvent::PointerDown(kCentre)}).empty());
    box_->GetComponent<PointerLog>()->SetEnabled(true);
    // No new press was made: the node kept the press while its component was disabled, so enabling
    // it lets the drags through again.
    EXPECT_EQ(Frame({}), (Lines{"Box drag 0.0"}));
    // The node goes while it is still pressed. The frames after it must cope with a receiver that
    // no longer exists, and box_ must not be used from here on.
    engine().DestroyNow(box_);
    EXPECT_TRUE(Frame({}).empty());
    EXPECT_TRUE(Frame({InputEvent::PointerUp(kCentre)}).empty());
    EXPECT_TRUE(Frame({InputEvent::PointerDown(kCentre)}).empty());
}

TEST_F(PointerRoutingTest, NearestColliderTakesThePressAndTouchWorksLikeTheMouse) {
    zv::Node* front = engine().CreateNode("Front");
    // At z -3 this box stands between the camera at -10 and the first box at 0, so a ray through
    // the centre meets both.
    front->SetLocalPosition({0, 0, -3});
    front->AddComponent<zv::BoxCollider>();
    front->AddComponent<PointerLog>();
    EXPECT_EQ(Frame({InputEvent::TouchDown(3, kCentre)}), (Lines{"Front down"}));
    EXPECT_EQ(Frame({InputEvent::TouchMove(3, kCentre + glm::vec2(-10, 0))}),
              (Lines{"Front drag -1.0"}));
    // The finger is 10 pixels from its last place, but the frame of the release gives no drag,
    // only the up.
    EXPECT_EQ(Frame({InputEvent::TouchUp(3, kCentre)}), (Lines{"Front up"}));
}

}  // namespace
