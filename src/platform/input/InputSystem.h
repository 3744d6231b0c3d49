#pragma once
// The engine side of input. In BeginFrame it applies the queued events (Input::BeginFrame),
// passes app pause/resume to Engine::SetApplicationPaused and quit to Engine::Quit, then routes
// the pointer:
//   1. the UI hook (Input::SetUiHandler), when set, sees the pointer state every frame; if it
//      returns true in the frame of a press, the whole press (until release) is the UI's;
//   2. otherwise the press casts a ray from Camera::Main() through the pointer against all
//      colliders (triggers included); the enabled components of the hit node get
//      OnPointerDown, then OnPointerDrag every frame after the press while it is held (moving
//      or not), and OnPointerUp on release wherever the pointer is.
// A press and a release in the same frame give down then up, without a drag.
#include "platform/core/Engine.h"
#include "platform/core/Object.h"
#include "platform/input/Input.h"

namespace zv {

class InputSystem : public System {
  public:
    // Joins the engine's frame (and resets Input); leaves it when destroyed.
    explicit InputSystem(Engine& engine);
    ~InputSystem() override;
    InputSystem(const InputSystem&) = delete;
    InputSystem& operator=(const InputSystem&) = delete;

    void BeginFrame() override;

    // The node holding the current press, if a 3-D node took it.
    Node* PressedNode() const { return pressed_.Get(); }
    bool PressOwnedByUi() const { return uiOwnsPress_; }

  private:
    void Press(glm::vec2 position);
    void Release();
    template <class F>
    void Notify(Node& node, F&& call);

    Engine* engine_;
    Ref<Node> pressed_;
    bool uiOwnsPress_ = false;
};

}  // namespace zv
