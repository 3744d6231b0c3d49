/*
 * Places decoded text as glyph quads in a box and remembers the results. LayoutText first fetches
 * the glyphs it needs, then breaks lines from their advances, and only then turns pen positions
 * into quads, because texture coordinates depend on page sizes that a new glyph may change. Each
 * result carries the atlas generation it was made under. TextLayoutCache compares that number on a
 * lookup and lays the text out again when it differs; its map and its age list point into each
 * other and must change together.
 */
#include "platform/text/TextLayout.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "platform/base/Text.h"
#include "platform/text/LineBreaker.h"

namespace zv {

namespace {

constexpr float kOverflowEpsilon = 0.01f;

// Control and direction marks take no room and must not show as missing-glyph boxes.
bool IsInvisible(char32_t c) {
    // Newline falls in the first range and gets no advance; tab does too, so LayoutText must test
    // for it before calling this.
    return c < 0x20 || c == 0x7F || (c >= 0x200B && c <= 0x200F) || (c >= 0x2028 && c <= 0x202E) ||
           (c >= 0x2060 && c <= 0x2069) || c == 0xFEFF;
}

int Column(TextAlignment a) {
    return static_cast<int>(a) % 3;
}
int Row(TextAlignment a) {
    return static_cast<int>(a) / 3;
}

}  // namespace

TextLayoutResult LayoutText(std::string_view utf8, const Font& font, GlyphAtlas& atlas,
                            const TextStyle& style, glm::vec2 boxSize) {
    TextLayoutResult result;
    const std::u32string text = DecodeUtf8(utf8);
    const size_t n = text.size();
    const int px = style.pixelSize;

    // These pointers are held while later Glyph calls add entries, so the atlas must not move
    // glyphs it has handed out.
    std::vector<const AtlasGlyph*> glyphs(n);
    std::vector<float> advances(n);
    std::vector<float> kern(font.HasKerning() ? n : 0);
    const AtlasGlyph* space = &atlas.Glyph(font, px, U' ');
    const AtlasGlyph blank{};
    char32_t previous = 0;  // last drawn character, for kerning across invisible ones
    for (size_t i = 0; i < n; ++i) {
        const char32_t c = text[i];
        if (c == U'\t') {
            glyphs[i] = space;
            advances[i] = space->advance * 4;
            previous = 0;
        } else if (IsInvisible(c)) {
            glyphs[i] = &blank;
            advances[i] = 0;
        } else {
            glyphs[i] = &atlas.Glyph(font, px, c);
            advances[i] = glyphs[i]->advance;
            if (!kern.empty() && previous != 0) kern[i] = font.Kerning(previous, c, px);
            previous = c;
        }
    }
    // Every glyph is in the atlas now, so the coordinates taken below stay valid until the
    // atlas next changes a page size.
    result.atlasGeneration = atlas.Generation();

    const std::vector<LineSpan> spans = BreakLines(text, advances, kern, boxSize.x, style.wrap);
    if (spans.empty()) return result;

    const FontLineMetrics metrics = font.LineMetrics(px);
    const float lineAdvance = metrics.lineHeight * style.lineSpacing;
    // The first line takes the plain line height and only further ones the spacing: three lines of
    // height 20 at spacing 1.5 make 20 + 2 * 30 = 80.
    const float blockHeight =
        metrics.lineHeight + static_cast<float>(spans.size() - 1) * lineAdvance;
    float maxWidth = 0;
    for (const LineSpan& s : spans) maxWidth = std::max(maxWidth, s.width);
    result.size = {maxWidth, blockHeight};
    result.overflowX = maxWidth > boxSize.x + kOverflowEpsilon;
    result.overflowY = blockHeight > boxSize.y + kOverflowEpsilon;

    // Top edge of the block, with y upward. For a box 100 high and a block of 40, upper gives 100,
    // middle 70 and lower 40.
    float top = boxSize.y;
    switch (Row(style.alignment)) {
        case 1:
            top = (boxSize.y + blockHeight) * 0.5f;
            break;
        case 2:
            top = blockHeight;
            break;
        default:
            break;
    }

    result.lines.reserve(spans.size());
    result.quads.reserve(n);
    for (size_t li = 0; li < spans.size(); ++li) {
        const LineSpan& s = spans[li];
        TextLine line;
        line.begin = static_cast<uint32_t>(s.begin);
        line.end = static_cast<uint32_t>(s.end);
        line.width = s.width;
        switch (Column(style.alignment)) {
            case 1:
                line.x = (boxSize.x - s.width) * 0.5f;
                break;
            case 2:
                line.x = boxSize.x - s.width;
                break;
            default:
                line.x = 0;
                break;
        }
        // Whole pixels keep glyph edges crisp.
        line.x = std::round(line.x);
        line.baseline = std::round(top - metrics.ascender - static_cast<float>(li) * lineAdvance);

        float pen = line.x;
        for (size_t i = s.begin; i < s.end; ++i) {
            // Skips kerning on a line's first character as BreakLines does; otherwise the drawn
            // line would not match its measured width.
            if (i > s.begin && !kern.empty()) pen += kern[i];
            const AtlasGlyph& g = *glyphs[i];
            if (g.width > 0 && g.page >= 0) {
                GlyphQuad q;
                // Only the drawn position is rounded; the pen keeps its fraction so errors do not
                // add up: advances of 7.4 put glyphs at 0, 7 and 15.
                const float x0 = std::round(pen) + static_cast<float>(g.bearingX);
                const float y1 = line.baseline + static_cast<float>(g.bearingY);
                q.rect = {x0, y1 - static_cast<float>(g.height), x0 + static_cast<float>(g.width),
                          y1};
                q.uv = atlas.Uv(g);
                q.page = g.page;
                q.index = static_cast<uint32_t>(i);
                result.quads.push_back(q);
            }
            pen += advances[i];
        }
        result.lines.push_back(line);
    }
    return result;
}

glm::vec2 MeasureText(std::string_view utf8, const Font& font, GlyphAtlas& atlas, int pixelSize) {
    TextStyle style;
    style.pixelSize = pixelSize;
    style.wrap = false;
    return LayoutText(utf8, font, atlas, style, {0, 0}).size;
}

// Compares field by field, so a field added to TextStyle must be added here, or layouts that
// differ in it would share an entry.
bool TextLayoutCache::Key::operator==(const Key& other) const {
    return fontId == other.fontId && style.pixelSize == other.style.pixelSize &&
           style.alignment == other.style.alignment && style.wrap == other.style.wrap &&
           style.lineSpacing == other.style.lineSpacing && box == other.box && text == other.text;
}

size_t TextLayoutCache::KeyHash::operator()(const Key& key) const {
    size_t h = std::hash<std::string>{}(key.text);
    auto mix = [&h](size_t v) { h ^= v + 0x9e3779b97f4a7c15ull + (h << 6) + (h >> 2); };
    mix(key.fontId);
    mix(static_cast<size_t>(key.style.pixelSize));
    mix(static_cast<size_t>(key.style.alignment) * 2 + (key.style.wrap ? 1 : 0));
    mix(std::hash<float>{}(key.style.lineSpacing));
    mix(std::hash<float>{}(key.box.x));
    mix(std::hash<float>{}(key.box.y));
    return h;
}

// The capacity is at least one, because evicting at capacity 0 would take the back of an empty
// list.
TextLayoutCache::TextLayoutCache(GlyphAtlas& atlas, size_t capacity)
    : atlas_(atlas), capacity_(std::max<size_t>(1, capacity)) {}

// The returned reference points into the cache; a later Layout may overwrite or evict it, and
// Clear ends it.
const TextLayoutResult& TextLayoutCache::Layout(std::string_view utf8, const Font& font,
                                                const TextStyle& style, glm::vec2 boxSize) {
    Key key{std::string(utf8), font.Id(), style, boxSize};
    if (auto it = entries_.find(key); it != entries_.end()) {
        order_.splice(order_.begin(), order_, it->second.age);
        if (it->second.result.atlasGeneration == atlas_.Generation()) {
            ++hits_;
            return it->second.result;
        }
        ++misses_;
        it->second.result = LayoutText(utf8, font, atlas_, style, boxSize);
        return it->second.result;
    }
    ++misses_;
    if (entries_.size() >= capacity_) {
        // The pointer leads to the key inside the map entry, so the entry is looked up before it
        // is erased, and its list node goes with it.
        const Key* oldest = order_.back();
        order_.pop_back();
        entries_.erase(entries_.find(*oldest));
    }
    TextLayoutResult result = LayoutText(utf8, font, atlas_, style, boxSize);
    auto it = entries_.emplace(std::move(key), Entry{std::move(result), {}}).first;
    // Map nodes stay put on a rehash, so the key's address holds until its entry is erased.
    order_.push_front(&it->first);
    it->second.age = order_.begin();
    return it->second.result;
}

void TextLayoutCache::Clear() {
    entries_.clear();
    order_.clear();
}

}  // namespace zv
