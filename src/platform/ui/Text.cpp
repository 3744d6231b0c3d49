/*
 * Registers Text for access by name, together with the names of its alignment values.
 */
#include "platform/ui/Text.h"

#include "platform/core/Registry.h"

namespace zv {

namespace {
// The numbers must match the values of TextAlignment. They run row by row from the upper left,
// three to a row.
const bool kAlignmentNames = RegisterEnumNames<TextAlignment>({
    {"UpperLeft", 0},
    {"UpperCenter", 1},
    {"UpperRight", 2},
    {"MiddleLeft", 3},
    {"MiddleCenter", 4},
    {"MiddleRight", 5},
    {"LowerLeft", 6},
    {"LowerCenter", 7},
    {"LowerRight", 8},
});
}  // namespace

void LinkUiText() {
    (void)kAlignmentNames;
}

// clang-format off
ZV_REGISTER(Text,
    ZV_FIELD(text)
    ZV_FIELD(fontSize)
    ZV_FIELD(color)
    ZV_FIELD(alignment)
    ZV_FIELD(wrap)
    ZV_FIELD(bold)
    ZV_FIELD(lineSpacing)
    ZV_FIELD(raycastTarget)
    ZV_FIELD(backgroundColor)
    ZV_FIELD(backgroundPadding)
    ZV_OP(SetText)
    ZV_OP(SetAlignment))
// clang-format on

}  // namespace zv
