/*
 * Checks what the static Input calls report after a frame has taken up a batch of queued events:
 * pointer, touches, axes, keys, back, pause and quit. The fixture owns an InputSystem built on the
 * engine of the base fixture. A test hands events to Frame, which queues them and runs one engine
 * frame, and then reads the state that frame left behind. Since edges such as a press last for one
 * frame only, the number of Frame calls between two checks is part of what is tested.
 */
#include "EngineFixture.h"
#include "platform/input/Input.h"
#include "platform/input/InputSystem.h"

namespace {

using zv::Input;
using zv::InputEvent;
using zv::Key;

class InputTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        zv::LinkInput();
        EmptyScene();
        input_ = std::make_unique<zv::InputSystem>(engine());
    }
    void TearDown() override {
        // The system was built on the engine, so it goes before the base fixture tears down.
        input_.reset();
        // The handler is static state of Input and would otherwise last into the next test.
        Input::SetUiHandler({});
        EngineTest::TearDown();
    }
    // All the events are queued before the single frame, so they count as simultaneous. An empty
    // list runs a frame without input, which lets one-frame edges lapse.
    void Frame(std::initializer_list<InputEvent> events) {
        for (const InputEvent& e : events) Input::Push(e);
        engine().RunFrame();
    }
    std::unique_ptr<zv::InputSystem> input_;
};

TEST_F(InputTest, PointerPressAndReleaseShowForOneFrameEachOrBothTogether) {
    Frame({InputEvent::PointerMove({100, 50})});
    EXPECT_EQ(Input::PointerPosition(), glm::vec2(100, 50));
    EXPECT_FALSE(Input::PointerDown() || Input::PointerUp() || Input::PointerHeld());

    Frame({InputEvent::PointerDown({100, 50})});
    EXPECT_TRUE(Input::PointerDown());
    EXPECT_TRUE(Input::PointerHeld());
    Frame({});
    EXPECT_FALSE(Input::PointerDown());
    EXPECT_TRUE(Input::PointerHeld());
    Frame({InputEvent::PointerUp({120, 50})});
    EXPECT_TRUE(Input::PointerUp());
    EXPECT_FALSE(Input::PointerHeld());
    EXPECT_EQ(Input::PointerPosition(), glm::vec2(120, 50));
    Frame({});
    EXPECT_FALSE(Input::PointerUp());

    // A tap shorter than a frame must not be lost: both edges show, while held is already false.
    Frame({InputEvent::PointerDown({10, 10}), InputEvent::PointerUp({10, 10})});
    EXPECT_TRUE(Input::PointerDown());
    EXPECT_TRUE(Input::PointerUp());
    EXPECT_FALSE(Input::PointerHeld());
}

TEST_F(InputTest, MouseAxesAreThisFramesMovementInTenthsOfAPixel) {
    Frame({InputEvent::PointerMove({100, 100})});
    // Two moves in one frame add up: from (100, 100) to (130, 90) is (30, -10) pixels, and a tenth
    // of that is 3.0 and -1.0.
    Frame({InputEvent::PointerMove({110, 95}), InputEvent::PointerMove({130, 90})});
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 3.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), -1.0f);
    EXPECT_EQ(Input::Pointer().delta, glm::vec2(30, -10));
    Frame({});
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), 0.0f);

    // A finger landing elsewhere is a jump, not movement; dragging it is.
    Frame({InputEvent::TouchDown(1, {500, 500})});
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.0f);
    Frame({InputEvent::TouchMove(1, {500, 520})});
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse Y"), 2.0f);
    // An unknown axis reads as zero and leaves a message in the log.
    EXPECT_FLOAT_EQ(Input::GetAxis("No Such Axis"), 0.0f);
    EXPECT_TRUE(zv::Log::Contains("unknown axis \"No Such Axis\""));
}

TEST_F(InputTest, TouchesAreCountedAndTheFirstFingerDrivesThePointer) {
    Frame({InputEvent::TouchDown(7, {100, 100})});
    EXPECT_EQ(Input::TouchCount(), 1);
    EXPECT_TRUE(Input::PointerDown());
    // Finger 9 lands and moves 20 pixels while finger 7 is down; only the count changes, not the
    // pointer or its axis.
    Frame({InputEvent::TouchDown(9, {300, 300}), InputEvent::TouchMove(9, {320, 300})});
    EXPECT_EQ(Input::TouchCount(), 2);
    EXPECT_FALSE(Input::PointerDown());
    EXPECT_EQ(Input::PointerPosition(), glm::vec2(100, 100));
    EXPECT_FLOAT_EQ(Input::GetAxis("Mouse X"), 0.0f);

    // The first finger lifts: the pointer is up; the second finger never takes over.
    Frame({InputEvent::TouchUp(7, {110, 100})});
    EXPECT_TRUE(Input::PointerUp());
    EXPECT_EQ(Input::TouchCount(), 2);  // still on the screen during this frame
    Frame({InputEvent::TouchMove(9, {340, 300})});
    EXPECT_EQ(Input::TouchCount(), 1);
    EXPECT_FALSE(Input::PointerHeld());
    // The pointer stays where finger 7 left the screen, although finger 9 has moved on to x 340.
    EXPECT_EQ(Input::PointerPosition(), glm::vec2(110, 100));
    Frame({InputEvent::TouchUp(9, {340, 300})});
    // A lifted finger is still counted in the frame of its release, so a further frame is needed
    // to reach zero.
    Frame({});
    EXPECT_EQ(Input::TouchCount(), 0);
}

TEST_F(InputTest, KeysBackAndKeyboardAxes) {
    // An arrow key and a letter key each drive an axis, here one for each direction.
    Frame({InputEvent::KeyDown(Key::Right), InputEvent::KeyDown(Key::W)});
    EXPECT_TRUE(Input::KeyDown(Key::Right));
    EXPECT_TRUE(Input::KeyHeld(Key::Right));
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 1.0f);
    EXPECT_FLOAT_EQ(Input::GetAxis("Vertical"), 1.0f);
    Frame({InputEvent::KeyDown(Key::Right)});  // a repeat is not a new press
    EXPECT_FALSE(Input::KeyDown(Key::Right));
    EXPECT_TRUE(Input::KeyHeld(Key::Right));
    Frame({InputEvent::KeyUp(Key::Right)});
    EXPECT_TRUE(Input::KeyUp(Key::Right));
    EXPECT_FALSE(Input::KeyHeld(Key::Right));
    EXPECT_FLOAT_EQ(Input::GetAxis("Horizontal"), 0.0f);

    for (Key back : {Key::Escape, Key::Back}) {
        // Down and up arrive together, so the back press has to be seen from the edge, as the key
        // is no longer held.
        Frame({InputEvent::KeyDown(back), InputEvent::KeyUp(back)});
        EXPECT_TRUE(Input::BackPressed());
        EXPECT_FALSE(Input::KeyHeld(back));
        Frame({});
        EXPECT_FALSE(Input::BackPressed());
    }
    Frame({InputEvent::KeyDown(Key::Space)});
    EXPECT_FALSE(Input::BackPressed());
}

class PauseLog : public zv::Component {
    ZV_COMPONENT(PauseLog)
  public:
    void OnApplicationPause(bool paused) override {
        Calls().push_back(paused ? "paused" : "resumed");
    }
};

TEST_F(InputTest, PauseResumeAndQuitReachTheEngine) {
    engine().CreateNode("Listener")->AddComponent<PauseLog>();
    Frame({InputEvent::Of(zv::InputEventType::AppPaused)});
    EXPECT_TRUE(engine().ApplicationPaused());
    Frame({InputEvent::Of(zv::InputEventType::AppPaused)});  // already paused: no repeat
    Frame({InputEvent::Of(zv::InputEventType::AppResumed)});
    EXPECT_FALSE(engine().ApplicationPaused());
    EXPECT_EQ(Calls(), (std::vector<std::string>{"paused", "resumed"}));

    EXPECT_FALSE(engine().QuitRequested());
    Frame({InputEvent::Of(zv::InputEventType::Quit)});
    EXPECT_TRUE(engine().QuitRequested());
    EXPECT_TRUE(Input::QuitRequested());
}

TEST_F(InputTest, ANewInputSystemStartsClean) {
    // Two kinds of leftovers: the pointer and A are already held, while B below is queued but not
    // yet taken up by a frame.
    Frame({InputEvent::PointerDown({5, 5}), InputEvent::KeyDown(Key::A)});
    Input::Push(InputEvent::KeyDown(Key::B));
    // The new system is constructed before the assignment destroys the old one, so the two overlap
    // for a moment and the old destructor runs last.
    input_ = std::make_unique<zv::InputSystem>(engine());
    engine().RunFrame();
    EXPECT_FALSE(Input::PointerHeld());
    EXPECT_FALSE(Input::KeyHeld(Key::A));
    EXPECT_FALSE(Input::KeyHeld(Key::B));
}

}  // namespace
