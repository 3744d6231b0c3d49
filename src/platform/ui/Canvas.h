#pragma once
// A screen-space overlay: the root of a UI tree, scaled from its reference resolution to the
// screen. Canvases draw in increasing sortingOrder.
#include <glm/vec2.hpp>

#include "platform/core/Component.h"
#include "platform/text/LayoutRect.h"

namespace zv {

class Canvas : public Component {
    ZV_COMPONENT(Canvas)
  public:
    glm::vec2 referenceResolution{1280, 720};
    float matchWidthOrHeight = 0.5f;  // 0 follows the width, 1 the height
    int sortingOrder = 0;

    CanvasScaler Scaler() const { return {referenceResolution, matchWidthOrHeight}; }
    // For the current zv::Screen size.
    float ScaleFactor() const;
    Rect2 CanvasRect() const;  // (0, 0)-(canvas size) in canvas units
};

}  // namespace zv
