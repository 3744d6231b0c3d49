#pragma once
// Plain data the UI hands to others: the pointer as the input layer reports it, run-time
// textures, and the draw list the renderer consumes. No component headers here, so the
// renderer can take the draw list without the engine's node types.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "platform/text/LayoutRect.h"

namespace zv {

class Node;

// One pointer (mouse or first touch) for this frame. Screen pixels, origin bottom-left.
struct UiPointer {
    glm::vec2 position{0};
    bool down = false;  // pressed this frame
    bool held = false;  // pressed now (also in the frame it went down)
    bool up = false;    // released this frame
    float wheel = 0;    // wheel notches turned this frame, + away from the user
};

// Keys the UI acts on while it has something to scroll (an open dropdown list).
enum class UiKey { Up, Down, PageUp, PageDown, Home, End };

// A picture made at run time (camera frame, screenshot preview); the renderer uploads it
// again whenever version changes.
struct RgbaPicture {
    int width = 0;
    int height = 0;
    std::vector<std::uint8_t> pixels;  // width * height * 4, row 0 at the top
    std::uint64_t version = 0;
};

// A run-time texture: a renderer handle when one exists, else a CPU picture to upload.
struct RawTexture {
    std::uint32_t handle = 0;
    std::shared_ptr<const RgbaPicture> picture;
    bool Empty() const { return handle == 0 && !picture; }
};

enum class UiTextureKind {
    White,       // solid colour
    GlyphPage,   // alpha coverage from glyph-atlas page glyphPage
    ImageAsset,  // an image file by asset path, resolved by the renderer
    Raw,         // a RawTexture
};

struct UiDrawQuad {
    Rect2 rect;                // screen pixels, origin bottom-left
    glm::vec4 uv{0, 0, 1, 1};  // (u0, v0, u1, v1); v0 belongs to the top edge
    glm::vec4 color{1};        // straight alpha, hierarchy alpha already applied
    UiTextureKind kind = UiTextureKind::White;
    int glyphPage = 0;
    std::string asset;
    RawTexture raw;
    bool clipped = false;  // pixels outside clip are not drawn
    Rect2 clip;
    const Node* source = nullptr;  // the node that made it (none for dropdown lists)
};

}  // namespace zv
