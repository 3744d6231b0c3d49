#pragma once
// The extended evaluation set, drawn by a renderer of its own rather than by the virtual
// camera, so the tracker cannot lean on how that one draws a card: cards lying on a table under
// a pinhole camera of random field of view, each frame through one of several image pipelines
// (supersampled, direct nearest / cubic / Lanczos sampling of a pre-shrunk card, mip levels),
// printed-paper tones, cards and hands over other cards, hand shadows, light falloff and colour
// casts, optics blur (Gaussian, disc, motion along any direction), sensor noise that grows with
// the signal, an optional Bayer mosaic, gamma and JPEG. 640 x 480 and 1280 x 720 frames, card
// sizes by the shortest edge of their quadrilateral, and a panning sequence of four cards.
#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace zv::eval {

struct TableParams {
    std::uint64_t seed = 20261225;
    cv::Size size{640, 480};
    // Card sizes and every pixel figure are in 640 x 480 units; 2 draws the same cards at twice
    // the pixel size (1280 x 720 frames).
    double pixelScale = 1.0;
    double minEdge = 60, maxEdge = 240;  // shortest edge of the card's quadrilateral
    double maxTiltDegrees = 60;
    int maxCards = 4;
    double overlapChance = 0.35;  // frames whose cards may lie over each other
    double handChance = 0.3;      // frames with a hand over a card
    double maxCover = 0.30;       // of a card, by cards above it or by the hand
};

struct TableCard {
    std::string name;
    std::array<cv::Point2f, 4>
        corners;              // frame pixels: top-left, top-right, bottom-right, bottom-left
    double shortestEdge = 0;  // frame pixels / pixelScale
    double tilt = 0;          // degrees from facing the camera
    double covered = 0;       // fraction hidden by cards above it and by hands
};

struct TableFrame {
    cv::Mat image;
    std::vector<TableCard> cards;  // empty for card-free frames
    std::string look;              // how it was drawn, for --verbose
};

class TableScene {
  public:
    TableScene(const std::string& deckFolder, TableParams params = {});
    bool Ok() const { return !cards_.empty(); }
    const TableParams& Params() const { return params_; }

    // 1 to maxCards cards, drawn anew for each index.
    TableFrame CardFrame(int index);
    // No deck card: backgrounds, hands, and look-alike cards that are not in the deck.
    TableFrame EmptyFrame(int index);
    // Four cards on a table while the camera pans and tilts at a hand's speed with motion
    // blur, 30 frames a second.
    std::vector<TableFrame> PanningSequence(int frames);

  private:
    struct Look;
    struct Hand {
        std::vector<std::vector<cv::Point2f>> parts;  // convex pieces, frame pixels
        cv::Vec3d colour;
        cv::Point2f shadowOffset;
    };
    struct Placed {
        std::string name;
        std::array<cv::Point2f, 4> corners;
        double tilt = 0;
    };
    cv::Mat Background(cv::RNG& rng, int kind) const;
    Look DrawLook(cv::RNG& rng, bool sequence) const;
    cv::Mat Render(const cv::Mat& background, const std::vector<Placed>& cards,
                   const std::vector<Hand>& hands, const std::vector<cv::Mat>& extraCards,
                   const std::vector<std::array<cv::Point2f, 4>>& extraCorners, const Look& look,
                   cv::RNG& rng) const;
    Hand MakeHand(cv::RNG& rng, const std::array<cv::Point2f, 4>& target, double depth,
                  double angle, double scale) const;
    const cv::Mat& Printed(const std::string& name, const Look& look) const;
    std::vector<TableCard> Truth(const std::vector<Placed>& cards,
                                 const std::vector<Hand>& hands) const;

    TableParams params_;
    std::map<std::string, cv::Mat> cards_;  // BGR card images
    std::vector<std::string> names_;
    mutable std::map<std::string, cv::Mat> printed_;  // this frame's printed look of a card
};

}  // namespace zv::eval
