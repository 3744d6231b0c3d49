/*
 * Checks the step that turns text in reading order into glyphs in drawing order, so that a control
 * which draws strictly left to right shows Arabic and Hebrew correctly. The tests build up from
 * single letters to paragraphs: joining forms, mixed directions, diacritic and digit options, then
 * line wrapping. Wrapping is tried with a fixed width per character and then with a real font,
 * whose lines go on to the layout code to show that both measure alike. Expected right-to-left
 * strings are in visual order, so the first letter read stands at the right end.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "platform/base/Text.h"
#include "platform/text/ArabicShaper.h"
#include "platform/text/Font.h"
#include "platform/text/GlyphAtlas.h"
#include "platform/text/TextLayout.h"

namespace zv {
namespace {

std::u32string U32(const std::string& s) {
    return DecodeUtf8(s);
}

// Reh does not join to the letter after it, so the word splits into two joined runs, ain-reh and
// beh-alef maksura. That is why beh, third in the word, takes its initial form and not the medial
// one.
TEST(ArabicShaperTest, ArabicWordJoinsInVisualOrder) {
    ShapeOptions options;
    options.keepDiacritics = true;
    options.easternDigits = true;
    // ain initial, reh final, beh initial, alef maksura final; drawn left to right.
    EXPECT_EQ(U32(ShapeArabic("عربى", options)), (std::u32string{0xFEF0, 0xFE91, 0xFEAE, 0xFECB}));
}

TEST(ArabicShaperTest, JoiningFormsAndLigature) {
    struct Case {
        const char* name;
        const char* text;
        // Code points from left to right, so the first letter of the text comes last: in "beh beh"
        // the initial form 0xFE91 ends the list.
        std::u32string visual;
    };
    const Case cases[] = {
        {"isolated beh", "ب", {0xFE8F}},
        {"beh beh: final, initial", "بب", {0xFE90, 0xFE91}},
        {"beh beh beh: medial in the middle", "ببب", {0xFE90, 0xFE92, 0xFE91}},
        {"lam-alef becomes one glyph", "لا", {0xFEFB}},
        {"space breaks joining", "ب ب", {0xFE8F, U' ', 0xFE8F}},
    };
    for (const Case& c : cases) EXPECT_EQ(U32(ShapeArabic(c.text)), c.visual) << c.name;
}

TEST(ArabicShaperTest, HebrewAndMixedText) {
    struct Case {
        const char* name;
        const char* text;
        // Decides where runs and neutral characters go, not the order inside a run: the same
        // question mark lands on the right under RightToLeft and on the left under LeftToRight.
        BaseDirection base;
        const char* visual;
    };
    const Case cases[] = {
        {"hebrew reversed", "שלום עולם", BaseDirection::RightToLeft, "םלוע םולש"},
        {"hebrew reversed whatever the base", "שלום עולם", BaseDirection::LeftToRight, "םלוע םולש"},
        {"numbers stay left to right", "מספר 123", BaseDirection::RightToLeft, "123 רפסמ"},
        {"latin stays left to right", "מספר 123 abc", BaseDirection::RightToLeft, "abc 123 רפסמ"},
        {"latin first, right to left paragraph", "abc שלום", BaseDirection::RightToLeft,
         "םולש abc"},
        {"latin first, auto paragraph", "abc שלום", BaseDirection::Auto, "abc םולש"},
        {"question mark leads a right to left paragraph", "? האם", BaseDirection::RightToLeft,
         "םאה ?"},
        {"question mark kept left in a left to right one", "? האם", BaseDirection::LeftToRight,
         "? םאה"},
        {"brackets mirror", "(שלום)", BaseDirection::RightToLeft, "(םולש)"},
        {"each paragraph on its own", "שלום\nעולם", BaseDirection::RightToLeft, "םולש\nםלוע"},
        {"latin only is untouched", "Hello 42", BaseDirection::LeftToRight, "Hello 42"},
        {"empty", "", BaseDirection::RightToLeft, ""},
    };
    for (const Case& c : cases) {
        ShapeOptions options;
        options.baseDirection = c.base;
        EXPECT_EQ(ShapeArabic(c.text, options), c.visual) << c.name;
    }
}

TEST(ArabicShaperTest, DiacriticsAndDigitsOptions) {
    // Carries four marks: fatha, sukun, fatha and fathatan. Stripping them must give the same
    // joined forms as the bare word, so marks may not interrupt joining.
    const std::string voweled = "مَرْحَبًا";
    ShapeOptions keep;
    ShapeOptions strip;
    strip.keepDiacritics = false;
    EXPECT_EQ(ShapeArabic(voweled, strip), ShapeArabic("مرحبا", keep));
    const std::u32string kept = U32(ShapeArabic(voweled, keep));
    EXPECT_EQ(std::count_if(kept.begin(), kept.end(), IsArabicDiacritic), 4);

    ShapeOptions eastern;
    eastern.easternDigits = true;
    EXPECT_EQ(ShapeArabic("2026", eastern), "٢٠٢٦");
    EXPECT_EQ(ShapeArabic("2026"), "2026");
    // Arabic-Indic digits read left to right inside an Arabic sentence too.
    EXPECT_EQ(U32(ShapeArabic("ب 12", eastern)), (std::u32string{0x0661, 0x0662, U' ', 0xFE8F}));
}

TEST(ArabicShaperTest, WrappedParagraphReadsTopToBottom) {
    // At 10 per character a width is a character count: 90 holds the nine of the two-word text
    // exactly, while 40 holds one four-letter word. Words must be assigned to lines in reading
    // order before each line is reversed; reversing first would put the last words on top.
    auto tenEach = [](char32_t) { return 10.0f; };
    const ShapeOptions rtl;
    EXPECT_EQ(ShapeArabicLines("שלום עולם", rtl, 40, tenEach), "םולש\nםלוע");
    EXPECT_EQ(ShapeArabicLines("שלום עולם", rtl, 90, tenEach), "םלוע םולש");
    EXPECT_EQ(ShapeArabicLines("אחד שתיים שלוש", rtl, 90, tenEach), "םייתש דחא\nשולש");
    EXPECT_EQ(ShapeArabicLines("אחד\nשתיים שלוש", rtl, 1000, tenEach), "דחא\nשולש םייתש");
    // No width: same as the one-line form.
    EXPECT_EQ(ShapeArabicLines("שלום עולם", rtl, 0, tenEach), "םלוע םולש");
}

TEST(ArabicShaperTest, WrapUsesShapedGlyphWidthsAndTheControlKeepsTheLines) {
    std::string error;
    std::unique_ptr<Font> font = Font::LoadDefault(FontStyle::Regular, &error);
    ASSERT_NE(font, nullptr) << error;
    constexpr int px = 24;
    const std::string first = "مرحبا";
    const std::string text = first + " بالعالم الجميل";
    GlyphAtlas atlas;
    float width = 0;  // the widest word: every word gets a line of its own
    for (const char* word : {"مرحبا", "بالعالم", "الجميل"})
        width = std::max(width, MeasureText(ShapeArabic(word), *font, atlas, px).x);
    // A little slack above the widest word, still too narrow for two words together.
    width += 4;

    const std::string lines = ShapeArabicLines(text, ShapeOptions{}, width, *font, px);
    const auto parts = Split(lines, '\n');
    ASSERT_EQ(parts.size(), 3u) << lines;
    EXPECT_EQ(parts[0], ShapeArabic(first));  // the first logical word leads
    EXPECT_EQ(parts[2], ShapeArabic("الجميل"));

    // Drawn by the left-to-right control in a box of that width, no line is cut again.
    TextStyle style;
    style.pixelSize = px;
    style.alignment = TextAlignment::MiddleRight;
    const TextLayoutResult r = LayoutText(lines, *font, atlas, style, {width, 200});
    EXPECT_EQ(r.lines.size(), 3u);
    EXPECT_FALSE(r.overflowX);

    // Kerned Latin inside a Hebrew line is measured as the control will draw it: a line that
    // fits exactly is not broken.
    const std::string mixed = "שלום AVAVAV WAVY";
    // Without kerning between these letters, the exact-width check below would also pass for a
    // measurement that ignores it.
    ASSERT_NE(font->Kerning(U'A', U'V', px), 0.0f);
    const float exact = MeasureText(ShapeArabic(mixed), *font, atlas, px).x;
    EXPECT_EQ(ShapeArabicLines(mixed, ShapeOptions{}, exact, *font, px), ShapeArabic(mixed));
    // Two pixels less must force a break, which shows that the width above was really the limit.
    EXPECT_NE(ShapeArabicLines(mixed, ShapeOptions{}, exact - 2, *font, px).find('\n'),
              std::string::npos);
}

}  // namespace
}  // namespace zv
