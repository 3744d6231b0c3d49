#pragma once
// A real camera source (webcam, video, image folder or the virtual desk camera) feeding the
// image tracker.
#include <memory>

#include "platform/tracker_scene/ArBackend.h"

namespace zv {

class ImageTracker;
class VirtualCamera;

class LiveBackend : public ArBackend {
  public:
    // spec: "virtual", a webcam index, a folder or a video file (see MakeCameraSource).
    explicit LiveBackend(const std::string& spec);
    ~LiveBackend() override;

    bool Start() override;
    void Stop() override;
    void Deinit() override;
    bool RequestFocusMode(FocusMode mode) override;
    bool Running() const override { return running_; }
    void Poll(double now, std::vector<ArMarkerReport>& changes,
              std::vector<ArMarkerPose>& poses) override;
    const void* LatestFrame(int& width, int& height, std::int64_t& generation) const override;
    bool PictureIntrinsics(CameraIntrinsics& out) const override;
    std::string Describe() const override;

    // The virtual camera, when that is the source (keys and mouse move its cards).
    VirtualCamera* Virtual() const;
    bool Ok() const { return ok_; }
    // Opens the source now (Start would); false when the device or file cannot be opened.
    bool Open();
    // Writes every camera frame read from now on to a video file the video source replays.
    bool Record(const std::string& path, double frameRate = 30.0);

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    bool running_ = false;
    bool ok_ = false;
};

}  // namespace zv
