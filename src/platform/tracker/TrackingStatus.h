#pragma once
// Per-card tracking status as the tracker reports it, and a finer detail for logs.
#include <cstdint>

namespace zv {

// Every status but NO_POSE stands for a geometrically verified card.
enum class TrackingStatus : std::uint8_t {
    NO_POSE = 0,
    LIMITED = 1,           // verified, but low quality (few inliers, extreme angle)
    DETECTED = 2,          // found from scratch in this frame
    TRACKED = 3,           // followed from the previous frame
    EXTENDED_TRACKED = 4,  // just left the view; last pose held for a while
};

enum class TrackingStatusDetail : std::uint8_t {
    NONE = 0,
    INITIALIZING = 1,           // first verified frame
    NORMAL = 2,                 // tracked with plenty of support
    EXCESSIVE_MOTION = 3,       // lost while moving fast
    INSUFFICIENT_FEATURES = 4,  // few inliers
    EXTREME_ANGLE = 5,          // seen almost edge-on
    OUT_OF_VIEW = 6,            // left the frame or hidden
};

const char* TrackingStatusName(TrackingStatus status);
const char* TrackingStatusDetailName(TrackingStatusDetail detail);

}  // namespace zv
