#pragma once
// Card outlines: a card's black border is a convex quadrilateral that still shows when the card
// is too small or too blurred for its features to be matched. Found from the frame's edges, the
// corners refined to a fraction of a pixel; the picture inside then has to name the card (the
// tracker's appearance and identity checks), so an outline alone is never a find.
#include <array>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/tracker/EdgeMap.h"

namespace zv {

using Outline = std::array<cv::Point2f, 4>;  // clockwise on screen (y down), any corner first

struct OutlineScratch {
    cv::Mat edges, wide;
    EdgeScratch edgeScratch;
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Point> polygon, hull;
};

// Outlines found on `level` (the frame shrunk by `scale`, or the frame itself at 1) whose
// shortest side is at least `minEdge` frame pixels, in frame pixels, longest perimeter first;
// a non-empty CV_8U mask of the frame's size keeps only centres where it is non-zero.
void FindOutlines(const cv::Mat& level, double scale, const cv::Mat& mask, double minEdge,
                  std::vector<Outline>& out, OutlineScratch& scratch);
// The corners to a fraction of a pixel, on the frame.
void RefineOutline(const cv::Mat& gray, Outline& outline);

}  // namespace zv
