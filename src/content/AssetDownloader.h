#pragma once
// Downloads (or finds) a language's sound pack in the data folder, installs it as that
// language's audio catalogue object, and reports back to the scene it runs in.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/core/Sequence.h"
#include "platform/net/Download.h"

namespace zv {
class Image;
class AudioController;
}  // namespace zv

namespace zivrel {

struct URLS {
    std::string code;
    std::string uri;
};

// What the installer needs of the home controller when a language switch made in the home
// scene completes or fails. The home controller implements it.
class InstallerHome {
  public:
    virtual ~InstallerHome() = default;
    virtual void HideDialogBox() = 0;
    virtual void HideAssetDownloadBar() = 0;
    virtual void StartErrorOnOff() = 0;
    // The error panel names the cause: no connection, or a disk that cannot take the pack.
    virtual void SetDownloadErrorCause(bool cannotSave) { (void)cannotSave; }
    virtual bool SettingsIsCurrent() const = 0;
    virtual void OpenHomePanel() = 0;
    virtual void SetDisableBack(bool on) = 0;
    // The language the swap below stores: the one whose pack was installed.
    virtual void SetLastChangeLanguage(const std::string& code) = 0;
    virtual void destroyOldAudioController() = 0;
    static InstallerHome* current;
};

// What the installer needs of the start-up controller: its error panel, and the move on to
// Home once the pack is in. The start-up controller implements it.
class InstallerStartup {
  public:
    virtual ~InstallerStartup() = default;
    virtual void ErrorDialog(std::string text) = 0;
    virtual void LoadHome() = 0;
    static InstallerStartup* current;
};

class AssetDownloader : public zv::Component {
    ZV_COMPONENT(AssetDownloader)
  public:
    static AssetDownloader* Instance;

    std::vector<URLS> _UrlListAndroid;
    std::string url;
    std::shared_ptr<zv::Download> uwr;
    zv::Ref<zv::Node> SoundController;
    zv::Ref<zv::AudioController> _Sound;
    zv::Ref<zv::AudioController> _Music;
    zv::Ref<zv::Node> spawnPos;
    zv::Ref<zv::Image> imgProgress;

    // Turns "asset:packs/en_audio.0" into a file URL of the pack shipped with the app.
    static std::string ResolveUrl(const std::string& uri);
    // How a pack is fetched: beside its place as a part file, within the pack size limit,
    // bounded in time (wall clock). PackDownloadOptions() is what is used (tests shorten it).
    static zv::DownloadOptions PackDownloadDefaults();
    static zv::DownloadOptions& PackDownloadOptions();

    void OnCreate() override;
    void OnDestroy() override;
    void Update() override;

    // The address a pack of this language comes from; empty when the language has none.
    std::string UrlFor(const std::string& code) const;

    void Load(std::string code);
    void setURL(const std::string& code);
    void RestartDownload(std::string code);
    zv::Sequence AssetBundleManager(std::string code);

    // A pack is being fetched or installed.
    bool Installing() const { return IsSequenceRunning("AssetBundleManager"); }
    // ...and has not failed yet. An attempt that failed goes on trying without end, so a new
    // choice must be able to take its place.
    bool InstallingWithoutFailure() const { return Installing() && !failed_; }
    // A home controller has been created: a switch whose pack was installed while an activity
    // scene was open is completed now.
    void HomeIsBack(InstallerHome& home);

  private:
    // Logs why an attempt of this kind failed, unless that was the reason last time too.
    void LogReasonOnce(const std::string& kind, const std::string& reason);
    void RemoveStalePartFiles();
    // The start-up scene was loaded again: its copy's references point into the new scene.
    void BindScene(const AssetDownloader& copy);
    void SwapCatalogues(InstallerHome& home, const std::string& code);

    bool registered_ = false;
    std::map<std::string, std::string> lastReason_;
    std::string installing_;       // the language of the running sequence
    bool switchFromHome_ = false;  // it was started by the settings panel
    bool failed_ = false;          // its download or pack failed at least once
    std::string pendingSwitch_;    // installed outside Home, to be completed there
};

}  // namespace zivrel
