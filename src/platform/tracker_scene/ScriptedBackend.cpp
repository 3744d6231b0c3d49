/*
 * Plays the tracker from a table of cards, without a camera. SetStatus updates a card at once and
 * queues the change; Poll hands over the queue and gives a pose for each card whose status is not
 * NO_POSE.
 */
#include "platform/tracker_scene/ScriptedBackend.h"

#include <glm/gtc/matrix_transform.hpp>

#include "platform/core/Node.h"

namespace zv {

bool ScriptedBackend::Start() {
    running_ = true;
    ++starts;
    return true;
}

bool ScriptedBackend::RequestFocusMode(FocusMode) {
    ++focusRequests;
    return focusAccepted;
}

void ScriptedBackend::SetStatus(const std::string& name, int number, TrackingStatus status,
                                TrackingStatusDetail detail) {
    // The first mention of a name creates its card at NO_POSE, which is then the previous status
    // of its first report.
    Card& c = cards_[name];
    c.number = number;
    ArMarkerReport r;
    r.name = name;
    r.number = number;
    r.previous = c.status;
    r.current = status;
    r.detail = status == TrackingStatus::NO_POSE ? TrackingStatusDetail::NONE : detail;
    c.status = status;
    c.detail = r.detail;
    // Changes are not merged: found and then lost before one Poll arrive as two reports, in that
    // order.
    queued_.push_back(r);
}

TrackingStatus ScriptedBackend::StatusOf(const std::string& name) const {
    auto it = cards_.find(name);
    return it == cards_.end() ? TrackingStatus::NO_POSE : it->second.status;
}

void ScriptedBackend::SetPlacement(const std::string& name, float x, float y, float distance,
                                   float tiltDegrees, float turnDegrees) {
    Card& c = cards_[name];
    c.place = {x, y, distance};
    c.tilt = tiltDegrees;
    c.turn = turnDegrees;
    c.placed = true;
}

namespace {
// Facing the camera (the card's face, +y, towards it, its top, +z, up), then tilted and turned.
glm::mat4 PoseAt(const glm::vec3& p, float tilt, float turn) {
    // Read from right to left: turn about the card's normal, stand it up to face the camera, tilt
    // about the view's x axis, then move it into place.
    return glm::translate(glm::mat4(1.0f), p) *
           glm::rotate(glm::mat4(1.0f), glm::radians(tilt), glm::vec3(1, 0, 0)) *
           glm::mat4_cast(EulerToQuat({-90, 0, 0})) *
           glm::rotate(glm::mat4(1.0f), glm::radians(turn), glm::vec3(0, 1, 0));
}
}  // namespace

glm::mat4 ScriptedBackend::PlacementPose(const std::string& name) const {
    auto it = cards_.find(name);
    if (it == cards_.end()) return PoseAt({0, 0, 2.5f}, 0, 0);
    return PoseAt(it->second.place, it->second.tilt, it->second.turn);
}

void ScriptedBackend::Poll(double, std::vector<ArMarkerReport>& changes,
                           std::vector<ArMarkerPose>& poses) {
    changes.insert(changes.end(), queued_.begin(), queued_.end());
    queued_.clear();
    int slot = 0;
    for (auto& [name, c] : cards_) {
        if (c.status == TrackingStatus::NO_POSE) continue;
        glm::vec3 p = c.place;
        // Cards without a placement line up by name order, 1.2 widths apart so they do not
        // overlap: the third visible card sits at x = 2.4. Placed cards use up a slot too.
        if (!c.placed) p.x = static_cast<float>(slot) * 1.2f;
        ++slot;
        ArMarkerPose pose;
        pose.name = name;
        pose.pose = PoseAt(p, c.tilt, c.turn);
        poses.push_back(pose);
    }
}

}  // namespace zv
