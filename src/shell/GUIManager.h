#pragma once
// The home scene's controller: its panels, the information narration, the loads of the
// activity scenes, the back key, and the settings panel (volume, language, subtitles).
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "content/AssetDownloader.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Sequence.h"

namespace zv {
class Text;
class Image;
class Slider;
class Dropdown;
class UiRect;
class SceneLoadOp;
class StreamCheck;
}  // namespace zv

namespace zivrel {

enum class ScreenName {
    Panel_Home = 0,
    Panel_NumberInfo = 1,
    Panel_AccountInfo = 2,
    Panel_PuzzleInfo = 3,
    Panel_Settings = 4,
    Panel_Loading = 5,
    Panel_Exit = 6,
};
const char* ScreenNameText(ScreenName s);

class GUIManager : public zv::Component, public InstallerHome {
    ZV_COMPONENT(GUIManager)
  public:
    static GUIManager* Instance;
    static std::string& _CurrentLanguage();

    std::vector<zv::Ref<zv::Node>> objScreens;
    std::map<std::string, zv::Ref<zv::Node>> dicScreens;
    ScreenName _currentScreen = ScreenName::Panel_Home;
    zv::Ref<zv::Text> txtVolume;
    zv::Ref<zv::Image> imgProgress;
    zv::Ref<zv::Image> imgProgressAssetsBundle;
    std::shared_ptr<zv::SceneLoadOp> async;
    zv::Ref<zv::Slider> _volumeSlider;
    zv::Ref<zv::Dropdown> _DropDown;
    zv::Ref<zv::Node> dialogBox;
    zv::Ref<zv::Text> dialogBoxTxt;
    zv::Ref<zv::Node> AssetDownloadBar;
    std::string lastChangeLanguage;
    zv::Ref<zv::Node> panelError;
    bool disableBack = false;
    // Settings of our own (scene data; flags may override).
    std::string markerLink = "asset:deck/deck.pdf";
    std::string connectionTestUrl;  // empty: the address of the pack to be fetched
    float connectionTimeout = 3.0f;
    float errorShowSeconds = 4.0f;

    void OnCreate() override;
    void OnDestroy() override;
    void Start() override;
    void Update() override;

    void BtnAction(std::string action);
    void BtnBack();
    void ScreenController(ScreenName panel, int code);
    zv::Sequence LoadScene(std::string scene);
    void BtnQuit();
    void GetMarker();

    // Settings.
    void SetSlider(float value);
    void OnVolume(float value);
    void SetDropDown();
    void OnValueChange(int index);
    std::string GetLanguage(int index);
    int GetLanguageIndex();
    void DialogBoxTextSet(std::string code);
    // Confirming runs the connection test in the background: the frames keep coming while a
    // slow server answers, and the result is acted on when the test ends (at most
    // connectionTimeout later). Cancelling meanwhile abandons the test.
    void isDownloadingStart(bool confirmed);
    bool HasConnection();
    zv::Sequence AwaitConnection();
    void chnageTextDynamic();
    zv::Sequence ErrorOnOff();

    // The installer's view of this controller.
    void HideDialogBox() override;
    void HideAssetDownloadBar() override;
    void StartErrorOnOff() override;
    void SetDownloadErrorCause(bool cannotSave) override;
    bool SettingsIsCurrent() const override { return _currentScreen == ScreenName::Panel_Settings; }
    void OpenHomePanel() override { ScreenController(ScreenName::Panel_Home, 1); }
    void SetDisableBack(bool on) override { disableBack = on; }
    void SetLastChangeLanguage(const std::string& code) override { lastChangeLanguage = code; }
    void destroyOldAudioController() override;

  private:
    void OpenPanel(const std::string& name, bool open);
    void ConnectionChecked(bool online);
    void RevertLanguageChoice();
    std::string ConnectionUrl() const;
    std::chrono::milliseconds ConnectionTimeout() const;

    std::shared_ptr<zv::StreamCheck> connectionCheck_;
    // The panel a scene load started from, to go back to when the scene cannot be loaded.
    ScreenName screenBeforeLoading_ = ScreenName::Panel_Home;
    std::string Code() const;
    // The narration of the information panel now open ("NumberInfo-" / "AccountInfo-" +
    // code); empty for the other panels.
    std::string InfoNarration() const;
};

// The subtitle switch of the settings panel.
// Where the language has no subtitles the switch is drawn faded, with a short note beside it,
// and still works (the setting is kept for the languages that have them).
class SubtitleSwitchNote : public zv::Component {
    ZV_COMPONENT(SubtitleSwitchNote)
  public:
    zv::Ref<zv::UiRect> toggle;
    zv::Ref<zv::Node> note;
    float fadedAlpha = 0.45f;
    void OnEnable() override;
};

class ToggleHandler : public zv::Component {
    ZV_COMPONENT(ToggleHandler)
  public:
    zv::Ref<zv::Node> On;
    zv::Ref<zv::Node> Off;
    zv::Ref<zv::Node> knob;
    void Start() override;
    zv::Sequence Show();
    void OnTogglechange();
};

}  // namespace zivrel
