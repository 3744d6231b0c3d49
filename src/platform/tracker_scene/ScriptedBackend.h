#pragma once
// A tracker driven by commands: "card 3 found" sets every marker of card 3 to TRACKED.
#include <map>
#include <optional>

#include "platform/tracker_scene/ArBackend.h"

namespace zv {

class ScriptedBackend : public ArBackend {
  public:
    bool Start() override;
    void Stop() override { running_ = false; }
    void Deinit() override { running_ = false; }
    bool RequestFocusMode(FocusMode mode) override;
    bool Running() const override { return running_; }
    void Poll(double now, std::vector<ArMarkerReport>& changes,
              std::vector<ArMarkerPose>& poses) override;
    std::string Describe() const override { return "scripted"; }

    // Queues a status for a marker name; delivered at the next frame.
    void SetStatus(const std::string& name, int number, TrackingStatus status,
                   TrackingStatusDetail detail = TrackingStatusDetail::NORMAL);
    TrackingStatus StatusOf(const std::string& name) const;
    // As if pictures came from this camera (the view then takes in what they would show);
    // none by default.
    void SetPictureIntrinsics(const CameraIntrinsics& k) { intrinsics_ = k; }
    bool PictureIntrinsics(CameraIntrinsics& out) const override {
        if (intrinsics_) out = *intrinsics_;
        return intrinsics_.has_value();
    }
    // Card -> camera, card width 1, where the card is placed (whether it is seen or not).
    glm::mat4 PlacementPose(const std::string& name) const;
    // Where a visible card sits: x, y in card widths from the view centre, distance in widths;
    // tilted by tiltDegrees about the view's x axis (top edge away from the camera) after a
    // turn of turnDegrees about its own normal.
    void SetPlacement(const std::string& name, float x, float y, float distance,
                      float tiltDegrees = 0, float turnDegrees = 0);
    bool focusAccepted = true;
    int focusRequests = 0;
    int starts = 0;

  private:
    struct Card {
        int number = 0;
        TrackingStatus status = TrackingStatus::NO_POSE;
        TrackingStatusDetail detail = TrackingStatusDetail::NONE;
        glm::vec3 place{0, 0, 2.5f};
        float tilt = 0, turn = 0;
        bool placed = false;
    };
    std::map<std::string, Card> cards_;
    std::vector<ArMarkerReport> queued_;
    std::optional<CameraIntrinsics> intrinsics_;
    bool running_ = false;
};

}  // namespace zv
