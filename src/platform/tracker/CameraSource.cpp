/*
 * Reads frames from a webcam, a video file or a folder of images, and chooses among the sources
 * from one string. Open readies the device or files, Read yields nothing until started_ is set,
 * and Deinit drops both flags so the source can be opened again. Webcam frames are timed by a
 * clock; video and folder frames take their time from the index and the frame rate, so it does not
 * depend on how fast they are read. Where no intrinsics were set, they are estimated from the
 * image size.
 */
#include "platform/tracker/CameraSource.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/videoio.hpp>

#include "platform/tracker/VirtualCamera.h"
#ifdef __EMSCRIPTEN__
#include "platform/tracker/BrowserCamera.h"
#endif
#include "platform/base/Log.h"
#include "platform/base/Text.h"

namespace fs = std::filesystem;

namespace zv {

CameraIntrinsics CameraIntrinsics::FromHorizontalFov(int width, int height, double fovDegrees) {
    CameraIntrinsics k;
    k.width = width;
    k.height = height;
    // Pinhole model: half the width over the tangent of half the angle, so 640 pixels at 90
    // degrees give 320 / 1 = 320. One focal length serves both axes, which assumes square pixels.
    k.fx = k.fy = (width * 0.5) / std::tan(fovDegrees * 0.5 * CV_PI / 180.0);
    k.cx = width * 0.5;
    k.cy = height * 0.5;
    return k;
}

cv::Matx33d CameraIntrinsics::Matrix() const {
    return {fx, 0, cx, 0, fy, cy, 0, 0, 1};
}

// ---------------------------------------------------------------- webcam

struct WebcamSource::Impl {
    // The constructor fills these by position, so their order must match its list.
    int index;
    int width, height;
    cv::VideoCapture cap;
    std::int64_t count = 0;
    std::chrono::steady_clock::time_point t0;
};

WebcamSource::WebcamSource(int index, int width, int height)
    : impl_(std::make_unique<Impl>(Impl{index, width, height, {}, 0, {}})) {}
WebcamSource::~WebcamSource() {
    Deinit();
}

bool WebcamSource::Open() {
    if (open_) return true;
#ifdef __linux__
    // V4L2 is what Linux webcams speak; the other back ends would only load GStreamer's and
    // libusb's plugins to find nothing more.
    const bool opened = impl_->cap.open(impl_->index, cv::CAP_V4L2);
#else
    const bool opened = impl_->cap.open(impl_->index);
#endif
    if (!opened) {
        Log::Warning("Camera: cannot open webcam " + std::to_string(impl_->index));
        return false;
    }
    // These are requests the driver may answer with another size, so Intrinsics reads the actual
    // one back.
    impl_->cap.set(cv::CAP_PROP_FRAME_WIDTH, impl_->width);
    impl_->cap.set(cv::CAP_PROP_FRAME_HEIGHT, impl_->height);
    open_ = true;
    return true;
}

bool WebcamSource::Start() {
    if (!open_ && !Open()) return false;
    impl_->t0 = std::chrono::steady_clock::now();
    started_ = true;
    return true;
}

bool WebcamSource::Read(CameraFrame& frame) {
    if (!started_) return false;
    // A failed grab returns before the count moves, so it leaves no gap in the indices.
    if (!impl_->cap.read(frame.image) || frame.image.empty()) return false;
    frame.index = impl_->count++;
    frame.timeSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - impl_->t0).count();
    return true;
}

void WebcamSource::Deinit() {
    started_ = false;
    if (impl_ && impl_->cap.isOpened()) impl_->cap.release();
    open_ = false;
}

CameraIntrinsics WebcamSource::Intrinsics() const {
    int w = impl_->width, h = impl_->height;
    if (impl_->cap.isOpened()) {
        w = static_cast<int>(impl_->cap.get(cv::CAP_PROP_FRAME_WIDTH));
        h = static_cast<int>(impl_->cap.get(cv::CAP_PROP_FRAME_HEIGHT));
    }
    // Before opening, the requested size is used; a driver that reports no size gets 640x480.
    return CameraIntrinsics::FromHorizontalFov(w > 0 ? w : 640, h > 0 ? h : 480);
}

bool WebcamSource::RequestFocusMode(FocusMode mode) {
    if (!impl_->cap.isOpened()) return false;
    const bool wantAuto = mode == FocusMode::ContinuousAuto || mode == FocusMode::Auto;
    return impl_->cap.set(cv::CAP_PROP_AUTOFOCUS, wantAuto ? 1 : 0);
}

double WebcamSource::FrameRate() const {
    double fps = impl_->cap.isOpened() ? impl_->cap.get(cv::CAP_PROP_FPS) : 0;
    return fps > 0 ? fps : 30.0;
}

std::string WebcamSource::Describe() const {
    return "webcam:" + std::to_string(impl_->index);
}

// ---------------------------------------------------------------- video file

struct VideoFileSource::Impl {
    cv::VideoCapture cap;
    std::int64_t count = 0;
    double fps = 30.0;
};

VideoFileSource::VideoFileSource(std::string path)
    : impl_(std::make_unique<Impl>()), path_(std::move(path)) {}
VideoFileSource::~VideoFileSource() {
    Deinit();
}

bool VideoFileSource::Open() {
    if (open_) return true;
    // Our own recordings (MJPG AVI) open with OpenCV's built-in reader; others through
    // whatever media backend OpenCV has.
    std::error_code ec;
    if (!fs::is_regular_file(path_, ec)) {
        Log::Warning("Camera: no video file " + path_);
        return false;
    }
    const bool avi = ToLower(fs::path(path_).extension().string()) == ".avi";
    // An .avi the built-in reader rejects falls through to the second open; the warning comes only
    // when that fails too.
    if (!(avi && impl_->cap.open(path_, cv::CAP_OPENCV_MJPEG)) && !impl_->cap.open(path_)) {
        Log::Warning("Camera: cannot open video " + path_);
        return false;
    }
    double fps = impl_->cap.get(cv::CAP_PROP_FPS);
    // Read divides by this, so it must not be zero: a file that gives no rate counts as 30.
    impl_->fps = fps > 0 ? fps : 30.0;
    open_ = true;
    return true;
}

bool VideoFileSource::Read(CameraFrame& frame) {
    if (!started_) return false;
    if (!impl_->cap.read(frame.image) || frame.image.empty()) return false;
    frame.index = impl_->count++;
    frame.timeSeconds = frame.index / impl_->fps;
    return true;
}

void VideoFileSource::Deinit() {
    started_ = false;
    if (impl_ && impl_->cap.isOpened()) impl_->cap.release();
    open_ = false;
}

CameraIntrinsics VideoFileSource::Intrinsics() const {
    if (intrinsicsSet_) return intrinsics_;
    int w = 640, h = 480;
    if (impl_->cap.isOpened()) {
        w = static_cast<int>(impl_->cap.get(cv::CAP_PROP_FRAME_WIDTH));
        h = static_cast<int>(impl_->cap.get(cv::CAP_PROP_FRAME_HEIGHT));
    }
    return CameraIntrinsics::FromHorizontalFov(w, h);
}

double VideoFileSource::FrameRate() const {
    return impl_->fps;
}
std::string VideoFileSource::Describe() const {
    return "video:" + path_;
}

// ---------------------------------------------------------------- image folder

ImageFolderSource::ImageFolderSource(std::string folder, double frameRate)
    : folder_(std::move(folder)), frameRate_(frameRate > 0 ? frameRate : 30.0) {}

bool ImageFolderSource::Open() {
    if (open_) return true;
    std::error_code ec;
    if (!fs::is_directory(folder_, ec)) {
        Log::Warning("Camera: not a folder: " + folder_);
        return false;
    }
    files_.clear();
    for (auto& e : fs::directory_iterator(folder_, ec)) {
        if (!e.is_regular_file()) continue;
        std::string ext = ToLower(e.path().extension().string());
        if (ext == ".png" || ext == ".jpg" || ext == ".jpeg" || ext == ".bmp" || ext == ".ppm" ||
            ext == ".pgm")
            files_.push_back(e.path().string());
    }
    // Directory order is unspecified, so names decide the sequence. The comparison is textual:
    // img10.png comes before img2.png unless numbers are padded.
    std::sort(files_.begin(), files_.end());
    if (!files_.empty()) {
        // Only the first image sets the size that Intrinsics uses; if it cannot be decoded, the
        // earlier size stays. An empty folder still opens, and Read then returns false.
        cv::Mat first = cv::imread(files_.front(), cv::IMREAD_COLOR);
        if (!first.empty()) size_ = first.size();
    }
    next_ = 0;
    open_ = true;
    return true;
}

bool ImageFolderSource::Read(CameraFrame& frame) {
    if (!started_) return false;
    while (next_ < files_.size()) {
        std::size_t i = next_++;
        frame.image = cv::imread(files_[i], cv::IMREAD_COLOR);
        if (frame.image.empty()) {
            Log::Warning("Camera: unreadable image " + files_[i]);
            continue;
        }
        // The index is the file's place in the list, so a skipped file leaves a gap: with file 1
        // unreadable, frames 0 and 2 follow each other, at 30 fps at 0 and 0.067 s.
        frame.index = static_cast<std::int64_t>(i);
        frame.timeSeconds = static_cast<double>(i) / frameRate_;
        return true;
    }
    return false;
}

void ImageFolderSource::Deinit() {
    started_ = false;
    open_ = false;
    // The next Open scans the folder anew; size_ is kept, so Intrinsics still answers.
    files_.clear();
    next_ = 0;
}

CameraIntrinsics ImageFolderSource::Intrinsics() const {
    if (intrinsicsSet_) return intrinsics_;
    return CameraIntrinsics::FromHorizontalFov(size_.width, size_.height);
}

// ---------------------------------------------------------------- factory

std::unique_ptr<CameraSource> MakeCameraSource(const std::string& source) {
    // Names are tested before the disk is, so a folder called virtual needs a path such as
    // ./virtual.
    if (source == "virtual") return std::make_unique<VirtualCamera>();
#ifdef __EMSCRIPTEN__
    // In the browser a camera is the one the page was given.
    if (source == "browser" ||
        (!source.empty() && std::all_of(source.begin(), source.end(), ::isdigit)))
        return std::make_unique<BrowserCameraSource>();
#endif
    // The empty check matters because all_of is true for an empty string.
    if (!source.empty() && std::all_of(source.begin(), source.end(), ::isdigit))
        return std::make_unique<WebcamSource>(std::stoi(source));
    std::error_code ec;
    if (fs::is_directory(source, ec)) return std::make_unique<ImageFolderSource>(source);
    // Whatever is left counts as a video path, even one that does not exist; that shows up only at
    // Open.
    return std::make_unique<VideoFileSource>(source);
}

}  // namespace zv
