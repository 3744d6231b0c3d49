#include <map>

#include "EngineFixture.h"
#include "cards/ArCameraFixes.h"
#include "cards/CustomTrackableEventHandler.h"
#include "platform/appkit/AppServices.h"
#include "platform/automation/Automation.h"
#include "platform/base/Paths.h"
#include "platform/core/Camera.h"
#include "platform/core/Registry.h"
#include "platform/scene/SceneManager.h"
#include "platform/tracker_scene/ArComponents.h"
#include "platform/tracker_scene/ArRuntime.h"
#include "platform/tracker_scene/LiveBackend.h"
#include "platform/tracker_scene/ScriptedBackend.h"

using zivrel::CustomTrackableEventHandler;
using zivrel::TrackingStatusFilter;
using zv::TrackingStatus;

namespace {

class Probe : public zv::Component {
    ZV_COMPONENT(Probe)
  public:
    std::vector<std::string> events;
    void Found(int n) { events.push_back("found " + std::to_string(n)); }
    void Lost(int n) { events.push_back("lost " + std::to_string(n)); }
};
ZV_REGISTER(Probe, ZV_OP(Found) ZV_OP(Lost))

std::string Marker(const std::string& name, int number) {
    return R"({"name": ")" + name + R"(", "components": [
      {"type": "ImageTarget", "targetName": ")" +
           name + R"(", "number": )" + std::to_string(number) + R"(},
      {"type": "CustomTrackableEventHandler", "number": )" +
           std::to_string(number) + R"(,
       "trackingFoundEvent": [{"target": "Ctl", "op": "Found"}],
       "trackingLostEvent": [{"target": "Ctl", "op": "Lost"}]}]})";
}

const std::string kScene = R"({"nodes": [
  {"name": "ARCamera", "components": [{"type": "Camera"}, {"type": "ArCamera"},
                                      {"type": "CameraFocusController"}]},
  )" + Marker("target1_03", 3) +
                           "," + Marker("target1_05", 5) + R"(,
  {"name": "Ctl", "components": [{"type": "Probe"}]}]})";

}  // namespace

class MarkerEventsTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        auto backend = std::make_unique<zv::ScriptedBackend>();
        scripted = backend.get();
        runtime = std::make_unique<zv::ArRuntime>(engine(), std::move(backend));
        WriteAsset("scenes/Numbers.json", kScene);
        WriteAsset("scenes/Home.json",
                   R"({"nodes": [{"name": "Cam", "components": [{"type": "Camera"}]}]})");
        WriteAsset("scenes/Startup.json",
                   R"({"nodes": [{"name": "Fix", "components": [{"type": "ArCameraIssueFix"}]}]})");
    }
    void TearDown() override {
        engine_.reset();
        runtime.reset();
        EngineTest::TearDown();
    }
    void LoadNumbers() {
        ASSERT_TRUE(engine().Scenes().Load("Numbers"));
        engine().RunFrame();
        probe = engine().FindPath("Ctl")->GetComponent<Probe>();
        handler3 = engine().FindPath("target1_03")->GetComponent<CustomTrackableEventHandler>();
    }
    void Report(const std::string& name, int number, TrackingStatus s) {
        scripted->SetStatus(name, number, s);
        engine().RunFrame();
    }
    zv::ScriptedBackend* scripted = nullptr;
    std::unique_ptr<zv::ArRuntime> runtime;
    Probe* probe = nullptr;
    CustomTrackableEventHandler* handler3 = nullptr;
};

TEST_F(MarkerEventsTest, StatusChangesBecomeFoundAndLostByFilter) {
    using S = TrackingStatus;
    struct Case {
        TrackingStatusFilter filter;
        std::vector<S> reports;
        std::vector<std::string> expect;
    };
    const Case cases[] = {
        // The first report settles the state: not visible -> one lost event.
        {TrackingStatusFilter::Tracked_ExtendedTracked_Limited,
         {S::NO_POSE, S::NO_POSE},
         {"lost 3"}},
        {TrackingStatusFilter::Tracked_ExtendedTracked_Limited, {S::TRACKED}, {"found 3"}},
        {TrackingStatusFilter::Tracked_ExtendedTracked_Limited,
         {S::LIMITED, S::TRACKED, S::EXTENDED_TRACKED, S::NO_POSE},
         {"found 3", "lost 3"}},
        {TrackingStatusFilter::Tracked_ExtendedTracked,
         {S::TRACKED, S::LIMITED},
         {"found 3", "lost 3"}},
        {TrackingStatusFilter::Tracked,
         {S::TRACKED, S::EXTENDED_TRACKED, S::TRACKED},
         {"found 3", "lost 3", "found 3"}},
        {TrackingStatusFilter::Tracked, {S::DETECTED, S::TRACKED}, {"found 3"}},
    };
    for (const auto& c : cases) {
        LoadNumbers();
        handler3->StatusFilter = c.filter;
        for (S s : c.reports) Report("target1_03", 3, s);
        EXPECT_EQ(probe->events, c.expect) << static_cast<int>(c.filter);
        scripted->SetStatus("target1_03", 3, S::NO_POSE);  // reset between cases
    }
}

// The tracker tells only changes: a card it already sees when the scene opens, or sees in the
// scene's very first frame, before the markers' handlers listen, is found all the same.
TEST_F(MarkerEventsTest, ACardInViewBeforeTheHandlersListenIsFound) {
    for (bool beforeLoad : {true, false}) {
        SCOPED_TRACE(beforeLoad ? "seen before the scene opens" : "seen in its first frame");
        scripted->SetStatus("target1_03", 3, TrackingStatus::NO_POSE);
        engine().RunFrame();
        if (beforeLoad) {
            scripted->SetStatus("target1_03", 3, TrackingStatus::TRACKED);
            engine().RunFrame();
        }
        ASSERT_TRUE(engine().Scenes().Load("Numbers"));
        if (!beforeLoad) scripted->SetStatus("target1_03", 3, TrackingStatus::TRACKED);
        engine().RunFrames(3);
        probe = engine().FindPath("Ctl")->GetComponent<Probe>();
        EXPECT_EQ(probe->events, std::vector<std::string>{"found 3"});
    }
}

TEST_F(MarkerEventsTest, EachMarkerReportsItsOwnNumberAndLogsItsStatus) {
    LoadNumbers();
    ASSERT_EQ(zv::Automation::RunText("card 5 found\ncard 3 EXTENDED_TRACKED\ncard 5 lost\n"), 0);
    EXPECT_EQ(probe->events, (std::vector<std::string>{"found 5", "found 3", "lost 5"}));
    EXPECT_TRUE(zv::Log::Contains("Trackable target1_05 TRACKED -- NORMAL"));
    EXPECT_TRUE(zv::Log::Contains("OnTrackingFoundCustom"));
    // A filter changed between reports judges the previous status anew too: EXTENDED_TRACKED
    // counted as visible when it came, but not under Tracked, so TRACKED now is a new find.
    handler3->StatusFilter = TrackingStatusFilter::Tracked;
    Report("target1_03", 3, TrackingStatus::TRACKED);
    EXPECT_EQ(probe->events, (std::vector<std::string>{"found 5", "found 3", "lost 5", "found 3"}));
}

TEST_F(MarkerEventsTest, FoundCardPosesItsMarkerInFrontOfTheArCamera) {
    LoadNumbers();
    auto* cam = engine().FindPath("ARCamera");
    cam->SetLocalPosition({0, 2, 0});
    Report("target1_03", 3, TrackingStatus::TRACKED);
    zv::Node* marker = engine().FindPath("target1_03");
    const glm::vec3 local = cam->InverseTransformPoint(marker->WorldPosition());
    EXPECT_NEAR(local.z, 2.5f * 30.0f, 1e-3);  // in front, at the card's distance
    // The card's face (+y) looks back at the camera.
    EXPECT_NEAR((marker->WorldRotation() * glm::vec3(0, 1, 0)).z, -1.0f, 1e-4);
}

TEST_F(MarkerEventsTest, IssueFixStopsAutomaticAttachToEachScenesMainCamera) {
    ASSERT_TRUE(engine().Scenes().Load("Home"));
    EXPECT_EQ(runtime->BoundBy(), "scene load");  // the automatic attach at work
    ASSERT_TRUE(engine().Scenes().Load("Startup"));
    ASSERT_TRUE(engine().Scenes().Load("Startup"));  // a second fix: nothing left to remove
    EXPECT_FALSE(zv::Log::Contains("attach action failed"));
    runtime->Bind(nullptr, "");
    ASSERT_TRUE(engine().Scenes().Load("Home"));
    EXPECT_EQ(runtime->BoundCamera(), nullptr);
    LoadNumbers();  // an AR scene binds its own camera when it starts
    EXPECT_EQ(runtime->BoundBy(), "ArCamera");
}

TEST_F(MarkerEventsTest, AutofocusAfterStartAndOnEveryResume) {
    runtime->StopCamera();
    ASSERT_TRUE(engine().Scenes().LoadFromText(
        "Early",
        R"({"nodes": [{"name": "F", "components": [{"type": "CameraFocusController"}]}]})"));
    engine().RunFrame();
    ASSERT_EQ(zv::Automation::RunText("app pause\napp resume\n"), 0);
    EXPECT_EQ(scripted->focusRequests, 0);  // resume before the tracker started
    LoadNumbers();                          // its ArCamera starts the camera
    EXPECT_EQ(scripted->focusRequests, 1);
    EXPECT_TRUE(zv::Log::Contains("Autofocus set"));
    ASSERT_EQ(zv::Automation::RunText("app pause\napp resume\n"), 0);
    EXPECT_EQ(scripted->focusRequests, 2);
    scripted->focusAccepted = false;
    ASSERT_EQ(zv::Automation::RunText("app pause\napp resume\n"), 0);
    EXPECT_TRUE(zv::Log::Contains("this device doesn't support auto focus"));
}

// The whole way: the virtual camera shows card 3 to the real tracker in the demo scene, and the
// found event carries 3 (and no other card is seen).
// The app on the virtual camera, with the real deck and scenes, the log cleared.
struct VirtualCameraApp {
    zv::Engine engine;
    zv::AppServices services;
    static zv::AppServicesOptions Options() {
        zv::Log::SetStderr(false);
        zv::Log::ClearHistory();
        zv::Paths::ResetAssetRoots();
        zv::AppServicesOptions options;
        options.camera = "virtual";
        return options;
    }
    VirtualCameraApp() : services(engine, Options()) {}
    // The deck is there and the scene loaded and running.
    bool Start(const char* scene) {
        if (!static_cast<zv::LiveBackend&>(services.Ar().Backend()).Ok()) return false;
        if (!engine.Scenes().Load(scene)) return false;
        engine.RunFrames(5);
        return true;
    }
};

TEST(TrackerEndToEnd, VirtualCameraCardRaisesFoundWithItsNumber) {
    VirtualCameraApp app;
    auto& engine = app.engine;
    ASSERT_TRUE(app.Start("Cards")) << "deck database or scene missing";
    ASSERT_EQ(zv::Automation::RunText("vcam show 3\n"), 0);
    auto found3 = [&] {
        return zv::Log::Contains("Card 3 found") || zv::Log::Contains("OnTrackingFoundCustom");
    };
    EXPECT_TRUE(engine.RunUntil(found3, 5.0));
    ASSERT_EQ(zv::Automation::RunText("wait 1\n"), 0);
    EXPECT_EQ(zv::Log::Count("OnTrackingFoundCustom"), 1u);  // only card 3, only once
    EXPECT_TRUE(zv::Log::Contains("Trackable target1_03 TRACKED") ||
                zv::Log::Contains("Trackable target1_03 DETECTED"));
    ASSERT_EQ(zv::Automation::RunText("vcam hide 3\nwait 3\n"), 0);
    EXPECT_TRUE(zv::Log::Contains("Trackable target1_03 NO_POSE"));
}

// The Numbers scene with four cards lying small on the desk (about 100 px across in the
// camera's 640 x 480 picture, tilted 15 to 40 degrees), as a child's tablet sees a spread
// deck: every one of the four markers reports TRACKED, and the scene has gone on to count.
TEST(TrackerEndToEnd, FourSmallCardsOnTheDeskAreAllTracked) {
    VirtualCameraApp app;
    ASSERT_TRUE(app.Start("Numbers")) << "deck database or scene missing";
    ASSERT_EQ(zv::Automation::RunText("vcam show 2\nvcam move 2 -0.55 -0.5 25 5\n"
                                      "vcam show 4\nvcam move 4 0.55 -0.45 35 5.5\n"
                                      "vcam show 7\nvcam move 7 -0.5 0.5 15 5\n"
                                      "vcam show 9\nvcam move 9 0.5 0.5 40 5\nwait 3\n"),
              0);
    std::map<std::string, TrackingStatus> status;
    for (zv::ImageTarget* t : app.services.Ar().Targets()) status[t->Name()] = t->Status();
    for (const char* name : {"target1_02", "target1_04", "target1_07", "target1_09"}) {
        ASSERT_TRUE(status.count(name)) << name;
        EXPECT_EQ(status[name], TrackingStatus::TRACKED) << name;
    }
    EXPECT_EQ(status["target1_05"], TrackingStatus::NO_POSE);
    EXPECT_TRUE(zv::Log::Contains("OnTrackingFoundCustom"));
}

// A virtual-camera take recorded to a video file and replayed through the video source: the
// demo scene recognises card 5 in it, and its marker follows the card as it moves.
TEST(TrackerEndToEnd, RecordedVideoReplayedThroughTheVideoSource) {
    TestFolders folders("replay");
    const std::string take = folders / "take.avi";
    {
        // Recorded by the app itself, as --record does, with the card moved by the driver.
        zv::Engine engine;
        zv::AppServicesOptions options;
        options.camera = "virtual";
        options.record = take;
        zv::AppServices services(engine, options);
        ASSERT_TRUE(engine.Scenes().Load("Cards"));
        ASSERT_EQ(zv::Automation::RunText("vcam show 5\n"), 0);
        for (int i = 0; i < 30; ++i)  // sliding from left to right
            ASSERT_EQ(zv::Automation::RunText("vcam move 5 " + std::to_string(-0.15 + 0.01 * i) +
                                              " 0 20\nwait 0.1\n"),
                      0);
    }
    ASSERT_TRUE(zv::Log::Contains("AR: recording the camera to"));
    zv::Log::ClearHistory();
    {
        zv::Engine engine;
        zv::AppServicesOptions options;
        options.camera = take;
        zv::AppServices services(engine, options);
        ASSERT_TRUE(static_cast<zv::LiveBackend&>(services.Ar().Backend()).Ok());
        ASSERT_TRUE(engine.Scenes().Load("Cards"));
        zv::Node* marker = engine.FindPath("target1_05");
        ASSERT_NE(marker, nullptr);
        auto found = [&] { return zv::Log::Contains("Trackable target1_05 TRACKED"); };
        ASSERT_TRUE(engine.RunUntil(found, 3.0));
        EXPECT_EQ(zv::Log::Count("OnTrackingFoundCustom"), 1u);  // card 5 only
        const glm::vec3 first = marker->WorldPosition();
        engine.RunFor(1.0);
        const glm::vec3 later = marker->WorldPosition();
        EXPECT_GT(later.x, first.x);  // followed to the right
    }
}

// A camera asked for that cannot be opened, a webcam index with no device or a video that is
// not there, gives way to the virtual camera with a warning, so the cards still show.
TEST(CameraChoice, AnUnusableCameraGivesWayToTheVirtualOne) {
    zv::Log::SetStderr(false);
    zv::Paths::ResetAssetRoots();  // the real deck
    for (const std::string spec : {"63", "/nonexistent/take.avi"}) {
        zv::Log::ClearHistory();
        auto backend = zv::AppServices::MakeArBackend(spec, false);
        ASSERT_NE(backend, nullptr) << spec;
        EXPECT_EQ(backend->Describe(), "virtual") << spec;
        EXPECT_TRUE(
            zv::Log::Contains("camera \"" + spec + "\" is not usable; using the virtual camera"))
            << spec;
        EXPECT_TRUE(backend->Start()) << spec;
    }
    EXPECT_EQ(zv::AppServices::MakeArBackend("virtual", false)->Describe(), "virtual");
}
