#pragma once
// The tracker's target database: for every card its name, number, image size, a small
// grey thumbnail for appearance checks and multi-scale ORB features in card-image pixels.
// Built from the deck images at build time (zivrel-deck) and loaded by the tracker.
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace zv {

struct CardTarget {
    std::string name;                     // "target1_03", "target2_03", "puzzle"
    int number = 0;                       // 1..10; 0 for the puzzle card
    int edition = 0;                      // 1 or 2; 0 for the puzzle card
    cv::Size imageSize;                   // the card image the corners refer to
    cv::Mat thumbnail;                    // CV_8U, kThumbWidth x kThumbHeight, lightly blurred
    std::vector<cv::KeyPoint> keypoints;  // card-image pixels
    cv::Mat descriptors;                  // CV_8U, one ORB row per keypoint
};

struct CardFeatureSettings {
    int featuresPerCard = 1300;
    int levels = 9;  // down to a card about 60 px wide in the frame
    float scaleFactor = 1.3f;
    int workingWidth = 480;  // card images are resized to this width before extraction
    // Extra views of the card seen at a slant: plain ORB is not affine invariant, so cards
    // far from facing the camera are matched against these. Each ring turns the card by the
    // same angle about `views` axes spread over half a turn.
    struct TiltRing {
        double degrees;
        int views;
        int features;  // per view
        int levels;
    };
    std::vector<TiltRing> tiltRings = {{38, 6, 420, 8}, {55, 8, 560, 8}, {70, 6, 340, 8}};
};

// A grey view of a BGR, BGRA or already grey picture (shared, not copied, when grey).
cv::Mat ToGray(const cv::Mat& image);

class CardDatabase {
  public:
    static constexpr int kThumbWidth = 48;
    static constexpr int kThumbHeight = 64;

    bool AddCard(const std::string& name, const cv::Mat& image,
                 const CardFeatureSettings& settings = {});
    // Every target1_*.png, target2_*.png and puzzle.png of a folder, in name order.
    bool AddFolder(const std::string& folder, const CardFeatureSettings& settings = {});

    bool Save(const std::string& path) const;
    bool Load(const std::string& path);
    // deck/deck.db through the asset roots.
    bool LoadBuiltIn();

    const std::vector<CardTarget>& Cards() const { return cards_; }
    std::vector<CardTarget>& Cards() { return cards_; }
    int Find(const std::string& name) const;
    bool Empty() const { return cards_.empty(); }

    // Thumbnail of a grey image region seen through a card homography (card px -> image px).
    static cv::Mat ThumbnailFromImage(const cv::Mat& gray, const cv::Matx33d& cardToImage,
                                      const cv::Size& cardSize);
    static cv::Mat MakeThumbnail(const cv::Mat& cardGray);

  private:
    std::vector<CardTarget> cards_;
};

// Zero-mean normalised cross-correlation of two same-size CV_8U images, -1..1.
double NormalisedCorrelation(const cv::Mat& a, const cv::Mat& b);

}  // namespace zv
