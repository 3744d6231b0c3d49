#pragma once
// The tracker's feature extraction: FAST-9 corners on an image pyramid, the best of them by a
// Harris response, oriented by their intensity centroid, described by OpenCV's ORB descriptor.
// Keypoints carry octave, size and angle the way cv::ORB sets them, so they match the card
// database's (made by cv::ORB at build time). The pyramid is built as cv::ORB builds its own
// (each level shrunk from the one before, bilinear, within a grey level of cv::ORB's levels),
// and each level is described on its own, so the descriptors are nearly those cv::ORB gives
// for the same keypoints.
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/features2d.hpp>

namespace zv {

// How the corner detector runs. Every path gives the same corners; Avx2 runs where the CPU
// has it, Sse2 is any x86-64 (elsewhere: the compiler's 16-byte vectors), Plain is scalar.
enum class SimdPath { Plain, Sse2, Avx2 };
SimdPath FastestSimdPath();

struct FastCorner {
    int x, y;
    int score;  // the least margin along its best arc: a corner at every threshold below it
};

// FAST-9 corners of a CV_8U image: 9 contiguous pixels of the radius-3 circle all brighter or
// all darker than the centre by more than `threshold`, kept where their score is a 3x3 maximum,
// at least `border` (>= 3) pixels from every edge. Raster order. `scratch` keeps the score
// image between calls.
void DetectFast(const cv::Mat& gray, int threshold, int border, std::vector<FastCorner>& out,
                SimdPath path = FastestSimdPath(), cv::Mat* scratch = nullptr);

struct FrameFeatureSettings {
    int features = 700;  // over all levels, split geometrically like cv::ORB
    int levels = 3;
    float scaleFactor = 1.3f;
    int fastThreshold = 12;
};

class FrameFeatures {
  public:
    explicit FrameFeatures(const FrameFeatureSettings& settings = {});

    // Keypoints in image pixels; a non-empty CV_8U mask keeps only those where it is non-zero.
    void Detect(const cv::Mat& gray, const cv::Mat& mask, std::vector<cv::KeyPoint>& keypoints);
    // Detect, then one 32-byte descriptor row per keypoint (keypoints may drop out).
    void DetectAndCompute(const cv::Mat& gray, const cv::Mat& mask,
                          std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors);
    void SetPath(SimdPath path) { path_ = path; }
    // The pyramid of the last Detect: level l is the image shrunk by scaleFactor^l.
    const std::vector<cv::Mat>& Pyramid() const { return pyramid_; }

  private:
    // Fills pyramid_ and levelKeypoints_ (in the level's pixels, octave 0).
    void DetectLevels(const cv::Mat& gray, const cv::Mat& mask);
    // Appends level l's keypoints in image pixels, with the level as octave.
    void AppendInImagePixels(std::size_t l, std::vector<cv::KeyPoint>& keypoints) const;

    FrameFeatureSettings settings_;
    SimdPath path_;
    cv::Ptr<cv::ORB> levelDescriptor_;  // one level: blurs and describes just the image given
    std::vector<cv::Mat> pyramid_;
    std::vector<std::vector<cv::KeyPoint>> levelKeypoints_;
    std::vector<cv::Mat> levelDescriptors_;
    std::vector<FastCorner> corners_;
    cv::Mat scores_;
};

}  // namespace zv
