// The driver's select and slide work as a finger does: through what shows on screen.
#include "EngineFixture.h"
#include "platform/appkit/AppServices.h"
#include "platform/automation/Automation.h"
#include "platform/core/Registry.h"
#include "platform/input/Input.h"
#include "platform/scene/SceneManager.h"
#include "platform/ui/Dropdown.h"
#include "platform/ui/Slider.h"
#include "platform/ui/UiRect.h"
#include "platform/ui/UiSystem.h"

namespace {

// Keeps each index the dropdown reports, in order, so a stray tap that changes the choice shows up
// as an extra entry.
class Sink : public zv::Component {
    ZV_COMPONENT(Sink)
  public:
    std::vector<int> chosen;
    void Index(int i) { chosen.push_back(i); }
};
// The dropdown's onValueChanged in the scene below names this operation, so the two names must
// agree.
ZV_REGISTER(Sink, ZV_OP(Index))

// A list of twelve that cannot show whole, a slider with a handle, and a panel that can be put
// over both.
const char* kScene = R"({"nodes": [
 {"name": "Sink", "components": [{"type": "Sink"}]},
 {"name": "Canvas", "components": [{"type": "Canvas"}, {"type": "UiRect"}], "children": [
   {"name": "Long", "components": [
      {"type": "UiRect", "rect": {"anchoredPosition": [-300, 40], "sizeDelta": [300, 80]}},
      {"type": "Image"},
      {"type": "Dropdown", "options": ["1", "2", "3", "4", "5", "6", "7", "8", "9", "10", "11", "12"],
       "onValueChanged": [{"target": "Sink", "op": "Index"}]}]},
   {"name": "Volume", "components": [
      {"type": "UiRect", "rect": {"anchoredPosition": [300, 0], "sizeDelta": [400, 40]}},
      {"type": "Image"},
      {"type": "Slider", "value": 0.5, "handleRect": {"node": "Canvas/Volume/Handle", "component": "UiRect"}}],
    "children": [{"name": "Handle", "components": [
      {"type": "UiRect", "rect": {"sizeDelta": [40, 60]}}, {"type": "Image"}]}]},
   {"name": "Cover", "active": false, "components": [
      {"type": "UiRect", "rect": {"anchorMin": [0, 0], "anchorMax": [1, 1], "sizeDelta": [0, 0]}},
      {"type": "Image", "color": "#00000080"}]}]}
]})";

}  // namespace

// Sets up the app services before the scene is loaded and runs one frame, so each test starts on a
// live screen with the dropdown closed and the slider at 0.5.
class DriverTest : public EngineTest {
  protected:
    void SetUp() override {
        EngineTest::SetUp();
        services_ = std::make_unique<zv::AppServices>(engine(), zv::AppServicesOptions{});
        std::string error;
        ASSERT_TRUE(engine().Scenes().LoadFromText("Test", kScene, &error)) << error;
        engine().RunFrame();
    }
    void TearDown() override {
        engine_.reset();
        services_.reset();
        EngineTest::TearDown();
    }
    // The error a script ends with, or "" when it ran through.
    std::string Run(const std::string& script) {
        // With the history emptied, the last log line after a failure belongs to this script. A
        // failure that logs nothing gives "?", which cannot be mistaken for the "" of success.
        zv::Log::ClearHistory();
        if (zv::Automation::RunText(script) == 0) return "";
        auto lines = zv::Log::Recent(1);
        return lines.empty() ? "?" : lines.back().text;
    }
    template <class T>
    T* Get(const std::string& path) {
        // The path must exist, since the node is used without a check.
        return engine().FindPath(path)->GetComponent<T>();
    }
    std::unique_ptr<zv::AppServices> services_;
};

TEST_F(DriverTest, SelectTapsTheItemScrollingTheListToIt) {
    auto* dropdown = Get<zv::Dropdown>("Canvas/Long");
    // Indices count from 0, so 11 is the item labelled "12", at the far end of a list that cannot
    // show whole.
    EXPECT_EQ(Run("select Canvas/Long 11\n"), "");
    EXPECT_EQ(dropdown->GetValue(), 11);
    EXPECT_FALSE(dropdown->IsOpen());
    EXPECT_EQ(Get<Sink>("Sink")->chosen, std::vector<int>{11});  // one choice, no stray taps
    EXPECT_EQ(Run("select Canvas/Long 0\n"), "");
    EXPECT_EQ(dropdown->GetValue(), 0);

    // One way for select to be refused: arrange spoils a single thing, and error is a part of the
    // message that must follow.
    struct Case {
        const char* what;
        std::function<void()> arrange;
        std::string script, error;
    };
    // The valid indices are 0 to 11, which makes 12 the first one past the end.
    const Case cases[] = {
        {"no such item", [] {}, "select Canvas/Long 12\n", "has no item 12 (it has 12)"},
        {"not a dropdown", [] {}, "select Canvas/Volume 1\n", "is not a dropdown"},
        {"cannot be used", [&] { dropdown->interactable = false; }, "select Canvas/Long 3\n",
         "did not open its list"},
        {"covered", [&] { engine().FindPath("Canvas/Cover")->SetActive(true); },
         "select Canvas/Long 3\n", "is covered by \"Canvas/Cover\""},
        {"off screen",
         [&] {
             Get<zv::UiRect>("Canvas/Long")->rect.anchoredPosition = {-300, 600};
         },
         "select Canvas/Long 3\n", "is off screen"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        const std::string error = Run(c.script);
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        // The value is still the 0 chosen above, so a refused select must neither change the
        // choice nor leave the list open.
        EXPECT_EQ(dropdown->GetValue(), 0);
        EXPECT_FALSE(dropdown->IsOpen());
        // All three settings are put back whichever one the case changed, so no case depends on
        // the one before.
        dropdown->interactable = true;
        engine().FindPath("Canvas/Cover")->SetActive(false);
        Get<zv::UiRect>("Canvas/Long")->rect.anchoredPosition = {-300, 40};
    }
}

TEST_F(DriverTest, SlideDragsTheHandle) {
    auto* slider = Get<zv::Slider>("Canvas/Volume");
    EXPECT_EQ(Run("slide Canvas/Volume 0.3\n"), "");
    EXPECT_NEAR(slider->GetValue(), 0.3f, 1e-5f);
    zv::UiSystem& ui = services_->Ui();
    const zv::Rect2 track = *ui.ScreenRectOf(engine().FindPath("Canvas/Volume"));
    const zv::Rect2 handle = *ui.ScreenRectOf(engine().FindPath("Canvas/Volume/Handle"));
    // The handle has to show the value too: on a track 400 wide, 0.3 puts its centre 120 from the
    // left end, give or take half a pixel.
    EXPECT_NEAR(handle.Center().x, track.min.x + 0.3f * track.Size().x, 0.5f);
    EXPECT_EQ(Run("slide Canvas/Volume 7\n"), "");  // past the end: as far as it goes
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);

    slider->interactable = false;
    // The driver checks that the slider really moved; a slider that ignores the drag makes the
    // script fail.
    EXPECT_NE(Run("slide Canvas/Volume 0.2\n").find("did not follow the drag"), std::string::npos);
    slider->interactable = true;
    engine().FindPath("Canvas/Cover")->SetActive(true);
    EXPECT_NE(Run("slide Canvas/Volume 0.2\n").find("is covered by"), std::string::npos);
    // Still the 1.0 left by the slide past the end, so neither refused slide had an effect.
    EXPECT_FLOAT_EQ(slider->GetValue(), 1.0f);
}

TEST_F(DriverTest, HoldKeepsTheFingerDownUntilRelease) {
    auto* slider = Get<zv::Slider>("Canvas/Volume");
    // Pressed on the handle and moved onto the list's left edge: the handle follows and stays
    // pressed there.
    EXPECT_EQ(Run("hold Canvas/Volume/Handle Canvas/Long\nwait 0.2\n"), "");
    // The finger stays down after the script that pressed it has ended; a later script has to
    // release it.
    EXPECT_TRUE(zv::Input::PointerHeld());
    // The list lies wholly left of the track. Centred at -300 and 300 wide, it ends at -150, while
    // the track, centred at 300 and 400 wide, starts at 100. The handle therefore stops at its
    // lower end.
    EXPECT_FLOAT_EQ(slider->GetValue(), 0.0f);
    // Each of these would need to press a finger of its own, so each is refused while one is down.
    for (const char* other : {"tap Canvas/Long\n", "hold Canvas/Long Canvas/Volume\n",
                              "drag Canvas/Long Canvas/Volume\n", "select Canvas/Long 2\n"})
        EXPECT_NE(Run(other).find("a finger is held"), std::string::npos) << other;
    EXPECT_EQ(Run("release\n"), "");
    EXPECT_FALSE(zv::Input::PointerHeld());
    EXPECT_NE(Run("release\n").find("no finger is held"), std::string::npos);
    // A tap is accepted again, which shows that release cleared the held state.
    EXPECT_EQ(Run("tap Canvas/Long\n"), "");
}
