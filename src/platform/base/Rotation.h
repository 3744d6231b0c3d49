#pragma once
// The one Euler convention of the engine and the renderer.
#include <glm/gtc/quaternion.hpp>
#include <glm/vec3.hpp>

namespace zv {

// Euler angles in degrees applied z, then x, then y (about the parent's axes), in a
// left-handed frame: x right, y up, z forward; a yaw of 90 turns +z towards +x.
glm::quat EulerToQuat(const glm::vec3& eulerDegrees);

}  // namespace zv
