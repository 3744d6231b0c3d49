/*
 * Resolves anchored rectangles against a parent and supplies the preset anchors, pivots and canvas
 * scale that feed them. AnchorArea is the base of the geometry: RectSize and LocalPosition each
 * build on it, and ComputeRect joins those two. Results are computed afresh from the parent passed
 * in, so a parent's rectangle must be known before its children's. The canvas scaler gives the
 * root of that chain.
 */
#include "platform/text/LayoutRect.h"

#include <algorithm>
#include <cmath>

namespace zv {

Rect2 AnchorArea(const LayoutRect& rect, const Rect2& parent) {
    const glm::vec2 size = parent.Size();
    return {parent.min + rect.anchorMin * size, parent.min + rect.anchorMax * size};
}

glm::vec2 RectSize(const LayoutRect& rect, const Rect2& parent) {
    // A negative delta insets: on an axis stretched over 800 units, -20 gives a size of 780.
    return AnchorArea(rect, parent).Size() + rect.sizeDelta;
}

glm::vec2 LocalPosition(const LayoutRect& rect, const Rect2& parent) {
    const Rect2 area = AnchorArea(rect, parent);
    const glm::vec2 reference = area.min + rect.pivot * area.Size();
    return reference + rect.anchoredPosition;
}

Rect2 ComputeRect(const LayoutRect& rect, const Rect2& parent) {
    const glm::vec2 size = RectSize(rect, parent);
    // The pivot point is fixed first and the corner found by stepping back from it. With default
    // fields in an 800x600 parent at the origin, the pivot lands on (400, 300) and min is (350,
    // 250).
    const glm::vec2 min = LocalPosition(rect, parent) - rect.pivot * size;
    return {min, min + size};
}

void SetLocalPosition(LayoutRect& rect, const Rect2& parent, glm::vec2 localPosition) {
    MoveLocalPosition(rect, localPosition - LocalPosition(rect, parent));
}

void MoveLocalPosition(LayoutRect& rect, glm::vec2 delta) {
    rect.anchoredPosition += delta;
}

std::pair<glm::vec2, glm::vec2> AnchorsOf(AnchorPresets preset) {
    using P = AnchorPresets;
    auto point = [](float x, float y) { return std::pair{glm::vec2{x, y}, glm::vec2{x, y}}; };
    switch (preset) {
        case P::TopLeft:
            return point(0, 1);
        case P::TopCenter:
            return point(0.5f, 1);
        case P::TopRight:
            return point(1, 1);
        case P::MiddleLeft:
            return point(0, 0.5f);
        case P::MiddleCenter:
            return point(0.5f, 0.5f);
        case P::MiddleRight:
            return point(1, 0.5f);
        case P::BottomLeft:
            return point(0, 0);
        case P::BottonCenter:
            return point(0.5f, 0);
        case P::BottomRight:
            return point(1, 0);
        case P::BottomStretch:
        case P::HorStretchBottom:
            return {{0, 0}, {1, 0}};
        case P::VertStretchLeft:
            return {{0, 0}, {0, 1}};
        case P::VertStretchRight:
            return {{1, 0}, {1, 1}};
        case P::VertStretchCenter:
            return {{0.5f, 0}, {0.5f, 1}};
        case P::HorStretchTop:
            return {{0, 1}, {1, 1}};
        case P::HorStretchMiddle:
            return {{0, 0.5f}, {1, 0.5f}};
        case P::StretchAll:
            return {{0, 0}, {1, 1}};
    }
    return point(0.5f, 0.5f);
}

glm::vec2 PivotOf(PivotPresets preset) {
    const int v = static_cast<int>(preset);
    if (v < 0 || v > 8) return {0.5f, 0.5f};
    static constexpr float kX[3] = {0, 0.5f, 1};
    static constexpr float kY[3] = {1, 0.5f, 0};
    // Presets run row by row from the top, so their order matters: MiddleRight is 5, giving column
    // 2 (x 1) and row 1 (y 0.5).
    return {kX[v % 3], kY[v / 3]};
}

// The size delta is left alone, so after StretchAll a default one makes the rectangle 100 units
// larger than its parent on both axes.
void SetAnchor(LayoutRect& rect, AnchorPresets preset, int x, int y) {
    rect.anchoredPosition = {static_cast<float>(x), static_cast<float>(y)};
    const auto [min, max] = AnchorsOf(preset);
    rect.anchorMin = min;
    rect.anchorMax = max;
}

void SetPivot(LayoutRect& rect, PivotPresets preset) {
    rect.pivot = PivotOf(preset);
}

float CanvasScaler::ScaleFactor(glm::vec2 screenSize) const {
    if (referenceResolution.x <= 0 || referenceResolution.y <= 0 || screenSize.x <= 0 ||
        screenSize.y <= 0)
        return 1.0f;
    const float match = std::clamp(matchWidthOrHeight, 0.0f, 1.0f);
    const float logW = std::log2(screenSize.x / referenceResolution.x);
    const float logH = std::log2(screenSize.y / referenceResolution.y);
    // A doubled width and an unchanged height give logs 1 and 0; match 0.5 then yields 2^0.5,
    // about 1.41.
    return std::exp2(logW + (logH - logW) * match);
}

glm::vec2 CanvasScaler::CanvasSize(glm::vec2 screenSize) const {
    return screenSize / ScaleFactor(screenSize);
}

Rect2 CanvasScaler::CanvasRect(glm::vec2 screenSize) const {
    return {{0, 0}, CanvasSize(screenSize)};
}

}  // namespace zv
