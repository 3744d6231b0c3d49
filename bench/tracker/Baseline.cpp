/*
 * Finds known cards in a picture by matching ORB features, with nothing carried over between
 * frames. The constructor extracts features once from each readable PNG of the deck. Detect then
 * extracts them from the frame, matches them against each card in turn, and projects the card's
 * outline through the fitted homography to get its corners.
 */
#include "Baseline.h"

#include <algorithm>
#include <filesystem>

#include <opencv2/calib3d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace fs = std::filesystem;

namespace zv::eval {

BaselineDetector::BaselineDetector(const std::string& deckFolder) : orb_(cv::ORB::create()) {
    std::vector<fs::path> files;
    std::error_code ec;
    // With the error code, a missing folder gives an empty range and no cards instead of an
    // exception.
    for (auto& e : fs::directory_iterator(deckFolder, ec))
        if (e.path().extension() == ".png") files.push_back(e.path());
    std::sort(files.begin(), files.end());
    for (auto& f : files) {
        cv::Mat gray = cv::imread(f.string(), cv::IMREAD_GRAYSCALE);
        if (gray.empty()) continue;
        Card c;
        c.name = f.stem().string();
        c.size = gray.size();
        orb_->detectAndCompute(gray, cv::noArray(), c.keypoints, c.descriptors);
        if (!c.descriptors.empty()) cards_.push_back(std::move(c));
    }
}

std::vector<BaselineFound> BaselineDetector::Detect(const cv::Mat& bgr) {
    cv::Mat gray;
    cv::cvtColor(bgr, gray, cv::COLOR_BGR2GRAY);
    std::vector<cv::KeyPoint> kps;
    cv::Mat desc;
    orb_->detectAndCompute(gray, cv::noArray(), kps, desc);
    std::vector<BaselineFound> found;
    if (desc.rows < 10) return found;
    for (auto& c : cards_) {
        std::vector<std::vector<cv::DMatch>> knn;
        matcher_.knnMatch(desc, c.descriptors, knn, 2);
        std::vector<cv::Point2f> src, dst;
        // Keeps a match only when it clearly beats the runner-up: distances 30 and 50 pass (30 <
        // 37.5), 45 and 50 do not. A card with a single descriptor yields one neighbour, hence the
        // size check.
        for (auto& m : knn)
            if (m.size() == 2 && m[0].distance < 0.75f * m[1].distance) {
                src.push_back(c.keypoints[m[0].trainIdx].pt);
                dst.push_back(kps[m[0].queryIdx].pt);
            }
        if (src.size() < 10) continue;
        std::vector<uchar> inliers;
        // Maps card image pixels to frame pixels; pairs more than 5 pixels off are outliers.
        cv::Mat h = cv::findHomography(src, dst, cv::RANSAC, 5.0, inliers);
        if (h.empty() || cv::countNonZero(inliers) < 10) continue;
        std::vector<cv::Point2f> box = {{0, 0},
                                        {float(c.size.width), 0},
                                        {float(c.size.width), float(c.size.height)},
                                        {0, float(c.size.height)}},
                                 out;
        cv::perspectiveTransform(box, out, h);
        BaselineFound f;
        f.name = c.name;
        std::copy(out.begin(), out.end(), f.corners.begin());
        found.push_back(f);
    }
    return found;
}

}  // namespace zv::eval
