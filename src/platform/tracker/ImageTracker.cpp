#include "platform/tracker/ImageTracker.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/video/tracking.hpp>

#include "platform/base/Log.h"
#include "platform/tracker/CardMatcher.h"
#include "platform/tracker/CardOutline.h"
#include "platform/tracker/CardPose.h"
#include "platform/tracker/DescriptorIndex.h"
#include "platform/tracker/FrameFeatures.h"
#include "platform/tracker/HomographyFit.h"
#include "platform/tracker/OneEuroFilter.h"

namespace zv {
namespace {

using Quad = std::array<cv::Point2f, 4>;

Quad CardCorners(const cv::Size& s) {
    const float w = static_cast<float>(s.width), h = static_cast<float>(s.height);
    return {cv::Point2f(0, 0), cv::Point2f(w, 0), cv::Point2f(w, h), cv::Point2f(0, h)};
}

Quad Project(const cv::Matx33d& h, const Quad& q) {
    Quad out;
    for (int i = 0; i < 4; ++i) {
        cv::Vec3d v = h * cv::Vec3d(q[i].x, q[i].y, 1.0);
        out[i] = std::abs(v[2]) < 1e-12 ? cv::Point2f(1e9f, 1e9f)
                                        : cv::Point2f(static_cast<float>(v[0] / v[2]),
                                                      static_cast<float>(v[1] / v[2]));
    }
    return out;
}

double Cross(cv::Point2f o, cv::Point2f a, cv::Point2f b) {
    return double(a.x - o.x) * (b.y - o.y) - double(a.y - o.y) * (b.x - o.x);
}

// A card seen through a camera is a convex, non-mirrored quad of sensible proportions.
bool PlausibleQuad(const Quad& q, const cv::Size& frame, double minAreaFraction) {
    for (auto& p : q)
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > 1e5 ||
            std::abs(p.y) > 1e5)
            return false;
    for (int i = 0; i < 4; ++i)
        if (Cross(q[i], q[(i + 1) % 4], q[(i + 2) % 4]) <= 0) return false;  // clockwise in y-down
    std::vector<cv::Point2f> poly(q.begin(), q.end());
    const double area = cv::contourArea(poly);
    const double frameArea = double(frame.area());
    if (area < minAreaFraction * frameArea || area > 3.0 * frameArea) return false;
    for (int i = 0; i < 4; ++i) {
        cv::Point2f a = q[(i + 3) % 4] - q[i], b = q[(i + 1) % 4] - q[i];
        double c = (a.dot(b)) / (cv::norm(a) * cv::norm(b) + 1e-9);
        if (std::abs(c) > 0.94) return false;  // interior angle outside 20..160 degrees
    }
    for (int i = 0; i < 2; ++i) {
        double s1 = cv::norm(q[i + 1] - q[i]), s2 = cv::norm(q[(i + 3) % 4] - q[(i + 2) % 4]);
        if (s1 < 4 || s2 < 4 || s1 / s2 > 5.0 || s2 / s1 > 5.0) return false;
    }
    return true;
}

double ShortestSide(const Quad& q) {
    double shortest = 1e18;
    for (int k = 0; k < 4; ++k)
        shortest = std::min(shortest, double(cv::norm(q[k] - q[(k + 1) % 4])));
    return shortest;
}

// Inside a convex quad of either winding.
bool InsideQuad(const Quad& q, cv::Point2f p) {
    int sign = 0;
    for (int i = 0; i < 4; ++i) {
        const double c = Cross(q[i], q[(i + 1) % 4], p);
        const int now = c > 0 ? 1 : (c < 0 ? -1 : 0);
        if (now != 0 && sign != 0 && now != sign) return false;
        if (now != 0) sign = now;
    }
    return true;
}

bool NearBorder(const Quad& q, const cv::Size& frame) {
    for (auto& p : q)
        if (p.x < 4 || p.y < 4 || p.x > frame.width - 4 || p.y > frame.height - 4) return true;
    return false;
}

// One row per card: its thumbnail minus the deck's layout, made zero-mean and of unit length,
// so that one product with a residual gives its correlation with every card.
cv::Mat IdentityRows(const std::vector<cv::Mat>& residuals) {
    cv::Mat rows(static_cast<int>(residuals.size()),
                 CardDatabase::kThumbWidth * CardDatabase::kThumbHeight, CV_32F);
    for (std::size_t c = 0; c < residuals.size(); ++c) {
        cv::Mat row = rows.row(static_cast<int>(c));
        residuals[c].reshape(1, 1).copyTo(row);
        row -= cv::mean(row)[0];
        const double len = cv::norm(row);
        if (len < 1e-6)
            row = 0.0f;  // a flat residual correlates with nothing
        else
            row /= len;
    }
    return rows;
}

// Correlation of a residual (CV_32F thumbnail) with each card's, -1..1; 0 when it is flat.
void IdentityScores(const cv::Mat& residual, const cv::Mat& rows, cv::Mat& scores) {
    const cv::Mat x = residual.reshape(1, 1);
    cv::Scalar mean, dev;
    cv::meanStdDev(x, mean, dev);
    const double len = dev[0] * std::sqrt(static_cast<double>(x.total()));
    // The rows are zero-mean, so the residual's own mean drops out of the product.
    cv::gemm(rows, x, len < 1e-6 ? 0.0 : 1.0 / len, cv::noArray(), 0, scores, cv::GEMM_2_T);
}

// A card's database keypoints as flat arrays, for guided matching, in runs by view.
struct GuidedPoints {
    std::vector<float> x, y, size;
    const cv::Mat* descriptors = nullptr;
    cv::Point2d centre;
    // The views the database was made from, in order: the card facing the camera, then each
    // slanted view; each view's keypoints are one run, levels ascending.
    std::vector<int> viewStart;            // view v holds [viewStart[v], viewStart[v + 1])
    std::vector<cv::Matx22d> viewInverse;  // inverse of the view's foreshortening at the centre
    explicit GuidedPoints(const CardTarget& card)
        : descriptors(&card.descriptors),
          centre(card.imageSize.width / 2.0, card.imageSize.height / 2.0) {
        for (std::size_t i = 0; i < card.keypoints.size(); ++i) {
            const auto& k = card.keypoints[i];
            if (i == 0 || k.octave < card.keypoints[i - 1].octave)
                viewStart.push_back(static_cast<int>(i));
            x.push_back(k.pt.x);
            y.push_back(k.pt.y);
            size.push_back(k.size);
        }
        viewStart.push_back(static_cast<int>(card.keypoints.size()));
        viewInverse.push_back(cv::Matx22d::eye());
        for (const auto& ring : CardFeatureSettings{}.tiltRings)
            for (int v = 0; v < ring.views; ++v) {
                const double axis = CV_PI * v / ring.views, t = ring.degrees * CV_PI / 180.0;
                cv::Matx33d r;
                cv::Rodrigues(cv::Vec3d(std::cos(axis), std::sin(axis), 0) * t, r);
                viewInverse.push_back(cv::Matx22d(r(0, 0), r(0, 1), r(1, 0), r(1, 1)).inv());
            }
        // Not the layout the views were made with: treat the card as one view.
        if (viewInverse.size() + 1 != viewStart.size()) {
            viewStart = {0, static_cast<int>(card.keypoints.size())};
            viewInverse.resize(1);
        }
    }
};

// How far a 2 x 2 map is from a similarity: the ratio of its singular values, >= 1.
double Anisotropy(const cv::Matx22d& m) {
    const double t = m(0, 0) * m(0, 0) + m(0, 1) * m(0, 1) + m(1, 0) * m(1, 0) + m(1, 1) * m(1, 1);
    const double d = std::abs(m(0, 0) * m(1, 1) - m(0, 1) * m(1, 0));
    const double root = std::sqrt(std::max(0.0, t * t - 4 * d * d));
    const double lo = (t - root) / 2, hi = (t + root) / 2;
    return lo > 1e-12 ? std::sqrt(hi / lo) : 1e9;
}

// The views worth matching through a homography: the facing view, which has the most
// levels, and the slanted views whose foreshortening is close to the card's at its centre
// (what is left after undoing the view is nearly a similarity).
void LikelyViews(const GuidedPoints& card, const cv::Matx33d& h, bool likelyOnly,
                 std::vector<char>& use) {
    constexpr double kLikely = 1.5, kNearBest = 1.15;  // anisotropy of view vs card
    use.assign(card.viewInverse.size(), 1);
    if (!likelyOnly) return;
    const double x = card.centre.x, y = card.centre.y;
    const double w = h(2, 0) * x + h(2, 1) * y + h(2, 2);
    const double u = (h(0, 0) * x + h(0, 1) * y + h(0, 2)) / w;
    const double v = (h(1, 0) * x + h(1, 1) * y + h(1, 2)) / w;
    const cv::Matx22d jacobian((h(0, 0) - u * h(2, 0)) / w, (h(0, 1) - u * h(2, 1)) / w,
                               (h(1, 0) - v * h(2, 0)) / w, (h(1, 1) - v * h(2, 1)) / w);
    std::vector<double> anisotropy(use.size());
    double best = 1e18;
    for (std::size_t k = 0; k < use.size(); ++k) {
        anisotropy[k] = Anisotropy(jacobian * card.viewInverse[k]);
        best = std::min(best, anisotropy[k]);
    }
    for (std::size_t k = 1; k < use.size(); ++k)
        use[k] = anisotropy[k] <= std::max(kLikely, best * kNearBest);
}

// The share of a quad's area that lies in the frame.
double InFrameShare(const Quad& q, const cv::Size& frame) {
    std::vector<cv::Point2f> a(q.begin(), q.end()), out;
    const std::vector<cv::Point2f> b = {{0, 0},
                                        {float(frame.width), 0},
                                        {float(frame.width), float(frame.height)},
                                        {0, float(frame.height)}};
    const double all = std::abs(cv::contourArea(a));
    return all > 0 ? cv::intersectConvexConvex(a, b, out) / all : 0.0;
}

// Whether no corner lies further outside the frame than `share` of the quad's shortest side.
// A fit stretched over a card's repeated objects can keep nine tenths of its area in view and
// still throw one corner far out, where nothing checks it.
bool CornersNearFrame(const Quad& q, const cv::Size& frame, double share) {
    const double room = share * ShortestSide(q);
    for (const auto& p : q)
        if (p.x < -room || p.y < -room || p.x > frame.width + room || p.y > frame.height + room)
            return false;
    return true;
}

// A named or hinted outline: its sides fitted to the frame's edges, and the card's pixels on it.
cv::Matx33d OutlineHomography(const cv::Mat& gray, Quad& quad, const cv::Size& card) {
    RefineOutline(gray, quad);
    return cv::getPerspectiveTransform(CardCorners(card).data(), quad.data());
}

// Whether the quad read from another corner correlates better with the card's picture.
bool TurnedLooksBetter(const cv::Mat& gray, const Quad& q, const CardTarget& card, double ncc) {
    const Quad from = CardCorners(card.imageSize);
    for (int r = 1; r < 4; ++r) {
        const Quad turned = {q[r], q[(r + 1) % 4], q[(r + 2) % 4], q[(r + 3) % 4]};
        const cv::Matx33d h = cv::getPerspectiveTransform(from.data(), turned.data());
        const cv::Mat thumb = CardDatabase::ThumbnailFromImage(gray, h, card.imageSize);
        if (NormalisedCorrelation(thumb, card.thumbnail) >= ncc) return true;
    }
    return false;
}

// Guided matching's working arrays, kept between calls.
struct GuidedScratch {
    std::vector<char> useView;
    std::vector<int> bestFor, bestDist;  // per frame keypoint
    std::vector<cv::Point2f> card, frame;
    std::vector<std::uint8_t> mask;
    HomographyFitBuffers fit;
};

struct CardState {
    TrackingStatus status = TrackingStatus::NO_POSE;
    TrackingStatusDetail detail = TrackingStatusDetail::NONE;
    bool live = false;  // followed by optical flow
    cv::Matx33d h;      // card pixels -> frame pixels
    cv::Matx33d prevH;  // the frame before, for the next frame's guess
    bool hasPrevH = false;
    std::vector<cv::Point2f> cardPts, framePts;
    int seeded = 0;
    int sinceVerify = 0;
    int sinceAnchor = 0;
    int inliers = 0;
    double lostTime = 0;
    double lastTime = 0;
    double motion = 0;
    Quad raw{}, smooth{};
    glm::mat4 pose{1.0f};
    std::array<OneEuroFilter, 8> filters;
};

}  // namespace

// Optical flow's working arrays: every live card's points in one run.
struct FlowScratch {
    std::vector<cv::Point2f> from, to, back, cardKeep, frameKeep;
    std::vector<int> owner;  // the card of each point
    std::vector<uchar> status, statusBack;
    std::vector<float> err;
    std::vector<std::uint8_t> mask;
    HomographyFitBuffers fit;
};

struct ImageTracker::Impl {
    std::unique_ptr<FrameFeatures> features;
    std::unique_ptr<FrameFeatures> regionFeatures;  // inside one card, see RefineInRegion
    std::unique_ptr<CardMatcher> matcher;
    std::vector<Outline> outlines;
    OutlineScratch outlineScratch;
    std::vector<std::uint8_t> outlineUnsure;  // of each outline: its picture may only point
    cv::Mat outlineImage;                     // the level halved, for a wide frame
    std::vector<int> entryCard, entryKeypoint;
    std::vector<std::vector<DescriptorMatch>> found;
    cv::Mat queries;       // the frame descriptors of one matching round
    cv::Mat layout;        // mean thumbnail of the deck (CV_32F)
    cv::Mat identityRows;  // each card's thumbnail minus the layout, see IdentityRows
    std::vector<GuidedPoints> guidedPoints;  // per card
    GuidedScratch guided;
    FlowScratch flow;
    HomographyFitBuffers fit;
    std::vector<cv::Point2f> src, dst;
    std::vector<std::uint8_t> mask;
    std::vector<cv::KeyPoint> regionKps;
    cv::Mat regionDesc;
    CameraIntrinsics camera;
    bool cameraSet = false;
    std::vector<CardState> states;
    std::vector<cv::Mat> prevPyramid;
    cv::Size frameSize;
    std::int64_t frame = 0;
    bool first = true;
};

ImageTracker::ImageTracker(CardDatabase database, TrackerSettings settings)
    : database_(std::move(database)), settings_(settings), impl_(std::make_unique<Impl>()) {
    impl_->states.resize(database_.Cards().size());
    SetSettings(settings);
    cv::Mat all;
    for (std::size_t c = 0; c < database_.Cards().size(); ++c) {
        const auto& card = database_.Cards()[c];
        if (card.descriptors.empty()) continue;
        all.push_back(card.descriptors);
        for (int k = 0; k < card.descriptors.rows; ++k) {
            impl_->entryCard.push_back(static_cast<int>(c));
            impl_->entryKeypoint.push_back(k);
        }
    }
    impl_->matcher = MakeCardMatcher(settings_.matcher, all, settings_.hashTables);
    if (!impl_->matcher) {
        Log::Warning("Tracker: no matcher \"" + settings_.matcher + "\"; using the hash index");
        impl_->matcher = MakeCardMatcher("hash", all, settings_.hashTables);
    }
    const auto& deck = database_.Cards();
    if (!deck.empty()) {
        impl_->layout =
            cv::Mat::zeros(CardDatabase::kThumbHeight, CardDatabase::kThumbWidth, CV_32F);
        for (auto& c : deck) cv::accumulate(c.thumbnail, impl_->layout);
        impl_->layout /= static_cast<double>(deck.size());
        std::vector<cv::Mat> residuals;
        for (auto& c : deck) {
            cv::Mat r;
            c.thumbnail.convertTo(r, CV_32F);
            residuals.push_back(r - impl_->layout);
        }
        impl_->identityRows = IdentityRows(residuals);
    }
    for (auto& c : deck) impl_->guidedPoints.emplace_back(c);
}

ImageTracker::~ImageTracker() = default;

void ImageTracker::SetCamera(const CameraIntrinsics& camera) {
    impl_->camera = camera;
    impl_->cameraSet = true;
}

void ImageTracker::SetSettings(const TrackerSettings& s) {
    settings_ = s;
    impl_->features = std::make_unique<FrameFeatures>(
        FrameFeatureSettings{s.frameFeatures, s.frameLevels, s.frameScaleFactor, s.fastThreshold});
    impl_->regionFeatures = std::make_unique<FrameFeatures>(FrameFeatureSettings{
        s.regionFeatures, s.frameLevels, s.frameScaleFactor, s.regionFastThreshold});
    for (auto& st : impl_->states)
        for (auto& f : st.filters) f = OneEuroFilter(s.smoothMinCutoffHz, s.smoothBeta);
}

TrackingStatus ImageTracker::Status(int card) const {
    if (card < 0 || card >= static_cast<int>(impl_->states.size())) return TrackingStatus::NO_POSE;
    return impl_->states[card].status;
}

TrackingStatusDetail ImageTracker::Detail(int card) const {
    if (card < 0 || card >= static_cast<int>(impl_->states.size()))
        return TrackingStatusDetail::NONE;
    return impl_->states[card].detail;
}

std::vector<TrackerStatusChange> ImageTracker::PollStatusChanges() {
    std::vector<TrackerStatusChange> out;
    out.swap(changes_);
    return out;
}

void ImageTracker::Reset() {
    for (std::size_t i = 0; i < impl_->states.size(); ++i) {
        auto& st = impl_->states[i];
        if (st.status != TrackingStatus::NO_POSE) {
            const auto& c = database_.Cards()[i];
            changes_.push_back({static_cast<int>(i), c.name, c.number, st.status,
                                TrackingStatus::NO_POSE, TrackingStatusDetail::NONE, impl_->frame});
        }
        st = CardState{};
        for (auto& f : st.filters)
            f = OneEuroFilter(settings_.smoothMinCutoffHz, settings_.smoothBeta);
    }
    impl_->prevPyramid.clear();
    results_.clear();
}

namespace {

// Seeds optical-flow points inside the card's quad and remembers where they are on the card.
void SeedPoints(CardState& st, const cv::Mat& gray, const cv::Size& cardSize, int count) {
    st.cardPts.clear();
    st.framePts.clear();
    std::vector<cv::Point> poly;
    for (auto& p : st.raw) poly.emplace_back(cvRound(p.x), cvRound(p.y));
    cv::Rect box = cv::boundingRect(poly) & cv::Rect(0, 0, gray.cols, gray.rows);
    if (box.width < 8 || box.height < 8) return;
    cv::Mat mask = cv::Mat::zeros(box.size(), CV_8U);
    std::vector<cv::Point> local;
    for (auto& p : poly) local.emplace_back(p.x - box.x, p.y - box.y);
    cv::fillConvexPoly(mask, local, 255);
    cv::erode(mask, mask, cv::Mat(), {-1, -1}, 3);
    std::vector<cv::Point2f> pts;
    cv::goodFeaturesToTrack(gray(box), pts, count, 0.01, std::max(4.0, box.width / 40.0), mask, 5);
    if (pts.empty()) return;
    for (auto& p : pts) p += cv::Point2f(static_cast<float>(box.x), static_cast<float>(box.y));
    std::vector<cv::Point2f> onCard;
    cv::perspectiveTransform(pts, onCard, cv::Mat(st.h.inv()));
    for (std::size_t i = 0; i < pts.size(); ++i) {
        const auto& c = onCard[i];
        if (c.x < 0 || c.y < 0 || c.x > cardSize.width || c.y > cardSize.height) continue;
        st.framePts.push_back(pts[i]);
        st.cardPts.push_back(c);
    }
    st.seeded = static_cast<int>(st.framePts.size());
}

// Frame keypoints bucketed by position, for matching near a predicted place: one flat array
// in cell order, with the positions alongside, so a lookup reads a few contiguous runs.
struct KeypointGrid {
    static constexpr int kCell = 8;
    int cols, rows;
    std::vector<int> start;             // cell c holds order[start[c] .. start[c + 1])
    std::vector<int> order;             // keypoint indices
    std::vector<cv::Point2f> points;    // their positions, same order
    std::vector<std::uint64_t> words;   // their descriptors, four words each, same order
    float minSize = 1e9f, maxSize = 0;  // of the keypoints
    KeypointGrid(const std::vector<cv::KeyPoint>& kps, const cv::Mat& desc, cv::Size size)
        : cols(size.width / kCell + 1), rows(size.height / kCell + 1), start(cols * rows + 1, 0) {
        std::vector<int> cellOf(kps.size());
        for (std::size_t k = 0; k < kps.size(); ++k) {
            minSize = std::min(minSize, kps[k].size);
            maxSize = std::max(maxSize, kps[k].size);
            const int cx = std::clamp(static_cast<int>(kps[k].pt.x) / kCell, 0, cols - 1);
            const int cy = std::clamp(static_cast<int>(kps[k].pt.y) / kCell, 0, rows - 1);
            cellOf[k] = cy * cols + cx;
            ++start[cellOf[k] + 1];
        }
        for (std::size_t c = 1; c < start.size(); ++c) start[c] += start[c - 1];
        order.resize(kps.size());
        points.resize(kps.size());
        words.resize(kps.size() * 4);
        std::vector<int> fill(start.begin(), start.end() - 1);
        for (std::size_t k = 0; k < kps.size(); ++k) {
            const int at = fill[cellOf[k]]++;
            order[at] = static_cast<int>(k);
            points[at] = kps[k].pt;
            std::memcpy(&words[std::size_t(at) * 4], desc.ptr(static_cast<int>(k)), 32);
        }
    }
};

constexpr float kSizeTolerance = 2.2f;  // about three pyramid levels either way

// Looks for the keypoints [begin, end) of a card near where the homography puts them: each
// keeps the nearest frame descriptor within the radius, each frame keypoint its nearest
// card keypoint.
void GuidedSearch(const GuidedPoints& card, const KeypointGrid& grid, const cv::Matx33d& h,
                  float kRadius, int begin, int end, GuidedScratch& g) {
    constexpr int kMaxDistance = 60;
    // The database holds every card point at many scales; only the copies whose size, seen
    // through the homography, is near a size the frame's features have can match there.
    // The local scale of a homography at a point is sqrt(|det H| / w^3).
    const float det = static_cast<float>(std::abs(cv::determinant(h)));
    const float h0 = float(h(0, 0)), h1 = float(h(0, 1)), h2 = float(h(0, 2));
    const float h3 = float(h(1, 0)), h4 = float(h(1, 1)), h5 = float(h(1, 2));
    const float h6 = float(h(2, 0)), h7 = float(h(2, 1)), h8 = float(h(2, 2));
    const float maxX = static_cast<float>(grid.cols * KeypointGrid::kCell);
    const float maxY = static_cast<float>(grid.rows * KeypointGrid::kCell);
    const float minSize = grid.minSize / kSizeTolerance, maxSize = grid.maxSize * kSizeTolerance;
    for (int j = begin; j < end; ++j) {
        const float cx = card.x[j], cy = card.y[j];
        const float w = h6 * cx + h7 * cy + h8;
        if (!(w > 0)) continue;  // behind the camera
        const cv::Point2f p((h0 * cx + h1 * cy + h2) / w, (h3 * cx + h4 * cy + h5) / w);
        // Checked as floats first: a wild homography can send a point to infinity or NaN,
        // which no int can hold.
        if (!(p.x >= 0 && p.y >= 0 && p.x < maxX && p.y < maxY)) continue;
        const float size = card.size[j] * std::sqrt(det / (w * w * w));
        if (size < minSize || size > maxSize) continue;
        std::uint64_t want[4];
        std::memcpy(want, card.descriptors->ptr(j), 32);
        int best = -1, bestD = kMaxDistance;
        // Only the cells the search disc touches.
        const int x0 = std::max(0, static_cast<int>(p.x - kRadius) / KeypointGrid::kCell);
        const int y0 = std::max(0, static_cast<int>(p.y - kRadius) / KeypointGrid::kCell);
        const int x1 =
            std::min(grid.cols - 1, static_cast<int>(p.x + kRadius) / KeypointGrid::kCell);
        const int y1 =
            std::min(grid.rows - 1, static_cast<int>(p.y + kRadius) / KeypointGrid::kCell);
        for (int y = y0; y <= y1; ++y)
            for (int at = grid.start[y * grid.cols + x0]; at < grid.start[y * grid.cols + x1 + 1];
                 ++at) {
                // A row of cells is one run of the flat array.
                const cv::Point2f d = grid.points[at] - p;
                if (d.x * d.x + d.y * d.y > kRadius * kRadius) continue;
                const int dist = DescriptorIndex::Distance(&grid.words[std::size_t(at) * 4], want);
                if (dist < bestD) bestD = dist, best = grid.order[at];
            }
        if (best >= 0 && bestD < g.bestDist[best]) g.bestDist[best] = bestD, g.bestFor[best] = j;
    }
}

void GuidedRefine(const GuidedPoints& card, const std::vector<cv::KeyPoint>& kps,
                  const KeypointGrid& grid, cv::Matx33d& h, int& inliers, float kRadius,
                  GuidedScratch& g, bool likelyViewsOnly) {
    g.bestFor.assign(kps.size(), -1);
    g.bestDist.assign(kps.size(), 1 << 30);
    LikelyViews(card, h, likelyViewsOnly, g.useView);
    for (std::size_t v = 0; v < g.useView.size(); ++v)
        if (g.useView[v])
            GuidedSearch(card, grid, h, kRadius, card.viewStart[v], card.viewStart[v + 1], g);
    g.card.clear();
    g.frame.clear();
    for (std::size_t k = 0; k < kps.size(); ++k)
        if (g.bestFor[k] >= 0) {
            const int j = g.bestFor[k];
            g.card.emplace_back(card.x[j], card.y[j]);
            g.frame.push_back(kps[k].pt);
        }
    if (static_cast<int>(g.card.size()) < inliers) return;
    cv::Matx33d fitted;
    const int n = FitHomography(g.card, g.frame, {.threshold = 2.5, .maxIterations = 500}, fitted,
                                g.mask, g.fit);
    if (n == 0 || n < inliers) return;
    h = fitted;
    inliers = n;
}

// ---- Process and its steps ----------------------------------------------------------------
// Process runs, in order: BeginFrame (grey image, camera), FollowLiveCards (tracking),
// DetectCards when due (features, matching, candidates, verification), UpdateStatuses (hold,
// smoothing, pose, results), ReportChanges, KeepPyramid.

using Clock = std::chrono::steady_clock;

double MsSince(Clock::time_point t) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

}  // namespace

// What the steps of one Process call share.
struct ImageTracker::FrameWork {
    cv::Mat gray;
    double time = 0;
    std::vector<TrackingStatus> before;  // each card's status as the frame began
    std::vector<bool> seenNow;           // verified or followed in this frame
    std::vector<cv::Mat> pyramid;        // this frame's optical-flow pyramid, once built
};

// One detection pass: the frame's features and what matching made of them.
struct ImageTracker::Detection {
    struct Pair {
        cv::Point2f card, frame;
        float angle;  // frame keypoint angle minus card keypoint angle, degrees
    };
    std::vector<cv::KeyPoint> kps;
    cv::Mat desc;
    std::vector<std::vector<Pair>> perCard, kept;  // all pairs; those of the dominant turn
    std::vector<std::size_t> triedWith;            // pairs of a candidate that failed
    std::vector<Quad> found;                       // quads of the cards found in this pass
    cv::Mat mask;                                  // zero over the cards already followed
    std::unique_ptr<KeypointGrid> grid;
};

const std::vector<TrackedCard>& ImageTracker::Process(const cv::Mat& image, double timeSeconds) {
    const auto t0 = Clock::now();
    stats_ = {};
    FrameWork f;
    BeginFrame(image, timeSeconds, f);
    FollowLiveCards(f);
    if (DetectionDue()) {
        stats_.detectionRan = true;
        const auto td = Clock::now();
        DetectCards(f);
        stats_.verifyMs = MsSince(td) - stats_.featureMs - stats_.matchMs;
    }
    UpdateStatuses(f);
    ReportChanges(f);
    KeepPyramid(f);
    ++impl_->frame;
    stats_.milliseconds = MsSince(t0);
    return results_;
}

void ImageTracker::BeginFrame(const cv::Mat& image, double timeSeconds, FrameWork& f) {
    auto& im = *impl_;
    f.gray = ToGray(image);
    f.time = timeSeconds;
    if (f.gray.size() != im.frameSize) {
        im.frameSize = f.gray.size();
        im.prevPyramid.clear();
        if (!im.cameraSet || im.camera.width != f.gray.cols || im.camera.height != f.gray.rows)
            im.camera = CameraIntrinsics::FromHorizontalFov(f.gray.cols, f.gray.rows);
    }
    f.before.resize(im.states.size());
    for (std::size_t i = 0; i < im.states.size(); ++i) f.before[i] = im.states[i].status;
    f.seenNow.assign(im.states.size(), false);
}

// Tracking: the points of every live card followed at once by pyramidal optical flow from
// where the card's last motion puts them, checked backwards when flowBackCheck is set, and a
// homography from their card positions to their new places.
void ImageTracker::FollowLiveCards(FrameWork& f) {
    auto& im = *impl_;
    const auto& s = settings_;
    const auto& cards = database_.Cards();
    const cv::Size lkWin(s.flowWindow, s.flowWindow);
    const bool anyLive =
        std::any_of(im.states.begin(), im.states.end(), [](auto& st) { return st.live; });
    if (s.detectOnly || !anyLive || im.prevPyramid.empty()) return;
    cv::buildOpticalFlowPyramid(f.gray, f.pyramid, lkWin, s.flowLevels);
    auto& fl = im.flow;
    fl.from.clear(), fl.to.clear(), fl.owner.clear();
    for (std::size_t i = 0; i < im.states.size(); ++i) {
        auto& st = im.states[i];
        if (!st.live) continue;
        if (st.framePts.size() < static_cast<std::size_t>(s.minTrackPoints)) {
            st.live = false;
            continue;
        }
        // A hand moves smoothly: the card goes on as it went in the last frame, which keeps
        // the search short.
        cv::Matx33d guess = st.h;
        if (st.hasPrevH) {
            const cv::Matx33d step = st.h * st.prevH.inv();
            const cv::Matx33d ahead = step * st.h;
            if (PlausibleQuad(Project(ahead, CardCorners(cards[i].imageSize)), f.gray.size(),
                              s.minAreaFraction))
                guess = ahead;
        }
        const std::size_t from = fl.from.size();
        fl.from.insert(fl.from.end(), st.framePts.begin(), st.framePts.end());
        fl.to.resize(fl.from.size());
        const std::vector<cv::Point2f> predicted = [&] {
            std::vector<cv::Point2f> p;
            cv::perspectiveTransform(st.cardPts, p, cv::Mat(guess));
            return p;
        }();
        std::copy(predicted.begin(), predicted.end(), fl.to.begin() + std::ptrdiff_t(from));
        fl.owner.resize(fl.from.size(), static_cast<int>(i));
    }
    if (fl.from.empty()) return;
    const cv::TermCriteria stop(cv::TermCriteria::COUNT | cv::TermCriteria::EPS, s.flowIterations,
                                0.03);
    cv::calcOpticalFlowPyrLK(im.prevPyramid, f.pyramid, fl.from, fl.to, fl.status, fl.err, lkWin,
                             s.flowLevels, stop, cv::OPTFLOW_USE_INITIAL_FLOW);
    if (s.flowBackCheck) {
        fl.back = fl.from;
        // The way back starts at the answer (where the point came from), so it needs no
        // coarse levels to find it: a point that strays still strays.
        cv::calcOpticalFlowPyrLK(f.pyramid, im.prevPyramid, fl.to, fl.back, fl.statusBack, fl.err,
                                 lkWin, std::min(s.flowBackLevels, s.flowLevels), stop,
                                 cv::OPTFLOW_USE_INITIAL_FLOW);
    }
    std::size_t k = 0;
    for (std::size_t i = 0; i < im.states.size(); ++i) {
        auto& st = im.states[i];
        if (!st.live || k >= fl.owner.size() || fl.owner[k] != static_cast<int>(i)) continue;
        auto& cardKeep = fl.cardKeep;
        auto& frameKeep = fl.frameKeep;
        cardKeep.clear(), frameKeep.clear();
        double motion = 0;
        for (std::size_t j = 0; k < fl.owner.size() && fl.owner[k] == static_cast<int>(i);
             ++k, ++j) {
            if (!fl.status[k]) continue;
            if (s.flowBackCheck && (!fl.statusBack[k] || cv::norm(fl.back[k] - fl.from[k]) > 1.0))
                continue;
            cardKeep.push_back(st.cardPts[j]);
            frameKeep.push_back(fl.to[k]);
            motion += cv::norm(fl.to[k] - fl.from[k]);
        }
        st.motion = frameKeep.empty() ? 1e9 : motion / frameKeep.size();
        bool ok = frameKeep.size() >= static_cast<std::size_t>(s.minTrackPoints);
        if (ok) {
            cv::Matx33d h;
            const int n = FitHomography(cardKeep, frameKeep,
                                        {.threshold = s.flowPixels, .maxIterations = 200}, h,
                                        fl.mask, fl.fit);
            ok = n >= s.minTrackPoints && n >= 0.5 * frameKeep.size();
            if (ok) {
                const Quad q = Project(h, CardCorners(cards[i].imageSize));
                ok = PlausibleQuad(q, f.gray.size(), s.minAreaFraction);
                if (ok) {
                    st.prevH = st.h;
                    st.hasPrevH = true;
                    st.h = h;
                    st.raw = q;
                    st.cardPts.clear(), st.framePts.clear();
                    for (std::size_t j = 0; j < fl.mask.size(); ++j)
                        if (fl.mask[j])
                            st.cardPts.push_back(cardKeep[j]), st.framePts.push_back(frameKeep[j]);
                    st.inliers = n;
                }
            }
        }
        if (ok && ++st.sinceVerify >= s.verifyInterval) {
            st.sinceVerify = 0;
            cv::Mat thumb = CardDatabase::ThumbnailFromImage(f.gray, st.h, cards[i].imageSize);
            ok = NormalisedCorrelation(thumb, cards[i].thumbnail) >= s.trackAppearance;
        }
        if (ok && s.reanchorInterval > 0 && ++st.sinceAnchor >= s.reanchorInterval) {
            st.sinceAnchor = 0;
            Reanchor(f, i);
        }
        if (ok) {
            // Only when points run low: every re-seed passes the homography's current error
            // on to the new points.
            if (st.framePts.size() < 0.6 * st.seeded)
                SeedPoints(st, f.gray, cards[i].imageSize, s.trackPoints);
            f.seenNow[i] = true;
            st.status = TrackingStatus::TRACKED;
            st.detail = TrackingStatusDetail::NORMAL;
            ++stats_.tracked;
        } else {
            st.live = false;
        }
    }
}

// Followed points drift: each re-seed hands on the homography's error, and a small steep card
// can wander a card's border width off while it still looks right. The card's own features near
// where it is said to be put it back, and its points start again from there.
void ImageTracker::Reanchor(const FrameWork& f, std::size_t i) {
    auto& st = impl_->states[i];
    const auto& cards = database_.Cards();
    cv::Matx33d h = st.h;
    int inliers = settings_.minVerifiedInliers;
    // Only the database views slanted like the card: it is where it was a moment ago.
    RefineInRegion(f, i, h, inliers, 8.0f, true);
    if (inliers <= settings_.minVerifiedInliers) return;
    const Quad q = Project(h, CardCorners(cards[i].imageSize));
    if (!PlausibleQuad(q, f.gray.size(), settings_.minAreaFraction)) return;
    // A card that has not drifted stays where it is: moving it by the fit's own noise would
    // only make it shake.
    double moved = 0;
    for (int c = 0; c < 4; ++c) moved += cv::norm(q[c] - st.raw[c]) / 4;
    if (moved < 1.0 * f.gray.cols / 640.0) return;
    st.h = h;
    st.raw = q;
    SeedPoints(st, f.gray, cards[i].imageSize, settings_.trackPoints);
}

bool ImageTracker::DetectionDue() const {
    const auto& s = settings_;
    const auto& states = impl_->states;
    const bool anyLive =
        std::any_of(states.begin(), states.end(), [](auto& st) { return st.live; });
    return s.detectOnly || !anyLive ||
           (s.detectInterval > 0 && impl_->frame % s.detectInterval == 0);
}

namespace {

// One line per candidate and verdict (TrackerSettings::logCandidates).
void LogCandidate(const std::string& card, const char* why, int matches, int inliers, double own,
                  double rival) {
    char buf[200];
    std::snprintf(buf, sizeof buf, "Tracker: %s %s matches=%d inliers=%d identity=%.2f/%.2f",
                  card.c_str(), why, matches, inliers, own, rival);
    Log::Info(buf);
}

// The pairs whose turn (frame angle minus card angle) lies within 60 degrees of the most
// common one.
template <typename Pair>
void KeepDominantTurn(const std::vector<Pair>& pairs, std::vector<Pair>& kept) {
    int hist[18] = {};
    for (auto& p : pairs) ++hist[static_cast<int>(p.angle / 20.0f) % 18];
    int bestBin = 0, bestCount = -1;
    for (int b = 0; b < 18; ++b) {
        const int c3 = hist[(b + 17) % 18] + hist[b] + hist[(b + 1) % 18];
        if (c3 > bestCount) bestCount = c3, bestBin = b;
    }
    kept.clear();
    for (auto& p : pairs) {
        const int b = static_cast<int>(p.angle / 20.0f) % 18;
        const int dist = std::min((b - bestBin + 18) % 18, (bestBin - b + 18) % 18);
        if (dist <= 1) kept.push_back(p);
    }
}

// The affine map through three pairs (card -> frame), as a homography; false when they are
// nearly on a line or the map mirrors the card.
bool AffineFromThree(const cv::Point2f* src, const cv::Point2f* dst, cv::Matx33d& h) {
    const cv::Point2f a = src[1] - src[0], b = src[2] - src[0];
    const double det = double(a.x) * b.y - double(a.y) * b.x;
    if (std::abs(det) < 1e-3 * (a.dot(a) + b.dot(b))) return false;
    const cv::Point2f u = dst[1] - dst[0], v = dst[2] - dst[0];
    // [u v] = M [a b]  ->  M = [u v] [a b]^-1
    const double i00 = b.y / det, i01 = -b.x / det, i10 = -a.y / det, i11 = a.x / det;
    const double m00 = u.x * i00 + v.x * i10, m01 = u.x * i01 + v.x * i11;
    const double m10 = u.y * i00 + v.y * i10, m11 = u.y * i01 + v.y * i11;
    if (m00 * m11 - m01 * m10 <= 0) return false;
    h = cv::Matx33d(m00, m01, dst[0].x - (m00 * src[0].x + m01 * src[0].y), m10, m11,
                    dst[0].y - (m10 * src[0].x + m11 * src[0].y), 0, 0, 1);
    return true;
}

}  // namespace

// Detection: features, then two matching rounds, each followed by the verification of its
// best candidates. The stronger share of the features goes first; the rest are matched only
// where no card was found in the first round, since inside a found card they would only find
// that card again.
void ImageTracker::DetectCards(FrameWork& f) {
    const auto& s = settings_;
    Detection d;
    ExtractFeatures(f, d);
    std::vector<int> first, rest;
    if (!d.desc.empty() && d.kps.size() >= static_cast<std::size_t>(s.minMatches)) {
        std::vector<int> order(d.kps.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = static_cast<int>(k);
        std::stable_sort(order.begin(), order.end(),
                         [&](int a, int b) { return d.kps[a].response > d.kps[b].response; });
        const auto split = static_cast<std::size_t>(
            std::ceil(std::clamp(s.firstRoundShare, 0.0, 1.0) * double(order.size())));
        first.assign(order.begin(), order.begin() + static_cast<std::ptrdiff_t>(split));
        rest.assign(order.begin() + static_cast<std::ptrdiff_t>(split), order.end());
        // Back in keypoint order: the pairs keep the order the fits were tuned with.
        std::sort(first.begin(), first.end());
        std::sort(rest.begin(), rest.end());
    }
    for (int round = 0; round < 2; ++round) {
        const auto tr = Clock::now();
        std::vector<int> rows;
        if (round == 0) {
            rows = std::move(first);
        } else {
            for (int k : rest)
                if (std::none_of(d.found.begin(), d.found.end(),
                                 [&](const Quad& fq) { return InsideQuad(fq, d.kps[k].pt); }))
                    rows.push_back(k);
            if (rows.empty()) break;
        }
        MatchFeatures(f, d, rows);
        const auto candidates = Candidates(f, d);
        stats_.matchMs += MsSince(tr);
        for (const auto& [matches, card] : candidates) {
            const auto i = static_cast<std::size_t>(card);
            d.triedWith[i] = d.perCard[i].size();
            VerifyCandidate(f, d, i, matches);
        }
    }
    if (s.maxSeeds > 0) {
        std::vector<std::pair<int, int>> seeds;
        for (std::size_t i = 0; i < d.perCard.size(); ++i) {
            if (f.seenNow[i] || d.perCard[i].size() < static_cast<std::size_t>(s.seedMatches))
                continue;
            KeepDominantTurn(d.perCard[i], d.kept[i]);
            if (d.kept[i].size() >= static_cast<std::size_t>(s.seedMatches))
                seeds.emplace_back(static_cast<int>(d.kept[i].size()), static_cast<int>(i));
        }
        std::sort(seeds.rbegin(), seeds.rend());
        if (seeds.size() > static_cast<std::size_t>(s.maxSeeds)) seeds.resize(s.maxSeeds);
        for (const auto& [matches, card] : seeds) VerifySeed(f, d, static_cast<std::size_t>(card));
    }
    if (s.outlines) FindCardsByOutline(f, d);
}

// Step 1: features of the grey frame, the cards already followed masked out (their features
// would only be matched again).
void ImageTracker::ExtractFeatures(const FrameWork& f, Detection& d) {
    auto& im = *impl_;
    const auto tf = Clock::now();
    cv::Mat& mask = d.mask;
    for (auto& st : im.states) {
        if (!st.live) continue;
        if (mask.empty()) mask = cv::Mat(f.gray.size(), CV_8U, cv::Scalar(255));
        std::vector<cv::Point> poly;
        for (auto& p : st.raw) poly.emplace_back(cvRound(p.x), cvRound(p.y));
        cv::fillConvexPoly(mask, poly, 0);
    }
    im.features->DetectAndCompute(f.gray, mask, d.kps, d.desc);
    const std::size_t n = database_.Cards().size();
    d.perCard.assign(n, {});
    d.kept.assign(n, {});
    d.triedWith.assign(n, 0);
    d.grid = std::make_unique<KeypointGrid>(d.kps, d.desc, f.gray.size());
    stats_.featureMs = MsSince(tf);
}

// Steps 2 and 3: the matcher's nearest neighbours for the frame descriptors of `rows`, the
// ratio test against the nearest descriptor that is really somewhere else, a pair per match.
void ImageTracker::MatchFeatures(const FrameWork& f, Detection& d, const std::vector<int>& rows) {
    auto& im = *impl_;
    const auto& s = settings_;
    const auto& cards = database_.Cards();
    if (rows.empty()) return;
    im.queries.create(static_cast<int>(rows.size()), d.desc.cols, CV_8U);
    for (std::size_t r = 0; r < rows.size(); ++r)
        std::memcpy(im.queries.ptr(static_cast<int>(r)), d.desc.ptr(rows[r]),
                    static_cast<std::size_t>(d.desc.cols));
    im.matcher->Match(im.queries, 4, im.found);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        const int q = rows[r];
        const auto& m = im.found[r];
        if (m.empty() || m[0].distance > s.maxDescriptorDistance) continue;
        const int bestCard = im.entryCard[m[0].entry];
        const auto& bestKp = cards[bestCard].keypoints[im.entryKeypoint[m[0].entry]];
        // The same card point appears at several scales and views; the ratio test must
        // compare with the nearest descriptor that is really somewhere else.
        int second = -1;
        for (std::size_t k = 1; k < m.size(); ++k) {
            const int oc = im.entryCard[m[k].entry];
            if (oc == bestCard &&
                cv::norm(cards[oc].keypoints[im.entryKeypoint[m[k].entry]].pt - bestKp.pt) < 12.0)
                continue;
            second = m[k].distance;
            break;
        }
        if (second >= 0 && m[0].distance > s.ratio * second) continue;
        if (second < 0 && m[0].distance > 0.75f * s.maxDescriptorDistance) continue;
        if (im.states[bestCard].live || f.seenNow[bestCard]) continue;
        float da = d.kps[q].angle - bestKp.angle;
        da = std::fmod(da + 720.0f, 360.0f);
        d.perCard[bestCard].push_back({bestKp.pt, d.kps[q].pt, da});
    }
}

// Step 3, per card: a real card turns all its features by about the same angle. Keeps the
// matches of the dominant turn (a 60 degree window), which removes most chance matches
// cheaply, and ranks the cards by what is left: (matches, card), most first. Cards found
// already, and candidates that failed with the same pairs, are left out.
std::vector<std::pair<int, int>> ImageTracker::Candidates(const FrameWork& f, Detection& d) const {
    const auto& s = settings_;
    std::vector<std::pair<int, int>> candidates;
    for (std::size_t i = 0; i < d.perCard.size(); ++i) {
        const auto& pairs = d.perCard[i];
        if (f.seenNow[i] || pairs.size() < static_cast<std::size_t>(s.minMatches) ||
            pairs.size() == d.triedWith[i])
            continue;
        KeepDominantTurn(pairs, d.kept[i]);
        if (d.kept[i].size() >= static_cast<std::size_t>(s.minMatches))
            candidates.emplace_back(static_cast<int>(d.kept[i].size()), static_cast<int>(i));
    }
    std::sort(candidates.rbegin(), candidates.rend());
    if (candidates.size() > static_cast<std::size_t>(s.maxCandidates))
        candidates.resize(s.maxCandidates);
    return candidates;
}

// Steps 4 and 5 for one candidate: RANSAC homography, guided matching, then the checks of
// shape, appearance and identity; a card that passes is found and followed from now on.
void ImageTracker::VerifyCandidate(FrameWork& f, Detection& d, std::size_t i, int matchCount) {
    auto& im = *impl_;
    const auto& s = settings_;
    const auto& cards = database_.Cards();
    const auto& pairs = d.kept[i];
    int inlierCount = 0;
    auto log = [&](const char* why) {
        if (s.logCandidates) LogCandidate(cards[i].name, why, matchCount, inlierCount, 0, 0);
    };
    im.src.clear();
    im.dst.clear();
    for (auto& p : pairs) im.src.push_back(p.card), im.dst.push_back(p.frame);
    // Card to frame direction keeps the threshold in frame pixels.
    cv::Matx33d h;
    const int n = FitHomography(im.src, im.dst,
                                {.threshold = s.ransacPixels, .maxIterations = s.ransacIterations},
                                h, im.mask, im.fit);
    if (n == 0) {
        log("no homography");
        return;
    }
    inlierCount = n;
    if (n < s.minInliers || n < s.minInlierRatio * pairs.size()) {
        log("too few inliers");
        return;
    }
    // First only the database views that look like the card's slant. A card they do not pin
    // down gets the passes over every view, from the first homography: small and steep cards
    // need all the matches they can get. A second pass starts from a homography that already
    // fits the whole card. Cards with many inliers after the first pass are pinned down well
    // enough without it.
    const auto& kps = d.kps;
    const auto& grid = *d.grid;
    int n2 = n;
    cv::Matx33d h2 = h;
    GuidedRefine(im.guidedPoints[i], kps, grid, h2, n2, 8.0f, im.guided, true);
    if (n2 < s.secondRefineBelow) {
        n2 = n, h2 = h;
        GuidedRefine(im.guidedPoints[i], kps, grid, h2, n2, 8.0f, im.guided, false);
        if (n2 >= s.minVerifiedInliers && n2 < s.secondRefineBelow)
            GuidedRefine(im.guidedPoints[i], kps, grid, h2, n2, 4.0f, im.guided, false);
    }
    CheckCard(f, d, i, h2, n2, matchCount);
}

// Too few matches for a homography, but three or more that one affine map explains: that map
// guides a wide search for the card's features, and the homography they give a narrow one.
// Small and steep cards often leave only a handful of matches that pass the ratio test.
void ImageTracker::VerifySeed(FrameWork& f, Detection& d, std::size_t i) {
    auto& im = *impl_;
    const auto& s = settings_;
    const auto& cards = database_.Cards();
    const auto& pairs = d.kept[i];
    const std::size_t n = std::min<std::size_t>(pairs.size(), 12);
    cv::Matx33d best;
    int bestCount = 0;
    const double near2 = s.seedPixels * s.seedPixels;
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b)
            for (std::size_t c = b + 1; c < n; ++c) {
                const cv::Point2f src[3] = {pairs[a].card, pairs[b].card, pairs[c].card};
                const cv::Point2f dst[3] = {pairs[a].frame, pairs[b].frame, pairs[c].frame};
                cv::Matx33d h;
                if (!AffineFromThree(src, dst, h)) continue;
                int count = 0;
                for (std::size_t k = 0; k < n; ++k) {
                    const cv::Vec3d p = h * cv::Vec3d(pairs[k].card.x, pairs[k].card.y, 1);
                    const double dx = p[0] - pairs[k].frame.x, dy = p[1] - pairs[k].frame.y;
                    count += dx * dx + dy * dy < near2;
                }
                if (count <= bestCount) continue;
                if (!PlausibleQuad(Project(h, CardCorners(cards[i].imageSize)), f.gray.size(),
                                   s.minAreaFraction))
                    continue;
                best = h, bestCount = count;
            }
    auto log = [&](const char* why, int count) {
        if (!s.logCandidates) return;
        char buf[160];
        std::snprintf(buf, sizeof buf, "Tracker: seed %s %s matches=%zu found=%d",
                      cards[i].name.c_str(), why, pairs.size(), count);
        Log::Info(buf);
    };
    int found = bestCount;
    if (bestCount < s.seedMatches) {
        if (!s.seedFromTwo || !SeedFromTwo(f, d, i, best, found))
            return log("no affine map", bestCount);
    } else {
        GuidedRefine(im.guidedPoints[i], d.kps, *d.grid, best, found, s.seedRadius, im.guided,
                     true);
    }
    // An affine map through three that finds nothing near it may rest on a wrong one.
    if (found < s.minInliers && s.seedFromTwo && bestCount >= s.seedMatches) {
        cv::Matx33d g;
        int two = 0;
        if (SeedFromTwo(f, d, i, g, two)) best = g, found = two;
    }
    if (found < s.minInliers && s.regionFeatures > 0) {
        found = bestCount;
        RefineInRegion(f, i, best, found, s.seedRadius);
    }
    if (found < s.minInliers) return log("nothing near", found);
    GuidedRefine(im.guidedPoints[i], d.kps, *d.grid, best, found, 8.0f, im.guided, false);
    if (found >= s.minVerifiedInliers && found < s.secondRefineBelow)
        GuidedRefine(im.guidedPoints[i], d.kps, *d.grid, best, found, 4.0f, im.guided, false);
    CheckCard(f, d, i, best, found, static_cast<int>(pairs.size()));
}

// No three of a seed's matches make a sensible affine map (one of them is wrong, or they lie
// close together on a steep card): each two that turn the card as their features do give a
// similarity, the one that finds most of the card's features near it wins.
bool ImageTracker::SeedFromTwo(const FrameWork& f, Detection& d, std::size_t i, cv::Matx33d& h,
                               int& found) {
    auto& im = *impl_;
    const auto& s = settings_;
    const auto& pairs = d.kept[i];
    const std::size_t n = std::min<std::size_t>(pairs.size(), 6);
    const cv::Size size = database_.Cards()[i].imageSize;
    int best = 0;
    for (std::size_t a = 0; a < n; ++a)
        for (std::size_t b = a + 1; b < n; ++b) {
            const cv::Point2f dc = pairs[b].card - pairs[a].card,
                              df = pairs[b].frame - pairs[a].frame;
            const double lc = std::hypot(dc.x, dc.y), lf = std::hypot(df.x, df.y);
            if (lc < 1e-3 || lf < 4) continue;
            const double turn = std::atan2(df.y, df.x) - std::atan2(dc.y, dc.x);
            double off = std::fmod(turn * 180 / CV_PI - pairs[a].angle + 720.0, 360.0);
            if (std::min(off, 360 - off) > 45) continue;
            const double k = lf / lc, c = k * std::cos(turn), sn = k * std::sin(turn);
            cv::Matx33d g(c, -sn, 0, sn, c, 0, 0, 0, 1);
            g(0, 2) = pairs[a].frame.x - (c * pairs[a].card.x - sn * pairs[a].card.y);
            g(1, 2) = pairs[a].frame.y - (sn * pairs[a].card.x + c * pairs[a].card.y);
            if (!PlausibleQuad(Project(g, CardCorners(size)), f.gray.size(), s.minAreaFraction))
                continue;
            int got = s.minInliers;
            GuidedRefine(im.guidedPoints[i], d.kps, *d.grid, g, got, s.seedRadius, im.guided, true);
            if (got > best && got > s.minInliers) best = got, h = g;
        }
    found = best;
    return best > 0;
}

// A card whose place is roughly known but whose frame features are too few (a busy desk takes
// most of them): features of its own region, enlarged where the card is small, guide the
// homography instead.
void ImageTracker::RefineInRegion(const FrameWork& f, std::size_t i, cv::Matx33d& h, int& inliers,
                                  float radius, bool likelyViewsOnly) {
    auto& im = *impl_;
    const auto& s = settings_;
    const cv::Size cardSize = database_.Cards()[i].imageSize;
    const Quad q = Project(h, CardCorners(cardSize));
    const double shortest = ShortestSide(q);
    std::vector<cv::Point> poly;
    for (auto& p : q) poly.emplace_back(cvRound(p.x), cvRound(p.y));
    // Wide enough that the patch border of every level leaves the card inside.
    const int margin = 20;
    const cv::Rect frameRect(0, 0, f.gray.cols, f.gray.rows);
    const cv::Rect box =
        (cv::boundingRect(poly) + cv::Size(2 * margin, 2 * margin) - cv::Point(margin, margin)) &
        frameRect;
    if (box.width < 16 || box.height < 16) return;
    const double up = shortest * 640.0 / f.gray.cols < s.regionEnlargeBelow ? 2.0 : 1.0;
    cv::Mat work;
    if (up > 1)
        cv::resize(f.gray(box), work, {}, up, up, cv::INTER_LINEAR);
    else
        work = f.gray(box);
    cv::Mat mask = cv::Mat::zeros(work.size(), CV_8U);
    std::vector<cv::Point> local;
    for (auto& p : q) local.emplace_back(cvRound((p.x - box.x) * up), cvRound((p.y - box.y) * up));
    cv::fillConvexPoly(mask, local, 255);
    cv::dilate(mask, mask, cv::Mat(), {-1, -1}, 2);
    auto& kps = im.regionKps;
    im.regionFeatures->DetectAndCompute(work, mask, kps, im.regionDesc);
    if (kps.size() < static_cast<std::size_t>(s.minInliers)) return;
    const float back = static_cast<float>(1.0 / up);
    for (auto& k : kps) {
        k.pt = k.pt * back + cv::Point2f(float(box.x), float(box.y));
        k.size *= back;
    }
    const KeypointGrid grid(kps, im.regionDesc, f.gray.size());
    GuidedRefine(im.guidedPoints[i], kps, grid, h, inliers, radius, im.guided, likelyViewsOnly);
    if (inliers >= s.minInliers)
        GuidedRefine(im.guidedPoints[i], kps, grid, h, inliers, 4.0f, im.guided, likelyViewsOnly);
}

// Step 5: the checks of shape, appearance and identity; a card that passes is found and
// followed from now on.
void ImageTracker::CheckCard(FrameWork& f, Detection& d, std::size_t i, cv::Matx33d h, int n2,
                             int matchCount) {
    auto& im = *impl_;
    const auto& s = settings_;
    const auto& cards = database_.Cards();
    int inlierCount = n2;
    double own = 0, rival = 0;
    auto log = [&](const char* why) {
        if (s.logCandidates) LogCandidate(cards[i].name, why, matchCount, inlierCount, own, rival);
    };
    if (n2 < s.minVerifiedInliers && n2 >= s.minInliers && s.regionFeatures > 0) {
        RefineInRegion(f, i, h, n2, 8.0f);
        inlierCount = n2;
    }
    Quad q = Project(h, CardCorners(cards[i].imageSize));
    if (n2 < s.minVerifiedInliers) {
        log("too few inliers near the predicted places");
        return;
    }
    if (!PlausibleQuad(q, f.gray.size(), s.minAreaFraction)) {
        log("implausible shape");
        return;
    }
    // What is left of the picture under a fit after taking the shared layout away, against
    // every card: this card's score and the best other one's.
    auto identity = [&](const cv::Mat& thumb, double& mine, double& other) {
        cv::Mat residual, scores;
        thumb.convertTo(residual, CV_32F);
        residual -= im.layout;
        IdentityScores(residual, im.identityRows, scores);
        mine = scores.at<float>(static_cast<int>(i));
        other = -1;
        for (int o = 0; o < scores.rows; ++o)
            if (o != static_cast<int>(i)) other = std::max(other, double(scores.at<float>(o)));
    };
    cv::Mat thumb = CardDatabase::ThumbnailFromImage(f.gray, h, cards[i].imageSize);
    double ncc = NormalisedCorrelation(thumb, cards[i].thumbnail);
    own = ncc;
    if (ncc < s.minAppearance) {
        log("does not look like the card");
        return;
    }
    // All cards share their layout (border, panels); the printed texture must look more like
    // this card than like any other, by a clear margin. Compare what is left after taking the
    // shared layout away. Cards with many inliers are named by their features alone.
    const bool checkIdentity = n2 < s.identityCheckBelow;
    if (checkIdentity || s.logCandidates) identity(thumb, own, rival);
    // A fit that names its card only faintly may have slid (motion smears the features along
    // it): the card's own region, fitted again from there, may put it where its picture agrees.
    if (checkIdentity && own < s.refitBelowIdentity && s.regionFeatures > 0) {
        cv::Matx33d h2 = h;
        int n3 = s.minInliers;
        RefineInRegion(f, i, h2, n3, 16.0f);
        if (n3 >= s.minVerifiedInliers) {
            const cv::Mat thumb2 = CardDatabase::ThumbnailFromImage(f.gray, h2, cards[i].imageSize);
            const double ncc2 = NormalisedCorrelation(thumb2, cards[i].thumbnail);
            double own2 = -1, rival2 = -1;
            if (ncc2 >= s.minAppearance) identity(thumb2, own2, rival2);
            const Quad q2 = Project(h2, CardCorners(cards[i].imageSize));
            if (own2 > own && PlausibleQuad(q2, f.gray.size(), s.minAreaFraction))
                h = h2, q = q2, n2 = inlierCount = n3, ncc = ncc2, own = own2, rival = rival2;
        }
    }
    if (checkIdentity && own - rival < s.minIdentityMargin) {
        log("looks like another card");
        return;
    }
    // A card with repeated objects (six flowers in a grid) can fit turned by a quarter or a
    // half: the same quad read from another corner must not look more like the card.
    if (checkIdentity && TurnedLooksBetter(f.gray, q, cards[i], ncc)) {
        log("fits better turned");
        return;
    }
    // Or stretched over its repeated objects, with corners far out of the frame, where the
    // picture cannot be checked: a card with few inliers is taken only when it is in view.
    if (checkIdentity && (InFrameShare(q, f.gray.size()) < 0.9 ||
                          !CornersNearFrame(q, f.gray.size(), s.cornerOutside))) {
        log("too little of it in view");
        return;
    }
    log("verified");
    AcceptCard(f, d, i, h, q, n2);
}

// A card verified in this frame: found, and followed from now on (unless every frame is on
// its own).
void ImageTracker::AcceptCard(FrameWork& f, Detection& d, std::size_t i, const cv::Matx33d& h,
                              const Quad& q, int inliers) {
    auto& im = *impl_;
    const auto& s = settings_;
    const auto& cards = database_.Cards();
    auto& st = im.states[i];
    const bool wasVisible = f.before[i] != TrackingStatus::NO_POSE;
    st.h = h;
    st.hasPrevH = false;
    st.raw = q;
    st.inliers = inliers;
    st.sinceVerify = 0;
    st.sinceAnchor = 0;
    if (!s.detectOnly) {
        st.live = true;
        SeedPoints(st, f.gray, cards[i].imageSize, s.trackPoints);
        if (st.framePts.size() < static_cast<std::size_t>(s.minTrackPoints)) st.live = false;
    }
    // Coming back during the hold keeps the filter; a fresh find starts it anew.
    if (!wasVisible || s.detectOnly)
        for (auto& fl : st.filters) fl.Reset();
    st.status = TrackingStatus::DETECTED;
    st.detail = TrackingStatusDetail::INITIALIZING;
    f.seenNow[i] = true;
    ++stats_.detected;
    d.found.push_back(q);
}

// Cards too small or too blurred for their features to be matched: outlines of the frame,
// each named by its picture, any way round. Only a clear winner is taken, by a wide margin
// over every other card; features near the predicted places then pin the corners down.
void ImageTracker::FindCardsByOutline(FrameWork& f, Detection& d) {
    auto& im = *impl_;
    const auto& s = settings_;
    const auto& cards = database_.Cards();
    if (cards.empty() || im.identityRows.empty()) return;
    const auto t0 = Clock::now();
    // Found on a level of the feature pyramid: a border still shows with fewer pixels, and the
    // corners are refined on the frame.
    const auto& pyramid = im.features->Pyramid();
    const std::size_t level =
        pyramid.empty() ? 0
                        : std::min(pyramid.size() - 1, std::size_t(std::max(0, s.outlineLevel)));
    const cv::Mat* image = pyramid.empty() ? &f.gray : &pyramid[level];
    double scale = pyramid.empty() ? 1.0 : std::pow(double(s.frameScaleFactor), double(level));
    // A wider frame's borders are as many pixels wide there as the frame is wider: found as
    // well at the size of a 640-wide frame's level, at its cost.
    const double levelOf640 = 640.0 / scale;
    if (s.outlineHalving && image->cols > 1.5 * levelOf640) {
        cv::resize(*image, im.outlineImage, {}, 0.5, 0.5, cv::INTER_AREA);
        image = &im.outlineImage;
        scale *= 2;
    }
    OutlineSearch search;
    search.minEdge = s.outlineMinEdge * f.gray.cols / 640.0;
    search.ringBorder = s.outlineRingBorder;
    search.cardAspect = double(cards[0].imageSize.height) / std::max(1, cards[0].imageSize.width);
    FindOutlines(*image, scale, d.mask, search, im.outlines, im.outlineScratch, &im.outlineUnsure);
    stats_.outlineFindMs = MsSince(t0);
    struct Timer {
        Clock::time_point t0;
        double& ms;
        ~Timer() { ms = MsSince(t0); }
    } timer{t0, stats_.outlineMs};
    int tried = 0, seeded = 0;
    for (std::size_t o = 0; o < im.outlines.size(); ++o) {
        const Outline& outline = im.outlines[o];
        if (tried >= s.maxOutlines) break;
        const cv::Point2f centre = (outline[0] + outline[1] + outline[2] + outline[3]) * 0.25f;
        if (std::any_of(d.found.begin(), d.found.end(),
                        [&](const Quad& fq) { return InsideQuad(fq, centre); }))
            continue;
        ++tried;
        const cv::Size size = cards[0].imageSize;
        int best = -1;
        double bestScore = -1, rival = -1;
        Quad bestQuad{};
        cv::Mat bestThumb, residual, scores;
        for (int r = 0; r < 4; ++r) {
            const Quad q = {outline[r], outline[(r + 1) % 4], outline[(r + 2) % 4],
                            outline[(r + 3) % 4]};
            const Quad from = CardCorners(size);
            const cv::Matx33d h = cv::getPerspectiveTransform(from.data(), q.data());
            cv::Mat thumb = CardDatabase::ThumbnailFromImage(f.gray, h, size);
            thumb.convertTo(residual, CV_32F);
            residual -= im.layout;
            IdentityScores(residual, im.identityRows, scores);
            for (int c = 0; c < scores.rows; ++c) {
                const double v = scores.at<float>(c);
                if (v > bestScore) {
                    if (best >= 0 && best != c) rival = std::max(rival, bestScore);
                    bestScore = v, best = c, bestQuad = q, bestThumb = thumb;
                } else if (c != best) {
                    rival = std::max(rival, v);
                }
            }
        }
        const auto i = static_cast<std::size_t>(best);
        if (best < 0 || f.seenNow[i] || im.states[i].live || cards[i].imageSize != size) continue;
        const bool named =
            !im.outlineUnsure[o] && bestScore >= s.outlineIdentity &&
            bestScore - rival >= s.outlineIdentityMargin &&
            NormalisedCorrelation(bestThumb, cards[i].thumbnail) >= s.outlineAppearance;
        if (s.logCandidates) {
            char buf[200];
            std::snprintf(buf, sizeof buf, "Tracker: outline %s %s identity=%.2f/%.2f",
                          cards[i].name.c_str(), named ? "verified" : "not named", bestScore,
                          rival);
            Log::Info(buf);
        }
        if (!PlausibleQuad(bestQuad, f.gray.size(), s.minAreaFraction)) continue;
        if (!named) {
            if (bestScore >= s.outlineSeedIdentity && seeded < s.maxOutlineSeeds) {
                ++seeded;
                VerifyOutlineSeed(f, d, i, bestQuad);
            }
            continue;
        }
        cv::Matx33d h = OutlineHomography(f.gray, bestQuad, size);
        int inliers = s.minVerifiedInliers;
        GuidedRefine(im.guidedPoints[i], d.kps, *d.grid, h, inliers, 4.0f, im.guided, false);
        if (inliers == s.minVerifiedInliers) inliers = 0;  // nothing pinned it down further
        AcceptCard(f, d, i, h, Project(h, CardCorners(size)), inliers);
    }
}

// An outline whose picture points to a card, but not clearly enough to name it: the card's
// features near where the outline puts them (the frame's, else the region's own) must then
// pin it down and pass every check a card found by its features passes.
void ImageTracker::VerifyOutlineSeed(FrameWork& f, Detection& d, std::size_t i, Quad quad) {
    auto& im = *impl_;
    const auto& s = settings_;
    const cv::Size size = database_.Cards()[i].imageSize;
    const cv::Matx33d fromOutline = OutlineHomography(f.gray, quad, size);
    cv::Matx33d h = fromOutline;
    int found = s.minInliers;
    GuidedRefine(im.guidedPoints[i], d.kps, *d.grid, h, found, 8.0f, im.guided, false);
    if (found < s.minVerifiedInliers && s.regionFeatures > 0) {
        int region = s.minInliers;
        cv::Matx33d hr = fromOutline;
        RefineInRegion(f, i, hr, region, 8.0f);
        if (region > found) h = hr, found = region;
    }
    // Fewer would only repeat the region's features in CheckCard.
    if (found < s.minVerifiedInliers) return;
    if (found < s.secondRefineBelow)
        GuidedRefine(im.guidedPoints[i], d.kps, *d.grid, h, found, 4.0f, im.guided, false);
    CheckCard(f, d, i, h, found, 0);
}

// Output: statuses and the hold, the corners smoothed, the pose, the list of results.
void ImageTracker::UpdateStatuses(FrameWork& f) {
    auto& im = *impl_;
    const auto& s = settings_;
    const auto& cards = database_.Cards();
    results_.clear();
    for (std::size_t i = 0; i < im.states.size(); ++i) {
        auto& st = im.states[i];
        const auto& c = cards[i];
        if (!f.seenNow[i]) {
            if (s.detectOnly || st.status == TrackingStatus::NO_POSE) {
                st.status = TrackingStatus::NO_POSE;
                st.detail = TrackingStatusDetail::NONE;
            } else if (st.status != TrackingStatus::EXTENDED_TRACKED) {
                st.status = TrackingStatus::EXTENDED_TRACKED;
                st.detail = NearBorder(st.raw, f.gray.size()) ? TrackingStatusDetail::OUT_OF_VIEW
                            : st.motion > 20.0 ? TrackingStatusDetail::EXCESSIVE_MOTION
                                               : TrackingStatusDetail::NONE;
                st.lostTime = f.time;
            } else if (f.time - st.lostTime >= s.extendedHoldSeconds) {
                st.status = TrackingStatus::NO_POSE;
                st.detail = TrackingStatusDetail::NONE;
                for (auto& fl : st.filters) fl.Reset();
            }
        } else {
            const double dt = st.filters[0].Primed() ? f.time - st.lastTime : 0.0;
            for (int k = 0; k < 4; ++k) {
                if (s.detectOnly) {
                    st.smooth[k] = st.raw[k];
                    continue;
                }
                st.smooth[k].x = static_cast<float>(st.filters[2 * k].Filter(st.raw[k].x, dt));
                st.smooth[k].y = static_cast<float>(st.filters[2 * k + 1].Filter(st.raw[k].y, dt));
            }
            st.lastTime = f.time;
            glm::mat4 pose;
            if (PoseFromCorners(st.smooth, c.imageSize, im.camera, pose)) st.pose = pose;
            const bool fewInliers =
                st.inliers < s.goodInliers && st.status == TrackingStatus::DETECTED;
            const bool fewPoints =
                st.status == TrackingStatus::TRACKED && st.inliers < 2 * s.minTrackPoints;
            if (fewInliers || fewPoints) {
                st.status = TrackingStatus::LIMITED;
                st.detail = TrackingStatusDetail::INSUFFICIENT_FEATURES;
            } else if (ViewAngleDegrees(st.pose) > s.limitedAngleDegrees) {
                st.status = TrackingStatus::LIMITED;
                st.detail = TrackingStatusDetail::EXTREME_ANGLE;
            }
        }
        if (st.status == TrackingStatus::NO_POSE) continue;
        TrackedCard out;
        out.card = static_cast<int>(i);
        out.name = c.name;
        out.number = c.number;
        out.edition = c.edition;
        out.status = st.status;
        out.detail = st.detail;
        for (int k = 0; k < 4; ++k) out.corners[k] = {st.smooth[k].x, st.smooth[k].y};
        out.pose = st.pose;
        out.inliers = st.inliers;
        results_.push_back(std::move(out));
    }
}

void ImageTracker::ReportChanges(const FrameWork& f) {
    auto& im = *impl_;
    const auto& cards = database_.Cards();
    for (std::size_t i = 0; i < im.states.size(); ++i) {
        const auto& st = im.states[i];
        if (im.first || st.status != f.before[i])
            changes_.push_back({static_cast<int>(i), cards[i].name, cards[i].number,
                                im.first ? TrackingStatus::NO_POSE : f.before[i], st.status,
                                st.detail, im.frame});
    }
    im.first = false;
}

// The next frame's tracking starts from this frame's pyramid.
void ImageTracker::KeepPyramid(FrameWork& f) {
    auto& im = *impl_;
    const auto& s = settings_;
    if (s.detectOnly) return;
    const bool live =
        std::any_of(im.states.begin(), im.states.end(), [](auto& st) { return st.live; });
    if (live) {
        if (f.pyramid.empty())
            cv::buildOpticalFlowPyramid(f.gray, f.pyramid, cv::Size(s.flowWindow, s.flowWindow),
                                        s.flowLevels);
        im.prevPyramid = std::move(f.pyramid);
    } else {
        im.prevPyramid.clear();
    }
}

}  // namespace zv
