#pragma once
// Card outlines: a card's black border is a convex quadrilateral that still shows when the card
// is too small or too blurred for its features to be matched. Found from the frame's edges, the
// corners refined to a fraction of a pixel; the picture inside then has to name the card (the
// tracker's appearance and identity checks), so an outline alone is never a find.
#include <array>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/tracker/EdgeMap.h"

namespace zv {

using Outline = std::array<cv::Point2f, 4>;  // clockwise on screen (y down), any corner first

struct OutlineScratch {
    cv::Mat edges, wide, dark;
    EdgeScratch edgeScratch;
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Vec4i> hierarchy;
    std::vector<cv::Point> polygon, hull;
};

struct OutlineSearch {
    double minEdge = 40;  // shortest side, frame pixels
    // Borders are also looked for as rings darker than around them, when this is above 0: the
    // printed border's width, of the card's width, on a card `cardAspect` times as tall as wide.
    double ringBorder = 0;
    double cardAspect = 4.0 / 3.0;
};

// Outlines found on `level` (the frame shrunk by `scale`, or the frame itself at 1), in frame
// pixels, longest perimeter first; a non-empty CV_8U mask of the frame's size keeps only
// centres where it is non-zero. `unsure` (when given) marks each outline that may take in more
// than the card: its picture may point to a card but not name it.
void FindOutlines(const cv::Mat& level, double scale, const cv::Mat& mask,
                  const OutlineSearch& search, std::vector<Outline>& out, OutlineScratch& scratch,
                  std::vector<std::uint8_t>* unsure = nullptr);
// The corners to a fraction of a pixel, on the frame.
void RefineOutline(const cv::Mat& gray, Outline& outline);

}  // namespace zv
