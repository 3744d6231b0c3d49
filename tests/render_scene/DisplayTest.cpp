// End to end, headless with real pixels: the start-up scene tapped through the driver, and a
// 3-D object in front of a camera.
#include <filesystem>
#include <random>

#include <unistd.h>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "activities/account/AccountManager.h"
#include "activities/numbers/Numbers.h"
#include "activities/puzzle/Puzzle.h"
#include "platform/appkit/AppServices.h"
#include "platform/automation/Automation.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/ProcessMemory.h"
#include "platform/core/Camera.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/render/Bitmap.h"
#include "platform/render/Renderer.h"
#include "platform/render_scene/DisplaySystem.h"
#include "platform/render_scene/Renderers.h"
#include "platform/scene/SceneManager.h"
#include "platform/tracker/VirtualCamera.h"
#include "platform/tracker_scene/ArRuntime.h"
#include "platform/tracker_scene/LiveBackend.h"

namespace fs = std::filesystem;

class DisplayTest : public ::testing::Test {
  protected:
    void SetUp() override {
        zv::Log::SetStderr(false);
        std::random_device rd;
        dir_ = fs::temp_directory_path() / ("zivrel-display-" + std::to_string(rd()));
        fs::create_directories(dir_);
        zv::Paths::SetDataDir((dir_ / "data").string());
        zv::Paths::SetConfigDir((dir_ / "config").string());
        zv::Prefs::Open((dir_ / "config" / "prefs.json").string());
        engine_ = std::make_unique<zv::Engine>();
        zv::AppServicesOptions o;
        o.display = true;
        services_ = std::make_unique<zv::AppServices>(*engine_, o);
        ASSERT_NE(services_->Display(), nullptr)
            << "no headless GL (install Mesa: scripts/install-deps.sh)";
    }
    void TearDown() override {
        engine_.reset();
        services_.reset();
        std::error_code ec;
        if (!std::getenv("ZIVREL_KEEP_TEST_FILES")) fs::remove_all(dir_, ec);
    }
    zv::Bitmap Shot(const std::string& name) {
        const std::string path = (dir_ / name).string();
        EXPECT_EQ(zv::Automation::RunText("screenshot " + path + "\n"), 0);
        auto img = zv::LoadImageFile(path);
        EXPECT_TRUE(img.has_value());
        return img ? *img : zv::Bitmap{};
    }
    // Pixel in picture coordinates (top row 0).
    static glm::u8vec4 At(const zv::Bitmap& b, int x, int y) {
        const std::size_t i = (static_cast<std::size_t>(y) * b.width + x) * 4;
        return {b.pixels[i], b.pixels[i + 1], b.pixels[i + 2], b.pixels[i + 3]};
    }
    static int CountNear(const zv::Bitmap& b, glm::ivec3 rgb, int tol, glm::ivec4 box) {
        int n = 0;
        for (int y = box.y; y < box.w; ++y)
            for (int x = box.x; x < box.z; ++x) {
                auto p = At(b, x, y);
                if (std::abs(p.r - rgb.r) <= tol && std::abs(p.g - rgb.g) <= tol &&
                    std::abs(p.b - rgb.b) <= tol)
                    ++n;
            }
        return n;
    }
    fs::path dir_;
    std::unique_ptr<zv::Engine> engine_;
    std::unique_ptr<zv::AppServices> services_;
};

TEST_F(DisplayTest, TappingContinueShowsTheLanguagePanelInThePicture) {
    ASSERT_TRUE(engine_->Scenes().Load("Startup"));
    engine_->RunFrames(3);
    zv::Bitmap before = Shot("before.png");
    ASSERT_EQ(before.width, 1280);
    // The green Continue button at the bottom of the panel.
    EXPECT_GT(CountNear(before, {0x1b, 0x7f, 0x3e}, 12, {470, 530, 810, 600}), 15000);
    ASSERT_EQ(zv::Automation::RunText("tap Canvas/Panel_ARInfo/btnAR\nwait 0.2\n"), 0);
    zv::Bitmap after = Shot("after.png");
    // The language panel: its orange start button where Continue was; the blue title drawn.
    EXPECT_GT(CountNear(after, {0xc4, 0x4d, 0x00}, 12, {470, 530, 810, 600}), 15000);
    EXPECT_GT(CountNear(after, {0x33, 0x66, 0xcc}, 30, {300, 120, 980, 220}), 400);
}

TEST_F(DisplayTest, AMeshInFrontOfTheCameraIsDrawnWhereItShouldBe) {
    ASSERT_TRUE(engine_->Scenes().LoadFromText("Box", R"({"nodes": [
      {"name": "Cam", "components": [{"type": "Camera", "clearColor": [0, 0, 0, 1]}]},
      {"name": "Red", "position": [1.5, 0, 5], "components": [
        {"type": "MeshRenderer", "shape": "box", "color": [1, 0, 0, 1], "lit": false}]},
      {"name": "Three", "position": [-1.5, 0, 5], "components": [
        {"type": "MeshRenderer", "shape": "numeral", "text": "3", "color": [0, 1, 0, 1], "lit": false}]}]})"));
    engine_->RunFrame();
    zv::Bitmap b = Shot("box.png");
    // +x is to the right of the screen: the red box right of centre, the green 3 left of it.
    EXPECT_GT(CountNear(b, {255, 0, 0}, 10, {700, 300, 1000, 420}), 3000);
    EXPECT_EQ(CountNear(b, {255, 0, 0}, 10, {0, 0, 640, 720}), 0);
    EXPECT_GT(CountNear(b, {0, 255, 0}, 10, {280, 250, 640, 470}), 1000);
}

// A part textured per object shows the texture's own colours: the template's tint under it
// once turned the blocks of card 9 and the quiz balls nearly black. Compared by chromaticity,
// which white light keeps.
TEST_F(DisplayTest, TexturedObjectsShowTheirTexturesOwnColours) {
    ASSERT_TRUE(engine_->Scenes().LoadFromText("Textured", R"({"nodes": [
      {"name": "Cam", "components": [{"type": "Camera", "clearColor": [0, 0, 0, 1]}]},
      {"name": "Ball", "instance": "Ball", "position": [-0.25, -0.1, 1.2]},
      {"name": "Block", "instance": "Block", "position": [0.25, -0.1, 1.2]}]})"));
    const std::pair<const char*, const char*> cases[] = {{"Ball", "textures/pink.png"},
                                                         {"Block", "textures/white.png"}};
    for (auto [name, texture] : cases)
        zivrel::TextureSkinnedParts(*engine_->FindPath(name), texture);
    engine_->RunFrame();
    const zv::Bitmap shot = Shot("textured.png");
    auto chroma = [](glm::vec3 c) { return c / std::max(c.r + c.g + c.b, 1.0f); };
    for (auto [name, texture] : cases) {
        SCOPED_TRACE(name);
        auto tex = zv::LoadImageFile(*zv::Paths::FindAsset(texture));
        ASSERT_TRUE(tex);
        glm::vec3 texMean(0);
        for (int y = 0; y < tex->height; ++y)
            for (int x = 0; x < tex->width; ++x) texMean += glm::vec3(tex->At(x, y));
        int parts = 0;
        for (auto* r :
             engine_->FindPath(name)->GetComponentsInChildren<zv::SkinnedMeshRenderer>(false)) {
            if (r->MainTexture().empty()) continue;
            ++parts;
            glm::vec2 p;
            ASSERT_TRUE(services_->ScreenPointOf(r->node(), p));
            const int cx = static_cast<int>(p.x), cy = shot.height - static_cast<int>(p.y);
            glm::vec3 seen(0);
            for (int y = cy - 3; y <= cy + 3; ++y)
                for (int x = cx - 3; x <= cx + 3; ++x) seen += glm::vec3(shot.At(x, y));
            const glm::vec3 d = glm::abs(chroma(seen) - chroma(texMean));
            EXPECT_LT(std::max({d.r, d.g, d.b}), 0.05f) << r->node().Path();
        }
        EXPECT_GT(parts, 0);
    }
}

TEST_F(DisplayTest, DemoSceneDrawsObjectsShapedTextAndTheTappedControl) {
    ASSERT_TRUE(engine_->Scenes().Load("Demo"));
    engine_->RunFrames(3);
    zv::Bitmap before = Shot("demo-before.png");
    EXPECT_EQ(CountNear(before, {0x3a, 0x6f, 0xd8}, 12, {820, 530, 1240, 690}), 0);  // panel closed
    ASSERT_EQ(zv::Automation::RunText("tap Canvas/btnToggle\nwait 0.5\n"), 0);
    zv::Bitmap after = Shot("demo-after.png");
    // The panel the button opened, the pink ball in 3-D, the shaped Arabic lines (dark ink
    // inside their box on the right).
    EXPECT_GT(CountNear(after, {0x33, 0x66, 0xcc}, 12, {820, 530, 1240, 690}), 40000);
    EXPECT_GT(CountNear(after, {0xe0, 0x45, 0x7b}, 60, {700, 230, 810, 340}), 2000);
    EXPECT_GT(CountNear(after, {0x2b, 0x2b, 0x4a}, 40, {880, 210, 1240, 300}), 800);
    auto dump = zv::Automation::Dump();
    for (auto& o : dump["objects"])
        if (o["path"] == "Canvas/Status") {
            EXPECT_EQ(o["text"], "Tapped 1 time");
        }
}

// A frame where nothing changed is not drawn again: the menu at rest once cost 60 % of a core
// on the software renderer, drawing the same picture 50 times a second. Whatever moves is drawn.
TEST_F(DisplayTest, AFrameWhereNothingChangedIsNotDrawnAgain) {
    ASSERT_TRUE(engine_->Scenes().Load("Home"));
    engine_->RunFor(3.0);
    zv::Renderer& renderer = services_->Display()->GetRenderer();
    const auto atRest = renderer.FramesRendered();
    engine_->RunFrames(25);
    EXPECT_LE(renderer.FramesRendered() - atRest, 1);
    // The settings panel opening is drawn frame by frame, and its picture is the panel.
    const zv::Bitmap before = Shot("rest.png");
    const auto beforeTap = renderer.FramesRendered();
    ASSERT_EQ(zv::Automation::RunText("tap Canvas/Panel_Home/btnSetting\n"), 0);
    engine_->RunFrames(10);
    EXPECT_GE(renderer.FramesRendered() - beforeTap, 8);
    engine_->RunFor(1.0);
    const zv::Bitmap after = Shot("settings.png");
    int changed = 0;
    for (int y = 0; y < after.height; y += 4)
        for (int x = 0; x < after.width; x += 4) {
            const auto a = before.At(x, y), b = after.At(x, y);
            if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 60) ++changed;
        }
    EXPECT_GT(changed, 5000);  // most of the screen is the panel now
}

// Frames on the simulated clock come faster than the software rasteriser draws them; the queue
// of frames still being drawn once held over a gigabyte after a minute of engine time.
TEST_F(DisplayTest, HeadlessFramesDoNotPileUpInMemory) {
#ifdef ZV_SANITIZED
    GTEST_SKIP() << "the sanitizer's quarantine keeps freed memory resident";
#endif
    ASSERT_TRUE(engine_->Scenes().Load("Demo"));
    engine_->RunFrames(200);
    const std::size_t before = zv::ResidentBytes();
    ASSERT_GT(before, 0u);
    engine_->RunFrames(1500);
    const std::size_t after = zv::ResidentBytes();
    EXPECT_LT(after, before + 64u * 1024 * 1024)
        << before / 1048576 << " MiB -> " << after / 1048576 << " MiB";
}

TEST_F(DisplayTest, HomeMenuMirrorsItsIconPairsForArabic) {
    struct Case {
        int index;
        bool iconOnLeft;
    };
    for (Case c : {Case{0, true}, Case{4, false}, Case{1, false}}) {
        SCOPED_TRACE(c.index);
        zv::Prefs::SetInt("isLanguage", 0);
        ASSERT_TRUE(engine_->Scenes().Load("Startup"));
        engine_->RunFrame();
        ASSERT_EQ(zv::Automation::RunText(
                      "call Loader.BtnAR\nselect Canvas/panelLanguage/languageDropdown " +
                      std::to_string(c.index) +
                      "\ncall Loader.BtnStart\nwait-until scene Home 30\nwait 0.5\n"),
                  0);
        zv::Bitmap home = Shot("home" + std::to_string(c.index) + ".png");
        // The card picture of the "numbers" button: on the left for left-to-right languages.
        const int leftWhite = CountNear(home, {250, 250, 250}, 12, {85, 235, 215, 365});
        const int rightWhite = CountNear(home, {250, 250, 250}, 12, {305, 235, 435, 365});
        EXPECT_EQ(leftWhite > rightWhite, c.iconOnLeft) << leftWhite << " / " << rightWhite;
        ASSERT_EQ(zv::Automation::RunText("tap Canvas/Panel_Home/btnSetting\nwait 0.5\n"), 0);
        zv::Bitmap settings = Shot("settings" + std::to_string(c.index) + ".png");
        EXPECT_GT(CountNear(settings, {0x33, 0x66, 0xcc}, 30, {300, 60, 980, 160}), 300);  // title
    }
}

namespace {

// The app with a window and the virtual camera, through the first run into an activity.
struct RealRun {
    TestFolders folders;
    zv::Engine engine;
    std::unique_ptr<zv::AppServices> services;
    RealRun(const std::string& tag, const std::string& startAction, const std::string& scene)
        : folders(tag) {
        zv::AppServicesOptions o;
        o.display = true;
        o.camera = "virtual";
        services = std::make_unique<zv::AppServices>(engine, o);
        if (!services->Display() || !engine.Scenes().Load("Startup")) return;
        engine.RunFrame();
        zv::Automation::RunText(
            "call Loader.BtnAR\ncall Loader.BtnStart\nwait-until scene Home 30\n"
            "call GUIManager.BtnAction " +
            startAction + "\nwait-until scene " + scene + " 10\n");
    }
    bool Ready(const std::string& scene) {
        return services->Display() && engine.ActiveScene() && engine.ActiveScene()->Name() == scene;
    }
};

}  // namespace

// The real Numbers scene with the virtual camera and the real tracker: the numeral and the
// counted stars on card 3, and a screenshot of it from the share button.
TEST(NumbersOnScreen, CardContentAndScreenshotInPixels) {
    RealRun run("numbers-screen", "btnStartNumber", "Numbers");
    ASSERT_TRUE(run.Ready("Numbers")) << "no headless GL or no Numbers scene";
    {
        zv::Engine& engine = run.engine;
        const fs::path dir = run.folders.Dir();
        ASSERT_EQ(zv::Automation::RunText("wait 1.5\nscreenshot " + (dir / "empty.png").string() +
                                          "\n"
                                          "vcam show 3\nvcam move 3 0 0.15 50\nwait 6\n"
                                          "screenshot " +
                                          (dir / "three.png").string() + "\n"),
                  0);
        auto greenish = [](const zv::Bitmap& b) {
            int n = 0;
            for (int y = 250; y < 500; ++y)
                for (int x = 450; x < 830; ++x) {
                    auto p = b.At(x, y);
                    if (p.g > 120 && p.g > p.r + 40 && p.g > p.b + 20) ++n;  // the green 3
                }
            return n;
        };
        auto empty = zv::LoadImageFile((dir / "empty.png").string());
        auto three = zv::LoadImageFile((dir / "three.png").string());
        ASSERT_TRUE(empty && three);
        EXPECT_GT(greenish(*three), greenish(*empty) + 500);
        // The screenshot button writes the same scene to the data folder.
        ASSERT_EQ(zv::Automation::RunText("tap Canvas/panelButtons/btnScreenShot\nwait 1.3\n"), 0);
        auto shot = zv::LoadImageFile((dir / "data" / "screenShot.png").string());
        ASSERT_TRUE(shot);
        EXPECT_GT(greenish(*shot), greenish(*empty) + 500);

        // The quiz: rows of objects in front of the camera, then the answer card takes them.
        ASSERT_EQ(
            zv::Automation::RunText("call ShareHandler.BtnSave\nvcam hide 3\nwait 2\nscreenshot " +
                                    (dir / "desk.png").string() +
                                    "\ncall WN_Manager.BtnQuestion\ncall WN_Manager.BtnQuestion\n"
                                    "wait 5\nscreenshot " +
                                    (dir / "quiz.png").string() + "\n"),
            0);
        auto desk = zv::LoadImageFile((dir / "desk.png").string());
        auto quiz = zv::LoadImageFile((dir / "quiz.png").string());
        ASSERT_TRUE(desk && quiz);
        int changed = 0;
        for (int y = 200; y < 650; ++y)
            for (int x = 240; x < 1040; ++x) {
                auto a = desk->At(x, y), b = quiz->At(x, y);
                if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 90) ++changed;
            }
        EXPECT_GT(changed, 3000);
        auto* q = zivrel::QuizModeHandler::Instance;
        ASSERT_NE(q, nullptr);
        const int answer = q->_QuizList[static_cast<std::size_t>(q->qNo - 1)].answer;
        ASSERT_EQ(
            zv::Automation::RunText("vcam show " + std::to_string(answer) + "\nvcam move " +
                                    std::to_string(answer) + " 0 0.15 50\nwait 3\nscreenshot " +
                                    (dir / "answer.png").string() + "\n"),
            0);
        EXPECT_NE(
            engine.FindPath("Cards/Card" + std::to_string(answer) + "/Face/Anchor/QuizAnchor"),
            nullptr);
        EXPECT_TRUE(zv::Log::Contains("Correct"));
    }
}

// The content stands on its card in the picture: the view draws the 3-D scene with the field of
// view of the camera picture as it is shown (640 x 480 stretched to cover 1280 x 720, its top and
// bottom cut). Drawn at the view's own 60 degrees, card 3's content floated at half its size,
// off the printed card.
TEST(NumbersOnScreen, TheContentsCardLiesOnThePrintedCard) {
    RealRun run("numbers-registration", "btnStartNumber", "Numbers");
    ASSERT_TRUE(run.Ready("Numbers")) << "no headless GL or no Numbers scene";
    auto* live = dynamic_cast<zv::LiveBackend*>(&run.services->Ar().Backend());
    ASSERT_TRUE(live && live->Virtual());
    for (const float tilt : {0.0f, 40.0f}) {
        SCOPED_TRACE(tilt);
        ASSERT_EQ(zv::Automation::RunText("vcam show 3\nvcam move 3 0.1 0.05 " +
                                          std::to_string(tilt) + "\nwait 2\n"),
                  0);
        const auto& truth = live->Virtual()->Truth();
        ASSERT_EQ(truth.size(), 1u);
        zv::Node* card = run.engine.FindPath("Cards/Card3");
        zv::Camera* cam = zv::Camera::Main();
        ASSERT_TRUE(card && cam);
        // Corners top-left, top-right, bottom-right, bottom-left: +z is the card's top edge.
        const glm::vec3 local[4] = {{-15, 0, 20}, {15, 0, 20}, {15, 0, -20}, {-15, 0, -20}};
        for (int i = 0; i < 4; ++i) {
            const glm::vec3 p =
                cam->WorldToScreenPoint(glm::vec3(card->WorldMatrix() * glm::vec4(local[i], 1)));
            // The picture is scaled by 2 to 1280 x 960 and its middle 720 rows are shown.
            const glm::vec2 shown(truth[0].corners[i].x * 2.0f,
                                  truth[0].corners[i].y * 2.0f - 120.0f);
            const glm::vec2 drawn(p.x, 720.0f - p.y);
            EXPECT_LT(glm::distance(shown, drawn), 10.0f)
                << "corner " << i << " drawn at " << drawn.x << "," << drawn.y << ", printed at "
                << shown.x << "," << shown.y;
        }
    }
}

// The real Account scene with the virtual camera: an exercise mid-way through taking away,
// the objects on the answer card, and the same content turned for the front camera.
TEST(AccountOnScreen, TakingAwayAnswerCardAndFrontCamera) {
    RealRun run("account-screen", "btnStartAccount", "Account");
    ASSERT_TRUE(run.Ready("Account")) << "no headless GL or no Account scene";
    {
        zv::Engine& engine = run.engine;
        const fs::path dir = run.folders.Dir();
        ASSERT_EQ(
            zv::Automation::RunText("wait 1.5\nscreenshot " + (dir / "desk.png").string() + "\n"),
            0);
        auto* am = zivrel::AccountManager::Instance;
        ASSERT_NE(am, nullptr);
        int takeAway = 1;
        for (std::size_t i = 0; i < am->_QuizList.size(); ++i)
            if (!am->_QuizList[i].isJoin) {
                takeAway = static_cast<int>(i) + 1;
                break;
            }
        am->qNo = takeAway;
        am->CreateObjects();
        const auto& ex = am->_QuizList[static_cast<std::size_t>(takeAway - 1)];
        std::size_t total = 0;
        for (auto& row : ex.objType) total += row.objTextures.size();
        auto removing = [&] {
            return am->_objActive.size() < total && am->_objActive.size() > 0 && am->IsCreating();
        };
        ASSERT_TRUE(engine.RunUntil(removing, 20));
        ASSERT_EQ(zv::Automation::RunText("screenshot " + (dir / "removing.png").string() + "\n"),
                  0);
        auto done = [&] { return !am->IsCreating(); };
        ASSERT_TRUE(engine.RunUntil(done, 20));
        auto desk = zv::LoadImageFile((dir / "desk.png").string());
        auto removingShot = zv::LoadImageFile((dir / "removing.png").string());
        ASSERT_TRUE(desk && removingShot);
        int changed = 0;
        for (int y = 150; y < 600; ++y)
            for (int x = 200; x < 1080; ++x) {
                auto a = desk->At(x, y), b = removingShot->At(x, y);
                if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) > 90) ++changed;
            }
        EXPECT_GT(changed, 2000);  // the objects in front of the camera are drawn
        ASSERT_EQ(zv::Automation::RunText("vcam show " + std::to_string(ex.answer) +
                                          "\nvcam move " + std::to_string(ex.answer) +
                                          " 0 0.15 50\nwait 2.5\nscreenshot " +
                                          (dir / "answer.png").string() + "\n"),
                  0);
        EXPECT_NE(
            engine.FindPath("Cards/Card" + std::to_string(ex.answer) + "/Face/Anchor/Content"),
            nullptr);
        ASSERT_EQ(
            zv::Automation::RunText("vcam hide " + std::to_string(ex.answer) +
                                    "\nwait 4\nscreenshot " + (dir / "back.png").string() +
                                    "\ntap Canvas/panelButtons/CameraControls/btnFront\nwait 1.2\n"
                                    "screenshot " +
                                    (dir / "front.png").string() + "\n"),
            0);
        EXPECT_EQ(engine.FindPath("ARCamera/Content")->LocalEuler(), glm::vec3(0, 0, 180));
        EXPECT_EQ(engine.FindPath("ARCamera/BackgroundPlane")->LocalEuler(),
                  glm::vec3(-90, 180, 0));
        auto back = zv::LoadImageFile((dir / "back.png").string());
        auto front = zv::LoadImageFile((dir / "front.png").string());
        ASSERT_TRUE(back && front);
        // The camera's picture turned: most of the frame away from the buttons changed; the
        // content, turned with it, is still inside the picture.
        int same = 0, all = 0;
        for (int y = 120; y < 600; y += 2)
            for (int x = 240; x < 1040; x += 2, ++all) {
                auto a = front->At(x, y), b = back->At(x, y);
                if (std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) < 30) ++same;
            }
        EXPECT_LT(static_cast<double>(same) / all, 0.8);
        const auto* cam = engine.FindPath("ARCamera")->GetComponent<zv::Camera>();
        ASSERT_FALSE(am->_objActive.empty());
        for (auto& o : am->_objActive) EXPECT_TRUE(InView(*cam, *o));
    }
}

// The real Puzzle scene with the virtual camera: the board on the puzzle card, a piece dragged
// into its place, and the board in front of the camera once the card is taken away.
TEST(PuzzleOnScreen, BoardOnTheCardASnappedPieceAndTheBoardInFront) {
    RealRun run("puzzle-screen", "btnStartPuzzle", "Puzzle");
    ASSERT_TRUE(run.Ready("Puzzle")) << "no headless GL or no Puzzle scene";
    {
        zv::Engine& engine = run.engine;
        const fs::path dir = run.folders.Dir();
        auto shot = [&](const std::string& name) {
            EXPECT_EQ(zv::Automation::RunText("screenshot " + (dir / name).string() + "\n"), 0);
            return zv::LoadImageFile((dir / name).string());
        };
        auto cream = [](const zv::Bitmap& b) {  // the board's face
            int n = 0;
            for (int y = 0; y < b.height; ++y)
                for (int x = 0; x < b.width; ++x) {
                    auto p = b.At(x, y);
                    if (std::abs(p.r - 255) < 8 && std::abs(p.g - 246) < 8 &&
                        std::abs(p.b - 222) < 8)
                        ++n;
                }
            return n;
        };
        // Low in the view: the board and the mascot above it stand out over the card's top
        // edge, drawn at their true size on it.
        ASSERT_EQ(zv::Automation::RunText("wait 1\nvcam show P\nvcam move P 0 0.3 0\nwait 1.5\n"),
                  0);
        auto onCard = shot("card.png");
        ASSERT_TRUE(onCard);
        EXPECT_GT(cream(*onCard), 20000);

        auto* pm = zivrel::PuzzleManager::Instance;
        ASSERT_NE(pm, nullptr);
        ASSERT_GE(pm->Shown().size(), 3u);
        zv::Node* piece = pm->Shown()[1].Get();
        zv::Node* zone = engine.FindActive("Target_" + piece->name);
        ASSERT_NE(zone, nullptr);
        ASSERT_EQ(
            zv::Automation::RunText("drag " + piece->Path() + " " + zone->Path() + "\nwait 0.3\n"),
            0);
        EXPECT_EQ(piece->Parent(), zone);
        EXPECT_EQ(pm->Correct(), 1);
        auto snapped = shot("snapped.png");
        ASSERT_TRUE(snapped);
        // The mascot beside the board cheers when tapped.
        ASSERT_EQ(zv::Automation::RunText("tap PuzzleCard/_Ground/Mascot\n"), 0);
        EXPECT_TRUE(zv::Log::Contains("RightAnswer-EN"));

        ASSERT_EQ(zv::Automation::RunText("vcam hide P\nwait 3\n"), 0);
        ASSERT_NE(pm->_Ground->Parent(), nullptr);
        EXPECT_EQ(pm->_Ground->Parent()->name, "ARCamera");
        auto front = shot("front.png");
        ASSERT_TRUE(front);
        EXPECT_GT(cream(*front), 20000);
        // The photo button takes the board in front of the camera, and its preview opens.
        ASSERT_EQ(zv::Automation::RunText("tap Canvas/panelButtons/btnScreenShot\nwait 1.3\n"), 0);
        auto photo = zv::LoadImageFile((dir / "data" / "screenShot.png").string());
        ASSERT_TRUE(photo);
        EXPECT_GT(cream(*photo), 20000);
        EXPECT_TRUE(engine.FindPath("Canvas/panelPrivew")->ActiveSelf());
    }
}
