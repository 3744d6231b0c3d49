/*
 * Checks on plain numbers, with no renderer created, how UI quads are cropped and then batched.
 * The first test runs a table of quads through ClipUiQuad; the second feeds quads to a UiBatch and
 * reads back its ranges and vertices, before and after a Reset.
 */
#include <gtest/gtest.h>

#include "platform/render/UiBatch.h"

namespace zv {
namespace {

TEST(UiBatch, FillAndClipCropTheRectAndItsUv) {
    struct Case {
        const char* name;
        UiQuad quad;
        bool visible;
        PixelRect rect;
        glm::vec4 uv;
    };
    auto q = [](float fill, bool fromRight, std::optional<PixelRect> clip) {
        UiQuad quad;
        quad.rect = {10, 20, 100, 50};
        quad.fillAmount = fill;
        quad.fillFromRight = fromRight;
        quad.clip = clip;
        return quad;
    };
    // Expected uv is a fraction of the uncropped rect. In "clip and fill", fill 0.3 leaves x 10 to
    // 40, the clip starts at 20, so 20 to 40 remains and u runs from 10/100 to 30/100.
    const Case cases[] = {
        {"whole", q(1.0f, false, {}), true, {10, 20, 100, 50}, {0, 0, 1, 1}},
        {"fill from the left", q(0.25f, false, {}), true, {10, 20, 25, 50}, {0, 0, 0.25f, 1}},
        {"fill from the right", q(0.25f, true, {}), true, {85, 20, 25, 50}, {0.75f, 0, 1, 1}},
        {"empty fill", q(0.0f, false, {}), false, {}, {}},
        {"fill above one is whole", q(1.5f, false, {}), true, {10, 20, 100, 50}, {0, 0, 1, 1}},
        {"clip top-left corner",
         q(1.0f, false, PixelRect{0, 0, 60, 45}),
         true,
         {10, 20, 50, 25},
         {0, 0, 0.5f, 0.5f}},
        {"clip and fill",
         q(0.3f, false, PixelRect{20, 0, 500, 500}),
         true,
         {20, 20, 20, 50},
         {0.1f, 0, 0.3f, 1}},
        {"clipped away", q(1.0f, false, PixelRect{200, 0, 10, 10}), false, {}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = ClipUiQuad(c.quad);
        ASSERT_EQ(r.has_value(), c.visible);
        // A hidden row yields no value to dereference, so its empty rect and uv are placeholders.
        if (!r) continue;
        EXPECT_NEAR(r->rect.x, c.rect.x, 1e-4f);
        EXPECT_NEAR(r->rect.y, c.rect.y, 1e-4f);
        EXPECT_NEAR(r->rect.width, c.rect.width, 1e-4f);
        EXPECT_NEAR(r->rect.height, c.rect.height, 1e-4f);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(r->uv[i], c.uv[i], 1e-5f);
    }
}

TEST(UiBatch, BatchesByTextureAndFlipsBottomLeftLayouts) {
    UiBatch b({200, 100});
    UiQuad a;
    a.rect = {0, 0, 10, 10};
    a.texture = TextureHandle{3};
    b.Add(a);
    b.Add(a);
    UiQuad plain;
    plain.rect = {0, 0, 5, 5};
    b.Add(plain);
    b.Add(a);
    // Draw order is kept: the untextured quad splits the textured ones into runs of 2, 1 and 1,
    // though the last shares the first's texture.
    ASSERT_EQ(b.Ranges().size(), 3u);
    // Two quads at six indices each.
    EXPECT_EQ(b.Ranges()[0].indexCount, 12u);
    EXPECT_EQ(b.Ranges()[1].texture, TextureHandle{});
    EXPECT_EQ(b.Vertices().size(), 16u);

    // Bottom-left: a rect at y = 0 sits on the bottom edge; its top vertex keeps uv v0.
    b.Reset({200, 100}, UiOrigin::BottomLeft);
    UiQuad low;
    low.rect = {0, 0, 10, 30};
    b.Add(low);
    // Only the new quad's vertices remain, so Reset must drop the earlier 16.
    ASSERT_EQ(b.Vertices().size(), 4u);
    // Top edge is 100 - (0 + 30) = 70, and the bottom edge is 100.
    EXPECT_EQ(b.Vertices()[0].position, glm::vec2(0, 70));
    EXPECT_EQ(b.Vertices()[0].uv, glm::vec2(0, 0));
    EXPECT_EQ(b.Vertices()[2].position, glm::vec2(10, 100));
}

}  // namespace
}  // namespace zv
