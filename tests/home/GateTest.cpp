// The grown-up gate in the real home menu: printing the cards, quitting and a language download
// wait behind it; taps, a short hold, a finger that slides off and a child pressing at random do
// not pass it; two seconds held down do, and the action then runs as before.
#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <thread>

#include "HomeFixture.h"
#include "platform/appkit/Monkey.h"
#include "platform/input/Input.h"
#include "platform/net/DesktopOpen.h"
#include "shell/GrownUpGate.h"

namespace {

constexpr const char* kGate = "Canvas/GrownUpGate/Panel";

}  // namespace

class GateTest : public HomeTest {
  protected:
    void SetUp() override {
        HomeTest::SetUp();
        // The desktop's handler writes down what it was given.
        opened_ = dir_ / "opened";
        const fs::path handler = dir_ / "fake-open";
        std::ofstream(handler) << "#!/bin/sh\nprintf '%s' \"$1\" > '" << opened_.string() << "'\n";
        ::chmod(handler.c_str(), 0755);
        zv::SetDesktopHandler(handler.string());
    }
    void TearDown() override {
        zv::SetDesktopHandler("");
        HomeTest::TearDown();
    }
    bool Opened() {
        // The handler runs on its own; give it a moment.
        for (int i = 0; i < 200 && !fs::exists(opened_); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return fs::exists(opened_);
    }
    // The dots of the ring drawn in the filled colour.
    int LitDots() {
        const zv::Node* ring = engine_->FindPath(std::string(kGate) + "/Card/Ring");
        const auto* gate = engine_->FindComponent<zivrel::GrownUpGate>();
        int lit = 0;
        for (const auto& q : services_->Ui().DrawList())
            if (q.source && q.source->Parent() == ring && q.color == gate->filledColor) ++lit;
        return lit;
    }
    fs::path opened_;
};

// Each decision: the button that asks for it opens the gate, naming what holding will do, and
// nothing happens yet; taps on the hold button and a hold of 1.5 s do not pass; 2 s do, the gate
// closes and the action itself runs.
TEST_F(GateTest, EachGrownUpDecisionWaitsBehindTheGate) {
    struct Case {
        const char* name;
        std::string open;  // the script that asks for it
        const char* instruction;
        std::function<bool()> done;
    };
    const std::vector<Case> cases = {
        {"print", "tap Canvas/Panel_Home/btnMarker\n", "gate_print", [&] { return Opened(); }},
        {"exit", "key back\nwait 0.5\ntap Canvas/Panel_Exit/btnYes\n", "gate_exit",
         [&] { return engine_->QuitRequested(); }},
        {"download",
         "tap Canvas/Panel_Home/btnSetting\nwait 0.5\nselect "
         "Canvas/Panel_Settings/LanguageDropdown "
         "5\nwait 0.5\ntap Canvas/Panel_Settings/dialogBox/btnYes\n",
         "gate_download",
         [&] {
             return engine_->RunUntil(
                        [&] { return Active("Canvas/Panel_Settings/AssetDownloadBar"); }, 2) ||
                    zv::Prefs::GetString("CurrentLanguage", "") == "RU";
         }},
    };
    bool firstRun = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Then a later run, from the stored pack.
        if (firstRun)
            ReachHome();
        else
            ReachHome(std::nullopt);
        firstRun = false;
        ASSERT_EQ(Script(c.open + "wait 0.5\n"), 0);
        ASSERT_TRUE(Active(kGate));
        EXPECT_EQ(TextOf(std::string(kGate) + "/Card/Text"),
                  zivrel::LocalizationManager::instance->GetLocalizedValue(c.instruction));
        EXPECT_TRUE(IsPlaying("AskGrownUp-EN"));  // "ask a grown-up", for the child
        ASSERT_EQ(
            Script("tap " ZV_GATE_HOLD "\ntap " ZV_GATE_HOLD "\n" ZV_HOLD_GATE("1.5") "wait 0.5\n"),
            0);
        EXPECT_FALSE(c.done());
        ASSERT_TRUE(Active(kGate));
        ASSERT_EQ(Script(ZV_HOLD_GATE("2.05")), 0);
        EXPECT_FALSE(Active(kGate));
        EXPECT_TRUE(c.done());
    }
}

// The ring fills as the button is held and empties when the finger lifts or slides off it; the
// back key and Cancel close the gate and leave the screen beneath as it was.
TEST_F(GateTest, TheRingShowsTheHoldAndTheGateClosesWithoutActing) {
    ReachHome();
    ASSERT_EQ(Script("key back\nwait 0.5\ntap Canvas/Panel_Exit/btnYes\nwait 0.5\n"), 0);
    ASSERT_TRUE(Active(kGate));
    services_->Ui().Layout();
    EXPECT_EQ(LitDots(), 0);
    const auto hold = services_->Ui().ScreenRectOf(engine_->FindPath(ZV_GATE_HOLD));
    ASSERT_TRUE(hold);
    const glm::vec2 p = hold->Center();
    zv::Input::Push({zv::InputEventType::PointerMove, p});
    zv::Input::Push({zv::InputEventType::PointerDown, p});
    engine_->RunFor(1.0);
    EXPECT_NEAR(LitDots(), 12, 1);  // half of the 24 after one second
    engine_->RunFor(0.5);
    EXPECT_NEAR(LitDots(), 18, 1);
    // Off the button, still down: the hold starts again.
    zv::Input::Push({zv::InputEventType::PointerMove, p + glm::vec2(hold->Size().x, 0)});
    engine_->RunFor(1.0);
    EXPECT_EQ(LitDots(), 0);
    zv::Input::Push({zv::InputEventType::PointerUp, p + glm::vec2(hold->Size().x, 0)});
    engine_->RunFor(0.2);
    EXPECT_FALSE(engine_->QuitRequested());

    ASSERT_EQ(Script("key back\nwait 0.5\n"), 0);
    EXPECT_FALSE(Active(kGate));
    EXPECT_TRUE(Active("Canvas/Panel_Exit"));  // back where it was asked
    EXPECT_FALSE(IsPlaying("AskGrownUp-EN"));
    ASSERT_EQ(Script("tap Canvas/Panel_Exit/btnYes\nwait 0.5\ntap Canvas/GrownUpGate/Panel/Card/"
                     "btnCancel\nwait 0.5\n"),
              0);
    EXPECT_FALSE(Active(kGate));
    EXPECT_TRUE(Active("Canvas/Panel_Exit"));
    EXPECT_FALSE(engine_->QuitRequested());
}

// A child at the gate, pressing whatever shows (the hold button among it) for two minutes,
// never quits the app nor opens the cards.
TEST_F(GateTest, AChildPressingAtRandomDoesNotPassIt) {
    ReachHome();
    for (const char* open : {"key back\nwait 0.5\ntap Canvas/Panel_Exit/btnYes\n",
                             "tap Canvas/Panel_Home/btnMarker\n"}) {
        SCOPED_TRACE(open);
        ASSERT_EQ(Script(std::string(open) + "wait 0.5\n"), 0);
        ASSERT_TRUE(Active(kGate));
        // Kept on the gate: Cancel and the back key would only close it.
        ASSERT_EQ(Script("monkey 120 7 btnCancel back\n"), 0);
        EXPECT_FALSE(engine_->QuitRequested());
        EXPECT_FALSE(fs::exists(opened_));
        EXPECT_GT(zv::Monkey::Totals().taps, 0);
        ASSERT_EQ(Script("key back\nwait 0.5\nkey back\nwait 0.5\n"), 0);
    }
}
