#pragma once
// The start-up scene's controller: information panel, first-run language choice, the sound
// pack of the chosen language, and the load of "Home" with a progress bar.
#include <memory>
#include <string>

#include "content/AssetDownloader.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Sequence.h"

namespace zv {
class Dropdown;
class Image;
class Text;
class SceneLoadOp;
}  // namespace zv

namespace zivrel {

class Loader : public zv::Component, public InstallerStartup {
    ZV_COMPONENT(Loader)
  public:
    static Loader* Instance;

    zv::Ref<zv::Node> Panel_ARInfo;
    zv::Ref<zv::Node> panelLanguage;
    zv::Ref<zv::Dropdown> languageDropdown;
    zv::Ref<zv::Node> panelLoading;
    zv::Ref<zv::Node> txtLoadin;
    zv::Ref<zv::Node> txtDownloadin;
    zv::Ref<zv::Image> imgProgress;
    zv::Ref<zv::Node> Panel_Error;
    zv::Ref<zv::Text> errorText;
    std::shared_ptr<zv::SceneLoadOp> async;

    void OnCreate() override;
    void OnDestroy() override;
    void Start() override;
    void Update() override;

    void BtnAR();
    void BtnStart();
    void OnValueChange(int index);
    void chnageTextDynamic();
    void ErrorDialog(std::string text) override;
    void LoadHome() override;
    zv::Sequence LoadScene();
    void ResetGames();
    void OnAssetsBundle();

    // Shows the error panel under the title of that key, with the message it holds.
    void ShowErrorPanel(const std::string& titleKey);

    // Whether a pack address can be reached now (a file address always; a server not while
    // the machine is offline).
    static bool Reachable(const std::string& url);
};

class DontDestroy : public zv::Component {
    ZV_COMPONENT(DontDestroy)
  public:
    void Start() override;
};

class LoadExample : public zv::Component {
    ZV_COMPONENT(LoadExample)
  public:
    void LoadExampleLevel(std::string name);
};

}  // namespace zivrel
