/*
 * Builds the view and projection matrices for the left-handed, OpenGL-depth conventions and maps
 * world points to top-left screen pixels. A projection for a camera first turns its normalised
 * viewport into pixels to get the aspect; the same pixel rectangle, with projection times view, is
 * what the screen mapping takes.
 */
#include "platform/render/CameraMath.h"

#include <algorithm>
#include <cmath>

#include <glm/gtc/matrix_transform.hpp>

namespace zv {


glm::mat4 TrsMatrix(const glm::vec3& position, const glm::quat& rotation, const glm::vec3& scale) {
    // Scaling the rotation's columns and then setting the translation equals translation *
    // rotation * scale, so scale acts first, along the object's own axes.
    glm::mat4 m = glm::mat4_cast(rotation);
    m[0] *= scale.x;
    m[1] *= scale.y;
    m[2] *= scale.z;
    m[3] = glm::vec4(position, 1.0f);
    return m;
}

glm::mat4 ViewFromCameraWorld(const glm::mat4& cameraWorld) {
    // Drop scale so a scaled camera parent does not distort the view.
    glm::mat4 m = cameraWorld;
    for (int i = 0; i < 3; ++i) {
        glm::vec3 axis(m[i]);
        const float len = glm::length(axis);
        // An axis of almost no length is left as it is, since dividing by it would give infinities
        // or NaN.
        if (len > 1e-8f) m[i] = glm::vec4(axis / len, 0.0f);
    }
    return glm::inverse(m);
}

glm::mat4 ViewMatrix(const glm::vec3& position, const glm::quat& rotation) {
    return glm::inverse(TrsMatrix(position, rotation));
}

glm::mat4 LookAtView(const glm::vec3& eye, const glm::vec3& target, const glm::vec3& up) {
    return glm::lookAtLH(eye, target, up);
}

glm::mat4 PerspectiveProjection(float fovYDegrees, float aspect, float nearPlane, float farPlane) {
    return glm::perspectiveLH_NO(glm::radians(fovYDegrees), std::max(aspect, 1e-6f), nearPlane,
                                 farPlane);
}

glm::mat4 PerspectiveProjection(const PerspectiveCamera& camera, glm::ivec2 targetSize) {
    const glm::ivec4 vp = PixelViewport(camera.viewport, targetSize);
    // A viewport without height falls back to aspect 1 instead of dividing by zero.
    const float aspect = vp.w > 0 ? static_cast<float>(vp.z) / static_cast<float>(vp.w) : 1.0f;
    return PerspectiveProjection(camera.fovYDegrees, aspect, camera.nearPlane, camera.farPlane);
}

// Edges are rounded, not sizes, so neighbouring rects meet without gap or overlap: on a width of
// 5, two halves become 0..3 and 3..5.
glm::ivec4 PixelViewport(const glm::vec4& n, glm::ivec2 size) {
    const int x0 = static_cast<int>(std::lround(n.x * static_cast<float>(size.x)));
    const int y0 = static_cast<int>(std::lround(n.y * static_cast<float>(size.y)));
    const int x1 = static_cast<int>(std::lround((n.x + n.z) * static_cast<float>(size.x)));
    const int y1 = static_cast<int>(std::lround((n.y + n.w) * static_cast<float>(size.y)));
    return {x0, y0, std::max(0, x1 - x0), std::max(0, y1 - y0)};
}

bool WorldToScreen(const glm::mat4& viewProjection, const glm::ivec4& vp, glm::ivec2 targetSize,
                   const glm::vec3& world, glm::vec3& screen) {
    const glm::vec4 clip = viewProjection * glm::vec4(world, 1.0f);
    // With these perspective projections w is the depth in front of the camera, so zero or less
    // cannot be divided through; screen is left untouched.
    if (clip.w <= 0.0f) return false;
    const glm::vec3 ndc = glm::vec3(clip) / clip.w;
    const float xGl = static_cast<float>(vp.x) + (ndc.x * 0.5f + 0.5f) * static_cast<float>(vp.z);
    const float yGl = static_cast<float>(vp.y) + (ndc.y * 0.5f + 0.5f) * static_cast<float>(vp.w);
    // Flips y to a top-left origin: on a full 600-pixel-high viewport, ndc.y = 1 gives yGl = 600
    // and screen y = 0.
    screen = {xGl, static_cast<float>(targetSize.y) - yGl, ndc.z * 0.5f + 0.5f};
    return true;
}

}  // namespace zv
