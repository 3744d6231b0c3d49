#pragma once
// The layout rectangle of a UI node. The UI system places it in its parent's rectangle every
// frame and records where it ended up, in canvas units and in screen pixels.
//
// The node's local position mirrors the rectangle: after layout it holds the pivot relative to
// the parent rectangle's pivot (canvas units), and moving the node (a tween, say) moves the
// rectangle by the same amount at the next layout pass. The node's scale scales the rectangle
// and everything below it about its pivot, on screen only: layout itself ignores scale.
#include <glm/vec2.hpp>

#include "platform/core/Component.h"
#include "platform/text/LayoutRect.h"

namespace zv {

class UiRect : public Component {
    ZV_COMPONENT(UiRect)
  public:
    LayoutRect rect;
    float alpha = 1.0f;         // multiplied down the hierarchy
    bool clipChildren = false;  // nothing of this node or below draws outside it

    // Shifts the rectangle's local position (+y moves it up).
    void MoveLocalPosition(float dx, float dy);
    void MoveLocalPosition(glm::vec2 delta) { MoveLocalPosition(delta.x, delta.y); }

    // Places the rectangle at once, so the node's local position is right from the start
    // (a tween started in the same frame starts from there).
    void OnCreate() override;

    // Results of the latest layout (of this node or its chain).
    bool LaidOut() const { return laidOut_; }
    const Rect2& CanvasRect() const { return canvasRect_; }  // canvas units, canvas origin
    const Rect2& ScreenRect() const { return screenRect_; }  // pixels, origin bottom-left
    glm::vec2 LocalPosition() const { return localPosition_; }
    float EffectiveAlpha() const { return effectiveAlpha_; }

    // Set by the UI system.
    void SetLayoutInternal(const Rect2& canvasRect, const Rect2& screenRect, glm::vec2 local,
                           float alpha);
    bool nodeSynced_ = false;
    glm::vec2 nodeWritten_{0};

  private:
    bool laidOut_ = false;
    Rect2 canvasRect_;
    Rect2 screenRect_;
    glm::vec2 localPosition_{0};
    float effectiveAlpha_ = 1.0f;
};

}  // namespace zv
