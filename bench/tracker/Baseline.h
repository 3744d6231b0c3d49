#pragma once
// The textbook detector the tracker is compared with: ORB on the frame, brute-force kNN
// against every card, ratio test, RANSAC homography, every frame from scratch.
#include <array>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

namespace zv::eval {

struct BaselineFound {
    std::string name;
    std::array<cv::Point2f, 4> corners;
};

class BaselineDetector {
  public:
    explicit BaselineDetector(const std::string& deckFolder);
    std::vector<BaselineFound> Detect(const cv::Mat& bgr);
    std::size_t CardCount() const { return cards_.size(); }

  private:
    struct Card {
        std::string name;
        cv::Size size;
        std::vector<cv::KeyPoint> keypoints;
        cv::Mat descriptors;
    };
    cv::Ptr<cv::ORB> orb_;
    cv::BFMatcher matcher_{cv::NORM_HAMMING};
    std::vector<Card> cards_;
};

}  // namespace zv::eval
