#include "platform/ui/PanelAnimator.h"

#include <algorithm>

#include "platform/core/Engine.h"
#include "platform/core/Registry.h"
#include "platform/tween/Tween.h"
#include "platform/ui/UiRect.h"

namespace zv {

bool PanelAnimator::IsOpen() const {
    return node().ActiveSelf() && !closing_;
}

void PanelAnimator::Open() {
    if (IsOpen()) return;
    // From closed, start from the closed look; when reversing a close, from where it got to.
    if (!node().ActiveSelf()) progress_ = 0.0f;
    closing_ = false;
    Apply(progress_);
    node().SetActive(true);
    Begin();
}

void PanelAnimator::Close() {
    if (!IsOpen()) return;
    closing_ = true;
    Begin();
}

void PanelAnimator::Begin() {
    animating_ = true;
    from_ = progress_;
    start_ = Engine::Exists() ? Engine::Get().Time() : 0.0;
}

void PanelAnimator::Update() {
    if (!animating_) return;
    const double elapsed = Engine::Get().Time() - start_;
    // A reversed animation takes the share of the time that is left to cover.
    const float span = closing_ ? from_ : 1.0f - from_;
    const float step = duration > 0 && span > 0 ? static_cast<float>(elapsed) / duration : 1.0f;
    progress_ = closing_ ? std::max(0.0f, from_ - step) : std::min(1.0f, from_ + step);
    Apply(progress_);
    const bool done = closing_ ? progress_ <= 0.0f : progress_ >= 1.0f;
    if (!done) return;
    animating_ = false;
    if (closing_) {
        node().SetActive(false);  // OnDisable clears closing_
        Apply(1.0f);              // a panel activated some other way looks open
        progress_ = 1.0f;
    }
}

void PanelAnimator::OnDisable() {
    // Deactivated mid-animation (or by the close itself): the next Open starts afresh.
    animating_ = false;
    closing_ = false;
}

void PanelAnimator::Apply(float t) {
    const float eased = ApplyEase(Ease::OutQuad, t);
    const float s = closedScale + (1.0f - closedScale) * eased;
    const glm::vec3 old = node().LocalScale();
    node().SetLocalScale({s, s, old.z});
    if (UiRect* r = node().GetComponent<UiRect>()) r->alpha = eased;
}

void LinkUiPanelAnimator() {}

ZV_REGISTER(PanelAnimator, ZV_FIELD(duration) ZV_FIELD(closedScale) ZV_OP(Open) ZV_OP(Close))

}  // namespace zv
