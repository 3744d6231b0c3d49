#pragma once
// The right-to-left shaper on a text control. While enabled it owns the control's text: its
// own `text` (logical order) is shaped at the control's width, font and size and written into
// the Text at the next layout pass, or at once with ApplyNow(). While disabled it leaves the
// Text alone, so left-to-right languages write the Text directly.
#include <string>

#include "platform/core/Component.h"
#include "platform/text/ArabicShaper.h"

namespace zv {

class Text;

class ArabicText : public Component {
    ZV_COMPONENT(ArabicText)
  public:
    std::string text;
    bool keepDiacritics = true;
    bool easternDigits = false;

    // Marks the text for the next layout pass.
    void SetText(std::string value);
    const std::string& GetText() const { return text; }
    // Shapes and writes the Text now (same frame). Does nothing while disabled.
    void ApplyNow();

    void OnEnable() override { dirty_ = true; }

    // The layout pass: shapes when something changed. width and pixelSize in pixels;
    // width <= 0 shapes without wrapping.
    void Refresh(Text& target, float width, int pixelSize);
    bool NeedsShaping(float width, int pixelSize) const;

  private:
    bool dirty_ = true;
    std::string shapedFrom_;
    float shapedWidth_ = -1;
    int shapedSize_ = 0;
    bool shapedDiacritics_ = true;
    bool shapedEastern_ = false;
};

// Shows right-to-left text (logical order) on a text control through the shaper on its node,
// which is added when the node has none: every wrapped line is then laid out right to left and
// the lines read top to bottom. Shaped at once, and again whenever the box changes.
void ShowRightToLeft(Text& target, std::string logical, const ShapeOptions& options = {});
// Shows left-to-right text: written into the control, with the node's shaper (if any) off so
// that it does not write its own text over it.
void ShowLeftToRight(Text& target, std::string text);

}  // namespace zv
