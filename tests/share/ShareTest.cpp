// Screenshot, preview, gallery and share in an AR scene, headless with real pixels.
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "platform/appkit/AppServices.h"
#include "platform/automation/Automation.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/render/Bitmap.h"
#include "platform/scene/SceneManager.h"
#include "platform/share/ShareSheet.h"
#include "platform/tracker_scene/ArRuntime.h"
#include "platform/tracker_scene/ScriptedBackend.h"
#include "share/ShareHandler.h"

namespace fs = std::filesystem;
using zivrel::ShareHandler;

namespace {
const char* kScene = R"({"nodes": [
  {"name": "ARCamera", "components": [{"type": "Camera", "clearColor": [0.2, 0.6, 0.3, 1]}, {"type": "ArCamera"}]},
  {"name": "Ball", "position": [0, 0, 5], "components": [{"type": "MeshRenderer", "shape": "sphere", "color": [1, 0, 0, 1], "lit": false}]},
  {"name": "Capture", "components": [{"type": "ScreenCapture"}]},
  {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "UiRect", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}}], "children": [
    {"name": "panelButtons", "components": [{"type": "UiRect", "rect": {"anchorMin": [0, 0], "anchorMax": [0, 0], "pivot": [0, 0], "sizeDelta": [200, 100]}}, {"type": "Image", "color": [0, 0, 1, 1]}]},
    {"name": "panelPrivew", "active": false, "components": [{"type": "UiRect", "rect": {"sizeDelta": [400, 300]}}], "children": [
      {"name": "raw", "components": [{"type": "UiRect", "rect": {"sizeDelta": [400, 300]}}, {"type": "RawImage"}]}]}]},
  {"name": "Share", "components": [{"type": "ShareHandler", "panelPrivew": "Canvas/panelPrivew",
     "panelButtons": "Canvas/panelButtons", "rawImage": "Canvas/panelPrivew/raw"}]}]})";
}  // namespace

class ShareTest : public ::testing::Test {
  protected:
    void SetUp() override {
        folders_ = std::make_unique<TestFolders>("share");
        dir_ = folders_->Dir();
        engine_ = std::make_unique<zv::Engine>();
        zv::AppServicesOptions o;
        o.display = true;
        services_ = std::make_unique<zv::AppServices>(*engine_, o);
        ASSERT_TRUE(engine_->Scenes().LoadFromText("Numbers", kScene));
        engine_->RunFrames(2);
        share = ShareHandler::Instance;
        ASSERT_NE(share, nullptr);
    }
    void TearDown() override {
        zv::ShareSheet::SetHandler(nullptr);
        engine_.reset();
        services_.reset();
        folders_.reset();
    }
    bool Active(const std::string& p) { return engine_->FindPath(p)->ActiveInHierarchy(); }
    std::unique_ptr<TestFolders> folders_;
    fs::path dir_;
    std::unique_ptr<zv::Engine> engine_;
    std::unique_ptr<zv::AppServices> services_;
    ShareHandler* share = nullptr;
};

namespace {
mode_t ModeOf(const fs::path& p) {
    struct stat st {};
    EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
    return st.st_mode & 0777;
}
}  // namespace

TEST_F(ShareTest, TwoCapturesInARowKeepOnlyTheNewestAndPreviewIt) {
    const fs::path shot = dir_ / "data" / "screenShot.png";
    const mode_t umask = ::umask(022);
    ASSERT_EQ(zv::Automation::RunText("call ShareHandler.BtnScreenShot\n"), 0);
    EXPECT_FALSE(Active("Canvas/panelButtons"));  // hidden while capturing
    ASSERT_EQ(zv::Automation::RunText("wait 1.2\n"), 0);
    ASSERT_TRUE(fs::exists(shot));
    ::umask(umask);
    // A photo of the child: no other user of the machine may read it, nor enter its folder.
    EXPECT_EQ(ModeOf(shot), 0600u);
    EXPECT_EQ(ModeOf(dir_ / "data"), 0700u);
    EXPECT_TRUE(Active("Canvas/panelButtons"));
    EXPECT_TRUE(Active("Canvas/panelPrivew"));
    EXPECT_TRUE(zv::Log::Contains("OnScreenShot : "));
    auto first = share->tex;
    ASSERT_TRUE(first);
    // The picture holds the rendered scene: the red ball in the middle, the buttons gone.
    auto img = zv::LoadImageFile(shot.string());
    ASSERT_TRUE(img);
    EXPECT_EQ(img->At(640, 360), glm::u8vec4(255, 0, 0, 255));
    EXPECT_NE(img->At(50, 700), glm::u8vec4(0, 0, 255, 255));
    ASSERT_EQ(zv::Automation::RunText("call ShareHandler.BtnScreenShot\nwait 1.2\n"), 0);
    EXPECT_NE(share->tex, first);
    EXPECT_GT(share->tex->version, first->version);
    std::size_t pngs = 0;
    for (auto& e : fs::recursive_directory_iterator(dir_ / "data"))
        if (e.path().extension() == ".png") ++pngs;
    EXPECT_EQ(pngs, 1u);
}

TEST_F(ShareTest, SaveWritesAJpgToTheGalleryAndClosesThePreview) {
    // What the user saves to the gallery is theirs to share: it follows their umask.
    const mode_t umask = ::umask(027);
    ASSERT_EQ(zv::Automation::RunText(
                  "call ShareHandler.BtnScreenShot\nwait 1.2\ncall ShareHandler.BtnSave\n"),
              0);
    EXPECT_FALSE(Active("Canvas/panelPrivew"));
    EXPECT_TRUE(Active("Canvas/panelButtons"));
    EXPECT_TRUE(zv::Log::Contains("Success : "));
    std::size_t jpgs = 0;
    for (auto& e : fs::directory_iterator(dir_ / "Pictures" / "Zivrel"))
        if (e.path().extension() == ".jpg") ++jpgs;
    EXPECT_EQ(jpgs, 1u);
    ASSERT_EQ(zv::Automation::RunText("call ShareHandler.BtnSave\n"), 0);  // never overwrites
    ::umask(umask);
    jpgs = 0;
    for (auto& e : fs::directory_iterator(dir_ / "Pictures" / "Zivrel"))
        if (e.path().extension() == ".jpg") {
            ++jpgs;
            EXPECT_EQ(ModeOf(e.path()), 0640u);
        }
    EXPECT_EQ(jpgs, 2u);
    // A gallery that cannot be written: the error is logged, the preview stays closed.
    zv::Paths::SetPicturesDir("/proc/zivrel-no-such-dir");
    ASSERT_EQ(zv::Automation::RunText("call ShareHandler.BtnSave\n"), 0);
    EXPECT_TRUE(zv::Log::Contains("Error : "));
    EXPECT_FALSE(Active("Canvas/panelPrivew"));
}

TEST_F(ShareTest, ShareHandsThePngWithItsSubjectEvenBeforeAnyCapture) {
    std::vector<zv::ShareRequest> got;
    zv::ShareSheet::SetHandler([&](const zv::ShareRequest& r) {
        got.push_back(r);
        return true;
    });
    ASSERT_EQ(zv::Automation::RunText("call ShareHandler.BtnShare\nwait 0.1\n"), 0);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].files, std::vector<std::string>{(dir_ / "data" / "screenShot.png").string()});
    EXPECT_EQ(got[0].subject, "Zivrel");
    EXPECT_EQ(got[0].text, "");
}

TEST_F(ShareTest, SwitchCameraRestartsTheDeviceAndAsksForFocusOnTheSecondPress) {
    auto* scripted = dynamic_cast<zv::ScriptedBackend*>(&services_->Ar().Backend());
    ASSERT_NE(scripted, nullptr);
    const int starts = scripted->starts, focus = scripted->focusRequests;
    ASSERT_EQ(zv::Automation::RunText("call ShareHandler.BtnSwitchCamera\nwait 0.1\n"), 0);
    EXPECT_FALSE(scripted->Running());  // stopped and deinitialised, 0.2 s to go
    ASSERT_EQ(zv::Automation::RunText("wait 0.2\n"), 0);
    EXPECT_TRUE(scripted->Running());
    EXPECT_EQ(scripted->starts, starts + 1);
    EXPECT_EQ(scripted->focusRequests, focus);  // cameraNo 1: no focus request
    ASSERT_EQ(zv::Automation::RunText("call ShareHandler.BtnSwitchCamera\nwait 0.4\n"), 0);
    EXPECT_EQ(scripted->starts, starts + 2);
    EXPECT_EQ(scripted->focusRequests, focus + 1);
    EXPECT_EQ(share->cameraNo, 0);
}

namespace {

// A stand-in for xdg-email that is as strict as the real one about an option without a value,
// records its arguments one per line in OUT, and ends with the given status.
std::string FakeMailer(const fs::path& dir, const fs::path& out, int status) {
    const fs::path script = dir / "fake-xdg-email";
    std::ofstream(script) << "#!/bin/sh\n"
                          << "for a in \"$@\"; do [ -z \"$a\" ] && { echo 'argument missing' >&2; "
                             "exit 1; }; done\n"
                          << "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" << out.string()
                          << ".tmp'\nmv '" << out.string() << ".tmp' '" << out.string() << "'\n"
                          << "exit " << status << "\n";
    ::chmod(script.c_str(), 0755);
    return script.string();
}

bool WaitFor(const std::function<bool()>& done, int tries = 1000) {
    for (int i = 0; i < tries && !done(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return done();
}

}  // namespace

// Through the shipped Numbers scene: the photo button, then Share on the preview, reach the
// desktop's share handler with the picture; a handler that finds no mail program is named in
// a warning instead of failing in silence.
TEST(ShareOnScreen, ThePreviewsShareButtonHandsThePictureToTheDesktop) {
    TestFolders folders("share-desktop");
    auto engine = std::make_unique<zv::Engine>();
    zv::AppServicesOptions o;
    o.display = true;
    auto services = std::make_unique<zv::AppServices>(*engine, o);
    ASSERT_TRUE(engine->Scenes().Load("Numbers"));
    engine->RunFrames(2);
    const fs::path out = folders.Dir() / "args";
    for (int status : {0, 3}) {
        SCOPED_TRACE(status);
        fs::remove(out);
        zv::Log::ClearHistory();
        zv::ShareSheet::SetProgram(FakeMailer(folders.Dir(), out, status));
        // Share asks the grown-up gate first: the picture leaves only once its button has
        // been held for two seconds; a shorter hold and taps on it do nothing. The open
        // preview covers the screen: it is closed before the next photo.
        ASSERT_EQ(
            zv::Automation::RunText(
                std::string(status ? "tap Canvas/panelPrivew/btnClose\nwait 1\n" : "") +
                "tap Canvas/panelButtons/btnScreenShot\nwait 1.2\n"
                "tap Canvas/panelPrivew/btnShare\nwait 0.5\n"
                "tap " ZV_GATE_HOLD "\ntap " ZV_GATE_HOLD "\n" ZV_HOLD_GATE("1.5") "wait 0.5\n"),
            0);
        EXPECT_FALSE(WaitFor([&] { return fs::exists(out); }, 50)) << "shared behind the gate";
        ASSERT_EQ(zv::Automation::RunText(ZV_HOLD_GATE("2.1") "wait 0.1\n"), 0);
        ASSERT_TRUE(WaitFor([&] { return fs::exists(out); })) << "the share handler never ran";
        std::stringstream args;
        args << std::ifstream(out).rdbuf();
        const std::string shot = (folders.Dir() / "data" / "screenShot.png").string();
        EXPECT_EQ(args.str(), "--utf8\n--subject\nZivrel\n--attach\n" + shot + "\n");
        EXPECT_TRUE(fs::exists(shot));
        const bool warned =
            WaitFor([] { return zv::Log::Contains("fake-xdg-email could not share"); });
        EXPECT_EQ(warned, status != 0);
    }
    zv::ShareSheet::SetProgram((folders.Dir() / "no-such-xdg-email").string());
    zv::Log::ClearHistory();
    ASSERT_EQ(zv::Automation::RunText(
                  "tap Canvas/panelPrivew/btnShare\n" ZV_HOLD_GATE("2.1") "wait 0.1\n"),
              0);
    EXPECT_TRUE(zv::Log::Contains("no desktop share handler"));
    EXPECT_TRUE(zv::Log::Contains("no-such-xdg-email"));
    zv::ShareSheet::SetProgram("");
    engine.reset();  // the engine goes before the services it was given, as in the app
}
