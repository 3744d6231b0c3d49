/*
 * Takes a screenshot, previews it, saves or shares it, and restarts the AR camera, each from its
 * own button handler. A screenshot runs as a sequence that hides the buttons, waits and then asks
 * for two captures. Listeners on the capture component bring the picture back and fill tex and the
 * preview. Saving works from tex, but sharing sends the file screenShot.png, so the two buttons
 * use different results of one sequence.
 */
#include "share/ShareHandler.h"

#include <cstdio>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/core/Engine.h"
#include "platform/core/Registry.h"
#include "platform/share/ShareSheet.h"
#include "platform/tracker_scene/ArRuntime.h"
#include "platform/ui/Button.h"
#include "platform/ui/Image.h"

namespace zivrel {

ShareHandler* ShareHandler::Instance = nullptr;

void ShareHandler::OnCreate() {
    Instance = this;
}

void ShareHandler::OnDestroy() {
    // Cleared only while it still points here, so a successor that has already taken the slot
    // keeps it.
    if (Instance == this) Instance = nullptr;
}

void ShareHandler::Start() {
    if (!snapShot) snapShot = zv::Engine::Get().FindComponent<zv::ScreenCapture>(true);
    Register();
}

void ShareHandler::Register() {
    auto* s = snapShot.Get();
    // Both OnEnable and Start call this; a nonzero first id means the listeners are in place, so
    // the second call adds no duplicates.
    if (!s || ids_[0]) return;
    // The callbacks hold a Ref and test it on each call instead of keeping a bare this, which
    // could outlive the handler.
    zv::Ref<ShareHandler> self = this;
    ids_[0] = s->AddErrorListener([self](std::string m) {
        if (auto* h = self.Get()) h->OnError(m);
    });
    ids_[1] = s->AddSuccessListener([self](std::string m) {
        if (auto* h = self.Get()) h->OnSuccess(m);
    });
    ids_[2] = s->AddScreenshotListener([self](zv::Picture p) {
        if (auto* h = self.Get()) h->OnScreenShot(p);
    });
}

void ShareHandler::OnEnable() {
    // Enabling comes before start-up the first time; the capture component is looked up then.
    if (!snapShot) snapShot = zv::Engine::Get().FindComponent<zv::ScreenCapture>(true);
    Register();
}

void ShareHandler::OnDisable() {
    if (auto* s = snapShot.Get())
        for (int& id : ids_) {
            if (id) s->RemoveListener(id);
            // Zero marks the slot as free again, so the next OnEnable can register anew.
            id = 0;
        }
}

void ShareHandler::BtnScreenShot() {
    StartSequence("TakeScreenShotCo", TakeScreenShotCo());
}

zv::Sequence ShareHandler::TakeScreenShotCo() {
    if (auto* p = panelButtons.Get()) p->SetActive(false);
    // Only the app's own earlier screenshot goes; no other picture in the folder is touched.
    const std::string old = zv::Paths::DataDir() + "/screenShot.png";
    if (zv::Paths::FileExists(old)) std::remove(old.c_str());
    // The frames that pass meanwhile let the hidden button panel leave the screen before the
    // capture.
    co_await zv::Wait(1.0);
    zv::ScreenCapture::CaptureScreenshot("screenShot.png");
    if (auto* s = snapShot.Get()) s->TakeFullScreenPicture(zv::PictureType::Jpg);
}

void ShareHandler::OnScreenShot(zv::Picture picture) {
    if (auto* p = panelButtons.Get()) p->SetActive(true);
    if (auto* p = panelPrivew.Get()) p->SetActive(true);
    tex = picture;
    if (auto* r = rawImage.Get()) r->texture.picture = picture;
    zv::Log::Info("OnScreenShot : ");
}

void ShareHandler::BtnSave() {
    if (auto* s = snapShot.Get()) s->SaveToGallery(tex, zv::PictureType::Jpg);
    if (auto* p = panelPrivew.Get()) p->SetActive(false);
}

void ShareHandler::OnSuccess(std::string message) {
    if (auto* p = panelButtons.Get()) p->SetActive(true);
    if (auto* p = panelPrivew.Get()) p->SetActive(true);
    zv::Log::Info("Success : " + message);
}

void ShareHandler::OnError(std::string message) {
    zv::Log::Info("Error : " + message);
}

void ShareHandler::BtnShare() {
    StartSequence("BtnShareCo", BtnShareCo());
}

zv::Sequence ShareHandler::BtnShareCo() {
    // Must stay the same path that TakeScreenShotCo clears before a new capture.
    const std::string path = zv::Paths::DataDir() + "/screenShot.png";
    co_await zv::EndOfFrame();
    zv::ShareRequest r;
    r.files.push_back(path);
    r.subject = "Zivrel";
    r.text = "";
    zv::ShareSheet::Open(r);
}

void ShareHandler::BtnSwitchCamera() {
    StartSequence("SwitchCamera", SwitchCamera());
}

zv::Sequence ShareHandler::SwitchCamera() {
    cameraNo = cameraNo == 0 ? 1 : 0;
    auto* rt = zv::ArRuntime::Instance();
    if (rt) {
        rt->StopCamera();
        rt->DeinitCamera();
    }
    co_await zv::Wait(0.2);
    // Fetched again because the runtime may have gone or been replaced during the wait.
    if ((rt = zv::ArRuntime::Instance())) {
        rt->StartCamera();
        if (cameraNo == 0) rt->SetFocusMode(zv::FocusMode::ContinuousAuto);
    }
}

// clang-format off
ZV_REGISTER(ShareHandler,
    ZV_FIELD(btnPicture)
    ZV_FIELD(snapShot)
    ZV_FIELD(panelPrivew)
    ZV_FIELD(panelButtons)
    ZV_FIELD(rawImage)
    ZV_OP(BtnScreenShot)
    ZV_OP(BtnSave)
    ZV_OP(BtnShare)
    ZV_OP(BtnSwitchCamera)
    ZV_OP(TakeScreenShotCo)
    ZV_OP(BtnShareCo)
    ZV_OP(SwitchCamera))
// clang-format on

}  // namespace zivrel
