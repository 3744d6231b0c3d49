#include "shell/Loader.h"

#include "content/AssetDownloader.h"
#include "content/Languages.h"
#include "content/LocalizationManager.h"
#include "content/LocalizedLabels.h"
#include "content/Subtitles.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/core/Registry.h"
#include "platform/net/Reachability.h"
#include "platform/scene/SceneManager.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"

namespace zivrel {

Loader* Loader::Instance = nullptr;

// A pack built with the app (a file address) needs no network: only a pack server can be out
// of reach, and CanReach says so also when the machine is forced offline.
bool Loader::Reachable(const std::string& url) {
    return zv::CanReach(url);
}

void Loader::OnCreate() {
    Instance = this;
    InstallerStartup::current = this;
}

void Loader::OnDestroy() {
    if (Instance == this) Instance = nullptr;
    if (InstallerStartup::current == this) InstallerStartup::current = nullptr;
}

void Loader::LoadHome() {
    StartSequence("LoadScene");
}

void Loader::Start() {
    if (auto* p = Panel_ARInfo.Get()) p->SetActive(true);
}

void Loader::Update() {
    if (async && async->Failed()) {
        // The home scene cannot be built (damaged or missing files): say so instead of a
        // loading bar that never ends. The restart button tries again.
        zv::Log::Error("cannot open the " + async->SceneName() + " scene");
        async.reset();
        if (auto* p = panelLoading.Get()) p->SetActive(false);
        ErrorDialog("Some of the app's files are damaged. Please reinstall Zivrel.");
    }
    if (async && async->Progress() * 100.0f > 5.0f)
        if (auto* img = imgProgress.Get()) img->SetFillAmount(async->Progress());
}

void Loader::BtnAR() {
    // A stored code that is none of the table's (a damaged or hand-edited file) has no table, so
    // every start would stop here and lock the user out: the language is chosen again.
    const std::string stored = languages::Current("EN");
    const bool unknown = !languages::IndexOf(stored);
    if (unknown) {
        zv::Log::Error("the stored language \"" + stored + "\" is unknown; choosing it again");
        zv::Prefs::SetString("CurrentLanguage", "EN");
    }
    // The table error ends the step that called for it; the app goes on.
    if (!LocalizationManager::LoadTable()) return;
    if (auto* d = languageDropdown.Get()) languages::ShapeCaptions(*d);
    if (auto* p = panelLanguage.Get()) p->SetActive(false);
    if (!unknown && zv::Prefs::GetInt("isLanguage", 0) != 0) {
        OnAssetsBundle();
        return;
    }
    zv::Prefs::SetString("CurrentLanguage", "EN");
    if (auto* p = panelLanguage.Get()) p->SetActive(true);
}

void Loader::OnValueChange(int index) {
    zv::Log::Info("On  Value Chnage :" + std::to_string(index));
    if (auto code = languages::CodeOf(index)) zv::Prefs::SetString("CurrentLanguage", *code);
    LocalizationManager::LoadTable();
}

void Loader::chnageTextDynamic() {
    auto labels = zv::Engine::Get().FindComponents<LanguageHandler>();
    if (labels.empty()) return;
    if (UITextSubtitle::Instance) UITextSubtitle::Instance->ArabicSupportOn();
    for (auto* l : labels) l->ChangeLanguage();
}

void Loader::BtnStart() {
    if (auto* p = panelLanguage.Get()) p->SetActive(false);
    if (zv::Prefs::GetInt("isLanguage", 0) != 0)
        BtnAR();
    else
        OnAssetsBundle();
}

void Loader::OnAssetsBundle() {
    const std::string code = languages::Current("EN");
    const std::string path = languages::PackPath(code);
    std::string url;
    if (auto* dl = AssetDownloader::Instance) {
        dl->setURL(code);
        url = dl->url;
    }
    if (!Reachable(url) && !zv::Paths::FileExists(path)) {
        ShowErrorPanel("error_title");  // with the message the scene gives it
        return;
    }
    const bool later = zv::Prefs::GetInt("isLanguage", 0) != 0;
    if (auto* t = (later ? txtLoadin : txtDownloadin).Get()) t->SetActive(true);
    if (auto* p = panelLoading.Get()) p->SetActive(true);
    if (auto* dl = AssetDownloader::Instance)
        dl->Load(code);
    else
        zv::Log::Error("no sound pack installer in this scene");
}

namespace {
// The error panel's title names what went wrong; the messages come from the installer and
// from the scene load.
const char* TitleKeyFor(const std::string& message) {
    if (message == "Internet Required For Downloading Assets !!") return "error_title";
    if (message == "Cannot Save Assets On This Device !!") return "save_error_title";
    return "error_generic_title";
}
}  // namespace

void Loader::ErrorDialog(std::string text) {
    if (auto* t = errorText.Get()) t->SetText(text);
    ShowErrorPanel(TitleKeyFor(text));
}

void Loader::ShowErrorPanel(const std::string& titleKey) {
    auto* p = Panel_Error.Get();
    if (!p) return;
    SetLabelKey(p->FindChild("Title"), titleKey);
    p->SetActive(true);
}

zv::Sequence Loader::LoadScene() {
    co_await zv::Wait(0);
    async = zv::Engine::Get().Scenes().LoadAsync("Home");
}

void Loader::ResetGames() {
    for (zv::Scene* s : zv::Engine::Get().LiveScenes())
        for (auto& r : s->Roots()) {
            zv::Node* found = nullptr;
            r->Walk([&](zv::Node& n) {
                if (!found && n.name == "AudioController_additional_Music") found = &n;
            });
            if (found) {
                zv::Engine::Get().DestroyNow(found);
                break;
            }
        }
    if (auto* s = zv::Engine::Get().ActiveScene()) zv::Engine::Get().Scenes().Load(s->BuildIndex());
}

void DontDestroy::Start() {
    zv::KeepAcrossLoads(GetNode());
}

void LoadExample::LoadExampleLevel(std::string name) {
    zv::Engine::Get().Scenes().Load(name);
}

// clang-format off
ZV_REGISTER(Loader,
    ZV_FIELD(Panel_ARInfo)
    ZV_FIELD(panelLanguage)
    ZV_FIELD(languageDropdown)
    ZV_FIELD(panelLoading)
    ZV_FIELD(txtLoadin)
    ZV_FIELD(txtDownloadin)
    ZV_FIELD(imgProgress)
    ZV_FIELD(Panel_Error)
    ZV_FIELD(errorText)
    ZV_OP(BtnAR)
    ZV_OP(BtnStart)
    ZV_OP(OnValueChange)
    ZV_OP(chnageTextDynamic)
    ZV_OP(ErrorDialog)
    ZV_OP(LoadScene)
    ZV_OP(ResetGames))
// clang-format on
ZV_REGISTER(DontDestroy, )
ZV_REGISTER(LoadExample, ZV_OP(LoadExampleLevel))

}  // namespace zivrel
