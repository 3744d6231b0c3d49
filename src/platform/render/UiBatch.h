#pragma once
// The 2-D overlay: quads in screen pixels with a clip rect and a horizontal fill amount,
// batched into vertices on the CPU. Pixel coordinates start at the top-left of the target,
// x right and y down (the same as pointer events and captures); a batch built with
// UiOrigin::BottomLeft takes y upwards instead and is converted on the way in.
#include <cstdint>
#include <optional>
#include <vector>

#include <glm/vec2.hpp>
#include <glm/vec4.hpp>

#include "platform/render/RenderHandles.h"

namespace zv {

struct PixelRect {
    float x = 0, y = 0, width = 0, height = 0;  // x, y: the corner nearest the origin
};

enum class UiOrigin { TopLeft, BottomLeft };

struct UiQuad {
    PixelRect rect;
    glm::vec4 uv{0, 0, 1, 1};  // (u0, v0, u1, v1); v0 is the image's top row
    glm::vec4 color{1.0f};
    // None: a plain coloured quad. Alpha-only textures (glyph atlas pages) read as white
    // with the bitmap as alpha, so glyph quads are tinted by their colour.
    TextureHandle texture;
    std::optional<PixelRect> clip;  // pixels outside are not drawn
    float fillAmount = 1.0f;        // horizontal fill, from the left (or the right)
    bool fillFromRight = false;
};

struct UiVertex {
    glm::vec2 position;  // pixels, top-left origin
    glm::vec2 uv;
    glm::vec4 color;
};

struct UiDrawRange {
    TextureHandle texture;
    uint32_t firstIndex = 0;
    uint32_t indexCount = 0;
};

class UiBatch {
  public:
    // targetSize is the pixel size the quads are laid out for; the renderer stretches that
    // onto its target (a reference resolution), or uses the target's own size when 0.
    explicit UiBatch(glm::ivec2 targetSize = {0, 0}, UiOrigin origin = UiOrigin::TopLeft)
        : size_(targetSize), origin_(origin) {}

    void Reset(glm::ivec2 targetSize, UiOrigin origin = UiOrigin::TopLeft);
    // Drawn in the order added; later quads are on top. Quads clipped or filled away to
    // nothing are skipped.
    void Add(const UiQuad& quad);
    void AddRect(const PixelRect& rect, const glm::vec4& color) {
        UiQuad q;
        q.rect = rect;
        q.color = color;
        Add(q);
    }

    glm::ivec2 TargetSize() const { return size_; }
    const std::vector<UiVertex>& Vertices() const { return vertices_; }
    const std::vector<uint32_t>& Indices() const { return indices_; }
    // Consecutive quads sharing a texture form one range (one draw call).
    const std::vector<UiDrawRange>& Ranges() const { return ranges_; }
    bool Empty() const { return indices_.empty(); }
    // Changes with every change to the batch, and no two batches share one: a renderer that
    // has uploaded this version may draw it again without uploading.
    std::uint64_t Version() const { return version_; }

  private:
    void Touch();
    glm::ivec2 size_;
    UiOrigin origin_;
    std::vector<UiVertex> vertices_;
    std::vector<uint32_t> indices_;
    std::vector<UiDrawRange> ranges_;
    std::uint64_t version_ = 0;
};

// The visible part of a quad after fill and clip, in top-left pixels, with its uv cut to
// match. Empty when nothing remains.
struct UiClippedQuad {
    PixelRect rect;
    glm::vec4 uv;
};
std::optional<UiClippedQuad> ClipUiQuad(const UiQuad& quad);

}  // namespace zv
