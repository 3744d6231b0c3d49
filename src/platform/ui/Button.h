#pragma once
// A clickable control: a press and a release over the same button raise onClick. The
// colour of the Image or RawImage on the same node is tinted by the button's state.
#include <glm/vec4.hpp>

#include "platform/core/Component.h"
#include "platform/core/Event.h"

namespace zv {

class Button : public Component {
    ZV_COMPONENT(Button)
  public:
    Event<> onClick;
    bool interactable = true;
    glm::vec4 normalColor{1.0f};
    glm::vec4 pressedColor{0.78f, 0.78f, 0.78f, 1.0f};
    glm::vec4 disabledColor{0.78f, 0.78f, 0.78f, 0.5f};

    void SetInteractable(bool on) { interactable = on; }
    // Raises onClick as a release over the button would (when interactable).
    void Click();

    glm::vec4 Tint() const;
    bool Pressed() const { return pressed_; }
    void SetPressedInternal(bool p) { pressed_ = p; }

  private:
    bool pressed_ = false;
};

}  // namespace zv
