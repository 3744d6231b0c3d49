#pragma once
// A TrueType face loaded through FreeType, with per-size metrics and glyph rasterisation.
// Main thread only; a Font is not shared across threads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zv {

enum class FontStyle { Regular, Bold };

// Vertical metrics at one pixel size, in pixels. The descender is negative (below the baseline).
struct FontLineMetrics {
    float ascender = 0;
    float descender = 0;
    float lineHeight = 0;  // baseline-to-baseline distance the face recommends
};

// One rasterised glyph: 8-bit coverage, row 0 first (top of the glyph).
struct GlyphBitmap {
    uint32_t glyphIndex = 0;
    float advance = 0;  // pen advance in pixels
    int bearingX = 0;   // pen to left edge of the bitmap
    int bearingY = 0;   // baseline to top edge of the bitmap (up is positive)
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height
};

class Font {
  public:
    // Loads a face from a file; nullptr with a message in *error when it cannot.
    static std::unique_ptr<Font> Load(const std::string& path, std::string* error = nullptr);
    // Loads the app's default face (DejaVu Sans, regular or bold) from the search folders.
    static std::unique_ptr<Font> LoadDefault(FontStyle style = FontStyle::Regular,
                                             std::string* error = nullptr);

    // Folders searched for font files, in order: the override, $ZIVREL_FONT_DIR, the asset
    // roots' fonts/ folders, then the system's DejaVu folders.
    static std::vector<std::string> SearchFolders();
    // An empty string removes the override.
    static void SetSearchOverride(const std::string& folder);
    static std::optional<std::string> FindFontFile(const std::string& fileName);

    ~Font();
    Font(const Font&) = delete;
    Font& operator=(const Font&) = delete;

    const std::string& Path() const;
    std::string FamilyName() const;
    // Distinct for every face loaded in this run; glyph caches key on it.
    uint32_t Id() const;

    bool HasGlyph(char32_t cp) const;
    uint32_t GlyphIndex(char32_t cp) const;
    bool HasKerning() const;

    FontLineMetrics LineMetrics(int pixelSize) const;
    // Pen advance of a code point in pixels (cached per size).
    float Advance(char32_t cp, int pixelSize) const;
    // Pair adjustment in pixels to add between left and right; 0 when the face has none.
    float Kerning(char32_t left, char32_t right, int pixelSize) const;
    // Renders one glyph; false when FreeType fails (the bitmap is then left empty).
    bool RenderGlyph(char32_t cp, int pixelSize, GlyphBitmap& out) const;

  private:
    struct Impl;
    explicit Font(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

}  // namespace zv
