/*
 * Builds small private worlds for engine tests and cleans them up afterwards. EngineTest points
 * the asset, config and data paths at a random temporary folder before it creates the engine, so a
 * scene written with WriteAsset is found by that engine alone; TestFolders does the same for tests
 * on the app's real assets. Paths, prefs, the log and the list behind Calls belong to the process,
 * so set-up resets them for the next test. A listener registered at program start prints recent
 * log lines when a test fails.
 */
#include "EngineFixture.h"

#include <cstdio>
#include <fstream>
#include <random>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Screen.h"
#include "platform/core/Camera.h"
#include "platform/core/Prefs.h"
#include "platform/scene/SceneManager.h"

namespace {

// A failed test shows the app's last log lines: a script's own error ("script:3: timed out ...")
// and what led to it, which the assertion alone does not tell.
class RecentLogOnFailure : public ::testing::EmptyTestEventListener {
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (!info.result() || !info.result()->Failed()) return;
        auto lines = zv::Log::Recent(30);
        if (lines.empty()) return;
        std::printf("--- last %zu log lines of %s.%s\n", lines.size(), info.test_suite_name(),
                    info.name());
        for (auto& l : lines) std::printf("  %s\n", l.text.c_str());
        std::fflush(stdout);
    }
};

// Exists for its side effect: initialising it before main registers the listener, without any call
// from a test. The listener list takes ownership of the pointer.
const bool kListenerAdded = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new RecentLogOnFailure);
    return true;
}();

}  // namespace

// The pivot equals anchorMin, so the rectangle sits inside its anchor: (1, 0) puts its lower right
// corner on the parent's.
std::string UiRectJson(glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 size) {
    auto v = [](glm::vec2 p) {
        return "[" + std::to_string(p.x) + ", " + std::to_string(p.y) + "]";
    };
    return R"({"type": "UiRect", "rect": {"anchorMin": )" + v(anchorMin) + R"(, "anchorMax": )" +
           v(anchorMax) + R"(, "pivot": )" + v(anchorMin) + R"(, "sizeDelta": )" + v(size) + "}}";
}

// Texts are pasted in without escaping, so names and targets must not contain quotes. `arg` lands
// inside the click entry, right after the op, and `more` after the Button component.
std::string ButtonJson(const std::string& name, const std::string& rect, const std::string& target,
                       const std::string& op, const std::string& more, const std::string& arg) {
    return R"({"name": ")" + name + R"(", "components": [)" + rect +
           R"(, {"type": "Image", "color": "#3a6fd8ff"}, {"type": "Button", "onClick": [{"target": ")" +
           target + R"(", "op": ")" + op + "\"" + arg + "}]}" + more + "]}";
}

// Points exactly on the picture's edge count as inside.
bool InView(const zv::Camera& camera, const zv::Node& node) {
    const glm::vec3 p = camera.WorldToScreenPoint(node.WorldPosition());
    return p.z > 1.0f && p.x >= 0 && p.x <= static_cast<float>(zv::Screen::Width()) && p.y >= 0 &&
           p.y <= static_cast<float>(zv::Screen::Height());
}

// A function-local list, created on first use and shared by the whole process.
std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

void EngineTest::SetUp() {
    zv::Log::SetStderr(false);
    zv::Log::ClearHistory();
    Calls().clear();
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() /
            ("zivrel-test-" + std::to_string(rd()) +
             std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
    std::filesystem::create_directories(root_ / "assets");
    zv::Paths::SetAssetRoots({(root_ / "assets").string()});
    zv::Paths::SetConfigDir((root_ / "config").string());
    zv::Paths::SetDataDir((root_ / "data").string());
    zv::Prefs::Open((root_ / "config" / "prefs.json").string());
    engine_ = std::make_unique<zv::Engine>();
    // Ten frames a second: a simulated second costs ten frames.
    engine_->SetTargetFrameRate(10);
}

void EngineTest::TearDown() {
    engine_.reset();
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void EngineTest::WriteAsset(const std::string& relative, const std::string& text) {
    auto p = root_ / "assets" / relative;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the engine can read the file at
    // once.
    std::ofstream(p) << text;
}

void EngineTest::EmptyScene() {
    ASSERT_TRUE(engine_->Scenes().LoadFromText("Test", R"({"nodes": []})"));
}

TestFolders::TestFolders(const std::string& tag) {
    zv::Log::SetStderr(false);
    zv::Log::ClearHistory();
    // An EngineTest in the same process may have replaced the asset roots; this brings back the
    // app's own.
    zv::Paths::ResetAssetRoots();
    std::random_device rd;
    dir_ = std::filesystem::temp_directory_path() / ("zivrel-" + tag + "-" + std::to_string(rd()));
    std::filesystem::create_directories(dir_);
    zv::Paths::SetDataDir((dir_ / "data").string());
    zv::Paths::SetConfigDir((dir_ / "config").string());
    zv::Paths::SetPicturesDir((dir_ / "Pictures").string());
    zv::Prefs::Open((dir_ / "config" / "prefs.json").string());
}

TestFolders::~TestFolders() {
    std::error_code ec;
    if (!std::getenv("ZIVREL_KEEP_TEST_FILES")) std::filesystem::remove_all(dir_, ec);
}
