#include <cmath>

#include "UiFixture.h"
#include "platform/base/Screen.h"
#include "platform/text/LayoutRect.h"
#include "platform/ui/UiRect.h"

using zv::AnchorPresets;
using zv::PivotPresets;
using zv::Rect2;

namespace {

void ExpectRect(const Rect2& got, const Rect2& want, const std::string& what) {
    EXPECT_NEAR(got.min.x, want.min.x, 0.01f) << what;
    EXPECT_NEAR(got.min.y, want.min.y, 0.01f) << what;
    EXPECT_NEAR(got.max.x, want.max.x, 0.01f) << what;
    EXPECT_NEAR(got.max.y, want.max.y, 0.01f) << what;
}

// A panel inset 50 units on every side, a 200x100 box hanging from its top-left corner
// 10 units in, and a node without a rectangle between the box and a full-size child.
const char* kNested = R"({"nodes": [
  {"name": "Canvas", "components": [
     {"type": "Canvas", "referenceResolution": [1280, 720], "matchWidthOrHeight": 0.5},
     {"type": "UiRect"}],
   "children": [
     {"name": "Panel", "components": [{"type": "UiRect", "rect": {
        "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [-100, -100]}}],
      "children": [
        {"name": "Box", "components": [{"type": "UiRect", "rect": {
           "anchorMin": [0, 1], "anchorMax": [0, 1], "pivot": [0, 1],
           "anchoredPosition": [10, -10], "sizeDelta": [200, 100]}}],
         "children": [
           {"name": "Group", "children": [
              {"name": "Fill", "components": [{"type": "UiRect", "rect": {
                 "anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}]}]}]}]}]}
]})";

}  // namespace

TEST_F(UiTest, NestedRectsFollowTheScreenSize) {
    struct Case {
        int w, h;
        float scale;
    };
    for (const Case c : {Case{1280, 720, 1.0f}, Case{2560, 1440, 2.0f}}) {
        zv::Screen::SetSize(c.w, c.h);
        Load(kNested);
        const std::string tag = std::to_string(c.w) + "x" + std::to_string(c.h);
        auto* box = Get<zv::UiRect>("Canvas/Panel/Box");
        ASSERT_NE(box, nullptr);
        // Canvas units do not change with the screen; pixels do.
        ExpectRect(Get<zv::UiRect>("Canvas/Panel")->CanvasRect(), {{50, 50}, {1230, 670}}, tag);
        ExpectRect(box->CanvasRect(), {{60, 560}, {260, 660}}, tag);
        const float s = c.scale;
        ExpectRect(box->ScreenRect(), {{60 * s, 560 * s}, {260 * s, 660 * s}}, tag);
        // A node without a rectangle passes its parent's through.
        ExpectRect(Get<zv::UiRect>("Canvas/Panel/Box/Group/Fill")->ScreenRect(), box->ScreenRect(),
                   tag);
        ExpectRect(ScreenRect("Canvas/Panel/Box"), box->ScreenRect(), tag);
    }
}

TEST_F(UiTest, CanvasMatchBlendsWidthAndHeight) {
    // 1920x720 against 1280x720: width alone scales by 1.5, height alone by 1.
    struct Case {
        float match;
        float scale;
    };
    zv::Screen::SetSize(1920, 720);
    for (const Case c : {Case{0, 1.5f}, Case{1, 1.0f}, Case{0.5f, std::sqrt(1.5f)}}) {
        Load(R"({"nodes": [{"name": "Canvas", "components": [
            {"type": "Canvas", "referenceResolution": [1280, 720], "matchWidthOrHeight": )" +
             std::to_string(c.match) + R"(}], "children": [
            {"name": "Box", "components": [{"type": "UiRect", "rect": {"sizeDelta": [100, 100]}}]}]}]})");
        const Rect2 r = ScreenRect("Canvas/Box");
        EXPECT_NEAR(r.Size().x, 100 * c.scale, 0.01f) << c.match;
        EXPECT_NEAR(r.Center().x, 960, 0.01f) << c.match;
        EXPECT_NEAR(r.Center().y, 360, 0.01f) << c.match;
    }
}

TEST_F(UiTest, AnchorAndPivotPresetsPlaceTheRect) {
    Load(R"({"nodes": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Box", "components": [{"type": "UiRect"}]}]}]})");
    auto* box = Get<zv::UiRect>("Canvas/Box");
    struct Case {
        AnchorPresets anchor;
        PivotPresets pivot;
        glm::vec2 sizeDelta;
        Rect2 want;
    };
    const Case cases[] = {
        {AnchorPresets::TopLeft, PivotPresets::TopLeft, {100, 50}, {{0, 670}, {100, 720}}},
        {AnchorPresets::TopRight, PivotPresets::TopRight, {100, 50}, {{1180, 670}, {1280, 720}}},
        {AnchorPresets::MiddleLeft, PivotPresets::MiddleLeft, {100, 50}, {{0, 335}, {100, 385}}},
        {AnchorPresets::MiddleRight,
         PivotPresets::MiddleRight,
         {100, 50},
         {{1180, 335}, {1280, 385}}},
        {AnchorPresets::BottonCenter, PivotPresets::BottomCenter, {100, 50}, {{590, 0}, {690, 50}}},
        {AnchorPresets::StretchAll, PivotPresets::MiddleCenter, {0, 0}, {{0, 0}, {1280, 720}}},
        {AnchorPresets::VertStretchLeft, PivotPresets::MiddleLeft, {100, 0}, {{0, 0}, {100, 720}}},
        {AnchorPresets::HorStretchTop, PivotPresets::TopCenter, {0, 50}, {{0, 670}, {1280, 720}}},
    };
    for (const Case& c : cases) {
        box->rect.anchoredPosition = {33, 44};  // SetAnchor resets it
        box->rect.sizeDelta = c.sizeDelta;
        zv::SetAnchor(box->rect, c.anchor, 0, 0);
        zv::SetPivot(box->rect, c.pivot);
        engine_->RunFrame();
        ExpectRect(box->CanvasRect(), c.want, "preset " + std::to_string(int(c.anchor)));
    }
}

TEST_F(UiTest, SubtitleBoxPlacements) {
    Load(R"({"nodes": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Subtitle", "components": [{"type": "UiRect", "rect": {
           "anchoredPosition": [12, 30], "sizeDelta": [-40, 80]}}]}]}]})");
    auto* box = Get<zv::UiRect>("Canvas/Subtitle");

    // Bottom: stretched along the bottom edge, raised 5 units.
    zv::SetAnchor(box->rect, AnchorPresets::HorStretchBottom, 0, 0);
    zv::SetPivot(box->rect, PivotPresets::BottomCenter);
    box->MoveLocalPosition(0, 5);
    engine_->RunFrame();
    ExpectRect(box->CanvasRect(), {{20, 5}, {1260, 85}}, "bottom");

    // Top: hanging from the top edge, lowered 5 units.
    zv::SetAnchor(box->rect, AnchorPresets::HorStretchTop, 0, 0);
    zv::SetPivot(box->rect, PivotPresets::TopCenter);
    box->MoveLocalPosition(0, -5);
    engine_->RunFrame();
    ExpectRect(box->CanvasRect(), {{20, 635}, {1260, 715}}, "top");
    // Relative to the canvas centre, the pivot sits 5 units below the top edge.
    EXPECT_NEAR(box->LocalPosition().x, 0, 0.01f);
    EXPECT_NEAR(box->LocalPosition().y, 355, 0.01f);
}

TEST_F(UiTest, NodePositionAndScaleDriveTheRect) {
    Load(R"({"nodes": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Panel", "components": [{"type": "UiRect", "rect": {"sizeDelta": [400, 200]}}],
         "children": [{"name": "Knob", "components": [{"type": "UiRect", "rect": {
            "anchoredPosition": [-30, -3], "sizeDelta": [20, 20]}}]}]}]}]})");
    zv::Node* knob = Find("Canvas/Panel/Knob");
    // The node's local position mirrors the rectangle (pivot from the parent's pivot)...
    EXPECT_EQ(knob->LocalPosition(), glm::vec3(-30, -3, 0));
    // ...and moving the node (as a tween does) moves the rectangle.
    knob->SetLocalPosition({30, -3, 0});
    engine_->RunFrame();
    EXPECT_EQ(Get<zv::UiRect>("Canvas/Panel/Knob")->rect.anchoredPosition, glm::vec2(30, -3));
    ExpectRect(ScreenRect("Canvas/Panel/Knob"), {{660, 347}, {680, 367}}, "moved knob");
    // A node shift and a rectangle change in one frame both count.
    auto* knobRect = Get<zv::UiRect>("Canvas/Panel/Knob");
    zv::SetAnchor(knobRect->rect, zv::AnchorPresets::MiddleLeft, 0, 0);
    knob->SetLocalPosition(knob->LocalPosition() + glm::vec3(0, 5, 0));
    engine_->RunFrame();
    ExpectRect(knobRect->CanvasRect(), {{430, 355}, {450, 375}}, "re-anchored knob");
    zv::SetAnchor(knobRect->rect, zv::AnchorPresets::MiddleCenter, 30, -3);
    engine_->RunFrame();

    // Scale works about the pivot, on screen, for the node and everything below it.
    Find("Canvas/Panel")->SetLocalScale({0.5f, 0.5f, 1});
    engine_->RunFrame();
    ExpectRect(ScreenRect("Canvas/Panel"), {{540, 310}, {740, 410}}, "scaled panel");
    ExpectRect(ScreenRect("Canvas/Panel/Knob"), {{650, 353.5f}, {660, 363.5f}}, "scaled knob");
    // Layout itself is unscaled.
    ExpectRect(Get<zv::UiRect>("Canvas/Panel")->CanvasRect(), {{440, 260}, {840, 460}}, "layout");
}

TEST_F(UiTest, CanvasesDrawBySortingOrderAndClipTheirChildren) {
    // Overlay comes first in the file but sorts above Base; Base's Window clips its child.
    Load(R"({"nodes": [
      {"name": "Overlay", "components": [{"type": "Canvas", "sortingOrder": 5}], "children": [
         {"name": "Cover", "components": [{"type": "UiRect", "rect": {"sizeDelta": [100, 100]}},
                                           {"type": "Image"}]}]},
      {"name": "Base", "components": [{"type": "Canvas"}], "children": [
         {"name": "Window", "components": [{"type": "UiRect", "clipChildren": true,
            "rect": {"sizeDelta": [200, 200]}}, {"type": "Image"}],
          "children": [
            {"name": "Inside", "components": [{"type": "UiRect", "rect": {
               "anchoredPosition": [90, 0], "sizeDelta": [40, 40]}}, {"type": "Image"}]},
            {"name": "Outside", "components": [{"type": "UiRect", "rect": {
               "anchoredPosition": [300, 0], "sizeDelta": [40, 40]}}, {"type": "Image"}]}]}]}
    ]})");
    const auto& list = ui_->DrawList();
    ASSERT_EQ(list.size(), 3u);  // Outside is clipped away entirely
    EXPECT_EQ(list[0].source, Find("Base/Window"));
    EXPECT_EQ(list[1].source, Find("Base/Window/Inside"));
    EXPECT_TRUE(list[1].clipped);
    ExpectRect(list[1].clip, ScreenRect("Base/Window"), "clip");
    EXPECT_EQ(list[2].source, Find("Overlay/Cover"));
    // The overlay is also on top for the pointer.
    EXPECT_EQ(ui_->ControlAt({640, 360}), Find("Overlay/Cover"));
    // Clipped-away parts do not catch the pointer.
    const zv::Rect2 outside = ScreenRect("Base/Window/Outside");
    EXPECT_EQ(ui_->ControlAt(outside.Center()), nullptr);
}
