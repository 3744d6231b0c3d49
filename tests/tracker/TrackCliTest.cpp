/*
 * Runs the command-line tracker as a separate process on a folder of rendered frames and checks
 * the JSON it prints. The virtual camera supplies both the pictures and the true corners. The same
 * three frames go through normal tracking and detect-only, which must differ once the card is
 * gone.
 */
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <opencv2/imgcodecs.hpp>

#include "ArTestSupport.h"
#include "platform/tracker/VirtualCamera.h"

namespace zv {
namespace {

// Returns an empty list if the command cannot be started, which the caller's line count then
// reports. A line must fit in 4095 characters to stay one entry.
std::vector<std::string> RunLines(const std::string& command) {
    std::vector<std::string> lines;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return lines;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p)) {
        std::string s(buf);
        if (!s.empty() && s.back() == '\n') s.pop_back();
        lines.push_back(s);
    }
    pclose(p);
    return lines;
}

TEST(TrackCli, OneJsonLinePerFrameOfAFolder) {
    const auto dir = test::TempDir("cli");
    VirtualCamera cam(test::DeckDir());
    cam.Open();
    cam.ShowNumber(3);
    std::vector<std::array<cv::Point2f, 4>> truth;
    for (int i = 0; i < 2; ++i) {
        cam.MoveCard("target1_03", -0.1 + 0.1 * i, 0, 15);
        cv::imwrite(dir + "/frame_" + std::to_string(i) + ".png", cam.Render());
        // Corners are copied after each render, since the card moves before the next one.
        truth.push_back(cam.Truth()[0].corners);
    }
    cam.HideAll();
    cv::imwrite(dir + "/frame_2.png", cam.Render());

    for (const char* mode : {"", " --detect-only"}) {
        // Standard error is dropped so that only JSON lines are counted.
        auto lines = RunLines(std::string(ZV_TRACK_CLI) + " --deck " + test::DeckDir() +
                              "/deck.db" + mode + " " + dir + " 2>/dev/null");
        ASSERT_EQ(lines.size(), 3u) << mode;
        for (int i = 0; i < 3; ++i) {
            auto j = nlohmann::json::parse(lines[i]);
            // Frame 0 is paired with itself to keep the index valid; only frame 2 uses the
            // previous line.
            const auto j0prev = nlohmann::json::parse(lines[i > 0 ? i - 1 : 0]);
            EXPECT_EQ(j["frame"], i);
            EXPECT_TRUE(j["ms"].is_number());
            const bool tracking = std::string(mode).empty();
            if (i == 2 && !tracking) {
                EXPECT_TRUE(j["cards"].empty()) << "NO_POSE cards are left out";
                continue;
            }
            ASSERT_EQ(j["cards"].size(), 1u);
            const auto& c = j["cards"][0];
            EXPECT_EQ(c["number"], 3);
            // Indexed by frame: first seen, seen again, then out of view.
            const char* expected[] = {"DETECTED", "TRACKED", "EXTENDED_TRACKED"};
            EXPECT_EQ(c["status"], tracking ? expected[i] : "DETECTED") << mode;
            if (i == 2) {
                // The last pose is held while the card is out of view.
                EXPECT_EQ(c["corners"], j0prev["cards"][0]["corners"]);
                continue;
            }
            ASSERT_EQ(c["corners"].size(), 4u);
            // Smoothing may trail a 30 px jump by a few pixels.
            const double tolerance = tracking && i == 1 ? 6.0 : 3.0;
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(c["corners"][k][0].get<double>(), truth[i][k].x, tolerance);
                EXPECT_NEAR(c["corners"][k][1].get<double>(), truth[i][k].y, tolerance);
            }
        }
    }
}

TEST(TrackCli, BadArgumentsFail) {
    // Only a nonzero status is required, first with no arguments, then with a deck that cannot be
    // opened.
    EXPECT_NE(std::system((std::string(ZV_TRACK_CLI) + " 2>/dev/null").c_str()), 0);
    EXPECT_NE(
        std::system((std::string(ZV_TRACK_CLI) + " --deck /nonexistent.db x 2>/dev/null").c_str()),
        0);
}

}  // namespace
}  // namespace zv
