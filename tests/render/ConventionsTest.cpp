#include <gtest/gtest.h>

#include "platform/render/CameraMath.h"

namespace zv {
namespace {

struct Screen {
    glm::mat4 viewProj;
    glm::ivec2 size{200, 100};
    glm::ivec4 vp{0, 0, 200, 100};
    glm::vec3 Project(const glm::vec3& p) const {
        glm::vec3 s(0.0f);
        EXPECT_TRUE(WorldToScreen(viewProj, vp, size, p, s)) << "behind the camera";
        return s;
    }
};

Screen CameraAt(const glm::vec3& pos, const glm::vec3& euler) {
    Screen s;
    s.viewProj = PerspectiveProjection(60.0f, 2.0f, 0.1f, 100.0f) *
                 ViewMatrix(pos, EulerToQuat(euler));
    return s;
}

TEST(Conventions, PointInFrontLandsInCentreAndAxesPointRightAndUp) {
    const Screen s = CameraAt({0, 0, 0}, {0, 0, 0});
    const glm::vec3 c = s.Project({0, 0, 5});
    EXPECT_NEAR(c.x, 100.0f, 1e-3f);
    EXPECT_NEAR(c.y, 50.0f, 1e-3f);
    EXPECT_GT(c.z, 0.0f);
    EXPECT_LT(c.z, 1.0f);
    // Screen y grows downwards; world +y is up.
    EXPECT_GT(s.Project({1, 0, 5}).x, 100.0f);
    EXPECT_LT(s.Project({0, 1, 5}).y, 50.0f);
    // Farther points have larger depth.
    EXPECT_GT(s.Project({0, 0, 50}).z, c.z);
    glm::vec3 out;
    EXPECT_FALSE(WorldToScreen(s.viewProj, s.vp, s.size, {0, 0, -5}, out));
}

TEST(Conventions, CameraRotationsTurnTheView) {
    struct Case {
        glm::vec3 euler;
        glm::vec3 targetInView;  // a world point the rotated camera should see in its centre
    };
    const Case cases[] = {
        {{0, 90, 0}, {5, 0, 0}},    // yaw right: looking along +x
        {{0, -90, 0}, {-5, 0, 0}},  // yaw left
        {{-90, 0, 0}, {0, 5, 0}},   // pitch up (negative x tilts the nose up)
        {{90, 0, 0}, {0, -5, 0}},   // pitch down
        {{0, 180, 0}, {0, 0, -5}},
    };
    for (const auto& c : cases) {
        const Screen s = CameraAt({0, 0, 0}, c.euler);
        const glm::vec3 p = s.Project(c.targetInView);
        EXPECT_NEAR(p.x, 100.0f, 1e-2f) << c.euler.x << "," << c.euler.y;
        EXPECT_NEAR(p.y, 50.0f, 1e-2f) << c.euler.x << "," << c.euler.y;
    }
    // Yaw 90: the old forward (+z) is now on the left of the screen.
    const Screen yawed = CameraAt({0, 0, 0}, {0, 90, 0});
    EXPECT_LT(yawed.Project({5, 0, 4}).x, 100.0f);
}

TEST(Conventions, LookAtMatchesPlacedCamera) {
    const glm::mat4 a = LookAtView({0, 2, -4}, {0, 0, 0});
    const Screen s{PerspectiveProjection(60.0f, 2.0f, 0.1f, 100.0f) * a};
    const glm::vec3 c = s.Project({0, 0, 0});
    EXPECT_NEAR(c.x, 100.0f, 1e-3f);
    EXPECT_NEAR(c.y, 50.0f, 1e-3f);
    EXPECT_GT(s.Project({1, 0, 0}).x, 100.0f);
    // Same camera built from its world matrix.
    const glm::mat4 world = glm::inverse(a);
    const glm::mat4 b = ViewFromCameraWorld(world * glm::mat4(glm::mat3(2.0f)));
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) EXPECT_NEAR(a[i][j], b[i][j], 1e-4f);
}

TEST(Conventions, ViewportsAndVerticalFov) {
    EXPECT_EQ(PixelViewport({0.5f, 0.0f, 0.5f, 1.0f}, {200, 100}), glm::ivec4(100, 0, 100, 100));
    // The top edge of a 90 degree vertical fov at distance d is d above the axis.
    const glm::mat4 p = PerspectiveProjection(90.0f, 1.0f, 0.1f, 100.0f);
    const glm::vec4 clip = p * glm::vec4(0, 3, 3, 1);
    EXPECT_NEAR(clip.y / clip.w, 1.0f, 1e-4f);
    const glm::vec4 nearClip = p * glm::vec4(0, 0, 0.1f, 1);
    const glm::vec4 farClip = p * glm::vec4(0, 0, 100.0f, 1);
    EXPECT_NEAR(nearClip.z / nearClip.w, -1.0f, 1e-4f);
    EXPECT_NEAR(farClip.z / farClip.w, 1.0f, 1e-4f);
}

}  // namespace
}  // namespace zv
