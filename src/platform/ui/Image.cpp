/*
 * Registers Image and RawImage with their fields and, for Image, two setters; RawImage's run-time
 * texture is not registered.
 */
#include "platform/ui/Image.h"

#include "platform/core/Registry.h"

namespace zv {

void LinkUiImage() {}

// clang-format off
ZV_REGISTER(Image,
    ZV_FIELD(sprite)
    ZV_FIELD(color)
    ZV_FIELD(fillAmount)
    ZV_FIELD(preserveAspect)
    ZV_FIELD(raycastTarget)
    ZV_OP(SetSprite)
    ZV_OP(SetFillAmount))
// clang-format on
ZV_REGISTER(RawImage, ZV_FIELD(color) ZV_FIELD(uvRect) ZV_FIELD(raycastTarget))

}  // namespace zv
