#pragma once
// Writes camera frames to a video file that VideoFileSource replays. MJPG in .avi by
// default: built into OpenCV, so it works on any machine without extra codecs.
#include <memory>
#include <string>

#include <opencv2/core.hpp>

namespace zv {

class VideoRecorder {
  public:
    VideoRecorder();
    ~VideoRecorder();
    // The frame size is fixed by the first frame written when size is empty.
    bool Open(const std::string& path, double frameRate, cv::Size size = {},
              const std::string& fourcc = "MJPG");
    bool Write(const cv::Mat& bgr);
    void Close();
    bool IsOpen() const;
    int FramesWritten() const { return frames_; }

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int frames_ = 0;
};

}  // namespace zv
