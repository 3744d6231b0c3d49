#include <algorithm>

#include "UiFixture.h"
#include "platform/base/Screen.h"
#include "platform/base/Text.h"
#include "platform/text/ArabicShaper.h"
#include "platform/ui/ArabicText.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

namespace {

const char* kLabel =
    R"({"nodes": [{"name": "Canvas", "components": [{"type": "Canvas"}], "children": [
  {"name": "Label", "components": [
     {"type": "UiRect", "rect": {"sizeDelta": [400, 100]}},
     {"type": "Text", "text": "Hello", "fontSize": 30, "alignment": "MiddleCenter",
      "color": "#ff0000"}]},
  {"name": "Arabic", "components": [
     {"type": "UiRect", "rect": {"sizeDelta": [300, 200]}},
     {"type": "Text", "text": "scene", "fontSize": 24},
     {"type": "ArabicText", "enabled": false}]}]}]})";

zv::Rect2 Bounds(const std::vector<zv::UiDrawQuad>& quads) {
    zv::Rect2 b{glm::vec2(1e9f), glm::vec2(-1e9f)};
    for (const auto& q : quads) {
        b.min = glm::min(b.min, q.rect.min);
        b.max = glm::max(b.max, q.rect.max);
    }
    return b;
}

// "Hello, world" in Arabic, with a number.
const std::string kArabic =
    "\xd9\x85\xd8\xb1\xd8\xad\xd8\xa8\xd8\xa7 \xd8\xa8\xd8\xa7\xd9\x84"
    "\xd8\xb9\xd8\xa7\xd9\x84\xd9\x85 123";

}  // namespace

TEST_F(UiTest, TextReachesTheDrawListInsideItsRect) {
    Load(kLabel);
    auto quads = QuadsOf("Canvas/Label");
    ASSERT_EQ(quads.size(), 5u);  // one per letter
    for (const auto& q : quads) {
        EXPECT_EQ(q.kind, zv::UiTextureKind::GlyphPage);
        EXPECT_LT(q.glyphPage, ui_->Atlas().PageCount());
        EXPECT_EQ(q.color, glm::vec4(1, 0, 0, 1));
    }
    const zv::Rect2 rect = ScreenRect("Canvas/Label");
    const zv::Rect2 ink = Bounds(quads);
    EXPECT_NEAR(ink.Center().x, rect.Center().x, 3.0f);
    EXPECT_GT(ink.min.y, rect.min.y);
    EXPECT_LT(ink.max.y, rect.max.y);

    // Alignment changed at run time moves the text to the right edge.
    Get<zv::Text>("Canvas/Label")->SetAlignment(zv::TextAlignment::MiddleRight);
    engine_->RunFrame();
    EXPECT_NEAR(Bounds(QuadsOf("Canvas/Label")).max.x, rect.max.x, 3.0f);

    // At twice the screen size the glyphs are rasterised twice as large.
    const float height = ink.Size().y;
    zv::Screen::SetSize(2560, 1440);
    engine_->RunFrame();
    EXPECT_NEAR(Bounds(QuadsOf("Canvas/Label")).Size().y, 2 * height, 2.0f);
}

TEST_F(UiTest, ArabicShaperWritesTheTextWhenEnabled) {
    Load(kLabel);
    auto* text = Get<zv::Text>("Canvas/Arabic");
    auto* shaper = Get<zv::ArabicText>("Canvas/Arabic");
    const std::string shaped = zv::ShapeArabic(kArabic);
    ASSERT_NE(shaped, kArabic);

    // Disabled: the Text is left alone, even by ApplyNow and layout passes.
    shaper->SetText(kArabic);
    shaper->ApplyNow();
    engine_->RunFrame();
    EXPECT_EQ(text->GetText(), "scene");

    // Enabled, ApplyNow: shaped within the same frame.
    shaper->SetEnabled(true);
    shaper->SetText(kArabic);
    shaper->ApplyNow();
    EXPECT_EQ(text->GetText(), shaped);

    // Enabled, text set: written at the next layout pass, not before.
    shaper->SetText("");
    shaper->text = kArabic + " 7";  // a plain assignment is noticed too
    EXPECT_EQ(text->GetText(), shaped);
    engine_->RunFrame();
    EXPECT_EQ(text->GetText(), zv::ShapeArabic(kArabic + " 7"));

    // Options: Eastern Arabic digits.
    shaper->easternDigits = true;
    engine_->RunFrame();
    EXPECT_NE(text->GetText().find("\xd9\xa1\xd9\xa2\xd9\xa3"), std::string::npos);  // ١٢٣

    // Turned off again: the control's own text stays as written.
    shaper->SetEnabled(false);
    text->SetText("English");
    engine_->RunFrame();
    EXPECT_EQ(text->GetText(), "English");
}

TEST_F(UiTest, ArabicShaperWrapsAtTheControlWidth) {
    Load(kLabel);
    auto* text = Get<zv::Text>("Canvas/Arabic");
    auto* shaper = Get<zv::ArabicText>("Canvas/Arabic");
    Get<zv::UiRect>("Canvas/Arabic")->rect.sizeDelta = {120, 300};
    shaper->SetEnabled(true);
    shaper->SetText(kArabic + " " + kArabic);
    engine_->RunFrame();
    EXPECT_NE(text->GetText().find('\n'), std::string::npos);
    EXPECT_GT(text->LineCount(), 1);
    EXPECT_FALSE(text->Overflows());

    // A label made this frame, never laid out: ApplyNow still wraps at its width.
    zv::Node* fresh = engine_->CreateNode("Fresh", Find("Canvas"));
    fresh->AddComponent<zv::UiRect>()->rect.sizeDelta = {120, 300};
    auto* freshText = fresh->AddComponent<zv::Text>();
    auto* freshShaper = fresh->AddComponent<zv::ArabicText>();
    freshShaper->SetText(kArabic + " " + kArabic);
    freshShaper->ApplyNow();
    EXPECT_EQ(freshText->GetText(), text->GetText());
}

// Right-to-left text that wraps: each line is put in visual order on its own, so the first
// words are on the top line, at its right end.
TEST_F(UiTest, RightToLeftTextThatWrapsReadsFromItsTopLineDown) {
    Load(kLabel);
    auto* text = Get<zv::Text>("Canvas/Label");  // no shaper in the scene: one is added
    text->SetAlignment(zv::TextAlignment::MiddleRight);
    Get<zv::UiRect>("Canvas/Label")->rect.sizeDelta = {220, 300};
    engine_->RunFrame();
    const float box = ScreenRect("Canvas/Label").Size().x;
    struct Case {
        const char* language;
        std::string text, first, second, last;
    };
    const Case cases[] = {
        {"Hebrew", "אחת שתיים שלוש ארבע חמש שש שבע", "אחת", "שתיים", "שבע"},
        {"Arabic", "واحد اثنان ثلاثة أربعة خمسة ستة سبعة", "واحد", "اثنان", "سبعة"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        zv::ShowRightToLeft(*text, c.text);
        engine_->RunFrame();
        const auto& lines = text->LaidOutLines();
        ASSERT_GE(lines.size(), 3u);
        const std::u32string shown = zv::DecodeUtf8(text->GetText());
        auto line = [&](std::size_t i) {
            return zv::EncodeUtf8(shown.substr(lines[i].begin, lines[i].end - lines[i].begin));
        };
        const std::string top = line(0);
        const auto first = top.find(zv::ShapeArabic(c.first));
        ASSERT_NE(first, std::string::npos) << top;
        EXPECT_GT(first, top.find(zv::ShapeArabic(c.second))) << "the first word is rightmost";
        EXPECT_NE(line(lines.size() - 1).find(zv::ShapeArabic(c.last)), std::string::npos);
        for (const auto& l : lines) EXPECT_NEAR(l.x + l.width, box, 1.0f);
    }
    // Back to a left-to-right text: the shaper no longer writes over it.
    zv::ShowLeftToRight(*text, "Hello");
    engine_->RunFrame();
    EXPECT_EQ(text->GetText(), "Hello");
}

TEST_F(UiTest, ABackgroundBandLiesUnderTheLinesAndGoesWithTheText) {
    Load(kLabel);
    auto* label = Get<zv::Text>("Canvas/Label");
    label->backgroundColor = glm::vec4(0, 0, 0.2f, 0.8f);
    label->backgroundPadding = 10;
    label->SetText("Hello\nthere");
    engine_->RunFrame();
    auto quads = QuadsOf("Canvas/Label");
    ASSERT_FALSE(quads.empty());
    // Drawn first, under the glyphs, reaching the padding past them.
    EXPECT_EQ(quads.front().kind, zv::UiTextureKind::White);
    EXPECT_EQ(quads.front().color, glm::vec4(0, 0, 0.2f, 0.8f));
    const zv::Rect2 band = quads.front().rect;
    quads.erase(quads.begin());
    const zv::Rect2 ink = Bounds(quads);
    EXPECT_NEAR(ink.min.x - band.min.x, 10.0f, 1.0f);
    EXPECT_NEAR(band.max.x - ink.max.x, 10.0f, 1.0f);
    EXPECT_GT(ink.min.y - band.min.y, 10.0f);
    EXPECT_GT(band.max.y - ink.max.y, 10.0f);
    // No text, no band.
    label->SetText("");
    engine_->RunFrame();
    EXPECT_TRUE(QuadsOf("Canvas/Label").empty());
}
