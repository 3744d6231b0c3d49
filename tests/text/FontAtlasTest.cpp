/*
 * Tests font loading, glyph metrics and rendering, and the atlas that packs rendered glyphs into
 * pages. The fixture shares one regular and one bold face among its tests, while the loading tests
 * work with temporary folders and a search override that outlives a single call. The atlas tests
 * compare stored pixels with a fresh rendering, so a glyph damaged by packing or page growth shows
 * up. They also hold on to references to atlas entries while more glyphs are added, which relies
 * on those entries staying in place.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <unistd.h>

#include "platform/base/Log.h"
#include "platform/text/Font.h"
#include "platform/text/GlyphAtlas.h"

namespace zv {
namespace {

class FontTest : public testing::Test {
  protected:
    // Loads both faces once for the whole suite. The pointers are released from their owners here,
    // so TearDownTestSuite has to delete them.
    static void SetUpTestSuite() {
        std::string error;
        regular = Font::LoadDefault(FontStyle::Regular, &error).release();
        ASSERT_NE(regular, nullptr) << error;
        bold = Font::LoadDefault(FontStyle::Bold, &error).release();
        ASSERT_NE(bold, nullptr) << error;
    }
    static void TearDownTestSuite() {
        delete regular;
        delete bold;
        regular = bold = nullptr;
    }
    static Font* regular;
    static Font* bold;
};
Font* FontTest::regular = nullptr;
Font* FontTest::bold = nullptr;

TEST_F(FontTest, DefaultFacesCoverTheAppsScripts) {
    EXPECT_EQ(regular->FamilyName(), "DejaVu Sans");
    EXPECT_EQ(bold->FamilyName(), "DejaVu Sans");
    // The family name is the same for both faces, so the id is what tells them apart.
    EXPECT_NE(regular->Id(), bold->Id());
    struct Case {
        const char* script;
        char32_t cp;
    };
    // The list includes presentation forms such as 0xFECB and 0xFEFB as well as base letters,
    // because shaped Arabic text reaches the font in those forms.
    const Case cases[] = {
        {"Latin", U'A'},
        {"Latin accent", 0x00E9},
        {"Latin-1 ¿", 0x00BF},
        {"Hebrew shin", 0x05E9},
        {"Hebrew final mem", 0x05DD},
        {"Cyrillic Zhe", 0x0416},
        {"Cyrillic ya", 0x044F},
        {"Arabic ain", 0x0639},
        {"Arabic-Indic 0", 0x0660},
        {"Arabic-Indic 9", 0x0669},
        {"ain initial", 0xFECB},
        {"reh final", 0xFEAE},
        {"beh initial", 0xFE91},
        {"alef maksura final", 0xFEF0},
        {"lam-alef", 0xFEFB},
        {"fatha", 0x064E},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(regular->HasGlyph(c.cp)) << c.script;
        EXPECT_TRUE(bold->HasGlyph(c.cp)) << c.script;
    }
    EXPECT_FALSE(regular->HasGlyph(0x4E2D));  // no CJK: drawn as the missing-glyph box
}

TEST_F(FontTest, MetricsScaleWithPixelSize) {
    const FontLineMetrics m = regular->LineMetrics(32);
    EXPECT_GT(m.ascender, 20);
    EXPECT_LT(m.descender, -4);
    // The descender is negative, below the baseline, so subtracting it gives the full height of a
    // line; one pixel is allowed for rounding.
    EXPECT_GE(m.lineHeight, m.ascender - m.descender - 1);
    EXPECT_LT(regular->Advance(U'i', 32), regular->Advance(U'W', 32));
    EXPECT_NEAR(regular->Advance(U'W', 64), 2 * regular->Advance(U'W', 32), 1.0f);
    EXPECT_GT(bold->Advance(U'a', 32), regular->Advance(U'a', 32));
    // Switching sizes back and forth must not leave the face at the wrong size.
    const float a24 = regular->Advance(U'm', 24);
    EXPECT_NEAR(regular->LineMetrics(24).ascender * 32 / 24, m.ascender, 1.0f);
    EXPECT_FLOAT_EQ(regular->Advance(U'm', 24), a24);
    // A size of zero (an unset field in scene data) measures as nothing rather than failing.
    EXPECT_EQ(regular->LineMetrics(0).lineHeight, 0);
    EXPECT_EQ(regular->Advance(U'm', 0), 0);
    GlyphBitmap none;
    EXPECT_FALSE(regular->RenderGlyph(U'm', 0, none));
}

TEST_F(FontTest, RendersCoverage) {
    GlyphBitmap g;
    ASSERT_TRUE(regular->RenderGlyph(U'H', 32, g));
    EXPECT_GT(g.width, 10);
    EXPECT_GT(g.height, 15);
    EXPECT_NEAR(g.bearingY, g.height, 1);  // H sits on the baseline
    // One byte per pixel with no padding between rows; the index on the next line depends on it.
    ASSERT_EQ(g.pixels.size(), static_cast<size_t>(g.width * g.height));
    EXPECT_EQ(g.pixels[static_cast<size_t>(g.width * g.height / 2 + 1)], 255);  // the crossbar
    // A space renders successfully with an empty bitmap, unlike size zero, which returns false.
    // Its advance still has to move the pen.
    ASSERT_TRUE(regular->RenderGlyph(U' ', 32, g));
    EXPECT_EQ(g.width * g.height, 0);
    EXPECT_GT(g.advance, 0);
}

TEST(FontLoad, ErrorsNameTheProblem) {
    std::string error;
    EXPECT_EQ(Font::Load("/nonexistent/zivrel.ttf", &error), nullptr);
    EXPECT_NE(error.find("/nonexistent/zivrel.ttf"), std::string::npos) << error;

    // The process id keeps test runs going on at the same time out of each other's folder.
    const auto dir =
        std::filesystem::temp_directory_path() / ("zv_text_font_test" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto junk = dir / "junk.ttf";
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // font is loaded.
    std::ofstream(junk) << "not a font";
    EXPECT_EQ(Font::Load(junk.string(), &error), nullptr);
    EXPECT_NE(error.find("not a readable font"), std::string::npos) << error;
    std::filesystem::remove_all(dir);
}

TEST(FontLoad, OverrideFolderIsSearchedFirst) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("zv_text_font_override" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Looked up before the override is set, to have both a real face to copy and the path expected
    // once the override is cleared.
    const auto system = Font::FindFontFile("DejaVuSans.ttf");
    ASSERT_TRUE(system.has_value());
    std::filesystem::copy_file(*system, dir / "DejaVuSans.ttf",
                               std::filesystem::copy_options::overwrite_existing);
    Font::SetSearchOverride(dir.string());
    EXPECT_EQ(Font::FindFontFile("DejaVuSans.ttf"), (dir / "DejaVuSans.ttf").string());
    auto font = Font::LoadDefault();
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->Path(), (dir / "DejaVuSans.ttf").string());
    EXPECT_FALSE(Font::FindFontFile("NoSuchFace.ttf").has_value());
    Font::SetSearchOverride("");
    EXPECT_EQ(Font::FindFontFile("DejaVuSans.ttf"), *system);
    std::filesystem::remove_all(dir);
}

TEST(FontLoad, ADamagedDefaultFaceFallsBackToTheNextFolderWithAnError) {
    const auto dir = std::filesystem::temp_directory_path() /
                     ("zv_text_font_damaged" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const auto system = Font::FindFontFile("DejaVuSans.ttf");
    ASSERT_TRUE(system.has_value());
    std::ofstream(dir / "DejaVuSans.ttf") << "truncated";
    Font::SetSearchOverride(dir.string());
    // Emptied so that the message found below can only come from this load.
    Log::ClearHistory();
    auto font = Font::LoadDefault();
    // Cleared before the first assertion on the result, since a failed ASSERT leaves the test at
    // once and later tests would still search the damaged folder.
    Font::SetSearchOverride("");
    ASSERT_NE(font, nullptr) << "a good face further on was not used";
    EXPECT_EQ(font->Path(), *system);
    EXPECT_TRUE(Log::Contains("not a readable font: " + (dir / "DejaVuSans.ttf").string()));
    std::filesystem::remove_all(dir);
}

// The atlas copy of a glyph must equal a fresh rendering of it.
void ExpectGlyphPixels(const GlyphAtlas& atlas, const AtlasGlyph& g, const Font& font, int px,
                       char32_t cp) {
    // An ASSERT here returns from this helper alone; the calling test carries on. The glyph must
    // have a page, so a blank one with page -1 may not be passed in.
    GlyphBitmap bmp;
    ASSERT_TRUE(font.RenderGlyph(cp, px, bmp));
    ASSERT_EQ(g.width, bmp.width);
    ASSERT_EQ(g.height, bmp.height);
    const AtlasPage& page = atlas.Page(g.page);
    // The two buffers have different row lengths. For a glyph placed at (5, 3) on a page 64 wide,
    // its pixel (2, 1) is at (3 + 1) * 64 + 5 + 2 = 263 in the page. The current page width is
    // used because growth changes it.
    for (int y = 0; y < g.height; ++y)
        for (int x = 0; x < g.width; ++x)
            ASSERT_EQ(
                page.pixels[static_cast<size_t>((g.pixel.y + y) * page.width + g.pixel.x + x)],
                bmp.pixels[static_cast<size_t>(y * bmp.width + x)])
                << "glyph " << static_cast<uint32_t>(cp) << " at " << x << "," << y;
}

TEST_F(FontTest, AtlasRasterisesOnceAndMarksDirty) {
    GlyphAtlas atlas;
    const AtlasGlyph& a = atlas.Glyph(*regular, 24, U'A');
    EXPECT_EQ(atlas.GlyphCount(), 1u);
    // The same address shows that the stored entry was reused. Face, size and character together
    // make the key, so 25 pixels and the bold face each add an entry, giving three.
    EXPECT_EQ(&atlas.Glyph(*regular, 24, U'A'), &a);
    EXPECT_EQ(atlas.GlyphCount(), 1u);
    atlas.Glyph(*regular, 25, U'A');
    atlas.Glyph(*bold, 24, U'A');
    EXPECT_EQ(atlas.GlyphCount(), 3u);
    ExpectGlyphPixels(atlas, a, *regular, 24, U'A');

    const glm::vec4 uv = atlas.Uv(a);
    EXPECT_GT(uv.z, uv.x);
    EXPECT_GT(uv.w, uv.y);
    EXPECT_LE(uv.z, 1.0f);
    EXPECT_LE(uv.w, 1.0f);

    ASSERT_EQ(atlas.PageCount(), 1);
    EXPECT_TRUE(atlas.Page(0).dirty);
    // Clearing first makes the next dirty rectangle cover the new glyph alone. It holds left, top,
    // right and bottom, the last two just past the glyph: a 14 by 18 glyph at (20, 1) gives (20,
    // 1, 34, 19).
    atlas.ClearDirty(0);
    EXPECT_FALSE(atlas.Page(0).dirty);
    const AtlasGlyph& b = atlas.Glyph(*regular, 24, U'B');
    const glm::ivec4 d = atlas.Page(0).dirtyRect;
    EXPECT_TRUE(atlas.Page(0).dirty);
    EXPECT_EQ(d, glm::ivec4(b.pixel.x, b.pixel.y, b.pixel.x + b.width, b.pixel.y + b.height));

    const AtlasGlyph& space = atlas.Glyph(*regular, 24, U' ');
    EXPECT_EQ(space.width, 0);
    EXPECT_GT(space.advance, 0);
}

TEST_F(FontTest, AtlasGrowsThenPagesWithoutLosingOrOverlappingGlyphs) {
    // Pages start at 32 pixels and may grow to 128, small enough for the 94 printable characters
    // below to force both growth and a second page.
    GlyphAtlas atlas(GlyphAtlas::Options{32, 128, 1});
    // Keeps pointers from before the growth, so the checks at the end read entries whose page has
    // since been resized.
    std::vector<std::pair<char32_t, const AtlasGlyph*>> placed;
    uint64_t generation = atlas.Generation();
    int grows = 0;
    for (char32_t cp = U'!'; cp <= U'~'; ++cp) {
        placed.emplace_back(cp, &atlas.Glyph(*regular, 20, cp));
        // The generation changes when a page grows, which tells holders of older texture
        // coordinates that these no longer fit.
        if (atlas.Generation() != generation) {
            ++grows;
            generation = atlas.Generation();
        }
    }
    EXPECT_GE(grows, 2);  // 32 -> 64 -> 128
    EXPECT_GT(atlas.PageCount(), 1);
    // A glyph larger than a fresh page grows that page rather than going blank.
    placed.emplace_back(U'M', &atlas.Glyph(*regular, 90, U'M'));
    EXPECT_GT(placed.back().second->width, 32);
    for (int p = 0; p < atlas.PageCount(); ++p) EXPECT_LE(atlas.Page(p).width, 128);

    for (size_t i = 0; i < placed.size(); ++i) {
        const AtlasGlyph& g = *placed[i].second;
        ASSERT_GE(g.page, 0);
        const AtlasPage& page = atlas.Page(g.page);
        EXPECT_LE(g.pixel.x + g.width, page.width);
        EXPECT_LE(g.pixel.y + g.height, page.height);
        // The last entry is the large M, rendered at 90 pixels; the others were rendered at 20.
        ExpectGlyphPixels(atlas, g, *regular, i + 1 == placed.size() ? 90 : 20, placed[i].first);
        for (size_t j = i + 1; j < placed.size(); ++j) {
            const AtlasGlyph& h = *placed[j].second;
            // Glyphs on different pages may share coordinates.
            if (h.page != g.page) continue;
            // One separating side is enough, and touching edges count as apart: a glyph ending at
            // x = 10 passes against one starting at 10, but not at 9.
            const bool apart =
                g.pixel.x + g.width < h.pixel.x + 1 || h.pixel.x + h.width < g.pixel.x + 1 ||
                g.pixel.y + g.height < h.pixel.y + 1 || h.pixel.y + h.height < g.pixel.y + 1;
            EXPECT_TRUE(apart) << "glyphs " << static_cast<uint32_t>(placed[i].first) << " and "
                               << static_cast<uint32_t>(placed[j].first) << " overlap";
        }
    }
}

TEST_F(FontTest, AtlasGlyphTooLargeForAPageIsBlankButKeepsItsAdvance) {
    GlyphAtlas atlas(GlyphAtlas::Options{32, 64, 1});
    // At 200 pixels the W exceeds the 64-pixel page limit, so it gets no page. Keeping the advance
    // leaves the spacing of the text around it unchanged, and Uv has to answer with zeros for page
    // -1.
    const AtlasGlyph& g = atlas.Glyph(*regular, 200, U'W');
    EXPECT_EQ(g.width, 0);
    EXPECT_EQ(g.page, -1);
    EXPECT_NEAR(g.advance, regular->Advance(U'W', 200), 0.01f);
    EXPECT_EQ(atlas.Uv(g), glm::vec4(0));
}

}  // namespace
}  // namespace zv
