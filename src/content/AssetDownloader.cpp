#include "content/AssetDownloader.h"

#include <cstdio>
#include <filesystem>
#include <utility>

#include "content/Languages.h"
#include "content/LocalizationManager.h"
#include "content/RunSettings.h"
#include "content/Subtitles.h"
#include "platform/archive/SoundPack.h"
#include "platform/audio_scene/SoundEngine.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Text.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/core/Registry.h"
#include "platform/net/Download.h"
#include "platform/scene/SceneManager.h"
#include "platform/ui/Image.h"

namespace zivrel {

AssetDownloader* AssetDownloader::Instance = nullptr;
InstallerHome* InstallerHome::current = nullptr;
InstallerStartup* InstallerStartup::current = nullptr;

namespace {
bool InHome() {
    auto* s = zv::Engine::Get().ActiveScene();
    return s && s->Name() == "Home";
}
}  // namespace

std::string AssetDownloader::ResolveUrl(const std::string& uri) {
    if (!zv::StartsWith(uri, "asset:")) return uri;
    auto path = zv::Paths::FindAsset(uri.substr(6));
    return path ? "file://" + std::filesystem::absolute(*path).string()
                : "file:///missing/" + uri.substr(6);
}

zv::DownloadOptions AssetDownloader::PackDownloadDefaults() {
    zv::DownloadOptions o;
    // Written beside the pack and renamed when complete: a crash or a failure never leaves
    // a half file where a stored pack belongs.
    o.usePartFile = true;
    o.connectTimeout = std::chrono::milliseconds(10'000);
    o.stallTimeout = std::chrono::milliseconds(20'000);
    // A server may not trickle (under 1 KiB/s for half a minute), nor take longer than two
    // minutes plus the pack at that rate (a shipped pack of 2 MB: about 35 minutes).
    o.lowSpeedBytesPerSecond = 1024;
    o.lowSpeedTime = std::chrono::milliseconds(30'000);
    o.deadlineBase = std::chrono::milliseconds(120'000);
    o.deadlineBytesPerSecond = 1024;
    // A file larger than any pack may be is never installed, so it is never fetched either.
    o.maxBytes = zv::SoundPack::kMaxFileBytes;
    return o;
}

zv::DownloadOptions& AssetDownloader::PackDownloadOptions() {
    static zv::DownloadOptions options = PackDownloadDefaults();
    return options;
}

void AssetDownloader::OnCreate() {
    if (Instance) {
        // A later copy (start-up scene loaded again) neither registers nor stays; the installer
        // in use now reports into this scene, the old one being gone.
        Instance->BindScene(*this);
        return;
    }
    Instance = this;
    registered_ = true;
    zv::KeepAcrossLoads(GetNode());
    RemoveStalePartFiles();
}

void AssetDownloader::RemoveStalePartFiles() {
    // A download cut short by a crash or a kill leaves its part file; nothing else removes
    // it, and no download of this run has started yet.
    for (const std::string& code : languages::Codes()) {
        const std::string part = languages::PackPath(code) + ".part";
        std::error_code ec;
        if (std::filesystem::remove(part, ec)) zv::Log::Info("removed a stale " + part);
    }
}

void AssetDownloader::LogReasonOnce(const std::string& kind, const std::string& reason) {
    // The attempts go on without end; the same reason every tenth of a second would bury
    // everything else in the log.
    std::string& last = lastReason_[kind];
    if (last == reason) return;
    last = reason;
    zv::Log::Warning(kind + ": " + reason);
}

void AssetDownloader::OnDestroy() {
    if (registered_ && Instance == this) Instance = nullptr;
}

void AssetDownloader::BindScene(const AssetDownloader& copy) {
    _Music = copy._Music;
    spawnPos = copy.spawnPos;
    imgProgress = copy.imgProgress;
}

void AssetDownloader::Update() {
    if (uwr)
        if (auto* img = imgProgress.Get()) img->SetFillAmount(uwr->Progress());
}

void AssetDownloader::Load(std::string code) {
    // Clips of catalogues destroyed by an earlier switch are freed as soon as nothing holds
    // them, so there is nothing further to unload here.
    if (Installing()) {
        // Two attempts at once would fetch into the same file and install twice; the later
        // one would swap out the catalogue the first had just made.
        if (code == installing_) {
            zv::Log::Info("the " + code + " pack is being installed already");
            return;
        }
        zv::Log::Info("the " + installing_ + " pack gives way to " + code);
        StopAllSequences();
        if (uwr) uwr->Cancel();
    }
    installing_ = code;
    failed_ = false;
    switchFromHome_ = InHome();
    setURL(code);
    StartSequence("AssetBundleManager", AssetBundleManager(code));
}

std::string AssetDownloader::UrlFor(const std::string& code) const {
    auto index = languages::IndexOf(code);
    if (!index) return "";
    if (const auto& server = RunSettings::Current().packServer; !server.empty())
        return server + "/" + languages::PackFile(code);
    if (*index < static_cast<int>(_UrlListAndroid.size()))
        return ResolveUrl(_UrlListAndroid[static_cast<std::size_t>(*index)].uri);
    return "";
}

void AssetDownloader::setURL(const std::string& code) {
    if (std::string u = UrlFor(code); !u.empty()) url = u;  // no entry: the previous url stays
}

void AssetDownloader::RestartDownload(std::string code) {
    StopAllSequences();
    StartSequence("AssetBundleManager", AssetBundleManager(code));
}

zv::Sequence AssetDownloader::AssetBundleManager(std::string code) {
    const std::string path = languages::PackPath(code);
    zv::Log::Info(path);
    zv::Paths::EnsureDir(zv::Paths::DataDir() + "/SoundAssets", zv::FileAccess::Private);

    if (!zv::Paths::FileExists(path)) {
        auto request = std::make_shared<zv::Download>();
        uwr = request;
        if (!request->Start(url, path, PackDownloadOptions()))
            zv::Log::Error("download could not start: " + url);
        auto finished = [request] { return request->IsDone(); };
        co_await zv::Until(finished);
        const zv::DownloadStatus st = request->Status();
        if (!st.Succeeded()) {
            // The attempt goes on trying without end; in the menu its error shows once, or it
            // would cover the settings panel for as long as the server fails.
            const bool firstFailure = !failed_;
            failed_ = true;
            if (InHome()) {
                if (auto* home = InstallerHome::current; home && firstFailure) {
                    home->HideAssetDownloadBar();
                    home->SetDownloadErrorCause(st.error == zv::DownloadError::File);
                    home->StartErrorOnOff();
                }
            } else if (auto* startup = InstallerStartup::current) {
                // A full or read-only disk is not the network's fault: say which it is.
                startup->ErrorDialog(st.error == zv::DownloadError::File
                                         ? "Cannot Save Assets On This Device !!"
                                         : "Internet Required For Downloading Assets !!");
            }
            co_await zv::EndOfFrame();
            zv::Log::Error(st.errorText.empty() ? "download failed" : st.errorText);
        } else {
            zv::Log::Info(
                "<color=green> Sucess :</color> File successfully downloaded and saved to " + path);
        }
    }

    zv::Log::Info("start loading assetbundle");
    std::string error;
    auto pack = zv::SoundPack::Open(path, &error);
    if (!pack) {
        failed_ = true;
        zv::Log::Info("<color=red> Error :</color>Failed to load AssetBundle!");
        LogReasonOnce("the pack " + path + " was refused", error);
        std::remove(path.c_str());
        co_await zv::Wait(0.1);
        RestartDownload(code);
        co_return;
    }
    const std::string assetName = languages::CatalogueAsset(code);
    auto asset = pack->LoadAsset(assetName, &error);
    if (!asset) {
        failed_ = true;
        zv::Log::Info("<color=red> Error  :</color>Failed to load prefabe!");
        LogReasonOnce("the pack " + path + " holds no catalogue", error);
        pack.reset();
        std::remove(path.c_str());
        co_await zv::Wait(0.1);
        RestartDownload(code);
        co_return;
    }

    // The catalogue object, at the spawn position, kept across scene loads.
    zv::Node* obj = zv::Engine::Get().CreateNode(assetName);
    obj->name = assetName + "(Clone)";
    if (auto* at = spawnPos.Get()) obj->SetWorldPosition(at->WorldPosition());
    auto* controller = obj->AddComponent<zv::AudioController>();
    controller->Build(asset->desc, asset->clips);
    zv::KeepAcrossLoads(obj);
    SoundController = obj;
    _Sound = controller;
    asset.reset();
    pack.reset();  // the pack is released; the catalogue keeps only its clips

    if (InHome()) {
        InstallerHome* home = InstallerHome::current;
        if (home) {
            SwapCatalogues(*home, code);
            if (home->SettingsIsCurrent()) {
                auto* loc = LocalizationManager::instance;
                if (loc) {
                    loc->setLocalization();  // an error here ends the sequence
                    auto ready = [] {
                        return LocalizationManager::instance &&
                               LocalizationManager::instance->isReady;
                    };
                    co_await zv::Until(ready);
                }
                zv::Engine::Get().Scenes().LoadAsync(zv::Engine::Get().ActiveScene()->Name());
                if (InstallerHome::current) InstallerHome::current->SetDisableBack(false);
            } else {
                home->OpenHomePanel();
                home->SetDisableBack(false);
            }
        }
    } else if (switchFromHome_) {
        // A switch made in settings whose pack came while an activity is open: it is no
        // start-up, and it is completed once the menu is back.
        pendingSwitch_ = code;
    } else {
        zv::Prefs::SetInt("isLanguage", 1);
        if (auto* startup = InstallerStartup::current) startup->LoadHome();
    }
}

void AssetDownloader::SwapCatalogues(InstallerHome& home, const std::string& code) {
    home.HideDialogBox();
    home.SetLastChangeLanguage(code);
    home.destroyOldAudioController();
    home.HideAssetDownloadBar();
}

void AssetDownloader::HomeIsBack(InstallerHome& home) {
    if (pendingSwitch_.empty()) return;
    const std::string code = std::exchange(pendingSwitch_, std::string());
    SwapCatalogues(home, code);
    // The menu is being built: in the new language, as a switch finished in settings is.
    LocalizationManager::LoadTable();
    home.SetDisableBack(false);
}

ZV_RECORD(URLS, ZV_FIELD(code) ZV_FIELD(uri))
// clang-format off
ZV_REGISTER(AssetDownloader,
    ZV_FIELD(_UrlListAndroid)
    ZV_FIELD(_Music)
    ZV_FIELD(spawnPos)
    ZV_FIELD(imgProgress)
    ZV_OP(Load)
    ZV_OP(setURL)
    ZV_OP(RestartDownload)
    ZV_OP(AssetBundleManager))
// clang-format on

}  // namespace zivrel
