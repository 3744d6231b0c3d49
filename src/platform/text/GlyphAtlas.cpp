/*
 * Packs rendered glyphs into square-starting coverage pages and remembers where each one went.
 * Glyph looks in the cache, and on a miss renders through Font, has Place find room, copies the
 * pixels and marks the changed area. Place fills the last page shelf by shelf, doubles it up to
 * maxPageSize, then opens another. pages_ and spaces_ run in parallel, one entry each per page.
 * Pixel positions survive growth but texture coordinates do not, so coordinates from Uv must be
 * fetched again once generation_ has changed.
 */
#include "platform/text/GlyphAtlas.h"

#include <algorithm>

#include "platform/base/Log.h"

namespace zv {

namespace {

// Font id, size and code point sit in separate bit fields: font 1, size 16 and 'A' give
// 0x0001001000000041.
uint64_t GlyphKey(uint32_t fontId, int pixelSize, char32_t cp) {
    return (static_cast<uint64_t>(fontId & 0xFFFFu) << 48) |
           (static_cast<uint64_t>(pixelSize & 0xFFFF) << 32) | static_cast<uint32_t>(cp);
}

}  // namespace

GlyphAtlas::GlyphAtlas() : GlyphAtlas(Options{}) {}

GlyphAtlas::GlyphAtlas(Options options) : options_(options) {
    options_.initialSize = std::max(16, options_.initialSize);
    // Runs after initialSize is clamped, so a page cannot start above its limit: initial 1024 with
    // maximum 512 gives a maximum of 1024.
    options_.maxPageSize = std::max(options_.initialSize, options_.maxPageSize);
    options_.padding = std::max(0, options_.padding);
}

const AtlasGlyph& GlyphAtlas::Glyph(const Font& font, int pixelSize, char32_t cp) {
    const uint64_t key = GlyphKey(font.Id(), pixelSize, cp);
    if (auto it = glyphs_.find(key); it != glyphs_.end()) return it->second;

    AtlasGlyph glyph;
    GlyphBitmap bitmap;
    if (font.RenderGlyph(cp, pixelSize, bitmap)) {
        glyph.advance = bitmap.advance;
        glyph.bearingX = bitmap.bearingX;
        glyph.bearingY = bitmap.bearingY;
        if (bitmap.width > 0 && bitmap.height > 0) {
            int page = -1;
            glm::ivec2 pos{0, 0};
            if (Place(bitmap.width, bitmap.height, page, pos)) {
                // Looked up after Place, which may have added a page or replaced this one's pixels
                // and width.
                AtlasPage& p = pages_[static_cast<size_t>(page)];
                for (int row = 0; row < bitmap.height; ++row) {
                    const auto src = bitmap.pixels.begin() + row * bitmap.width;
                    std::copy(src, src + bitmap.width,
                              p.pixels.begin() + (pos.y + row) * p.width + pos.x);
                }
                glyph.width = bitmap.width;
                glyph.height = bitmap.height;
                glyph.page = page;
                glyph.pixel = pos;
                MarkDirty(page, {pos.x, pos.y, pos.x + bitmap.width, pos.y + bitmap.height});
            } else {
                Log::Warning("GlyphAtlas: glyph larger than a page, drawn blank");
            }
        }
    }
    // Blank and failed glyphs are stored as well, so they are not rendered again, nor the warning
    // repeated, at each use.
    return glyphs_.emplace(key, glyph).first->second;
}

glm::vec4 GlyphAtlas::Uv(const AtlasGlyph& glyph) const {
    // A negative page has no entry in pages_, so the result is an empty rectangle.
    if (glyph.page < 0) return {0, 0, 0, 0};
    const AtlasPage& p = pages_[static_cast<size_t>(glyph.page)];
    // Divides by the present page size: x = 32 is 0.125 on a page 256 wide but 0.0625 once it has
    // grown to 512.
    const float w = static_cast<float>(p.width);
    const float h = static_cast<float>(p.height);
    return {static_cast<float>(glyph.pixel.x) / w, static_cast<float>(glyph.pixel.y) / h,
            static_cast<float>(glyph.pixel.x + glyph.width) / w,
            static_cast<float>(glyph.pixel.y + glyph.height) / h};
}

void GlyphAtlas::ClearDirty(int page) {
    if (page < 0 || page >= PageCount()) return;
    pages_[static_cast<size_t>(page)].dirty = false;
    // With dirty false, the next MarkDirty starts a fresh rectangle instead of joining the old
    // one.
    pages_[static_cast<size_t>(page)].dirtyRect = {0, 0, 0, 0};
}

bool GlyphAtlas::Place(int w, int h, int& page, glm::ivec2& pos) {
    // The padded size covers the gap on one side; the check below adds the gap at the opposite
    // edge. With padding 1 and a 512 limit, a glyph 510 wide just fits: 511 + 1 = 512.
    const int pw = w + options_.padding;
    const int ph = h + options_.padding;
    if (pw + options_.padding > options_.maxPageSize ||
        ph + options_.padding > options_.maxPageSize)
        return false;
    if (pages_.empty()) AddPage();
    // Only the last page still takes glyphs; earlier ones were full when it opened.
    for (;;) {
        const int last = PageCount() - 1;
        if (PlaceInPage(last, pw, ph, pos)) {
            page = last;
            return true;
        }
        // Growing comes before a new page, and the loop then retries the same glyph, since one
        // doubling may not be enough.
        if (pages_[static_cast<size_t>(last)].width < options_.maxPageSize) {
            GrowPage(last);
        } else if (spaces_[static_cast<size_t>(last)].shelves.empty()) {
            return false;  // not reached: the size check above lets every glyph fit a page
        } else {
            AddPage();
        }
    }
}

bool GlyphAtlas::PlaceInPage(int pageIndex, int w, int h, glm::ivec2& pos) {
    AtlasPage& p = pages_[static_cast<size_t>(pageIndex)];
    PageSpace& space = spaces_[static_cast<size_t>(pageIndex)];
    const int pad = options_.padding;
    // Best fit among shelves tall enough, so small glyphs do not waste tall shelves.
    Shelf* best = nullptr;
    for (Shelf& shelf : space.shelves) {
        if (shelf.height >= h && shelf.x + w + pad <= p.width &&
            (!best || shelf.height < best->height))
            best = &shelf;
    }
    // A shelf more than twice as tall is passed over while a new one fits: for h = 10, a shelf of
    // 24 is avoided, one of 20 is used. If no new shelf can open, the tall one still serves.
    if (!best || best->height > h * 2) {
        if (space.nextY + h + pad <= p.height && w + pad * 2 <= p.width) {
            space.shelves.push_back({space.nextY, h, pad});
            // h already includes the padding, so the next shelf starts below this one's gap.
            space.nextY += h;
            best = &space.shelves.back();
        }
    }
    if (!best) return false;
    // x already starts past the left padding; the top padding is added here. Moving x on by the
    // padded width leaves the gap before the next glyph.
    pos = {best->x, best->y + pad};
    best->x += w;
    return true;
}

void GlyphAtlas::GrowPage(int pageIndex) {
    AtlasPage& p = pages_[static_cast<size_t>(pageIndex)];
    const int newW = std::min(p.width * 2, options_.maxPageSize);
    const int newH = std::min(p.height * 2, options_.maxPageSize);
    std::vector<uint8_t> pixels(static_cast<size_t>(newW) * static_cast<size_t>(newH), 0);
    // Rows are copied one by one because the row length changes. Each pixel keeps its x and y, so
    // cached positions and shelves stay valid.
    for (int row = 0; row < p.height; ++row)
        std::copy(p.pixels.begin() + row * p.width, p.pixels.begin() + (row + 1) * p.width,
                  pixels.begin() + row * newW);
    p.pixels = std::move(pixels);
    p.width = newW;
    p.height = newH;
    ++generation_;
    // The whole page is marked, as its size has changed, not just its contents.
    MarkDirty(pageIndex, {0, 0, newW, newH});
}

void GlyphAtlas::AddPage() {
    AtlasPage p;
    p.width = options_.initialSize;
    p.height = options_.initialSize;
    p.pixels.assign(static_cast<size_t>(p.width) * static_cast<size_t>(p.height), 0);
    pages_.push_back(std::move(p));
    // Must follow each push to pages_, because both lists are read with the same index.
    spaces_.push_back(PageSpace{{}, 0});
    MarkDirty(PageCount() - 1, {0, 0, options_.initialSize, options_.initialSize});
}

void GlyphAtlas::MarkDirty(int page, glm::ivec4 rect) {
    AtlasPage& p = pages_[static_cast<size_t>(page)];
    if (!p.dirty) {
        p.dirty = true;
        p.dirtyRect = rect;
        return;
    }
    // Keeps one box around both areas, as left, top, right, bottom: {0,0,10,10} and {20,5,30,12}
    // become {0,0,30,12}.
    p.dirtyRect = {std::min(p.dirtyRect.x, rect.x), std::min(p.dirtyRect.y, rect.y),
                   std::max(p.dirtyRect.z, rect.z), std::max(p.dirtyRect.w, rect.w)};
}

}  // namespace zv
