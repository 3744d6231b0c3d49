/*
 * Derives a canvas's scale and its rectangle from the current screen size, which is read again on
 * each call, so that a resized screen needs no extra step here.
 */
#include "platform/ui/Canvas.h"

#include "platform/base/Screen.h"
#include "platform/core/Registry.h"

namespace zv {

namespace {
glm::vec2 ScreenSize() {
    return {static_cast<float>(Screen::Width()), static_cast<float>(Screen::Height())};
}
}  // namespace

float Canvas::ScaleFactor() const {
    return Scaler().ScaleFactor(ScreenSize());
}

Rect2 Canvas::CanvasRect() const {
    return Scaler().CanvasRect(ScreenSize());
}

void LinkUiCanvas() {}

// clang-format off
ZV_REGISTER(Canvas,
    ZV_FIELD(referenceResolution)
    ZV_FIELD(matchWidthOrHeight)
    ZV_FIELD(sortingOrder))
// clang-format on

}  // namespace zv
