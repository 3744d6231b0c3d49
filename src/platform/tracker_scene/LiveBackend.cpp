/*
 * Runs camera pictures through the image tracker. Start opens the source if needed, and each Poll
 * while running reads one picture, records it if asked, has the tracker process it and appends the
 * status changes and poses. The last picture stays stored for LatestFrame and PictureIntrinsics. A
 * missing source or card database leaves Ok() false.
 */
#include "platform/tracker_scene/LiveBackend.h"

#include <opencv2/core.hpp>

#include "platform/base/Log.h"
#include "platform/tracker/CardDatabase.h"
#include "platform/tracker/ImageTracker.h"
#include "platform/tracker/VideoRecorder.h"
#include "platform/tracker/VirtualCamera.h"

namespace zv {

struct LiveBackend::Impl {
    std::unique_ptr<CameraSource> source;
    std::unique_ptr<ImageTracker> tracker;
    // Points into source, which owns it; null for any other kind of source.
    VirtualCamera* virtualCamera = nullptr;
    CameraFrame frame;
    std::unique_ptr<VideoRecorder> recorder;
    std::int64_t generation = 0;
    bool opened = false;
};

LiveBackend::LiveBackend(const std::string& spec) : impl_(std::make_unique<Impl>()) {
    impl_->source = MakeCameraSource(spec);
    if (!impl_->source) {
        Log::Error("AR: no camera source for \"" + spec + "\"");
        return;
    }
    impl_->virtualCamera = dynamic_cast<VirtualCamera*>(impl_->source.get());
    CardDatabase db;
    if (!db.LoadBuiltIn()) {
        Log::Error("AR: the card database (deck/deck.db) is missing; cards cannot be recognised");
        return;
    }
    impl_->tracker = std::make_unique<ImageTracker>(std::move(db));
    ok_ = true;
}

// Defined here because unique_ptr needs the complete Impl to delete it.
LiveBackend::~LiveBackend() = default;

bool LiveBackend::Open() {
    if (!impl_->source) return false;
    // Remembers success, so Open followed by Start opens the device once; after a failure the next
    // call tries again.
    if (!impl_->opened) impl_->opened = impl_->source->Open();
    return impl_->opened;
}

bool LiveBackend::Start() {
    if (!impl_->source) return false;
    if (!Open()) {
        Log::Error("AR: cannot open the camera (" + impl_->source->Describe() + ")");
        return false;
    }
    running_ = impl_->source->Start();
    // The tracker gets the intrinsics before any picture, since Poll does nothing until running_
    // is true.
    if (running_ && impl_->tracker) impl_->tracker->SetCamera(impl_->source->Intrinsics());
    return running_;
}

void LiveBackend::Stop() {
    running_ = false;
    if (impl_->source) impl_->source->Stop();
}

void LiveBackend::Deinit() {
    running_ = false;
    if (impl_->source) impl_->source->Deinit();
    // Makes the next Start open the source again, which it need not do after a mere Stop.
    impl_->opened = false;
    if (impl_->tracker) impl_->tracker->Reset();
}

bool LiveBackend::RequestFocusMode(FocusMode mode) {
    return impl_->source && impl_->source->RequestFocusMode(mode);
}

void LiveBackend::Poll(double now, std::vector<ArMarkerReport>& changes,
                       std::vector<ArMarkerPose>& poses) {
    if (!running_ || !impl_->tracker) return;
    // Without a new picture nothing is appended and the generation stays, so readers can tell that
    // the frame is the same.
    if (!impl_->source->Read(impl_->frame)) return;
    ++impl_->generation;
    // A failed write ends the recording only; this picture is still tracked.
    if (impl_->recorder && !impl_->recorder->Write(impl_->frame.image)) {
        Log::Error("AR: recording stopped: cannot write the video file");
        impl_->recorder.reset();
    }
    impl_->tracker->Process(impl_->frame.image, now);
    for (auto& c : impl_->tracker->PollStatusChanges()) {
        ArMarkerReport r;
        r.name = c.name;
        r.number = c.number;
        r.previous = c.previous;
        r.current = c.current;
        r.detail = c.detail;
        changes.push_back(r);
    }
    for (auto& card : impl_->tracker->Results()) poses.push_back({card.name, card.pose});
}

const void* LiveBackend::LatestFrame(int& width, int& height, std::int64_t& generation) const {
    const cv::Mat& m = impl_->frame.image;
    width = m.cols;
    height = m.rows;
    generation = impl_->generation;
    // The pointer leads into the stored picture, which the next Poll may overwrite. The size is
    // set even when null is returned.
    return m.empty() || m.type() != CV_8UC3 ? nullptr : m.data;
}

bool LiveBackend::PictureIntrinsics(CameraIntrinsics& out) const {
    if (!impl_->source || impl_->frame.image.empty()) return false;
    out = impl_->source->Intrinsics();
    // BeginFrame divides by fy and height, so zeros must not get through.
    return out.fy > 0 && out.width > 0 && out.height > 0;
}

std::string LiveBackend::Describe() const {
    return impl_->source ? impl_->source->Describe() : "none";
}

bool LiveBackend::Record(const std::string& path, double frameRate) {
    // Opened apart from the current recorder, so a failure leaves a recording in progress
    // untouched.
    auto rec = std::make_unique<VideoRecorder>();
    if (!rec->Open(path, frameRate)) {
        Log::Error("AR: cannot record to \"" + path + "\"");
        return false;
    }
    impl_->recorder = std::move(rec);
    Log::Info("AR: recording the camera to " + path);
    return true;
}

VirtualCamera* LiveBackend::Virtual() const {
    return impl_->virtualCamera;
}

}  // namespace zv
