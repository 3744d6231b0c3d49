/*
 * Links scene nodes to the tracker runtime: markers enlist while enabled and pass each reported
 * status to their callbacks, while the AR camera binds itself at start and unbinds when destroyed.
 * Without a runtime these steps do nothing.
 */
#include "platform/tracker_scene/ArComponents.h"

#include "platform/core/Camera.h"
#include "platform/core/Node.h"
#include "platform/core/Registry.h"
#include "platform/tracker_scene/ArRuntime.h"

namespace zv {

std::string ImageTarget::Name() const {
    return targetName.empty() && GetNode() ? GetNode()->name : targetName;
}

int ImageTarget::RegisterStatusChanged(StatusCallback callback) {
    callbacks_[nextId_] = std::move(callback);
    return nextId_++;
}

void ImageTarget::UnregisterStatusChanged(int id) {
    callbacks_.erase(id);
}

void ImageTarget::Report(TrackingStatus previous, TrackingStatus current,
                         TrackingStatusDetail detail) {
    status_ = current;
    detail_ = detail;
    // Flags a status that no callback could receive, so that BeginFrame repeats it as a change
    // from NO_POSE once one is registered.
    unheard_ = callbacks_.empty();
    // A callback may register or unregister on this marker, which would upset a loop over the live
    // map.
    const auto copy = callbacks_;
    for (auto& [id, cb] : copy) cb(previous, current);
}

void ImageTarget::OnEnable() {
    if (auto* rt = ArRuntime::Instance()) rt->Register(this);
}

void ImageTarget::OnDisable() {
    if (auto* rt = ArRuntime::Instance()) rt->Unregister(this);
}

void ArCamera::Start() {
    auto* rt = ArRuntime::Instance();
    if (!rt) return;
    rt->Bind(node().GetComponent<Camera>(), "ArCamera");
    if (startCamera) rt->StartCamera();
}

void ArCamera::OnDestroy() {
    if (auto* rt = ArRuntime::Instance()) rt->Unbind(node().GetComponent<Camera>());
}

// clang-format off
ZV_REGISTER(ImageTarget,
    ZV_FIELD(targetName)
    ZV_FIELD(number)
    ZV_FIELD(cardWidth)
    ZV_FIELD(followers))
// clang-format on
ZV_REGISTER(ArCamera, ZV_FIELD(startCamera))
ZV_REGISTER(VideoBackground, ZV_FIELD(distance))

void LinkArScene() {}

}  // namespace zv
