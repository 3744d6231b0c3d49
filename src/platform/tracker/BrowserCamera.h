#pragma once
// The browser's camera (getUserMedia), browser build only. The page asks for the camera before
// the app starts and keeps the stream in a <video>; each Read takes the newest frame the video
// has shown, at the size and rate the browser chose. Without a granted camera Open fails, and
// the app falls back to the virtual camera.
#include <memory>

#include "platform/tracker/CameraSource.h"

namespace zv {

class BrowserCameraSource : public CameraSource {
  public:
    BrowserCameraSource();
    ~BrowserCameraSource() override;
    bool Open() override;
    // False while the video has no new frame since the last Read.
    bool Read(CameraFrame& frame) override;
    void Deinit() override;
    CameraIntrinsics Intrinsics() const override;
    bool RequestFocusMode(FocusMode mode) override;
    double FrameRate() const override;
    std::string Describe() const override;

  private:
    std::vector<std::uint8_t> rgba_;
    std::int64_t count_ = 0;
    int width_ = 640, height_ = 480;
};

}  // namespace zv
