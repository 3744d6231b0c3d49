/*
 * Builds one quaternion per axis and multiplies them y * x * z; the rightmost factor, z, acts
 * first.
 */
#include "platform/base/Rotation.h"

namespace zv {

glm::quat EulerToQuat(const glm::vec3& e) {
    const glm::vec3 r = glm::radians(e);
    const glm::quat qx = glm::angleAxis(r.x, glm::vec3(1, 0, 0));
    const glm::quat qy = glm::angleAxis(r.y, glm::vec3(0, 1, 0));
    const glm::quat qz = glm::angleAxis(r.z, glm::vec3(0, 0, 1));
    return qy * qx * qz;
}

}  // namespace zv
