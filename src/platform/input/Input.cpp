/*
 * Collects input events in a locked queue and, once per frame, turns them into the pointer, touch
 * and key state that the queries read. BeginFrame takes the whole queue, clears what lasts a
 * single frame, then applies the events in order; held keys, the pointer position and fingers
 * still down carry over. Mouse and fingers share one pointer, and whichever presses first keeps it
 * until its own release. Everything sits in one static State whose mutex guards only the queue, so
 * BeginFrame, Reset and the queries belong on one thread.
 */
#include "platform/input/Input.h"

#include <bitset>
#include <mutex>
#include <set>
#include <string>

#include "platform/base/Log.h"
#include "platform/physics/Physics.h"

namespace zv {

namespace {

constexpr std::size_t kKeys = static_cast<std::size_t>(Key::Count);

struct State {
    std::mutex queueMutex;
    std::vector<InputEvent> queue;

    PointerState pointer;
    std::vector<Input::Transition> transitions;
    // True while the mouse, not a finger, holds the pointer. A mouse release without it is
    // ignored.
    bool mouseHeld = false;
    int primaryTouch = -1;  // touch id driving the pointer, or -1
    std::vector<Touch> touches;
    // keyHeld lasts across frames; the other two mark changes and are cleared by each BeginFrame.
    std::bitset<kKeys> keyHeld, keyDown, keyUp;
    bool quit = false;
    std::function<bool(const PointerState&)> ui;
    std::set<std::string, std::less<>> unknownAxes;
};

State& S() {
    // Built on first use, and C++ makes that initialization thread-safe, so a Push from another
    // thread may be the first call.
    static State s;
    return s;
}

std::size_t Index(Key k) {
    return static_cast<std::size_t>(k);
}

void PressAt(State& s, glm::vec2 p) {
    s.pointer.position = p;  // a jump, not movement
    s.pointer.downPosition = p;
    s.pointer.down = true;
    s.pointer.held = true;
    s.transitions.push_back({true, p});
}

void MoveTo(State& s, glm::vec2 p) {
    // Adds up over the frame: moves from x 10 to 14 and then to 20 leave a delta of 10.
    s.pointer.delta += p - s.pointer.position;
    s.pointer.position = p;
}

void ReleaseAt(State& s, glm::vec2 p) {
    MoveTo(s, p);
    // down is left alone, so a press and release within one frame show down and up both true with
    // held false. The transitions list keeps their order.
    s.pointer.up = true;
    s.pointer.held = false;
    s.transitions.push_back({false, p});
}

Touch* FindTouch(State& s, int id) {
    // Ended touches are skipped, so an id used again in the same frame gets a new entry beside the
    // lifted one.
    for (auto& t : s.touches)
        if (t.id == id && !t.ended) return &t;
    return nullptr;
}

}  // namespace

void Input::Push(const InputEvent& event) {
    State& s = S();
    std::lock_guard lock(s.queueMutex);
    s.queue.push_back(event);
}

std::vector<InputEventType> Input::BeginFrame() {
    State& s = S();
    std::vector<InputEvent> events;
    {
        // Swapping keeps the lock short, and events pushed while these are being applied wait for
        // the next frame.
        std::lock_guard lock(s.queueMutex);
        events.swap(s.queue);
    }
    s.pointer.delta = {0.0f, 0.0f};
    s.pointer.down = s.pointer.up = false;
    s.pointer.wheel = {0.0f, 0.0f};
    s.transitions.clear();
    s.keyDown.reset();
    s.keyUp.reset();
    // Touches lifted in the previous frame go only now, so that they could still be read during
    // it.
    std::erase_if(s.touches, [](const Touch& t) { return t.ended; });

    std::vector<InputEventType> app;
    for (const InputEvent& e : events) {
        switch (e.type) {
            case InputEventType::PointerMove:
                if (s.primaryTouch < 0) MoveTo(s, e.position);
                break;
            case InputEventType::PointerDown:
                // A press while a finger holds the pointer leaves mouseHeld false, so the matching
                // release does nothing either.
                if (!s.pointer.held) {
                    s.mouseHeld = true;
                    PressAt(s, e.position);
                }
                break;
            case InputEventType::PointerUp:
                if (s.mouseHeld) {
                    s.mouseHeld = false;
                    ReleaseAt(s, e.position);
                }
                break;
            case InputEventType::TouchDown: {
                if (Touch* t = FindTouch(s, e.touchId)) {
                    t->position = e.position;  // a repeated down: treat as a move
                    break;
                }
                s.touches.push_back({e.touchId, e.position, false});
                // Other fingers are only tracked in touches. When the primary one lifts, a finger
                // already down does not take over; the pointer waits for a new press.
                if (s.primaryTouch < 0 && !s.pointer.held) {
                    s.primaryTouch = e.touchId;
                    PressAt(s, e.position);
                }
                break;
            }
            case InputEventType::TouchMove:
                if (Touch* t = FindTouch(s, e.touchId)) {
                    t->position = e.position;
                    if (e.touchId == s.primaryTouch) MoveTo(s, e.position);
                }
                break;
            case InputEventType::TouchUp:
                if (Touch* t = FindTouch(s, e.touchId)) {
                    t->position = e.position;
                    t->ended = true;
                    if (e.touchId == s.primaryTouch) {
                        s.primaryTouch = -1;
                        ReleaseAt(s, e.position);
                    }
                }
                break;
            case InputEventType::KeyDown:
                // Repeated downs of a held key are dropped, so keyDown is set once per press. The
                // range check keeps Index inside the bitsets.
                if (e.key != Key::None && e.key < Key::Count && !s.keyHeld[Index(e.key)]) {
                    s.keyHeld.set(Index(e.key));
                    s.keyDown.set(Index(e.key));
                }
                break;
            case InputEventType::KeyUp:
                if (e.key != Key::None && e.key < Key::Count && s.keyHeld[Index(e.key)]) {
                    s.keyHeld.reset(Index(e.key));
                    s.keyUp.set(Index(e.key));
                }
                break;
            case InputEventType::Wheel:
                s.pointer.wheel += e.wheel;
                break;
            case InputEventType::Quit:
                // Stays set across frames until Reset, unlike the returned event, which is
                // reported once.
                s.quit = true;
                app.push_back(e.type);
                break;
            case InputEventType::AppPaused:
            case InputEventType::AppResumed:
                app.push_back(e.type);
                break;
        }
    }
    return app;
}

void Input::Reset() {
    State& s = S();
    {
        std::lock_guard lock(s.queueMutex);
        s.queue.clear();
    }
    s.pointer = {};
    s.transitions.clear();
    s.mouseHeld = false;
    s.primaryTouch = -1;
    s.touches.clear();
    s.keyHeld.reset();
    s.keyDown.reset();
    s.keyUp.reset();
    s.quit = false;
    s.unknownAxes.clear();
}

glm::vec2 Input::PointerPosition() {
    return S().pointer.position;
}
bool Input::PointerDown() {
    return S().pointer.down;
}
bool Input::PointerUp() {
    return S().pointer.up;
}
bool Input::PointerHeld() {
    return S().pointer.held;
}
const PointerState& Input::Pointer() {
    return S().pointer;
}
// The reference is to live state: the next BeginFrame clears and refills the list, so copy it to
// keep it longer.
const std::vector<Input::Transition>& Input::PointerTransitions() {
    return S().transitions;
}
int Input::TouchCount() {
    return static_cast<int>(S().touches.size());
}
const std::vector<Touch>& Input::Touches() {
    return S().touches;
}

// Key::None passes the range check but its bit is never set, so it reads as false.
bool Input::KeyDown(Key key) {
    return key < Key::Count && S().keyDown[Index(key)];
}
bool Input::KeyUp(Key key) {
    return key < Key::Count && S().keyUp[Index(key)];
}
bool Input::KeyHeld(Key key) {
    return key < Key::Count && S().keyHeld[Index(key)];
}
bool Input::BackPressed() {
    return KeyDown(Key::Escape) || KeyDown(Key::Back);
}
bool Input::QuitRequested() {
    return S().quit;
}

float Input::GetAxis(std::string_view name) {
    State& s = S();
    // Either key of a pair counts once: Right and D together give 1, not 2, and Right with Left
    // cancel to 0.
    auto held = [&](Key a, Key b) { return s.keyHeld[Index(a)] || s.keyHeld[Index(b)]; };
    if (name == "Mouse X") return s.pointer.delta.x * kAxisPerPixel;
    if (name == "Mouse Y") return s.pointer.delta.y * kAxisPerPixel;
    if (name == "Horizontal")
        return static_cast<float>(held(Key::Right, Key::D)) -
               static_cast<float>(held(Key::Left, Key::A));
    if (name == "Vertical")
        return static_cast<float>(held(Key::Up, Key::W)) -
               static_cast<float>(held(Key::Down, Key::S));
    // insert reports whether the name is new, so an unknown axis queried every frame is logged
    // once until Reset.
    if (s.unknownAxes.insert(std::string(name)).second)
        Log::Warning("Input: unknown axis \"" + std::string(name) + "\"");
    return 0.0f;
}

void Input::SetUiHandler(std::function<bool(const PointerState&)> handler) {
    S().ui = std::move(handler);
}
// Empty when no handler is set; test it before use, as calling an empty std::function throws.
const std::function<bool(const PointerState&)>& Input::UiHandler() {
    return S().ui;
}

void LinkInput() {
    LinkPhysics();
}

}  // namespace zv
