#include "platform/render/UiBatch.h"

#include <algorithm>
#include <atomic>

namespace zv {

std::optional<UiClippedQuad> ClipUiQuad(const UiQuad& q) {
    float x0 = q.rect.x, x1 = q.rect.x + q.rect.width;
    float y0 = q.rect.y, y1 = q.rect.y + q.rect.height;
    if (x1 <= x0 || y1 <= y0) return std::nullopt;
    glm::vec4 uv = q.uv;
    const float fill = std::clamp(q.fillAmount, 0.0f, 1.0f);
    if (fill <= 0.0f) return std::nullopt;

    // Cut along x from the left edge (t0) and right edge (t1), in 0..1 of the full rect, and
    // carry the cut into uv so the image is cropped, not squeezed.
    const float w = x1 - x0, h = y1 - y0;
    float t0 = 0.0f, t1 = 1.0f, s0 = 0.0f, s1 = 1.0f;
    if (q.fillFromRight)
        t0 = 1.0f - fill;
    else
        t1 = fill;
    if (q.clip) {
        const PixelRect& c = *q.clip;
        t0 = std::max(t0, (c.x - x0) / w);
        t1 = std::min(t1, (c.x + c.width - x0) / w);
        s0 = std::max(s0, (c.y - y0) / h);
        s1 = std::min(s1, (c.y + c.height - y0) / h);
    }
    if (t1 <= t0 || s1 <= s0) return std::nullopt;
    UiClippedQuad out;
    out.rect = {x0 + w * t0, y0 + h * s0, w * (t1 - t0), h * (s1 - s0)};
    out.uv = {uv.x + (uv.z - uv.x) * t0, uv.y + (uv.w - uv.y) * s0, uv.x + (uv.z - uv.x) * t1,
              uv.y + (uv.w - uv.y) * s1};
    return out;
}

void UiBatch::Touch() {
    static std::atomic<std::uint64_t> versions{0};
    version_ = ++versions;
}

void UiBatch::Reset(glm::ivec2 targetSize, UiOrigin origin) {
    Touch();
    size_ = targetSize;
    origin_ = origin;
    vertices_.clear();
    indices_.clear();
    ranges_.clear();
}

void UiBatch::Add(const UiQuad& input) {
    Touch();
    UiQuad q = input;
    if (origin_ == UiOrigin::BottomLeft) {
        // Flip to top-left: the rect's lower edge becomes its top edge's mirror. The uv
        // stays with the rect, so the picture is not turned upside down.
        const float h = static_cast<float>(size_.y);
        q.rect.y = h - (q.rect.y + q.rect.height);
        if (q.clip) q.clip->y = h - (q.clip->y + q.clip->height);
    }
    auto clipped = ClipUiQuad(q);
    if (!clipped) return;
    const PixelRect& r = clipped->rect;
    const glm::vec4& uv = clipped->uv;
    const auto base = static_cast<uint32_t>(vertices_.size());
    vertices_.push_back({{r.x, r.y}, {uv.x, uv.y}, q.color});
    vertices_.push_back({{r.x + r.width, r.y}, {uv.z, uv.y}, q.color});
    vertices_.push_back({{r.x + r.width, r.y + r.height}, {uv.z, uv.w}, q.color});
    vertices_.push_back({{r.x, r.y + r.height}, {uv.x, uv.w}, q.color});
    const auto first = static_cast<uint32_t>(indices_.size());
    indices_.insert(indices_.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
    if (!ranges_.empty() && ranges_.back().texture == q.texture)
        ranges_.back().indexCount += 6;
    else
        ranges_.push_back({q.texture, first, 6});
}

}  // namespace zv
