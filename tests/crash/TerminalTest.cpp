// What a start of the real app prints on the terminal: what it is doing, warnings and errors.
// The rest of the log (the whole subtitle script among it) goes to the log file in the data
// folder, where the previous run's log is kept too.
#include <gtest/gtest.h>

#include "AppRun.h"
#include "EngineFixture.h"

using crashtest::Home;
using crashtest::ReadText;
using crashtest::RunApp;
using crashtest::RunResult;
using crashtest::RunSpec;

namespace {

bool Has(const std::string& text, const std::string& needle) {
    return text.find(needle) != std::string::npos;
}

}  // namespace

TEST(Terminal, AStartShowsWhatTheAppDoesAndTheLogKeepsTheDetail) {
    TestFolders dir("terminal");
    Home home{dir.Dir()};
    RunSpec spec;
    // A first run to the home menu, and a warning: the printable deck is missing.
    spec.script = ZV_FIRST_RUN_TO_HOME "call GUIManager.GetMarker\n";
    spec.extraArgs = {"--marker-link", "asset:no-such-deck.pdf"};
    const std::string subtitle = "Let's play with numbers!";  // a line of the subtitle script
    const std::string detail = "Localization Method Called";  // a diagnostic of the start-up

    const RunResult first = RunApp(home, spec, "first");
    ASSERT_TRUE(first.Finished()) << first.output;
    const std::string& out = first.output;
    const auto log = (home.Data() / "zivrel.log").string();
    EXPECT_TRUE(Has(out, "the log is in " + log)) << out;
    EXPECT_TRUE(Has(out, "scene Home")) << out;
    EXPECT_TRUE(Has(out, "warning: the printable card deck is missing")) << out;
    EXPECT_FALSE(Has(out, subtitle)) << out;
    EXPECT_FALSE(Has(out, detail)) << out;
    const std::string firstLog = ReadText(log).value_or("");
    EXPECT_TRUE(Has(firstLog, subtitle));
    EXPECT_TRUE(Has(firstLog, detail));
    EXPECT_TRUE(Has(firstLog, "warning: the printable card deck is missing"));

    // The next start keeps the first run's log beside its own; --verbose shows everything.
    spec.extraArgs.push_back("--verbose");
    const RunResult second = RunApp(home, spec, "second");
    ASSERT_TRUE(second.Finished()) << second.output;
    EXPECT_TRUE(Has(second.output, subtitle));
    EXPECT_TRUE(Has(second.output, detail));
    EXPECT_EQ(ReadText(log + ".1").value_or(""), firstLog);
    EXPECT_TRUE(Has(ReadText(log).value_or(""), subtitle));
}
