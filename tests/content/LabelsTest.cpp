/*
 * Checks how labels, icons and marker sets in one scene follow the stored language. A test stores
 * a language code, loads the scene, and reads back text, alignment, layout or active state. Start
 * goes further and calls the localization manager, whose reload is what the LocalizedText labels
 * answer to. The other handlers are checked after a plain Load, since they apply the language when
 * they start. The code therefore has to be stored before the scene is loaded.
 */
#include "ContentFixture.h"
#include "content/LocalizationManager.h"
#include "content/LocalizedLabels.h"
#include "platform/base/Text.h"
#include "platform/text/ArabicShaper.h"
#include "platform/ui/ArabicText.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

using zv::TextAlignment;

namespace {

// Label and Static share the key "start" and differ only in IsStaticAlignment, so comparing them
// isolates what that flag does. Each ArabicText begins disabled, so finding one enabled means that
// a language handler switched it on. Handler begins with the text "scene", which shows when
// nothing was written to it.
const char* kScene = R"({"nodes": [
  {"name": "Loc", "components": [{"type": "LocalizationManager"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "UiRect"}], "children": [
    {"name": "Label", "components": [{"type": "UiRect"}, {"type": "Text", "text": "scene"},
       {"type": "ArabicText", "enabled": false}, {"type": "LocalizedText", "key": "start"}]},
    {"name": "Static", "components": [{"type": "UiRect"}, {"type": "Text", "alignment": "UpperCenter"},
       {"type": "ArabicText", "enabled": false},
       {"type": "LocalizedText", "key": "start", "IsStaticAlignment": true}]},
    {"name": "Handler", "components": [{"type": "UiRect"}, {"type": "Text", "text": "scene"},
       {"type": "ArabicText", "enabled": false},
       {"type": "LanguageHandler", "txt": "Canvas/Handler", "_Language": [
         {"_Language": "EN", "text": "Hello"}, {"_Language": "HB", "text": "שלום"},
         {"_Language": "FR", "text": "Bonjour"}, {"_Language": "SP", "text": "Hola"}]}]},
    {"name": "Reversed", "components": [{"type": "UiRect"}, {"type": "Text"},
       {"type": "TextHandler", "txt": "Canvas/Reversed", "_AllLanguage": [
         {"_Language": "HB", "txt": "אבג"}, {"_Language": "EN", "txt": "abc"}]}]},
    {"name": "Pair", "components": [{"type": "UiRect"},
       {"type": "IconHandler", "_IconRect": "Canvas/Pair/Icon", "_TextRect": "Canvas/Pair/Caption"}],
     "children": [{"name": "Icon", "components": [{"type": "UiRect"}]},
                  {"name": "Caption", "components": [{"type": "UiRect"}]}]}
  ]},
  {"name": "Markers", "components": [{"type": "MakerSelect", "Target1": "Markers/Set1", "Target2": "Markers/Set2"}],
   "children": [{"name": "Set1"}, {"name": "Set2"}]}
]})";

}  // namespace

class LabelsTest : public ContentTest {
  protected:
    // Stores the code before the load so that components starting with the scene already see it,
    // then asks for the reload explicitly. The manager instance belongs to the loaded scene, so it
    // can be used only after Load.
    void Start(const std::string& code) {
        zv::Prefs::SetString("CurrentLanguage", code);
        Load(kScene);
        zivrel::LocalizationManager::instance->setLocalization();
    }
    zv::Text* TextOf(const std::string& p) { return Get<zv::Text>(p); }
};

TEST_F(LabelsTest, RightToLeftLabelIsShapedRightAlignedInTheSameFrame) {
    Start("AR");
    auto* t = TextOf("Canvas/Label");
    EXPECT_EQ(t->GetAlignment(), TextAlignment::MiddleRight);
    EXPECT_TRUE(Get<zv::ArabicText>("Canvas/Label")->Enabled());
    // The shaped text has to be there as soon as setLocalization returns, without waiting for a
    // layout pass.
    EXPECT_EQ(t->GetText(), zv::ShapeArabic("ابدأ"));  // no frame has run since the load
    EXPECT_NE(t->GetText(), "ابدأ");
    // A label marked IsStaticAlignment keeps the scene's alignment in a right-to-left language,
    // while Label moved to the right.
    EXPECT_EQ(TextOf("Canvas/Static")->GetAlignment(), TextAlignment::UpperCenter);

    // Back to English: the reload turns the shaper off and writes the text directly.
    zv::Prefs::SetString("CurrentLanguage", "EN");
    zivrel::LocalizationManager::instance->setLocalization();
    EXPECT_EQ(t->GetText(), "Start");
    EXPECT_EQ(t->GetAlignment(), TextAlignment::MiddleLeft);
    EXPECT_FALSE(Get<zv::ArabicText>("Canvas/Label")->Enabled());
    EXPECT_EQ(TextOf("Canvas/Static")->GetAlignment(), TextAlignment::UpperCenter);
}

// Follows a label through being disabled, enabled and reloaded. The last reload matters most: it
// shows that enabling the label made it listen again, besides reading the table once.
TEST_F(LabelsTest, LabelOnAPanelClosedAndOpenedAgainStillFollowsReloads) {
    Start("EN");
    zv::Node* label = engine().FindPath("Canvas/Label");
    label->SetActive(false);
    zv::Prefs::SetString("CurrentLanguage", "RU");
    zivrel::LocalizationManager::instance->setLocalization();
    EXPECT_EQ(TextOf("Canvas/Label")->GetText(), "Start");  // disabled: not listening
    label->SetActive(true);                                 // enabling reads the table
    EXPECT_EQ(TextOf("Canvas/Label")->GetText(), "Начать");
    zv::Prefs::SetString("CurrentLanguage", "EN");
    zivrel::LocalizationManager::instance->setLocalization();
    EXPECT_EQ(TextOf("Canvas/Label")->GetText(), "Start");
}

// Loads the scene afresh for each language and checks the handlers side by side. Icon side and
// marker set are separate decisions: AR puts the icon on the right but keeps the first marker set,
// while HB changes both.
TEST_F(LabelsTest, PerLanguageTextsPicturesAndPairs) {
    struct Case {
        const char* code;
        const char* handlerText;  // the control's own text
        bool handlerShaped;
        bool iconOnRight;
        bool secondMarkerSet;
    };
    const Case cases[] = {
        {"SP", "Hola", false, false, false},
        {"HB", "", true, true, true},         // entry 1 through the shaper (checked below)
        {"AR", "scene", false, true, false},  // no entry 4: the control is left as it is
        {"RU", "scene", false, false, false},
    };
    for (const auto& c : cases) {
        zv::Prefs::SetString("CurrentLanguage", c.code);
        Load(kScene);
        // An empty handlerText means the text is not compared in this loop; HB uses it because its
        // text comes out shaped and is checked after the loop.
        if (*c.handlerText) {
            EXPECT_EQ(TextOf("Canvas/Handler")->GetText(), c.handlerText) << c.code;
        }
        EXPECT_EQ(Get<zv::ArabicText>("Canvas/Handler")->Enabled(), c.handlerShaped) << c.code;
        // With the icon on the right, its anchor is at x = 1 and the caption's pivot at x = 0;
        // otherwise the two values swap. The references point into the current scene, so they are
        // fetched again after each load.
        const auto& icon = Get<zv::UiRect>("Canvas/Pair/Icon")->rect;
        const auto& caption = Get<zv::UiRect>("Canvas/Pair/Caption")->rect;
        EXPECT_EQ(icon.anchorMin.x, c.iconOnRight ? 1.0f : 0.0f) << c.code;
        EXPECT_EQ(caption.pivot.x, c.iconOnRight ? 0.0f : 1.0f) << c.code;
        EXPECT_EQ(engine().FindPath("Markers/Set2")->ActiveSelf(), c.secondMarkerSet) << c.code;
        EXPECT_EQ(engine().FindPath("Markers/Set1")->ActiveSelf(), !c.secondMarkerSet) << c.code;
    }
    // The loop ended on RU, so the Hebrew scene has to be loaded again before its text can be
    // compared.
    zv::Prefs::SetString("CurrentLanguage", "HB");
    Load(kScene);
    EXPECT_EQ(Get<zv::ArabicText>("Canvas/Handler")->GetText(), "שלום");
    EXPECT_EQ(TextOf("Canvas/Handler")->GetText(),
              zv::ShapeArabic("שלום"));  // written by the shaper
}

// With no language stored, the handler picks its HB entry and writes the letters in reverse order,
// so "אבג" becomes "גבא".
TEST_F(LabelsTest, TextHandlerDefaultsToHebrewReversed) {
    Load(kScene);  // nothing stored
    EXPECT_EQ(TextOf("Canvas/Reversed")->GetText(), "גבא");
    // It applies itself once, when it starts: its start line, then the lines of the change.
    auto handlerLines = [] {
        // Keeps only the handler's own lines, in logged order, so other log output cannot upset
        // the comparison. The first two are matched whole, including the trailing space, and the
        // last by its prefix.
        std::vector<std::string> out;
        for (const auto& l : zv::Log::Recent())
            if (l.text == "Script Active NOW " || l.text == "Function Called" ||
                l.text.rfind("I am in ", 0) == 0)
                out.push_back(l.text);
        return out;
    };
    const std::vector<std::string> once = {"Script Active NOW ", "Function Called",
                                           "I am in hebrew"};
    EXPECT_EQ(handlerLines(), once);
    zv::Node* label = engine().FindPath("Canvas/Reversed");
    // Switching the node off and on must not apply the handler again. A second run would add its
    // lines to the log and, since it reverses text, could also spoil the label.
    label->SetActive(false);
    label->SetActive(true);
    engine().RunFrames(2);
    EXPECT_EQ(handlerLines(), once);
}
