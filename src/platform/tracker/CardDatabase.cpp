/*
 * Turns card pictures into matching targets and keeps them in a binary deck file. AddCard takes
 * features from the facing picture and from computed slanted views, and maps them all back to the
 * pixels of the picture it was given, so one list serves every view. Keypoint i always belongs to
 * descriptor row i; extraction, Save and Load all depend on that pairing. Save and Load must agree
 * field by field, since the file holds plain values with no tags.
 */
#include "platform/tracker/CardDatabase.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/tracker/VirtualCamera.h"

namespace fs = std::filesystem;

namespace zv {

cv::Mat ToGray(const cv::Mat& image) {
    cv::Mat gray;
    if (image.channels() == 3)
        cv::cvtColor(image, gray, cv::COLOR_BGR2GRAY);
    else if (image.channels() == 4)
        cv::cvtColor(image, gray, cv::COLOR_BGRA2GRAY);
    else
        gray = image;
    return gray;
}

namespace {

// Eight characters without a terminating zero, so it is written and compared by length. It is the
// file's only mark of its layout.
constexpr char kMagic[8] = {'Z', 'V', 'D', 'E', 'C', 'K', '0', '1'};

// Writes the value's bytes just as they lie in memory, in the machine's own byte order. Callers
// therefore cast integers to fixed-width types first.
template <typename T>
void Put(std::ostream& out, const T& v) {
    out.write(reinterpret_cast<const char*>(&v), sizeof v);
}
template <typename T>
bool Get(std::istream& in, T& v) {
    return static_cast<bool>(in.read(reinterpret_cast<char*>(&v), sizeof v));
}
void PutString(std::ostream& out, const std::string& s) {
    Put(out, static_cast<std::uint32_t>(s.size()));
    out.write(s.data(), static_cast<std::streamsize>(s.size()));
}
// The length is checked before the resize, so a damaged file cannot ask for a huge string. A
// length of 0 gives an empty name and is accepted.
bool GetString(std::istream& in, std::string& s) {
    std::uint32_t n = 0;
    if (!Get(in, n) || n > 4096) return false;
    s.resize(n);
    return static_cast<bool>(in.read(s.data(), n));
}

}  // namespace

// Ends with the same blur of sigma 1 as ThumbnailFromImage, so that stored and live thumbnails are
// equally soft when compared.
cv::Mat CardDatabase::MakeThumbnail(const cv::Mat& cardGray) {
    cv::Mat small;
    cv::resize(cardGray, small, {kThumbWidth, kThumbHeight}, 0, 0, cv::INTER_AREA);
    cv::GaussianBlur(small, small, {0, 0}, 1.0);
    return small;
}

cv::Mat CardDatabase::ThumbnailFromImage(const cv::Mat& gray, const cv::Matx33d& cardToImage,
                                         const cv::Size& cardSize) {
    // Thumbnail pixel -> card pixel -> image pixel, sampled once at thumbnail resolution
    // after a blur matched to how much the card is shrunk.
    const cv::Matx33d thumbToCard(double(cardSize.width) / kThumbWidth, 0, 0, 0,
                                  double(cardSize.height) / kThumbHeight, 0, 0, 0, 1);
    // Maps thumbnail to image, the direction WARP_INVERSE_MAP expects; without that flag
    // warpPerspective would invert it. For a 480 x 640 card, thumbnail pixel (24, 32) becomes card
    // pixel (240, 320), which cardToImage then places in the image.
    const cv::Matx33d m = cardToImage * thumbToCard;
    cv::Mat out;
    cv::warpPerspective(gray, out, m, {kThumbWidth, kThumbHeight},
                        cv::INTER_AREA | cv::WARP_INVERSE_MAP, cv::BORDER_REPLICATE);
    cv::GaussianBlur(out, out, {0, 0}, 1.0);
    return out;
}

// Subtracts each image's mean and divides by both deviations, so brightness and contrast drop out.
// Pixels {10, 20} against {30, 50} deviate by 5 and 10 about their means: 100 / (5 * 10 * 2) = 1.
// Empty or differently sized input gives -1, the same value as a perfect negative; a nearly flat
// image gives 0, which avoids dividing by almost nothing.
double NormalisedCorrelation(const cv::Mat& a, const cv::Mat& b) {
    if (a.size() != b.size() || a.empty()) return -1;
    cv::Scalar ma, sa, mb, sb;
    cv::meanStdDev(a, ma, sa);
    cv::meanStdDev(b, mb, sb);
    if (sa[0] < 1e-3 || sb[0] < 1e-3) return 0;
    cv::Mat fa, fb;
    a.convertTo(fa, CV_32F, 1.0, -ma[0]);
    b.convertTo(fb, CV_32F, 1.0, -mb[0]);
    return fa.dot(fb) / (sa[0] * sb[0] * static_cast<double>(a.total()));
}

// Builds the card in a local object and appends it only at the end, so a rejected picture leaves
// the database unchanged. Names are not checked for duplicates.
bool CardDatabase::AddCard(const std::string& name, const cv::Mat& image,
                           const CardFeatureSettings& settings) {
    if (image.empty()) return false;
    const cv::Mat gray = ToGray(image);

    CardTarget card;
    card.name = name;
    card.number = CardNumberFromName(name);
    card.edition = name.rfind("target2", 0) == 0 ? 2 : (name.rfind("target1", 0) == 0 ? 1 : 0);
    card.imageSize = gray.size();
    card.thumbnail = MakeThumbnail(gray);

    // Card pixels to working pixels; dividing by it leads back. A picture 960 wide gives 0.5 at
    // the default width, so a feature at x = 100 in the working image is stored at x = 200.
    const double scale = double(settings.workingWidth) / gray.cols;
    cv::Mat work;
    cv::resize(gray, work, {}, scale, scale, cv::INTER_AREA);
    auto orb = cv::ORB::create(settings.featuresPerCard, settings.scaleFactor, settings.levels, 31,
                               0, 2, cv::ORB::HARRIS_SCORE, 31, 12);
    // ORB keeps its patch clear of every level's edge; on the small levels that edge would take
    // most of the card. A grey margin as wide as the smallest level's lets the whole card count.
    const int pad = static_cast<int>(
        std::ceil(31 * std::pow(double(settings.scaleFactor), settings.levels - 1)));
    // With the default settings pad is 31 * 1.3^8, rounded up to 253 pixels on each side.
    cv::Mat padded;
    cv::copyMakeBorder(work, padded, pad, pad, pad, pad, cv::BORDER_CONSTANT, cv::Scalar(128));
    std::vector<cv::KeyPoint> found;
    cv::Mat foundDesc;
    orb->detectAndCompute(padded, cv::noArray(), found, foundDesc);
    for (std::size_t i = 0; i < found.size(); ++i) {
        cv::KeyPoint kp = found[i];
        kp.pt -= cv::Point2f(float(pad), float(pad));
        // Features centred in the grey margin are not part of the card. Skipping here leaves out
        // keypoint and descriptor together, which keeps the two lists in step.
        if (kp.pt.x < 0 || kp.pt.y < 0 || kp.pt.x >= work.cols || kp.pt.y >= work.rows) continue;
        kp.pt.x = static_cast<float>(kp.pt.x / scale);
        kp.pt.y = static_cast<float>(kp.pt.y / scale);
        kp.size = static_cast<float>(kp.size / scale);
        card.keypoints.push_back(kp);
        card.descriptors.push_back(foundDesc.row(static_cast<int>(i)));
    }

    // Slanted views: the card rotated about an axis in its plane, seen by a pinhole camera.
    const double w = work.cols, h = work.rows;
    // At twice the longer side, the camera is further away than any corner can swing towards it
    // (at most about 0.71 of that side), so the depth q[2] below stays positive at every tilt.
    const double d = 2.0 * std::max(w, h);
    const double f = d;  // the view keeps about the card's own scale
    // Counts on across the rings: by default 1 to 6, 7 to 14 and 15 to 20.
    int viewId = 0;
    for (const auto& ring : settings.tiltRings) {
        auto slanted = cv::ORB::create(ring.features, settings.scaleFactor, ring.levels, 31, 0, 2,
                                       cv::ORB::HARRIS_SCORE, 31, 12);
        for (int v = 0; v < ring.views; ++v) {
            ++viewId;
            // Six views put the axes at 0, 30, 60, 90, 120 and 150 degrees.
            const double axis = CV_PI * v / ring.views;
            const double t = ring.degrees * CV_PI / 180.0;
            const cv::Vec3d u(std::cos(axis), std::sin(axis), 0);
            cv::Matx33d r;
            cv::Rodrigues(u * t, r);
            std::vector<cv::Point2f> src = {{0, 0},
                                            {float(w), 0},
                                            {float(w), float(h)},
                                            {0, float(h)}},
                                     dst;
            // The card is turned about its centre and pushed back by d before projection, so the
            // projected corners lie around (0, 0) and can be negative. The shift by the box's
            // corner below brings them into the view.
            for (auto& p : src) {
                cv::Vec3d q = r * cv::Vec3d(p.x - w / 2, p.y - h / 2, 0) + cv::Vec3d(0, 0, d);
                dst.emplace_back(static_cast<float>(f * q[0] / q[2]),
                                 static_cast<float>(f * q[1] / q[2]));
            }
            cv::Rect2f box = cv::boundingRect(dst);
            // With the same grey margin as the facing view, for the same reason.
            const float ringPad = static_cast<float>(
                std::ceil(31 * std::pow(double(settings.scaleFactor), ring.levels - 1)));
            for (auto& p : dst) p -= box.tl() - cv::Point2f(ringPad, ringPad);
            // Working pixels to view pixels, computed after the shift so that it includes the
            // margin. Its inverse takes the found features back to the flat card.
            cv::Matx33d hm = cv::getPerspectiveTransform(src, dst);
            cv::Mat view;
            cv::warpPerspective(
                work, view, hm,
                {int(box.width + 2 * ringPad) + 1, int(box.height + 2 * ringPad) + 1},
                cv::INTER_AREA, cv::BORDER_CONSTANT, cv::Scalar(128));
            std::vector<cv::KeyPoint> kps;
            cv::Mat desc;
            slanted->detectAndCompute(view, cv::noArray(), kps, desc);
            if (kps.empty()) continue;
            std::vector<cv::Point2f> pts, back;
            for (auto& k : kps) pts.push_back(k.pt);
            cv::perspectiveTransform(pts, back, cv::Mat(hm.inv()));
            std::vector<cv::KeyPoint> keep;
            cv::Mat keepDesc;
            for (std::size_t i = 0; i < kps.size(); ++i) {
                const auto& b = back[i];
                // Also drops features within 2 working pixels of the card's edge, where the grey
                // margin meets it.
                if (b.x < 2 || b.y < 2 || b.x > w - 2 || b.y > h - 2) continue;
                cv::KeyPoint k = kps[i];
                k.pt =
                    cv::Point2f(static_cast<float>(b.x / scale), static_cast<float>(b.y / scale));
                // Only the position goes back through the inverse; size is merely rescaled and
                // angle kept, both as seen in the slanted view.
                k.size = static_cast<float>(k.size / scale);
                k.class_id = viewId;  // which view
                keep.push_back(k);
                keepDesc.push_back(desc.row(static_cast<int>(i)));
            }
            card.keypoints.insert(card.keypoints.end(), keep.begin(), keep.end());
            // A view may lose all its features above, and vconcat needs matching column counts, so
            // an empty block is skipped.
            if (!keepDesc.empty()) cv::vconcat(card.descriptors, keepDesc, card.descriptors);
        }
    }
    // Counts the features of all views together.
    if (card.keypoints.size() < 30) {
        Log::Warning("Card database: too few features on " + name);
        return false;
    }
    cards_.push_back(std::move(card));
    return true;
}

bool CardDatabase::AddFolder(const std::string& folder, const CardFeatureSettings& settings) {
    std::vector<fs::path> files;
    std::error_code ec;
    for (auto& e : fs::directory_iterator(folder, ec)) {
        const auto stem = e.path().stem().string();
        if (e.path().extension() == ".png" && (stem == "puzzle" || stem.rfind("target", 0) == 0))
            files.push_back(e.path());
    }
    // Directory order is unspecified; sorting gives the cards the same indices on every run.
    std::sort(files.begin(), files.end());
    bool ok = !files.empty();
    // AddCard stands left of && so that one failure does not stop the rest. An unreadable file
    // arrives as an empty image and is refused. After false, the cards that worked are still in
    // the database.
    for (auto& f : files) ok = AddCard(f.stem().string(), cv::imread(f.string()), settings) && ok;
    return ok;
}

bool CardDatabase::Save(const std::string& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) return false;
    out.write(kMagic, sizeof kMagic);
    Put(out, static_cast<std::uint32_t>(cards_.size()));
    for (auto& c : cards_) {
        PutString(out, c.name);
        Put(out, static_cast<std::int32_t>(c.number));
        Put(out, static_cast<std::int32_t>(c.edition));
        Put(out, static_cast<std::int32_t>(c.imageSize.width));
        Put(out, static_cast<std::int32_t>(c.imageSize.height));
        // Written as one block of 48 * 64 = 3072 bytes, which needs the thumbnail's rows to lie
        // without gaps.
        out.write(reinterpret_cast<const char*>(c.thumbnail.data), kThumbWidth * kThumbHeight);
        Put(out, static_cast<std::uint32_t>(c.keypoints.size()));
        Put(out, static_cast<std::uint32_t>(c.descriptors.cols));
        // Each feature takes 24 bytes of keypoint fields plus its descriptor row. class_id is not
        // written, so loaded keypoints have the default -1 in place of a view number.
        for (std::size_t i = 0; i < c.keypoints.size(); ++i) {
            const auto& k = c.keypoints[i];
            Put(out, k.pt.x);
            Put(out, k.pt.y);
            Put(out, k.size);
            Put(out, k.angle);
            Put(out, k.response);
            Put(out, static_cast<std::int32_t>(k.octave));
            out.write(reinterpret_cast<const char*>(c.descriptors.ptr(static_cast<int>(i))),
                      c.descriptors.cols);
        }
    }
    // A stream's failure state sticks, so this one test covers the writes above.
    return static_cast<bool>(out);
}

// Reads into a local list and replaces cards_ only when everything was read, so a failed load
// keeps the old cards. Counts are checked against limits before they size any memory.
bool CardDatabase::Load(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    char magic[8];
    if (!in.read(magic, 8) || !std::equal(magic, magic + 8, kMagic)) {
        Log::Warning("Card database: not a deck file: " + path);
        return false;
    }
    std::uint32_t count = 0;
    if (!Get(in, count) || count > 1000) return false;
    std::vector<CardTarget> cards(count);
    for (auto& c : cards) {
        std::int32_t number, edition, w, h;
        std::uint32_t nk, dcols;
        if (!GetString(in, c.name) || !Get(in, number) || !Get(in, edition) || !Get(in, w) ||
            !Get(in, h))
            return false;
        c.number = number;
        c.edition = edition;
        c.imageSize = {w, h};
        c.thumbnail.create(kThumbHeight, kThumbWidth, CV_8U);
        if (!in.read(reinterpret_cast<char*>(c.thumbnail.data), kThumbWidth * kThumbHeight))
            return false;
        if (!Get(in, nk) || !Get(in, dcols) || nk > 100000 || dcols > 256) return false;
        c.keypoints.resize(nk);
        c.descriptors.create(static_cast<int>(nk), static_cast<int>(dcols), CV_8U);
        for (std::uint32_t i = 0; i < nk; ++i) {
            auto& k = c.keypoints[i];
            std::int32_t octave;
            if (!Get(in, k.pt.x) || !Get(in, k.pt.y) || !Get(in, k.size) || !Get(in, k.angle) ||
                !Get(in, k.response) || !Get(in, octave))
                return false;
            k.octave = octave;
            if (!in.read(reinterpret_cast<char*>(c.descriptors.ptr(static_cast<int>(i))), dcols))
                return false;
        }
    }
    cards_ = std::move(cards);
    return true;
}

bool CardDatabase::LoadBuiltIn() {
    auto path = Paths::FindAsset("deck/deck.db");
    if (!path) {
        Log::Warning("Card database: deck/deck.db not found in the asset roots");
        return false;
    }
    return Load(*path);
}

// Gives an index into Cards(), the first one if a name occurs twice, or -1. A later Load replaces
// the list, and earlier indices no longer apply.
int CardDatabase::Find(const std::string& name) const {
    for (std::size_t i = 0; i < cards_.size(); ++i)
        if (cards_[i].name == name) return static_cast<int>(i);
    return -1;
}

}  // namespace zv
