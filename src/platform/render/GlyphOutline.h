#pragma once
// Outlines of TrueType glyphs through FreeType, for extruded 3-D numerals and letters.
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/render/Outline.h"

namespace zv {

struct GlyphShape {
    std::vector<Contour> contours;  // in em units scaled by the requested height, y up
    float advance = 0.0f;           // horizontal advance in the same units
};

class OutlineFont {
  public:
    // Null (and a warning in the log) when the file cannot be read as a font.
    static std::unique_ptr<OutlineFont> Open(const std::string& path);
    // DejaVu Sans Bold from the system fonts, the app's numeral face.
    static std::string DefaultNumeralFontPath();
    ~OutlineFont();
    OutlineFont(const OutlineFont&) = delete;
    OutlineFont& operator=(const OutlineFont&) = delete;

    // The glyph of a code point with curves flattened into line segments. `emHeight` scales
    // one em; `curveSteps` is the number of segments per curve. Empty when the font has no
    // glyph for the code point.
    std::optional<GlyphShape> Glyph(char32_t codePoint, float emHeight = 1.0f,
                                    int curveSteps = 8) const;

  private:
    OutlineFont() = default;
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

struct NumeralMeshOptions {
    float emHeight = 1.0f;
    float depth = 0.2f;
    int curveSteps = 8;
    bool center = true;  // move the glyph's bounding box centre to the origin
};

// A string's glyphs side by side (by advance) into one extruded mesh, e.g. "3" or "10".
MeshData MakeTextMesh(const OutlineFont& font, const std::u32string& text,
                      const NumeralMeshOptions& options = {});

}  // namespace zv
