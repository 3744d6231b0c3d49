#pragma once
// The edge map the card outlines are traced on: 3x3 Sobel gradients (the border replicated),
// their L2 magnitude, thinning across the gradient and hysteresis between two thresholds, the
// same pixels as cv::Canny(gray, edges, low, high, 3, true). One pass over the rows without
// branches, instead of cv::Canny's separate derivative images, thread stripes and per-pixel
// branches, costs a fraction of it.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/tracker/FrameFeatures.h"

namespace zv {

struct EdgeScratch {
    std::vector<std::int32_t> magnitude;  // three rows, zero-padded by one pixel
    std::vector<std::int16_t> smooth, diff, dx, dy;
    std::vector<std::uint8_t> map;  // 0 may be an edge, 1 is none, 2 is an edge
    std::vector<std::uint8_t*> stack;
};

// `gray` CV_8UC1; `edges` becomes CV_8UC1 of its size, 255 on edges. The thresholds are in
// gradient units. Every path gives the same pixels.
void DetectEdges(const cv::Mat& gray, double low, double high, cv::Mat& edges, EdgeScratch& s,
                 SimdPath path = FastestSimdPath());

}  // namespace zv
