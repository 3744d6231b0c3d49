/*
 * Works out how an anchor hangs under the AR camera and puts it there: PlaceForCamera takes the
 * angles and the position from the two Facing functions, which touch no node themselves.
 */
#include "activities/common/ContentAnchor.h"

#include <string>

#include "platform/base/Log.h"
#include "platform/base/Text.h"
#include "platform/core/Node.h"
#include "platform/tween/Tween.h"

namespace zivrel {

glm::vec3 FacingEuler(bool front) {
    return front ? glm::vec3(0, 0, 180) : glm::vec3(0, 0, 0);
}

glm::vec3 FacingPosition(bool front, const glm::vec3& backPosition) {
    // Only the height changes sign: (0, -0.2, 2.5) becomes (0, 0.2, 2.5), at the same depth.
    return front ? glm::vec3(backPosition.x, -backPosition.y, backPosition.z) : backPosition;
}

void TurnPicture(zv::Node* plane, bool front) {
    if (plane) plane->SetLocalEuler(front ? glm::vec3(-90, 180, 0) : glm::vec3(-90, 0, 0));
}

void LogPictureTurn(const zv::Node* plane, bool front) {
    if (plane)
        zv::Log::Info(std::string(front ? "Front Again\t" : "Back Again\t") +
                      zv::ToString(plane->LocalEuler()));
}

void PlaceForCamera(zv::Node& anchor, bool front, const glm::vec3& backPosition) {
    zv::Tween::Cancel(&anchor);
    anchor.SetLocalEuler(FacingEuler(front));
    anchor.SetLocalPosition(FacingPosition(front, backPosition));
}

}  // namespace zivrel
