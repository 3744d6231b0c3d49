#include <algorithm>
#include <set>
#include <utility>

#include <gtest/gtest.h>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>

#include "ArTestSupport.h"
#include "platform/tracker/CardDatabase.h"
#include "platform/tracker/EdgeMap.h"
#include "platform/tracker/FrameFeatures.h"
#include "platform/tracker/ImageShrink.h"
#include "platform/tracker/VirtualCamera.h"

namespace zv {
namespace {

// A camera frame with a card on the desk, a noise image whose width is no multiple of any
// vector width, and flat and saturated images (the score's edge values).
std::vector<cv::Mat> TestImages() {
    VirtualCamera cam(test::DeckDir());
    cam.Open();
    cam.HideAll();
    cam.ShowCard("target1_04");
    CardPlacement p;
    p.distance = cam.DistanceForArea("target1_04", 0.3);
    p.tiltDegrees = 30;
    p.rollDegrees = 20;
    cam.PlaceCard("target1_04", p);
    std::vector<cv::Mat> images{ToGray(cam.Render())};
    cv::Mat noise(61, 97, CV_8U);
    cv::RNG rng(7);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    images.push_back(noise);
    cv::Mat saturated = noise.clone();
    saturated.setTo(255, noise > 128);
    saturated.setTo(0, noise <= 128);
    images.push_back(saturated);
    images.push_back(cv::Mat(50, 70, CV_8U, cv::Scalar(90)));
    return images;
}

TEST(FastCorners, EveryPathFindsTheSameCorners) {
    const auto images = TestImages();
    for (std::size_t i = 0; i < images.size(); ++i) {
        for (int threshold : {0, 12, 40}) {
            std::vector<FastCorner> plain, sse2, avx2;
            DetectFast(images[i], threshold, 3, plain, SimdPath::Plain);
            DetectFast(images[i], threshold, 3, sse2, SimdPath::Sse2);
            DetectFast(images[i], threshold, 3, avx2, SimdPath::Avx2);  // Sse2 without AVX2
            ASSERT_EQ(plain.size(), sse2.size()) << "image " << i << " threshold " << threshold;
            ASSERT_EQ(plain.size(), avx2.size()) << "image " << i << " threshold " << threshold;
            for (std::size_t k = 0; k < plain.size(); ++k) {
                EXPECT_TRUE(plain[k].x == sse2[k].x && plain[k].y == sse2[k].y &&
                            plain[k].score == sse2[k].score);
                EXPECT_TRUE(plain[k].x == avx2[k].x && plain[k].y == avx2[k].y &&
                            plain[k].score == avx2[k].score);
            }
        }
    }
    std::vector<FastCorner> flat;
    DetectFast(images.back(), 0, 3, flat);
    EXPECT_TRUE(flat.empty());
}

// Nearly the corners of OpenCV's FAST-9 (the scores differ, so plateaus may keep another pixel).
TEST(FastCorners, AgreeWithOpenCv) {
    const cv::Mat frame = TestImages()[0];
    constexpr int kBorder = 8, kThreshold = 12;
    auto inside = [&](const cv::KeyPoint& k) {
        return k.pt.x >= kBorder && k.pt.y >= kBorder && k.pt.x < frame.cols - kBorder &&
               k.pt.y < frame.rows - kBorder;
    };
    std::vector<cv::KeyPoint> theirs;
    cv::FAST(frame, theirs, kThreshold, true, cv::FastFeatureDetector::TYPE_9_16);
    std::set<std::pair<int, int>> theirSet;
    for (auto& k : theirs)
        if (inside(k)) theirSet.insert({int(k.pt.x), int(k.pt.y)});
    std::vector<FastCorner> ours;
    DetectFast(frame, kThreshold, kBorder, ours);
    ASSERT_GT(ours.size(), 200u);
    std::size_t shared = 0;
    for (auto& c : ours) shared += theirSet.count({c.x, c.y});
    EXPECT_GE(shared, ours.size() * 9 / 10);
    EXPECT_GE(shared, theirSet.size() * 9 / 10);
    for (auto& c : ours) {
        EXPECT_GT(c.score, kThreshold);
        EXPECT_TRUE(c.x >= kBorder && c.y >= kBorder && c.x < frame.cols - kBorder &&
                    c.y < frame.rows - kBorder);
    }
}

// The pyramid's shrink: every path the same pixels, within one grey level of OpenCV's exact
// bilinear resize; sizes that leave no full vector block, odd factors and no change at all.
TEST(ImageShrink, PathsAgreeAndFollowOpenCvsBilinear) {
    cv::Mat noise(123, 171, CV_8U);
    cv::RNG rng(5);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat smooth;
    cv::GaussianBlur(noise, smooth, cv::Size(5, 5), 1.5);
    const cv::Mat frame = TestImages()[0];
    struct Case {
        cv::Mat src;
        cv::Size size;
        int maxOff;  // grey levels from OpenCV's; noise straight from the generator is steep
    };
    const Case cases[] = {{frame, {492, 369}, 1}, {frame, {379, 284}, 1}, {smooth, {131, 95}, 1},
                          {smooth, {9, 7}, 1},    {noise, {100, 80}, 2},  {smooth, {171, 123}, 0},
                          {smooth, {1, 1}, 1}};
    for (const Case& c : cases) {
        cv::Mat plain, sse2, avx2, theirs;
        ShrinkBilinear(c.src, plain, c.size, SimdPath::Plain);
        ShrinkBilinear(c.src, sse2, c.size, SimdPath::Sse2);
        ShrinkBilinear(c.src, avx2, c.size, SimdPath::Avx2);  // Sse2 without AVX2
        ASSERT_EQ(plain.size(), c.size);
        EXPECT_EQ(cv::norm(plain, sse2, cv::NORM_INF), 0) << c.size;
        EXPECT_EQ(cv::norm(plain, avx2, cv::NORM_INF), 0) << c.size;
        cv::resize(c.src, theirs, c.size, 0, 0, cv::INTER_LINEAR_EXACT);
        EXPECT_LE(cv::norm(plain, theirs, cv::NORM_INF), c.maxOff) << c.size;
    }
}

// The outlines' edge map: cv::Canny's pixels (L2 gradient, 3x3 Sobel) on camera frames, the
// pyramid level the outlines use, noise, hard black-and-white steps, flat images, sizes down
// to one pixel, and thresholds given the wrong way round; every path the same.
TEST(EdgeMap, SamePixelsAsOpenCvsCanny) {
    auto images = TestImages();
    cv::Mat level;
    cv::resize(images[0], level, {378, 284}, 0, 0, cv::INTER_LINEAR);
    images.push_back(level);
    // Hard steps along the axes and a diagonal: two-pixel ridges of equal magnitude, where
    // the thinning's ties decide.
    cv::Mat steps(64, 80, CV_8U, cv::Scalar(0));
    steps(cv::Rect(10, 8, 30, 20)).setTo(255);
    const std::vector<cv::Point> diagonal{{45, 30}, {75, 60}, {45, 60}};
    cv::fillConvexPoly(steps, diagonal, cv::Scalar(255));
    images.push_back(steps);
    images.push_back(images[1](cv::Rect(0, 0, 1, 1)).clone());
    images.push_back(images[1](cv::Rect(3, 5, 2, 7)).clone());
    images.push_back(images[2](cv::Rect(0, 0, 33, 1)).clone());
    EdgeScratch scratch;
    for (std::size_t i = 0; i < images.size(); ++i)
        for (auto [low, high] : {std::pair{40.0, 110.0}, {10.0, 30.0}, {0.0, 0.0}, {110.0, 40.0}}) {
            cv::Mat theirs;
            cv::Canny(images[i], theirs, low, high, 3, true);
            for (SimdPath path : {SimdPath::Plain, SimdPath::Sse2, SimdPath::Avx2}) {
                cv::Mat ours;
                DetectEdges(images[i], low, high, ours, scratch, path);
                ASSERT_EQ(ours.size(), theirs.size());
                EXPECT_EQ(cv::countNonZero(ours != theirs), 0)
                    << "image " << i << " thresholds " << low << ", " << high << " path "
                    << int(path);
            }
        }
    cv::Mat frameEdges;
    DetectEdges(images[0], 40, 110, frameEdges, scratch);
    EXPECT_GT(cv::countNonZero(frameEdges), 1000);  // a card on a desk has edges to compare
}

// Keypoints as cv::ORB makes them: its split over the levels, octave and size per level,
// an angle, a descriptor each, none where the mask is zero.
TEST(FrameFeatures, OrbLikeKeypointsThatHonourTheMask) {
    const cv::Mat frame = TestImages()[0];
    FrameFeatures features;
    std::vector<cv::KeyPoint> kps;
    cv::Mat desc;
    features.DetectAndCompute(frame, cv::Mat(), kps, desc);
    ASSERT_EQ(desc.rows, static_cast<int>(kps.size()));
    EXPECT_EQ(desc.cols, 32);
    int perLevel[3] = {};
    for (auto& k : kps) {
        ASSERT_TRUE(k.octave >= 0 && k.octave < 3);
        ++perLevel[k.octave];
        EXPECT_NEAR(k.size, 31.0 * std::pow(1.3, k.octave), 1e-3);
        EXPECT_TRUE(k.angle >= 0 && k.angle < 360);
    }
    EXPECT_EQ(perLevel[0], 296);  // 700 split as n, n / 1.3, n / 1.3^2
    EXPECT_EQ(perLevel[1], 228);
    EXPECT_EQ(perLevel[2], 176);
    // The angle as cv::ORB measures it, where both found the same point.
    std::vector<cv::KeyPoint> theirs;
    cv::ORB::create(700, 1.3f, 3, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 12)->detect(frame, theirs);
    int same = 0, close = 0;
    for (auto& t : theirs) {
        if (t.octave != 0) continue;
        for (auto& k : kps) {
            if (k.octave != 0 || cv::norm(k.pt - t.pt) > 0.5) continue;
            ++same;
            const float d = std::abs(k.angle - t.angle);
            close += std::min(d, 360 - d) < 3.0f;
        }
    }
    ASSERT_GT(same, 100);
    EXPECT_GE(close, same * 95 / 100);

    cv::Mat mask(frame.size(), CV_8U, cv::Scalar(255));
    const cv::Rect hidden(100, 80, 300, 250);
    mask(hidden).setTo(0);
    features.DetectAndCompute(frame, mask, kps, desc);
    ASSERT_EQ(desc.rows, static_cast<int>(kps.size()));
    ASSERT_GT(kps.size(), 100u);
    for (auto& k : kps) EXPECT_FALSE(hidden.contains(cv::Point(cvRound(k.pt.x), cvRound(k.pt.y))));
}

// Each level is described on its own, yet the descriptors are nearly those cv::ORB gives for
// the same keypoints on its own pyramid: the first level is the same image, the others differ
// from cv::ORB's by a rounding now and then.
TEST(FrameFeatures, DescriptorsAreOrbsForTheSameKeypoints) {
    const cv::Mat frame = TestImages()[0];
    FrameFeatures features;
    std::vector<cv::KeyPoint> kps, detected;
    cv::Mat desc;
    features.DetectAndCompute(frame, cv::Mat(), kps, desc);
    features.Detect(frame, cv::Mat(), detected);
    ASSERT_EQ(kps.size(), detected.size());
    for (std::size_t k = 0; k < kps.size(); ++k)
        EXPECT_TRUE(kps[k].pt == detected[k].pt && kps[k].octave == detected[k].octave &&
                    kps[k].angle == detected[k].angle);
    cv::Mat theirs;
    cv::ORB::create(700, 1.3f, 3, 31, 0, 2, cv::ORB::HARRIS_SCORE, 31, 12)
        ->detectAndCompute(frame, cv::noArray(), detected, theirs, true);
    ASSERT_EQ(detected.size(), kps.size());
    ASSERT_EQ(theirs.rows, desc.rows);
    double shrunkBits = 0;
    int shrunk = 0;
    for (int r = 0; r < desc.rows; ++r) {
        const double bits = cv::norm(desc.row(r), theirs.row(r), cv::NORM_HAMMING);
        if (kps[std::size_t(r)].octave == 0) {
            EXPECT_EQ(bits, 0) << r;
        } else {
            shrunkBits += bits;
            ++shrunk;
        }
    }
    ASSERT_GT(shrunk, 100);
    EXPECT_LT(shrunkBits / shrunk, 2.0);  // of 256
}

// The corner measure and the angle have vector paths too: every path gives the same keypoints,
// also on black-and-white noise, whose gradients are the largest there are.
TEST(FrameFeatures, EveryPathGivesTheSameKeypoints) {
    cv::Mat noise(251, 333, CV_8U);
    cv::RNG rng(11);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 2);
    noise *= 255;
    for (const cv::Mat& image : {TestImages()[0], noise}) {
        std::vector<cv::KeyPoint> expected;
        cv::Mat expectedDesc;
        for (SimdPath path : {SimdPath::Plain, SimdPath::Sse2, SimdPath::Avx2}) {
            FrameFeatures features;
            features.SetPath(path);
            std::vector<cv::KeyPoint> kps;
            cv::Mat desc;
            features.DetectAndCompute(image, cv::Mat(), kps, desc);
            if (path == SimdPath::Plain) {
                ASSERT_GT(kps.size(), 100u);
                expected = kps;
                expectedDesc = desc;
                continue;
            }
            ASSERT_EQ(kps.size(), expected.size());
            for (std::size_t k = 0; k < kps.size(); ++k)
                EXPECT_TRUE(kps[k].pt == expected[k].pt && kps[k].octave == expected[k].octave &&
                            kps[k].response == expected[k].response &&
                            kps[k].angle == expected[k].angle)
                    << k;
            EXPECT_EQ(cv::norm(desc, expectedDesc, cv::NORM_HAMMING), 0);
        }
    }
}

}  // namespace
}  // namespace zv
