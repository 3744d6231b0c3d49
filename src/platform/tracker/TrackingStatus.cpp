/*
 * Turns the two tracking enums into fixed text that matches the enumerator spelling. Both
 * functions return string literals, so a caller may keep the pointer and must not free it.
 */
#include "platform/tracker/TrackingStatus.h"

namespace zv {

const char* TrackingStatusName(TrackingStatus status) {
    switch (status) {
        case TrackingStatus::NO_POSE:
            return "NO_POSE";
        case TrackingStatus::LIMITED:
            return "LIMITED";
        case TrackingStatus::DETECTED:
            return "DETECTED";
        case TrackingStatus::TRACKED:
            return "TRACKED";
        case TrackingStatus::EXTENDED_TRACKED:
            return "EXTENDED_TRACKED";
    }
    // The switch has no default case, so compilers can warn when a new enumerator is left out; a
    // value outside the enum, such as a cast 9, ends here.
    return "NO_POSE";
}

const char* TrackingStatusDetailName(TrackingStatusDetail detail) {
    switch (detail) {
        case TrackingStatusDetail::NONE:
            return "NONE";
        case TrackingStatusDetail::INITIALIZING:
            return "INITIALIZING";
        case TrackingStatusDetail::NORMAL:
            return "NORMAL";
        case TrackingStatusDetail::EXCESSIVE_MOTION:
            return "EXCESSIVE_MOTION";
        case TrackingStatusDetail::INSUFFICIENT_FEATURES:
            return "INSUFFICIENT_FEATURES";
        case TrackingStatusDetail::EXTREME_ANGLE:
            return "EXTREME_ANGLE";
        case TrackingStatusDetail::OUT_OF_VIEW:
            return "OUT_OF_VIEW";
    }
    return "NONE";
}

}  // namespace zv
