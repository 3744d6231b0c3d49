#pragma once
// Touch interactions with 3-D objects: turning an object by dragging across it, a 3-D object
// acting as a button, and short-lived effects that remove themselves.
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

class DestroyParticles : public zv::Component {
    ZV_COMPONENT(DestroyParticles)
  public:
    void Start() override { CallLater("DestroyNowOp", 2.0); }
    void DestroyNowOp();
};

}  // namespace zivrel
