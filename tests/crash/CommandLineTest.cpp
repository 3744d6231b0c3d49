// The real app's command line: a stop asked for while a script runs, the demo tour given the
// user's folders, numbers out of range.
#include <sys/stat.h>

#include <csignal>
#include <fstream>

#include <gtest/gtest.h>

#include "AppRun.h"
#include "EngineFixture.h"

namespace fs = std::filesystem;
using namespace crashtest;

TEST(CommandLine, SigtermEndsAScriptAtTheNextFrame) {
    // The stop flag was read only by the plain frame loop: a script's wait went on to its end.
    for (int sig : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(sig);
        TestFolders dir("stop");
        Home home{dir.Dir()};
        RunSpec spec;
        spec.script = "call Loader.BtnAR\nwait 0.2\ncall Loader.BtnStart\nwait 600\n";
        spec.mark = home.Pack("en");  // the app is well into the script
        spec.killFromMark = true;
        spec.killAfter = std::chrono::milliseconds(300);
        spec.killSignal = sig;
        spec.timeout = std::chrono::seconds(60);
        const RunResult r = RunApp(home, spec);
        ASSERT_TRUE(r.killed) << "exit " << r.exitCode << "\n" << r.output;
        EXPECT_FALSE(r.timedOut) << r.output;
        EXPECT_EQ(r.exitCode, 128 + sig) << r.output;
        EXPECT_NE(r.output.find("zivrel: script stopped by signal " + std::to_string(sig)),
                  std::string::npos)
            << r.output;
        EXPECT_LT(r.seconds - r.markSeconds, 10.0);
        // It stopped in good order: the preferences the run wrote are there.
        EXPECT_TRUE(fs::exists(home.Prefs()));
    }
}

TEST(CommandLine, TheTourLeavesFoldersItIsGivenAsTheyWere) {
    // --tour with --config-dir removed that folder whole: run.sh passed a user's flags on.
    TestFolders dir("tour");
    Home home{dir.Dir()};
    const fs::path mine = home.root / "my-config";
    fs::create_directories(mine);
    std::ofstream(mine / "notes.txt") << "mine";
    std::ofstream(mine / "prefs.json") << R"({"CurrentLanguage": "RU", "isLanguage": 0})";
    const fs::path tour = home.root / "tour";
    RunSpec spec;
    spec.extraArgs = {"--tour", "--tour-dir", tour.string(), "--config-dir", mine.string()};
    spec.timeout = std::chrono::seconds(180);
    RunResult r = RunApp(home, spec, "given");
    EXPECT_TRUE(r.Finished()) << r.output;
    EXPECT_EQ(ReadText(mine / "notes.txt").value_or(""), "mine");
    EXPECT_TRUE(fs::exists(mine / "prefs.json"));
    EXPECT_TRUE(fs::exists(tour / "07-exit.png"));

    // In its own folders it shows a first run every time: only its own preferences go.
    spec.extraArgs = {"--tour", "--tour-dir", tour.string()};
    for (const char* name : {"own-1", "own-2"}) {
        fs::remove(tour / "02-language.png");
        r = RunApp(home, spec, name);
        EXPECT_TRUE(r.Finished()) << name << "\n" << r.output;
        EXPECT_TRUE(fs::exists(tour / "02-language.png")) << name;
        EXPECT_TRUE(fs::exists(tour / "config" / "prefs.json")) << name;
    }
}

TEST(CommandLine, NumbersOutOfRangeAreRefusedWithTheFlag) {
    TestFolders dir("flags");
    Home home{dir.Dir()};
    for (const char* flags : {"--width 1e10", "--height -5", "--seed -1", "--seed 1e300",
                              "--seconds nan", "--width 640x"}) {
        SCOPED_TRACE(flags);
        RunSpec spec;
        const std::string f = flags;
        spec.extraArgs = {f.substr(0, f.find(' ')), f.substr(f.find(' ') + 1)};
        const RunResult r = RunApp(home, spec, "flags");
        EXPECT_EQ(r.exitCode, 2) << r.output;
        EXPECT_NE(r.output.find(spec.extraArgs[0] + " needs a number from"), std::string::npos)
            << r.output;
    }
}

TEST(CommandLine, TheAppsOwnFilesAndFoldersAreTheUsersAlone) {
    // A first run to the home menu, then a photo: every file of the app's is owner-only.
    TestFolders dir("own-files");
    Home home{dir.Dir()};
    RunSpec spec;
    spec.script = ZV_FIRST_RUN_TO_HOME
        "tap Canvas/Panel_Home/btnNumber\nwait 1\ntap Canvas/Panel_NumberInfo/btnStart\n"
        "wait-until scene Numbers 30\nwait 1\ncall ShareHandler.BtnScreenShot\nwait 1.5\n";
    const mode_t umask = ::umask(022);
    const RunResult r = RunApp(home, spec);
    ::umask(umask);
    ASSERT_TRUE(r.Finished()) << r.output;
    auto mode = [](const fs::path& p) {
        struct stat st {};
        EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
        return st.st_mode & 0777;
    };
    for (const fs::path& d : {home.Data(), home.Data() / "SoundAssets", home.Config()})
        EXPECT_EQ(mode(d), 0700u) << d;
    for (const fs::path& f : {home.Pack("en"), home.Prefs(), home.Data() / "zivrel.log",
                              home.Data() / "screenShot.png"})
        EXPECT_EQ(mode(f), 0600u) << f;
}
