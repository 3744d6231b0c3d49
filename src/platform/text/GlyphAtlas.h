#pragma once
// Glyphs rasterised on demand into CPU alpha pages. A page starts small and doubles up to a
// limit; after that a new page opens. The renderer uploads the dirty region of each page.
#include <cstdint>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "platform/text/Font.h"

namespace zv {

struct AtlasGlyph {
    float advance = 0;
    int bearingX = 0;
    int bearingY = 0;
    int width = 0;  // 0 for blank glyphs such as the space: nothing to draw
    int height = 0;
    int page = -1;
    glm::ivec2 pixel{0, 0};  // top-left of the bitmap in its page
};

struct AtlasPage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> pixels;  // width * height, row 0 first
    // Region changed since the last ClearDirty: (x0, y0, x1, y1), exclusive end.
    bool dirty = false;
    glm::ivec4 dirtyRect{0, 0, 0, 0};
};

class GlyphAtlas {
  public:
    struct Options {
        int initialSize = 256;
        int maxPageSize = 2048;
        int padding = 1;  // empty pixels around each glyph so filtering does not bleed
    };

    GlyphAtlas();
    explicit GlyphAtlas(Options options);

    // The glyph of a code point at a pixel size, rasterised on first use. Never null: a glyph
    // too large for a page keeps its metrics and is drawn as blank.
    const AtlasGlyph& Glyph(const Font& font, int pixelSize, char32_t cp);

    // Texture coordinates of a glyph in its page: (u0, v0, u1, v1), v0 at the bitmap's row 0.
    glm::vec4 Uv(const AtlasGlyph& glyph) const;

    int PageCount() const { return static_cast<int>(pages_.size()); }
    const AtlasPage& Page(int index) const { return pages_[static_cast<size_t>(index)]; }
    void ClearDirty(int page);
    // Goes up each time a page changes size, which moves normalised coordinates; layouts made
    // before a change must be redone.
    uint64_t Generation() const { return generation_; }
    size_t GlyphCount() const { return glyphs_.size(); }

  private:
    struct Shelf {
        int y = 0;
        int height = 0;
        int x = 0;
    };
    struct PageSpace {
        std::vector<Shelf> shelves;
        int nextY = 0;
    };

    bool Place(int w, int h, int& page, glm::ivec2& pos);
    bool PlaceInPage(int pageIndex, int w, int h, glm::ivec2& pos);
    void GrowPage(int pageIndex);
    void AddPage();
    void MarkDirty(int page, glm::ivec4 rect);

    Options options_;
    std::vector<AtlasPage> pages_;
    std::vector<PageSpace> spaces_;
    std::unordered_map<uint64_t, AtlasGlyph> glyphs_;
    uint64_t generation_ = 0;
};

}  // namespace zv
