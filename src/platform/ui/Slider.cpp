/*
 * Holds a value within the slider's range and places the fill and handle by it. Each setter
 * clamps, stores and calls UpdateVisuals; SetValue also raises the event, last, so that listeners
 * find the visuals up to date.
 */
#include "platform/ui/Slider.h"

#include <algorithm>
#include <cmath>

#include "platform/core/Registry.h"

namespace zv {

float Slider::Clamp(float v) const {
    // The limits may be given in reverse, while std::clamp needs the lower one first.
    const float lo = std::min(minValue, maxValue);
    const float hi = std::max(minValue, maxValue);
    v = std::clamp(v, lo, hi);
    return wholeNumbers ? std::round(v) : v;
}

void Slider::SetValue(float v) {
    v = Clamp(v);
    if (v == value) return;
    value = v;
    UpdateVisuals();
    onValueChanged.Invoke(value);
}

void Slider::SetValueWithoutNotify(float v) {
    value = Clamp(v);
    UpdateVisuals();
}

float Slider::NormalizedValue() const {
    // An empty range would divide by zero below.
    if (maxValue == minValue) return 0.0f;
    // Reversed limits work too: from 10 to 0, a value of 2.5 gives -7.5 / -10 = 0.75.
    return std::clamp((Clamp(value) - minValue) / (maxValue - minValue), 0.0f, 1.0f);
}

void Slider::SetNormalizedValue(float t) {
    SetValue(minValue + std::clamp(t, 0.0f, 1.0f) * (maxValue - minValue));
}

void Slider::UpdateVisuals() {
    const float t = NormalizedValue();
    if (UiRect* fill = fillRect.Get()) {
        fill->rect.anchorMin.x = 0.0f;
        fill->rect.anchorMax.x = t;
    }
    if (UiRect* handle = handleRect.Get()) {
        handle->rect.anchorMin.x = t;
        handle->rect.anchorMax.x = t;
    }
}

void LinkUiSlider() {}

// clang-format off
ZV_REGISTER(Slider,
    ZV_FIELD(minValue)
    ZV_FIELD(maxValue)
    ZV_FIELD(value)
    ZV_FIELD(wholeNumbers)
    ZV_FIELD(interactable)
    ZV_FIELD(onValueChanged)
    ZV_FIELD(fillRect)
    ZV_FIELD(handleRect)
    ZV_OP(SetValue)
    ZV_OP(SetValueWithoutNotify))
// clang-format on

}  // namespace zv
