#include "platform/ui/UiRect.h"

#include "platform/core/Registry.h"
#include "platform/ui/UiSystem.h"

namespace zv {

void UiRect::MoveLocalPosition(float dx, float dy) {
    zv::MoveLocalPosition(rect, {dx, dy});
}

void UiRect::OnCreate() {
    // A copy starts from its own rectangle, not from where the original was last written.
    nodeSynced_ = false;
    if (UiSystem* ui = UiSystem::Current()) ui->ScreenRectOf(GetNode());
}

void UiRect::SetLayoutInternal(const Rect2& canvasRect, const Rect2& screenRect, glm::vec2 local,
                               float alpha) {
    laidOut_ = true;
    canvasRect_ = canvasRect;
    screenRect_ = screenRect;
    localPosition_ = local;
    effectiveAlpha_ = alpha;
}

void LinkUiRect() {}

// clang-format off
ZV_RECORD(LayoutRect,
    ZV_FIELD(anchorMin)
    ZV_FIELD(anchorMax)
    ZV_FIELD(pivot)
    ZV_FIELD(anchoredPosition)
    ZV_FIELD(sizeDelta))
// clang-format on
ZV_REGISTER(UiRect, ZV_FIELD(rect) ZV_FIELD(alpha) ZV_FIELD(clipChildren))

}  // namespace zv
