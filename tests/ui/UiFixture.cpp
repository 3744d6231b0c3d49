/*
 * Gives each UI test a fresh engine and UI system around a temporary directory of its own, with
 * short calls to load a scene, send pointer events and read back what was drawn. Wired events end
 * in the Recorder component, which appends to the process-wide list behind Calls(), so a test can
 * tap a node and then compare that list. Load, Press and Release run one engine frame after their
 * action, so what the test reads next reflects it.
 */
#include "UiFixture.h"

#include <random>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Screen.h"
#include "platform/core/Prefs.h"
#include "platform/core/Registry.h"
#include "platform/scene/SceneManager.h"

namespace {

// The far end of wired UI events in the test scenes.
class Recorder : public zv::Component {
    ZV_COMPONENT(Recorder)
  public:
    void Clicked() { Calls().push_back("clicked"); }
    void Named(std::string s) { Calls().push_back(s); }
    void Float(float v) { Calls().push_back("float " + std::to_string(v)); }
    void Index(int i) { Calls().push_back("index " + std::to_string(i)); }
};
ZV_REGISTER(Recorder, ZV_OP(Clicked) ZV_OP(Named) ZV_OP(Float) ZV_OP(Index))

}  // namespace

std::vector<std::string>& Calls() {
    static std::vector<std::string> calls;
    return calls;
}

void UiTest::SetUp() {
    zv::Log::SetStderr(false);
    zv::Log::ClearHistory();
    // The list is a static that outlives the fixture, so entries of the previous test would still
    // be in it.
    Calls().clear();
    zv::LinkUi();
    std::random_device rd;
    root_ = std::filesystem::temp_directory_path() / ("zivrel-ui-test-" + std::to_string(rd()));
    std::filesystem::create_directories(root_ / "assets");
    zv::Paths::SetAssetRoots({(root_ / "assets").string()});
    zv::Paths::SetConfigDir((root_ / "config").string());
    zv::Paths::SetDataDir((root_ / "data").string());
    zv::Prefs::Open((root_ / "config" / "prefs.json").string());
    zv::Screen::SetSize(1280, 720);
    engine_ = std::make_unique<zv::Engine>();
    engine_->SetTargetFrameRate(20);
    ui_ = std::make_unique<zv::UiSystem>(*engine_);
}

void UiTest::TearDown() {
    // The UI system was built on a reference to the engine, so it has to go first.
    ui_.reset();
    engine_.reset();
    zv::Screen::SetSize(1280, 720);
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
}

void UiTest::Load(const std::string& json) {
    std::string error;
    // ASSERT_TRUE returns from Load alone: after a load error the frame is skipped, but the
    // calling test goes on.
    ASSERT_TRUE(engine_->Scenes().LoadFromText("Test", json, &error)) << error;
    engine_->RunFrame();
}

zv::Node* UiTest::Find(const std::string& path) const {
    return engine_->FindPath(path);
}

bool UiTest::Press(glm::vec2 p) {
    const bool consumed = ui_->HandlePointer({p, true, true, false});
    engine_->RunFrame();
    return consumed;
}

bool UiTest::Release(glm::vec2 p) {
    const bool consumed = ui_->HandlePointer({p, false, false, true});
    engine_->RunFrame();
    return consumed;
}

bool UiTest::Tap(glm::vec2 p) {
    const bool down = Press(p);
    const bool up = Release(p);
    // Both halves have run by now, so the release is sent even when the press was not consumed.
    return down && up;
}

bool UiTest::TapNode(const std::string& path) {
    return Tap(ScreenRect(path).Center());
}

zv::Rect2 UiTest::ScreenRect(const std::string& path) {
    auto r = ui_->ScreenRectOf(Find(path));
    EXPECT_TRUE(r.has_value()) << path;
    return r.value_or(zv::Rect2{});
}

std::vector<zv::UiDrawQuad> UiTest::QuadsOf(const std::string& path) const {
    std::vector<zv::UiDrawQuad> out;
    // An unknown path gives null here; without the check on n below, it would match quads that
    // have no source node.
    const zv::Node* n = Find(path);
    for (const auto& q : ui_->DrawList())
        if (n && q.source == n) out.push_back(q);
    return out;
}
