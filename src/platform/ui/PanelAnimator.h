#pragma once
// Opens and closes a UI panel with a short animation: Open() activates the node and grows it
// from 0.9 to full size while fading in; Close() plays the reverse and deactivates the node
// at the end. A call asking for the state the panel is already in (or heading to) does nothing.
#include "platform/core/Component.h"

namespace zv {

class PanelAnimator : public Component {
    ZV_COMPONENT(PanelAnimator)
  public:
    float duration = 0.25f;
    float closedScale = 0.9f;

    void Open();
    void Close();
    bool IsOpen() const;  // active and not closing
    bool Animating() const { return animating_; }

    void Update() override;
    void OnDisable() override;

  private:
    void Apply(float t);  // 0 closed look, 1 open look
    void Begin();

    bool animating_ = false;
    bool closing_ = false;
    float from_ = 0.0f;  // progress at the start of the current animation
    double start_ = 0.0;
    float progress_ = 1.0f;
};

}  // namespace zv
