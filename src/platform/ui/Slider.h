#pragma once
// A horizontal slider. Its node's rectangle is the track; pressing on it and dragging sets the
// value from the pointer's x. The fill and handle rectangles (optional) follow the value.
#include "platform/core/Component.h"
#include "platform/core/Event.h"
#include "platform/ui/UiRect.h"

namespace zv {

class Slider : public Component {
    ZV_COMPONENT(Slider)
  public:
    float minValue = 0.0f;
    float maxValue = 1.0f;
    float value = 0.0f;
    bool wholeNumbers = false;
    bool interactable = true;
    Event<float> onValueChanged;
    Ref<UiRect> fillRect;    // stretched from the left edge to the value
    Ref<UiRect> handleRect;  // centred on the value

    // Raises onValueChanged when the (clamped) value changes.
    void SetValue(float v);
    void SetValueWithoutNotify(float v);
    float GetValue() const { return value; }
    float NormalizedValue() const;
    void SetNormalizedValue(float t);
    // Puts the fill and handle rectangles at the current value.
    void UpdateVisuals();

  private:
    float Clamp(float v) const;
};

}  // namespace zv
