/*
 * Converts between world space and screen pixels for a perspective camera, and picks the main
 * camera. Both directions build on the same view and projection matrices and the same viewport
 * rectangle scaled by the current screen size, so a change to one conversion has to be matched in
 * the other.
 */
#include "platform/core/Camera.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/base/Screen.h"
#include "platform/core/Engine.h"
#include "platform/core/Registry.h"

namespace zv {

glm::mat4 Camera::ViewMatrix() const {
    // Built from position and rotation only; scale on the node or its parents would otherwise
    // stretch the picture.
    const Node& n = node();
    glm::mat4 rigid =
        glm::translate(glm::mat4(1.0f), n.WorldPosition()) * glm::mat4_cast(n.WorldRotation());
    return glm::inverse(rigid);
}

glm::mat4 Camera::ProjectionMatrix(float aspect) const {
    return glm::perspectiveLH_NO(glm::radians(fieldOfView), aspect, nearClip, farClip);
}

glm::mat4 Camera::ProjectionMatrix() const {
    const float w = viewport.z * static_cast<float>(Screen::Width());
    const float h = viewport.w * static_cast<float>(Screen::Height());
    return ProjectionMatrix(h > 0 ? w / h : 1.0f);
}

Ray Camera::ScreenPointToRay(const glm::vec2& p) const {
    const float vw = viewport.z * static_cast<float>(Screen::Width());
    const float vh = viewport.w * static_cast<float>(Screen::Height());
    const float vx = viewport.x * static_cast<float>(Screen::Width());
    const float vy = viewport.y * static_cast<float>(Screen::Height());
    // Maps the viewport to -1..1: with a full viewport 800 pixels wide, x = 400 gives 2 * 400 /
    // 800 - 1 = 0, the middle.
    const glm::vec2 ndc{2.0f * (p.x - vx) / vw - 1.0f, 2.0f * (p.y - vy) / vh - 1.0f};
    const glm::mat4 inv = glm::inverse(ProjectionMatrix(vw / vh) * ViewMatrix());
    // Depth -1 is the near plane and 1 the far one, so the ray starts on the near plane, not at
    // the camera's position.
    glm::vec4 a = inv * glm::vec4(ndc, -1.0f, 1.0f);
    glm::vec4 b = inv * glm::vec4(ndc, 1.0f, 1.0f);
    a /= a.w;
    b /= b.w;
    Ray r;
    r.origin = glm::vec3(a);
    r.direction = glm::normalize(glm::vec3(b - a));
    return r;
}

glm::vec3 Camera::WorldToScreenPoint(const glm::vec3& world) const {
    const glm::vec4 viewPos = ViewMatrix() * glm::vec4(world, 1.0f);
    glm::vec4 clip = ProjectionMatrix() * viewPos;
    if (clip.w != 0.0f) clip /= clip.w;
    const float vw = viewport.z * static_cast<float>(Screen::Width());
    const float vh = viewport.w * static_cast<float>(Screen::Height());
    // Behind the camera w is negative and the divide mirrors x and y, so callers must look at the
    // sign of z before they use the pixels.
    return {viewport.x * static_cast<float>(Screen::Width()) + (clip.x + 1.0f) * 0.5f * vw,
            viewport.y * static_cast<float>(Screen::Height()) + (clip.y + 1.0f) * 0.5f * vh,
            viewPos.z};
}

Camera* Camera::Main() {
    if (!Engine::Exists()) return nullptr;
    Camera* best = nullptr;
    // Among equal depths the first one found stays, since only a strictly lower depth replaces it.
    for (Camera* c : Engine::Get().FindComponents<Camera>())
        if (c->isMain && c->IsActiveAndEnabled() && (!best || c->depth < best->depth)) best = c;
    return best;
}

// clang-format off
ZV_REGISTER(Camera,
    ZV_FIELD(fieldOfView)
    ZV_FIELD(nearClip)
    ZV_FIELD(farClip)
    ZV_FIELD(clearColor)
    ZV_FIELD(clearColorBuffer)
    ZV_FIELD(depth)
    ZV_FIELD(isMain)
    ZV_FIELD(cullingMask)
    ZV_FIELD(viewport))
// clang-format on

}  // namespace zv

namespace zv::detail {
// Referenced by the engine so the camera's registration is always linked in.
void LinkCamera() {}
}  // namespace zv::detail
