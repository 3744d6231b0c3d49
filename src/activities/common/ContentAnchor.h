#pragma once
// Where an activity's content anchor hangs in front of the AR camera. With the front camera
// the picture is turned half a turn, so the content turns about the view axis and its height
// is mirrored.
#include <glm/vec3.hpp>

namespace zv {
class Node;
}

namespace zivrel {

glm::vec3 FacingEuler(bool front);
glm::vec3 FacingPosition(bool front, const glm::vec3& backPosition);

// The camera's picture, turned half a turn about its normal for the front camera.
void TurnPicture(zv::Node* plane, bool front);
// Says how the picture lies now ("Front Again" / "Back Again" and its angles).
void LogPictureTurn(const zv::Node* plane, bool front);

// Puts the anchor there at once. Its running tweens are cancelled first: a fly-to-card still
// under way would otherwise carry it on to the card's origin, now inside the camera.
void PlaceForCamera(zv::Node& anchor, bool front, const glm::vec3& backPosition);

}  // namespace zivrel
