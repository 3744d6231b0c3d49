/*
 * Poses a content anchor for the front or back camera. PlaceForCamera cancels the anchor's tweens
 * before setting the pose, since one still running could move it away again.
 */
#include "activities/ContentAnchor.h"

#include "platform/core/Node.h"
#include "platform/tween/Tween.h"

namespace zivrel {

glm::vec3 FacingEuler(bool front) {
    return front ? glm::vec3(0, 0, 180) : glm::vec3(0, 0, 0);
}

glm::vec3 FacingPosition(bool front, const glm::vec3& backPosition) {
    return front ? glm::vec3(backPosition.x, -backPosition.y, backPosition.z) : backPosition;
}

void PlaceForCamera(zv::Node& anchor, bool front, const glm::vec3& backPosition) {
    zv::Tween::Cancel(&anchor);
    anchor.SetLocalEuler(FacingEuler(front));
    anchor.SetLocalPosition(FacingPosition(front, backPosition));
}

}  // namespace zivrel
