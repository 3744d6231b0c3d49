/*
 * Shows the written lines that go with a narration. SubTitleManager loads a JSON script into a map
 * once; PlaySubTitle then turns the item's last chosen variant into a key and a clip length, and
 * the DoSubtitle sequence uses both to write line after line. UITextSubtitle is the output and
 * sends each write to the shaper or to the plain text box, by the current language. Each type
 * publishes one live object through its static Instance and clears it when that object is
 * destroyed.
 */
#include "content/Subtitles.h"

#include <cctype>

#include <nlohmann/json.hpp>

#include "content/GUIManagerState.h"
#include "content/Languages.h"
#include "platform/audio_scene/SoundEngine.h"
#include "platform/base/Log.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/core/Registry.h"
#include "platform/core/Resources.h"
#include "platform/text/LayoutRect.h"
#include "platform/ui/ArabicText.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

namespace zivrel {

SubTitleManager* SubTitleManager::Instance = nullptr;
UITextSubtitle* UITextSubtitle::Instance = nullptr;

// The map treats two keys as equal when neither is less, so "Intro" and "intro" are one key. When
// the shared part matches, the shorter string comes first: "intro" before "Intro2".
bool CaseInsensitiveLess::operator()(const std::string& a, const std::string& b) const {
    const std::size_t n = std::min(a.size(), b.size());
    for (std::size_t i = 0; i < n; ++i) {
        // tolower needs a value in unsigned char range; a plain char above 127 could arrive
        // negative.
        const int ca = std::tolower(static_cast<unsigned char>(a[i]));
        const int cb = std::tolower(static_cast<unsigned char>(b[i]));
        if (ca != cb) return ca < cb;
    }
    return a.size() < b.size();
}

// ----------------------------------------------------------------- SubTitleManager

void SubTitleManager::OnCreate() {
    if (Instance && Instance != this) {
        // A second copy of the subtitle canvas (the start-up scene loaded again): the first
        // one is still in use, so this one goes instead of piling up across loads.
        if (auto* root = rootCanvas.Get()) zv::Destroy(root);
        return;
    }
    Instance = this;
    const std::string text = LoadScriptFile();
    if (!text.empty()) {
        std::string error;
        lines = ParseScript(text, &error);
        if (!error.empty())
            zv::Log::Warning("subtitle script \"" + resourceFile + "\" is not readable: " + error);
    }
    _UITextSubtitle = zv::Engine::Get().FindComponent<UITextSubtitle>(true);
    if (auto* root = rootCanvas.Get()) zv::KeepAcrossLoads(root);
}

std::map<std::string, std::vector<std::string>, CaseInsensitiveLess> SubTitleManager::ParseScript(
    const std::string& text, std::string* error) {
    std::map<std::string, std::vector<std::string>, CaseInsensitiveLess> out;
    try {
        const auto j = nlohmann::json::parse(text);
        // Entries are gathered here before any goes into the map, so a malformed one throws past
        // the copying and the result stays empty rather than half filled.
        VoiceOverText script;
        for (const auto& e : j.at("lines")) {
            VoiceOverLine l;
            l.key = e.at("key").get<std::string>();
            l.line = e.at("line").get<std::vector<std::string>>();
            script.lines.push_back(std::move(l));
        }
        // emplace keeps the first of two keys that differ only in case.
        for (auto& l : script.lines) out.emplace(l.key, l.line);
    } catch (const std::exception& e) {
        if (error) *error = e.what();
    }
    return out;
}

void SubTitleManager::OnDestroy() {
    // A discarded second copy is not the Instance, so its end leaves the one in use published.
    if (Instance == this) Instance = nullptr;
}

std::string SubTitleManager::LoadScriptFile() {
    auto text = zv::Resources::LoadText(resourceFile);
    if (!text) return {};
    zv::Log::Info(*text);
    return *text;
}

// The item must have been played already, since the clip name and LastChosen describe the latest
// play.
void SubTitleManager::PlaySubTitle(std::string keyname) {
    const std::string& code = GUIManagerState::_CurrentLanguage();
    // Leaves before anything is changed, so a subtitle already running goes on.
    if (languages::IndexOf(code) && !languages::HasSubtitles(code)) return;
    zv::AudioItem* item = zv::Audio::FindItem(keyname);
    if (!item) return;  // nothing of this id: a running subtitle goes on
    // With fewer than two variants the key is the bare id; with more, "intro" played as clip "b"
    // gives "intro-b", the form StopNarration matches.
    currentAudioKey =
        item->Variants().size() < 2 ? keyname : keyname + "-" + zv::Audio::LastClipName();
    // An index outside the variants gives a length of 0 instead of an out-of-range read.
    const int chosen = item->LastChosen();
    clipLength =
        chosen >= 0 && chosen < static_cast<int>(item->Variants().size())
            ? static_cast<float>(item->Variants()[static_cast<std::size_t>(chosen)].Length())
            : 0.0f;
    zv::Log::Info("_lastChosen  " + std::to_string(chosen));
    // Runs before the setting is read, so an old subtitle also goes when subtitles have been
    // switched off.
    StopSubTitle();
    if (zv::Prefs::GetInt("IsSubtitleOn", 0) == 1) StartSequence("DoSubtitle", DoSubtitle());
}

void SubTitleManager::StopSubTitle() {
    StopSequence("DoSubtitle");
    if (auto* box = _UITextSubtitle.Get()) box->Clear();
}

std::vector<std::string> SubTitleManager::GetText(const std::string& textKey) const {
    auto it = lines.find(textKey);
    // An unknown key yields one empty line, so DoSubtitle still runs one step, with a blank box.
    return it == lines.end() ? std::vector<std::string>{""} : it->second;
}

zv::Sequence SubTitleManager::DoSubtitle() {
    // These copies live in the sequence across its waits, so the loop does not depend on members
    // that the next PlaySubTitle rewrites.
    const float duration = clipLength;
    const std::vector<std::string> shown = GetText(currentAudioKey);
    for (const auto& line : shown) {
        if (auto* box = _UITextSubtitle.Get()) box->SetText(line);
        // Each line gets the whole clip length: two lines with a 3 s clip take 6 s.
        co_await zv::Wait(duration);
    }
    if (auto* box = _UITextSubtitle.Get()) box->Clear();
}

// ----------------------------------------------------------------- UITextSubtitle

void UITextSubtitle::OnCreate() {
    subtitleOn = zv::Prefs::GetInt("IsSubtitleOn", 0) == 1;
    if (!Instance) Instance = this;
    ArabicSupportOn();
    SetTextOnDown();
}

void UITextSubtitle::OnDestroy() {
    if (Instance == this) Instance = nullptr;
}

void UITextSubtitle::SetText(std::string text) {
    if (!subtitleOn) return;
    if (FollowLanguage()) {
        if (auto* a = arabicTxt.Get()) a->SetText(std::move(text));
    } else if (auto* t = textBox.Get()) {
        t->SetText(std::move(text));
    }
}

// Does not look at subtitleOn, so the box can be emptied even while SetText writes nothing.
void UITextSubtitle::Clear() {
    if (FollowLanguage()) {
        if (auto* a = arabicTxt.Get()) a->SetText("");
    } else if (auto* t = textBox.Get()) {
        t->SetText("");
    }
}

void UITextSubtitle::ArabicSupportOn() {
    FollowLanguage();
}

// The box lives across scenes and the language can change where nothing tells it (the first
// run's choice, in a scene without labels): so the shaper follows the stored language on
// every write, not only when someone calls ArabicSupportOn.
bool UITextSubtitle::FollowLanguage() {
    const bool rtl = languages::IsRightToLeft(languages::Current("EN"));
    if (auto* a = arabicTxt.Get()) a->SetEnabled(rtl);
    return rtl;
}

namespace {
// Callers pass an anchor, pivot and alignment that name the same edge, and the shift then moves
// the box 5 units along y, positive for the bottom and negative for the top. A box without a
// UiRect is left as it is, alignment included.
void PlaceBox(zv::Text* box, zv::AnchorPresets anchor, zv::PivotPresets pivot,
              zv::TextAlignment align, float shift) {
    if (!box) return;
    if (auto* r = box->node().GetComponent<zv::UiRect>()) {
        zv::SetAnchor(r->rect, anchor, 0, 0);
        zv::SetPivot(r->rect, pivot);
        box->SetAlignment(align);
        r->MoveLocalPosition(0, shift);
    }
}
}  // namespace

void UITextSubtitle::SetTextOnDown() {
    PlaceBox(textBox.Get(), zv::AnchorPresets::HorStretchBottom, zv::PivotPresets::BottomCenter,
             zv::TextAlignment::LowerCenter, 5.0f);
}

void UITextSubtitle::SetTextOnTop() {
    PlaceBox(textBox.Get(), zv::AnchorPresets::HorStretchTop, zv::PivotPresets::TopCenter,
             zv::TextAlignment::UpperCenter, -5.0f);
}

ZV_RECORD(VoiceOverLine, ZV_FIELD(key) ZV_FIELD(line))
// clang-format off
ZV_REGISTER(SubTitleManager,
    ZV_FIELD(resourceFile)
    ZV_FIELD(rootCanvas)
    ZV_OP(PlaySubTitle)
    ZV_OP(StopSubTitle)
    ZV_OP(DoSubtitle))
ZV_REGISTER(UITextSubtitle,
    ZV_FIELD(textBox)
    ZV_FIELD(arabicTxt)
    ZV_FIELD(subtitleOn)
    ZV_OP(SetText)
    ZV_OP(Clear)
    ZV_OP(ArabicSupportOn)
    ZV_OP(SetTextOnDown)
    ZV_OP(SetTextOnTop))
// clang-format on

}  // namespace zivrel
