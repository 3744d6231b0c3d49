/*
 * Fits texts, pictures and placement to the stored language. Each component reads the stored code
 * itself when it applies its settings, so the code must be stored before any of them runs.
 * LocalizedText and IconHandler also follow the localization manager's event while enabled; the
 * others act when created, started, enabled or called. Text in a right-to-left language goes
 * through a shaper, while layout is switched by anchors, pivots and mirrored rects. A missing
 * component or entry mostly leaves the control as it was.
 */
#include "content/LocalizedLabels.h"

#include <iterator>
#include <optional>
#include <utility>

#include "content/Languages.h"
#include "content/LocalizationManager.h"
#include "platform/base/Log.h"
#include "platform/base/Text.h"
#include "platform/core/Node.h"
#include "platform/core/Prefs.h"
#include "platform/core/Registry.h"
#include "platform/text/LayoutRect.h"
#include "platform/ui/ArabicText.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

namespace zivrel {
namespace {

// Static labels keep the alignment they were given in the scene, whatever the language.
void ApplyAlignment(zv::Text* t, bool isStatic, const std::string& code) {
    if (isStatic || !t) return;
    t->SetAlignment(languages::IsRightToLeft(code) ? zv::TextAlignment::MiddleRight
                                                   : zv::TextAlignment::MiddleLeft);
}

// Anchor and pivot are set to the same side, so the rect extends inward from that edge of its
// parent. Changing only one of them would shift it by its own width. A null rect is accepted.
void Place(zv::UiRect* r, zv::AnchorPresets a, zv::PivotPresets p) {
    if (!r) return;
    zv::SetAnchor(r->rect, a, 0, 0);
    zv::SetPivot(r->rect, p);
}

}  // namespace

// ----------------------------------------------------------------- LocalizedText

void LocalizedText::OnCreate() {
    txt = node().GetComponent<zv::Text>();
    _RTL_support = node().GetComponent<zv::ArabicText>();
}

void LocalizedText::OnEnable() {
    // Without a manager the label neither subscribes nor changes, and it tries again only when it
    // is next enabled.
    auto* loc = LocalizationManager::instance;
    if (!loc) return;
    // Registered whenever enabled, so a label on a panel closed and opened again still follows.
    if (autoUpdate && !subscription_)
        subscription_ = loc->SubscribeLanguageChanged([ref = zv::Ref<LocalizedText>(this)] {
            // The handler holds a Ref instead of a bare pointer, so a label that no longer exists
            // is skipped.
            if (auto* self = ref.Get()) self->SetText();
        });
    // Catches up with a language change that happened while the label was disabled. Before the
    // first load there is no text to show; a subscribed label gets it from the event that ends the
    // load.
    if (loc->GetIsReady()) SetText();
}

void LocalizedText::OnDisable() {
    if (auto* loc = LocalizationManager::instance; loc && subscription_)
        loc->UnsubscribeLanguageChanged(subscription_);
    // Zero means not subscribed, so the next OnEnable registers again; while it is nonzero,
    // OnEnable adds no second handler.
    subscription_ = 0;
}

void LocalizedText::SetText() {
    auto* loc = LocalizationManager::instance;
    if (!loc) return;
    const std::string code = languages::Current("EN");
    ApplyAlignment(txt.Get(), IsStaticAlignment, code);
    // An unknown key yields the manager's missingTextString, which is then shown like any other
    // text.
    const std::string value = loc->GetLocalizedValue(key);
    if (!languages::IsRightToLeft(code)) {
        // The shaper is turned off before the plain value is written, so it cannot put its own
        // earlier text over it.
        if (auto* s = _RTL_support.Get()) s->SetEnabled(false);
        if (auto* t = txt.Get()) t->SetText(value);
        return;
    }
    if (!IsAlive()) return;
    // A right-to-left text is written only through the shaper; a label without one gets its
    // alignment but keeps its old text.
    if (auto* s = _RTL_support.Get()) {
        s->SetEnabled(true);
        s->SetText(value);
        s->ApplyNow();  // the shaped text shows in this frame
    }
}

void SetLabelKey(zv::Node* node, const std::string& key) {
    auto* label = node ? node->GetComponent<LocalizedText>() : nullptr;
    // A null node, a node without a label and a key already in place are all ignored, so this can
    // be called repeatedly at little cost. A new key shows at once, without waiting for a language
    // change.
    if (!label || label->key == key) return;
    label->key = key;
    label->SetText();
}

// ----------------------------------------------------------------- LanguageHandler

void LanguageHandler::ChangeLanguage() {
    const std::string code = languages::Current("EN");
    ApplyAlignment(txt.Get(), IsStaticAlignment, code);
    // Entries are matched by position: the code's row in the language table picks the entry, and
    // the entry's own _Language is not consulted. With four entries, a language in row 4 has none,
    // so present is false. Reordering the table therefore means reordering these lists too.
    auto index = languages::IndexOf(code);
    const bool present = index && *index < static_cast<int>(_Language.size());
    auto* shaper = node().GetComponent<zv::ArabicText>();
    // A language without an entry leaves the control as it is (the shaper stays off, so it
    // does not overwrite it either).
    if (shaper) shaper->SetEnabled(present && languages::IsRightToLeft(code));
    if (!present) return;
    const std::string& value = _Language[static_cast<std::size_t>(*index)].text;
    if (languages::IsRightToLeft(code)) {
        if (shaper) shaper->SetText(value);  // the shaper writes it at its next layout pass
    } else if (auto* t = txt.Get()) {
        t->SetText(value);
    }
}

// ----------------------------------------------------------------- TextHandler

std::string TextHandler::Reverse(const std::string& s) {
    // Works on code points, not bytes, so a Hebrew letter of two bytes in UTF-8 stays whole when
    // the order is turned round.
    std::u32string cps = zv::DecodeUtf8(s);
    return zv::EncodeUtf8(std::u32string(cps.rbegin(), cps.rend()));
}

void TextHandler::Start() {
    zv::Log::Info("Script Active NOW ");
    ChangeText();
}

namespace {

// TextHandler's own order of its entries: Hebrew first, then English, then the rest of the
// table in its order.
std::optional<std::size_t> TextHandlerSlot(const std::string& code) {
    static constexpr const char* kFirst[] = {"HB", "EN"};
    for (std::size_t i = 0; i < std::size(kFirst); ++i)
        if (code == kFirst[i]) return i;
    if (!languages::Find(code)) return std::nullopt;
    // Counts the rows before the wanted one, leaving out the two with fixed slots. With rows EN,
    // HB, FR, SP, the first two do not advance the count, so FR gets slot 2 and SP slot 3, while
    // HB and EN have already returned 0 and 1.
    std::size_t slot = std::size(kFirst);
    for (const auto& row : languages::Table()) {
        if (row.code == code) return slot;
        if (row.code != kFirst[0] && row.code != kFirst[1]) ++slot;
    }
    return std::nullopt;
}

}  // namespace

void TextHandler::ChangeText() {
    zv::Log::Info("Function Called");
    // With nothing stored this falls back to "HB", slot 0, whereas the labels above fall back to
    // "EN".
    const std::string code = languages::Current("HB");
    auto* t = txt.Get();
    if (!t) return;
    if (code == "HB") zv::Log::Info("I am in hebrew");
    if (code == "EN") zv::Log::Info("I am in English");
    const auto slot = TextHandlerSlot(code);
    // A language outside the table, or a list too short to reach its slot, leaves the present text
    // standing.
    if (!slot || *slot >= _AllLanguage.size()) return;
    // Right to left through the shaper, line by line: reversing the whole text would put the
    // lines of a text that wraps in reverse order too.
    if (languages::IsRightToLeft(code))
        zv::ShowRightToLeft(*t, _AllLanguage[*slot].txt);
    else
        zv::ShowLeftToRight(*t, _AllLanguage[*slot].txt);
}

// ----------------------------------------------------------------- pictures and placement

void Localization::OnEnable() {
    auto* img = node().GetComponent<zv::Image>();
    if (!img) return;
    const std::string code = languages::Current("EN");
    // Each language's picture is a field of its own; a language without one keeps the picture.
    static constexpr std::pair<const char*, std::string Localization::*> kPictures[] = {
        {"EN", &Localization::imgEnglish}, {"HB", &Localization::ImgHebrew},
        {"FR", &Localization::imgFrench},  {"SP", &Localization::ImgSpanish},
        {"AR", &Localization::imgArabic},  {"RU", &Localization::imgRussian}};
    const std::string* pick = nullptr;
    // The pairs hold pointers to members, so one loop can pick the field from this object. pick
    // stays null for a code that is not listed, and an empty field counts as no picture.
    for (const auto& [c, field] : kPictures)
        if (code == c) pick = &(this->*field);
    if (pick && !pick->empty()) img->SetSprite(*pick);
}

void IconHandler::OnEnable() {
    if (auto* loc = LocalizationManager::instance; loc && !subscription_)
        subscription_ = loc->SubscribeLanguageChanged([ref = zv::Ref<IconHandler>(this)] {
            if (auto* self = ref.Get()) self->Apply();
        });
    // Runs even without a manager, since placement depends only on the stored code and not on a
    // loaded table. It also makes up for a change missed while disabled.
    Apply();
}

void IconHandler::OnDisable() {
    if (auto* loc = LocalizationManager::instance; loc && subscription_)
        loc->UnsubscribeLanguageChanged(subscription_);
    subscription_ = 0;
}

void IconHandler::Apply() {
    using A = zv::AnchorPresets;
    using P = zv::PivotPresets;
    if (languages::IsRightToLeft(languages::Current("EN"))) {
        Place(_IconRect.Get(), A::MiddleRight, P::MiddleRight);
        Place(_TextRect.Get(), A::MiddleLeft, P::MiddleLeft);
    } else {
        Place(_IconRect.Get(), A::MiddleLeft, P::MiddleLeft);
        Place(_TextRect.Get(), A::MiddleRight, P::MiddleRight);
    }
}

void HomeIconHandler::OnEnable() {
    using A = zv::AnchorPresets;
    using P = zv::PivotPresets;
    const bool rtl = languages::IsRightToLeft(languages::Current("EN"));
    // The two nodes stand for directions rather than single languages: each right-to-left language
    // shows hb, and each other one shows en. Either reference may be null.
    zv::Node* hide = rtl ? en.Get() : hb.Get();
    zv::Node* show = rtl ? hb.Get() : en.Get();
    if (hide) hide->SetActive(false);
    if (show) show->SetActive(true);
    if (rtl)
        Place(_TextRect.Get(), A::MiddleLeft, P::MiddleLeft);
    else
        Place(_TextRect.Get(), A::MiddleRight, P::MiddleRight);
}

void RightToLeftMirror::OnCreate() {
    // Records the rects as the scene gives them, before any mirroring. Only direct children that
    // have a UiRect at this moment are covered; ones added later, or nested deeper, are not
    // mirrored by this component.
    for (std::size_t i = 0; i < node().ChildCount(); ++i)
        if (auto* r = node().Child(i)->GetComponent<zv::UiRect>()) given_.push_back({r, r->rect});
}

void RightToLeftMirror::OnEnable() {
    const bool rtl = languages::IsRightToLeft(languages::Current("EN"));
    for (auto& [ref, given] : given_) {
        zv::UiRect* r = ref.Get();
        if (!r) continue;
        // Starts from the recorded rect each time, never from the current one, so enabling twice
        // does not flip a child back and a left-to-right language restores the original layout.
        zv::LayoutRect l = given;
        if (rtl) {
            // The new minimum comes from the old maximum and the other way round, which keeps min
            // at or below max. Anchors from 0 to 0.25 become 0.75 to 1, a pivot of 0 becomes 1,
            // and a position of 20 becomes -20.
            l.anchorMin.x = 1.0f - given.anchorMax.x;
            l.anchorMax.x = 1.0f - given.anchorMin.x;
            l.pivot.x = 1.0f - given.pivot.x;
            l.anchoredPosition.x = -given.anchoredPosition.x;
        }
        r->rect = l;
    }
}

void RightToLeftSprite::OnCreate() {
    // Must be read here, before OnEnable first sets a sprite; otherwise the original picture could
    // not be brought back for a left-to-right language.
    if (auto* img = node().GetComponent<zv::Image>()) leftToRight_ = img->sprite;
}

void RightToLeftSprite::OnEnable() {
    if (auto* img = node().GetComponent<zv::Image>())
        img->SetSprite(languages::IsRightToLeft(languages::Current("EN")) ? rightToLeft
                                                                          : leftToRight_);
}

void MakerSelect::OnCreate() {
    // The language is read once, at creation. Setlang works from lang and not from the stored
    // code, so after a change lang has to be updated before Setlang is called.
    lang = languages::Current("");
    Setlang();
}

void MakerSelect::Setlang() {
    const languages::LanguageRow* row = languages::Find(lang);
    // Only a row with markers equal to 2 selects Target2. An absent or unknown language has no row
    // and falls to Target1, so when both targets are set exactly one is switched on.
    const bool second = row && row->markers == 2;
    if (auto* t = Target1.Get()) t->SetActive(!second);
    if (auto* t = Target2.Get()) t->SetActive(second);
}

ZV_RECORD(TextHandler::Language, ZV_FIELD(_Language) ZV_FIELD(txt))
// clang-format off
ZV_REGISTER(LocalizedText,
    ZV_FIELD(key)
    ZV_FIELD(IsStaticAlignment)
    ZV_FIELD(autoUpdate)
    ZV_OP(SetText))
ZV_REGISTER(LanguageHandler,
    ZV_FIELD(txt)
    ZV_FIELD(IsStaticAlignment)
    ZV_FIELD(isMultipleLine)
    ZV_FIELD(_Language)
    ZV_OP(ChangeLanguage))
// clang-format on
ZV_REGISTER(TextHandler, ZV_FIELD(txt) ZV_FIELD(_AllLanguage) ZV_OP(ChangeText))
// clang-format off
ZV_REGISTER(Localization,
    ZV_FIELD(imgEnglish)
    ZV_FIELD(imgFrench)
    ZV_FIELD(ImgHebrew)
    ZV_FIELD(ImgSpanish)
    ZV_FIELD(imgArabic)
    ZV_FIELD(imgRussian))
// clang-format on
ZV_REGISTER(IconHandler, ZV_FIELD(_IconRect) ZV_FIELD(_TextRect))
ZV_REGISTER(RightToLeftMirror, )
ZV_REGISTER(RightToLeftSprite, ZV_FIELD(rightToLeft))
ZV_REGISTER(HomeIconHandler, ZV_FIELD(_TextRect) ZV_FIELD(en) ZV_FIELD(hb))
ZV_REGISTER(MakerSelect, ZV_FIELD(Target1) ZV_FIELD(Target2) ZV_OP(Setlang))

}  // namespace zivrel
