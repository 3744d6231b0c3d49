#include "UiFixture.h"
#include "platform/scene/SceneManager.h"
#include "platform/ui/Button.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/PanelAnimator.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

namespace {

// Two overlapping buttons (Back drawn over Front where they meet), a slider with a fill, a
// dropdown with a caption, a progress image, and an inactive animated panel.
const char* kControls = R"({"nodes": [
 {"name": "Sink", "components": [{"type": "Recorder"}]},
 {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
   {"name": "Front", "components": [
      {"type": "UiRect", "rect": {"anchoredPosition": [-400, 200], "sizeDelta": [200, 80]}},
      {"type": "Image", "color": "#808080"},
      {"type": "Button", "onClick": [{"target": "Sink", "op": "Named", "arg": "front"}]}],
    "children": [{"name": "Label", "components": [{"type": "UiRect"},
      {"type": "Text", "text": "Go", "raycastTarget": true}]}]},
   {"name": "Back", "components": [
      {"type": "UiRect", "rect": {"anchoredPosition": [-220, 200], "sizeDelta": [200, 80]}},
      {"type": "Image"},
      {"type": "Button", "onClick": [{"target": "Sink", "op": "Named", "arg": "back"}]}]},
   {"name": "Volume", "components": [
      {"type": "UiRect", "rect": {"anchoredPosition": [0, 0], "sizeDelta": [400, 40]}},
      {"type": "Slider", "value": 0.5, "fillRect": {"node": "Canvas/Volume/Fill"},
       "onValueChanged": [{"target": "Sink", "op": "Float"}]}],
    "children": [{"name": "Fill", "components": [
      {"type": "UiRect", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
      {"type": "Image"}]}]},
   {"name": "Language", "components": [
      {"type": "UiRect", "rect": {"anchoredPosition": [300, 200], "sizeDelta": [200, 40]}},
      {"type": "Image"},
      {"type": "Dropdown", "options": ["English", "Hebrew", "French", "Spanish"],
       "captionText": {"node": "Canvas/Language/Caption"},
       "onValueChanged": [{"target": "Sink", "op": "Index"}]}],
    "children": [{"name": "Caption", "components": [{"type": "UiRect"},
      {"type": "Text", "text": "?"}]}]},
   {"name": "Progress", "components": [
      {"type": "UiRect", "rect": {"anchoredPosition": [0, -200], "sizeDelta": [300, 20]}},
      {"type": "Image", "sprite": "textures/bar.png", "fillAmount": 0.5}]},
   {"name": "Panel", "active": false, "components": [
      {"type": "UiRect", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
      {"type": "Image", "color": "#000000c0"},
      {"type": "PanelAnimator"}]}]}
]})";

}  // namespace

TEST_F(UiTest, ButtonClicksOnReleaseOverItself) {
    Load(kControls);
    // Tap: one click, and the pointer is the UI's.
    EXPECT_TRUE(TapNode("Canvas/Front/Label"));  // a child graphic reaches its button
    EXPECT_EQ(Calls(), std::vector<std::string>{"front"});

    // Released elsewhere: no click, but the press was still the UI's.
    Calls().clear();
    const zv::Rect2 front = ScreenRect("Canvas/Front");
    EXPECT_TRUE(Press({front.min.x + 5, front.Center().y}));
    EXPECT_EQ(Get<zv::Button>("Canvas/Front")->Pressed(), true);
    // The image's grey, tinted by the pressed colour.
    const glm::vec4 tinted = QuadsOf("Canvas/Front")[0].color;
    EXPECT_NEAR(tinted.r, 0.78f * 128 / 255, 1e-4f);
    EXPECT_NEAR(tinted.a, 1.0f, 1e-4f);
    EXPECT_TRUE(Release({10, 10}));
    EXPECT_TRUE(Calls().empty());

    // Empty screen: not consumed, nothing happens.
    EXPECT_FALSE(Tap({10, 10}));
    EXPECT_TRUE(Calls().empty());

    // Where the two overlap, the one drawn later wins.
    const zv::Rect2 back = ScreenRect("Canvas/Back");
    const glm::vec2 overlap{(back.min.x + front.max.x) / 2, front.Center().y};
    EXPECT_EQ(ui_->ControlAt(overlap), Find("Canvas/Back"));
    Tap(overlap);
    EXPECT_EQ(Calls(), std::vector<std::string>{"back"});
}

TEST_F(UiTest, ButtonsThatCannotBeUsedIgnoreTheTap) {
    Load(kControls);
    const glm::vec2 centre = ScreenRect("Canvas/Front").Center();

    Get<zv::Button>("Canvas/Front")->interactable = false;
    EXPECT_TRUE(Tap(centre));  // still covers what is behind it
    EXPECT_TRUE(Calls().empty());

    Get<zv::Button>("Canvas/Front")->interactable = true;
    Find("Canvas/Front")->SetActive(false);
    engine_->RunFrame();
    EXPECT_FALSE(Tap(centre));
    EXPECT_TRUE(Calls().empty());

    // A panel drawn over the button takes the tap.
    Find("Canvas/Front")->SetActive(true);
    Find("Canvas/Panel")->SetActive(true);
    engine_->RunFrame();
    EXPECT_TRUE(Tap(centre));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(UiTest, SliderFollowsTheDrag) {
    Load(kControls);
    auto* slider = Get<zv::Slider>("Canvas/Volume");
    const zv::Rect2 track = ScreenRect("Canvas/Volume");
    EXPECT_NEAR(ScreenRect("Canvas/Volume/Fill").Size().x, track.Size().x * 0.5f, 0.01f);

    const float y = track.Center().y;
    EXPECT_TRUE(Press({track.min.x + track.Size().x * 0.25f, y}));
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.25f);
    EXPECT_TRUE(
        ui_->HandlePointer({{track.min.x + track.Size().x * 0.75f, y}, false, true, false}));
    engine_->RunFrame();
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.75f);
    // Dragged past the end: clamped.
    ui_->HandlePointer({{track.max.x + 300, y}, false, true, false});
    Release({track.max.x + 300, y});
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
    EXPECT_NEAR(ScreenRect("Canvas/Volume/Fill").Size().x, track.Size().x, 0.01f);
    EXPECT_EQ(Calls(), (std::vector<std::string>{"float " + std::to_string(0.25f),
                                                 "float " + std::to_string(0.75f),
                                                 "float " + std::to_string(1.0f)}));

    // From code: an event only when the value changes, never without notify.
    Calls().clear();
    slider->SetValue(1.0f);
    slider->SetValueWithoutNotify(0.2f);
    EXPECT_TRUE(Calls().empty());
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.2f);
    slider->SetValue(0.3f);
    EXPECT_EQ(Calls(), std::vector<std::string>{"float " + std::to_string(0.3f)});
}

TEST_F(UiTest, DropdownOpensSelectsAndCloses) {
    Load(kControls);
    auto* dropdown = Get<zv::Dropdown>("Canvas/Language");
    auto* caption = Get<zv::Text>("Canvas/Language/Caption");
    EXPECT_EQ(caption->GetText(), "English");

    EXPECT_TRUE(TapNode("Canvas/Language"));
    ASSERT_TRUE(dropdown->IsOpen());
    // The list is drawn over everything else: its quads come last, below the control.
    const auto item2 = ui_->DropdownItemRect(2);
    ASSERT_TRUE(item2.has_value());
    EXPECT_LE(item2->max.y, ScreenRect("Canvas/Language").min.y);
    EXPECT_EQ(ui_->DrawList().back().source, nullptr);

    EXPECT_TRUE(Tap(item2->Center()));
    EXPECT_FALSE(dropdown->IsOpen());
    EXPECT_EQ(dropdown->GetValue(), 2);
    EXPECT_EQ(caption->GetText(), "French");
    EXPECT_EQ(Calls(), std::vector<std::string>{"index 2"});

    // Same item again: no event. A tap beside the list only closes it.
    Calls().clear();
    TapNode("Canvas/Language");
    Tap(ui_->DropdownItemRect(2)->Center());
    TapNode("Canvas/Language");
    EXPECT_TRUE(Tap({5, 5}));
    EXPECT_FALSE(dropdown->IsOpen());
    EXPECT_TRUE(Calls().empty());

    // From code: an event for a new index only.
    dropdown->SetValue(2);
    dropdown->SetValue(4);  // clamped to the last
    EXPECT_EQ(Calls(), std::vector<std::string>{"index 3"});
    EXPECT_EQ(caption->GetText(), "Spanish");

    // Replacing an option's caption; the shown caption follows for the selected one.
    dropdown->SetOptionText(0, "Anglais");
    EXPECT_EQ(caption->GetText(), "Spanish");
    dropdown->SetOptionText(3, "Espanol");
    EXPECT_EQ(caption->GetText(), "Espanol");
    EXPECT_EQ(dropdown->options[0], "Anglais");

    // Near the bottom of the screen the list opens upwards.
    Get<zv::UiRect>("Canvas/Language")->rect.anchoredPosition = {300, -330};
    engine_->RunFrame();
    TapNode("Canvas/Language");
    ASSERT_TRUE(dropdown->IsOpen());
    EXPECT_GE(ui_->DropdownItemRect(3)->min.y, ScreenRect("Canvas/Language").max.y);
    EXPECT_GT(ui_->DropdownItemRect(0)->min.y, ui_->DropdownItemRect(3)->min.y);
}

TEST_F(UiTest, PanelAnimatorOpensAndClosesOnce) {
    Load(kControls);
    zv::Node* panel = Find("Canvas/Panel");
    auto* anim = panel->GetComponent<zv::PanelAnimator>();  // not yet created, but present
    auto* rect = panel->GetComponent<zv::UiRect>();
    EXPECT_FALSE(anim->IsOpen());
    anim->Close();  // already closed: nothing
    EXPECT_FALSE(panel->ActiveSelf());

    anim->Open();
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_TRUE(anim->IsOpen());
    EXPECT_NEAR(panel->LocalScale().x, 0.9f, 1e-4f);
    EXPECT_NEAR(rect->alpha, 0.0f, 1e-4f);
    engine_->RunFor(0.1);
    EXPECT_GT(rect->alpha, 0.0f);
    EXPECT_LT(rect->alpha, 1.0f);
    // The fade reaches the draw list, on top of the image's own alpha.
    ASSERT_EQ(QuadsOf("Canvas/Panel").size(), 1u);
    EXPECT_NEAR(QuadsOf("Canvas/Panel")[0].color.a, rect->alpha * 192 / 255, 1e-4f);
    engine_->RunFor(0.3);
    EXPECT_FLOAT_EQ(panel->LocalScale().x, 1.0f);
    EXPECT_FLOAT_EQ(rect->alpha, 1.0f);
    EXPECT_FALSE(anim->Animating());

    anim->Open();  // already open: no restart
    EXPECT_FALSE(anim->Animating());
    EXPECT_FLOAT_EQ(rect->alpha, 1.0f);

    anim->Close();
    EXPECT_FALSE(anim->IsOpen());
    EXPECT_TRUE(panel->ActiveSelf());  // until the animation ends
    engine_->RunFor(0.1);
    anim->Close();  // already closing: not restarted
    engine_->RunFor(0.2);
    EXPECT_FALSE(panel->ActiveSelf());
    EXPECT_FALSE(anim->IsOpen());

    // Reopened while closing: it turns round and ends open.
    anim->Open();
    engine_->RunFor(0.3);
    anim->Close();
    engine_->RunFor(0.1);
    anim->Open();
    engine_->RunFor(0.3);
    EXPECT_TRUE(panel->ActiveSelf());
    EXPECT_TRUE(anim->IsOpen());
    EXPECT_FLOAT_EQ(rect->alpha, 1.0f);
}

TEST_F(UiTest, FillAmountCutsTheQuadFromTheLeft) {
    Load(kControls);
    const zv::Rect2 rect = ScreenRect("Canvas/Progress");
    auto quads = QuadsOf("Canvas/Progress");
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_EQ(quads[0].kind, zv::UiTextureKind::ImageAsset);
    EXPECT_EQ(quads[0].asset, "textures/bar.png");
    EXPECT_FLOAT_EQ(quads[0].rect.min.x, rect.min.x);
    EXPECT_FLOAT_EQ(quads[0].rect.Size().x, rect.Size().x * 0.5f);
    EXPECT_FLOAT_EQ(quads[0].uv.z, 0.5f);

    Get<zv::Image>("Canvas/Progress")->fillAmount = 0;
    engine_->RunFrame();
    EXPECT_TRUE(QuadsOf("Canvas/Progress").empty());
}

TEST_F(UiTest, ImagesKeepAspectAndRawPicturesPassThrough) {
    ui_->spriteSize = [](const std::string& path) -> std::optional<glm::ivec2> {
        if (path == "textures/flag.png") return glm::ivec2(200, 100);
        return std::nullopt;
    };
    Load(R"({"nodes": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
        {"name": "Flag", "components": [{"type": "UiRect", "rect": {"sizeDelta": [300, 50]}},
           {"type": "Image", "sprite": "textures/flag.png", "preserveAspect": true}]},
        {"name": "Preview", "components": [{"type": "UiRect", "rect": {"sizeDelta": [64, 48]}},
           {"type": "RawImage", "color": "#ffffff80"}]}]}]})");
    auto flag = QuadsOf("Canvas/Flag");
    ASSERT_EQ(flag.size(), 1u);
    EXPECT_FLOAT_EQ(flag[0].rect.Size().x, 100);  // 2:1 in a 300x50 box
    EXPECT_FLOAT_EQ(flag[0].rect.Size().y, 50);
    EXPECT_FLOAT_EQ(flag[0].rect.Center().x, 640);

    // No texture yet: a plain quad; then the CPU picture goes to the renderer as given.
    EXPECT_EQ(QuadsOf("Canvas/Preview").at(0).kind, zv::UiTextureKind::White);
    auto picture = std::make_shared<zv::RgbaPicture>();
    picture->width = 2;
    picture->height = 2;
    picture->pixels.assign(16, 255);
    Get<zv::RawImage>("Canvas/Preview")->texture.picture = picture;
    engine_->RunFrame();
    auto preview = QuadsOf("Canvas/Preview");
    ASSERT_EQ(preview.size(), 1u);
    EXPECT_EQ(preview[0].kind, zv::UiTextureKind::Raw);
    EXPECT_EQ(preview[0].raw.picture, picture);
    EXPECT_NEAR(preview[0].color.a, 128.0f / 255, 1e-4f);
}

TEST_F(UiTest, TapRightAfterASceneLoadReachesTheNewScene) {
    auto scene = [](const std::string& name) {
        return R"({"nodes": [{"name": "Sink", "components": [{"type": "Recorder"}]},
          {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
            {"name": "B", "components": [{"type": "UiRect"}, {"type": "Image"},
              {"type": "Button", "onClick": [{"target": "Sink", "op": "Named", "arg": ")" +
               name + R"("}]}]}]}]})";
    };
    Load(scene("first"));
    ASSERT_TRUE(engine_->Scenes().LoadFromText("Second", scene("second")));
    // Down and up in one frame, before any frame of the new scene has run.
    EXPECT_TRUE(ui_->HandlePointer({{640, 360}, true, true, true}));
    EXPECT_EQ(Calls(), std::vector<std::string>{"second"});
}

namespace {

// Twelve items of 80 in the middle of a 1280x720 screen: 360 pixels below the control, 280
// above, so the list cannot show whole on either side.
const char* kLongList = R"({"nodes": [
 {"name": "Sink", "components": [{"type": "Recorder"}]},
 {"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
   {"name": "Long", "components": [
      {"type": "UiRect", "rect": {"anchoredPosition": [0, 40], "sizeDelta": [300, 80]}},
      {"type": "Image"},
      {"type": "Dropdown", "value": 9, "captionText": {"node": "Canvas/Long/Caption"},
       "options": ["1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"],
       "onValueChanged": [{"target": "Sink", "op": "Index"}]}],
    "children": [{"name": "Caption", "components": [{"type": "UiRect"}, {"type": "Text"}]}]}]}
]})";

}  // namespace

TEST_F(UiTest, DropdownListThatCannotFitShrinksToTheScreenAndScrolls) {
    Load(kLongList);
    auto* dropdown = Get<zv::Dropdown>("Canvas/Long");
    ASSERT_TRUE(TapNode("Canvas/Long"));
    ASSERT_TRUE(dropdown->IsOpen());
    // Below, the side with more room, down to the screen's edge; it opens on the chosen item.
    const zv::Rect2 list = ui_->DropdownListRect().value();
    EXPECT_FLOAT_EQ(list.max.y, ScreenRect("Canvas/Long").min.y);
    EXPECT_FLOAT_EQ(list.min.y, 0.0f);
    EXPECT_FLOAT_EQ(ui_->DropdownVisibleItemRect(9)->Size().y, 80.0f);
    EXPECT_FALSE(ui_->DropdownVisibleItemRect(0).has_value());
    // Nothing of the list draws outside it.
    for (const auto& q : ui_->DrawList()) {
        if (q.source) continue;
        const zv::Rect2 drawn{glm::max(q.rect.min, q.clipped ? q.clip.min : q.rect.min),
                              glm::min(q.rect.max, q.clipped ? q.clip.max : q.rect.max)};
        EXPECT_GE(drawn.min.y, list.min.y);
        EXPECT_LE(drawn.max.y, list.max.y);
    }

    auto topOf = [&](int i) { return ui_->DropdownItemRect(i)->max.y; };
    // Keys: Home shows the first item at the top, Down moves one item on, End the last at
    // the bottom, Page Up a whole list's worth of items back.
    EXPECT_TRUE(ui_->HandleKey(zv::UiKey::Home));
    EXPECT_FLOAT_EQ(topOf(0), list.max.y);
    ui_->HandleKey(zv::UiKey::Down);
    EXPECT_FLOAT_EQ(topOf(1), list.max.y);
    ui_->HandleKey(zv::UiKey::End);
    EXPECT_FLOAT_EQ(ui_->DropdownItemRect(11)->min.y, list.min.y);
    ui_->HandleKey(zv::UiKey::PageUp);
    EXPECT_FLOAT_EQ(ui_->DropdownItemRect(11)->min.y, list.min.y - 4 * 80);
    // The wheel: a notch away from the user shows the item before.
    ui_->HandleKey(zv::UiKey::Home);
    ui_->HandlePointer({list.Center(), false, false, false, -2.0f});
    EXPECT_FLOAT_EQ(topOf(2), list.max.y);
    ui_->HandlePointer({list.Center(), false, false, false, 1.0f});
    EXPECT_FLOAT_EQ(topOf(1), list.max.y);

    // A stroke up the list scrolls it by as much and chooses nothing.
    const glm::vec2 from = ui_->DropdownVisibleItemRect(2)->Center();
    Press(from);
    for (int k = 1; k <= 4; ++k) {
        ui_->HandlePointer({from + glm::vec2(0, 40 * k), false, true, false});
        engine_->RunFrame();
    }
    Release(from + glm::vec2(0, 160));
    EXPECT_TRUE(dropdown->IsOpen());
    EXPECT_FLOAT_EQ(topOf(3), list.max.y);
    EXPECT_TRUE(Calls().empty());

    // The hidden part of an item (here over the control) is not there to press: a press
    // there is beside the list, and only closes it.
    ui_->HandlePointer({list.Center(), false, false, false, -0.5f});
    const zv::Rect2 cut = *ui_->DropdownItemRect(3);
    ASSERT_LT(cut.min.y, list.max.y);
    ASSERT_GT(cut.max.y, list.max.y);
    Tap({cut.Center().x, (cut.max.y + list.max.y) / 2});
    EXPECT_FALSE(dropdown->IsOpen());
    EXPECT_TRUE(Calls().empty());

    // A tap that trembles a little still chooses.
    TapNode("Canvas/Long");
    ui_->HandleKey(zv::UiKey::Home);
    const glm::vec2 on = ui_->DropdownVisibleItemRect(2)->Center();
    Press(on);
    Release(on + glm::vec2(3, 6));
    EXPECT_FALSE(dropdown->IsOpen());
    EXPECT_EQ(Calls(), std::vector<std::string>{"index 2"});
}
