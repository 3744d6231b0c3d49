#pragma once
// Input: raw events from the window backend or the automation driver go in with Input::Push;
// once per frame the InputSystem turns them into this frame's state, read by components through
// the static queries below.
//
// Screen positions are pixels with the origin at the bottom-left corner. The pointer is the
// primary pointer: the mouse's primary button, or the first finger down (while it stays down;
// a second finger never takes over the pointer).
//
// Axes "Mouse X" / "Mouse Y": the pointer's movement during this frame in pixels x 0.1
// (10 pixels to the right give Mouse X = 1), up positive. A press puts the pointer where it
// happened without counting the jump as movement (a finger landing far away turns nothing);
// moves and the point of release count. "Horizontal" / "Vertical" read -1, 0 or 1 from the
// arrow keys and A/D, W/S.
//
// Backends send only the primary mouse button as PointerDown/PointerUp, and a cancelled touch
// as TouchUp. The mouse wheel arrives as Wheel events, in notches (y away from the user).
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include <glm/vec2.hpp>

namespace zv {

// Our own key codes, independent of any window library.
// clang-format off
enum class Key : std::uint8_t {
    None,
    A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
    Digit0, Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9,
    Escape, Left, Right, Up, Down, Space, Enter,
    Back,  // the Android back key
    PageUp, PageDown, Home, End,
    Count
};
// clang-format on

enum class InputEventType : std::uint8_t {
    PointerMove,
    PointerDown,  // primary mouse button
    PointerUp,
    TouchDown,
    TouchMove,
    TouchUp,
    KeyDown,
    KeyUp,
    Wheel,
    AppPaused,
    AppResumed,
    Quit,
};

struct InputEvent {
    InputEventType type = InputEventType::PointerMove;
    glm::vec2 position{0.0f};  // pointer and touch events, pixels, bottom-left origin
    int touchId = 0;           // touch events
    Key key = Key::None;       // key events
    glm::vec2 wheel{0.0f};     // wheel events: notches, x to the right, y away from the user

    static InputEvent PointerMove(glm::vec2 p) { return {InputEventType::PointerMove, p}; }
    static InputEvent PointerDown(glm::vec2 p) { return {InputEventType::PointerDown, p}; }
    static InputEvent PointerUp(glm::vec2 p) { return {InputEventType::PointerUp, p}; }
    static InputEvent TouchDown(int id, glm::vec2 p) { return {InputEventType::TouchDown, p, id}; }
    static InputEvent TouchMove(int id, glm::vec2 p) { return {InputEventType::TouchMove, p, id}; }
    static InputEvent TouchUp(int id, glm::vec2 p) { return {InputEventType::TouchUp, p, id}; }
    static InputEvent KeyDown(Key k) { return {InputEventType::KeyDown, {}, 0, k}; }
    static InputEvent KeyUp(Key k) { return {InputEventType::KeyUp, {}, 0, k}; }
    static InputEvent Wheel(glm::vec2 notches) {
        return {InputEventType::Wheel, {}, 0, Key::None, notches};
    }
    static InputEvent Of(InputEventType t) { return {t}; }
};

// The primary pointer in this frame; also what the UI hook sees.
struct PointerState {
    glm::vec2 position{0.0f};      // now
    glm::vec2 delta{0.0f};         // movement this frame, pixels
    glm::vec2 downPosition{0.0f};  // where the latest press happened
    bool down = false;             // went down this frame
    bool up = false;               // went up this frame
    bool held = false;             // down at the end of this frame's events
    glm::vec2 wheel{0.0f};         // wheel notches turned this frame
};

struct Touch {
    int id = 0;
    glm::vec2 position{0.0f};
    bool ended = false;  // lifted during this frame (still counted in this frame)
};

class Input {
  public:
    // Queues an event for the next frame. Safe from any thread.
    static void Push(const InputEvent& event);

    static glm::vec2 PointerPosition();
    static bool PointerDown();  // went down this frame
    static bool PointerUp();    // went up this frame
    static bool PointerHeld();
    static const PointerState& Pointer();
    static int TouchCount();  // fingers on the screen during this frame
    static const std::vector<Touch>& Touches();
    static float GetAxis(std::string_view name);
    static bool KeyDown(Key key);  // went down this frame
    static bool KeyUp(Key key);
    static bool KeyHeld(Key key);
    // The back action this frame: Escape on the desktop, the back key on Android.
    static bool BackPressed();
    static bool QuitRequested();

    static constexpr float kAxisPerPixel = 0.1f;

    // The UI gets the pointer first: the hook sees the pointer state every frame, and returns
    // true when it takes it (see InputSystem). Kept across Reset; pass {} to remove it.
    static void SetUiHandler(std::function<bool(const PointerState&)> handler);
    static const std::function<bool(const PointerState&)>& UiHandler();

    // The presses and releases of this frame in order, with where they happened.
    struct Transition {
        bool down;
        glm::vec2 position;
    };
    static const std::vector<Transition>& PointerTransitions();

    // Forgets all state and queued events (new engine, tests).
    static void Reset();
    // Applies the queued events as this frame's state; the InputSystem calls it in BeginFrame.
    // Returns the app pause/resume/quit events for the caller to act on, in order.
    static std::vector<InputEventType> BeginFrame();
};

// Pulls in the input module (and the physics it routes through); call once from apps/tests.
void LinkInput();

}  // namespace zv
