#pragma once
// A text control: UTF-8 text laid out left to right in its node's rectangle. Right-to-left
// languages reach it already in visual order (see ArabicText).
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "platform/core/Component.h"
#include "platform/text/TextLayout.h"

namespace zv {

class Text : public Component {
    ZV_COMPONENT(Text)
  public:
    std::string text;
    int fontSize = 24;  // canvas units
    glm::vec4 color{0.2f, 0.2f, 0.2f, 1.0f};
    TextAlignment alignment = TextAlignment::UpperLeft;
    bool wrap = true;
    bool bold = false;
    float lineSpacing = 1.0f;
    bool raycastTarget = false;  // true: covers what lies behind it for the pointer
    // A band drawn behind the laid-out lines (transparent: none), reaching `backgroundPadding`
    // canvas units past them; it comes and goes, and grows, with the text.
    glm::vec4 backgroundColor{0.0f};
    float backgroundPadding = 0.0f;

    void SetText(std::string value) { text = std::move(value); }
    const std::string& GetText() const { return text; }
    void SetAlignment(TextAlignment a) { alignment = a; }
    TextAlignment GetAlignment() const { return alignment; }

    // From the latest layout pass.
    glm::vec2 LaidOutSize() const { return laidOutSize_; }  // pixels
    int LineCount() const { return static_cast<int>(lines_.size()); }
    // Each line's range of code points of the text and its place, box-local pixels.
    const std::vector<TextLine>& LaidOutLines() const { return lines_; }
    bool Overflows() const { return overflows_; }
    void SetLayoutInfoInternal(glm::vec2 size, const std::vector<TextLine>& lines, bool overflows) {
        laidOutSize_ = size;
        lines_ = lines;
        overflows_ = overflows;
    }

  private:
    glm::vec2 laidOutSize_{0};
    std::vector<TextLine> lines_;
    bool overflows_ = false;
};

}  // namespace zv
