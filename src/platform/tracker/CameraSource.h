#pragma once
// Camera sources behind one interface: webcam, video file, image folder (and the virtual
// camera in VirtualCamera.h). Lifecycle: Open -> Start -> Read... -> Stop -> Deinit.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace zv {

// Pinhole intrinsics in pixels. Cameras that do not know theirs get a 60 degree
// horizontal field of view, which is close to most webcams.
struct CameraIntrinsics {
    int width = 640;
    int height = 480;
    double fx = 0, fy = 0, cx = 0, cy = 0;

    static CameraIntrinsics FromHorizontalFov(int width, int height, double fovDegrees = 60.0);
    cv::Matx33d Matrix() const;
};

struct CameraFrame {
    cv::Mat image;  // BGR, 8 bits per channel
    std::int64_t index = 0;
    double timeSeconds = 0;  // from the source's own clock (frame rate for files)
};

enum class FocusMode { Fixed, Auto, ContinuousAuto, Infinity, Macro };

class CameraSource {
  public:
    virtual ~CameraSource() = default;

    virtual bool Open() = 0;
    // Opens first when needed; a source with a clock of its own starts it too.
    virtual bool Start() {
        if (!open_ && !Open()) return false;
        started_ = true;
        return true;
    }
    // False at the end of a file or on a device error.
    virtual bool Read(CameraFrame& frame) = 0;
    virtual void Stop() { started_ = false; }
    virtual void Deinit() = 0;

    virtual CameraIntrinsics Intrinsics() const = 0;
    // Returns whether the device accepted the mode.
    virtual bool RequestFocusMode(FocusMode mode) = 0;
    virtual double FrameRate() const { return 30.0; }
    virtual std::string Describe() const = 0;

    bool IsOpen() const { return open_; }
    bool IsStarted() const { return started_; }

  protected:
    bool open_ = false;
    bool started_ = false;
};

// OpenCV/V4L2 webcam by index.
class WebcamSource : public CameraSource {
  public:
    explicit WebcamSource(int index, int width = 640, int height = 480);
    ~WebcamSource() override;
    bool Open() override;
    bool Start() override;
    bool Read(CameraFrame& frame) override;
    void Deinit() override;
    CameraIntrinsics Intrinsics() const override;
    bool RequestFocusMode(FocusMode mode) override;
    double FrameRate() const override;
    std::string Describe() const override;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A video file, replayed once. Time follows the file's frame rate.
class VideoFileSource : public CameraSource {
  public:
    explicit VideoFileSource(std::string path);
    ~VideoFileSource() override;
    bool Open() override;
    bool Read(CameraFrame& frame) override;
    void Deinit() override;
    CameraIntrinsics Intrinsics() const override;
    bool RequestFocusMode(FocusMode) override { return false; }
    double FrameRate() const override;
    std::string Describe() const override;
    void SetIntrinsics(const CameraIntrinsics& k) { intrinsics_ = k; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    std::string path_;
    CameraIntrinsics intrinsics_{};
    bool intrinsicsSet_ = false;
};

// Image files of a folder in name order, played as a video at a fixed rate.
class ImageFolderSource : public CameraSource {
  public:
    explicit ImageFolderSource(std::string folder, double frameRate = 30.0);
    bool Open() override;
    bool Read(CameraFrame& frame) override;
    void Deinit() override;
    CameraIntrinsics Intrinsics() const override;
    bool RequestFocusMode(FocusMode) override { return false; }
    double FrameRate() const override { return frameRate_; }
    std::string Describe() const override { return "folder:" + folder_; }
    const std::vector<std::string>& Files() const { return files_; }
    void SetIntrinsics(const CameraIntrinsics& k) { intrinsics_ = k, intrinsicsSet_ = true; }

  private:
    std::string folder_;
    double frameRate_;
    std::vector<std::string> files_;
    std::size_t next_ = 0;
    cv::Size size_{640, 480};
    CameraIntrinsics intrinsics_{};
    bool intrinsicsSet_ = false;
};

// "virtual", "0" (webcam index), a folder, or a video file.
std::unique_ptr<CameraSource> MakeCameraSource(const std::string& source);

}  // namespace zv
