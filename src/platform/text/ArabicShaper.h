#pragma once
// Right-to-left text for a left-to-right text control: Arabic joining and presentation forms,
// then visual order (Hebrew and Arabic runs reversed, numbers and Latin kept left to right).
// The result is drawn as given by TextLayout.
#include <functional>
#include <string>
#include <string_view>

namespace zv {

class Font;

enum class BaseDirection {
    RightToLeft,  // the paragraph reads right to left, whatever it starts with
    LeftToRight,
    Auto,  // from the first strong character
};

struct ShapeOptions {
    bool keepDiacritics = true;  // false removes the Arabic harakat
    bool easternDigits = false;  // 0-9 become U+0660-U+0669
    BaseDirection baseDirection = BaseDirection::RightToLeft;
};

// Pen advance of one (shaped) character in pixels.
using AdvanceFunction = std::function<float(char32_t)>;

// Shapes every paragraph ('\n' separated) onto one line in visual order.
std::string ShapeArabic(std::string_view logicalUtf8, const ShapeOptions& options = {});

// Breaks the logical text into lines no wider than maxWidth (measured on the shaped
// characters), then puts each line into visual order, so a wrapped paragraph still reads top
// to bottom. Lines are joined with '\n'.
std::string ShapeArabicLines(std::string_view logicalUtf8, const ShapeOptions& options,
                             float maxWidth, const AdvanceFunction& advance);
std::string ShapeArabicLines(std::string_view logicalUtf8, const ShapeOptions& options,
                             float maxWidth, const Font& font, int pixelSize);

bool IsArabicDiacritic(char32_t c);

}  // namespace zv
