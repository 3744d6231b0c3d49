/*
 * Shapes logical-order text and writes the result into a Text on the same node. SetText only marks
 * the text as changed; NeedsShaping compares the inputs with those of the last shaping, and
 * Refresh shapes and records them. ApplyNow measures the control and calls Refresh without waiting
 * for the layout pass.
 */
#include "platform/ui/ArabicText.h"

#include <cmath>

#include "platform/core/Node.h"
#include "platform/core/Registry.h"
#include "platform/text/ArabicShaper.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace zv {

void ArabicText::SetText(std::string value) {
    text = std::move(value);
    dirty_ = true;
}

// The fields are public, so they are compared as well as the flag. Width changes of up to half a
// pixel do not count.
bool ArabicText::NeedsShaping(float width, int pixelSize) const {
    return dirty_ || text != shapedFrom_ || std::abs(width - shapedWidth_) > 0.5f ||
           pixelSize != shapedSize_ || keepDiacritics != shapedDiacritics_ ||
           easternDigits != shapedEastern_;
}

void ArabicText::Refresh(Text& target, float width, int pixelSize) {
    ShapeOptions options;
    options.keepDiacritics = keepDiacritics;
    options.easternDigits = easternDigits;
    const UiSystem* ui = UiSystem::Current();
    const Font* font = ui ? ui->FontFor(target.bold) : nullptr;
    // Breaking lines needs a font and a real width; without them the text is shaped as a whole.
    if (font && target.wrap && width > 0 && pixelSize > 0)
        target.SetText(ShapeArabicLines(text, options, width, *font, pixelSize));
    else
        target.SetText(ShapeArabic(text, options));
    dirty_ = false;
    shapedFrom_ = text;
    shapedWidth_ = width;
    shapedSize_ = pixelSize;
    shapedDiacritics_ = keepDiacritics;
    shapedEastern_ = easternDigits;
}

void ArabicText::ApplyNow() {
    if (!Enabled() || !GetNode()) return;
    Text* target = node().GetComponent<Text>();
    if (!target) return;
    float width = 0;
    int pixelSize = target->fontSize;
    if (UiSystem* ui = UiSystem::Current()) {
        if (!ui->TextMetricsFor(node(), width, pixelSize)) {
            // With no layout to measure, a zero width makes Refresh shape without wrapping.
            width = 0;
            pixelSize = target->fontSize;
        }
    }
    Refresh(*target, width, pixelSize);
}

void ShowRightToLeft(Text& target, std::string logical, const ShapeOptions& options) {
    Node& node = target.node();
    ArabicText* shaper = node.GetComponent<ArabicText>();
    if (!shaper) shaper = node.AddComponent<ArabicText>();
    shaper->keepDiacritics = options.keepDiacritics;
    shaper->easternDigits = options.easternDigits;
    // Must come before ApplyNow, which does nothing on a disabled shaper.
    shaper->SetEnabled(true);
    shaper->SetText(std::move(logical));
    shaper->ApplyNow();
}

void ShowLeftToRight(Text& target, std::string text) {
    if (ArabicText* shaper = target.node().GetComponent<ArabicText>()) shaper->SetEnabled(false);
    target.SetText(std::move(text));
}

void LinkUiArabicText() {}

// clang-format off
ZV_REGISTER(ArabicText,
    ZV_FIELD(text)
    ZV_FIELD(keepDiacritics)
    ZV_FIELD(easternDigits)
    ZV_OP(SetText)
    ZV_OP(ApplyNow))
// clang-format on

}  // namespace zv
