/*
 * Turns queued input into application state changes and pointer callbacks on scene nodes.
 * BeginFrame handles the app events first, then asks the UI hook once and replays the frame's
 * pointer transitions in order through Press and Release. Those two share pressed_ and
 * uiOwnsPress_, which carry a press from one frame to the next.
 */
#include "platform/input/InputSystem.h"

#include <vector>

#include "platform/core/Camera.h"
#include "platform/core/Component.h"
#include "platform/physics/Physics.h"

namespace zv {

InputSystem::InputSystem(Engine& engine) : engine_(&engine) {
    Input::Reset();
    engine.AddSystem(this);
}

InputSystem::~InputSystem() {
    // The engine may be gone already (it does not own its systems).
    if (Engine::Exists() && &Engine::Get() == engine_) engine_->RemoveSystem(this);
}

template <class F>
void InputSystem::Notify(Node& node, F&& call) {
    // The pointers are copied first, so a callback that adds a component cannot upset the
    // iteration. The node is looked at again before each call, since an earlier callback may have
    // destroyed it.
    std::vector<Component*> comps;
    for (auto& c : node.Components()) comps.push_back(c.get());
    for (Component* c : comps) {
        if (!node.IsAlive()) return;
        if (c->IsAlive() && c->enableNotified_ && c->IsActiveAndEnabled()) call(*c);
    }
}

void InputSystem::BeginFrame() {
    for (InputEventType e : Input::BeginFrame()) {
        if (e == InputEventType::AppPaused)
            engine_->SetApplicationPaused(true);
        else if (e == InputEventType::AppResumed)
            engine_->SetApplicationPaused(false);
        else if (e == InputEventType::Quit)
            engine_->Quit();
    }

    const PointerState& p = Input::Pointer();
    const bool uiTook = Input::UiHandler() ? Input::UiHandler()(p) : false;
    bool pressedNow = false;
    for (const Input::Transition& t : Input::PointerTransitions()) {
        if (t.down) {
            pressedNow = true;
            uiOwnsPress_ = uiTook;
            if (!uiTook) Press(t.position);
        } else {
            Release();
        }
    }
    if (!pressedNow && p.held)
        if (Node* n = pressed_.Get()) Notify(*n, [](Component& c) { c.OnPointerDrag(); });
}

void InputSystem::Press(glm::vec2 position) {
    // Dropping the old node first keeps a press that hits nothing from sending drags to it.
    pressed_.Reset();
    Camera* cam = Camera::Main();
    if (!cam) return;
    auto hit = Physics::Raycast(cam->ScreenPointToRay(position));
    if (!hit) return;
    pressed_ = hit->node;
    Notify(*hit->node, [](Component& c) { c.OnPointerDown(); });
}

void InputSystem::Release() {
    uiOwnsPress_ = false;
    Node* n = pressed_.Get();
    // Cleared before the callbacks run, so PressedNode() is already null inside OnPointerUp.
    pressed_.Reset();
    if (n) Notify(*n, [](Component& c) { c.OnPointerUp(); });
}

}  // namespace zv
