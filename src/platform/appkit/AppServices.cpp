/*
 * Builds the app's services, drives them with synthetic finger input and takes them down again. An
 * automation hook resolves a node to a screen point, checks that a press would land on it, then
 * pushes pointer events into Input and runs engine frames so the scene reacts as it would to a
 * real finger. Select and Slide read the control afterwards, because sending the events does not
 * prove that they had an effect. The hooks share one finger: held_ is set by Hold and cleared by
 * Release, and hooks that press refuse to start while it is set. Hooks and input handler capture
 * service pointers, so the destructor clears them before those services go.
 */
#include "platform/appkit/AppServices.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>

#include "platform/appkit/Monkey.h"
#include "platform/audio_scene/SoundEngine.h"
#include "platform/automation/Automation.h"
#include "platform/base/Log.h"
#include "platform/base/Screen.h"
#include "platform/base/Text.h"
#include "platform/capture/ScreenCapture.h"
#include "platform/core/Camera.h"
#include "platform/input/Input.h"
#include "platform/input/InputSystem.h"
#include "platform/physics/PhysicsSystem.h"
#include "platform/render/Particles.h"
#include "platform/render/Renderer.h"
#include "platform/render/Window.h"
#include "platform/render_scene/DisplaySystem.h"
#include "platform/render_scene/Renderers.h"
#include "platform/tracker/VirtualCamera.h"
#include "platform/tracker_scene/ArRuntime.h"
#include "platform/tracker_scene/LiveBackend.h"
#include "platform/tracker_scene/ScriptedBackend.h"
#include "platform/tween/Tween.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiSystem.h"

namespace zv {

namespace {

// Keys and the mouse move the virtual camera's cards: 1-9 and 0 toggle cards 1-10, P the puzzle
// card; the arrows move the card shown last, T and G tilt it, and while M is held it follows
// the pointer (the pointer alone belongs to the UI and the 3-D objects).
class VirtualCameraKeys : public System {
  public:
    // Keeps a reference to the UI system, so this object has to be destroyed before it; the
    // destructor of AppServices resets keys_ ahead of ui_ for that reason.
    VirtualCameraKeys(Engine& engine, const UiSystem& ui) : engine_(engine), ui_(ui) {
        engine_.AddSystem(this);
    }
    ~VirtualCameraKeys() override {
        // The engine may already be gone or replaced by another one, and then engine_ must not be
        // used. Comparing addresses first avoids touching it.
        if (Engine::Exists() && &Engine::Get() == &engine_) engine_.RemoveSystem(this);
    }
    void PreUpdate() override {
        auto* rt = ArRuntime::Instance();
        // With the scripted backend the cast gives null, and a live backend may have no virtual
        // camera; in both cases the keys do nothing.
        auto* live = rt ? dynamic_cast<LiveBackend*>(&rt->Backend()) : nullptr;
        VirtualCamera* vc = live ? live->Virtual() : nullptr;
        if (!vc) return;
        for (int d = 0; d <= 9; ++d) {
            // Relies on Digit0 to Digit9 being consecutive values in Key.
            const Key k = static_cast<Key>(static_cast<int>(Key::Digit0) + d);
            if (!Input::KeyDown(k)) continue;
            // Digit 3 gives "target1_03", while digit 0 stands for ten and gives "target1_10",
            // which needs no padding zero.
            const int number = d == 0 ? 10 : d;
            const std::string name =
                (number < 10 ? "target1_0" : "target1_") + std::to_string(number);
            Toggle(*vc, name);
        }
        if (Input::KeyDown(Key::P)) Toggle(*vc, "puzzle");
        // An open dropdown list has the arrows.
        if (!last_.empty() && vc->IsShown(last_) && !ui_.OpenDropdown()) {
            auto p = vc->Placement(last_);
            if (p) {
                // Opposite keys cancel out, and MoveCard is called only when something is left to
                // change. The steps are fixed amounts per PreUpdate call.
                double dx = 0, dy = 0, tilt = 0;
                if (Input::KeyHeld(Key::Left)) dx -= 0.02;
                if (Input::KeyHeld(Key::Right)) dx += 0.02;
                if (Input::KeyHeld(Key::Up)) dy -= 0.02;
                if (Input::KeyHeld(Key::Down)) dy += 0.02;
                if (Input::KeyHeld(Key::T)) tilt += 1.0;
                if (Input::KeyHeld(Key::G)) tilt -= 1.0;
                if (dx != 0 || dy != 0 || tilt != 0)
                    vc->MoveCard(last_, p->x + dx, p->y + dy, p->tiltDegrees + tilt);
            }
            if (Input::KeyHeld(Key::M)) {
                const glm::vec2 pos = Input::PointerPosition();
                // Scales the pointer to a 640 by 480 picture and flips y, since screen y grows
                // upward and picture y downward. On a 1280 by 720 screen the pointer (640, 540)
                // becomes (320, 120).
                const float sx = 640.0f / static_cast<float>(Screen::Width());
                const float sy = 480.0f / static_cast<float>(Screen::Height());
                vc->DragTo(pos.x * sx, (static_cast<float>(Screen::Height()) - pos.y) * sy);
            }
        }
    }

  private:
    // Hiding a card leaves last_ alone, so after hiding some other card the arrows still move the
    // one shown most recently.
    void Toggle(VirtualCamera& vc, const std::string& name) {
        if (vc.IsShown(name)) {
            vc.HideCard(name);
        } else {
            vc.ShowCard(name);
            last_ = name;
        }
    }
    Engine& engine_;
    const UiSystem& ui_;
    std::string last_;
};

// The keys an open dropdown list scrolls with.
const std::pair<Key, UiKey> kListKeys[] = {
    {Key::Up, UiKey::Up},         {Key::Down, UiKey::Down},
    {Key::PageUp, UiKey::PageUp}, {Key::PageDown, UiKey::PageDown},
    {Key::Home, UiKey::Home},     {Key::End, UiKey::End}};

// A node counts as within itself, and a null inner gives false.
bool Within(const Node* inner, const Node* outer) {
    for (const Node* x = inner; x; x = x->Parent())
        if (x == outer) return true;
    return false;
}

// The control of type T on n, or none with the reason in err.
template <class T>
T* ControlOn(Node& n, const char* kind, std::string& err) {
    // err is written only on failure, so a caller can pass on its own string without clearing it.
    T* c = n.GetComponent<T>();
    if (!c) err = "\"" + n.Path() + "\" is not a " + kind;
    return c;
}

bool Shown(Node& n, std::string& err) {
    if (n.ActiveInHierarchy()) return true;
    err = "\"" + n.Path() + "\" is not active";
    return false;
}

// The right and top edges are outside: on a 1280 wide screen x = 1279.5 is on screen and x = 1280
// is not.
bool OnScreen(glm::vec2 p) {
    return p.x >= 0 && p.y >= 0 && p.x < static_cast<float>(Screen::Width()) &&
           p.y < static_cast<float>(Screen::Height());
}

}  // namespace

// Turns a camera spec into a backend: "scripted" selects the scripted tracker, and other specs go
// to LiveBackend, with the virtual camera as the fallback. An empty spec is resolved first, so the
// later tests see a real choice.
std::unique_ptr<ArBackend> AppServices::MakeArBackend(std::string spec, bool headless) {
    if (spec.empty()) {
        // A webcam when there is one; headless runs never grab a real device.
        struct stat st;
        // stat only tells that the device path exists. Whether the camera really opens is settled
        // by the Open call below, which can still fall back to "virtual".
        spec = (!headless && ::stat("/dev/video0", &st) == 0) ? "0" : "virtual";
    }
    if (spec == "scripted") return std::make_unique<ScriptedBackend>();
    auto live = std::make_unique<LiveBackend>(spec);
    // A webcam that is not there or a video that cannot be read: the virtual camera instead,
    // so the child still sees the cards.
    if (spec != "virtual" && !(live->Ok() && live->Open())) {
        Log::Warning("camera \"" + spec + "\" is not usable; using the virtual camera");
        live = std::make_unique<LiveBackend>("virtual");
    }
    return live;
}

// The order matters: the key system and the input handler need ui_, and the display takes the UI
// and the tracker, so those come first. A failing display is logged and leaves the other services
// running.
AppServices::AppServices(Engine& engine, const AppServicesOptions& options) : engine_(engine) {
    LinkInput();
    LinkDisplay();  // the drawing components exist in scenes even without a window
    LinkCapture();
    input_ = std::make_unique<InputSystem>(engine);
    physics_ = std::make_unique<PhysicsSystem>(engine);
    ui_ = std::make_unique<UiSystem>(engine);
    sound_ = std::make_unique<SoundEngine>(engine, options.headless);
    ar_ = std::make_unique<ArRuntime>(engine, MakeArBackend(options.camera, options.headless));
    if (!options.record.empty()) {
        if (auto* live = dynamic_cast<LiveBackend*>(&ar_->Backend()))
            live->Record(options.record);
        else
            Log::Warning("--record needs a camera; the scripted tracker has no pictures");
    }
    keys_ = std::make_unique<VirtualCameraKeys>(engine, *ui_);
    // The handler captures the bare pointer, so it must be unset before ui_ is destroyed.
    UiSystem* ui = ui_.get();
    Input::SetUiHandler([ui](const PointerState& p) {
        UiPointer u;
        u.position = p.position;
        u.down = p.down;
        u.held = p.held;
        u.up = p.up;
        u.wheel = p.wheel.y;
        // The list keys are forwarded whether or not the pointer was taken. The return value
        // speaks for the pointer alone and tells Input whether the UI has used it up.
        const bool took = ui->HandlePointer(u);
        for (const auto& [key, uiKey] : kListKeys)
            if (Input::KeyDown(key)) ui->HandleKey(uiKey);
        return took;
    });
    // Done before the window is made, so automation works in runs without a display too.
    ConnectAutomation();
    if (options.display) {
        WindowOptions wo;
        wo.width = options.width;
        wo.height = options.height;
        wo.fullscreen = options.fullscreen;
        wo.headless = options.headless;
        wo.vsync = false;  // the scenes set their own frame rate
        // Shared by both Create calls, so the message below carries the reason of whichever one
        // failed.
        std::string error;
        window_ = Window::Create(wo, &error);
        if (window_) renderer_ = Renderer::Create(*window_, &error);
        if (renderer_)
            display_ =
                std::make_unique<DisplaySystem>(engine, window_.get(), *renderer_, *ui_, ar_.get());
        else
            Log::Error("no display: " + error + " (the app runs on without pictures)");
    }
}

// The display goes first because it was given the window, renderer, UI and tracker. Hooks, monkey
// binding and input handler are cleared next, while the objects they point to still exist. Leaving
// this to member destruction would let the services die before those callbacks are unset.
AppServices::~AppServices() {
    display_.reset();
    renderer_.reset();
    window_.reset();
    Automation::Hooks() = AutomationHooks{};
    AddMonkeyCommand(nullptr);
    Input::SetUiHandler(nullptr);
    keys_.reset();
    ar_.reset();
    sound_.reset();
    ui_.reset();
    physics_.reset();
    input_.reset();
}

// A UI rectangle takes precedence over the camera projection. On false, out is left unset. True
// does not promise a point inside the screen, so callers that press have to check that with
// Reachable.
bool AppServices::ScreenPointOf(Node& node, glm::vec2& out) {
    if (auto r = ui_->ScreenRectOf(&node)) {
        // A finger presses what shows: the part of the rectangle on the screen.
        const glm::vec2 screen(static_cast<float>(Screen::Width()),
                               static_cast<float>(Screen::Height()));
        const glm::vec2 lo = glm::clamp(r->min, glm::vec2(0.0f), screen);
        const glm::vec2 hi = glm::clamp(r->max, glm::vec2(0.0f), screen);
        // A rectangle from x = 1200 to 1400 on a 1280 wide screen is pressed at 1240, not at its
        // true centre 1300, which is outside. When nothing of it shows, the true centre is
        // returned, and Reachable then reports it as off screen.
        out = (lo.x < hi.x && lo.y < hi.y) ? (lo + hi) * 0.5f : r->Center();
        return true;
    }
    if (Camera* cam = Camera::Main()) {
        const glm::vec3 p = cam->WorldToScreenPoint(node.WorldPosition());
        // A depth of zero or less means that the node is not in front of the camera, where a
        // projected x and y would be meaningless.
        if (p.z <= 0) return false;
        out = {p.x, p.y};
        return true;
    }
    return false;
}

// Call it with a point from a current layout. Nodes without a UI rectangle get just the screen
// test; whether something lies over them is not examined here.
bool AppServices::Reachable(Node& node, glm::vec2 p, std::string& err) {
    if (!OnScreen(p)) {
        err = "\"" + node.Path() + "\" is off screen";
        return false;
    }
    // A finger would press whatever lies on top: say so rather than press something else.
    if (ui_->ScreenRectOf(&node)) {
        Node* top = ui_->ControlAt(p);
        // Either nesting is accepted: the hit control may be a part of the node, or the node may
        // be a label inside the control that takes the press. No control at the point is fine as
        // well.
        if (top && !Within(top, &node) && !Within(&node, top)) {
            err = "\"" + node.Path() + "\" is covered by \"" + top->Path() + "\"";
            return false;
        }
    }
    return true;
}

// Press and release fall in separate frames, so the scene gets a frame with the finger down. The
// move goes first to put the pointer at p before the press. Each tap advances the engine by two
// frames.
void AppServices::Tap(glm::vec2 p) {
    Input::Push({InputEventType::PointerMove, p});
    Input::Push({InputEventType::PointerDown, p});
    engine_.RunFrame();
    Input::Push({InputEventType::PointerUp, p});
    engine_.RunFrame();
}

// Runs frames + 2 engine frames: one for the press, one for each move, one for the release.
void AppServices::Drag(glm::vec2 a, glm::vec2 b, int frames) {
    Hold(a, b, frames);
    Release();
}

// Moves in equal steps after the press frame. From x = 100 to 200 in 4 frames the finger passes
// 125, 150 and 175 and ends at 200. With frames at 0 no move is sent, and b reaches the input only
// with the release.
void AppServices::Hold(glm::vec2 a, glm::vec2 b, int frames) {
    Input::Push({InputEventType::PointerMove, a});
    Input::Push({InputEventType::PointerDown, a});
    engine_.RunFrame();
    for (int i = 1; i <= frames; ++i) {
        const float t = static_cast<float>(i) / static_cast<float>(frames);
        Input::Push({InputEventType::PointerMove, a + (b - a) * t});
        engine_.RunFrame();
    }
    // Recorded once the frames have run. It blocks further presses through the hooks and tells
    // Release where to lift the finger.
    held_ = b;
}

bool AppServices::Release() {
    if (!held_) return false;
    Input::Push({InputEventType::PointerUp, *held_});
    // Cleared before the frame runs, so code reacting to the release already finds the finger
    // free.
    held_.reset();
    engine_.RunFrame();
    return true;
}

void AppServices::Look() {
    // What a `call` changed since the last frame shows before anyone can press it.
    ui_->Layout();
}

// The checks run from cheap to specific and the first failure sets err; nothing is pressed unless
// all pass. True means the tap was sent, not that the node reacted to it.
bool AppServices::TapNode(Node& n, std::string& err) {
    Look();
    if (!Shown(n, err)) return false;
    glm::vec2 p;
    if (!ScreenPointOf(n, p)) {
        err = "\"" + n.Path() + "\" is not on screen";
        return false;
    }
    if (!Reachable(n, p, err)) return false;
    Tap(p);
    return true;
}

// Opens the list with a tap on the dropdown and taps the item, first scrolling the list with
// the finger while the item is out of view.
bool AppServices::Select(Node& n, int index, std::string& err) {
    auto* d = ControlOn<Dropdown>(n, "dropdown", err);
    if (!d) return false;
    Look();
    const int count = static_cast<int>(d->options.size());
    if (index < 0 || index >= count) {
        err = "\"" + n.Path() + "\" has no item " + std::to_string(index) + " (it has " +
              std::to_string(count) + ")";
        return false;
    }
    // A list this dropdown already has open is used as it stands; otherwise the tap has to open
    // it, which is checked since TapNode cannot tell.
    if (ui_->OpenDropdown() != d) {
        if (!TapNode(n, err)) return false;
        if (ui_->OpenDropdown() != d) {
            err = "tapping \"" + n.Path() + "\" did not open its list";
            return false;
        }
    }
    if (!ScrollListTo(index, err)) {
        // Closes the list on failure, so it does not stay open over the controls that later
        // commands want to press.
        ui_->SetOpenDropdown(nullptr);
        return false;
    }
    // ScrollListTo returned true only with a visible rectangle for this item, and no frame has run
    // since, so the result can be dereferenced.
    const glm::vec2 p = ui_->DropdownVisibleItemRect(index)->Center();
    if (!Reachable(n, p, err)) return false;
    Tap(p);
    // Reads the choice back, as the tap may have gone through without changing the value.
    if (d->GetValue() != index) {
        err = "tapping item " + std::to_string(index) + " of \"" + n.Path() +
              "\" did not choose it (it shows item " + std::to_string(d->GetValue()) + ")";
        return false;
    }
    return true;
}

// Needs an open list. It repeats finger strokes, measuring item and list again before each one,
// until enough of the item shows or a stroke no longer helps.
bool AppServices::ScrollListTo(int index, std::string& err) {
    // Enough of the item shows to be tapped on its own: most of it, or of the list if shorter.
    auto shownEnough = [&] {
        // An item 40 high in a list 200 high needs 24 showing. One 300 high could never show 180
        // in a shorter list of 100, so there the list's height counts and 60 is enough.
        auto item = ui_->DropdownItemRect(index);
        auto shown = ui_->DropdownVisibleItemRect(index);
        auto list = ui_->DropdownListRect();
        return item && shown && list &&
               shown->Size().y >= 0.6f * std::min(item->Size().y, list->Size().y);
    };
    for (std::size_t stroke = 0; !shownEnough(); ++stroke) {
        auto item = ui_->DropdownItemRect(index);
        auto list = ui_->DropdownListRect();
        // The number of strokes is bounded by the number of options, so a list that keeps moving
        // without ever showing the item cannot loop forever.
        if (!item || !list || stroke > ui_->OpenDropdown()->options.size()) {
            err = "item " + std::to_string(index) + " cannot be scrolled into view";
            return false;
        }
        // A stroke along the list from near one end: up brings later items, down earlier ones.
        const float h = list->Size().y;
        const float x = list->Center().x;
        // Positive when the item hangs below the list, negative when it is above. For a list from
        // y = 100 to 300 and an item from 20 to 60, need is 80: the finger starts at 120 and moves
        // up to 200.
        const float need =
            item->min.y < list->min.y ? list->min.y - item->min.y : -(item->max.y - list->max.y);
        // A stroke starts a tenth of the height from one end and covers at most eight tenths, so
        // it ends inside the list as well.
        const float move = std::clamp(need, -0.8f * h, 0.8f * h);
        const float from = move > 0 ? list->min.y + 0.1f * h : list->max.y - 0.1f * h;
        const float before = item->min.y;
        Drag({x, from}, {x, from + move}, 8);
        // The exact comparison is meant: an item that did not move at all shows that the list will
        // go no further. The stroke may also have closed the list, which is tested first because
        // the rectangle is then not to be relied on.
        if (!ui_->OpenDropdown() || ui_->DropdownItemRect(index)->min.y == before) {
            err = "item " + std::to_string(index) + " does not scroll into view";
            return false;
        }
    }
    return true;
}

// Presses the slider's handle (its value's place on the track when it has none) and drags it
// to where the value lies.
bool AppServices::Slide(Node& n, float value, std::string& err) {
    auto* s = ControlOn<Slider>(n, "slider", err);
    Look();
    if (!s || !Shown(n, err)) return false;
    const auto track = ui_->ScreenRectOf(&n);
    // The width is a divisor further down, so an empty track must stop here.
    if (!track || track->Size().x <= 0) {
        err = "\"" + n.Path() + "\" is not on screen";
        return false;
    }
    const float w = track->Size().x;
    const float y = track->Center().y;
    glm::vec2 grab{track->min.x + s->NormalizedValue() * w, y};
    if (UiRect* handle = s->handleRect.Get())
        if (auto r = ui_->ScreenRectOf(handle->GetNode())) grab = r->Center();
    // Inside the track, which ends just before its right edge.
    grab.x = std::clamp(grab.x, track->min.x, track->max.x - 0.5f);
    if (!Reachable(n, grab, err)) return false;

    // minValue may be larger than maxValue, while std::clamp needs its bounds in order. The signed
    // range below keeps the direction: from 10 to 0, the value 4 lies at (4 - 10) / -10 = 0.6 of
    // the track.
    const float lo = std::min(s->minValue, s->maxValue), hi = std::max(s->minValue, s->maxValue);
    float expected = std::clamp(value, lo, hi);
    if (s->wholeNumbers) expected = std::round(expected);
    const float range = s->maxValue - s->minValue;
    const float t = range != 0 ? (expected - s->minValue) / range : 0.0f;
    const glm::vec2 to{track->min.x + t * w, y};
    // The right edge itself is allowed, so the end of a track as wide as the screen can still be
    // reached.
    if (to.x < 0 || to.x > static_cast<float>(Screen::Width())) {
        err = "the place of " + FormatFloat(value, 3) + " on \"" + n.Path() + "\" is off screen";
        return false;
    }
    Drag(grab, to, 10);
    // The drag can be no finer than the screen: a range of 100 on a track 200 wide gives 0.5 per
    // unit of width, and that much deviation is accepted. Whole numbers may be off by at most a
    // half, so a neighbouring number fails.
    const float tolerance = s->wholeNumbers ? 0.5f : std::abs(range) / w;
    if (std::abs(s->GetValue() - expected) > tolerance) {
        err = "\"" + n.Path() + "\" did not follow the drag (it reads " +
              FormatFloat(s->GetValue(), 3) + ")";
        return false;
    }
    return true;
}

// Fills the hooks with lambdas that use this object; the destructor replaces them all with empty
// ones.
void AppServices::ConnectAutomation() {
    auto& h = Automation::Hooks();
    // One finger: what presses anew waits for a held one's release.
    auto free = [this](std::string& err) {
        if (!held_) return true;
        err = "a finger is held (release it first)";
        return false;
    };
    // free is captured by value here and below, because the local lambda is gone by the time a
    // hook runs.
    h.tap = [this, free](Node& n, std::string& err) { return free(err) && TapNode(n, err); };
    // drag, and hold (its first half): from the first node's place on screen to the second's.
    auto pressAndMove = [this, free](bool release) {
        return [this, free, release](Node& from, Node& to, int frames, std::string& err) {
            glm::vec2 a, b;
            if (!free(err)) return false;
            // Both points are taken before the press, so a target that moves during the drag is
            // not followed.
            if (!ScreenPointOf(from, a) || !ScreenPointOf(to, b)) {
                err = "the ends are not on screen";
                return false;
            }
            Hold(a, b, frames);
            if (release) Release();
            return true;
        };
    };
    h.drag = pressAndMove(true);
    h.hold = pressAndMove(false);
    h.release = [this](std::string& err) {
        if (Release()) return true;
        err = "no finger is held";
        return false;
    };
    h.select = [this, free](Node& n, int index, std::string& err) {
        return free(err) && Select(n, index, err);
    };
    h.slide = [this, free](Node& n, float v, std::string& err) {
        return free(err) && Slide(n, v, err);
    };
    // Back is sent as Escape. Press and release are pushed together and no frame is run here,
    // unlike in Tap.
    h.keyBack = [] {
        Input::Push(InputEvent::KeyDown(Key::Escape));
        Input::Push(InputEvent::KeyUp(Key::Escape));
    };
    h.app = [](bool paused) {
        Input::Push({paused ? InputEventType::AppPaused : InputEventType::AppResumed, {}});
    };
    h.audioPlaying = [] { return Audio::PlayingIds(); };
    // A node with several of these components gets one entry for each.
    h.inspectors.push_back([](Node& n, nlohmann::json& o) {
        if (auto* t = n.GetComponent<Text>()) o["text"] = t->GetText();
        if (auto* i = n.GetComponent<Image>()) o["fill"] = i->GetFillAmount();
        if (auto* s = n.GetComponent<Slider>()) o["value"] = s->GetValue();
        if (auto* d = n.GetComponent<Dropdown>()) o["index"] = d->GetValue();
    });
    h.counters.push_back([this](nlohmann::json& j) {
        j["tweens"] = engine_.Tweens().Count();
        AudioSystem& audio = sound_->Catalogues();
        j["audioObjects"] = audio.Objects().size();
        j["audioPlaying"] = audio.PlayingObjects().size();
        j["catalogues"] = audio.Catalogues().size();
        // There may be no audio output, and then the voices count as 0.
        j["voices"] = sound_->Output() ? sound_->Output()->GetMixer().ActiveVoices() : 0;
        std::size_t effects = 0, playing = 0, particles = 0;
        for (auto* p : engine_.FindComponents<ParticleEffect>(true)) {
            ++effects;
            if (p->IsPlaying()) ++playing;
            // An effect may have no particle system; it still counts as an effect but adds no
            // particles.
            if (p->System()) particles += static_cast<std::size_t>(p->System()->Count());
        }
        j["particleEffects"] = effects;
        j["particleEffectsPlaying"] = playing;
        j["particles"] = particles;
        // These totals belong to the process, not to this object, so they add up over several
        // monkey runs.
        const MonkeyCounts& m = Monkey::Totals();
        j["monkey"] = {
            {"taps", m.taps}, {"drags", m.drags}, {"cards", m.cards}, {"backs", m.backs}};
    });
    AddMonkeyCommand(this);
}

}  // namespace zv
