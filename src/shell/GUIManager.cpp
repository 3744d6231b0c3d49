/*
 * Runs the home menu: it switches panels, starts activity scenes, handles the back key, and
 * applies the volume and language settings. Button actions go through ScreenController, which
 * opens or closes a panel by name and keeps _currentScreen, on which the back key and the
 * narration depend. Scene loads and connection tests run as sequences, and Update polls the load
 * for progress or failure. A language choice goes from the dropdown through a question and a
 * connection test to the downloader, and takes effect only in destroyOldAudioController. Until
 * then lastChangeLanguage holds the choice and _CurrentLanguage the language in use.
 */
#include "shell/GUIManager.h"

#include <algorithm>
#include <cmath>

#include "content/GUIManagerState.h"
#include "content/Languages.h"
#include "content/LocalizationManager.h"
#include "content/LocalizedLabels.h"
#include "content/Narration.h"
#include "content/RunSettings.h"
#include "content/Subtitles.h"
#include "platform/audio_scene/SoundEngine.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Text.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/core/Registry.h"
#include "platform/input/Input.h"
#include "platform/net/DesktopOpen.h"
#include "platform/net/Reachability.h"
#include "platform/scene/SceneManager.h"
#include "platform/tween/Tween.h"
#include "platform/ui/ArabicText.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Image.h"
#include "platform/ui/PanelAnimator.h"
#include "platform/ui/Slider.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"
#include "shell/GrownUpGate.h"

namespace zivrel {

GUIManager* GUIManager::Instance = nullptr;

// The texts are also the node names by which OpenPanel finds the panels in dicScreens, so they
// have to match the scene. A value outside the enum gives an empty string.
const char* ScreenNameText(ScreenName s) {
    switch (s) {
        case ScreenName::Panel_Home:
            return "Panel_Home";
        case ScreenName::Panel_NumberInfo:
            return "Panel_NumberInfo";
        case ScreenName::Panel_AccountInfo:
            return "Panel_AccountInfo";
        case ScreenName::Panel_PuzzleInfo:
            return "Panel_PuzzleInfo";
        case ScreenName::Panel_Settings:
            return "Panel_Settings";
        case ScreenName::Panel_Loading:
            return "Panel_Loading";
        case ScreenName::Panel_Exit:
            return "Panel_Exit";
    }
    return "";
}

std::string& GUIManager::_CurrentLanguage() {
    return GUIManagerState::_CurrentLanguage();
}

std::string GUIManager::Code() const {
    return languages::Current("EN");
}

void GUIManager::OnCreate() {
    zv::Time::SetVSync(false);
    zv::Time::SetTargetFrameRate(50);
    zv::Time::SetScreenSleep(false);
    Instance = this;
    InstallerHome::current = this;
    // The panels are indexed before the downloader hears of this controller, because calls such as
    // OpenHomePanel look them up here. Empty references are skipped, and of two nodes with the
    // same name the later one stays.
    for (auto& r : objScreens)
        if (auto* n = r.Get()) dicScreens[n->name] = n;
    if (auto* dl = AssetDownloader::Instance) dl->HomeIsBack(*this);
    // Has to precede SetDropDown, which selects the entry for this language.
    _CurrentLanguage() = languages::Current("EN");
    SetDropDown();
    zv::Audio::PlayMusic("BackgroundMusic");
}

void GUIManager::OnDestroy() {
    // Each pointer is cleared only if it still refers to this object, so a controller created
    // before this one is destroyed stays registered.
    if (Instance == this) Instance = nullptr;
    if (InstallerHome::current == this) InstallerHome::current = nullptr;
}

void GUIManager::Start() {
    if (auto* dl = AssetDownloader::Instance) {
        dl->imgProgress = imgProgressAssetsBundle;
        // A switch still on its way from before an activity: its bar shows again.
        if (dl->Installing())
            if (auto* bar = AssetDownloadBar.Get()) bar->SetActive(true);
    }
    // Full volume when nothing is stored; SetSlider also brings a stored value back into range and
    // saves it again.
    SetSlider(zv::Prefs::GetFloat("Volume", 1.0f));
}

void GUIManager::Update() {
    // One language at a time: while a pack is on its way the dropdown cannot be used (a second
    // choice then stored an empty language behind the wrong catalogue). Once that attempt has
    // failed it is open again, and a new choice takes the attempt's place.
    if (auto* d = _DropDown.Get()) {
        const bool busy =
            AssetDownloader::Instance && AssetDownloader::Instance->InstallingWithoutFailure();
        if (busy) d->Close();
        d->interactable = !busy;
    }
    if (zv::Input::BackPressed()) {
        zv::Log::Info(std::string("Value ") + zv::BoolText(disableBack));
        if (disableBack) {
            zv::Log::Info("Block");
        } else {
            zv::Log::Info("Unblock");
            // An open grown-up gate is what the key leaves first.
            if (GrownUpGate* gate = GrownUpGate::OpenGate())
                gate->Close();
            else
                BtnBack();
        }
    }
    if (async && async->Failed()) {
        // A damaged or missing activity scene: the menu it was started from comes back
        // instead of a loading panel that never ends (the loader has logged why).
        zv::Log::Error("cannot open the " + async->SceneName() + " scene; staying in the menu");
        // Dropping the load makes this branch run once instead of every frame, and also keeps the
        // progress step below from running on a failed load.
        async.reset();
        ScreenController(ScreenName::Panel_Loading, 0);
        // Opening the earlier panel also sets _currentScreen back from Panel_Loading, on which
        // BtnBack does nothing.
        ScreenController(screenBeforeLoading_, 1);
    }
    // Up to 5 percent the bar keeps the zero set by LoadScene: a progress of 0.04 is not drawn,
    // 0.06 is.
    if (async && async->Progress() * 100.0f > 5.0f)
        if (auto* img = imgProgress.Get()) img->SetFillAmount(async->Progress());
}

void GUIManager::OpenPanel(const std::string& name, bool open) {
    // A lookup with find, since indexing the map would add an empty entry for an unknown name.
    // Unknown names and panels that are gone are ignored.
    auto it = dicScreens.find(name);
    zv::Node* panel = it == dicScreens.end() ? nullptr : it->second.Get();
    if (!panel) return;
    // A panel with an animator opens and closes through it; the others are simply switched on or
    // off.
    if (auto* anim = panel->GetComponent<zv::PanelAnimator>()) {
        if (open)
            anim->Open();
        else
            anim->Close();
    } else {
        panel->SetActive(open);
    }
}

// Code 1 opens and code 0 closes; other codes do nothing. Only opening moves _currentScreen, so
// after a close it still names the closed panel until another one opens. Opening does not close
// the previous panel; callers do that themselves.
void GUIManager::ScreenController(ScreenName panel, int code) {
    if (code == 1) {
        _currentScreen = panel;
        OpenPanel(ScreenNameText(panel), true);
    } else if (code == 0) {
        OpenPanel(ScreenNameText(panel), false);
    }
}

namespace {

// The activities, one row each: the home button that opens its information panel, the panel's
// start button, the panel's spoken introduction (none: the music stops instead) and its scene.
struct Activity {
    const char* button;
    const char* startButton;
    ScreenName panel;
    const char* introduction;
    const char* scene;
};

// The button texts are compared with the action string given to BtnAction. For example,
// "btnNumber" opens Panel_NumberInfo with its introduction, and "btnStartNumber" then loads the
// scene "Numbers".
constexpr Activity kActivities[] = {
    {"btnNumber", "btnStartNumber", ScreenName::Panel_NumberInfo, "NumberInfo", "Numbers"},
    {"btnAccount", "btnStartAccount", ScreenName::Panel_AccountInfo, "AccountInfo", "Account"},
    {"btnPuzzle", "btnStartPuzzle", ScreenName::Panel_PuzzleInfo, nullptr, "Puzzle"},
};

// Returns the first matching row, or null when no row matches. The pointer stays valid because the
// table is static.
template <class Match>
const Activity* FindActivity(Match match) {
    for (const Activity& a : kActivities)
        if (match(a)) return &a;
    return nullptr;
}

}  // namespace

std::string GUIManager::InfoNarration() const {
    // Goes by _currentScreen, so callers ask after opening an information panel or before leaving
    // it. In Panel_NumberInfo with code "EN" the result is "NumberInfo-EN".
    const Activity* a = FindActivity([&](const Activity& x) { return x.panel == _currentScreen; });
    return a && a->introduction ? a->introduction + ("-" + Code()) : std::string();
}

void GUIManager::BtnAction(std::string action) {
    if (SubTitleManager::Instance) SubTitleManager::Instance->StopSubTitle();
    if (const Activity* a = FindActivity([&](const Activity& x) { return action == x.button; })) {
        ScreenController(ScreenName::Panel_Home, 0);
        // Has to come before InfoNarration, which finds the introduction through the panel that is
        // now current.
        ScreenController(a->panel, 1);
        if (a->introduction)
            NarrateOverMusic(InfoNarration());
        else
            zv::Audio::StopMusic();
    } else if (action == "btnSetting") {
        ScreenController(ScreenName::Panel_Home, 0);
        ScreenController(ScreenName::Panel_Settings, 1);
    } else if (action == "btnExit") {
        // The home panel stays open underneath, unlike with the other choices.
        ScreenController(ScreenName::Panel_Exit, 1);
    } else if (const Activity* started =
                   FindActivity([&](const Activity& x) { return action == x.startButton; })) {
        // The introduction stops here: it would go on over the activity's own narration.
        if (const std::string intro = InfoNarration(); !intro.empty()) zv::Audio::Stop(intro);
        // Saved before the next line makes Panel_Loading current; Update returns to this panel if
        // the load fails.
        screenBeforeLoading_ = _currentScreen;
        ScreenController(ScreenName::Panel_Loading, 1);
        StartSequence("LoadScene", LoadScene(started->scene));
    }
}

void GUIManager::BtnBack() {
    if (SubTitleManager::Instance) SubTitleManager::Instance->StopSubTitle();
    switch (_currentScreen) {
        case ScreenName::Panel_Home:
            ScreenController(ScreenName::Panel_Exit, 1);
            break;
        case ScreenName::Panel_NumberInfo:
        case ScreenName::Panel_AccountInfo:
        case ScreenName::Panel_PuzzleInfo:
            // The name depends on the current panel, so the narration is stopped before
            // ScreenController changes it.
            if (const std::string intro = InfoNarration(); !intro.empty()) zv::Audio::Stop(intro);
            ScreenController(_currentScreen, 0);
            ScreenController(ScreenName::Panel_Home, 1);
            // Opening an information panel either narrated over the music or stopped it, so the
            // way home starts it again.
            zv::Audio::PlayMusic("BackgroundMusic");
            break;
        case ScreenName::Panel_Settings:
        case ScreenName::Panel_Exit:
            ScreenController(_currentScreen, 0);
            ScreenController(ScreenName::Panel_Home, 1);
            break;
        // The back key is ignored here, because a scene load is pending or running.
        case ScreenName::Panel_Loading:
            break;
    }
}

// The scene name is taken by value, so the sequence has its own copy after the wait, when the
// caller's string may be gone.
zv::Sequence GUIManager::LoadScene(std::string scene) {
    if (auto* img = imgProgress.Get()) img->SetFillAmount(0.0f);
    // Lets the loading panel appear before the load begins. Until then async stays as it was, and
    // Update has no new load to poll.
    co_await zv::Wait(0.5);
    async = zv::Engine::Get().Scenes().LoadAsync(scene);
}

void GUIManager::BtnQuit() {
    zv::Engine::Get().Quit();
}

void GUIManager::GetMarker() {
    const std::string& given = RunSettings::Current().markerLink;
    // A link from the run settings takes precedence over the one in the scene data.
    std::string link = given.empty() ? markerLink : given;
    if (zv::StartsWith(link, "asset:")) {
        // Six is the length of "asset:", so "asset:deck/deck.pdf" looks up "deck/deck.pdf". Links
        // without the prefix are opened unchanged.
        auto path = zv::Paths::FindAsset(link.substr(6));
        if (!path) {
            zv::Log::Warning("the printable card deck is missing: " + link);
            return;
        }
        link = *path;
    }
    zv::OpenWithDesktop(link);
}

// ------------------------------------------------------------------ settings

namespace {
std::string Percent(float v) {
    // Rounds up to a whole percent, after taking off a little so that float noise does not add
    // one. 0.5 gives 49.9999 and shows "50%", 0.501 gives about 50.1 and shows "51%", and 50.00001
    // still shows 50.
    return std::to_string(static_cast<int>(std::ceil(v * 100.0f - 1e-4f))) + "%";
}
}  // namespace

void GUIManager::SetSlider(float value) {
    // What the slider can hold, whatever was asked: a stored 50 or 1e308 is full volume, not
    // fifty times the gain and a label of "-2147483648%".
    if (auto* s = _volumeSlider.Get()) {
        // Set without notification, then read back, so that the sound, the label and the stored
        // preference below all use the value the slider accepted.
        s->SetValueWithoutNotify(value);
        value = s->GetValue();
    } else {
        value = std::clamp(value, 0.0f, 1.0f);
    }
    if (auto* dl = AssetDownloader::Instance)
        if (auto* m = dl->_Music.Get()) m->SetMasterVolume(value);
    if (auto* t = txtVolume.Get()) t->SetText(Percent(value));
    zv::Prefs::SetFloat("Volume", value);
}

void GUIManager::OnVolume(float value) {
    if (auto* dl = AssetDownloader::Instance)
        if (auto* m = dl->_Music.Get()) m->SetMasterVolume(value);
    // Label and preference follow the slider's own value; the argument serves only when there is
    // no slider. Unlike SetSlider, this does not move the slider.
    const float current = _volumeSlider ? _volumeSlider->GetValue() : value;
    if (auto* t = txtVolume.Get()) t->SetText(Percent(current));
    zv::Prefs::SetFloat("Volume", current);
}

void GUIManager::SetDropDown() {
    auto* d = _DropDown.Get();
    if (!d) return;
    // A language that is not in the list leaves the selection as it is.
    if (auto index = languages::IndexOf(_CurrentLanguage())) d->SetValue(*index);
    languages::ShapeCaptions(*d);
}

void GUIManager::OnValueChange(int index) {
    const std::string code = GetLanguage(index);
    // Picking the language already in use asks nothing. An index without a language ends here too,
    // because GetLanguage answers it with the current one.
    if (code == languages::Current("")) return;
    // Only remembered for now: the question, the connection test and the download all work on this
    // code while the old language stays in use.
    lastChangeLanguage = code;
    DialogBoxTextSet(code);
    if (auto* d = dialogBox.Get()) d->SetActive(true);
}

std::string GUIManager::GetLanguage(int index) {
    if (auto code = languages::CodeOf(index)) return *code;
    return languages::Current("");
}

int GUIManager::GetLanguageIndex() {
    // Falls back to the first entry when the current language is not in the list.
    return languages::IndexOf(languages::Current("")).value_or(0);
}

void GUIManager::DialogBoxTextSet(std::string code) {
    auto* t = dialogBoxTxt.Get();
    if (!t) return;
    // The shaped questions go through the shaper line by line, so that a question that wraps
    // reads from its first line down, each line from the right.
    auto shaped = [t](std::string logical) {
        // Both helpers set the alignment as well as the text, because the same label may have
        // shown a question in the other direction before.
        zv::ShapeOptions o;
        o.keepDiacritics = true;
        o.easternDigits = true;
        t->SetAlignment(zv::TextAlignment::MiddleRight);
        zv::ShowRightToLeft(*t, std::move(logical), o);
    };
    auto plain = [t](std::string text) {
        t->SetAlignment(zv::TextAlignment::MiddleCenter);
        zv::ShowLeftToRight(*t, std::move(text));
    };
    // Asked in the language picked, whose table is not the one loaded yet.
    const auto question = LocalizationManager::TextIn(code, "download_question");
    // Without a translated question the label keeps its earlier text.
    if (!question) return;
    if (languages::IsRightToLeft(code))
        shaped(*question);
    else
        plain(*question);
}

// The run settings come first, then the address in the scene data, then the pack's own address.
// The last depends on lastChangeLanguage, so the choice must be stored before the test starts.
std::string GUIManager::ConnectionUrl() const {
    if (const auto& url = RunSettings::Current().connectionTestUrl; !url.empty()) return url;
    if (!connectionTestUrl.empty()) return connectionTestUrl;
    // By default the test tries where the pack would come from: the packs built with the app
    // answer without any network, a pack server is asked itself.
    auto* dl = AssetDownloader::Instance;
    return dl ? dl->UrlFor(lastChangeLanguage) : "";
}

std::chrono::milliseconds GUIManager::ConnectionTimeout() const {
    // Seconds to whole milliseconds, with any fraction cut off: 3.0 becomes 3000.
    return std::chrono::milliseconds(static_cast<long>(connectionTimeout * 1000.0f));
}

bool GUIManager::HasConnection() {
    // Gives its answer within the call, so the caller waits for it; the confirmed download uses
    // AwaitConnection instead.
    return zv::OpenStream(ConnectionUrl(), ConnectionTimeout());
}

void GUIManager::isDownloadingStart(bool confirmed) {
    if (confirmed) {
        if (IsSequenceRunning("AwaitConnection")) return;  // the test already runs
        // The connection test always runs first, even when the pack is stored.
        connectionCheck_ = std::make_shared<zv::StreamCheck>(ConnectionUrl(), ConnectionTimeout());
        StartSequence("AwaitConnection", AwaitConnection());
        return;
    }
    // The sequence is stopped before the check is dropped; otherwise it would see the missing
    // check as an offline result and show the error panel after a cancel.
    StopSequence("AwaitConnection");
    connectionCheck_.reset();
    RevertLanguageChoice();
}

zv::Sequence GUIManager::AwaitConnection() {
    auto done = [this] { return !connectionCheck_ || connectionCheck_->Done(); };
    co_await zv::Until(done);
    // Read before the reset below, which gives up the check and its result.
    const bool online = connectionCheck_ && connectionCheck_->Opened();
    connectionCheck_.reset();
    ConnectionChecked(online);
}

void GUIManager::ConnectionChecked(bool online) {
    const std::string path = languages::PackPath(lastChangeLanguage);
    // A pack already stored is enough without a connection, so a failed test stops only languages
    // whose file is absent.
    if (online || zv::Paths::FileExists(path)) {
        if (auto* d = dialogBox.Get()) d->SetActive(false);
        // From here Update ignores the back key until SetDisableBack(false) is called.
        disableBack = true;
        zv::Log::Info("Current Language " + _CurrentLanguage() + " Downloding language " +
                      lastChangeLanguage);
        if (auto* dl = AssetDownloader::Instance) dl->Load(lastChangeLanguage);
        if (auto* bar = AssetDownloadBar.Get()) bar->SetActive(true);
        return;
    }
    zv::Log::Info("No Intrnet");
    // The cause is set before the panel is shown, since the same panel also reports a pack that
    // cannot be saved.
    SetDownloadErrorCause(false);
    if (auto* p = panelError.Get()) p->SetActive(true);
    RevertLanguageChoice();
}

void GUIManager::RevertLanguageChoice() {
    if (auto* d = dialogBox.Get()) d->SetActive(false);
    // Puts the dropdown back on the language still in use, so that it does not show a choice that
    // was given up.
    if (auto* dd = _DropDown.Get()) dd->SetValue(GetLanguageIndex());
}

void GUIManager::chnageTextDynamic() {
    for (auto* l : zv::Engine::Get().FindComponents<LanguageHandler>()) l->ChangeLanguage();
}

zv::Sequence GUIManager::ErrorOnOff() {
    if (auto* p = panelError.Get()) p->SetActive(true);
    co_await zv::Wait(errorShowSeconds);
    // The reference is resolved again, because the panel may have been destroyed during the wait.
    if (auto* p = panelError.Get()) p->SetActive(false);
}

void GUIManager::HideDialogBox() {
    if (auto* d = dialogBox.Get()) d->SetActive(false);
}

void GUIManager::HideAssetDownloadBar() {
    if (auto* b = AssetDownloadBar.Get()) b->SetActive(false);
}

void GUIManager::StartErrorOnOff() {
    StartSequence("ErrorOnOff", ErrorOnOff());
}

void GUIManager::SetDownloadErrorCause(bool cannotSave) {
    auto* panel = panelError.Get();
    if (!panel) return;
    SetLabelKey(panel->FindChild("Title"), cannotSave ? "save_error_title" : "error_title");
    SetLabelKey(panel->FindChild("Text"), cannotSave ? "save_error" : "no_connection");
}

void GUIManager::destroyOldAudioController() {
    // Built from the old language, so it must come before _CurrentLanguage is overwritten below.
    // With "EN" it looks for "EN_AudioController(Clone)".
    const std::string oldName = _CurrentLanguage() + "_AudioController(Clone)";
    for (zv::Scene* s : zv::Engine::Get().LiveScenes())
        for (auto& r : s->Roots())
            if (r->name == oldName) {
                zv::Engine::Get().Destroy(r.get());
                // Leaves the root list right after the destroy request, so at most one root per
                // scene is removed.
                break;
            }
    // Here the choice becomes the current language, both in the stored preference and in memory.
    // ArabicSupportOn comes after both, so it runs with the new language in place.
    zv::Prefs::SetString("CurrentLanguage", lastChangeLanguage);
    _CurrentLanguage() = lastChangeLanguage;
    if (UITextSubtitle::Instance) UITextSubtitle::Instance->ArabicSupportOn();
}

// ------------------------------------------------------------------ ToggleHandler

void ToggleHandler::Start() {
    StartSequence("Show", Show());
}

zv::Sequence ToggleHandler::Show() {
    // Read once before the wait, so the knob and the On and Off nodes show the same state even if
    // the preference changes meanwhile.
    const bool on = zv::Prefs::GetInt("IsSubtitleOn", 0) == 1;
    if (auto* k = knob.Get())
        zv::Tween::MoveLocal(k, on ? glm::vec3(30, -3, 0) : glm::vec3(-30, -3, 0), 0.5);
    co_await zv::Wait(0.1);
    if (on) {
        if (auto* n = On.Get()) n->SetActive(true);
        if (auto* n = Off.Get()) n->SetActive(false);
    } else {
        if (auto* n = On.Get()) n->SetActive(false);
        if (auto* n = Off.Get()) n->SetActive(true);
    }
}

void ToggleHandler::OnTogglechange() {
    // A stored 1 becomes 0, and any other value becomes 1.
    const int next = zv::Prefs::GetInt("IsSubtitleOn") == 1 ? 0 : 1;
    // Stored before Show starts, because Show takes the state from the preference and not from an
    // argument.
    zv::Prefs::SetInt("IsSubtitleOn", next);
    if (UITextSubtitle::Instance) UITextSubtitle::Instance->subtitleOn = next == 1;
    zv::Log::Info(std::to_string(next));
    StartSequence("Show", Show());
}

// Names and numbers must agree with the ScreenName enum and with ScreenNameText; a new panel needs
// an entry in all three.
static const bool kScreenNames = zv::RegisterEnumNames<ScreenName>({{"Panel_Home", 0},
                                                                    {"Panel_NumberInfo", 1},
                                                                    {"Panel_AccountInfo", 2},
                                                                    {"Panel_PuzzleInfo", 3},
                                                                    {"Panel_Settings", 4},
                                                                    {"Panel_Loading", 5},
                                                                    {"Panel_Exit", 6}});

// clang-format off
ZV_REGISTER(GUIManager,
    ZV_FIELD(objScreens)
    ZV_FIELD(txtVolume)
    ZV_FIELD(imgProgress)
    ZV_FIELD(imgProgressAssetsBundle)
    ZV_FIELD(_volumeSlider)
    ZV_FIELD(_DropDown)
    ZV_FIELD(dialogBox)
    ZV_FIELD(dialogBoxTxt)
    ZV_FIELD(AssetDownloadBar)
    ZV_FIELD(panelError)
    ZV_FIELD(markerLink)
    ZV_FIELD(connectionTestUrl)
    ZV_FIELD(connectionTimeout)
    ZV_FIELD(errorShowSeconds)
    ZV_OP(BtnAction)
    ZV_OP(BtnBack)
    ZV_OP(LoadScene)
    ZV_OP(BtnQuit)
    ZV_OP(GetMarker)
    ZV_OP(SetSlider)
    ZV_OP(OnVolume)
    ZV_OP(SetDropDown)
    ZV_OP(OnValueChange)
    ZV_OP(isDownloadingStart)
    ZV_OP(HasConnection)
    ZV_OP(chnageTextDynamic)
    ZV_OP(ErrorOnOff)
    ZV_OP(DialogBoxTextSet))
// clang-format on
void SubtitleSwitchNote::OnEnable() {
    // Checked at each enabling, so a language changed while this component was disabled is taken
    // into account the next time it is enabled.
    const bool shown = languages::HasSubtitles(languages::Current("EN"));
    if (auto* r = toggle.Get()) r->alpha = shown ? 1.0f : fadedAlpha;
    if (auto* n = note.Get()) n->SetActive(!shown);
}

ZV_REGISTER(SubtitleSwitchNote, ZV_FIELD(toggle) ZV_FIELD(note) ZV_FIELD(fadedAlpha))
// clang-format off
ZV_REGISTER(ToggleHandler,
    ZV_FIELD(On)
    ZV_FIELD(Off)
    ZV_FIELD(knob)
    ZV_OP(Show)
    ZV_OP(OnTogglechange))
// clang-format on

}  // namespace zivrel
