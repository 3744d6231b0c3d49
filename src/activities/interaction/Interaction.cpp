/*
 * Turns drags, the back key and a timer into actions on the node that carries the component: it is
 * rotated, its button is clicked, or it is destroyed.
 */
#include "activities/interaction/Interaction.h"

#include <cmath>

#include "platform/core/Engine.h"
#include "platform/core/Registry.h"
#include "platform/input/Input.h"
#include "platform/ui/Button.h"
#include "shell/GrownUpGate.h"

namespace zivrel {

void RotateObject::OnPointerDrag() {
    if (zv::Input::TouchCount() > 1) return;  // two fingers do not turn it
    // The larger movement wins and a tie goes to the horizontal one, so each call turns the object
    // about a single world axis, never two.
    const float v = zv::Input::GetAxis("Mouse Y");
    const float h = zv::Input::GetAxis("Mouse X");
    if (std::abs(v) > std::abs(h))
        node().Rotate({-v * rotSpeed, 0, 0}, zv::Space::World);
    else
        node().Rotate({0, h * rotSpeed, 0}, zv::Space::World);
}

void BackKeyButton::Update() {
    if (!zv::Input::BackPressed()) return;
    // An open grown-up gate is what the key leaves first.
    if (GrownUpGate* gate = GrownUpGate::OpenGate()) {
        gate->Close();
        return;
    }
    if (auto* button = node().GetComponent<zv::Button>()) button->Click();
}

void DestroyParticles::DestroyNowOp() {
    zv::Destroy(GetNode());
}

ZV_REGISTER(RotateObject, )
ZV_REGISTER(ButtonHander, ZV_FIELD(OnClick))
ZV_REGISTER(BackKeyButton, )
ZV_REGISTER(DestroyParticles, ZV_OP(DestroyNowOp))

}  // namespace zivrel
