#pragma once
// Finds the deck's cards in camera frames and follows them: detection (ORB features matched
// against the card database, RANSAC homography, shape and appearance checks), then cheap
// frame-to-frame tracking (pyramidal optical flow + homography), re-detection when tracking
// fails, smoothing of the corners, pose by PnP in the engine's camera convention.
//
// Single-threaded: call Process on the main thread; PollStatusChanges returns every status
// change in the order it happened.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <glm/mat4x4.hpp>
#include <glm/vec2.hpp>
#include <opencv2/core.hpp>

#include "platform/tracker/CameraSource.h"
#include "platform/tracker/CardDatabase.h"
#include "platform/tracker/TrackingStatus.h"

namespace zv {

struct TrackerSettings {
    bool detectOnly = false;           // every frame from scratch: no tracking, hold or smoothing
    double extendedHoldSeconds = 1.0;  // EXTENDED_TRACKED lasts this long after a card is lost
    int detectInterval = 5;            // while cards are tracked, look for new ones every N frames
    int frameFeatures = 1400;          // ORB features per frame
    int frameLevels = 3;
    float frameScaleFactor = 1.3f;
    int fastThreshold = 12;
    std::string matcher = "hash";  // see CardMatcher.h; read when the tracker is made
    int hashTables = 10;           // descriptor index tables (1..20); read when the tracker is made
    float ratio = 0.8f;            // nearest / second-nearest descriptor distance
    int maxDescriptorDistance = 70;
    double firstRoundShare = 0.25;  // of the features, strongest first, matched before the rest
    int minMatches = 6;             // a candidate card needs this many matches...
    int minInliers = 6;             // ...and first inliers
    int minVerifiedInliers = 20;    // after matching near the predicted places; below: not a card
    int secondRefineBelow = 80;     // a second guided pass only below this many inliers
    int goodInliers = 40;           // below: LIMITED
    int identityCheckBelow = 80;    // fewer verified inliers: the texture must name the card
    double cornerOutside = 0.2;  // ...and no corner further out of the frame (of the shortest side)
    double minInlierRatio = 0.3;
    double ransacPixels = 5.0;
    int ransacIterations = 800;
    int maxCandidates = 6;             // cards verified per frame, most matches first
    double minAppearance = 0.4;        // correlation of the card's thumbnail with the frame
    double minIdentityMargin = 0.03;   // over the most similar other card
    double refitBelowIdentity = 0.45;  // a fit that names its card less: fitted again
    double trackAppearance = 0.3;      // while tracking (checked every verifyInterval frames)
    int verifyInterval = 10;
    int reanchorInterval = 30;          // frames between re-placing a followed card (0: off)
    double limitedAngleDegrees = 70.0;  // beyond: LIMITED
    double minAreaFraction = 0.004;
    int trackPoints = 80;
    int flowWindow = 11;  // optical flow window (pixels) and pyramid levels
    int flowLevels = 2;
    int flowIterations = 30;    // per level
    bool flowBackCheck = true;  // each point followed back to where it came from
    int flowBackLevels = 1;     // ...starting where it came from, so fewer levels do
    double flowPixels = 3.0;    // homography inlier threshold while tracking
    int minTrackPoints = 10;
    double smoothMinCutoffHz = 1.5;  // One Euro filter on the corners
    double smoothBeta = 0.3;
    // Outlines: cards too small or blurred for their features, found by their border and named
    // by their picture (sizes in pixels of a 640-wide frame, scaled with the frame).
    bool outlines = true;
    double outlineMinEdge = 40;
    int outlineLevel = 2;        // of the feature pyramid, where outlines are looked for...
    bool outlineHalving = true;  // ...halved while wider than that level of a 640-wide frame
    int maxOutlines = 12;        // outlines looked at per detection
    // The printed border's width, of the card's width: borders are also looked for as rings
    // darker than around them (0: not).
    double outlineRingBorder = 16.0 / 600;
    double outlineIdentity = 0.45;        // texture correlation with the card...
    double outlineIdentityMargin = 0.12;  // ...over any other card at any turn
    double outlineAppearance = 0.5;       // picture correlation with the card
    // An outline that only points to a card (this correlation, at most maxOutlineSeeds a
    // detection) is checked by the card's features instead.
    double outlineSeedIdentity = 0.3;
    int maxOutlineSeeds = 2;
    // Seeds: cards with too few matches for a homography, found from an affine map through
    // at least seedMatches of them (seedPixels apart at most) and a search seedRadius wide.
    int seedMatches = 3;
    double seedPixels = 6.0;
    float seedRadius = 16.0f;
    int maxSeeds = 4;         // per detection, most matches first
    bool seedFromTwo = true;  // no affine map, or nothing near it: two matches' similarities
    // A card placed roughly but short of inliers: features of its own region (this many, at
    // this FAST threshold), the region enlarged twice below regionEnlargeBelow px (640-wide).
    int regionFeatures = 400;
    int regionFastThreshold = 8;
    double regionEnlargeBelow = 140;
    bool logCandidates = false;  // one log line per verified or rejected candidate
};

struct TrackedCard {
    int card = -1;  // index in the database
    std::string name;
    int number = 0;  // 1..10, 0 for the puzzle card
    int edition = 0;
    TrackingStatus status = TrackingStatus::NO_POSE;
    TrackingStatusDetail detail = TrackingStatusDetail::NONE;
    std::array<glm::vec2, 4> corners{};  // pixels: top-left, top-right, bottom-right, bottom-left
    glm::mat4 pose{1.0f};                // card -> camera, engine convention, card width 1
    int inliers = 0;
};

struct TrackerStatusChange {
    int card = -1;
    std::string name;
    int number = 0;
    TrackingStatus previous = TrackingStatus::NO_POSE;
    TrackingStatus current = TrackingStatus::NO_POSE;
    TrackingStatusDetail detail = TrackingStatusDetail::NONE;
    std::int64_t frame = 0;
};

struct TrackerFrameStats {
    bool detectionRan = false;
    int tracked = 0;   // cards followed by optical flow this frame
    int detected = 0;  // cards found from scratch this frame
    double milliseconds = 0;
    double featureMs = 0, matchMs = 0, verifyMs = 0;  // parts of detection...
    double outlineMs = 0, outlineFindMs = 0;  // ...the outlines (of verifyMs), and finding them
};

class ImageTracker {
  public:
    explicit ImageTracker(CardDatabase database, TrackerSettings settings = {});
    ~ImageTracker();
    ImageTracker(const ImageTracker&) = delete;
    ImageTracker& operator=(const ImageTracker&) = delete;

    void SetCamera(const CameraIntrinsics& camera);
    const TrackerSettings& Settings() const { return settings_; }
    void SetSettings(const TrackerSettings& settings);
    const CardDatabase& Database() const { return database_; }

    // One camera frame (BGR or grey). Returns the cards with a status other than NO_POSE.
    const std::vector<TrackedCard>& Process(const cv::Mat& image, double timeSeconds);
    const std::vector<TrackedCard>& Results() const { return results_; }
    TrackingStatus Status(int card) const;
    TrackingStatusDetail Detail(int card) const;
    // Changes since the last poll, oldest first. The first frame reports every card once
    // (NO_POSE -> its status) so listeners can settle their initial state.
    std::vector<TrackerStatusChange> PollStatusChanges();
    const TrackerFrameStats& LastStats() const { return stats_; }
    // Forget every card (e.g. the camera changed).
    void Reset();

  private:
    struct Impl;
    struct FrameWork;
    struct Detection;
    void BeginFrame(const cv::Mat& image, double timeSeconds, FrameWork& f);
    void FollowLiveCards(FrameWork& f);
    bool DetectionDue() const;
    void DetectCards(FrameWork& f);
    void ExtractFeatures(const FrameWork& f, Detection& d);
    void MatchFeatures(const FrameWork& f, Detection& d, const std::vector<int>& rows);
    std::vector<std::pair<int, int>> Candidates(const FrameWork& f, Detection& d) const;
    void VerifyCandidate(FrameWork& f, Detection& d, std::size_t card, int matchCount);
    void VerifySeed(FrameWork& f, Detection& d, std::size_t card);
    bool SeedFromTwo(const FrameWork& f, Detection& d, std::size_t card, cv::Matx33d& h,
                     int& found);
    void RefineInRegion(const FrameWork& f, std::size_t card, cv::Matx33d& h, int& inliers,
                        float radius, bool likelyViewsOnly = false);
    void Reanchor(const FrameWork& f, std::size_t card);
    void CheckCard(FrameWork& f, Detection& d, std::size_t card, cv::Matx33d h, int inliers,
                   int matchCount);
    void FindCardsByOutline(FrameWork& f, Detection& d);
    void VerifyOutlineSeed(FrameWork& f, Detection& d, std::size_t card,
                           std::array<cv::Point2f, 4> quad);
    void AcceptCard(FrameWork& f, Detection& d, std::size_t card, const cv::Matx33d& h,
                    const std::array<cv::Point2f, 4>& quad, int inliers);
    void UpdateStatuses(FrameWork& f);
    void ReportChanges(const FrameWork& f);
    void KeepPyramid(FrameWork& f);

    CardDatabase database_;
    TrackerSettings settings_;
    std::unique_ptr<Impl> impl_;
    std::vector<TrackedCard> results_;
    std::vector<TrackerStatusChange> changes_;
    TrackerFrameStats stats_;
};

}  // namespace zv
