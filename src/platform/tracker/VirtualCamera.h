#pragma once
// A camera with no hardware: a desk seen from above with the deck's cards lying on it,
// rendered in software (perspective warp of the card images, light, blur, noise). The app
// binds keys and the mouse to ShowCard/HideCard/MoveCard/DragTo; tests read the true corners.
#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/tracker/CameraSource.h"

namespace zv {

// Where one card lies in front of the camera.
struct CardPlacement {
    double x = 0, y = 0;         // card centre, in frame units: -1..1 left..right, top..bottom
    double distance = 2.0;       // along the optical axis, in card widths
    double tiltDegrees = 0;      // away from facing the camera
    double tiltAxisDegrees = 0;  // direction of the tilt axis within the card plane
    double rollDegrees = 0;      // rotation about the viewing direction
};

struct VirtualCameraEffects {
    double gain = 1.0, bias = 0;  // light
    double lightGradient = 0;     // 0..1, brighter at the top-left, darker bottom-right
    double blurSigma = 0;         // defocus, pixels
    double motionBlurPixels = 0;  // horizontal smear length
    double noiseSigma = 0;        // additive grey-level noise
    int jpegQuality = 0;          // 1..100 re-encodes each frame; 0 keeps it lossless
};

// Something in front of the cards (a hand, a toy), drawn after them and before the effects.
struct VirtualOccluder {
    std::vector<cv::Point> polygon;  // pixels
    cv::Scalar colour{120, 150, 210};
};

struct VirtualCardTruth {
    std::string name;
    int number = 0;
    std::array<cv::Point2f, 4> corners;  // top-left, top-right, bottom-right, bottom-left
    cv::Matx44d pose;                    // engine camera convention (see CardPose.h)
    double areaFraction = 0;             // of the frame
};

class VirtualCamera : public CameraSource {
  public:
    // The deck folder holds the card images (target1_01.png ... puzzle.png); empty means the
    // built-in deck found through the asset roots.
    explicit VirtualCamera(std::string deckFolder = {}, int width = 640, int height = 480,
                           double frameRate = 30.0);

    bool Open() override;
    bool Read(CameraFrame& frame) override;
    void Deinit() override;
    CameraIntrinsics Intrinsics() const override { return intrinsics_; }
    bool RequestFocusMode(FocusMode mode) override;
    double FrameRate() const override { return frameRate_; }
    std::string Describe() const override { return "virtual"; }

    // Cards are named as in the deck: "target1_03", "target2_07", "puzzle".
    std::vector<std::string> CardNames() const;
    bool AddCardImage(const std::string& name, const cv::Mat& image);
    // Key bindings: 1..9, 0 -> card 10 of edition 1; P -> puzzle. Shown cards appear at the
    // centre, facing the camera, unless they were placed before.
    bool ShowCard(const std::string& name);
    bool ShowNumber(int number, int edition = 1);
    void HideCard(const std::string& name);
    void HideAll();
    bool IsShown(const std::string& name) const;
    // Moves a shown card (frame units, tilt in degrees); the other placement values stay.
    bool MoveCard(const std::string& name, double x, double y, double tiltDegrees);
    bool PlaceCard(const std::string& name, const CardPlacement& placement);
    std::optional<CardPlacement> Placement(const std::string& name) const;
    // Mouse drag: the most recently shown card follows the pointer (pixels).
    void DragTo(double pixelX, double pixelY);

    void SetEffects(const VirtualCameraEffects& effects) { effects_ = effects; }
    const VirtualCameraEffects& Effects() const { return effects_; }
    void SetBackground(const cv::Mat& bgr);  // replaces the desk picture
    void SetOccluders(std::vector<VirtualOccluder> occluders) { occluders_ = std::move(occluders); }
    void SetNoiseSeed(std::uint64_t seed) { rng_ = cv::RNG(seed); }

    // Renders the current scene without advancing the frame counter.
    cv::Mat Render();
    // True corners and poses of the cards in the last rendered frame (visible cards only).
    const std::vector<VirtualCardTruth>& Truth() const { return truth_; }
    // Card corners in pixels for a placement, without rendering.
    std::array<cv::Point2f, 4> ProjectCorners(const std::string& name,
                                              const CardPlacement& placement) const;
    // Distance at which the card covers the given fraction of the frame when facing it.
    double DistanceForArea(const std::string& name, double areaFraction) const;

  private:
    struct Card {
        cv::Mat image;
        int number = 0;
        bool shown = false;
        CardPlacement placement;
        int order = 0;
    };
    void LoadDeck();
    cv::Matx33d Rotation(const CardPlacement& p) const;
    std::array<cv::Point3d, 4> CornersInCamera(const Card& card, const CardPlacement& p) const;

    std::string deckFolder_;
    int width_, height_;
    double frameRate_;
    CameraIntrinsics intrinsics_;
    std::map<std::string, Card> cards_;
    cv::Mat desk_;
    VirtualCameraEffects effects_;
    std::vector<VirtualCardTruth> truth_;
    std::vector<VirtualOccluder> occluders_;
    cv::RNG rng_{12345};
    std::int64_t frameIndex_ = 0;
    int showCounter_ = 0;
    bool deckLoaded_ = false;
};

// The desk picture the virtual camera uses by default (deterministic wood grain).
cv::Mat MakeDeskPicture(int width, int height, std::uint64_t seed = 7);
// The card images of a deck folder (target1_01.png ... puzzle.png), BGR, by card name.
std::map<std::string, cv::Mat> LoadDeckImages(const std::string& folder);
// Card number from a deck name: "target1_03" -> 3, "puzzle" -> 0.
int CardNumberFromName(const std::string& name);

}  // namespace zv
