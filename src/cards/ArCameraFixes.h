#pragma once
// Camera set-up fixes: stop the tracker attaching itself to every loaded scene's main camera,
// and keep the camera in continuous autofocus after start-up and each resume.
#include "platform/core/Component.h"

namespace zivrel {

class ArCameraIssueFix : public zv::Component {
    ZV_COMPONENT(ArCameraIssueFix)
  public:
    void OnCreate() override;
};

class CameraFocusController : public zv::Component {
    ZV_COMPONENT(CameraFocusController)
  public:
    bool mArStarted = false;
    bool mFlashEnabled = false;

    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void StartAfterAr();
    void SetAutofocus();

  private:
    int listenerId_ = 0;
};

}  // namespace zivrel
