/*
 * Declares the component behind the screenshot, share and camera buttons; the button methods start
 * the matching sequences, and the On... callbacks receive what the capture component reports.
 */
#pragma once
// Screenshot, preview, save to the gallery, share, and the camera restart of the AR scenes.
#include <string>

#include "platform/capture/ScreenCapture.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Sequence.h"

namespace zv {
class Button;
class RawImage;
}  // namespace zv

namespace zivrel {

class ShareHandler : public zv::Component {
    ZV_COMPONENT(ShareHandler)
  public:
    static ShareHandler* Instance;

    zv::Ref<zv::Button> btnPicture;
    zv::Ref<zv::ScreenCapture> snapShot;
    zv::Ref<zv::Node> panelPrivew;
    zv::Ref<zv::Node> panelButtons;
    zv::Ref<zv::RawImage> rawImage;
    // The last picture OnScreenShot received, which BtnSave writes to the gallery.
    zv::Picture tex;
    // Flips between 0 and 1; continuous autofocus is requested only for 0.
    int cameraNo = 0;

    void OnCreate() override;
    void OnDestroy() override;
    void OnEnable() override;
    void OnDisable() override;
    void Start() override;

    void BtnScreenShot();
    void BtnSave();
    void BtnShare();
    void BtnSwitchCamera();
    zv::Sequence TakeScreenShotCo();
    zv::Sequence BtnShareCo();
    zv::Sequence SwitchCamera();

    void OnScreenShot(zv::Picture picture);
    void OnSuccess(std::string message);
    void OnError(std::string message);

  private:
    void Register();
    // Listener ids in the order error, success, screenshot; 0 means not registered.
    int ids_[3] = {0, 0, 0};
};

}  // namespace zivrel
