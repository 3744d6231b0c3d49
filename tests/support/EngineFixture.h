#pragma once
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <glm/vec2.hpp>

#include "platform/base/Log.h"
#include "platform/core/Engine.h"

// A fresh simulated-clock engine per test, with a private asset root and config folder.
class EngineTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    // Writes a file under the test's asset root (e.g. "scenes/A.json").
    void WriteAsset(const std::string& relative, const std::string& text);
    zv::Engine& engine() { return *engine_; }
    zv::Scene& scene() { return *engine_->ActiveScene(); }
    // An empty active scene to put nodes in.
    void EmptyScene();

    std::filesystem::path root_;
    std::unique_ptr<zv::Engine> engine_;
};

// Scene-file text: a layout rectangle pinned to a point of its parent (or stretched between
// two), and a button on one whose click calls target.op; `arg` is e.g. `, "arg": true` and
// `more` adds components (`, {"type": ...}`).
std::string UiRectJson(glm::vec2 anchorMin, glm::vec2 anchorMax, glm::vec2 size);
std::string ButtonJson(const std::string& name, const std::string& rect, const std::string& target,
                       const std::string& op, const std::string& more = "",
                       const std::string& arg = "");

namespace zv {
class Camera;
}
// In front of the camera (more than a unit away) and inside the picture: what a person sees.
bool InView(const zv::Camera& camera, const zv::Node& node);

// Records lifecycle calls of test components in order.
std::vector<std::string>& Calls();

// Private data, config and pictures folders for a test that runs the real app content (the
// asset roots are the app's own). Removed afterwards unless ZIVREL_KEEP_TEST_FILES is set.
class TestFolders {
  public:
    explicit TestFolders(const std::string& tag);
    ~TestFolders();
    TestFolders(const TestFolders&) = delete;
    TestFolders& operator=(const TestFolders&) = delete;
    const std::filesystem::path& Dir() const { return dir_; }
    std::string operator/(const std::string& name) const { return (dir_ / name).string(); }

  private:
    std::filesystem::path dir_;
};

// Script lines of a first run that takes the defaults on the start-up panels to the home menu.
#define ZV_FIRST_RUN_TO_HOME "call Loader.BtnAR\ncall Loader.BtnStart\nwait-until scene Home 60\n"

// Script lines that keep a finger on the grown-up gate's button for SECONDS, then lift it: how
// a grown-up passes the gate.
#define ZV_GATE_HOLD "Canvas/GrownUpGate/Panel/Card/btnHold"
#define ZV_HOLD_GATE(SECONDS) \
    "hold " ZV_GATE_HOLD " " ZV_GATE_HOLD " 1\nwait " SECONDS "\nrelease\n"
