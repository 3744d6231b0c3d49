#pragma once
// Touch interactions with 3-D objects: turning an object by dragging across it, a 3-D object
// acting as a button, and short-lived effects that remove themselves; and the device back
// key acting as an activity's Back button.
#include "platform/core/Component.h"
#include "platform/core/Event.h"

namespace zivrel {

class RotateObject : public zv::Component {
    ZV_COMPONENT(RotateObject)
  public:
    void OnPointerDrag() override;

  private:
    float rotSpeed = -5.0f;
};

class ButtonHander : public zv::Component {
    ZV_COMPONENT(ButtonHander)
  public:
    zv::Event<> OnClick;
    void OnPointerDown() override { OnClick.Invoke(); }
};

// On an activity's Back button: the back key (Escape on the desktop) presses it as a tap
// would, so it does whatever the button does, and nothing while the button is hidden.
class BackKeyButton : public zv::Component {
    ZV_COMPONENT(BackKeyButton)
  public:
    void Update() override;
};

class DestroyParticles : public zv::Component {
    ZV_COMPONENT(DestroyParticles)
  public:
    void Start() override { CallLater("DestroyNowOp", 2.0); }
    void DestroyNowOp();
};

}  // namespace zivrel
