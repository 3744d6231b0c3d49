/*
 * Feeds script text to the automation runner against a small scene and judges it by return code,
 * log lines, the state left on a test component and a JSON dump. A script that runs through
 * returns 0, and one that fails returns 1 with the reason in the log. The scene starts with
 * Panel_Exit inactive, so the scripts that wait for it really have to let engine time pass.
 */
#include <fstream>

#include "EngineFixture.h"
#include "platform/automation/Automation.h"
#include "platform/core/Prefs.h"
#include "platform/core/Registry.h"
#include "platform/scene/SceneManager.h"

namespace {

// Gives scripts one operation of each kind: a bool or string argument, a sequence that takes a
// second of engine time, and a returned value.
class Panel : public zv::Component {
    ZV_COMPONENT(Panel)
  public:
    zv::Ref<zv::Node> target;
    std::string last;
    void Show(bool on) { target->SetActive(on); }
    void Say(std::string s) { last = s; }
    zv::Sequence Later() {
        co_await zv::Wait(1.0);
        target->SetActive(true);
    }
    int Count() { return 42; }
};
// Scenes and scripts reach the component through the names listed here. The field last is not
// among them, because the test reads it directly.
ZV_REGISTER(Panel, ZV_FIELD(target) ZV_OP(Show) ZV_OP(Say) ZV_OP(Later) ZV_OP(Count))

}  // namespace

class AutomationTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        ASSERT_TRUE(engine().Scenes().LoadFromText("Home", R"({"nodes": [
          {"name": "Canvas", "children": [{"name": "Panel_Exit", "active": false}]},
          {"name": "Ctl", "components": [{"type": "Panel", "target": "Canvas/Panel_Exit"}]}]})"));
    }
};

TEST_F(AutomationTest, CallsWaitsAndDumps) {
    const auto dumpFile = (root_ / "dump.json").string();
    zv::Prefs::SetString("CurrentLanguage", "HB");
    int backs = 0;
    zv::Automation::Hooks().keyBack = [&] { ++backs; };
    const int rc = zv::Automation::RunText(
        "# comments and blank lines are skipped\n"
        "\n"
        "call Panel.Say \"two words\"\n"
        "call Panel.Later\n"
        "wait-until active Canvas/Panel_Exit 2\n"
        "key back\n"
        "call Panel.Count\n"
        "dump " +
        dumpFile + "\n");
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(engine().FindPath("Ctl")->GetComponent<Panel>()->last, "two words");
    EXPECT_EQ(backs, 1);
    // The value an operation returns is written to the log after the arrow.
    EXPECT_TRUE(zv::Log::Contains("call Panel.Count -> 42"));
    std::ifstream in(dumpFile);
    auto j = nlohmann::json::parse(in);
    EXPECT_EQ(j["scene"], "Home");
    // Later waits one second before it activates the panel, and wait-until holds the dump back
    // until then, so the dumped time cannot be below 1.
    EXPECT_GE(j["time"].get<double>(), 1.0);
    EXPECT_EQ(j["prefs"]["CurrentLanguage"], "HB");
    bool found = false;
    for (auto& o : j["objects"])
        if (o["path"] == "Canvas/Panel_Exit") found = o["active"].get<bool>();
    EXPECT_TRUE(found);
    // The hook refers to the local backs, so it must be cleared before this function returns.
    zv::Automation::Hooks().keyBack = nullptr;
}

TEST_F(AutomationTest, ErrorsStopTheRunWithTheLineNumber) {
    struct Case {
        const char* script;
        const char* expect;
    };
    const Case cases[] = {
        {"wait 0.1\nfly away\n", "script:2: unknown command \"fly\""},
        {"call Nobody.Do\n", "script:1: no live Nobody"},
        {"call Panel.Fly\n", "has no operation \"Fly\""},
        {"wait-until scene Numbers 0.5\n", "script:1: timed out after 0.5 s"},
        {"tap Canvas/Nothing\n", "no node \"Canvas/Nothing\""},
        {"wait soon\n", "wait needs seconds"},
        {"wait inf\n", "wait needs seconds"},
        {"wait nan\n", "wait needs seconds"},
        {"select Canvas nan\n", "bad index"},
        {"wait-until scene Numbers -inf\n", "bad timeout \"-inf\""},
        // Out of range for what they become (undefined conversions; the fuzzer found the
        // first): refused before any conversion.
        {"wait-until scene Numbers -1e300\n", "bad timeout \"-1e300\""},
        {"wait -1\n", "wait needs seconds"},
        {"select Canvas 1e10\n", "bad index"},
        {"drag Canvas Canvas 1e300\n", "bad frame count \"1e300\""},
        {"drag Canvas Canvas 0.5\n", "bad frame count"},
        {"slide Canvas 1e300\n", "bad value"},
    };
    for (auto& c : cases) {
        // Without this, a message from an earlier case could satisfy the check.
        zv::Log::ClearHistory();
        EXPECT_EQ(zv::Automation::RunText(c.script), 1) << c.script;
        EXPECT_TRUE(zv::Log::Contains(c.expect)) << c.script;
    }
    // A timeout longer than the wall clock can count still waits for the condition.
    EXPECT_EQ(
        zv::Automation::RunText("call Panel.Later\nwait-until active Canvas/Panel_Exit 1e300\n"),
        0);
    // Quotes group words and are dropped, and a run of spaces adds no empty word.
    EXPECT_EQ(zv::Automation::SplitWords("call A.B \"x y\"  z"),
              (std::vector<std::string>{"call", "A.B", "x y", "z"}));
}
