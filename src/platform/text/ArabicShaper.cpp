/*
 * Turns logical UTF-8 text into visual-order text with Arabic letters joined, optionally wrapped
 * to a pixel width. Shape decodes the text and cuts it at newlines, and ShapeParagraph takes each
 * paragraph through cleaning, bidi levels, joining, shaping, line breaking and reordering. Those
 * steps depend on their order: widths are measured on the shaped forms, and lines are cut before
 * reordering so that the first words stay on the first line. The per-character arrays share one
 * index, which holds because shaping keeps the length.
 */
#include "platform/text/ArabicShaper.h"

#include <fribidi.h>

#include <algorithm>
#include <vector>

#include "platform/base/Text.h"
#include "platform/text/Font.h"
#include "platform/text/LineBreaker.h"

namespace zv {

namespace {

// Lam-alef ligatures leave this filler where the alef was; it is not drawn.
constexpr char32_t kLigatureFill = FRIBIDI_CHAR_FILL;

// Runs before any FriBidi call, so that types, levels and joining data are indexed by the cleaned
// text. With easternDigits, '7' becomes 0x0660 + 7 = U+0667.
std::u32string Prepare(std::u32string_view text, const ShapeOptions& options) {
    std::u32string out;
    out.reserve(text.size());
    for (char32_t c : text) {
        if (c == U'\r') continue;  // texts typed on Windows end lines with "\r\n"
        if (!options.keepDiacritics && IsArabicDiacritic(c)) continue;
        if (options.easternDigits && c >= U'0' && c <= U'9') c = 0x0660 + (c - U'0');
        out.push_back(c);
    }
    return out;
}

FriBidiParType ParType(BaseDirection d) {
    switch (d) {
        case BaseDirection::LeftToRight:
            return FRIBIDI_PAR_LTR;
        case BaseDirection::Auto:
            return FRIBIDI_PAR_ON;
        default:
            return FRIBIDI_PAR_RTL;
    }
}

// How lines are measured: by a caller's function or by a face, whose kerning then counts too
// (kerning pairs are Latin, so they keep their order in visual order).
struct Measure {
    // When both pointers are null nothing can be measured and the paragraph stays on one line. If
    // a font is given it is used for the widths.
    const AdvanceFunction* advance = nullptr;
    const Font* font = nullptr;
    int pixelSize = 0;
};

// Shapes one paragraph and appends its lines in visual order. maxWidth <= 0: one line.
void ShapeParagraph(std::u32string_view logical, const ShapeOptions& options, float maxWidth,
                    const Measure& measure, std::u32string& out) {
    const std::u32string prepared = Prepare(logical, options);
    const auto len = static_cast<FriBidiStrIndex>(prepared.size());
    if (len == 0) return;
    // A mutable copy, because fribidi_shape replaces letters with their presentation forms in
    // place.
    std::vector<FriBidiChar> text(prepared.begin(), prepared.end());
    FriBidiChar* chars = text.data();

    std::vector<FriBidiCharType> types(text.size());
    std::vector<FriBidiBracketType> brackets(text.size());
    std::vector<FriBidiLevel> levels(text.size());
    std::vector<FriBidiArabicProp> joining(text.size());
    fribidi_get_bidi_types(chars, len, types.data());
    fribidi_get_bracket_types(chars, len, types.data(), brackets.data());
    // Also an output: for Auto, FriBidi replaces the neutral value with the direction it resolved,
    // and the reordering below needs that result.
    FriBidiParType base = ParType(options.baseDirection);
    if (fribidi_get_par_embedding_levels_ex(types.data(), brackets.data(), len, &base,
                                            levels.data()) == 0) {
        out.append(prepared);  // allocation failure inside FriBidi: show the text as it came
        return;
    }
    fribidi_get_joining_types(chars, len, joining.data());
    // Turns each letter's own joining type into the form its neighbours call for, which
    // fribidi_shape then reads. Shaping without this step would not connect letters properly.
    fribidi_join_arabic(types.data(), len, levels.data(), joining.data());
    const FriBidiFlags flags = FRIBIDI_FLAGS_DEFAULT | FRIBIDI_FLAGS_ARABIC;
    fribidi_shape(flags, levels.data(), len, joining.data(), chars);
    const std::u32string shaped(text.begin(), text.end());

    std::vector<LineSpan> lines;
    if (maxWidth > 0 && (measure.advance || measure.font)) {
        std::vector<float> widths(text.size());
        std::vector<float> kern;
        for (size_t i = 0; i < text.size(); ++i) {
            // The filler keeps its slot with width 0, so a lam-alef pair counts once, through the
            // ligature's own advance.
            if (text[i] == kLigatureFill) continue;
            widths[i] = measure.font ? measure.font->Advance(text[i], measure.pixelSize)
                                     : (*measure.advance)(text[i]);
        }
        if (measure.font && measure.font->HasKerning()) {
            kern.assign(text.size(), 0.0f);
            for (size_t i = 1; i < text.size(); ++i)
                if (levels[i] == levels[i - 1] && levels[i] % 2 == 0)
                    kern[i] = measure.font->Kerning(text[i - 1], text[i], measure.pixelSize);
        }
        lines = BreakLines(shaped, widths, kern, maxWidth, true);
    } else {
        lines.push_back({0, text.size(), 0});
    }

    std::vector<FriBidiStrIndex> map(text.size());
    // Starts as the identity; reordering a line permutes just that line's entries. Afterwards
    // map[k] is the logical index of the character shown at position k.
    for (size_t i = 0; i < map.size(); ++i) map[i] = static_cast<FriBidiStrIndex>(i);
    for (size_t li = 0; li < lines.size(); ++li) {
        const LineSpan& line = lines[li];
        if (li > 0) out.push_back(U'\n');
        // The newline is already written, so an empty span still yields an empty line.
        if (line.end <= line.begin) continue;
        const FriBidiLevel maxLevel = fribidi_reorder_line(
            flags, types.data(), static_cast<FriBidiStrIndex>(line.end - line.begin),
            static_cast<FriBidiStrIndex>(line.begin), base, levels.data(), nullptr, map.data());
        // On success the function returns the highest level plus one, so zero can only mean
        // failure.
        if (maxLevel == 0)  // FriBidi ran out of memory: keep this line in logical order
            for (size_t k = line.begin; k < line.end; ++k) map[k] = static_cast<FriBidiStrIndex>(k);
        for (size_t k = line.begin; k < line.end; ++k) {
            const char32_t c = shaped[static_cast<size_t>(map[k])];
            if (c != kLigatureFill) out.push_back(c);
        }
    }
}

std::string Shape(std::string_view utf8, const ShapeOptions& options, float maxWidth,
                  const Measure& measure) {
    const std::u32string text = DecodeUtf8(utf8);
    std::u32string out;
    out.reserve(text.size());
    size_t start = 0;
    for (;;) {
        const size_t nl = text.find(U'\n', start);
        const size_t end = nl == std::u32string::npos ? text.size() : nl;
        ShapeParagraph(std::u32string_view(text).substr(start, end - start), options, maxWidth,
                       measure, out);
        if (nl == std::u32string::npos) break;
        // Newlines are copied through, so "a\n\nb" keeps its empty middle line.
        out.push_back(U'\n');
        start = nl + 1;
    }
    return EncodeUtf8(out);
}

}  // namespace

bool IsArabicDiacritic(char32_t c) {
    // Harakat, tanwin, shadda, sukun and the other combining marks of the Arabic block.
    return (c >= 0x064B && c <= 0x065F) || c == 0x0670;
}

std::string ShapeArabic(std::string_view logicalUtf8, const ShapeOptions& options) {
    // Width 0 turns wrapping off, so no measure is needed.
    return Shape(logicalUtf8, options, 0, Measure{});
}

std::string ShapeArabicLines(std::string_view logicalUtf8, const ShapeOptions& options,
                             float maxWidth, const AdvanceFunction& advance) {
    // Measure borrows the address of advance, which is enough because it is used only during this
    // call.
    return Shape(logicalUtf8, options, maxWidth, Measure{&advance, nullptr, 0});
}

std::string ShapeArabicLines(std::string_view logicalUtf8, const ShapeOptions& options,
                             float maxWidth, const Font& font, int pixelSize) {
    return Shape(logicalUtf8, options, maxWidth, Measure{nullptr, &font, pixelSize});
}

}  // namespace zv
