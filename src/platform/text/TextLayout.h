#pragma once
// Left-to-right text layout in a box: wrap, nine alignments, line spacing, overflow flags.
// Characters are drawn in the order given; right-to-left text arrives here already in visual
// order (see ArabicShaper.h).
//
// Coordinates: box-local, x to the right and y upward, origin at the box's lower-left corner,
// so a box of size (w, h) spans (0, 0)-(w, h) like a layout rectangle.
#include <cstdint>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "platform/text/Font.h"
#include "platform/text/GlyphAtlas.h"

namespace zv {

enum class TextAlignment {
    UpperLeft,
    UpperCenter,
    UpperRight,
    MiddleLeft,
    MiddleCenter,
    MiddleRight,
    LowerLeft,
    LowerCenter,
    LowerRight,
};

struct TextStyle {
    int pixelSize = 24;
    TextAlignment alignment = TextAlignment::UpperLeft;
    bool wrap = true;          // false: lines break only at '\n'
    float lineSpacing = 1.0f;  // multiple of the face's line height
};

struct GlyphQuad {
    glm::vec4 rect{0};   // (x0, y0, x1, y1), y0 the bottom edge
    glm::vec4 uv{0};     // (u0, v0, u1, v1); v0 belongs to the top edge y1
    int page = 0;        // atlas page
    uint32_t index = 0;  // code point position in the decoded text
};

struct TextLine {
    uint32_t begin = 0;  // code point range drawn on this line
    uint32_t end = 0;
    float x = 0;         // left edge after alignment
    float baseline = 0;  // y of the baseline
    float width = 0;
};

struct TextLayoutResult {
    std::vector<GlyphQuad> quads;
    std::vector<TextLine> lines;
    glm::vec2 size{0};       // widest line, height of the block of lines
    bool overflowX = false;  // a line is wider than the box
    bool overflowY = false;  // the lines are taller than the box
    uint64_t atlasGeneration = 0;

    bool Fits() const { return !overflowX && !overflowY; }
};

TextLayoutResult LayoutText(std::string_view utf8, const Font& font, GlyphAtlas& atlas,
                            const TextStyle& style, glm::vec2 boxSize);

// Measures without a box: one line per '\n', no wrap.
glm::vec2 MeasureText(std::string_view utf8, const Font& font, GlyphAtlas& atlas, int pixelSize);

// Remembers layouts so labels that did not change cost a lookup. Entries made before the
// atlas resized a page are redone. Least recently used entries go first when full.
class TextLayoutCache {
  public:
    explicit TextLayoutCache(GlyphAtlas& atlas, size_t capacity = 4096);

    const TextLayoutResult& Layout(std::string_view utf8, const Font& font, const TextStyle& style,
                                   glm::vec2 boxSize);
    void Clear();
    size_t Size() const { return entries_.size(); }
    uint64_t Hits() const { return hits_; }
    uint64_t Misses() const { return misses_; }

  private:
    struct Key {
        std::string text;
        uint32_t fontId = 0;
        TextStyle style;
        glm::vec2 box{0};
        bool operator==(const Key& other) const;
    };
    struct KeyHash {
        size_t operator()(const Key& key) const;
    };
    struct Entry {
        TextLayoutResult result;
        std::list<const Key*>::iterator age;
    };

    GlyphAtlas& atlas_;
    size_t capacity_;
    std::unordered_map<Key, Entry, KeyHash> entries_;
    std::list<const Key*> order_;  // most recent first
    uint64_t hits_ = 0;
    uint64_t misses_ = 0;
};

}  // namespace zv
