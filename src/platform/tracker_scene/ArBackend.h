#pragma once
// Where marker statuses and poses come from: a scripted tracker (tests, automation) or a
// camera with the image tracker.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/mat4x4.hpp>

#include "platform/tracker/CameraSource.h"
#include "platform/tracker/TrackingStatus.h"

namespace zv {

struct ArMarkerReport {
    std::string name;  // database name, e.g. "target1_03"
    int number = 0;
    TrackingStatus previous = TrackingStatus::NO_POSE;
    TrackingStatus current = TrackingStatus::NO_POSE;
    TrackingStatusDetail detail = TrackingStatusDetail::NONE;
};

struct ArMarkerPose {
    std::string name;
    glm::mat4 pose{1.0f};  // card -> camera, card width 1, engine axes
};

class ArBackend {
  public:
    virtual ~ArBackend() = default;
    virtual bool Start() = 0;
    virtual void Stop() = 0;
    virtual void Deinit() = 0;
    virtual bool RequestFocusMode(FocusMode mode) = 0;
    virtual bool Running() const = 0;
    // One frame: status changes in order, and the poses of cards in view.
    virtual void Poll(double now, std::vector<ArMarkerReport>& changes,
                      std::vector<ArMarkerPose>& poses) = 0;
    // The latest camera picture (BGR, 8 bit) or null; its generation changes with each frame.
    virtual const void* LatestFrame(int& width, int& height, std::int64_t& generation) const {
        width = height = 0;
        generation = 0;
        return nullptr;
    }
    // The camera the pictures come from (false: there are no pictures).
    virtual bool PictureIntrinsics(CameraIntrinsics& out) const {
        (void)out;
        return false;
    }
    virtual std::string Describe() const = 0;
};

}  // namespace zv
