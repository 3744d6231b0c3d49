// The exercise flow with the scripted tracker, and the front/back orientation.
#include "EngineFixture.h"
#include "activities/account/AccountManager.h"
#include "platform/appkit/AppServices.h"
#include "platform/automation/Automation.h"
#include "platform/base/Paths.h"
#include "platform/base/Text.h"
#include "platform/core/Camera.h"
#include "platform/core/Prefs.h"

#include <unistd.h>
#include <filesystem>
#include "platform/audio_scene/SoundEngine.h"
#include "platform/render_scene/Renderers.h"
#include "platform/scene/SceneManager.h"

using zivrel::AccountManager;

namespace {

// Builds the scene node of one card. The number is padded to two digits, so 5 gives target1_05 and
// 10 gives target1_10, the same names Scene writes into its anchor paths. Finding the card calls
// OnTrackingFound on Ctl, and Anchor is the node the objects land under after a right answer.
std::string Marker(int n) {
    const std::string name = "target1_" + std::string(n < 10 ? "0" : "") + std::to_string(n);
    return R"({"name": ")" + name + R"(", "components": [
      {"type": "ImageTarget", "targetName": ")" +
           name + R"(", "number": )" + std::to_string(n) + R"(},
      {"type": "CustomTrackableEventHandler", "number": )" +
           std::to_string(n) + R"(,
       "trackingFoundEvent": [{"target": "Ctl", "op": "OnTrackingFound"}]}],
     "children": [{"name": "Anchor", "scale": [10, 10, 10]}]})";
}

// Exercise "1": rows A B (2) + C D E (3) of one template, join; "2": five, three taken away;
// "3": two rows, one template listed (the second row falls back to it), a textured row.
std::string Scene() {
    std::string markers, anchors, list;
    // The anchor paths are listed in card order, so card n is entry n - 1 of _NumberPerent.
    for (int n = 1; n <= 10; ++n) {
        markers += (n > 1 ? "," : "") + Marker(n);
        anchors += std::string(n > 1 ? "," : "") + "\"target1_" + (n < 10 ? "0" : "") +
                   std::to_string(n) + "/Anchor\"";
    }
    // Exercises 4 to 16 are plain one-object fillers that bring the list to sixteen, the number
    // the wrap-around test counts on. Each starts with a comma because it is appended after
    // exercise 3.
    for (int i = 4; i <= 16; ++i)
        list += R"(,{"Index": ")" + std::to_string(i) +
                R"(", "answer": 1, "isJoin": true, "prfbObject": ["T/Ball"],
                     "objType": [{"xGap": 0.3, "objTextures": [""]}]})";
    return R"({"nodes": [
      {"name": "T", "active": false, "children": [
        {"name": "Ball", "children": [{"name": "Body", "components": [{"type": "SkinnedMeshRenderer"}]},
                                      {"name": "Static", "components": [{"type": "SkinnedMeshRenderer"}]}]},
        {"name": "Apple"}]},
      {"name": "ARCamera", "components": [{"type": "Camera"}, {"type": "ArCamera"}],
       "children": [{"name": "BackgroundPlane", "rotation": [-90, 0, 0], "components": [{"type": "VideoBackground"}]},
                    {"name": "Content", "position": [0, -0.2, 2.5]}]},
      )" + markers +
           R"(,
      {"name": "Canvas", "components": [{"type": "Canvas"}, )" +
           UiRectJson({0, 0}, {1, 1}, {0, 0}) + R"(], "children": [)" +
           ButtonJson("Start", UiRectJson({0.5f, 0.5f}, {0.5f, 0.5f}, {300, 110}), "Ctl",
                      "CreateObjects") +
           "," + ButtonJson("Prev", UiRectJson({0, 0}, {0, 0}, {240, 90}), "Ctl", "BtnPrev") + "," +
           ButtonJson("Next", UiRectJson({1, 0}, {1, 0}, {240, 90}), "Ctl", "BtnNext") + R"(]},
      {"name": "Ctl", "components": [{"type": "AccountManager", "_NumberPerent": [)" +
           anchors + R"(],
        "_perent": "ARCamera/Content", "ARCamera": "ARCamera", "_ARCamera": "ARCamera",
        "btnStart": "Canvas/Start", "btnNext": "Canvas/Next", "btnPrev": "Canvas/Prev",
        "_QuizList": [
          {"Index": "1", "answer": 5, "isJoin": true, "prfbObject": ["T/Ball"],
           "objType": [{"xGap": 0.3, "yPos": 0.2, "objTextures": ["", ""]}, {"xGap": 0.3, "yPos": -0.2, "objTextures": ["", "", ""]}]},
          {"Index": "2", "answer": 2, "isJoin": false, "objToRemove": [0, 1, 2], "prfbObject": ["T/Ball"],
           "objType": [{"xGap": 0.3, "objTextures": ["", "", "", "", ""]}]},
          {"Index": "3", "answer": 4, "isJoin": true, "prfbObject": ["T/Ball"],
           "objType": [{"xGap": 0.3, "objTextures": ["textures/red.png", ""]}, {"xGap": 0.3, "objTextures": ["", ""]}]})" +
           list + R"(]}]}
    ]})";
}

}  // namespace

// Loads the small scene above into a fresh engine for each test and drives it through the same
// card and tap commands that automation scripts use.
class AccountTest : public EngineTest {
  protected:
    // The frame after the load comes before Instance is read. A failed ASSERT here keeps the test
    // body from running, so the tests may use am without checking it.
    void SetUp() override {
        EngineTest::SetUp();
        services = std::make_unique<zv::AppServices>(engine(), zv::AppServicesOptions{});
        std::string error;
        ASSERT_TRUE(engine().Scenes().LoadFromText("Account", Scene(), &error)) << error;
        engine().RunFrame();
        am = AccountManager::Instance;
        ASSERT_NE(am, nullptr);
        // A known order: no shuffling surprises.
        std::stable_sort(am->_QuizList.begin(), am->_QuizList.end(),
                         [](auto& a, auto& b) { return std::stoi(a.Index) < std::stoi(b.Index); });
    }
    void TearDown() override {
        engine_.reset();
        services.reset();
        EngineTest::TearDown();
    }
    // Shows a card and takes it away at once. The ASSERT leaves only this helper when it fails;
    // the calling test goes on.
    void Card(int n) {
        ASSERT_EQ(zv::Automation::RunText("card " + std::to_string(n) + " found\ncard " +
                                          std::to_string(n) + " lost\n"),
                  0);
    }
    void Tap(const std::string& button) {
        ASSERT_EQ(zv::Automation::RunText("tap Canvas/" + button + "\n"), 0);
    }
    // The leading :: reaches the free function; without it the name would find this member again,
    // which takes one argument.
    bool InView(const zv::Node& n) {
        return ::InView(*engine().FindPath("ARCamera")->GetComponent<zv::Camera>(), n);
    }
    // Gives the x positions in the order of _objActive, so that a test can tell which objects are
    // left and not just how many.
    std::vector<float> Xs() {
        std::vector<float> xs;
        for (auto& r : am->_objActive) xs.push_back(r->LocalPosition().x);
        return xs;
    }
    std::unique_ptr<zv::AppServices> services;
    AccountManager* am = nullptr;
};

// The first row has two objects and the second three. Counted from the tap, they appear at 0, 0.5,
// 2.0, 2.5 and 3.0 s, which gives the counts 1, 2 and 3 checked on the way and 5 at the end.
TEST_F(AccountTest, StartShowsRowsHalfASecondApartAndJudgesOnlyWhenDone) {
    EXPECT_EQ(engine().TargetFrameRate(), 15);
    EXPECT_TRUE(engine().FindPath("Canvas/Start")->ActiveSelf());
    EXPECT_FALSE(engine().FindPath("Canvas/Next")->ActiveSelf());
    Card(5);  // before Start: ignored
    EXPECT_FALSE(zv::Log::Contains("Correct"));
    Tap("Start");
    EXPECT_FALSE(engine().FindPath("Canvas/Start")->ActiveSelf());
    EXPECT_TRUE(engine().FindPath("Canvas/Prev")->ActiveSelf());
    EXPECT_EQ(am->_objActive.size(), 1u);
    engine().RunFor(0.5);
    EXPECT_EQ(am->_objActive.size(), 2u);
    engine().RunFor(1.5);  // the second row starts 1.5 s after the last object of the first
    EXPECT_EQ(am->_objActive.size(), 3u);
    Card(5);  // while creating: ignored
    // Had the early card been judged, the content would hang under that card's anchor and this
    // path would no longer lead to it.
    EXPECT_EQ(engine().FindPath("ARCamera/Content")->Parent()->name, "ARCamera");
    engine().RunFor(2.6);
    EXPECT_FALSE(am->IsCreating());
    Card(4);  // wrong: nothing moves
    EXPECT_EQ(am->_objActive.size(), 5u);
    Card(5);  // right: onto card 5
    EXPECT_NE(engine().FindPath("target1_05/Anchor/Content"), nullptr);
    // The right card does not advance the exercise by itself; that is left to a delayed call about
    // 5 s later.
    EXPECT_EQ(am->qNo, 1);
    engine().RunFor(5.1);  // back to the camera, next exercise
    EXPECT_NE(engine().FindPath("ARCamera/Content"), nullptr);
    EXPECT_EQ(am->qNo, 2);
}

TEST_F(AccountTest, TakingAwayAlternatesEndsAndLeavesTheMiddle) {
    am->qNo = 2;
    am->CreateObjects();
    // Five objects half a second apart are all there after 2.0 s, so this looks at the full row
    // before the first one is taken away.
    engine().RunFor(2.4);
    auto xs = Xs();
    ASSERT_EQ(xs.size(), 5u);  // A B C D E
    engine().RunFor(1.1 + 1.0 + 1.5);
    auto left = Xs();
    ASSERT_EQ(left.size(), 2u);  // A, E, B gone: C and D stay
    // Taking from the front, the back and the front again leaves indexes 2 and 3 of the five.
    // Comparing positions also shows that the remaining two have not moved to close the gap.
    EXPECT_FLOAT_EQ(left[0], xs[2]);
    EXPECT_FLOAT_EQ(left[1], xs[3]);
    engine().RunFor(0.6);
    EXPECT_FALSE(am->IsCreating());
}

TEST_F(AccountTest, TexturesFallBackTemplatesAndWrapAround) {
    am->qNo = 3;
    am->CreateObjects();
    // Two rows of two appear at 0, 0.5, 2.0 and 2.5 s, so all four exist by now.
    engine().RunFor(4.0);
    ASSERT_EQ(am->_objActive.size(), 4u);  // the second row used the only template
    auto* first = am->_objActive[0]->FindChild("Body")->GetComponent<zv::SkinnedMeshRenderer>();
    auto* statics = am->_objActive[0]->FindChild("Static")->GetComponent<zv::SkinnedMeshRenderer>();
    auto* second = am->_objActive[1]->FindChild("Body")->GetComponent<zv::SkinnedMeshRenderer>();
    EXPECT_EQ(first->MainTexture(), "textures/red.png");
    EXPECT_EQ(statics->MainTexture(), "");  // never textured
    EXPECT_EQ(second->MainTexture(), "");   // an empty entry keeps the template's look
    // 16 is the last exercise of the sorted list: Next has to go round to 1, and Prev from there
    // back to 16.
    am->qNo = 16;
    Tap("Next");
    EXPECT_EQ(am->qNo, 1);
    Tap("Prev");
    EXPECT_EQ(am->qNo, 16);
}

TEST_F(AccountTest, NextDuringTheCelebrationShowsTheNextExerciseInViewAndPendingCallsStillRun) {
    Tap("Start");
    engine().RunFor(5.0);
    ASSERT_FALSE(am->IsCreating());
    Card(5);  // right: the objects fly onto card 5
    engine().RunFor(0.5);
    Tap("Next");  // within the flight, the celebration's calls still pending
    EXPECT_EQ(am->qNo, 2);
    // Next leaves the delayed calls of the celebration in place, so they later fire into the new
    // exercise.
    EXPECT_TRUE(am->IsCallPending("PlayWinParticals"));
    engine().RunFor(1.2);  // past the end the flight would have had
    ASSERT_GE(am->_objActive.size(), 2u);
    // If the old flight were still moving the content, the new objects would be carried off to the
    // card and out of the camera's view.
    for (auto& o : am->_objActive) EXPECT_TRUE(InView(*o)) << zv::ToString(o->WorldPosition());
    // 0.5 + 1.2 + 3.6 makes 5.3 s since the card, so the delayed NextQuestion has fired. Exercise
    // 2 is still taking objects away at that time, and a second advance would show as qNo 3.
    engine().RunFor(3.6);  // at 5 s: NextQuestion finds objects being made and does nothing
    EXPECT_EQ(am->qNo, 2);
}

TEST_F(AccountTest, FrontAndBackCameraTurnThePlaneAndTheContent) {
    am->ChangeDir(true);  // before the plane is found: no crash, the content turns
    zv::Node* content = engine().FindPath("ARCamera/Content");
    // The half turn about z goes with a change of sign in y: the content starts at -0.2 and has to
    // end at 0.2.
    EXPECT_EQ(content->LocalEuler(), glm::vec3(0, 0, 180));
    EXPECT_NEAR(content->LocalPosition().y, 0.2f, 1e-6);
    engine().RunFor(1.1);  // the plane is found by now; the re-apply logs its rotation
    zv::Node* plane = engine().FindPath("ARCamera/BackgroundPlane");
    // Each ChangeDir acts at once and again a second later, with the direction it was given.
    // Counted from here, the plane is front at 0 s, back at 0.5 s, front again by 1.1 s and back
    // again by 1.6 s, so the latest call has the last word.
    am->ChangeDir(true);
    EXPECT_EQ(plane->LocalEuler(), glm::vec3(-90, 180, 0));
    engine().RunFor(0.5);
    am->ChangeDir(false);  // back within a second
    EXPECT_EQ(plane->LocalEuler(), glm::vec3(-90, 0, 0));
    engine().RunFor(0.6);  // the first re-apply: front again
    EXPECT_EQ(plane->LocalEuler(), glm::vec3(-90, 180, 0));
    EXPECT_TRUE(zv::Log::Contains("Front Again\t(-90.0, 180.0, 0.0)"));
    engine().RunFor(0.5);  // the second: back
    EXPECT_EQ(plane->LocalEuler(), glm::vec3(-90, 0, 0));
    EXPECT_TRUE(zv::Log::Contains("Back Again\t(-90.0, 0.0, 0.0)"));
    EXPECT_NEAR(content->LocalPosition().y, -0.2f, 1e-6);
}

// Runs the shipped scenes from start-up to a celebrated answer, where the tests above use a scene
// built from text.
TEST(RealAccount, StartShowsAnExerciseAndTheRightCardIsCelebrated) {
    zv::Log::SetStderr(false);
    zv::Log::ClearHistory();
    zv::Paths::ResetAssetRoots();
    // The process id in the name gives each running test process its own folders, so preferences
    // saved by one cannot change another's path through the start-up scene.
    const auto dir =
        std::filesystem::temp_directory_path() / ("zivrel-account-" + std::to_string(::getpid()));
    zv::Paths::SetDataDir((dir / "data").string());
    zv::Paths::SetConfigDir((dir / "config").string());
    zv::Prefs::Open((dir / "config" / "prefs.json").string());
    {
        // The inner block destroys the services and then the engine before the folder they worked
        // with is removed.
        zv::Engine engine;
        zv::AppServices services(engine, zv::AppServicesOptions{});
        ASSERT_TRUE(engine.Scenes().Load("Startup"));
        engine.RunFrame();
        // With fresh preferences isLanguage reads 0, so BtnAR stores EN and shows the language
        // panel, and BtnStart goes on to the sound pack. This is also why the narration expected
        // below ends in -EN.
        ASSERT_EQ(zv::Automation::RunText(
                      "call Loader.BtnAR\ncall Loader.BtnStart\nwait-until scene Home 30\n"
                      "call GUIManager.BtnAction btnStartAccount\nwait-until scene Account 10\n"
                      "wait 1.2\ntap Canvas/panelButtons/btnStart\n"),
                  0);
        auto* am = AccountManager::Instance;
        ASSERT_NE(am, nullptr);
        // qNo counts from 1 and the list from 0. The order is not fixed here as it is in the
        // fixture, so the id and the answer are read from the entry that is really shown.
        const auto& ex = am->_QuizList[static_cast<std::size_t>(am->qNo - 1)];
        const auto playing = zv::Audio::PlayingIds();  // the exercise is read out as it starts
        EXPECT_NE(std::find(playing.begin(), playing.end(), "Exercises_" + ex.Index + "-EN"),
                  playing.end());
        auto done = [am] { return !am->IsCreating(); };
        ASSERT_TRUE(engine.RunUntil(done, 20));
        ASSERT_EQ(
            zv::Automation::RunText("card " + std::to_string(ex.answer) + " found\nwait 1.5\n"), 0);
        EXPECT_NE(
            engine.FindPath("Cards/Card" + std::to_string(ex.answer) + "/Face/Anchor/Content"),
            nullptr);
    }
    // With an error code given, a failed removal does not throw, and leftover files do not fail
    // the test.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST_F(AccountTest, TheRightCardTwiceWithinFiveSecondsSchedulesTheAdvanceAgain) {
    Tap("Start");
    engine().RunFor(5.0);
    Card(5);
    engine().RunFor(1.0);
    Card(5);  // again: narration, flight and the calls once more
    EXPECT_TRUE(am->IsCallPending("NextQuestion"));
    // 5.1 s after the first card but only 4.1 s after the second, so just one of the two advances
    // has fired.
    engine().RunFor(4.1);  // the first advance
    EXPECT_EQ(am->qNo, 2);
    // Now the second advance has fired as well, about a second into the making of exercise 2. It
    // has to be dropped; otherwise a child showing the card twice would skip an exercise.
    engine().RunFor(1.0);  // the second falls while the next exercise is being made
    EXPECT_EQ(am->qNo, 2);
}
