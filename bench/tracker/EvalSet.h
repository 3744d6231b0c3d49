#pragma once
// Synthetic evaluation frames: the deck's cards under random perspective, light, blur, noise,
// occlusion and JPEG loss on varied backgrounds, plus card-free frames and two sequences.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/ar/VirtualCamera.h"

namespace zv::eval {

struct EvalParams {
    std::uint64_t seed = 20261223;
    int width = 640, height = 480;
    double minArea = 0.10, maxArea = 0.60;  // card area as a fraction of the frame
    double maxTiltDegrees = 60;
    double twoCardChance = 0.2;
    double occlusionChance = 0.3, maxOcclusion = 0.30;
    double maxBlurSigma = 1.5, maxMotionBlur = 6, maxNoise = 6;
    double minGain = 0.6, maxGain = 1.3;
    int minJpeg = 40, maxJpeg = 95;
};

struct EvalCard {
    std::string name;
    std::array<cv::Point2f, 4> corners;
    double area = 0, tilt = 0, occluded = 0;
};

struct EvalFrame {
    cv::Mat image;
    std::vector<EvalCard> cards;  // empty for card-free frames
};

class EvalSet {
  public:
    EvalSet(std::string deckFolder, EvalParams params = {});
    EvalFrame Positive(int index);
    EvalFrame Negative(int index);
    // A card lying still (sensor noise only) and one moving smoothly across the desk.
    std::vector<EvalFrame> StillSequence(int frames);
    std::vector<EvalFrame> MovingSequence(int frames);
    const EvalParams& Params() const { return params_; }
    const std::vector<std::string>& Cards() const { return cards_; }

  private:
    cv::Mat Background(cv::RNG& rng, int kind);
    VirtualCamera camera_;
    EvalParams params_;
    std::vector<std::string> cards_;
};

}  // namespace zv::eval
