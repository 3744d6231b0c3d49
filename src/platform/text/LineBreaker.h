#pragma once
// Greedy line breaking shared by the text layout and the right-to-left shaper, so both cut a
// paragraph at the same places: at spaces, inside a word only when it alone is too wide, and
// always at '\n'.
#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace zv {

struct LineSpan {
    size_t begin = 0;  // first character of the line
    size_t end = 0;    // one past the last character drawn (trailing spaces excluded)
    float width = 0;   // advance width of [begin, end)
};

bool IsBreakSpace(char32_t c);

// advances[i] is character i's pen advance; kernBefore[i] the pair adjustment between
// character i-1 and i (ignored at the start of a line). Both have text.size() entries; an
// empty kernBefore means no kerning. maxWidth <= 0 or wrap == false breaks only at '\n'.
// An empty text gives no lines; a text ending in '\n' ends with an empty line.
std::vector<LineSpan> BreakLines(std::u32string_view text, std::span<const float> advances,
                                 std::span<const float> kernBefore, float maxWidth,
                                 bool wrap = true);

}  // namespace zv
