// The app renders through Mesa's software rasteriser while a fence it completes is held open
// (FenceSignalDelay.c) and freed memory is filled with a pattern: with rasterising threads the
// late unlock of a freed fence wrote into freed memory (a hang on the pattern, or malloc
// crashing later elsewhere); drawing on the app's own thread leaves nothing to race.
#include <gtest/gtest.h>

#include "AppRun.h"
#include "EngineFixture.h"

using crashtest::Home;
using crashtest::RunApp;
using crashtest::RunResult;
using crashtest::RunSpec;

TEST(FenceTest, RenderingSurvivesAFenceCompletedLate) {
#ifdef ZV_SANITIZED
    GTEST_SKIP() << "the sanitizers' allocator neither fills freed memory nor lets it be reused";
#endif
    TestFolders dir("fence");
    Home home{dir.Dir()};
    RunSpec spec;
    // Start-up, Home and the settings slider: the path where the crash was seen without a quiz.
    spec.script = ZV_FIRST_RUN_TO_HOME "tap Canvas/Panel_Home/btnSetting\nwait 0.3\n";
    for (int k = 0; k < 40; ++k)
        spec.script +=
            "call GUIManager.SetSlider 0." + std::to_string(10 + 2 * k) + "\nwait 0.02\n";
    spec.extraEnv = {std::string("LD_PRELOAD=") + ZV_FENCE_DELAY_LIB, "MALLOC_PERTURB_=165",
                     "MALLOC_CHECK_=3"};
    const char* asan = std::getenv("ASAN_OPTIONS");
    spec.extraEnv.push_back(std::string("ASAN_OPTIONS=") + (asan ? asan : "") +
                            ":verify_asan_link_order=0:detect_leaks=0");
    spec.timeout = std::chrono::seconds(120);
    const RunResult r = RunApp(home, spec);
    ASSERT_TRUE(r.Finished()) << "exit " << r.exitCode << ", signal " << r.signal
                              << (r.timedOut ? ", hung" : "") << "\n"
                              << r.output;
    const auto log = crashtest::ReadText(home.Data() / "zivrel.log").value_or("");
    if (log.find("llvmpipe") == std::string::npos)
        GTEST_SKIP() << "the app did not render with llvmpipe";
}
