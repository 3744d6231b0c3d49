/*
 * Plays narration clips from a catalogue built in memory and checks which subtitle lines appear,
 * for how long and where. SetUp writes the script and describes the clips; Start stores the
 * language and the subtitle switch, loads the scene and adds the audio controller. Narrate then
 * plays a clip and asks the manager for its subtitle, and the tests read the text box as engine
 * time advances. The manager and box pointers belong to the scene loaded by the latest Start.
 */
#include "ContentFixture.h"
#include "content/GUIManagerState.h"
#include "content/Subtitles.h"
#include "platform/text/ArabicShaper.h"
#include "platform/ui/ArabicText.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiRect.h"

using zivrel::SubTitleManager;
using zivrel::UITextSubtitle;

namespace {

// Box carries the plain text, the shaper and the subtitle component on one node, so text sent
// through the shaper ends up in the same box the tests read.
const char* kScene = R"({"nodes": [
  {"name": "SubtitleCanvas", "components": [{"type": "Canvas"}, {"type": "UiRect"}], "children": [
    {"name": "Manager", "components": [{"type": "SubTitleManager", "rootCanvas": "SubtitleCanvas"}]},
    {"name": "Box", "components": [
      {"type": "UiRect", "rect": {"sizeDelta": [800, 80]}}, {"type": "Text"},
      {"type": "ArabicText", "enabled": false},
      {"type": "UITextSubtitle", "textBox": "SubtitleCanvas/Box", "arabicTxt": "SubtitleCanvas/Box"}]}]}
]})";

// A clip without variants is keyed by its item id alone; one with variants by the id, a dash and
// the clip name. The right-answer key is partly in lower case to exercise matching that ignores
// case, and only variant 1 has an entry.
const char* kScript = R"({"lines": [
  {"key": "NumberInfo-EN", "line": ["Let's count!", "Show a card."]},
  {"key": "rightanswer-en-RightAnswer-EN_1", "line": ["Great job!"]},
  {"key": "NumberInfo-HB", "line": ["בואו נספור"]},
  {"key": "NumberInfo-FR", "line": ["Comptons !"]},
  {"key": "NumberInfo-AR", "line": ["لنعد!"]},
  {"key": "NumberInfo-SP", "line": ["¡Contemos!"]}
]})";

// A silent mono clip at 1000 samples per second, so 3.0 seconds makes 3000 zero samples. Only its
// length matters to the subtitles.
zv::AudioClipPtr Tone(const std::string& name, double seconds) {
    return std::make_shared<zv::AudioClip>(
        name, 1000, 1, std::vector<float>(static_cast<std::size_t>(seconds * 1000), 0.0f));
}

}  // namespace

class SubtitlesTest : public ContentTest {
  protected:
    void SetUp() override {
        ContentTest::SetUp();
        WriteAsset("resources/Subtitle.txt", kScript);
        zv::CatalogueDesc d;
        d.name = "EN_AudioController";
        zv::CategoryDesc c;
        c.name = "Information";
        zv::AudioCatalogue::ClipMap clips;
        // Adds one item and its clips. A single variant uses the id as its clip name; several get
        // a numbered suffix, so RightAnswer-EN with 3 variants yields RightAnswer-EN_0 to
        // RightAnswer-EN_2.
        auto add = [&](const std::string& id, int variants, double seconds) {
            zv::ItemDesc i;
            i.id = id;
            // Picking in order makes the chosen variant predictable, which the variant test relies
            // on.
            i.pick = zv::PickMode::InOrder;
            for (int v = 0; v < variants; ++v) {
                const std::string clip = variants > 1 ? id + "_" + std::to_string(v) : id;
                i.variants.push_back({clip, 1.0f});
                clips[clip] = Tone(clip, seconds);
            }
            c.items.push_back(i);
        };
        add("NumberInfo-EN", 1, 3.0);
        add("NumberInfo-HB", 1, 3.0);
        add("NumberInfo-FR", 1, 3.0);
        add("NumberInfo-AR", 1, 3.0);
        add("NumberInfo-SP", 1, 3.0);
        add("RightAnswer-EN", 3, 1.0);
        d.categories.push_back(c);
        zv::Node* n = engine().Scenes().Active() ? nullptr : nullptr;
        (void)n;
        desc = d;
        this->clips = clips;
    }
    // The language goes both into the preferences and into the GUI state, before the load, so
    // components find it when they start. The controller is built from the description prepared in
    // SetUp, and its node is kept across loads.
    void Start(const std::string& code, bool subtitlesOn) {
        zv::Prefs::SetString("CurrentLanguage", code);
        zv::Prefs::SetInt("IsSubtitleOn", subtitlesOn ? 1 : 0);
        zivrel::GUIManagerState::_CurrentLanguage() = code;
        Load(kScene);
        zv::Node* cat = engine().CreateNode("EN_AudioController(Clone)");
        engine().KeepAcrossLoads(cat);
        cat->AddComponent<zv::AudioController>()->Build(desc, clips);
        mgr = SubTitleManager::Instance;
        box = engine().FindPath("SubtitleCanvas/Box")->GetComponent<zv::Text>();
        ASSERT_NE(mgr, nullptr);
    }
    // The clip is played first because the subtitle key includes the variant that was just picked.
    void Narrate(const std::string& id) {
        zv::Audio::Play(id);
        mgr->PlaySubTitle(id);
    }
    zv::CatalogueDesc desc;
    zv::AudioCatalogue::ClipMap clips;
    SubTitleManager* mgr = nullptr;
    zv::Text* box = nullptr;
};

// Each line stays for the whole length of the 3 second clip, not a share of it. The checks fall at
// 2.9 s (first line), 3.1 s (second line) and 6.1 s (cleared).
TEST_F(SubtitlesTest, LinesShowForAClipLengthEachThenClear) {
    Start("EN", true);
    Narrate("NumberInfo-EN");
    EXPECT_EQ(box->GetText(), "Let's count!");
    engine().RunFor(2.9);
    EXPECT_EQ(box->GetText(), "Let's count!");
    engine().RunFor(0.2);
    EXPECT_EQ(box->GetText(), "Show a card.");
    engine().RunFor(3.0);
    EXPECT_EQ(box->GetText(), "");
}

// The first narration picks variant 0, which has no script entry, and the second picks variant 1,
// which has. This shows both that an unknown key replaces the old line with a blank and that the
// lookup ignores case.
TEST_F(SubtitlesTest, VariantKeysCaseInsensitiveAndANewNarrationCutsTheOld) {
    Start("EN", true);
    Narrate("NumberInfo-EN");
    Narrate("RightAnswer-EN");  // first variant, in order: clip RightAnswer-EN_0 has no entry
    EXPECT_EQ(mgr->currentAudioKey, "RightAnswer-EN-RightAnswer-EN_0");
    EXPECT_EQ(box->GetText(), "");  // unknown key: one blank line
    Narrate("RightAnswer-EN");
    EXPECT_EQ(box->GetText(), "Great job!");  // matched ignoring case
    EXPECT_FLOAT_EQ(mgr->clipLength, 1.0f);
    EXPECT_TRUE(zv::Log::Contains("_lastChosen  1"));
    Narrate("Nothing-EN");  // not in the catalogue: the running subtitle goes on
    EXPECT_EQ(box->GetText(), "Great job!");
}

TEST_F(SubtitlesTest, LanguagesWithoutSubtitlesAndTheSwitchOff) {
    // Each language narrates its own line, which the script holds: none of it is shown.
    for (const char* code : {"FR", "AR", "SP"}) {
        Start(code, true);
        Narrate(std::string("NumberInfo-") + code);
        // Makes sure the clip exists in the catalogue, so that an empty box cannot be explained by
        // an unknown id.
        ASSERT_TRUE(zv::Audio::FindItem(std::string("NumberInfo-") + code)) << code;
        // Checks after each frame for 3.1 s, a little past the 3 s clip, so a line shown even
        // briefly would fail the test.
        for (const double end = engine().Time() + 3.1; engine().Time() < end;) {  // the clip
            engine().RunFrame();
            ASSERT_EQ(box->GetText(), "") << code << " at " << engine().Time();
        }
    }
    Start("EN", false);
    // Starts a subtitle sequence and puts text in the box by hand, so that Narrate has something
    // to stop and clear although subtitles are switched off.
    mgr->StartSequence("DoSubtitle", mgr->DoSubtitle());
    UITextSubtitle::Instance->subtitleOn = true;
    UITextSubtitle::Instance->SetText("left over");
    Narrate("NumberInfo-EN");  // stops and clears; nothing new starts
    EXPECT_EQ(box->GetText(), "");
    EXPECT_FALSE(mgr->IsSequenceRunning("DoSubtitle"));
}

// The unshaped Hebrew goes to the shaper at once, but the text box receives the shaped form only
// after a frame has run.
TEST_F(SubtitlesTest, HebrewGoesThroughTheShaper) {
    Start("HB", true);
    Narrate("NumberInfo-HB");
    auto* shaper = engine().FindPath("SubtitleCanvas/Box")->GetComponent<zv::ArabicText>();
    EXPECT_TRUE(shaper->Enabled());
    EXPECT_EQ(shaper->GetText(), "בואו נספור");
    engine().RunFrame();  // the shaper writes at the next layout pass
    EXPECT_EQ(box->GetText(), zv::ShapeArabic("בואו נספור"));
}

// The box stretches across the canvas width, anchored to the bottom edge with its pivot there too;
// SetTextOnTop moves both to the top edge. Anchors can be read immediately, but a frame must run
// before ScreenRect reflects them.
TEST_F(SubtitlesTest, BoxSitsAtTheBottomOrHangsFromTheTop) {
    Start("EN", true);
    auto* rect = engine().FindPath("SubtitleCanvas/Box")->GetComponent<zv::UiRect>();
    EXPECT_EQ(rect->rect.anchorMin, glm::vec2(0, 0));
    EXPECT_EQ(rect->rect.anchorMax, glm::vec2(1, 0));
    EXPECT_EQ(rect->rect.pivot, glm::vec2(0.5f, 0));
    EXPECT_EQ(box->GetAlignment(), zv::TextAlignment::LowerCenter);
    engine().RunFrame();
    EXPECT_NEAR(rect->ScreenRect().min.y, 5.0f * 1.0f, 0.5f);  // 5 units above the edge
    UITextSubtitle::Instance->SetTextOnTop();
    engine().RunFrame();
    EXPECT_EQ(rect->rect.anchorMin, glm::vec2(0, 1));
    EXPECT_EQ(rect->rect.pivot, glm::vec2(0.5f, 1));
    EXPECT_EQ(box->GetAlignment(), zv::TextAlignment::UpperCenter);
    // The same 5 unit margin, measured down from the top of a screen 720 high, puts the upper edge
    // at 715.
    EXPECT_NEAR(rect->ScreenRect().max.y, 720.0f - 5.0f, 0.5f);
}
