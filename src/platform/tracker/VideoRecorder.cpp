/*
 * Writes frames to a video through OpenCV, opening the file either in Open or, when no size was
 * given, at the first Write. Open stores the path, rate, codec and size so that Write can open the
 * writer later with the same settings. Once the writer is open the size holds, and frames of other
 * sizes are scaled to it.
 */
#include "platform/tracker/VideoRecorder.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>

#include "platform/base/Log.h"

namespace zv {
namespace {

// MJPG in AVI goes through OpenCV's own writer: no media framework to load, same file on
// every machine. Other codecs go to whatever backend OpenCV has.
bool OpenWriter(cv::VideoWriter& w, const std::string& path, const std::string& f, double fps,
                cv::Size size) {
    const int fourcc = cv::VideoWriter::fourcc(f[0], f[1], f[2], f[3]);
    if (f == "MJPG" && w.open(path, cv::CAP_OPENCV_MJPEG, fourcc, fps, size)) return true;
    return w.open(path, cv::CAP_ANY, fourcc, fps, size);
}

}  // namespace

struct VideoRecorder::Impl {
    cv::VideoWriter writer;
    std::string path, fourcc;
    double fps = 30;
    cv::Size size;
};

VideoRecorder::VideoRecorder() : impl_(std::make_unique<Impl>()) {}
VideoRecorder::~VideoRecorder() {
    Close();
}

bool VideoRecorder::Open(const std::string& path, double frameRate, cv::Size size,
                         const std::string& fourcc) {
    Close();
    impl_->path = path;
    impl_->fps = frameRate > 0 ? frameRate : 30.0;
    // OpenWriter reads f[0] to f[3], so a code of another length is replaced by MJPG before it
    // gets there.
    impl_->fourcc = fourcc.size() == 4 ? fourcc : "MJPG";
    impl_->size = size;
    frames_ = 0;
    // With an empty size nothing is opened yet, so a true result does not prove the path can be
    // written; Write finds that out.
    if (size.area() > 0) {
        const auto& f = impl_->fourcc;
        if (!OpenWriter(impl_->writer, path, f, impl_->fps, size)) {
            Log::Warning("Recorder: cannot write " + path);
            return false;
        }
    }
    return true;
}

bool VideoRecorder::Write(const cv::Mat& bgr) {
    if (bgr.empty() || impl_->path.empty()) return false;
    if (!impl_->writer.isOpened()) {
        if (impl_->size.area() > 0 && impl_->size != bgr.size()) return false;
        impl_->size = bgr.size();
        const auto& f = impl_->fourcc;
        if (!OpenWriter(impl_->writer, impl_->path, f, impl_->fps, impl_->size)) {
            Log::Warning("Recorder: cannot write " + impl_->path);
            return false;
        }
    }
    cv::Mat frame = bgr;
    // The frame starts as a header on the caller's pixels. Where resize or cvtColor runs, the size
    // or type differs, so it allocates a new image and bgr stays unchanged.
    if (frame.size() != impl_->size) cv::resize(bgr, frame, impl_->size);
    if (frame.channels() == 1) cv::cvtColor(frame, frame, cv::COLOR_GRAY2BGR);
    impl_->writer.write(frame);
    ++frames_;
    return true;
}

void VideoRecorder::Close() {
    if (impl_ && impl_->writer.isOpened()) impl_->writer.release();
}

bool VideoRecorder::IsOpen() const {
    return impl_->writer.isOpened() || !impl_->path.empty();
}

}  // namespace zv
