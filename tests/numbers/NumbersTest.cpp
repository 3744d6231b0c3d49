// Count mode, the quiz and the scene controller with the scripted tracker.
#include "EngineFixture.h"
#include "activities/numbers/Numbers.h"
#include "platform/appkit/AppServices.h"
#include "platform/automation/Automation.h"
#include "platform/base/Paths.h"
#include "platform/base/Text.h"
#include "platform/core/Camera.h"
#include "platform/core/Prefs.h"
#include "platform/scene/SceneManager.h"
#include "platform/tracker_scene/ArRuntime.h"
#include "platform/tracker_scene/ScriptedBackend.h"

#include <unistd.h>
#include <filesystem>
#include "platform/audio_scene/SoundEngine.h"
#include "platform/render_scene/Renderers.h"

using zivrel::CountModeHandler;
using zivrel::QuizModeHandler;
using zivrel::WN_Manager;

namespace {

// Builds a marker node whose found and lost events both go to Ctl. The zero is fixed text, so n
// must be a single digit: 3 gives target1_03. The anchor's scale of 10 is what the tests expect to
// see again whenever content returns to its card.
std::string Marker(int n) {
    const std::string name = "target1_0" + std::to_string(n);
    return R"({"name": ")" + name + R"(", "components": [
      {"type": "ImageTarget", "targetName": ")" +
           name + R"(", "number": )" + std::to_string(n) + R"(},
      {"type": "CustomTrackableEventHandler", "number": )" +
           std::to_string(n) + R"(,
       "trackingFoundEvent": [{"target": "Ctl", "op": "OnTrackingFound"}],
       "trackingLostEvent": [{"target": "Ctl", "op": "OnTrackingLost"}]}],
     "children": [{"name": "Anchor", "scale": [10, 10, 10]}]})";
}

// One count mode entry, tied to its marker by the path target1_0n/Anchor. The first object stands
// at x = -0.2 and each next one 0.1 further, so the third is at -0.2 + 2 * 0.1 = 0.
std::string Entry(int n) {
    return R"({"Index": ")" + std::to_string(n) + R"(", "_parent": "target1_0)" +
           std::to_string(n) +
           R"(/Anchor", "objNumber": "Templates/Numeral", "pivote": -0.2, "gap": 0.1, "prfbObject": "Templates/Apple"})";
}

// The smallest scene that runs both modes. The templates sit under an inactive node and only their
// clones are shown. The quiz has a single question, answered by card 4, with two rows of two
// textures, so four objects; with one question in the list, the next press already reaches its
// end.
const std::string kScene =
    R"({"nodes": [
  {"name": "Templates", "active": false, "children": [{"name": "Numeral"}, {"name": "Apple"}, {"name": "Sparkle"}, {"name": "Ball"}]},
  {"name": "ARCamera", "components": [{"type": "Camera"}, {"type": "ArCamera"}],
   "children": [{"name": "BackgroundPlane", "rotation": [-90, 0, 0], "components": [{"type": "VideoBackground"}]},
                {"name": "QuizAnchor"},
                {"name": "WinEffect", "position": [0, 0, 2.5],
                 "components": [{"type": "ParticleEffect", "playOnAwake": false, "looping": true}]}]},
  )" +
    Marker(1) + "," + Marker(2) + "," + Marker(3) + "," + Marker(4) + "," + Marker(5) + R"(,
  {"name": "Count", "components": [{"type": "CountModeHandler", "prfbParticle": "Templates/Sparkle", "_ARCamera": "ARCamera",
     "_objCount": [)" +
    Entry(1) + "," + Entry(2) + "," + Entry(3) + "," + Entry(4) + "," + Entry(5) +
    R"(]}]},
  {"name": "Quiz", "components": [{"type": "QuizModeHandler", "_perent": "ARCamera/QuizAnchor", "ARCamera": "ARCamera",
     "_WinParticles": {"node": "ARCamera/WinEffect", "component": "ParticleEffect"},
     "_QuizList": [{"Index": "7", "prfbObject": "Templates/Ball", "answer": 4,
                    "objType": [{"xGap": 0.3, "yPos": 0, "objTextures": ["", ""]}, {"xGap": 0.3, "yPos": -0.3, "objTextures": ["", ""]}]}]}]},
  {"name": "Ctl", "components": [{"type": "WN_Manager", "_ARCamera": "ARCamera"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}, )" +
    UiRectJson({0, 0}, {1, 1}, {0, 0}) + R"(], "children": [
     )" +
    ButtonJson("btnBack", UiRectJson({0, 1}, {0, 1}, {200, 80}), "Ctl", "BtnBack",
               R"(, {"type": "BackKeyButton"})") +
    "," + ButtonJson("btnQuestion", UiRectJson({1, 0}, {1, 0}, {240, 100}), "Ctl", "BtnQuestion") +
    "," +
    ButtonJson("btnFront", UiRectJson({1, 1}, {1, 1}, {200, 80}), "Ctl", "ChangeDir", "",
               R"(, "arg": true)") +
    R"(]}
]})";

// Silence of a given length: 1000 samples a second on one channel, so 5.0 s is 5000 zeros. Only
// the length matters to the tests.
zv::AudioClipPtr Clip(const std::string& name, double seconds) {
    return std::make_shared<zv::AudioClip>(
        name, 1000, 1, std::vector<float>(static_cast<std::size_t>(seconds * 1000), 0.0f));
}

}  // namespace

class NumbersTest : public EngineTest {
  protected:
    // The order matters: services first, then the audio catalogue, then the scene, and one frame
    // before the handlers are read from their Instance pointers.
    void SetUp() override {
        EngineTest::SetUp();
        services = std::make_unique<zv::AppServices>(engine(), zv::AppServicesOptions{});
        scripted = dynamic_cast<zv::ScriptedBackend*>(&services->Ar().Backend());
        zv::CatalogueDesc d;
        d.name = "EN_AudioController";
        zv::CategoryDesc count{"Count to 10", 1.0f, {}}, quiz{"QUIZ World of Numbers", 1.0f, {}},
            music{"Music", 1.0f, {}};
        zv::AudioCatalogue::ClipMap clips;
        // Uses the same id for the item, its one variant and the clip's key, so the variant finds
        // its clip in the map given to Build.
        auto add = [&](zv::CategoryDesc& c, const std::string& id, double len, bool loop = false) {
            zv::ItemDesc i;
            i.id = id;
            i.loop = loop;
            i.variants.push_back({id, 1.0f});
            clips[id] = Clip(id, len);
            c.items.push_back(i);
        };
        add(count, "Number_3-EN", 5.0);  // (5 - 2) / 3: an object a second
        add(count, "Number_4-EN", 6.0);
        add(quiz, "InstructionARquiz-EN", 3.0);
        add(quiz, "Question_7-EN", 2.0);
        add(quiz, "RightAnswer-EN", 1.0);
        add(quiz, "WrongAnswer-EN", 1.0);
        add(music, "BackgroundMusic", 20.0, true);
        // Copies the categories, so every add has to come before this line.
        d.categories = {count, quiz, music};
        zv::Node* cat = engine().CreateNode("EN_AudioController(Clone)");
        // Loading a scene would otherwise take the catalogue's node away; the test that loads
        // Numbers a second time still needs its sounds.
        engine().KeepAcrossLoads(cat);
        cat->AddComponent<zv::AudioController>()->Build(d, clips);
        std::string error;
        ASSERT_TRUE(engine().Scenes().LoadFromText("Numbers", kScene, &error)) << error;
        engine().SetTargetFrameRate(15);
        engine().RunFrame();
        count_ = CountModeHandler::Instance;
        quiz_ = QuizModeHandler::Instance;
        wn = WN_Manager::Instance;
        // A fatal failure in SetUp keeps the test body from running, so the tests use these
        // pointers without checking them.
        ASSERT_TRUE(count_ && quiz_ && wn);
    }
    void TearDown() override {
        // The engine and its scene are destroyed while the services still exist; RealNumbersTest
        // tears down in the same order.
        engine_.reset();
        services.reset();
        EngineTest::TearDown();
    }
    // Drives the tracker through the same text commands as an automation script, for instance
    // "card 3 found". A failed ASSERT here leaves only this helper, and the test itself goes on.
    void Card(int n, bool found) {
        ASSERT_EQ(
            zv::Automation::RunText("card " + std::to_string(n) + (found ? " found\n" : " lost\n")),
            0);
    }
    void Tap(const std::string& path) {
        ASSERT_EQ(zv::Automation::RunText("tap Canvas/" + path + "\n"), 0);
    }
    bool InView(const zv::Node& n) {
        // The leading :: is needed: inside the class the plain name finds this one-argument member
        // and hides the free function.
        return ::InView(*engine().FindPath("ARCamera")->GetComponent<zv::Camera>(), n);
    }
    // Where a node sits, and which way its up points, as seen from the AR camera.
    glm::vec3 FromCamera(const zv::Node& n) {
        // In the camera's own space, z is the distance ahead, so a parked anchor reads about 3.4
        // there.
        return engine().FindPath("ARCamera")->InverseTransformPoint(n.WorldPosition());
    }
    glm::vec3 UpFromCamera(const zv::Node& n) {
        // Turns the node's up vector into world space and then undoes the camera's rotation; a y
        // of -1 means upside down on screen.
        return glm::inverse(engine().FindPath("ARCamera")->WorldRotation()) * n.WorldRotation() *
               glm::vec3(0, 1, 0);
    }
    // Includes the numeral, which comes first in the list: with all three objects of card 3 out
    // this is 4.
    std::size_t Objects() const { return count_->_objActive.size(); }
    bool Playing(const std::string& id) {
        for (auto& p : zv::Audio::PlayingIds())
            if (p == id) return true;
        return false;
    }
    std::unique_ptr<zv::AppServices> services;
    zv::ScriptedBackend* scripted = nullptr;
    // These three point into the loaded scene and are not owned. After another load they are stale
    // and must be fetched from Instance again.
    CountModeHandler* count_ = nullptr;
    QuizModeHandler* quiz_ = nullptr;
    WN_Manager* wn = nullptr;
};

TEST_F(NumbersTest, CountingLaysOutObjectsInStepWithTheNarration) {
    EXPECT_EQ(engine().TargetFrameRate(), 15);
    Card(3, true);
    EXPECT_EQ(Objects(), 1u);  // the numeral at once
    zv::Node* anchor = engine().FindPath("target1_03/Anchor");
    EXPECT_EQ(anchor->Child(0)->LocalPosition(), glm::vec3(0, 0.6f, 0));
    engine().RunFor(1.0);
    EXPECT_TRUE(Playing("Number_3-EN"));
    EXPECT_EQ(Objects(), 2u);  // the first object together with the narration
    engine().RunFor(1.0);
    EXPECT_EQ(Objects(), 3u);
    engine().RunFor(1.0);
    EXPECT_EQ(Objects(), 4u);
    // Index 3 is the third object, as index 0 is the numeral: pivote -0.2 plus two gaps of 0.1.
    EXPECT_NEAR(count_->_objActive[3]->LocalPosition().x, -0.2f + 0.2f, 1e-5);
    EXPECT_FALSE(Playing("BackgroundMusic"));  // paused for the narration
    // Brings the total to 6.5 s. The narration was running by 1.0 s and lasts 5 s, so it is over
    // by 6.0 s and the music has had time to return.
    engine().RunFor(3.5);
    EXPECT_TRUE(Playing("BackgroundMusic"));  // and back after it
    // Sparkles at 0.1 for every number but ten, not counted as objects.
    std::size_t sparkles = 0;
    // Sparkles hang under the same anchor but are not in _objActive, so they have to be found by
    // their clone name.
    for (auto* c : anchor->Children())
        if (c->name == "Sparkle(Clone)") {
            ++sparkles;
            EXPECT_FLOAT_EQ(c->LocalPosition().y, 0.1f);
        }
    EXPECT_EQ(sparkles, 3u);
}

TEST_F(NumbersTest, LostCardParksTheContentAndFindingItAgainBringsItBack) {
    Card(3, true);
    engine().RunFor(1.5);
    // Keeps the play objects themselves, not just ids, so that a stop and restart of the same clip
    // would show up as a different object below. The paused music is not in this list.
    const auto narration = zv::Audio::Playing();
    ASSERT_EQ(narration.size(), 1u);
    Card(3, false);
    zv::Node* anchor = engine().FindPath("ARCamera/Anchor");
    ASSERT_NE(anchor, nullptr);  // now under the camera
    // The scale goes from 10 to 1 at once with the change of parent, while the position takes time
    // to get to its parking place.
    EXPECT_EQ(anchor->LocalScale(), glm::vec3(1, 1, 1));
    engine().RunFor(1.0);
    EXPECT_NEAR(anchor->LocalPosition().z, 3.4f, 1e-3);
    EXPECT_NEAR(anchor->LocalPosition().y, -0.45f, 1e-3);
    Card(3, true);
    anchor = engine().FindPath("target1_03/Anchor");
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->LocalScale(), glm::vec3(10, 10, 10));
    engine().RunFor(1.0);
    EXPECT_NEAR(anchor->LocalPosition().y, 0.3f, 1e-3);
    // The same play of the narration goes on: neither stopped nor started again.
    ASSERT_EQ(zv::Audio::Playing().size(), 1u);
    EXPECT_EQ(zv::Audio::Playing().front(), narration.front());
    // Only 3.5 s have passed, so the 5 s narration must still be running.
    EXPECT_EQ(narration.front()->State(), zv::AudioState::Playing);
    // By now 5.5 s in all, well past the third object, which is due at about 3 s when nothing
    // interrupts the count.
    engine().RunFor(2.0);
    EXPECT_EQ(Objects(), 4u);  // the counting went on
}

TEST_F(NumbersTest, ASecondCardWithinASecondIsIgnoredAndLaterReplacesTheFirst) {
    Card(3, true);
    Card(4, true);  // within the set-up second
    EXPECT_EQ(count_->_currentNum->Index, "3");
    engine().RunFor(1.5);
    // Card 4 is already in the found state, so it is lost first to make the next line a new find.
    Card(4, false);
    Card(4, true);
    EXPECT_EQ(count_->_currentNum->Index, "4");
    EXPECT_NE(engine().FindPath("target1_03/Anchor"), nullptr);  // the old anchor back on its card
    // Handing over to card 4 must also undo the old anchor's offset, or the next count on card 3
    // would start displaced.
    EXPECT_EQ(engine().FindPath("target1_03/Anchor")->LocalPosition(), glm::vec3(0, 0, 0));
}

TEST_F(NumbersTest, QuizInstructionSecondPressWrongThenRightCard) {
    Tap("btnQuestion");
    EXPECT_TRUE(Playing("InstructionARquiz-EN"));
    EXPECT_TRUE(wn->isInvokecalled);
    engine().RunFor(1.0);
    Tap("btnQuestion");  // during the instruction: the first question at once
    EXPECT_FALSE(Playing("InstructionARquiz-EN"));
    EXPECT_TRUE(wn->isQuestion);
    EXPECT_TRUE(Playing("Question_7-EN"));
    // The instruction is 3 s long, so a delayed question left pending would have fired in this
    // time and raised qNo to 2.
    engine().RunFor(5.0);  // the cancelled delayed call does not ask again
    EXPECT_EQ(quiz_->qNo, 1);
    // Two rows of two textures each.
    EXPECT_EQ(quiz_->_objActive.size(), 4u);
    // Any card but 4 is wrong here. The question stays open, so the right card can follow
    // directly.
    Card(5, true);
    EXPECT_TRUE(Playing("WrongAnswer-EN"));
    Card(4, true);
    EXPECT_TRUE(Playing("RightAnswer-EN"));
    EXPECT_TRUE(zv::Log::Contains("Correct"));
    // The quiz anchor changes parent in the same step as the answer; only the movement onto the
    // card takes time.
    EXPECT_EQ(engine().FindPath("target1_04/Anchor/QuizAnchor") != nullptr, true);
    // Just over the 7 s between a right answer and the end of its question.
    engine().RunFor(7.2);
    EXPECT_FALSE(wn->isQuestion);
    EXPECT_NE(engine().FindPath("ARCamera/QuizAnchor"), nullptr);
    // Either form is accepted: an emptied list, or references whose nodes are gone.
    EXPECT_TRUE(quiz_->_objActive.empty() || !quiz_->_objActive.front());
    // One question in the list: the next press reshuffles and logs "Done".
    Tap("btnQuestion");
    EXPECT_TRUE(zv::Log::Contains("Done"));
}

// The real scene, reached from the home menu with the English pack installed.
class RealNumbersTest : public ::testing::Test {
  protected:
    // Folders and preferences are set before the engine and services are built, so Startup reads
    // this test's own empty settings. The log history is cleared because a test below searches it.
    void SetUp() override {
        zv::Log::SetStderr(false);
        zv::Log::ClearHistory();
        zv::Paths::ResetAssetRoots();
        // The process id keeps test processes running side by side out of each other's
        // preferences.
        dir_ = std::filesystem::temp_directory_path() /
               ("zivrel-numbers-" + std::to_string(::getpid()));
        zv::Paths::SetDataDir((dir_ / "data").string());
        zv::Paths::SetConfigDir((dir_ / "config").string());
        zv::Prefs::Open((dir_ / "config" / "prefs.json").string());
        engine_ = std::make_unique<zv::Engine>();
        services_ = std::make_unique<zv::AppServices>(*engine_, zv::AppServicesOptions{});
        ASSERT_TRUE(engine_->Scenes().Load("Startup"));
        engine_->RunFrame();
    }
    // Walks the real menus to the Numbers scene. The argument is the position in the language
    // dropdown: 0 leads to the -EN sounds, 1 to the -HB ones. The closing wait lets the new scene
    // settle before cards are shown.
    void Reach(int language) {
        ASSERT_EQ(zv::Automation::RunText(
                      "call Loader.BtnAR\nselect Canvas/panelLanguage/languageDropdown " +
                      std::to_string(language) +
                      "\ncall Loader.BtnStart\nwait-until scene Home 30\n"
                      "call GUIManager.BtnAction btnStartNumber\nwait-until scene Numbers 10\n"
                      "wait 1.2\n"),
                  0);
    }
    void TearDown() override {
        engine_.reset();
        services_.reset();
        // With an error code remove_all reports failure instead of throwing out of the tear-down.
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    std::filesystem::path dir_;
    std::unique_ptr<zv::Engine> engine_;
    std::unique_ptr<zv::AppServices> services_;
};

TEST_F(RealNumbersTest, CardThreeCountsThreeObjectsOnTheNarrationsBeat) {
    Reach(0);
    EXPECT_EQ(engine_->TargetFrameRate(), 15);
    auto* count = CountModeHandler::Instance;
    ASSERT_NE(count, nullptr);
    ASSERT_EQ(zv::Automation::RunText("card 3 found\n"), 0);
    EXPECT_EQ(count->_objActive.size(), 1u);  // the numeral
    auto* item = zv::Audio::FindItem("Number_3-EN");
    ASSERT_NE(item, nullptr);
    // The beat follows the length of the installed recording, so it is computed rather than
    // written down: a 5 s clip would give (5 - 2) / 3 = 1 s.
    const double step = (item->Variants()[0].Length() - 2.0) / 3.0;
    ASSERT_EQ(zv::Automation::RunText("wait 1.0\n"), 0);
    EXPECT_EQ(count->_objActive.size(), 2u);
    // Two more beats bring objects two and three. The extra 0.1 s is more than one frame at 15 a
    // second, about 0.067 s.
    ASSERT_EQ(zv::Automation::RunText("wait " + std::to_string(step * 2 + 0.1) + "\n"), 0);
    EXPECT_EQ(count->_objActive.size(), 4u);
    // _objCount starts at number 1, so index 2 is the entry for 3; _objActive[1] is the first
    // object after the numeral.
    EXPECT_EQ(count->_objActive[1]->name, count->_objCount[2].prfbObject->name + "(Clone)");
    ASSERT_EQ(zv::Automation::RunText("card 3 lost\nwait 1.2\n"), 0);
    EXPECT_NE(engine_->FindPath("ARCamera/Anchor"), nullptr);
}

TEST_F(RealNumbersTest, HebrewUsesTheSecondDeckAndTheContentFollowsItsCard) {
    Reach(1);
    EXPECT_FALSE(engine_->FindPath("Markers/Target1")->ActiveSelf());
    EXPECT_TRUE(engine_->FindPath("Markers/Target2")->ActiveSelf());
    ASSERT_EQ(zv::Automation::RunText("card 5 found\nwait 1.5\n"), 0);
    EXPECT_TRUE(zv::Log::Contains("Trackable target2_05 TRACKED"));
    auto* card = engine_->FindPath("Cards/Card5");
    auto* marker = engine_->FindPath("Markers/Target2/target2_05");
    // The card node in the scene must sit on the marker of the second deck, not on that of the
    // first.
    EXPECT_LT(glm::length(card->WorldPosition() - marker->WorldPosition()), 1e-3f);
    EXPECT_GE(CountModeHandler::Instance->_objActive.size(), 2u);
    const auto playing = zv::Audio::PlayingIds();
    EXPECT_NE(std::find(playing.begin(), playing.end(), "Number_5-HB"), playing.end());
}

TEST_F(NumbersTest, ResetCountInEveryStateLeavesCountModeIdle) {
    // The steps add up: 0 is idle, 1 has just found the card, 2 is counting and 3 has lost the
    // card while counting. Each round must end idle, as the next one starts from there.
    for (int state = 0; state < 4; ++state) {
        SCOPED_TRACE(state);
        if (state >= 1) Card(3, true);         // setting up
        if (state >= 2) engine().RunFor(1.5);  // counting
        if (state >= 3) {
            Card(3, false);  // parked
            // Short on purpose: the anchor is still on its way to the parking place, so the reset
            // has to stop that movement too.
            engine().RunFor(0.2);
        }
        count_->ResetCount();
        EXPECT_EQ(count_->_currentNum, nullptr);
        EXPECT_EQ(Objects(), 0u);
        EXPECT_FALSE(count_->isObjectCreating);
        EXPECT_FALSE(Playing("Number_3-EN"));
        zv::Node* anchor = engine().FindPath("target1_03/Anchor");
        ASSERT_NE(anchor, nullptr);  // back on its card at the origin
        EXPECT_EQ(anchor->LocalPosition(), glm::vec3(0, 0, 0));
        EXPECT_EQ(anchor->LocalScale(), glm::vec3(10, 10, 10));
        // Leaves the card lost, so that showing it in the next round is a new find.
        Card(3, false);
    }
}

TEST_F(NumbersTest, ANewQuestionSoonAfterARightAnswerIsInViewAndAStaleEndLeavesItAlone) {
    auto* win = quiz_->_WinParticles.Get();
    Tap("btnQuestion");
    Tap("btnQuestion");  // straight to the first question
    engine().RunFor(3.5);
    Card(4, true);  // right: the objects fly onto card 4
    engine().RunFor(0.5);
    Tap("btnQuestion");             // a new question within a second of the right answer...
    engine().RunFor(1.5);           // ...past the end the flight to the card would have had
    EXPECT_TRUE(win->IsPlaying());  // the delayed win effect still came
    EXPECT_TRUE(zv::Log::Contains("Done"));  // one question: reshuffled and asked again
    // Two of the four are out after 1.5 s; leftovers of the answered question would make the count
    // higher.
    ASSERT_EQ(quiz_->_objActive.size(), 2u);
    for (auto& o : quiz_->_objActive) EXPECT_TRUE(InView(*o)) << zv::ToString(FromCamera(*o));
    // The right card twice within 7 s: two ends of question, each when its wait is over.
    Card(4, false);
    // Sets the two right answers 2 s apart, so their 7 s waits end at different times.
    engine().RunFor(2.0);
    Card(4, true);
    engine().RunFor(2.0);
    Card(4, false);
    Card(4, true);
    // One from the first question and two from the answers just given.
    EXPECT_EQ(zv::Log::Count("Correct"), 3u);
    // This is 7.2 s after the earlier answer but only 5.2 s after the later one, whose end is
    // still 1.8 s away.
    engine().RunFor(5.2);  // the first end
    EXPECT_FALSE(wn->isQuestion);
    EXPECT_FALSE(win->IsPlaying());
    Tap("btnQuestion");    // a question asked before the second end...
    // Runs to 9.7 s after the earlier answer, past the 9 s at which the second end was due.
    engine().RunFor(2.5);  // ...stopped it: the question stays
    EXPECT_TRUE(wn->isQuestion);
    ASSERT_FALSE(quiz_->_objActive.empty());
    for (auto& o : quiz_->_objActive) EXPECT_TRUE(o && InView(*o));
}

TEST_F(NumbersTest, LeavingAndComingBackPlaysTheInstructionAgain) {
    Tap("btnQuestion");
    EXPECT_TRUE(wn->isQuestionPlay);
    // Replaces the scene without leaving the test, so from here on wn may only be compared as an
    // address, not followed.
    ASSERT_TRUE(engine().Scenes().LoadFromText("Numbers", kScene));
    engine().RunFrame();
    auto* again = WN_Manager::Instance;
    ASSERT_NE(again, wn);
    EXPECT_FALSE(again->isQuestionPlay);
    Tap("btnQuestion");
    EXPECT_TRUE(Playing("InstructionARquiz-EN"));
    EXPECT_FALSE(again->isQuestion);
}

TEST_F(NumbersTest, ChangeDirWithAndWithoutCountModeContent) {
    wn->ChangeDir(true);  // no number current: only the flag in count mode
    EXPECT_TRUE(count_->isDirFront);
    // The quiz anchor turns at once even with no question asked, while the card's anchor on the
    // next line must not.
    EXPECT_EQ(engine().FindPath("ARCamera/QuizAnchor")->LocalEuler(), glm::vec3(0, 0, 180));
    EXPECT_EQ(engine().FindPath("target1_03/Anchor")->LocalEuler(), glm::vec3(0, 0, 0));
    // Back to the back camera first, so that the card's content starts in the ordinary placement
    // and the later change is visible.
    wn->ChangeDir(false);
    Card(3, true);
    engine().RunFor(1.2);
    wn->ChangeDir(true);  // content on its card: the anchor takes the front placement there
    zv::Node* anchor = engine().FindPath("target1_03/Anchor");
    ASSERT_NE(anchor, nullptr);
    EXPECT_EQ(anchor->LocalEuler(), glm::vec3(0, 0, 180));
    // In front placement the anchor stands at 0.45 above the card, against 0.3 with the back
    // camera.
    EXPECT_NEAR(anchor->LocalPosition().y, 0.45f, 1e-5);
}

// With the front camera, content whose card is lost parks where the back camera's would,
// mirrored, instead of staying at the camera's own origin; also when the card is lost while
// its content is still flying back onto it.
TEST_F(NumbersTest, WithTheFrontCameraALostCardsContentParksInViewMirrored) {
    Tap("btnFront");  // before any card: count mode only takes note
    Card(3, true);
    engine().RunFor(1.5);
    // Round 0 loses the card with its content settled on it; round 1 loses it 0.3 s into the
    // flight back, which would leave a wrong end position if the old movement went on.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Card(3, false);
        engine().RunFor(1.0);
        zv::Node* anchor = engine().FindPath("ARCamera/Anchor");
        ASSERT_NE(anchor, nullptr);
        // The back camera parks at y = -0.45 and z = 3.4; mirrored, only the sign of y changes.
        EXPECT_LT(glm::distance(FromCamera(*anchor), glm::vec3(0, 0.45f, 3.4f)), 1e-3f)
            << zv::ToString(FromCamera(*anchor));
        EXPECT_NEAR(UpFromCamera(*anchor).y, -1.0f, 1e-4f);  // turned like the picture
        // 2.5 s into round 0 the numeral and the objects due at about 1 s and 2 s are out.
        ASSERT_GE(Objects(), 3u);  // the numeral and what is counted so far
        for (auto& o : count_->_objActive) EXPECT_TRUE(InView(*o)) << zv::ToString(FromCamera(*o));
        Card(3, true);  // back onto the card, and lost again before it is there
        engine().RunFor(0.3);
    }
}

// Escape (the back key) does what the Back button does; the home menu's own table is not used.
TEST_F(NumbersTest, TheBackKeyPressesTheBackButton) {
    // A bare Home scene is enough, as the test only waits for the scene's name to change.
    WriteAsset("scenes/Home.json", R"({"nodes": [{"name": "Menu"}]})");
    ASSERT_EQ(zv::Automation::RunText("key back\nwait-until scene Home 5\n"), 0);
}
