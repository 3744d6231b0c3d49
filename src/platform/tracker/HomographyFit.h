#pragma once
// Robust card -> frame homography for the tracker's verification. RANSAC over four-pair
// samples, each solved directly (an 8 x 8 elimination instead of an eigen decomposition),
// scored on flat arrays; then a least-squares fit on the inliers, recounted, and fitted once
// more when the recount found more. The verification calls this several times per card, on a
// few dozen to a few hundred pairs, so the per-sample cost is what matters.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace zv {

struct HomographyFitSettings {
    double threshold = 5.0;  // frame pixels
    int maxIterations = 800;
    // Samples are cheap here: a high confidence finds the best consensus on small cards with
    // few matches more often.
    double confidence = 0.999;
};

// Scratch space, kept by the caller so repeated fits allocate nothing.
struct HomographyFitBuffers {
    std::vector<float> sx, sy, dx, dy;
    std::vector<cv::Point2f> src, dst;
    std::vector<std::uint8_t> trial;
};

// Fits dst ~ H(src), card pixels to frame pixels; a card is never seen mirrored, so samples
// that would mirror it are skipped. Returns the number of inliers (0: no homography) and sets
// h and mask (one flag per pair). The same pairs always give the same answer.
int FitHomography(const std::vector<cv::Point2f>& src, const std::vector<cv::Point2f>& dst,
                  const HomographyFitSettings& settings, cv::Matx33d& h,
                  std::vector<std::uint8_t>& mask, HomographyFitBuffers& buffers);

// The homography through four pairs; false when they are degenerate or mirror the points.
bool HomographyFromFour(const cv::Point2f* src, const cv::Point2f* dst, cv::Matx33d& h);

}  // namespace zv
