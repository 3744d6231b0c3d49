#include "content/AssetDownloader.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "content/Subtitles.h"
#include "platform/archive/SoundPack.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Text.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/core/Registry.h"
#include "platform/net/Download.h"
#include "platform/scene/SceneManager.h"
#include "platform/sound/SoundEngine.h"
#include "platform/ui/Image.h"
#include "shell/Languages.h"
#include "shell/Loader.h"
#include "shell/LocalizationManager.h"

namespace zivrel {

AssetDownloader* AssetDownloader::Instance = nullptr;
InstallerHome* InstallerHome::current = nullptr;

std::string& AssetDownloader::PackServerOverride() {
    static std::string server = [] {
        const char* env = std::getenv("ZIVREL_PACK_SERVER");
        return std::string(env ? env : "");
    }();
    return server;
}

std::string AssetDownloader::ResolveUrl(const std::string& uri) {
    if (!zv::StartsWith(uri, "asset:")) return uri;
    auto path = zv::Paths::FindAsset(uri.substr(6));
    return path ? "file://" + std::filesystem::absolute(*path).string()
                : "file:///missing/" + uri.substr(6);
}

std::chrono::milliseconds& AssetDownloader::StallTimeout() {
    static std::chrono::milliseconds timeout{20'000};
    return timeout;
}

void AssetDownloader::OnCreate() {
    if (Instance) return;  // a later copy (start-up scene loaded again) neither registers nor stays
    Instance = this;
    registered_ = true;
    zv::KeepAcrossLoads(GetNode());
}

void AssetDownloader::OnDestroy() {
    if (registered_ && Instance == this) Instance = nullptr;
}

void AssetDownloader::Update() {
    if (uwr)
        if (auto* img = imgProgress.Get()) img->SetFillAmount(uwr->Progress());
}

void AssetDownloader::Load(std::string code) {
    // Clips of catalogues destroyed by an earlier switch are freed as soon as nothing holds
    // them, so there is nothing further to unload here.
    setURL(code);
    StartSequence("AssetBundleManager", AssetBundleManager(code));
}

std::string AssetDownloader::UrlFor(const std::string& code) const {
    auto index = languages::IndexOf(code);
    if (!index) return "";
    if (!PackServerOverride().empty())
        return PackServerOverride() + "/" + zv::ToLower(code) + "_audio.0";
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

namespace {
bool InHome() {
    auto* s = zv::Engine::Get().ActiveScene();
    return s && s->Name() == "Home";
}
}  // namespace

zv::Sequence AssetDownloader::AssetBundleManager(std::string code) {
    const std::string path = languages::PackPath(code);
    zv::Log::Info(path);
    zv::Paths::EnsureDir(zv::Paths::DataDir() + "/SoundAssets");

    if (!zv::Paths::FileExists(path)) {
        auto request = std::make_shared<zv::Download>();
        uwr = request;
        zv::DownloadOptions options;
        // Written beside the pack and renamed when complete: a crash or a failure never leaves
        // a half file where a stored pack belongs.
        options.usePartFile = true;
        options.connectTimeout = std::chrono::milliseconds(10'000);
        options.stallTimeout = StallTimeout();
        if (!request->Start(url, path, options)) zv::Log::Error("download could not start: " + url);
        auto finished = [request] { return request->IsDone(); };
        co_await zv::Until(finished);
        const zv::DownloadStatus st = request->Status();
        if (!st.Succeeded()) {
            if (InHome()) {
                if (auto* home = InstallerHome::current) {
                    home->HideAssetDownloadBar();
                    home->SetDownloadErrorCause(st.error == zv::DownloadError::File);
                    home->StartErrorOnOff();
                }
            } else if (Loader::Instance) {
                // A full or read-only disk is not the network's fault: say which it is.
                Loader::Instance->ErrorDialog(st.error == zv::DownloadError::File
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
        zv::Log::Info("<color=red> Error :</color>Failed to load AssetBundle!");
        std::remove(path.c_str());
        co_await zv::Wait(0.1);
        RestartDownload(code);
        co_return;
    }
    const std::string assetName = languages::CatalogueAsset(code);
    auto asset = pack->LoadAsset(assetName, &error);
    if (!asset) {
        zv::Log::Info("<color=red> Error  :</color>Failed to load prefabe!");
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
            home->HideDialogBox();
            home->destroyOldAudioController();
            home->HideAssetDownloadBar();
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
    } else {
        zv::Prefs::SetInt("isLanguage", 1);
        if (Loader::Instance) Loader::Instance->StartSequence("LoadScene");
    }
}

ZV_RECORD(URLS, ZV_FIELD(code) ZV_FIELD(uri))
ZV_REGISTER(AssetDownloader,
            ZV_FIELD(_UrlListAndroid) ZV_FIELD(_Music) ZV_FIELD(spawnPos) ZV_FIELD(imgProgress)
                ZV_OP(Load) ZV_OP(setURL) ZV_OP(RestartDownload) ZV_OP(AssetBundleManager))

}  // namespace zivrel
