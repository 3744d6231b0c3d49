#include "platform/tracker/BrowserCamera.h"

#include <emscripten.h>

#include <opencv2/imgproc.hpp>

#include "platform/base/Log.h"

// Module.zvCamera is set by the page (web/zivrel-pre.js): {video, stream} once the user let it
// use the camera. Frames are drawn into a canvas of the video's own size and read back.

// The video's size when it is playing, else 0.
EM_JS(int, zv_camera_size, (int* w, int* h), {
    var c = Module.zvCamera;
    if (!c || !c.video || !c.stream) return 0;
    var live = c.stream.getVideoTracks().some(function(t) { return t.readyState == "live"; });
    if (!live || !c.video.videoWidth) return 0;
    HEAP32[w >> 2] = c.video.videoWidth;
    HEAP32[h >> 2] = c.video.videoHeight;
    return 1;
});

// Copies the newest frame (RGBA) into dst when the video has moved on since the last call.
EM_JS(int, zv_camera_read, (unsigned char* dst, int w, int h), {
    var c = Module.zvCamera;
    if (!c || !c.video || c.video.readyState < 2) return 0;
    var v = c.video;
    // A new frame: the video's clock moved, or requestVideoFrameCallback counted one (where the
    // browser has it and draws the video; a hidden one may never be drawn).
    var stamp = v.currentTime + "/" + (c.frames || 0);
    if (stamp == c.lastRead) return 0;
    if (!c.canvas) {
        c.canvas = document.createElement("canvas");
        c.ctx = c.canvas.getContext("2d", {willReadFrequently : true});
    }
    if (c.canvas.width != w || c.canvas.height != h) {
        c.canvas.width = w;
        c.canvas.height = h;
    }
    c.ctx.drawImage(v, 0, 0, w, h);
    var img = c.ctx.getImageData(0, 0, w, h);
    HEAPU8.set(img.data, dst);
    c.lastRead = stamp;
    return 1;
});

EM_JS(double, zv_camera_rate, (), {
    var c = Module.zvCamera;
    if (!c || !c.stream) return 0;
    var t = c.stream.getVideoTracks()[0];
    var s = t && t.getSettings ? t.getSettings() : {};
    return s.frameRate || 0;
});

EM_JS(int, zv_camera_focus, (int continuous), {
    var c = Module.zvCamera;
    var t = c && c.stream && c.stream.getVideoTracks()[0];
    if (!t || !t.getCapabilities) return 0;
    var caps = t.getCapabilities();
    var want = continuous ? "continuous" : "manual";
    if (!caps.focusMode || caps.focusMode.indexOf(want) < 0) return 0;
    t.applyConstraints({advanced : [ {focusMode : want} ]}).catch(function(){});
    return 1;
});

EM_JS(void, zv_camera_label, (char* out, int size), {
    var c = Module.zvCamera;
    var t = c && c.stream && c.stream.getVideoTracks()[0];
    stringToUTF8(t ? t.label : "", out, size);
});

namespace zv {

BrowserCameraSource::BrowserCameraSource() = default;
BrowserCameraSource::~BrowserCameraSource() {
    Deinit();
}

bool BrowserCameraSource::Open() {
    if (open_) return true;
    if (!zv_camera_size(&width_, &height_)) {
        Log::Warning("Camera: the browser gave no camera");
        return false;
    }
    open_ = true;
    Log::Info("Camera: browser camera " + std::to_string(width_) + "x" + std::to_string(height_) +
              " (" + Describe() + ")");
    return true;
}

bool BrowserCameraSource::Read(CameraFrame& frame) {
    if (!started_) return false;
    int w = 0, h = 0;
    if (!zv_camera_size(&w, &h)) return false;
    // The browser may change the size (a turned tablet): follow it.
    width_ = w;
    height_ = h;
    rgba_.resize(static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4);
    if (!zv_camera_read(rgba_.data(), w, h)) return false;
    cv::Mat rgba(h, w, CV_8UC4, rgba_.data());
    cv::cvtColor(rgba, frame.image, cv::COLOR_RGBA2BGR);
    frame.index = count_++;
    frame.timeSeconds = emscripten_get_now() / 1000.0;
    return true;
}

void BrowserCameraSource::Deinit() {
    // The stream stays with the page: asking the browser again would need the user again.
    started_ = false;
    open_ = false;
}

CameraIntrinsics BrowserCameraSource::Intrinsics() const {
    return CameraIntrinsics::FromHorizontalFov(width_, height_);
}

bool BrowserCameraSource::RequestFocusMode(FocusMode mode) {
    if (mode != FocusMode::ContinuousAuto && mode != FocusMode::Fixed) return false;
    return zv_camera_focus(mode == FocusMode::ContinuousAuto ? 1 : 0) != 0;
}

double BrowserCameraSource::FrameRate() const {
    const double r = zv_camera_rate();
    return r > 0 ? r : 30.0;
}

std::string BrowserCameraSource::Describe() const {
    char label[256] = {};
    zv_camera_label(label, sizeof label);
    return std::string("browser:") + label;
}

}  // namespace zv
