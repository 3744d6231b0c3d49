// The real home scene, headless: navigation, the back key, narration and music, the settings
// panel and a language switch against a loopback pack server.
#include "HomeFixture.h"

TEST_F(HomeTest, BackKeyTableAndItsLogLines) {
    ReachHome();
    EXPECT_EQ(engine_->TargetFrameRate(), 50);
    EXPECT_FALSE(engine_->ScreenSleep());
    ASSERT_EQ(Script("key back\nwait 0.5\n"), 0);
    EXPECT_EQ(gui->_currentScreen, ScreenName::Panel_Exit);
    EXPECT_TRUE(Active("Canvas/Panel_Exit"));
    EXPECT_TRUE(Active("Canvas/Panel_Home"));  // the exit panel opens over the menu
    EXPECT_TRUE(zv::Log::Contains("Value False"));
    EXPECT_TRUE(zv::Log::Contains("Unblock"));
    ASSERT_EQ(Script("key back\nwait 0.5\n"), 0);
    EXPECT_EQ(gui->_currentScreen, ScreenName::Panel_Home);
    EXPECT_FALSE(Active("Canvas/Panel_Exit"));
    gui->disableBack = true;
    zv::Log::ClearHistory();
    ASSERT_EQ(Script("key back\nwait 0.5\n"), 0);
    EXPECT_TRUE(zv::Log::Contains("Value True"));
    EXPECT_TRUE(zv::Log::Contains("Block"));
    EXPECT_FALSE(Active("Canvas/Panel_Exit"));
    gui->disableBack = false;
    gui->ScreenController(ScreenName::Panel_Loading, 1);
    ASSERT_EQ(Script("key back\nwait 0.5\n"), 0);
    EXPECT_EQ(gui->_currentScreen, ScreenName::Panel_Loading);  // loading: nothing
}

// The first run's Hebrew, chosen in the start-up scene: the subtitles, switched on in the
// settings, show the introduction shaped right to left, line after line, and the music
// comes back after the narration.
TEST_F(HomeTest, HebrewNumberInfoNarratesWithSubtitlesAndTheMusicComesBack) {
    ReachHome(1);
    TurnSubtitlesOn();
    ASSERT_EQ(Script("tap Canvas/Panel_Home/btnNumber\n"), 0);
    EXPECT_TRUE(Active("Canvas/Panel_NumberInfo"));
    EXPECT_TRUE(IsPlaying("NumberInfo-HB"));
    EXPECT_FALSE(IsPlaying("BackgroundMusic"));
    auto* item = zv::Audio::FindItem("NumberInfo-HB");
    ASSERT_NE(item, nullptr);
    const double length = item->Variants()[0].Length();
    const auto lines = zivrel::SubTitleManager::Instance->GetText("NumberInfo-HB");
    ASSERT_GE(lines.size(), 2u);
    engine_->RunFrame();  // laid out and drawn
    EXPECT_EQ(TextOf(kSubtitle), zv::ShapeArabic(lines[0]));
    EXPECT_FALSE(Glyphs(kSubtitle).empty());
    // The second line is longer: wrapped, its first words on the top line, read from the right.
    ASSERT_EQ(Script("wait " + std::to_string(length) + "\n"), 0);
    const std::string shown = TextOf(kSubtitle);
    const std::string top = shown.substr(0, shown.find('\n'));
    const std::string firstWord = lines[1].substr(0, lines[1].find(' '));
    EXPECT_EQ(zv::ShapeArabic(firstWord), top.substr(top.size() - firstWord.size())) << shown;
    EXPECT_FALSE(Glyphs(kSubtitle).empty());
    EXPECT_TRUE(IsPlaying("BackgroundMusic"));
    EXPECT_FALSE(IsPlaying("NumberInfo-HB"));
}

// One voice at a time across screens: the introduction ends when its panel is left for the
// activity, the music keeps quiet through the whole count, and Back leaves nothing of the
// activity sounding on Home but the one music.
TEST_F(HomeTest, TheIntroductionEndsAtStartAndTheCountPlaysAlone) {
    ReachHome(4);  // Arabic: its introduction outlasts the first count
    ASSERT_EQ(Script("tap Canvas/Panel_Home/btnNumber\nwait 1\n"
                     "tap Canvas/Panel_NumberInfo/btnStart\nwait-until scene Numbers 10\nwait 1.5\n"
                     "card 3 found\nwait 1.1\n"),
              0);
    ASSERT_TRUE(IsPlaying("Number_3-AR"));
    auto* count = zv::Audio::FindItem("Number_3-AR");
    ASSERT_NE(count, nullptr);
    const double end = engine_->Time() + count->Variants()[0].Length();
    while (IsPlaying("Number_3-AR") && engine_->Time() < end + 1) {
        ASSERT_EQ(Playing(), std::vector<std::string>{"Number_3-AR"}) << "at " << engine_->Time();
        engine_->RunFrame();
    }
    EXPECT_NEAR(engine_->Time(), end, 0.2);
    engine_->RunFrame();
    EXPECT_EQ(Playing(), std::vector<std::string>{"BackgroundMusic"});

    // Back in the middle of the next count: only Home's music is heard.
    ASSERT_EQ(Script("card 3 lost\ncard 4 found\nwait 2\n"), 0);
    ASSERT_TRUE(IsPlaying("Number_4-AR"));
    ASSERT_EQ(Script("tap Canvas/panelButtons/btnBack\nwait-until scene Home 10\n"), 0);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(Playing(), std::vector<std::string>{"BackgroundMusic"})
            << "at " << engine_->Time();
        engine_->RunFor(1.0);
    }
}

// The exercises' music comes back once, after the narration, even when the exercise starts
// before the scene's music is due; and Back does not bring a second music to Home.
TEST_F(HomeTest, ExerciseMusicWaitsForTheNarrationAndHomeHasOneMusic) {
    ReachHome();
    TurnSubtitlesOn();
    ASSERT_EQ(Script("tap Canvas/Panel_Home/btnAccount\nwait 0.5\n"
                     "tap Canvas/Panel_AccountInfo/btnStart\nwait-until scene Account 10\n"
                     "tap Canvas/panelButtons/btnStart\n"),
              0);
    std::string narration;
    for (auto& id : Playing())
        if (id.rfind("Exercises_", 0) == 0) narration = id;
    ASSERT_FALSE(narration.empty());
    EXPECT_EQ(Playing(), std::vector<std::string>{narration});  // the introduction is over
    while (IsPlaying(narration)) {
        ASSERT_FALSE(IsPlaying("BackgroundMusic")) << "at " << engine_->Time();
        engine_->RunFrame();
    }
    engine_->RunFrame();
    EXPECT_EQ(Playing(), std::vector<std::string>{"BackgroundMusic"});

    // A second wrong card just before the first one's voice ends: the music waits for the
    // second voice, not for the first.
    auto* account = zivrel::AccountManager::Instance;
    ASSERT_TRUE(engine_->RunUntil([&] { return !account->IsCreating(); }, 30));
    const int answer = account->_QuizList[static_cast<std::size_t>(account->qNo - 1)].answer;
    const int a = answer == 1 ? 2 : 1, b = answer == 3 ? 4 : 3;
    ASSERT_EQ(Script("card " + std::to_string(a) + " found\n"), 0);
    ASSERT_EQ(Playing(), std::vector<std::string>{"WrongAnswer-EN"});
    const double first = zv::Audio::Playing().front()->ClipLength();
    ASSERT_EQ(
        Script("wait " + std::to_string(first - 0.3) + "\ncard " + std::to_string(b) + " found\n"),
        0);
    ASSERT_EQ(Playing(), (std::vector<std::string>{"WrongAnswer-EN", "WrongAnswer-EN"}));
    while (IsPlaying("WrongAnswer-EN")) {
        ASSERT_FALSE(IsPlaying("BackgroundMusic")) << "at " << engine_->Time();
        engine_->RunFrame();
    }
    engine_->RunFrame();
    EXPECT_EQ(Playing(), std::vector<std::string>{"BackgroundMusic"});

    // Back while a voice and its subtitle run: Home has its one music and no line on screen,
    // and the music queued behind that voice does not come as a second one.
    ASSERT_EQ(Script("card " + std::to_string(a) + " lost\ncard " + std::to_string(a) +
                     " found\nwait 0.2\n"),
              0);
    ASSERT_TRUE(IsPlaying("WrongAnswer-EN"));
    ASSERT_FALSE(TextOf(kSubtitle).empty());
    ASSERT_EQ(Script("tap Canvas/panelButtons/btnBack\nwait-until scene Home 10\n"), 0);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(Playing(), std::vector<std::string>{"BackgroundMusic"})
            << "at " << engine_->Time();
        EXPECT_EQ(TextOf(kSubtitle), "");
        engine_->RunFor(1.0);
    }
}

TEST_F(HomeTest, PuzzleInfoStopsTheMusicAndLeavingBringsItBack) {
    ReachHome();
    ASSERT_EQ(Script("call GUIManager.BtnAction btnPuzzle\nwait 0.5\n"), 0);
    EXPECT_FALSE(IsPlaying("BackgroundMusic"));
    EXPECT_TRUE(Playing().empty());
    ASSERT_EQ(Script("call GUIManager.BtnBack\nwait 0.5\n"), 0);
    EXPECT_TRUE(IsPlaying("BackgroundMusic"));
    EXPECT_TRUE(Active("Canvas/Panel_Home"));
}

TEST_F(HomeTest, ActivityButtonLoadsAfterHalfASecondBehindTheBar) {
    ReachHome();
    engine_->Scenes().SetNodesPerFrame(1);
    auto* fill = engine_->FindPath("Canvas/Panel_Loading/Track/Fill")->GetComponent<zv::Image>();
    fill->SetFillAmount(0.7f);
    ASSERT_EQ(Script("call GUIManager.BtnAction btnStartNumber\n"), 0);
    EXPECT_EQ(fill->GetFillAmount(), 0.0f);
    EXPECT_TRUE(Active("Canvas/Panel_Loading"));
    ASSERT_EQ(Script("wait 0.4\n"), 0);
    EXPECT_EQ(gui->async, nullptr);
    ASSERT_EQ(Script("wait-until scene Numbers 10\n"), 0);
    ASSERT_EQ(Script("tap Canvas/panelButtons/btnBack\nwait-until scene Home 10\n"), 0);
}

// In each activity the back key does what its Back button does: back to the home menu.
TEST_F(HomeTest, TheBackKeyInAnActivityPressesItsBackButton) {
    ReachHome();
    for (const char* scene : {"Numbers", "Account", "Puzzle"}) {
        SCOPED_TRACE(scene);
        ASSERT_EQ(Script(std::string("call GUIManager.BtnAction btnStart") +
                         (std::string(scene) == "Numbers" ? "Number" : scene) +
                         "\nwait-until scene " + scene + " 10\nwait 0.5\n"),
                  0);
        ASSERT_EQ(Script("key back\nwait-until scene Home 10\nwait 0.5\n"), 0);
        EXPECT_TRUE(Active("Canvas/Panel_Home"));
        EXPECT_FALSE(Active("Canvas/Panel_Exit"));  // one press, not also the menu's own
    }
}

TEST_F(HomeTest, SettingsVolumeToggleAndLanguageQuestions) {
    ReachHome();
    EXPECT_FLOAT_EQ(zv::Prefs::GetFloat("Volume", -1), 1.0f);  // stored at the first start
    EXPECT_EQ(TextOf("Canvas/Panel_Settings/txtVolume"), "100%");
    ASSERT_EQ(Script("tap Canvas/Panel_Home/btnSetting\nwait 0.5\n"), 0);
    ASSERT_EQ(Script("slide Canvas/Panel_Settings/VolumeSlider 0.333\n"), 0);
    EXPECT_EQ(TextOf("Canvas/Panel_Settings/txtVolume"), "34%");
    EXPECT_NEAR(zv::Prefs::GetFloat("Volume", -1), 0.333f, 1e-6);
    // The same language asks nothing; another asks, and cancel puts it back and stores nothing.
    ASSERT_EQ(Script("select Canvas/Panel_Settings/LanguageDropdown 0\n"), 0);
    EXPECT_FALSE(Active("Canvas/Panel_Settings/dialogBox"));
    ASSERT_EQ(Script("select Canvas/Panel_Settings/LanguageDropdown 5\n"), 0);
    EXPECT_TRUE(Active("Canvas/Panel_Settings/dialogBox"));
    EXPECT_NE(TextOf("Canvas/Panel_Settings/dialogBox/Question").find("русского"),
              std::string::npos);
    ASSERT_EQ(Script("tap Canvas/Panel_Settings/dialogBox/btnNo\n"), 0);
    EXPECT_FALSE(Active("Canvas/Panel_Settings/dialogBox"));
    EXPECT_EQ(zv::Prefs::GetString("CurrentLanguage", ""), "EN");
    EXPECT_EQ(zv::Prefs::GetInt("isLanguage", 0), 1);
    // The subtitle switch: absent shows off; two quick presses end where the last one left it.
    EXPECT_FALSE(zv::Prefs::HasKey("IsSubtitleOn"));
    EXPECT_TRUE(Active("Canvas/Panel_Settings/SubtitleToggle/Off"));
    ASSERT_EQ(Script("call ToggleHandler.OnTogglechange\n"), 0);
    EXPECT_EQ(zv::Prefs::GetInt("IsSubtitleOn", -1), 1);
    ASSERT_EQ(Script("call ToggleHandler.OnTogglechange\nwait 0.7\n"), 0);
    EXPECT_EQ(zv::Prefs::GetInt("IsSubtitleOn", -1), 0);
    EXPECT_TRUE(Active("Canvas/Panel_Settings/SubtitleToggle/Off"));
    EXPECT_NEAR(engine_->FindPath("Canvas/Panel_Settings/SubtitleToggle/Knob")->LocalPosition().x,
                -30, 0.5);
}

// Where a language has no subtitles the switch is drawn faded with a note beside it, and a tap
// still sets it (the setting serves the languages that have them).
class SubtitleSwitchTest : public HomeTest, public ::testing::WithParamInterface<int> {};

TEST_P(SubtitleSwitchTest, FadedWithANoteWhereThereAreNoSubtitlesAndStillSwitches) {
    ReachHome(GetParam());
    const bool hasSubtitles = GetParam() == 0;  // English has them; French and Arabic do not
    ASSERT_EQ(Script("tap Canvas/Panel_Home/btnSetting\nwait 0.5\n"), 0);
    const zv::Node* toggle = engine_->FindPath("Canvas/Panel_Settings/SubtitleToggle");
    float alpha = -1;
    for (const auto& q : services_->Ui().DrawList())
        if (q.source == toggle) alpha = q.color.a;
    EXPECT_NEAR(alpha, hasSubtitles ? 1.0f : 0.45f, 0.01f);
    EXPECT_EQ(Glyphs("Canvas/Panel_Settings/SubtitleNote").empty(), hasSubtitles);
    ASSERT_EQ(Script("tap Canvas/Panel_Settings/SubtitleToggle\nwait 0.5\n"), 0);
    EXPECT_EQ(zv::Prefs::GetInt("IsSubtitleOn", -1), 1);
}
INSTANTIATE_TEST_SUITE_P(
    Languages, SubtitleSwitchTest, ::testing::Values(0, 2, 4), [](const auto& p) {
        return std::string(p.param == 0 ? "English" : p.param == 2 ? "French" : "Arabic");
    });

TEST_F(HomeTest, LanguageSwitchDownloadsInstallsAndRebuildsHome) {
    ReachHome();
    UsePackServer("ru", zv::test::FaultSpec::Throttle(400000));
    ASSERT_EQ(Script("tap Canvas/Panel_Home/btnSetting\nwait 0.5\n"
                     "select Canvas/Panel_Settings/LanguageDropdown 5\n" CONFIRM_DOWNLOAD
                     "wait-until active Canvas/Panel_Settings/AssetDownloadBar 5\n"),
              0);
    EXPECT_TRUE(GUIManager::Instance->disableBack);
    ASSERT_EQ(Script("key back\n"), 0);
    EXPECT_TRUE(zv::Log::Contains("Block"));
    ASSERT_EQ(Script("wait-until active Canvas/Panel_Home 30\n"), 0);
    // Rebuilt in Russian: a new home controller, the new labels, one catalogue.
    ExpectSwitchedTo("RU", "Привет!");
    EXPECT_FALSE(GUIManager::Instance->disableBack);
}

TEST_F(HomeTest, ConnectionTestFollowsThePackSource) {
    // The packs built with the app: an offline run switches language without any network.
    ReachHome();
    zv::SetForceOffline(true);
    ReachHome(std::nullopt);
    ASSERT_EQ(Script("tap Canvas/Panel_Home/btnSetting\nwait 0.5\n"
                     "select Canvas/Panel_Settings/LanguageDropdown 2\n" CONFIRM_DOWNLOAD),
              0);
    ExpectSwitchedTo("FR", "Bonjour !");
    EXPECT_FALSE(zv::Log::Contains("No Intrnet"));
    zv::SetForceOffline(false);

    // A pack server that cannot be reached: the test asks it and says there is no connection,
    // on a panel whose own button does not stack a second Back over the settings' one.
    zivrel::RunSettings::Current().packServer = zv::test::TestHttpServer::RefusedUrl("/x").substr(
        0, zv::test::TestHttpServer::RefusedUrl("/x").size() - 2);
    ASSERT_EQ(Script("tap Canvas/Panel_Home/btnSetting\nwait 0.5\n"
                     "select Canvas/Panel_Settings/LanguageDropdown 3\n" CONFIRM_DOWNLOAD
                     "wait-until active Canvas/Panel_Settings/panelError 10\n"),
              0);
    EXPECT_TRUE(zv::Log::Contains("No Intrnet"));
    const auto buttons = VisibleButtons();
    EXPECT_EQ(std::count(buttons.begin(), buttons.end(), "Retour"), 1);
    EXPECT_EQ(std::count(buttons.begin(), buttons.end(), "D'accord"), 1);
    ASSERT_EQ(Script("tap Canvas/Panel_Settings/panelError/btnOk\nwait 0.5\n"), 0);
    EXPECT_FALSE(Active("Canvas/Panel_Settings/panelError"));
    EXPECT_EQ(zv::Prefs::GetString("CurrentLanguage", ""), "FR");

    // A pack server that answers: the test asks it, then the pack comes from it.
    zv::test::TestHttpServer& server = UsePackServer("sp", {});
    ASSERT_EQ(Script("select Canvas/Panel_Settings/LanguageDropdown 3\n" CONFIRM_DOWNLOAD), 0);
    auto spanish = [&] { return zv::Prefs::GetString("CurrentLanguage", "") == "SP"; };
    EXPECT_TRUE(engine_->RunUntil(spanish, 30));
    EXPECT_GE(server.Hits("/sp_audio.0"), 2);  // the test, then the download
}

TEST_F(HomeTest, TheLanguageCannotBeChosenAgainWhileAPackIsOnItsWay) {
    ReachHome();
    UsePackServer("fr", zv::test::FaultSpec::Throttle(300000));
    const std::string dropdown = "Canvas/Panel_Settings/LanguageDropdown";
    // How the dropdown is drawn, and whether a tap on it opens its list.
    auto drawn = [&] {
        for (const auto& q : zv::UiSystem::Current()->DrawList())
            if (q.source == engine_->FindPath(dropdown)) return q.color;
        return glm::vec4(0.0f);
    };
    auto opensOnTap = [&] {
        EXPECT_EQ(Script("tap " + dropdown + "\n"), 0);
        const bool open = zv::UiSystem::Current()->OpenDropdown() != nullptr;
        zv::UiSystem::Current()->SetOpenDropdown(nullptr);
        return open;
    };
    ASSERT_EQ(Script("tap Canvas/Panel_Home/btnSetting\nwait 0.5\n"), 0);
    const glm::vec4 usable = drawn();
    ASSERT_EQ(Script("select " + dropdown +
                     " 2\n" CONFIRM_DOWNLOAD
                     "wait-until active Canvas/Panel_Settings/AssetDownloadBar 5\n"),
              0);
    EXPECT_FALSE(opensOnTap());
    EXPECT_FALSE(Active("Canvas/Panel_Settings/dialogBox"));
    EXPECT_LT(drawn().a, usable.a) << "the dropdown looks as usable as before";

    // The one switch completes whole: French labels, the French catalogue alone, and the
    // dropdown usable again.
    ExpectSwitchedTo("FR", "Bonjour !");
    ASSERT_EQ(Script("tap Canvas/Panel_Home/btnSetting\nwait 0.5\n"), 0);
    EXPECT_TRUE(opensOnTap());
    EXPECT_EQ(drawn(), usable);
}

// A switch whose pack keeps failing goes on trying without end; the language can still be
// chosen again, and the new choice takes the failing attempt's place.
TEST_F(HomeTest, AFailingSwitchLeavesTheLanguageChoiceOpen) {
    ReachHome();
    UsePackServer("sp", zv::test::FaultSpec::DropAfter(4096));
    ASSERT_EQ(Script("tap Canvas/Panel_Home/btnSetting\nwait 0.5\n"
                     "select Canvas/Panel_Settings/LanguageDropdown 3\n" CONFIRM_DOWNLOAD
                     "wait-until active Canvas/Panel_Settings/panelError 10\n"),
              0);
    // It goes on trying, and its error shows once: it would cover the panel for as long as
    // the server fails.
    ASSERT_EQ(Script("wait 6\n"), 0);
    EXPECT_TRUE(zivrel::AssetDownloader::Instance->Installing());
    EXPECT_GT(server_->Hits("/sp_audio.0"), 2);
    EXPECT_FALSE(Active("Canvas/Panel_Settings/panelError"));
    ASSERT_EQ(Script("select Canvas/Panel_Settings/LanguageDropdown 2\n" CONFIRM_DOWNLOAD), 0);
    ExpectSwitchedTo("FR", "Bonjour !");
}

// A switch confirmed in settings, then the child goes to play: the switch goes on through the
// activity. A pack that comes during it is installed once the menu is back, which is then built
// in the new language; one still on its way shows in settings and completes there.
TEST_F(HomeTest, ASwitchGoesOnThroughAnActivity) {
    struct Case {
        const char* name;
        double stallSeconds;
        bool packComesDuringTheActivity;
    };
    for (const Case c : {Case{"during", 4.0, true}, Case{"after", 6.0, false}}) {
        SCOPED_TRACE(c.name);
        engine_.reset();
        services_.reset();
        folders_ = std::make_unique<TestFolders>("home");
        dir_ = folders_->Dir();
        zivrel::RunSettings::Current().packServer.clear();
        ReachHome();
        UsePackServer("sp", zv::test::FaultSpec::StallAfter(200000, c.stallSeconds));
        ASSERT_EQ(Script("tap Canvas/Panel_Home/btnSetting\nwait 0.5\n"
                         "select Canvas/Panel_Settings/LanguageDropdown 3\n" CONFIRM_DOWNLOAD
                         "wait-until active Canvas/Panel_Settings/AssetDownloadBar 5\n"
                         "tap Canvas/Panel_Settings/btnBack\nwait 0.5\n"
                         "tap Canvas/Panel_Home/btnNumber\nwait 0.5\n"
                         "tap Canvas/Panel_NumberInfo/btnStart\nwait-until scene Numbers 10\n"),
                  0);
        const fs::path pack = dir_ / "data" / "SoundAssets" / "sp_audio.0";
        if (c.packComesDuringTheActivity) {
            ASSERT_TRUE(engine_->RunUntil([&] { return fs::exists(pack); }, 30));
            engine_->RunFor(1.0);
            EXPECT_EQ(zv::Prefs::GetString("CurrentLanguage", ""), "EN");  // the activity's own
        }
        ASSERT_EQ(Script("tap Canvas/panelButtons/btnBack\nwait-until scene Home 10\n"), 0);
        if (!c.packComesDuringTheActivity) {
            // Still on its way: settings shows it, and waits for it.
            ASSERT_FALSE(fs::exists(pack)) << "the pack came too early for this case";
            ASSERT_EQ(Script("tap Canvas/Panel_Home/btnSetting\nwait 0.5\n"), 0);
            EXPECT_TRUE(Active("Canvas/Panel_Settings/AssetDownloadBar"));
        }
        ExpectSwitchedTo("SP", "¡Hola!");
        EXPECT_FALSE(GUIManager::Instance->disableBack);
        EXPECT_FALSE(Active("Canvas/Panel_Settings/AssetDownloadBar"));
        EXPECT_EQ(TextOf("Canvas/Panel_Settings/LanguageDropdown/Caption"), "Español");
    }
}

TEST_F(HomeTest, LeavingSettingsBeforeTheInstallEndsOpensHomeAndKeepsTheTable) {
    ReachHome();
    UsePackServer("fr", zv::test::FaultSpec::Throttle(300000));
    ASSERT_EQ(Script("call GUIManager.BtnAction btnSetting\n"
                     "select Canvas/Panel_Settings/LanguageDropdown 2\n"
                     "call GUIManager.isDownloadingStart true\n"
                     "tap Canvas/Panel_Settings/btnBack\n"),
              0);
    EXPECT_EQ(GUIManager::Instance->_currentScreen, ScreenName::Panel_Home);
    auto switched = [&] { return zv::Prefs::GetString("CurrentLanguage", "") == "FR"; };
    ASSERT_TRUE(engine_->RunUntil(switched, 30));
    engine_->RunFor(0.5);
    EXPECT_EQ(engine_->ActiveScene()->Name(), "Home");
    EXPECT_TRUE(Active("Canvas/Panel_Home"));
    EXPECT_EQ(zivrel::LocalizationManager::instance->GetLocalizedValue("home_title"), "Hello!");
    std::string name;
    EXPECT_EQ(Catalogues(&name), 1u);
    EXPECT_EQ(name.rfind("FR", 0), 0u);
}

TEST_F(HomeTest, FailedDownloadInHomeShowsTheErrorPanelForAWhile) {
    ReachHome();
    zivrel::RunSettings::Current().packServer = zv::test::TestHttpServer::RefusedUrl("/x").substr(
        0, zv::test::TestHttpServer::RefusedUrl("/x").size() - 2);
    gui->lastChangeLanguage = "SP";
    ASSERT_EQ(Script("call GUIManager.BtnAction btnSetting\n"), 0);
    if (auto* dl = zivrel::AssetDownloader::Instance) dl->Load("SP");
    ASSERT_EQ(Script("wait 0.5\n"), 0);
    EXPECT_TRUE(Active("Canvas/Panel_Settings/panelError"));
    EXPECT_FALSE(Active("Canvas/Panel_Settings/AssetDownloadBar"));
    // It goes after its four seconds. The failed pack is fetched again and again, and a later
    // failure, arriving from the download's worker whenever that runs, may show it anew: so
    // wait for it to go rather than look at one moment.
    const double shownAt = engine_->Time();
    EXPECT_TRUE(engine_->RunUntil([&] { return !Active("Canvas/Panel_Settings/panelError"); }, 6));
    EXPECT_GE(engine_->Time() - shownAt, 3.0);
    // Offline with no stored pack: the confirmation ends on the no-connection panel. (A new
    // start: while the failed pack is fetched again the dropdown cannot be used.)
    ReachHome(std::nullopt);
    zv::SetForceOffline(true);
    ASSERT_EQ(Script("call GUIManager.BtnAction btnSetting\n"
                     "select Canvas/Panel_Settings/LanguageDropdown 4\n"
                     "call GUIManager.isDownloadingStart true\nwait 0.5\n"),
              0);
    // The connection test answers from a worker: under a sanitizer it may take longer.
    engine_->RunUntil(
        [&] {
            return zv::Log::Contains("No Intrnet") && Active("Canvas/Panel_Settings/panelError");
        },
        10);
    EXPECT_TRUE(zv::Log::Contains("No Intrnet"));
    EXPECT_TRUE(Active("Canvas/Panel_Settings/panelError"));
    zv::SetForceOffline(false);
}

TEST_F(HomeTest, SlowConnectionTestKeepsTheFramesComingAndEndsAtItsTimeout) {
    using Clock = std::chrono::steady_clock;
    zv::test::TestHttpServer server;
    server.Serve("/", "late");
    server.SetFault("/", zv::test::FaultSpec::StallBeforeHeaders(10.0));
    ASSERT_TRUE(server.Start());
    ReachHome();
    zivrel::RunSettings::Current().connectionTestUrl = server.Url("/");
    gui->connectionTimeout = 1.0f;
    ASSERT_EQ(Script("call GUIManager.BtnAction btnSetting\n"
                     "select Canvas/Panel_Settings/LanguageDropdown 2\n"),
              0);
    const auto frames = engine_->FrameCount();
    const auto start = Clock::now();
    ASSERT_EQ(Script(CONFIRM_DOWNLOAD), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(500)) << "the tap waited";
    EXPECT_TRUE(Active("Canvas/Panel_Settings/dialogBox"));  // the question waits for the answer
    ASSERT_EQ(Script("wait-until active Canvas/Panel_Settings/panelError 10\n"), 0);
    const auto elapsed = Clock::now() - start;
    EXPECT_GE(elapsed, std::chrono::milliseconds(900));
    EXPECT_LT(elapsed, std::chrono::seconds(5));
    EXPECT_GT(engine_->FrameCount() - frames, 20) << "frames stopped while the test waited";
    EXPECT_TRUE(zv::Log::Contains("No Intrnet"));
    EXPECT_FALSE(Active("Canvas/Panel_Settings/dialogBox"));
    EXPECT_EQ(zv::Prefs::GetString("CurrentLanguage", ""), "EN");

    // Cancelled while the test waits: nothing follows once it would have ended.
    zv::Log::ClearHistory();
    engine_->FindPath("Canvas/Panel_Settings/panelError")->SetActive(false);
    ASSERT_EQ(
        Script("select Canvas/Panel_Settings/LanguageDropdown 3\n" CONFIRM_DOWNLOAD "wait 0.2\n"
               "tap Canvas/Panel_Settings/dialogBox/btnNo\nwait 2\n"),
        0);
    EXPECT_FALSE(zv::Log::Contains("No Intrnet"));
    EXPECT_FALSE(zv::Log::Contains("Downloding language"));
    EXPECT_FALSE(Active("Canvas/Panel_Settings/dialogBox"));
    EXPECT_FALSE(Active("Canvas/Panel_Settings/AssetDownloadBar"));
    EXPECT_EQ(zv::Prefs::GetString("CurrentLanguage", ""), "EN");
}

// Subtitle lines, the longest of the script among them, wrap inside the screen at a desktop's,
// an old tablet's (4:3) and a wide phone's size, in every language that has subtitles.
class SubtitleLayoutTest : public HomeTest, public ::testing::WithParamInterface<int> {};

TEST_P(SubtitleLayoutTest, EveryLineLiesInsideTheScreen) {
    ReachHome(GetParam());
    TurnSubtitlesOn();
    const std::string code = GUIManager::_CurrentLanguage();
    auto* subtitles = zivrel::SubTitleManager::Instance;
    std::string longest;
    std::size_t longestSize = 0;
    for (const auto& [key, lines] : subtitles->lines) {
        auto* item = zv::Audio::FindItem(key);
        if (!item || item->Variants().size() > 1) continue;  // a key named by its clip
        for (const auto& line : lines)
            if (line.size() > longestSize) longest = key, longestSize = line.size();
    }
    ASSERT_FALSE(longest.empty());
    const std::pair<int, int> sizes[] = {{1280, 720}, {1024, 768}, {2340, 1080}};
    for (auto [w, h] : sizes) {
        zv::Screen::SetSize(w, h);
        for (const std::string& id : {longest, "NumberInfo-" + code, "AccountInfo-" + code}) {
            zivrel::PlayNarration(id);
            const std::size_t count = subtitles->GetText(subtitles->currentAudioKey).size();
            for (std::size_t k = 0; k < count; ++k) {
                engine_->RunFrame();
                const auto glyphs = Glyphs(kSubtitle);
                ASSERT_FALSE(glyphs.empty()) << id << " line " << k;
                for (const auto& g : glyphs)
                    ASSERT_TRUE(g.min.x >= 0 && g.max.x <= w && g.min.y >= 0 && g.max.y <= h)
                        << w << "x" << h << " " << id << " line " << k << ": \""
                        << TextOf(kSubtitle) << "\" has a glyph at x " << g.min.x << ".." << g.max.x
                        << ", y " << g.min.y << ".." << g.max.y;
                engine_->RunFor(subtitles->clipLength);
            }
        }
    }
    zv::Screen::SetSize(1280, 720);
}

std::vector<int> SubtitledLanguages() {
    std::vector<int> indices;
    const auto& rows = zivrel::languages::Table();
    for (std::size_t i = 0; i < rows.size(); ++i)
        if (rows[i].subtitles) indices.push_back(static_cast<int>(i));
    return indices;
}

INSTANTIATE_TEST_SUITE_P(Languages, SubtitleLayoutTest, ::testing::ValuesIn(SubtitledLanguages()),
                         [](const auto& p) { return *zivrel::languages::CodeOf(p.param); });

// The settings question in the right-to-left languages: a question that wraps reads from its
// top line down, each line from the right edge of its box.
TEST_F(HomeTest, RightToLeftQuestionsWrapFromTheirFirstWordsDown) {
    ReachHome();
    ASSERT_EQ(Script("tap Canvas/Panel_Home/btnSetting\nwait 0.5\n"), 0);
    const std::string question = "Canvas/Panel_Settings/dialogBox/Question";
    struct Case {
        int index;
        std::size_t minLines;
        std::string first, last;
    };
    const Case cases[] = {{1, 2, "האם", "עברית"}, {4, 1, "هل", "العربية"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.first);
        ASSERT_EQ(Script("select Canvas/Panel_Settings/LanguageDropdown " +
                         std::to_string(c.index) + "\nwait 0.1\n"),
                  0);
        auto* t = engine_->FindPath(question)->GetComponent<zv::Text>();
        const auto& lines = t->LaidOutLines();
        ASSERT_GE(lines.size(), c.minLines);
        const std::u32string shown = zv::DecodeUtf8(t->GetText());
        auto line = [&](std::size_t i) {
            return zv::EncodeUtf8(shown.substr(lines[i].begin, lines[i].end - lines[i].begin));
        };
        zv::ShapeOptions o;
        o.easternDigits = true;
        EXPECT_NE(line(0).find(zv::ShapeArabic(c.first, o)), std::string::npos) << line(0);
        EXPECT_NE(line(lines.size() - 1).find(zv::ShapeArabic(c.last, o)), std::string::npos);
        const float box = services_->Ui().ScreenRectOf(engine_->FindPath(question))->Size().x;
        for (const auto& l : lines) EXPECT_NEAR(l.x + l.width, box, 1.0f) << "right-aligned";
        ASSERT_EQ(Script("tap Canvas/Panel_Settings/dialogBox/btnNo\n"), 0);
    }
}

// Both language lists at the size of a laptop, of an old 4:3 screen and of a wide phone: the
// open list lies on the screen, and every language is chosen by tapping it, scrolling the
// list with the finger where it does not show whole.
class LanguageListsTest : public HomeTest, public ::testing::WithParamInterface<glm::ivec2> {
  protected:
    void TearDown() override {
        HomeTest::TearDown();
        zv::Screen::SetSize(1280, 720);
    }
    void ExpectListOnScreen(const std::string& dropdown) {
        ASSERT_EQ(Script("tap " + dropdown + "\n"), 0);
        auto list = services_->Ui().DropdownListRect();
        ASSERT_TRUE(list.has_value()) << dropdown;
        EXPECT_GE(list->min.x, 0.0f);
        EXPECT_GE(list->min.y, 0.0f);
        EXPECT_LE(list->max.x, static_cast<float>(GetParam().x));
        EXPECT_LE(list->max.y, static_cast<float>(GetParam().y));
    }
};

TEST_P(LanguageListsTest, EveryLanguageIsChosenByTappingIt) {
    zv::Screen::SetSize(GetParam().x, GetParam().y);
    engine_ = std::make_unique<zv::Engine>();
    services_ = std::make_unique<zv::AppServices>(*engine_, zv::AppServicesOptions{});
    ASSERT_TRUE(engine_->Scenes().Load("Startup"));
    engine_->RunFrame();
    ASSERT_EQ(Script("call Loader.BtnAR\nwait 0.5\n"), 0);
    const std::string first = "Canvas/panelLanguage/languageDropdown";
    const auto codes = zivrel::languages::Codes();
    const int last = static_cast<int>(codes.size()) - 1;
    for (int i = last; i >= 0; --i) {
        ExpectListOnScreen(first);
        ASSERT_EQ(Script("select " + first + " " + std::to_string(i) + "\n"), 0) << i;
        EXPECT_EQ(zv::Prefs::GetString("CurrentLanguage", ""), codes[static_cast<std::size_t>(i)]);
    }
    ASSERT_EQ(Script("call Loader.BtnStart\nwait-until scene Home 30\nwait 0.5\n"
                     "tap Canvas/Panel_Home/btnSetting\nwait 0.5\n"),
              0);
    const std::string settings = "Canvas/Panel_Settings/LanguageDropdown";
    for (int i = last; i >= 1; --i) {
        ExpectListOnScreen(settings);
        ASSERT_EQ(Script("select " + settings + " " + std::to_string(i) + "\n"), 0) << i;
        EXPECT_TRUE(Active("Canvas/Panel_Settings/dialogBox"));
        EXPECT_EQ(GUIManager::Instance->lastChangeLanguage, codes[static_cast<std::size_t>(i)]);
        ASSERT_EQ(Script("tap Canvas/Panel_Settings/dialogBox/btnNo\n"), 0);
    }
}

INSTANTIATE_TEST_SUITE_P(Screens, LanguageListsTest,
                         ::testing::Values(glm::ivec2(1280, 720), glm::ivec2(1024, 768),
                                           glm::ivec2(2340, 1080)),
                         [](const auto& p) {
                             return std::to_string(p.param.x) + "x" + std::to_string(p.param.y);
                         });

TEST(HomeLayout, EveryLabelFitsItsBoxInEveryLanguage) {
    TestFolders folders("layout");
    zv::Engine engine;
    zv::AppServices services(engine, zv::AppServicesOptions{});
    for (const std::string& code : zivrel::languages::Codes()) {
        zv::Prefs::SetString("CurrentLanguage", code);
        for (const char* scene : {"Startup", "Home"}) {
            ASSERT_TRUE(engine.Scenes().Load(scene));
            engine.RunFrame();
            zivrel::LocalizationManager::instance->setLocalization();
            // Every panel shown at once, so every label is laid out.
            for (auto* s : engine.LiveScenes())
                for (auto& r : s->Roots()) r->Walk([](zv::Node& n) { n.SetActive(true); });
            engine.RunFrames(2);
            int checked = 0;
            for (auto* label : engine.FindComponents<zivrel::LocalizedText>()) {
                auto* t = label->node().GetComponent<zv::Text>();
                ASSERT_NE(t, nullptr);
                ++checked;
                EXPECT_FALSE(t->Overflows()) << code << " " << scene << ": " << label->node().Path()
                                             << " \"" << t->GetText() << "\"";
                EXPECT_NE(t->GetText(), "Localized text not found")
                    << code << " " << label->node().Path();
            }
            EXPECT_GT(checked, 5) << scene;
        }
    }
}
