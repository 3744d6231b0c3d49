#pragma once
// Bilinear shrinking of grey images for the feature pyramid: pixel centres placed as cv::resize
// places them, weights in steps of 1/256. Faster than cv::resize's exact mode, whose fixed-point
// code has no vector path for non-integer factors.
#include <opencv2/core.hpp>

#include "platform/tracker/FrameFeatures.h"

namespace zv {

// `src` CV_8UC1, at least 2x2; `size` no larger than it in either direction. Every path gives
// the same pixels.
void ShrinkBilinear(const cv::Mat& src, cv::Mat& dst, cv::Size size,
                    SimdPath path = FastestSimdPath());

}  // namespace zv
