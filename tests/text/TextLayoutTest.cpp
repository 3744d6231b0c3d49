/*
 * Lays out short strings with the default font and compares lines, quads, overflow flags and
 * cached results with values measured from the same font. LayoutText fills the atlas as it goes,
 * and its quads must carry texture coordinates for the page as it stands at the end. When the page
 * grows, its generation number rises and earlier coordinates no longer apply, which the cache has
 * to notice. Vertical positions grow upward, so later lines have lower baselines.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "platform/base/Text.h"
#include "platform/text/Font.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/text/TextLayout.h"

namespace zv {
namespace {

constexpr int kPx = 20;

// The font is loaded once for the suite, while GoogleTest builds a new fixture object for each
// test, so the atlas starts without another test's glyphs.
class TextLayoutTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        std::string error;
        // release() leaves a plain owning pointer, which TearDownTestSuite deletes.
        font = Font::LoadDefault(FontStyle::Regular, &error).release();
        ASSERT_NE(font, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete font;
        font = nullptr;
    }

    TextLayoutResult Layout(std::string_view text, glm::vec2 box,
                            TextAlignment align = TextAlignment::UpperLeft, bool wrap = true,
                            float spacing = 1.0f) {
        TextStyle style;
        style.pixelSize = kPx;
        style.alignment = align;
        style.wrap = wrap;
        style.lineSpacing = spacing;
        return LayoutText(text, *font, atlas, style, box);
    }

    // The text of each laid-out line.
    static std::vector<std::string> LineTexts(std::string_view text, const TextLayoutResult& r) {
        // Line ranges count code points, so the slice is taken from the decoded text and not from
        // the UTF-8 bytes.
        const std::u32string u = DecodeUtf8(text);
        std::vector<std::string> out;
        for (const TextLine& l : r.lines)
            out.push_back(EncodeUtf8(u.substr(l.begin, l.end - l.begin)));
        return out;
    }

    static Font* font;
    GlyphAtlas atlas;
};
Font* TextLayoutTest::font = nullptr;

TEST_F(TextLayoutTest, NineAlignmentsPlaceTheLineInTheBox) {
    const glm::vec2 box{300, 120};
    const FontLineMetrics m = font->LineMetrics(kPx);
    const float width = MeasureText("Hello", *font, atlas, kPx).x;
    ASSERT_GT(width, 30);
    const float xs[3] = {0, std::round((box.x - width) / 2), std::round(box.x - width)};
    // Top edge of the line for the upper, middle and lower rows, measured from the bottom of the
    // box. With a line height of 24 in the box of 120 these are 120, 72 and 24; the baseline then
    // lies one ascender lower.
    const float tops[3] = {box.y, (box.y + m.lineHeight) / 2, m.lineHeight};
    // The alignment's value is row * 3 + column: 5 is row 1, column 2, the middle right.
    for (int a = 0; a < 9; ++a) {
        SCOPED_TRACE(a);
        const TextLayoutResult r = Layout("Hello", box, static_cast<TextAlignment>(a));
        ASSERT_EQ(r.lines.size(), 1u);
        EXPECT_FLOAT_EQ(r.lines[0].x, xs[a % 3]);
        EXPECT_FLOAT_EQ(r.lines[0].baseline, std::round(tops[a / 3] - m.ascender));
        EXPECT_TRUE(r.Fits());
        ASSERT_EQ(r.quads.size(), 5u);
        for (const GlyphQuad& q : r.quads) {
            // The rect holds left, bottom, right and top; one unit of slack covers rounding and
            // glyphs that reach past their advance.
            EXPECT_GE(q.rect.x, -1);
            EXPECT_LE(q.rect.z, box.x + 1);
            EXPECT_GE(q.rect.y, -1);
            EXPECT_LE(q.rect.w, box.y + 1);
        }
    }
}

TEST_F(TextLayoutTest, WrapsAtSpacesAndStacksLinesDownward) {
    const std::string text = "one two three four";
    const float twoWords = MeasureText("one two", *font, atlas, kPx).x;
    for (float spacing : {1.0f, 1.5f}) {
        SCOPED_TRACE(spacing);
        const TextLayoutResult r =
            Layout(text, {twoWords + 2, 200}, TextAlignment::UpperLeft, true, spacing);
        EXPECT_EQ(LineTexts(text, r), (std::vector<std::string>{"one two", "three", "four"}));
        ASSERT_EQ(r.lines.size(), 3u);
        const float step = font->LineMetrics(kPx).lineHeight * spacing;
        // Baselines are rounded one by one, so their distance can differ from the step by up to a
        // pixel.
        EXPECT_NEAR(r.lines[0].baseline - r.lines[1].baseline, step, 1.0f);
        EXPECT_NEAR(r.lines[1].baseline - r.lines[2].baseline, step, 1.0f);
        // The first line counts its plain height and spacing applies to the steps after it: a line
        // height of 24 at 1.5 gives 24 + 2 * 36 = 96.
        EXPECT_NEAR(r.size.y, font->LineMetrics(kPx).lineHeight + 2 * step, 0.01f);
        EXPECT_NEAR(r.size.x, twoWords, 0.01f);
        // Glyphs of later lines sit lower; quads keep their order and text positions.
        for (size_t i = 1; i < r.quads.size(); ++i)
            EXPECT_GT(r.quads[i].index, r.quads[i - 1].index);
    }
    const TextLayoutResult centred = Layout(text, {twoWords + 2, 200}, TextAlignment::UpperCenter);
    const float threeWidth = centred.lines[1].width;
    EXPECT_FLOAT_EQ(centred.lines[1].x, std::round((twoWords + 2 - threeWidth) / 2));
}

TEST_F(TextLayoutTest, OverflowFlags) {
    const float hello = MeasureText("Hello", *font, atlas, kPx).x;
    const float line = font->LineMetrics(kPx).lineHeight;
    struct Case {
        const char* name;
        const char* text;
        glm::vec2 box;
        bool wrap;
        bool overflowX, overflowY;
    };
    // A box of exactly the text's size still fits. Two wrapped lines in a box little more than one
    // line high overflow in y alone, and without wrap the same text overflows in x alone.
    const Case cases[] = {
        {"fits", "Hello", {hello + 1, line + 1}, true, false, false},
        {"fits exactly", "Hello", {hello, line}, true, false, false},
        {"wraps into a box too short", "Hello Hello", {hello + 1, line + 1}, true, false, true},
        {"too wide without wrap", "Hello Hello", {hello + 1, 10 * line}, false, true, false},
        {"newlines too tall", "a\nb\nc", {100, 2 * line}, true, false, true},
        {"one glyph wider than the box", "W", {2, line}, true, true, false},
        {"empty", "", {0, 0}, true, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TextLayoutResult r = Layout(c.text, c.box, TextAlignment::MiddleCenter, c.wrap);
        EXPECT_EQ(r.overflowX, c.overflowX);
        EXPECT_EQ(r.overflowY, c.overflowY);
        EXPECT_EQ(r.Fits(), !c.overflowX && !c.overflowY);
    }
}

TEST_F(TextLayoutTest, QuadsPointAtTheirGlyphsInTheAtlas) {
    const TextLayoutResult r = Layout("Ab", {200, 50});
    ASSERT_EQ(r.quads.size(), 2u);
    const AtlasGlyph& b = atlas.Glyph(*font, kPx, U'b');
    const GlyphQuad& q = r.quads[1];
    EXPECT_EQ(q.uv, atlas.Uv(b));
    EXPECT_FLOAT_EQ(q.rect.z - q.rect.x, static_cast<float>(b.width));
    EXPECT_FLOAT_EQ(q.rect.w - q.rect.y, static_cast<float>(b.height));
    // The bearing is the glyph's top above the baseline, so it fixes the quad's upper edge.
    EXPECT_FLOAT_EQ(q.rect.w, r.lines[0].baseline + static_cast<float>(b.bearingY));
    EXPECT_GT(q.rect.x, r.quads[0].rect.x);
}

TEST_F(TextLayoutTest, ControlCharactersAndMarksAreNotDrawn) {
    // Carriage returns, direction marks and the byte-order mark would show as boxes.
    const TextLayoutResult r = Layout("a\r\u200Fb\uFEFFc\r\nd", {500, 100});
    // Only the four letters get quads, and of the control characters here just the line feed
    // starts a line.
    EXPECT_EQ(r.quads.size(), 4u);
    EXPECT_EQ(r.lines.size(), 2u);
    EXPECT_NEAR(r.lines[0].width, MeasureText("abc", *font, atlas, kPx).x, 0.01f);
    const float space = font->Advance(U' ', kPx);
    // A tab advances by four spaces.
    EXPECT_NEAR(MeasureText("a\tb", *font, atlas, kPx).x,
                MeasureText("ab", *font, atlas, kPx).x + 4 * space, 1.0f);
}

TEST_F(TextLayoutTest, QuadsStayValidWhenTheAtlasGrowsMidLayout) {
    GlyphAtlas small(GlyphAtlas::Options{32, 1024, 1});
    TextStyle style;
    style.pixelSize = kPx;
    const std::string text = "The quick brown fox jumps over the lazy dog 0123456789";
    const TextLayoutResult r = LayoutText(text, *font, small, style, {2000, 100});
    // Without growth during this layout the comparison below would prove nothing.
    EXPECT_GT(small.Generation(), 0u);
    const std::u32string u = DecodeUtf8(text);
    // Glyphs placed before the page grew must also carry the final coordinates.
    for (const GlyphQuad& q : r.quads)
        EXPECT_EQ(q.uv, small.Uv(small.Glyph(*font, kPx, u[q.index])));
}

TEST_F(TextLayoutTest, CacheReturnsStoredLayoutsAndRedoesStaleOnes) {
    GlyphAtlas small(GlyphAtlas::Options{64, 1024, 1});
    TextLayoutCache cache(small, 2);
    TextStyle style;
    style.pixelSize = kPx;
    // Copied, because the cache gives out references and this layout is redone later.
    const TextLayoutResult first = cache.Layout("abc", *font, style, {100, 40});
    cache.Layout("abc", *font, style, {100, 40});
    EXPECT_EQ(cache.Hits(), 1u);
    EXPECT_EQ(cache.Misses(), 1u);
    cache.Layout("abc", *font, style, {90, 40});  // another box is another layout
    EXPECT_EQ(cache.Misses(), 2u);
    EXPECT_EQ(cache.Size(), 2u);
    cache.Layout("abc", *font, style, {100, 40});  // a hit, leaving the 90 box the oldest
    EXPECT_EQ(cache.Hits(), 2u);

    // Growing the page moves every normalised coordinate: the stored "abc" must be redone.
    TextStyle big = style;
    big.pixelSize = 60;
    const uint64_t before = small.Generation();
    cache.Layout("WXYZ", *font, big, {1000, 100});  // evicts the least recent entry
    ASSERT_GT(small.Generation(), before);
    EXPECT_EQ(cache.Size(), 2u);
    const TextLayoutResult& again = cache.Layout("abc", *font, style, {100, 40});
    // The same request came before, but the atlas generation has moved on, so it must not count as
    // a hit.
    EXPECT_EQ(cache.Hits(), 2u);
    ASSERT_EQ(again.quads.size(), first.quads.size());
    // Coordinates are fractions of the page size and change with it; positions in the box are in
    // pixels and do not.
    EXPECT_NE(again.quads[0].uv, first.quads[0].uv);
    EXPECT_EQ(again.quads[0].uv, small.Uv(small.Glyph(*font, kPx, U'a')));
    EXPECT_EQ(again.quads[0].rect, first.quads[0].rect);

    // Capacity 2: "abc"/90 was the oldest and went when "WXYZ" came in.
    const uint64_t misses = cache.Misses();
    cache.Layout("abc", *font, style, {90, 40});
    EXPECT_EQ(cache.Misses(), misses + 1);
}

}  // namespace
}  // namespace zv
