#pragma once
// Labels, pictures, icon pairs and marker sets that follow the current language. Hebrew and
// Arabic are right-aligned and go through the shaper on the same text control.
#include <string>
#include <vector>

#include "content/Languages.h"
#include "platform/core/Component.h"
#include "platform/core/Object.h"
#include "platform/text/LayoutRect.h"

namespace zv {
class Text;
class ArabicText;
class Image;
class UiRect;
}  // namespace zv

namespace zivrel {

class LocalizedText : public zv::Component {
    ZV_COMPONENT(LocalizedText)
  public:
    std::string key;
    bool IsStaticAlignment = false;
    bool autoUpdate = true;
    zv::Ref<zv::Text> txt;
    zv::Ref<zv::ArabicText> _RTL_support;

    void OnCreate() override;
    void OnEnable() override;
    void OnDisable() override;
    void SetText();

  private:
    int subscription_ = 0;
};

// Points the localized label on node (if any) at another key and shows its text at once.
void SetLabelKey(zv::Node* node, const std::string& key);

class LanguageHandler : public zv::Component {
    ZV_COMPONENT(LanguageHandler)
  public:
    zv::Ref<zv::Text> txt;
    bool IsStaticAlignment = false;
    bool isMultipleLine = false;
    std::vector<Language> _Language;  // 0 EN, 1 HB, 2 FR, 3 SP, 4 AR, 5 RU

    void OnEnable() override { ChangeLanguage(); }
    void ChangeLanguage();
};

class TextHandler : public zv::Component {
    ZV_COMPONENT(TextHandler)
  public:
    struct Language {
        std::string _Language;
        std::string txt;
    };
    zv::Ref<zv::Text> txt;
    std::vector<Language> _AllLanguage;  // 0 HB, 1 EN, 2 FR, 3 SP, 4 AR, 5 RU

    void Start() override;
    void ChangeText();
    static std::string Reverse(const std::string& s);
};

class Localization : public zv::Component {
    ZV_COMPONENT(Localization)
  public:
    std::string imgEnglish, imgFrench, ImgHebrew, ImgSpanish, imgArabic, imgRussian;
    void OnEnable() override;
};

// Also follows the table's reloads while enabled: the first-run language panel changes
// language under a button that stays on screen.
class IconHandler : public zv::Component {
    ZV_COMPONENT(IconHandler)
  public:
    zv::Ref<zv::UiRect> _IconRect;
    zv::Ref<zv::UiRect> _TextRect;
    void OnEnable() override;
    void OnDisable() override;
    void Apply();

  private:
    int subscription_ = 0;
};

// Mirrors the places of its node's children for the right-to-left languages, so rows read
// from the right: each child's rectangle is flipped about the parent's vertical middle
// (anchors, pivot, x offset). Works from the places scene data gave, each time it is enabled.
class RightToLeftMirror : public zv::Component {
    ZV_COMPONENT(RightToLeftMirror)
  public:
    void OnCreate() override;
    void OnEnable() override;

  private:
    std::vector<std::pair<zv::Ref<zv::UiRect>, zv::LayoutRect>> given_;
};

// A picture that points the way the text reads (a back arrow points right in Hebrew): the
// image on its node shows `rightToLeft` in the right-to-left languages, its own sprite in the
// others.
class RightToLeftSprite : public zv::Component {
    ZV_COMPONENT(RightToLeftSprite)
  public:
    std::string rightToLeft;
    void OnCreate() override;
    void OnEnable() override;

  private:
    std::string leftToRight_;
};

class HomeIconHandler : public zv::Component {
    ZV_COMPONENT(HomeIconHandler)
  public:
    zv::Ref<zv::UiRect> _TextRect;
    zv::Ref<zv::Node> en;
    zv::Ref<zv::Node> hb;
    void OnEnable() override;
};

class MakerSelect : public zv::Component {
    ZV_COMPONENT(MakerSelect)
  public:
    zv::Ref<zv::Node> Target1;
    zv::Ref<zv::Node> Target2;
    std::string lang;
    void OnCreate() override;
    void Setlang();
};

}  // namespace zivrel
