#include "platform/text/LineBreaker.h"

namespace zv {

namespace {

// Slack for float sums: a line that fits exactly must not wrap.
constexpr float kFitEpsilon = 0.01f;

}  // namespace

bool IsBreakSpace(char32_t c) {
    return c == U' ' || c == U'\t' || c == 0x3000;
}

std::vector<LineSpan> BreakLines(std::u32string_view text, std::span<const float> advances,
                                 std::span<const float> kernBefore, float maxWidth, bool wrap) {
    std::vector<LineSpan> lines;
    const size_t n = text.size();
    if (n == 0) return lines;
    const bool wrapping = wrap && maxWidth > 0;
    auto kern = [&](size_t i) { return i < kernBefore.size() ? kernBefore[i] : 0.0f; };

    size_t start = 0;
    bool afterWrap = false;
    for (;;) {
        // A line that starts because of a wrap does not begin with the spaces it broke at.
        if (afterWrap)
            while (start < n && IsBreakSpace(text[start])) ++start;
        afterWrap = false;

        float width = 0;  // pen position after the last character taken
        size_t contentEnd = start;
        float contentWidth = 0;  // width up to contentEnd (no trailing spaces)
        bool haveBreak = false;
        size_t breakEnd = start;
        float breakWidth = 0;
        size_t i = start;
        bool wrapped = false;
        for (; i < n && text[i] != U'\n'; ++i) {
            const float w = advances[i] + (i > start ? kern(i) : 0.0f);
            const bool space = IsBreakSpace(text[i]);
            if (wrapping && !space && i > start && width + w > maxWidth + kFitEpsilon) {
                if (haveBreak && breakEnd > start) {
                    lines.push_back({start, breakEnd, breakWidth});
                    start = breakEnd;
                } else {
                    lines.push_back({start, contentEnd, contentWidth});
                    start = i;
                }
                wrapped = true;
                break;
            }
            if (space) {
                if (contentEnd > start || !haveBreak) {
                    haveBreak = true;
                    breakEnd = contentEnd;
                    breakWidth = contentWidth;
                }
            }
            width += w;
            if (!space) {
                contentEnd = i + 1;
                contentWidth = width;
            }
        }
        if (wrapped) {
            afterWrap = true;
            continue;
        }
        lines.push_back({start, contentEnd, contentWidth});
        if (i >= n) break;
        start = i + 1;  // past the '\n'
        if (start == n) {
            lines.push_back({n, n, 0});
            break;
        }
    }
    return lines;
}

}  // namespace zv
