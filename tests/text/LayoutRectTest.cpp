/*
 * Checks how an anchored rectangle is resolved against its parent and how a canvas is scaled to
 * the screen. SetAnchor and SetPivot write presets into a LayoutRect, and ComputeRect turns
 * anchors, pivot, offset and size delta into corners in the parent's space, with y growing upward.
 * LocalPosition reads the pivot's place in that space, and SetLocalPosition and MoveLocalPosition
 * shift it through the offset.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "platform/text/LayoutRect.h"

namespace zv {
namespace {

void ExpectVec(glm::vec2 actual, glm::vec2 expected, const char* what) {
    EXPECT_FLOAT_EQ(actual.x, expected.x) << what;
    EXPECT_FLOAT_EQ(actual.y, expected.y) << what;
}

TEST(LayoutRectPresets, AnchorPresetsInValueOrder) {
    // Min and max are equal on an axis with a point anchor and run from 0 to 1 on a stretched one.
    // BottomStretch (9) and HorStretchBottom (15) are separate values with the same anchors.
    struct Case {
        AnchorPresets preset;
        int value;
        glm::vec2 min, max;
    };
    const Case cases[] = {
        {AnchorPresets::TopLeft, 0, {0, 1}, {0, 1}},
        {AnchorPresets::TopCenter, 1, {0.5f, 1}, {0.5f, 1}},
        {AnchorPresets::TopRight, 2, {1, 1}, {1, 1}},
        {AnchorPresets::MiddleLeft, 3, {0, 0.5f}, {0, 0.5f}},
        {AnchorPresets::MiddleCenter, 4, {0.5f, 0.5f}, {0.5f, 0.5f}},
        {AnchorPresets::MiddleRight, 5, {1, 0.5f}, {1, 0.5f}},
        {AnchorPresets::BottomLeft, 6, {0, 0}, {0, 0}},
        {AnchorPresets::BottonCenter, 7, {0.5f, 0}, {0.5f, 0}},
        {AnchorPresets::BottomRight, 8, {1, 0}, {1, 0}},
        {AnchorPresets::BottomStretch, 9, {0, 0}, {1, 0}},
        {AnchorPresets::VertStretchLeft, 10, {0, 0}, {0, 1}},
        {AnchorPresets::VertStretchRight, 11, {1, 0}, {1, 1}},
        {AnchorPresets::VertStretchCenter, 12, {0.5f, 0}, {0.5f, 1}},
        {AnchorPresets::HorStretchTop, 13, {0, 1}, {1, 1}},
        {AnchorPresets::HorStretchMiddle, 14, {0, 0.5f}, {1, 0.5f}},
        {AnchorPresets::HorStretchBottom, 15, {0, 0}, {1, 0}},
        {AnchorPresets::StretchAll, 16, {0, 0}, {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(static_cast<int>(c.preset), c.value);
        LayoutRect rect;
        // Starting from a non-zero offset and size shows that SetAnchor replaces the offset with
        // its two arguments but leaves the size alone.
        rect.anchoredPosition = {33, -7};
        rect.sizeDelta = {40, 20};
        SetAnchor(rect, c.preset, 3, -4);
        ExpectVec(rect.anchorMin, c.min, "anchorMin");
        ExpectVec(rect.anchorMax, c.max, "anchorMax");
        ExpectVec(rect.anchoredPosition, {3, -4}, "anchoredPosition");
        ExpectVec(rect.sizeDelta, {40, 20}, "sizeDelta untouched");
        ExpectVec(rect.pivot, {0.5f, 0.5f}, "pivot untouched");
    }
}

TEST(LayoutRectPresets, PivotPresetsInValueOrder) {
    // The index is the preset's value: the column i % 3 gives x as 0, 0.5 or 1, and the row i / 3
    // gives y as 1, 0.5 or 0. Preset 5 is column 2, row 1, hence {1, 0.5}.
    const glm::vec2 expected[] = {{0, 1},    {0.5f, 1}, {1, 1},    {0, 0.5f}, {0.5f, 0.5f},
                                  {1, 0.5f}, {0, 0},    {0.5f, 0}, {1, 0}};
    const PivotPresets presets[] = {
        PivotPresets::TopLeft,    PivotPresets::TopCenter,    PivotPresets::TopRight,
        PivotPresets::MiddleLeft, PivotPresets::MiddleCenter, PivotPresets::MiddleRight,
        PivotPresets::BottomLeft, PivotPresets::BottomCenter, PivotPresets::BottomRight};
    for (int i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(static_cast<int>(presets[i]), i);
        LayoutRect rect;
        rect.anchoredPosition = {5, 6};
        SetPivot(rect, presets[i]);
        ExpectVec(rect.pivot, expected[i], "pivot");
        ExpectVec(rect.anchoredPosition, {5, 6}, "anchoredPosition untouched");
    }
}

// Parent 800 x 600 whose own space starts at (-400, -300), as for a child of a centred pivot.
const Rect2 kParent{{-400, -300}, {400, 300}};

TEST(LayoutRectCompute, PointAndStretchAnchors) {
    struct Case {
        const char* name;
        AnchorPresets anchors;
        PivotPresets pivot;
        glm::vec2 anchored, sizeDelta;
        Rect2 expected;
    };
    // In the top left case the anchor is (-400, 300) and the offset puts the pivot at (-390, 280).
    // That is the rectangle's own top left, so 100 x 50 reaches right to -290 and down to 230. In
    // the inset case the size is 800 - 40 by 600 - 40, centred on the origin.
    const Case cases[] = {
        // Point anchors: the size delta is the size; the pivot sits on the anchor + offset.
        {"centre",
         AnchorPresets::MiddleCenter,
         PivotPresets::MiddleCenter,
         {0, 0},
         {100, 50},
         {{-50, -25}, {50, 25}}},
        {"top left corner",
         AnchorPresets::TopLeft,
         PivotPresets::TopLeft,
         {10, -20},
         {100, 50},
         {{-390, 230}, {-290, 280}}},
        {"bottom right, centred pivot",
         AnchorPresets::BottomRight,
         PivotPresets::MiddleCenter,
         {0, 0},
         {100, 50},
         {{350, -325}, {450, -275}}},
        {"flush right",
         AnchorPresets::MiddleRight,
         PivotPresets::MiddleRight,
         {0, 0},
         {100, 50},
         {{300, -25}, {400, 25}}},
        // Stretch anchors: the size delta adds to the parent's span.
        {"stretch all, inset 20",
         AnchorPresets::StretchAll,
         PivotPresets::MiddleCenter,
         {0, 0},
         {-40, -40},
         {{-380, -280}, {380, 280}}},
        {"along the bottom",
         AnchorPresets::HorStretchBottom,
         PivotPresets::BottomCenter,
         {0, 0},
         {-20, 100},
         {{-390, -300}, {390, -200}}},
        {"left column",
         AnchorPresets::VertStretchLeft,
         PivotPresets::MiddleLeft,
         {5, 0},
         {60, 0},
         {{-395, -300}, {-335, 300}}},
        {"middle band, shifted",
         AnchorPresets::HorStretchMiddle,
         PivotPresets::MiddleCenter,
         {0, 10},
         {0, 40},
         {{-400, -10}, {400, 30}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LayoutRect rect;
        rect.sizeDelta = c.sizeDelta;
        SetAnchor(rect, c.anchors);
        // Assigned after SetAnchor, which would otherwise overwrite it.
        rect.anchoredPosition = c.anchored;
        SetPivot(rect, c.pivot);
        const Rect2 r = ComputeRect(rect, kParent);
        ExpectVec(r.min, c.expected.min, "min");
        ExpectVec(r.max, c.expected.max, "max");
    }
}

TEST(LayoutRectCompute, LocalPositionIsThePivotAndShiftsTheRect) {
    LayoutRect rect;
    SetAnchor(rect, AnchorPresets::HorStretchBottom);
    SetPivot(rect, PivotPresets::BottomCenter);
    rect.sizeDelta = {-20, 100};
    // The anchors span the bottom edge and pivot x is 0.5, so the pivot is at x = -400 + 0.5 * 800
    // = 0.
    ExpectVec(LocalPosition(rect, kParent), {0, -300}, "pivot on the bottom edge");

    // The subtitle box: raised 5 units from where the presets put it.
    SetLocalPosition(rect, kParent, LocalPosition(rect, kParent) + glm::vec2{0, 5});
    ExpectVec(rect.anchoredPosition, {0, 5}, "anchoredPosition");
    Rect2 r = ComputeRect(rect, kParent);
    ExpectVec(r.min, {-390, -295}, "bottom edge 5 inside");
    ExpectVec(r.max, {390, -195}, "top");

    // And hung from the top, lowered 5.
    SetAnchor(rect, AnchorPresets::HorStretchTop);
    SetPivot(rect, PivotPresets::TopCenter);
    // SetAnchor has replaced the earlier offset of 5, so the move counts from the top edge: 300 -
    // 5 = 295.
    MoveLocalPosition(rect, {0, -5});
    r = ComputeRect(rect, kParent);
    ExpectVec(r.max, {390, 295}, "top edge 5 inside");
    ExpectVec(r.min, {-390, 195}, "bottom");
}

TEST(LayoutRectCompute, IconAndCaptionSwapSides) {
    const Rect2 parent{{0, 0}, {300, 60}};
    LayoutRect icon, caption;
    icon.sizeDelta = {60, 60};
    caption.sizeDelta = {200, 40};
    auto place = [](LayoutRect& r, AnchorPresets a, PivotPresets p) {
        SetAnchor(r, a, 0, 0);
        SetPivot(r, p);
    };
    place(icon, AnchorPresets::MiddleRight, PivotPresets::MiddleRight);
    place(caption, AnchorPresets::MiddleLeft, PivotPresets::MiddleLeft);
    // The icon's pivot is at (300, 30), the middle of the right edge, so it spans x 240 to 300 and
    // y 0 to 60. The extra parentheses keep the commas inside the braces from splitting the
    // macro's arguments.
    EXPECT_EQ(ComputeRect(icon, parent), (Rect2{{240, 0}, {300, 60}}));
    EXPECT_EQ(ComputeRect(caption, parent), (Rect2{{0, 10}, {200, 50}}));
}

TEST(CanvasScalerTest, MatchesWidthHeightOrABlend) {
    struct Case {
        glm::vec2 screen;
        float match;
        float scale;
    };
    // Match 0 follows the width ratio, 1 the height ratio, and values between blend them as a
    // product of powers: 2400 x 1200 has ratios 3 and 2, so half way is sqrt(3 * 2), not 2.5. At
    // 1600 x 300 the ratios 2 and 0.5 cancel to 1.
    const Case cases[] = {
        {{1600, 1200}, 0, 2},
        {{1600, 600}, 0, 2},
        {{1600, 600}, 1, 1},
        {{1600, 300}, 0.5f, 1},
        {{400, 1200}, 0.5f, 1},
        {{800, 600}, 0.3f, 1},
        {{2400, 1200}, 0.5f, std::sqrt(6.0f)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.screen.x << "x" << c.screen.y << " m=" << c.match);
        CanvasScaler scaler{{800, 600}, c.match};
        EXPECT_NEAR(scaler.ScaleFactor(c.screen), c.scale, 1e-4f);
        // The canvas is the screen in scaled units: 1600 x 600 at scale 2 is 800 x 300.
        const glm::vec2 size = scaler.CanvasSize(c.screen);
        EXPECT_NEAR(size.x * c.scale, c.screen.x, 1e-2f);
        EXPECT_NEAR(size.y * c.scale, c.screen.y, 1e-2f);
    }
    // A reference width of zero gives no usable ratio, and the scale must then be 1.
    EXPECT_FLOAT_EQ((CanvasScaler{{0, 600}, 0}).ScaleFactor({100, 100}), 1.0f);
}

}  // namespace
}  // namespace zv
