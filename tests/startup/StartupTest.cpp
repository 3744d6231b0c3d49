// The real start-up scene, headless: first run, later runs, offline, faults of the pack server.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "TestHttpServer.h"
#include "content/AssetDownloader.h"
#include "content/Languages.h"
#include "content/LocalizationManager.h"
#include "content/RunSettings.h"
#include "platform/appkit/AppServices.h"
#include "platform/audio_scene/SoundEngine.h"
#include "platform/automation/Automation.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/net/Reachability.h"
#include "platform/scene/SceneManager.h"
#include "platform/text/ArabicShaper.h"
#include "platform/ui/Image.h"
#include "platform/ui/Text.h"
#include "shell/Loader.h"

namespace fs = std::filesystem;

// Gives a test its own temporary data and config folders and runs the app's engine on the start-up
// scene inside them. Run may be called several times in one test: it replaces the engine and the
// services but keeps the folders, so a later run finds the packs and prefs that an earlier one
// stored. The pack server, the download options and the offline switch are settings of the whole
// process, so SetUp puts them back before a test begins. Tests drive the scene with script text or
// single frames, then look at nodes, prefs, files and the log.
class StartupTest : public ::testing::Test {
  protected:
    void SetUp() override {
        zv::Log::SetStderr(false);
        zv::Log::ClearHistory();
        std::random_device rd;
        // The random number keeps test processes that run side by side out of each other's
        // folders.
        dir_ = fs::temp_directory_path() / ("zivrel-startup-" + std::to_string(rd()));
        zv::Paths::SetDataDir((dir_ / "data").string());
        zv::Paths::SetConfigDir((dir_ / "config").string());
        zv::Prefs::Open((dir_ / "config" / "prefs.json").string());
        zivrel::RunSettings::Current().packServer.clear();
        // These options are changed in place through the returned reference, as the server fault
        // test does with its timeouts. TearDown leaves them alone, so this copy of the defaults is
        // what undoes such a change.
        zivrel::AssetDownloader::PackDownloadOptions() =
            zivrel::AssetDownloader::PackDownloadDefaults();
        zv::SetForceOffline(false);
    }
    void TearDown() override {
        // The engine goes before its folder is deleted, so no running scene still works on those
        // files.
        Stop();
        zv::SetForceOffline(false);
        zivrel::RunSettings::Current().packServer.clear();
        std::error_code ec;
        // With an error code the removal does not throw, and a folder that cannot be deleted does
        // not fail the test.
        fs::remove_all(dir_, ec);
    }
    // A new run of the app on the start-up scene.
    void Run() {
        // The previous run ends completely before the next engine is built, so two engines never
        // exist side by side in a test.
        Stop();
        engine_ = std::make_unique<zv::Engine>();
        services_ = std::make_unique<zv::AppServices>(*engine_, zv::AppServicesOptions{});
        // A fatal assertion in a helper returns from the helper alone; the calling test carries on
        // after it.
        ASSERT_TRUE(engine_->Scenes().Load("Startup"));
        // One frame has passed when Run returns, so a test that looks at a panel straight away
        // sees the scene after its first frame.
        engine_->RunFrame();
    }
    void Stop() {
        // The engine goes first, although the services were built on it; left to themselves, the
        // members would be destroyed the other way round. Resetting an empty pointer does nothing,
        // so Stop may come before the first Run or twice in a row.
        engine_.reset();
        services_.reset();
    }
    // The tests take a result of 0 as a script that ran to its end.
    int Script(const std::string& s) { return zv::Automation::RunText(s); }
    zv::Node* Find(const std::string& path) { return engine_->FindPath(path); }
    // A path that finds no node counts as inactive, so an EXPECT_FALSE on this also holds when the
    // node does not exist.
    bool Active(const std::string& path) {
        zv::Node* n = Find(path);
        return n && n->ActiveInHierarchy();
    }
    std::string Scene() { return engine_->ActiveScene()->Name(); }
    // Counts over all live scenes, not just the active one, so a music catalogue carried over from
    // an earlier scene shows up as a second one. Only root nodes are looked at, and the language
    // prefix does not matter: "EN_AudioController(Clone)" and its counterparts in other languages
    // both match.
    std::size_t Catalogues() {
        std::size_t n = 0;
        for (auto* s : engine_->LiveScenes())
            for (auto& r : s->Roots())
                if (r->name.find("_AudioController(Clone)") != std::string::npos) ++n;
        return n;
    }
    // Where an installed pack is expected: Pack("en") is data/SoundAssets/en_audio.0 under the
    // test's folder.
    std::string Pack(const std::string& code) {
        return (dir_ / "data" / "SoundAssets" / (code + "_audio.0")).string();
    }
    // The result of the search is dereferenced unchecked, so the pack must be among the app's
    // assets.
    static std::string BuiltPack(const std::string& code) {
        return *zv::Paths::FindAsset("packs/" + code + "_audio.0");
    }

    fs::path dir_;
    std::unique_ptr<zv::Engine> engine_;
    std::unique_ptr<zv::AppServices> services_;
};

TEST_F(StartupTest, FirstRunUntouchedGetsEnglishAndReachesHome) {
    Run();
    EXPECT_TRUE(Active("Canvas/Panel_ARInfo"));
    ASSERT_EQ(Script("call Loader.BtnAR\n"), 0);
    EXPECT_TRUE(Active("Canvas/panelLanguage"));
    // The default is already stored while the language panel is open, before the start button is
    // pressed.
    EXPECT_EQ(zv::Prefs::GetString("CurrentLanguage", ""), "EN");
    ASSERT_EQ(Script("call Loader.BtnStart\nwait-until scene Home 30\n"), 0);
    EXPECT_TRUE(fs::exists(Pack("en")));
    // The name with ".part" belongs to an unfinished download; none may stay beside the installed
    // pack.
    EXPECT_FALSE(fs::exists(Pack("en") + ".part"));
    // This flag marks a finished installation; the fault tests expect it to stay 0 until a pack is
    // really usable.
    EXPECT_EQ(zv::Prefs::GetInt("isLanguage", 0), 1);
    EXPECT_EQ(Catalogues(), 1u);
    EXPECT_TRUE(zv::Log::Contains("<color=green> Sucess :</color> File successfully downloaded"));
}

TEST_F(StartupTest, FirstRunChoosingArabicSwitchesTheLabelsAtOnce) {
    Run();
    // Entry 4 of the dropdown stands for AR, as entry 1 does for HB in the damaged prefs test. The
    // start button is not pressed yet, so the checks below see the effect of the selection alone.
    ASSERT_EQ(Script("call Loader.BtnAR\nselect Canvas/panelLanguage/languageDropdown 4\n"), 0);
    EXPECT_EQ(zv::Prefs::GetString("CurrentLanguage", ""), "AR");
    EXPECT_TRUE(zv::Log::Contains("On  Value Chnage :4"));
    auto* title = Find("Canvas/panelLanguage/Title")->GetComponent<zv::Text>();
    // The label holds text already shaped for display, so the expected words go through the same
    // shaper before they are compared.
    EXPECT_EQ(title->GetText(), zv::ShapeArabic("اختاروا لغة"));
    ASSERT_EQ(Script("call Loader.BtnStart\nwait-until scene Home 30\n"), 0);
    EXPECT_TRUE(fs::exists(Pack("ar")));
    EXPECT_EQ(Catalogues(), 1u);
}

TEST_F(StartupTest, LaterRunUsesTheStoredPackOfflineAndNeedsTheNetworkOnceItIsGone) {
    zv::test::TestHttpServer server;
    // The folder that holds the built packs becomes the server's root, so the English pack answers
    // at /en_audio.0.
    server.ServeFolder(fs::path(BuiltPack("en")).parent_path());
    ASSERT_TRUE(server.Start());
    zivrel::RunSettings::Current().packServer = server.BaseUrl();
    Run();
    ASSERT_EQ(Script("call Loader.BtnAR\ncall Loader.BtnStart\nwait-until scene Home 30\n"), 0);
    // From here on a download cannot succeed, so reaching Home must come from the pack that the
    // first run stored.
    zv::SetForceOffline(true);
    Run();
    // No start button this time: with a language installed, the first button alone leads to Home.
    ASSERT_EQ(Script("call Loader.BtnAR\nwait-until scene Home 30\n"), 0);
    EXPECT_TRUE(zv::Log::Contains("start loading assetbundle"));

    // The stored pack gone and its server out of reach: the error panel.
    fs::remove(Pack("en"));
    // The prefs still call the language installed although its file is gone, which is the state
    // this third run has to cope with.
    Run();
    ASSERT_EQ(Script("call Loader.BtnAR\nwait 1\n"), 0);
    EXPECT_TRUE(Active("Canvas/Panel_Error"));
    EXPECT_FALSE(Active("Canvas/panelLoading"));
    EXPECT_EQ(Scene(), "Startup");
}

// The packs built with the app need no network: an offline first run still reaches the menu.
TEST_F(StartupTest, OfflineFirstRunInstallsThePackBuiltWithTheApp) {
    zv::SetForceOffline(true);
    Run();
    // Taps go through the buttons themselves, unlike the direct calls to the loader used in other
    // tests.
    ASSERT_EQ(Script("tap Canvas/Panel_ARInfo/btnAR\nwait 0.5\ntap Canvas/panelLanguage/btnStart\n"
                     "wait-until scene Home 30\n"),
              0);
    EXPECT_FALSE(zv::Log::Contains("Internet Required"));
    EXPECT_TRUE(fs::exists(Pack("en")));
}

TEST_F(StartupTest, UnknownStoredLanguageIsChosenAgainInsteadOfLockingTheUserOut) {
    // An installed pack and prefs whose language code was damaged, on a first and a later run.
    for (const char* code : {"", "XX"})
        for (int installed : {0, 1}) {
            // Names the combination in a failure message, since the same assertions run for four
            // of them.
            SCOPED_TRACE(std::string("code \"") + code + "\", isLanguage " +
                         std::to_string(installed));
            // The log outlives a run, so without this the message of an earlier pass would satisfy
            // the check below.
            zv::Log::ClearHistory();
            fs::create_directories(dir_ / "data" / "SoundAssets");
            // A usable Hebrew pack lies in place, so the language code is the only thing wrong.
            // Overwriting is needed because earlier passes leave the same file behind.
            fs::copy_file(BuiltPack("hb"), Pack("hb"), fs::copy_options::overwrite_existing);
            zv::Prefs::SetString("CurrentLanguage", code);
            zv::Prefs::SetInt("isLanguage", installed);
            // A setting unrelated to the language; it must still be 0.25 at the end, which shows
            // that the repair does not wipe the other prefs.
            zv::Prefs::SetFloat("Volume", 0.25f);
            zv::Prefs::Flush();
            Run();
            ASSERT_EQ(Script("call Loader.BtnAR\nwait 0.5\n"), 0);
            EXPECT_TRUE(zv::Log::Contains("the stored language \"" + std::string(code) +
                                          "\" is unknown; choosing it again"));
            EXPECT_TRUE(Active("Canvas/panelLanguage"));
            // The damaged code has been replaced by the default before the user picks anything.
            EXPECT_EQ(zv::Prefs::GetString("CurrentLanguage"), "EN");
            // Picks something other than the default, so the HB checked below can only come from
            // this choice.
            ASSERT_EQ(Script("select Canvas/panelLanguage/languageDropdown 1\n"
                             "call Loader.BtnStart\nwait-until scene Home 30\n"),
                      0);
            EXPECT_EQ(zv::Prefs::GetString("CurrentLanguage"), "HB");
            EXPECT_FLOAT_EQ(zv::Prefs::GetFloat("Volume", -1), 0.25f);
            EXPECT_EQ(Catalogues(), 1u);
        }
}

TEST_F(StartupTest, ProgressBarMovesOnlyPastFivePercent) {
    Run();
    // Two nodes a frame stretch the load of Home over many frames, so that progress is seen on
    // both sides of 5 %.
    engine_->Scenes().SetNodesPerFrame(2);
    auto* fill = Find("Canvas/panelLoading/progressBar/fill")->GetComponent<zv::Image>();
    ASSERT_EQ(Script("tap Canvas/Panel_ARInfo/btnAR\ntap Canvas/panelLanguage/btnStart\n"), 0);
    // Each frame of the home scene's load: the progress the frame began with, and the bar.
    std::vector<std::pair<float, float>> frames;
    // Negative means not sampled yet; a fill amount read later takes its place once.
    float untouched = -1;
    // The frame limit ends the loop if Home never comes, and the assertion after it then fails.
    for (int i = 0; i < 5000 && Scene() == "Startup"; ++i) {
        // Looked up again for each frame rather than kept, because the loader need not outlive the
        // scene change.
        auto* loader = zivrel::Loader::Instance;
        const float progress = loader && loader->async ? loader->async->Progress() : -1;
        // Taken before the first frame that runs with a load under way, so this is what the bar
        // showed before the load could touch it.
        if (progress >= 0 && untouched < 0) untouched = fill->GetFillAmount();
        // Progress is read before the frame and the bar after it: the bar is drawn from the value
        // the frame began with, and reading both afterwards would compare different moments.
        engine_->RunFrame();
        // The frame that switches scenes is left out, since the bar belongs to the start-up scene
        // and may be gone with it.
        if (progress >= 0 && Scene() == "Startup")
            frames.emplace_back(progress, fill->GetFillAmount());
    }
    ASSERT_EQ(Scene(), "Home");
    // Up to 5 % the bar keeps what it showed (the finished download); past it, the load.
    int low = 0, high = 0, wrong = 0;
    for (auto [progress, shown] : frames) {
        // The limit itself is not past: at 0.05 the bar must still show its old value, while at
        // 0.3 it must show 0.3.
        const bool past = progress > 0.05f;
        (past ? high : low) += 1;
        // An exact comparison of floats is right here, because the bar is expected to hold the
        // very value that was read, not a recomputed one.
        if (shown != (past ? progress : untouched)) {
            // Only the first mismatch is described; the rest are counted, so one fault does not
            // print hundreds of lines.
            if (wrong++ == 0) ADD_FAILURE() << "the bar shows " << shown << " at " << progress;
        }
    }
    EXPECT_EQ(wrong, 0);
    // Without frames on both sides of the limit, the comparison above would pass while checking
    // only half of the rule.
    EXPECT_GT(low, 0);
    EXPECT_GT(high, 0);
}

TEST_F(StartupTest, ServerFaultsShowTheErrorRetryAndReachHomeOnceTheServerIsGood) {
    zv::test::TestHttpServer server;
    server.ServeFolder(fs::path(BuiltPack("en")).parent_path());
    ASSERT_TRUE(server.Start());
    zivrel::RunSettings::Current().packServer = server.BaseUrl();
    auto& limits = zivrel::AssetDownloader::PackDownloadOptions();
    // Short limits let a stalled or slow attempt fail within the three seconds that a case waits.
    limits.stallTimeout = std::chrono::milliseconds(700);
    limits.lowSpeedTime = std::chrono::milliseconds(500);
    // 4 << 20 is 4194304, the number that the log text of the "endless" case repeats.
    limits.maxBytes = 4 << 20;
    // A pack without the catalogue asset: the Hebrew pack served under the English name.
    std::ifstream hb(BuiltPack("hb"), std::ios::binary);
    // The extra parentheses keep this from being read as a function declaration.
    const std::string hebrew((std::istreambuf_iterator<char>(hb)), {});
    std::ifstream en(BuiltPack("en"), std::ios::binary);
    const std::string english((std::istreambuf_iterator<char>(en)), {});
    // One way for the server to misbehave and the traces expected in the log. An empty log or
    // reason skips that check.
    struct Case {
        const char* name;
        std::function<void()> fault;
        const char* log;
        const char* reason = "";  // logged once, however often the attempt fails
    };
    const Case cases[] = {
        {"404", [&] { server.SetFault("/en_audio.0", zv::test::FaultSpec::NotFound()); }, "404"},
        {"500", [&] { server.SetFault("/en_audio.0", zv::test::FaultSpec::ServerError()); }, "500"},
        {"dropped", [&] { server.SetFault("/en_audio.0", zv::test::FaultSpec::DropAfter(1000)); },
         ""},
        {"stalled",
         [&] { server.SetFault("/en_audio.0", zv::test::FaultSpec::StallAfter(2000, 5)); }, ""},
        {"truncated",
         [&] { server.SetFault("/en_audio.0", zv::test::FaultSpec::TruncateAfter(5000)); }, ""},
        {"corrupt", [&] { server.Serve("/en_audio.0", std::string(300000, 'z')); },
         "Failed to load AssetBundle!", "not a sound pack"},
        {"endless", [&] { server.SetFault("/en_audio.0", zv::test::FaultSpec::Endless()); },
         "more than the limit of 4194304 bytes"},
        {"trickle", [&] { server.SetFault("/en_audio.0", zv::test::FaultSpec::Throttle(100)); },
         "too slow"},
        {"length says more",
         [&] { server.SetFault("/en_audio.0", zv::test::FaultSpec::LyingLength(5000)); }, ""},
        // The promised bytes arrive whole, so only the pack's own checks can refuse them.
        {"length says less",
         [&] { server.SetFault("/en_audio.0", zv::test::FaultSpec::LyingLength(-5000)); },
         "Failed to load AssetBundle!"},
        {"no catalogue", [&] { server.Serve("/en_audio.0", hebrew); }, "Failed to load prefabe!",
         "holds no asset \"EN_AudioController\""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // This drops faults but not bodies set with Serve, so the good English pack has to be
        // served again after the "corrupt" and "no catalogue" cases.
        server.ClearFaults();
        server.Serve("/en_audio.0", english);
        // The case before ended with an installed pack and the flag at 1; both must go, or this
        // run would start from the stored pack and never ask the server.
        fs::remove_all(dir_ / "data");
        zv::Prefs::SetInt("isLanguage", 0);
        c.fault();
        // The server counts over its whole life, so the attempts of this case are the difference
        // from here.
        const int hitsBefore = server.Hits("/en_audio.0");
        zv::Log::ClearHistory();
        Run();
        ASSERT_EQ(Script("call Loader.BtnAR\ncall Loader.BtnStart\nwait 3\n"), 0);
        EXPECT_EQ(Scene(), "Startup");
        EXPECT_GT(server.Hits("/en_audio.0") - hitsBefore, 1);  // it keeps trying
        const std::string name = c.name;
        // In these three the transfer itself completes and the pack is refused afterwards, so the
        // panel about the missing network is not asked for.
        if (name != "corrupt" && name != "no catalogue" && name != "length says less") {
            EXPECT_TRUE(Active("Canvas/Panel_Error"));
            EXPECT_EQ(Find("Canvas/Panel_Error/errorText")->GetComponent<zv::Text>()->GetText(),
                      "Internet Required For Downloading Assets !!");
        }
        if (*c.log) {
            EXPECT_TRUE(zv::Log::Contains(c.log));
        }
        if (*c.reason) {
            // More than one attempt has failed by now, yet the reason must stand in the log once:
            // repeats are not logged again.
            EXPECT_EQ(zv::Log::Count(c.reason), 1u);
        }
        EXPECT_EQ(zv::Prefs::GetInt("isLanguage", 0), 0);  // nothing half-done counts as installed
        // The server is mended while the same run goes on. Nothing is tapped or restarted, so Home
        // is reached by the installer's own next attempt.
        server.ClearFaults();
        server.Serve("/en_audio.0", english);
        ASSERT_EQ(Script("wait-until scene Home 30\n"), 0);
        EXPECT_EQ(zv::Prefs::GetInt("isLanguage", 0), 1);
        EXPECT_EQ(Catalogues(), 1u);
    }
}

TEST_F(StartupTest, PartFilesLeftByAnEarlierRunAreRemovedAtStart) {
    // A kill in the middle of a download leaves its part file; only the packs' own go.
    const fs::path folder = dir_ / "data" / "SoundAssets";
    fs::create_directories(folder);
    // Two names belong to packs and one does not; that one must survive, which shows that the
    // clean-up does not go by the extension alone.
    for (const char* name : {"hb_audio.0.part", "ru_audio.0.part", "notes.part"})
        std::ofstream(folder / name) << "half a pack";
    Run();
    EXPECT_FALSE(fs::exists(folder / "hb_audio.0.part"));
    EXPECT_FALSE(fs::exists(folder / "ru_audio.0.part"));
    EXPECT_TRUE(fs::exists(folder / "notes.part"));
    EXPECT_TRUE(zv::Log::Contains("removed a stale "));
}

// "Try again" on the error panel reloads the start-up scene while the installer goes on trying:
// the attempt under way reports into the new scene, its bar and its music.
TEST_F(StartupTest, TryAgainLetsTheRetryingAttemptGoOnInTheNewScene) {
    zv::test::TestHttpServer server;
    server.ServeFolder(fs::path(BuiltPack("en")).parent_path());
    server.SetFault("/en_audio.0", zv::test::FaultSpec::NotFound());
    ASSERT_TRUE(server.Start());
    zivrel::RunSettings::Current().packServer = server.BaseUrl();
    Run();
    // Waits for the error panel, so at least one attempt has already failed before the server is
    // mended.
    ASSERT_EQ(Script("tap Canvas/Panel_ARInfo/btnAR\ntap Canvas/panelLanguage/btnStart\n"
                     "wait-until active Canvas/Panel_Error 10\n"),
              0);
    // The server mends; the attempt after that takes a while.
    server.SetFault("/en_audio.0", zv::test::FaultSpec::Throttle(500000));
    const int hits = server.Hits("/en_audio.0");
    // Goes on until the slowed request has arrived, so that the restart below falls in the middle
    // of a download.
    ASSERT_TRUE(engine_->RunUntil([&] { return server.Hits("/en_audio.0") > hits; }, 10));
    ASSERT_EQ(Script("tap Canvas/Panel_Error/btnRestart\nwait 0.1\n"
                     "tap Canvas/Panel_ARInfo/btnAR\ntap Canvas/panelLanguage/btnStart\n"),
              0);
    // Looked up after the restart, because the node of the same path in the old scene is not the
    // one now on show.
    auto* fill = Find("Canvas/panelLoading/progressBar/fill")->GetComponent<zv::Image>();
    bool barMoved = false, errorAgain = false;
    // The limit is in the engine's time, not the wall clock.
    const double until = engine_->Time() + 60;
    while (Scene() == "Startup" && engine_->Time() < until) {
        // The bar also shows the load of Home later on; frames after the success line do not
        // count, so that movement cannot pass for the download's.
        const bool downloading = !zv::Log::Contains("File successfully downloaded");
        const float f = fill->GetFillAmount();
        // Strictly between empty and full: a bar that jumps from 0 to 1 has not shown progress.
        barMoved = barMoved || (downloading && f > 0.0f && f < 1.0f);
        errorAgain = errorAgain || Active("Canvas/Panel_Error");
        engine_->RunFrame();
    }
    ASSERT_EQ(Scene(), "Home");
    EXPECT_TRUE(barMoved) << "the download bar stayed still";
    EXPECT_FALSE(errorAgain);
    EXPECT_EQ(server.Hits("/en_audio.0"), hits + 1);  // one attempt went on, none was added
    EXPECT_EQ(Catalogues(), 1u);

    // The settings slider still sets the music's volume: what is heard gets quieter.
    std::vector<float> heard;
    zv::SoundEngine::Instance()->Output()->SetCapture([&](const float* stereo, int frames) {
        // Samples are interleaved left and right, so a block of 512 frames holds 1024 floats.
        heard.insert(heard.end(), stereo, stereo + 2 * frames);
    });
    // Over one whole turn of the looping music, so that the tune itself does not count.
    auto* music = zv::Audio::FindItem("BackgroundMusic");
    ASSERT_NE(music, nullptr);
    const double loop = music->Variants()[0].Length();
    // Root mean square of all samples over one loop: 0.5 and -0.5 give sqrt(0.5 / 2) = 0.5. The
    // buffer is emptied first, so two measurements do not mix.
    auto loudness = [&] {
        heard.clear();
        engine_->RunFor(loop);
        double sum = 0;
        for (float v : heard) sum += static_cast<double>(v) * v;
        return heard.empty() ? 0.0 : std::sqrt(sum / static_cast<double>(heard.size()));
    };
    ASSERT_EQ(Script("wait 0.5\ntap Canvas/Panel_Home/btnSetting\nwait 0.5\n"), 0);
    const double full = loudness();
    // Silence would also make the ratio below meaningless, as it divides by this value.
    ASSERT_GT(full, 0.01) << "no music heard";
    ASSERT_EQ(Script("slide Canvas/Panel_Settings/VolumeSlider 0.2\n"), 0);
    // Loudness is measured as amplitude, so a slider at 0.2 should leave about a fifth; 0.15 to
    // 0.25 passes.
    EXPECT_NEAR(loudness() / full, 0.2, 0.05);
    // The capture writes into a local vector by reference, so it is taken off before that vector
    // goes out of scope.
    zv::SoundEngine::Instance()->Output()->SetCapture(nullptr);
}

TEST_F(StartupTest, RefusedConnectionShowsTheErrorAndNothingIsInstalled) {
    zivrel::RunSettings::Current().packServer = zv::test::TestHttpServer::RefusedUrl("/").substr(
        0, zv::test::TestHttpServer::RefusedUrl("/").size() - 1);
    Run();
    ASSERT_EQ(Script("call Loader.BtnAR\ncall Loader.BtnStart\nwait 1\n"), 0);
    EXPECT_TRUE(Active("Canvas/Panel_Error"));
    EXPECT_EQ(zv::Prefs::GetInt("isLanguage", 0), 0);
    EXPECT_FALSE(fs::exists(Pack("en")));
    EXPECT_EQ(Scene(), "Startup");
}

TEST(StartupContent, EveryLabelKeyOfTheScenesIsInEveryTable) {
    // No label may show "Localized text not found" in any language.
    std::vector<std::string> keys;
    // A std::function rather than a plain lambda, because it has to call itself for the children.
    // Keys are tested with contains first, since indexing a const JSON object needs the key to
    // exist.
    std::function<void(const nlohmann::json&)> walk = [&](const nlohmann::json& n) {
        if (n.contains("components"))
            for (auto& c : n["components"])
                if (c["type"] == "LocalizedText") keys.push_back(c["key"].get<std::string>());
        if (n.contains("children"))
            for (auto& ch : n["children"]) walk(ch);
    };
    for (const char* scene : {"Startup", "Home"}) {
        auto path = zv::Paths::FindAsset(std::string("scenes/") + scene + ".json");
        ASSERT_TRUE(path) << scene;
        const auto doc = nlohmann::json::parse(*zv::Paths::ReadFile(*path));
        for (auto& n : doc["nodes"]) walk(n);
    }
    // With no keys the loops below would check nothing and still pass.
    ASSERT_FALSE(keys.empty());
    for (const auto& row : zivrel::languages::Table()) {
        auto path = zv::Paths::FindAsset("resources/" + row.table + ".txt");
        ASSERT_TRUE(path) << row.code;
        const auto table = nlohmann::json::parse(*zv::Paths::ReadFile(*path));
        // An expectation, not an assertion, so one run lists all the missing keys with their
        // language.
        for (auto& k : keys) EXPECT_TRUE(table.contains(k)) << row.code << ": " << k;
    }
}
