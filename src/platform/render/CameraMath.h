#pragma once
// World and camera conventions: left-handed, x right, y up, z forward. A camera looks along
// its local +z. Clip space is OpenGL's (-1..1 depth); window pixels start at the bottom-left
// in GL, captures and UI coordinates start at the top-left.
#include "platform/base/Rotation.h"

#include <glm/gtc/quaternion.hpp>
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

namespace zv {

struct PerspectiveCamera {
    float fovYDegrees = 60.0f;
    float nearPlane = 0.05f;
    float farPlane = 1000.0f;
    // Normalised viewport on the target, origin bottom-left: (x, y, width, height).
    glm::vec4 viewport{0, 0, 1, 1};
};

// Object-to-world matrix from position, rotation and scale.
glm::mat4 TrsMatrix(const glm::vec3& position, const glm::quat& rotation,
                    const glm::vec3& scale = glm::vec3(1.0f));
// View matrix of a camera placed by its world matrix (the inverse, unscaled).
glm::mat4 ViewFromCameraWorld(const glm::mat4& cameraWorld);
glm::mat4 ViewMatrix(const glm::vec3& position, const glm::quat& rotation);
// A view looking from eye towards target with the given up.
glm::mat4 LookAtView(const glm::vec3& eye, const glm::vec3& target,
                     const glm::vec3& up = glm::vec3(0, 1, 0));
// Projection for view-space points with +z in front of the camera.
glm::mat4 PerspectiveProjection(float fovYDegrees, float aspect, float nearPlane, float farPlane);
glm::mat4 PerspectiveProjection(const PerspectiveCamera& camera, glm::ivec2 targetSize);
// Pixel viewport (x, y from bottom-left, w, h) of a normalised rect on a target.
glm::ivec4 PixelViewport(const glm::vec4& normalised, glm::ivec2 targetSize);

// World point to screen pixels with the origin at the top-left (x right, y down) and the
// depth in 0..1. Returns false when the point is behind the camera.
bool WorldToScreen(const glm::mat4& viewProjection, const glm::ivec4& pixelViewport,
                   glm::ivec2 targetSize, const glm::vec3& world, glm::vec3& screen);

}  // namespace zv
