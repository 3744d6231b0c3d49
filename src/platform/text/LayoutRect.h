#pragma once
// Layout rectangles: a rectangle placed in its parent by anchors, pivot, anchored position and
// size delta; the app's anchor and pivot presets; canvas scaling to the window.
//
// Coordinates are in the parent's space, x to the right and y upward. Anchors and pivot are
// normalised: (0, 0) the lower-left corner, (1, 1) the upper-right one.
#include <utility>

#include <glm/vec2.hpp>

namespace zv {

// The names are the app's own, spelling included.
enum class AnchorPresets {
    TopLeft,
    TopCenter,
    TopRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    BottomLeft,
    BottonCenter,
    BottomRight,
    BottomStretch,
    VertStretchLeft,
    VertStretchRight,
    VertStretchCenter,
    HorStretchTop,
    HorStretchMiddle,
    HorStretchBottom,
    StretchAll,
};

enum class PivotPresets {
    TopLeft,
    TopCenter,
    TopRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    BottomLeft,
    BottomCenter,
    BottomRight,
};

struct Rect2 {
    glm::vec2 min{0};
    glm::vec2 max{0};

    glm::vec2 Size() const { return max - min; }
    glm::vec2 Center() const { return (min + max) * 0.5f; }
    bool operator==(const Rect2&) const = default;
};

struct LayoutRect {
    glm::vec2 anchorMin{0.5f};
    glm::vec2 anchorMax{0.5f};
    glm::vec2 pivot{0.5f};
    // The pivot's offset from the anchors' reference point (the point of the anchor area at
    // the pivot's normalised position).
    glm::vec2 anchoredPosition{0};
    // Added to the anchor area's size: with both anchors on one point it is the size itself.
    glm::vec2 sizeDelta{100, 100};
};

// The anchors' area in the parent.
Rect2 AnchorArea(const LayoutRect& rect, const Rect2& parent);
glm::vec2 RectSize(const LayoutRect& rect, const Rect2& parent);
// Where the rectangle lies in the parent.
Rect2 ComputeRect(const LayoutRect& rect, const Rect2& parent);

// Local position: the rectangle's pivot in the parent's space. With the parent's own rect given
// relative to the parent's pivot, this is the node's local position. Setting it moves the
// rectangle by the difference, so +5 in y moves it up 5 units.
glm::vec2 LocalPosition(const LayoutRect& rect, const Rect2& parent);
void SetLocalPosition(LayoutRect& rect, const Rect2& parent, glm::vec2 localPosition);
void MoveLocalPosition(LayoutRect& rect, glm::vec2 delta);

// (anchor min, anchor max) of a preset.
std::pair<glm::vec2, glm::vec2> AnchorsOf(AnchorPresets preset);
glm::vec2 PivotOf(PivotPresets preset);

// Sets the anchored position to (x, y), then the anchors of the preset.
void SetAnchor(LayoutRect& rect, AnchorPresets preset, int x = 0, int y = 0);
void SetPivot(LayoutRect& rect, PivotPresets preset);

// Scales a canvas designed at a reference resolution to the window. match 0 follows the
// width, 1 the height, values between blend the two (in log space, so 0.5 treats a doubled
// width and a halved height alike).
struct CanvasScaler {
    glm::vec2 referenceResolution{800, 600};
    float matchWidthOrHeight = 0;

    float ScaleFactor(glm::vec2 screenSize) const;
    // The canvas size in canvas units: the screen divided by the scale factor.
    glm::vec2 CanvasSize(glm::vec2 screenSize) const;
    // (0, 0)-(canvas size), the root rectangle for layout.
    Rect2 CanvasRect(glm::vec2 screenSize) const;
};

}  // namespace zv
