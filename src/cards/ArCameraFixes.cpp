/*
 * Removes the AR runtime's attach handler from the scene manager, and asks for continuous
 * autofocus once AR has started and again on each resume. Focus is set at once if the runtime is
 * already up, otherwise from a started listener.
 */
#include "cards/ArCameraFixes.h"

#include <stdexcept>

#include "platform/base/Log.h"
#include "platform/core/Registry.h"
#include "platform/scene/SceneManager.h"
#include "platform/tracker_scene/ArRuntime.h"

namespace zivrel {

void ArCameraIssueFix::OnCreate() {
    try {
        if (!zv::ArRuntime::Instance()) throw std::runtime_error("the AR runtime is not running");
        // Removing a handler that is already gone is not an error: nothing to do.
        zv::Engine::Get().Scenes().RemoveLoadedHandler(zv::ArRuntime::kAttachHandlerName);
    } catch (const std::exception& e) {
        // A failure is only logged, so the scene still comes up.
        zv::Log::Warning(std::string("Removing the AR camera attach action failed: ") + e.what());
    }
}

void CameraFocusController::Start() {
    if (auto* rt = zv::ArRuntime::Instance()) {
        if (rt->Started()) {
            StartAfterAr();
            return;
        }
        listenerId_ = rt->AddStartedListener([this] { StartAfterAr(); });
    }
}

void CameraFocusController::OnDestroy() {
    // The listener captures this object, so it must be removed before the object goes; an id of 0
    // means none was added.
    if (auto* rt = zv::ArRuntime::Instance(); rt && listenerId_)
        rt->RemoveStartedListener(listenerId_);
}

void CameraFocusController::StartAfterAr() {
    mArStarted = true;
    SetAutofocus();
}

void CameraFocusController::SetAutofocus() {
    auto* rt = zv::ArRuntime::Instance();
    if (rt && rt->SetFocusMode(zv::FocusMode::ContinuousAuto))
        zv::Log::Info("Autofocus set");
    else
        zv::Log::Info("this device doesn't support auto focus");
}

void CameraFocusController::OnApplicationPause(bool paused) {
    // A resume before AR has started is skipped, as StartAfterAr will set the focus then.
    if (!paused && mArStarted) SetAutofocus();
}

ZV_REGISTER(ArCameraIssueFix, )
ZV_REGISTER(CameraFocusController, ZV_FIELD(mFlashEnabled) ZV_OP(SetAutofocus) ZV_OP(StartAfterAr))

}  // namespace zivrel
