/*
 * Checks the four-pair homography solver and the robust fit against one known card-to-frame
 * matrix. Point pairs are made by mapping card positions through that matrix, then spoiled by
 * mirroring, repetition, noise or scatter. Results are judged by where they send points, so the
 * free scale of a homography does not matter.
 */
#include <cmath>
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "platform/tracker/HomographyFit.h"

namespace zv {
namespace {

// A card 600 x 800 seen small, turned and tilted, as the tracker sees one.
const cv::Matx33d kTruth(0.42, -0.11, 180.0, 0.08, 0.38, 90.0, 1.1e-4, -2.3e-4, 1.0);

// Dividing by the third coordinate gives the perspective: with kTruth, (600, 800) has v = (344,
// 442, 0.882) and lands near (390, 501).
cv::Point2f Apply(const cv::Matx33d& h, cv::Point2f p) {
    const cv::Vec3d v = h * cv::Vec3d(p.x, p.y, 1.0);
    return {static_cast<float>(v[0] / v[2]), static_cast<float>(v[1] / v[2])};
}

// Takes the worst, not the mean, over a 7 x 9 grid including the card's edges, so an error at one
// corner cannot be averaged away.
double MaxDistance(const cv::Matx33d& a, const cv::Matx33d& b) {
    double worst = 0;
    for (float y = 0; y <= 800; y += 100)
        for (float x = 0; x <= 600; x += 100) {
            const cv::Point2f d = Apply(a, {x, y}) - Apply(b, {x, y});
            worst = std::max(worst, std::hypot(double(d.x), double(d.y)));
        }
    return worst;
}

TEST(HomographyFit, FourPairsGiveTheirHomographyUnlessDegenerateOrMirrored) {
    const cv::Point2f card[4] = {{10, 20}, {590, 40}, {560, 780}, {30, 700}};
    cv::Point2f frame[4];
    for (int i = 0; i < 4; ++i) frame[i] = Apply(kTruth, card[i]);
    cv::Matx33d h;
    ASSERT_TRUE(HomographyFromFour(card, frame, h));
    EXPECT_LT(MaxDistance(h, kTruth), 1e-3);

    // Swapping both pairs reverses the winding but keeps a sound quadrilateral, so only the
    // orientation can be the reason for refusal.
    const cv::Point2f mirrored[4] = {frame[1], frame[0], frame[3], frame[2]};
    EXPECT_FALSE(HomographyFromFour(card, mirrored, h));
    const cv::Point2f collinear[4] = {{0, 0}, {100, 100}, {200, 200}, {300, 300}};
    EXPECT_FALSE(HomographyFromFour(collinear, frame, h));
    const cv::Point2f repeated[4] = {frame[0], frame[0], frame[2], frame[3]};
    EXPECT_FALSE(HomographyFromFour(card, repeated, h));
}

TEST(HomographyFit, FindsTheCardAmongOutliersTheSameWayEachTime) {
    // 60 true pairs with half a pixel of noise, 90 pairs scattered over the frame.
    std::vector<cv::Point2f> card, frame;
    std::uint32_t state = 12345;
    auto uniform = [&state](float lo, float hi) {
        state = state * 1664525u + 1013904223u;
        // The shift leaves 24 bits, which a float holds exactly.
        return lo + (hi - lo) * static_cast<float>(state >> 8) / float(1 << 24);
    };
    for (int i = 0; i < 150; ++i) {
        const cv::Point2f c(uniform(0, 600), uniform(0, 800));
        card.push_back(c);
        if (i % 5 < 2)
            frame.push_back(Apply(kTruth, c) +
                            cv::Point2f(uniform(-0.5f, 0.5f), uniform(-0.5f, 0.5f)));
        else
            frame.emplace_back(uniform(0, 640), uniform(0, 480));
    }
    HomographyFitBuffers buffers;
    cv::Matx33d h, again;
    std::vector<std::uint8_t> mask, mask2;
    const int n = FitHomography(card, frame, {3.0, 800, 0.995}, h, mask, buffers);
    EXPECT_LT(MaxDistance(h, kTruth), 0.6);
    int trueFound = 0, falseFound = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        const cv::Point2f d = Apply(kTruth, card[i]) - frame[i];
        // The noise moves a pair by at most 0.71 px, so each of the 60 true pairs counts as near.
        const bool near = std::hypot(d.x, d.y) < 2.0;
        trueFound += near && mask[i];
        falseFound += !near && mask[i];
    }
    EXPECT_EQ(trueFound, 60);
    EXPECT_EQ(n, trueFound + falseFound);
    EXPECT_LE(falseFound, 2);  // a scattered pair can fall near the card by chance

    // Reusing the buffers also shows that what the first fit left in them does not change the
    // second.
    EXPECT_EQ(FitHomography(card, frame, {3.0, 800, 0.995}, again, mask2, buffers), n);
    EXPECT_EQ(mask2, mask);
    EXPECT_EQ(MaxDistance(again, h), 0.0);

    // Too few pairs, or pairs that only a mirror would explain.
    const std::vector<cv::Point2f> three(card.begin(), card.begin() + 3);
    EXPECT_EQ(FitHomography(three, three, {3.0, 800, 0.995}, h, mask, buffers), 0);
    std::vector<cv::Point2f> mirrored;
    for (auto& c : card) mirrored.emplace_back(640 - Apply(kTruth, c).x, Apply(kTruth, c).y);
    EXPECT_EQ(FitHomography(card, mirrored, {3.0, 800, 0.995}, h, mask, buffers), 0);
}

}  // namespace
}  // namespace zv
