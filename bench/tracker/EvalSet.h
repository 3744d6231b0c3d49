#pragma once
// The virtual camera's evaluation sequences (a card lying still, one moving across the desk)
// and the backgrounds the evaluation frames are drawn on.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/tracker/VirtualCamera.h"

namespace zv::eval {

// A background of one of four kinds: 0 the virtual camera's wood desk, 1 shapes, lines and
// numbers like the cards' own texture, 2 a page of text, 3 a crop of a desktop photo (when
// Debian's wallpapers are installed; else clutter).
cv::Mat Background(cv::RNG& rng, int kind, cv::Size size);

struct EvalParams {
    std::uint64_t seed = 20261223;
    int width = 640, height = 480;
};

struct EvalCard {
    std::string name;
    std::array<cv::Point2f, 4> corners;
};

struct EvalFrame {
    cv::Mat image;
    std::vector<EvalCard> cards;  // empty for card-free frames
};

class EvalSet {
  public:
    EvalSet(std::string deckFolder, EvalParams params = {});
    // A card lying still (sensor noise only) and one moving smoothly across the desk.
    std::vector<EvalFrame> StillSequence(int frames);
    std::vector<EvalFrame> MovingSequence(int frames);
    const EvalParams& Params() const { return params_; }
    const std::vector<std::string>& Cards() const { return cards_; }

  private:
    VirtualCamera camera_;
    EvalParams params_;
    std::vector<std::string> cards_;
};

}  // namespace zv::eval
