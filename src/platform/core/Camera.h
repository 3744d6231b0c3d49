#pragma once
// A perspective camera. It looks along its node's +z with +y up (left-handed frame).
// Screen points are in pixels with the origin at the bottom-left corner.
#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <glm/vec3.hpp>
#include <glm/vec4.hpp>

#include "platform/core/Component.h"

namespace zv {

struct Ray {
    glm::vec3 origin{0.0f};
    glm::vec3 direction{0.0f, 0.0f, 1.0f};  // unit length
    glm::vec3 At(float t) const { return origin + direction * t; }
};

class Camera : public Component {
    ZV_COMPONENT(Camera)
  public:
    float fieldOfView = 60.0f;  // vertical, degrees
    float nearClip = 0.05f;
    float farClip = 2000.0f;
    glm::vec4 clearColor{0.55f, 0.78f, 0.95f, 1.0f};
    bool clearColorBuffer = true;
    int depth = 0;                   // cameras draw in increasing depth
    bool isMain = true;              // candidate for Camera::Main()
    int cullingMask = -1;            // layers drawn
    glm::vec4 viewport{0, 0, 1, 1};  // normalised x, y, w, h

    glm::mat4 ViewMatrix() const;
    glm::mat4 ProjectionMatrix(float aspect) const;
    glm::mat4 ProjectionMatrix() const;  // screen aspect
    Ray ScreenPointToRay(const glm::vec2& screenPx) const;
    // x, y in pixels (bottom-left origin), z = distance along the view axis.
    glm::vec3 WorldToScreenPoint(const glm::vec3& world) const;

    // The enabled main camera with the lowest depth in the live scenes, or none.
    static Camera* Main();
};

}  // namespace zv
