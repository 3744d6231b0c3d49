#pragma once
// Pictures on UI nodes, filling the node's rectangle. Image draws a sprite asset (the
// renderer resolves the path); an empty sprite draws a solid colour. RawImage draws a
// texture made at run time.
#include <string>

#include <glm/vec4.hpp>

#include "platform/core/Component.h"
#include "platform/ui/UiTypes.h"

namespace zv {

class Image : public Component {
    ZV_COMPONENT(Image)
  public:
    std::string sprite;  // e.g. "textures/flag_en.png"; empty: solid colour
    glm::vec4 color{1.0f};
    float fillAmount = 1.0f;  // 0..1, drawn from the left (progress bars)
    bool preserveAspect = false;
    bool raycastTarget = true;  // covers what lies behind it for the pointer

    void SetSprite(std::string path) { sprite = std::move(path); }
    void SetFillAmount(float f) { fillAmount = f; }
    float GetFillAmount() const { return fillAmount; }
};

class RawImage : public Component {
    ZV_COMPONENT(RawImage)
  public:
    RawTexture texture;  // run time only
    glm::vec4 color{1.0f};
    glm::vec4 uvRect{0, 0, 1, 1};  // (u0, v0, u1, v1), v0 at the top edge
    bool raycastTarget = true;
};

}  // namespace zv
