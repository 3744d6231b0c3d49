// Damaged or missing content files in the real app: each gives a logged error naming what is
// wrong, and the app stays on (or comes back to) a scene that works.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "EngineFixture.h"
#include "platform/appkit/AppServices.h"
#include "platform/automation/Automation.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/core/Engine.h"
#include "platform/scene/SceneManager.h"
#include "platform/ui/Text.h"
#include "platform/ui/UiSystem.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Reads the bytes unchanged. A file that cannot be opened gives an empty string, not an error.
std::string ReadText(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Makes the parent folders first, because a stream does not create them. The temporary stream
// closes at the end of the statement, so the file is complete before the app looks for it.
void WriteText(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

// Goes through the asset search, so it must be called before a damaged copy of the same scene is
// written to an added root. The scene has to exist.
std::string Scene(const std::string& name) {
    return ReadText(*zv::Paths::FindAsset("scenes/" + name + ".json"));
}

// The Numbers scene with one thing broken.
struct Damage {
    const char* name;
    // Works on text and not on parsed JSON, because one of the damages is to the JSON syntax
    // itself.
    std::function<std::string(std::string)> apply;
    std::vector<std::string> logged;  // what the error line must name
};

// The edits reach nodes by position: nodes[0] must be ARCamera and its children[2] WinEffect.
// Reordering the Numbers scene breaks the names expected in the log.
std::vector<Damage> NumbersDamages() {
    // Turns a change to parsed JSON into one from text to text. The change is captured by value,
    // so the result stays usable after this function returns.
    auto edit = [](std::function<void(json&)> f) {
        return [f](std::string text) {
            json doc = json::parse(text);
            f(doc);
            return doc.dump(1);
        };
    };
    // The headless test picks the wrong field type by its index, 1, so new entries belong at the
    // end.
    return {
        {"truncated JSON",
         [](std::string t) { return t.substr(0, t.size() / 2); },
         {"Numbers.json", "invalid JSON"}},
        {"wrong field type",
         edit([](json& d) { d["nodes"][0]["components"][0]["farClip"] = "far"; }),
         {"Numbers.json", "node \"ARCamera\"", "Camera.farClip", "expected a number"}},
        {"unknown component",
         edit([](json& d) {
             d["nodes"][0]["components"].push_back({{"type", "NoSuchPart"}});
         }),
         {"Numbers.json", "node \"ARCamera\"", "unknown component type \"NoSuchPart\""}},
        {"missing template",
         edit([](json& d) { d["nodes"][0]["children"][2]["instance"] = "NoSuchTemplate"; }),
         {"Numbers.json", "node \"ARCamera/WinEffect\"", "template \"NoSuchTemplate\""}},
    };
}

// Runs the app in this process with an extra asset folder, empty at first. A file written there is
// found in place of the real one at the same relative path, and everything else still comes from
// the normal content.
class BadContentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        zv::Log::SetStderr(false);
        folders_ = std::make_unique<TestFolders>("badcontent");
        damaged_ = folders_->Dir() / "assets";
        fs::create_directories(damaged_);
        zv::Paths::AddAssetRoot(damaged_.string());
    }
    void TearDown() override {
        // The services were built on the engine, so they go before it. The asset roots are reset
        // before the folder they point to is released.
        services_.reset();
        engine_.reset();
        zv::Paths::ResetAssetRoots();
        folders_.reset();
    }
    // Starts the app afresh on the Startup scene. Tests write damage that must be there from the
    // start before calling it.
    void StartApp() {
        services_.reset();
        engine_.reset();
        engine_ = std::make_unique<zv::Engine>();
        services_ = std::make_unique<zv::AppServices>(*engine_, zv::AppServicesOptions{});
        ASSERT_TRUE(engine_->Scenes().Load("Startup"));
        engine_->RunFrame();
    }
    int Script(const std::string& s) { return zv::Automation::RunText(s); }
    // A node that does not exist counts as inactive, so a false result does not prove that the
    // path is right.
    bool Active(const std::string& path) {
        zv::Node* n = engine_->FindPath(path);
        return n && n->ActiveInHierarchy();
    }
    std::string ActiveScene() { return engine_->ActiveScene()->Name(); }

    std::unique_ptr<TestFolders> folders_;
    fs::path damaged_;
    std::unique_ptr<zv::Engine> engine_;
    std::unique_ptr<zv::AppServices> services_;
};

TEST_F(BadContentTest, DamagedActivitySceneLogsWhereAndTheMenuComesBack) {
    // Taken while the added folder is still empty, so every damage starts from the intact scene.
    const std::string good = Scene("Numbers");
    StartApp();
    ASSERT_EQ(Script(ZV_FIRST_RUN_TO_HOME), 0);
    // The app is not restarted between rounds, so each failed load must leave a menu from which
    // the next round can start.
    for (const Damage& d : NumbersDamages()) {
        SCOPED_TRACE(d.name);
        WriteText(damaged_ / "scenes/Numbers.json", d.apply(good));
        zv::Log::ClearHistory();
        // The script succeeds even though the scene does not open: pressing the buttons works, and
        // the failure shows only in the log and on screen.
        ASSERT_EQ(Script("call GUIManager.BtnAction btnNumber\n"
                         "call GUIManager.BtnAction btnStartNumber\nwait 2\n"),
                  0);
        EXPECT_EQ(ActiveScene(), "Home");
        EXPECT_FALSE(Active("Canvas/Panel_Loading"));
        EXPECT_TRUE(Active("Canvas/Panel_NumberInfo")) << "not back where the load started";
        std::string line;
        for (const auto& l : zv::Log::Recent())
            if (l.level == zv::LogLevel::Error && l.text.find("scene load failed") == 0)
                line = l.text;
        // All the pieces must stand in one error line. If no such line was logged, line is empty
        // and every piece fails.
        for (const auto& piece : d.logged) EXPECT_NE(line.find(piece), std::string::npos) << line;
        EXPECT_TRUE(zv::Log::Contains("cannot open the Numbers scene"));
        ASSERT_EQ(Script("key back\n"), 0);  // the menu still answers
        EXPECT_TRUE(Active("Canvas/Panel_Home"));
    }
    // Mended, the same button opens the scene.
    fs::remove(damaged_ / "scenes/Numbers.json");
    // With the damaged copy gone the search finds the real scene again, in the same running app.
    ASSERT_EQ(Script("call GUIManager.BtnAction btnNumber\ncall GUIManager.BtnAction "
                     "btnStartNumber\nwait-until scene Numbers 30\n"),
              0);
}

TEST_F(BadContentTest, DamagedHomeSceneShowsAClearMessageOnTheStartScreen) {
    const std::string home = Scene("Home");
    // Losing the last 40 bytes cuts off the closing brackets, which leaves the JSON unfinished.
    WriteText(damaged_ / "scenes/Home.json", home.substr(0, home.size() - 40));
    StartApp();
    ASSERT_EQ(Script("call Loader.BtnAR\ncall Loader.BtnStart\nwait 5\n"), 0);
    EXPECT_EQ(ActiveScene(), "Startup");
    EXPECT_TRUE(zv::Log::Contains("Home.json: invalid JSON"));
    EXPECT_FALSE(Active("Canvas/panelLoading"));
    EXPECT_TRUE(Active("Canvas/Panel_Error"));
    EXPECT_EQ(
        engine_->FindPath("Canvas/Panel_Error/errorText")->GetComponent<zv::Text>()->GetText(),
        "Some of the app's files are damaged. Please reinstall Zivrel.");
    EXPECT_EQ(engine_->FindPath("Canvas/Panel_Error/Title")->GetComponent<zv::Text>()->GetText(),
              "Something went wrong");
}

TEST_F(BadContentTest, WithoutAnyFontTheMenuStillWorksAndTextsAreLeftOut) {
    StartApp();
    // Taken away after the start, so the whole first run and the tap on the settings button happen
    // without a font.
    zv::UiSystem::Current()->SetFonts(nullptr, nullptr);
    ASSERT_EQ(Script(ZV_FIRST_RUN_TO_HOME "wait 0.5\ntap Canvas/Panel_Home/btnSetting\nwait 0.5\n"),
              0);
    EXPECT_TRUE(Active("Canvas/Panel_Settings"));
}

// The real binary on a copy of the content with a damaged scene, a missing texture and a
// damaged font, driven headless.
TEST(BadContentApp, HeadlessAppRunsOnDamagedContent) {
    TestFolders folders("badcontent-app");
    const fs::path dir = folders.Dir();
    const fs::path assets = dir / "assets";
    std::string numbers = Scene("Numbers");
    // Entry 1 is the wrong field type, which the Camera.farClip check on the log relies on.
    numbers = NumbersDamages()[1].apply(numbers);
    WriteText(assets / "scenes/Numbers.json", numbers);
    std::string home = Scene("Home");
    const std::string card = "\"deck/target1_03.png\"";
    // If the deck picture were renamed, the loop below would replace nothing and the texture check
    // would fail for no visible reason.
    ASSERT_NE(home.find(card), std::string::npos);
    // Replaces every use of the picture. The loop ends because the new name does not contain the
    // old one.
    for (std::size_t at; (at = home.find(card)) != std::string::npos;)
        home.replace(at, card.size(), "\"deck/missing_card.png\"");
    WriteText(assets / "scenes/Home.json", home);
    WriteText(assets / "fonts/DejaVuSans.ttf", "not a font");
    WriteText(dir / "run.txt",
              "call Loader.BtnAR\ncall Loader.BtnStart\n"
              "wait-until scene Home 60\nwait 1\n"
              "screenshot " +
                  (dir / "home.png").string() +
                  "\n"
                  "call GUIManager.BtnAction btnNumber\n"
                  "call GUIManager.BtnAction btnStartNumber\nwait 2\n"
                  "dump " +
                  (dir / "state.json").string() + "\n");
    const std::string log = (dir / "app.log").string();
    // Data, settings and log all go to the test's own folder. Console output is dropped because
    // the log file is what the checks read, and it is printed if the run fails.
    const std::string command = "SDL_VIDEODRIVER=offscreen SDL_AUDIODRIVER=dummy '" +
                                std::string(ZIVREL_BIN) + "' --headless --assets '" +
                                assets.string() + "' --data-dir '" + (dir / "data").string() +
                                "' --config-dir '" + (dir / "config").string() + "' --log '" + log +
                                "' --script '" + (dir / "run.txt").string() + "' > /dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << ReadText(log);

    const std::string text = ReadText(log);
    // Counts occurrences, since a message repeated for every use or frame would be as wrong as a
    // missing one.
    auto count = [&](const std::string& needle) {
        std::size_t n = 0;
        for (std::size_t at = 0; (at = text.find(needle, at)) != std::string::npos; ++at) ++n;
        return n;
    };
    EXPECT_EQ(count("Numbers.json: node \"ARCamera\": field \"Camera.farClip\""), 1u) << text;
    EXPECT_EQ(count("texture \"deck/missing_card.png\" not found"), 1u) << "warned once";
    EXPECT_EQ(count("not a readable font: " + (assets / "fonts/DejaVuSans.ttf").string()), 1u);
    EXPECT_EQ(count("no default font"), 0u) << "the system's face should have been used";
    // Shows only that a picture of some size was written, not what is in it.
    EXPECT_GT(fs::file_size(dir / "home.png"), 1000u);

    const json state = json::parse(ReadText(dir / "state.json"));
    EXPECT_EQ(state["scene"], "Home");
    // Starts false, so a panel absent from the dump fails the test as an inactive one does.
    bool numberInfo = false;
    for (const auto& o : state["objects"])
        if (o["path"] == "Canvas/Panel_NumberInfo") numberInfo = o["active"].get<bool>();
    EXPECT_TRUE(numberInfo);
}

}  // namespace
