// The real app started on preferences a person, a power cut or another program left behind:
// each start gets on (to the language screen or to Home) and what it writes back holds the
// app's keys only.
#include <fstream>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "AppRun.h"
#include "EngineFixture.h"

namespace fs = std::filesystem;
using namespace crashtest;
using nlohmann::json;

namespace {

std::string Nested(int depth) {
    return std::string(static_cast<std::size_t>(depth), '[') +
           std::string(static_cast<std::size_t>(depth), ']');
}

struct Case {
    const char* name;
    std::string prefs;       // empty: prefs.json is a link to /dev/zero
    bool installed;          // a Hebrew pack is in place, as after an earlier run
    const char* warning;     // on stderr
    const char* volumeText;  // the settings panel's label; nullptr: not looked at
    float volume;            // stored afterwards
};

void PrintTo(const Case& c, std::ostream* os) {
    *os << c.name;
}

class StoredStateTest : public ::testing::TestWithParam<Case> {};

TEST_P(StoredStateTest, StartsAndWritesBackOnlyTheAppsKeys) {
    const Case& c = GetParam();
    TestFolders dir("crash-prefs");
    Home home{dir.Dir()};
    fs::create_directories(home.Config());
    if (c.prefs.empty())
        fs::create_symlink("/dev/zero", home.Prefs());
    else
        std::ofstream(home.Prefs()) << c.prefs;
    if (c.installed) {
        fs::create_directories(home.Pack("hb").parent_path());
        std::ofstream(home.Pack("hb"), std::ios::binary) << BuiltPack("HB");
    }
    const fs::path dump = home.root / "dump.json";
    RunSpec spec;
    spec.script = std::string("call Loader.BtnAR\n") +
                  (c.installed ? ""
                               : "select Canvas/panelLanguage/languageDropdown 1\n"
                                 "call Loader.BtnStart\n") +
                  "wait-until scene Home 60\ntap Canvas/Panel_Home/btnSetting\nwait 0.3\n" +
                  "dump " + dump.string() + "\n";
    spec.timeout = std::chrono::seconds(120);
    const RunResult r = RunApp(home, spec);
    ASSERT_TRUE(r.Finished()) << "exit " << r.exitCode << ", signal " << r.signal << "\n"
                              << r.output;
    EXPECT_NE(r.output.find(c.warning), std::string::npos) << r.output;

    const json d = json::parse(ReadText(dump).value_or("{}"));
    if (c.volumeText) {
        std::string shown = "(no label)";
        for (auto& o : d["objects"])
            if (o["path"] == "Canvas/Panel_Settings/txtVolume") shown = o.value("text", "");
        EXPECT_EQ(shown, c.volumeText);
    }
    const std::string text = ReadText(home.Prefs()).value_or("");
    EXPECT_LT(text.size(), 200u) << text;
    const json stored = json::parse(text);
    for (auto it = stored.begin(); it != stored.end(); ++it)
        EXPECT_TRUE(it.key() == "CurrentLanguage" || it.key() == "isLanguage" ||
                    it.key() == "Volume" || it.key() == "IsSubtitleOn")
            << it.key();
    EXPECT_EQ(stored.value("CurrentLanguage", ""), "HB");
    EXPECT_EQ(stored.value("isLanguage", 0), 1);
    EXPECT_FLOAT_EQ(stored.value("Volume", -1.0f), c.volume);
}

const std::string kHebrew = R"({"CurrentLanguage": "HB", "isLanguage": 1, )";

INSTANTIATE_TEST_SUITE_P(
    Prefs, StoredStateTest,
    ::testing::Values(
        // Kept and written back, these crashed every start or grew the file to hundreds of
        // megabytes; the link was read until memory ran out.
        Case{"NestedAHundredThousandDeep", kHebrew + "\"x\": " + Nested(100'000) + "}", false,
             "larger than 65536 bytes", nullptr, 1.0f},
        Case{"NestedTwentyThousandDeep",
             kHebrew + "\"Volume\": 0.25, \"x\": " + Nested(20'000) + "}", true,
             "ignored keys unknown or of the wrong type: \"x\"", "25%", 0.25f},
        Case{"LinkToDevZero", "", false, "not a regular file", nullptr, 1.0f},
        // A volume the slider cannot hold is the nearest it can.
        Case{"VolumeFifty", kHebrew + "\"Volume\": 50}", true, "", "100%", 1.0f},
        Case{"VolumeBelowZero", kHebrew + "\"Volume\": -3.5}", true, "", "0%", 0.0f},
        Case{"VolumeBeyondAFloat", kHebrew + "\"Volume\": 1e308}", true,
             "ignored keys unknown or of the wrong type: \"Volume\"", "100%", 1.0f}),
    [](const auto& p) { return std::string(p.param.name); });

}  // namespace
