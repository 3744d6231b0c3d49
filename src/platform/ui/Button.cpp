/*
 * Raises a button's click event and picks its tint, both subject to the interactable flag.
 */
#include "platform/ui/Button.h"

#include "platform/core/Registry.h"

namespace zv {

void Button::Click() {
    if (interactable && IsActiveAndEnabled()) onClick.Invoke();
}

glm::vec4 Button::Tint() const {
    // Checked first, so a button disabled while held shows the disabled colour.
    if (!interactable) return disabledColor;
    return pressed_ ? pressedColor : normalColor;
}

void LinkUiButton() {}

// clang-format off
ZV_REGISTER(Button,
    ZV_FIELD(onClick)
    ZV_FIELD(interactable)
    ZV_FIELD(normalColor)
    ZV_FIELD(pressedColor)
    ZV_FIELD(disabledColor)
    ZV_OP(SetInteractable)
    ZV_OP(Click))
// clang-format on

}  // namespace zv
