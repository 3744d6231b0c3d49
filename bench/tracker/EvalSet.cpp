#include "EvalSet.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

namespace fs = std::filesystem;

namespace zv::eval {
namespace {

std::vector<std::string> Wallpapers() {
    // Debian's wallpaper packages (desktop-base) when installed; used as real photos.
    std::vector<std::string> out;
    for (const char* root :
         {"/usr/share/desktop-base", "/usr/share/backgrounds", "/usr/share/wallpapers"}) {
        std::error_code ec;
        if (!fs::is_directory(root, ec)) continue;
        for (auto it = fs::recursive_directory_iterator(root, ec);
             it != fs::recursive_directory_iterator(); it.increment(ec)) {
            if (ec) break;
            auto ext = it->path().extension().string();
            if ((ext == ".png" || ext == ".jpg") && it->is_regular_file() &&
                it->file_size(ec) > 50000)
                out.push_back(it->path().string());
        }
    }
    std::sort(out.begin(), out.end());
    return out;
}

double QuadArea(const std::array<cv::Point2f, 4>& q) {
    std::vector<cv::Point2f> p(q.begin(), q.end());
    return std::abs(cv::contourArea(p));
}

bool Inside(const std::array<cv::Point2f, 4>& q, int w, int h) {
    for (auto& p : q)
        if (p.x < 2 || p.y < 2 || p.x > w - 3 || p.y > h - 3) return false;
    return true;
}

cv::Rect Box(const std::array<cv::Point2f, 4>& q) {
    std::vector<cv::Point2f> p(q.begin(), q.end());
    return cv::boundingRect(p);
}

}  // namespace

EvalSet::EvalSet(std::string deckFolder, EvalParams params)
    : camera_(std::move(deckFolder), params.width, params.height), params_(params) {
    camera_.Open();
    cards_ = camera_.CardNames();
}

cv::Mat EvalSet::Background(cv::RNG& rng, int kind) {
    const int w = params_.width, h = params_.height;
    static const std::vector<std::string> photos = Wallpapers();
    if (kind == 3 && !photos.empty()) {
        cv::Mat img = cv::imread(photos[rng.uniform(0, static_cast<int>(photos.size()))]);
        if (!img.empty()) {
            // A random crop, as a camera would frame part of the scene.
            const double s = rng.uniform(0.3, 1.0);
            cv::Size crop(std::max(64, static_cast<int>(img.cols * s)),
                          std::max(48, static_cast<int>(img.cols * s * h / w)));
            crop.width = std::min(crop.width, img.cols);
            crop.height = std::min(crop.height, img.rows);
            cv::Rect r(rng.uniform(0, img.cols - crop.width + 1),
                       rng.uniform(0, img.rows - crop.height + 1), crop.width, crop.height);
            cv::Mat out;
            cv::resize(img(r), out, {w, h}, 0, 0, cv::INTER_AREA);
            return out;
        }
    }
    if (kind == 0) return MakeDeskPicture(w, h, rng.next());
    cv::Mat img(h, w, CV_8UC3);
    if (kind == 2) {
        // A page of text.
        img.setTo(cv::Scalar(235, 240, 242));
        static const char* kWords[] = {"the",      "cat",    "sat",   "on",  "a",        "mat",
                                       "zebra",    "quick",  "brown", "fox", "jumps",    "over",
                                       "lazy",     "dog",    "7",     "42",  "learning", "numbers",
                                       "counting", "apples", "1234"};
        for (int y = rng.uniform(10, 30); y < h; y += rng.uniform(16, 30)) {
            std::string line;
            while (line.size() < 70) line += std::string(kWords[rng.uniform(0, 21)]) + " ";
            cv::putText(img, line, {rng.uniform(-20, 20), y}, cv::FONT_HERSHEY_SIMPLEX,
                        rng.uniform(0.4, 0.8), cv::Scalar::all(rng.uniform(0, 60)), 1, cv::LINE_AA);
        }
        return img;
    }
    // Clutter: shapes, lines and colours of the same kind as the cards' own texture.
    cv::Mat field(4, 5, CV_8UC3);
    rng.fill(field, cv::RNG::UNIFORM, 40, 220);
    cv::resize(field, img, {w, h}, 0, 0, cv::INTER_CUBIC);
    const int n = rng.uniform(80, 260);
    for (int i = 0; i < n; ++i) {
        cv::Scalar c(rng.uniform(0, 256), rng.uniform(0, 256), rng.uniform(0, 256));
        cv::Point p(rng.uniform(0, w), rng.uniform(0, h));
        const int s = rng.uniform(4, 50);
        switch (rng.uniform(0, 4)) {
            case 0:
                cv::circle(img, p, s, c, rng.uniform(0, 2) ? -1 : 3, cv::LINE_AA);
                break;
            case 1:
                cv::rectangle(img, p, p + cv::Point(s, s / 2 + 2), c, -1);
                break;
            case 2:
                cv::line(img, p, p + cv::Point(rng.uniform(-80, 80), rng.uniform(-80, 80)), c,
                         rng.uniform(1, 5), cv::LINE_AA);
                break;
            default:
                cv::putText(img, std::to_string(rng.uniform(0, 100)), p, cv::FONT_HERSHEY_DUPLEX,
                            s / 20.0 + 0.3, c, 2, cv::LINE_AA);
        }
    }
    return img;
}

EvalFrame EvalSet::Positive(int index) {
    cv::RNG rng(params_.seed * 7919 + static_cast<std::uint64_t>(index));
    const auto& p = params_;
    camera_.SetBackground(Background(rng, rng.uniform(0, 4)));
    camera_.HideAll();
    camera_.SetOccluders({});

    const int count = rng.uniform(0.0, 1.0) < p.twoCardChance ? 2 : 1;
    EvalFrame frame;
    std::vector<cv::Rect> used;
    for (int c = 0; c < count; ++c) {
        const std::string name = cards_[rng.uniform(0, static_cast<int>(cards_.size()))];
        if (camera_.IsShown(name)) continue;
        const double maxArea = count == 2 ? 0.28 : p.maxArea;
        double area = rng.uniform(p.minArea, maxArea);
        for (int attempt = 0; attempt < 400; ++attempt) {
            CardPlacement pl;
            // Large cards only fit at some turns: shrink slowly if they keep failing.
            if (attempt > 0 && attempt % 40 == 0) area = std::max(p.minArea, area * 0.95);
            pl.tiltDegrees = rng.uniform(0.0, p.maxTiltDegrees);
            pl.tiltAxisDegrees = rng.uniform(0.0, 360.0);
            pl.rollDegrees = rng.uniform(0.0, 360.0);
            const double spread = 1.0 - (attempt % 40) / 45.0;
            pl.x = rng.uniform(-0.7, 0.7) * spread;
            pl.y = rng.uniform(-0.7, 0.7) * spread;
            pl.distance = camera_.DistanceForArea(name, area);
            for (int k = 0; k < 3; ++k) {
                const double a =
                    QuadArea(camera_.ProjectCorners(name, pl)) / (double(p.width) * p.height);
                if (a <= 0) break;
                pl.distance *= std::sqrt(a / area);
            }
            auto q = camera_.ProjectCorners(name, pl);
            if (!Inside(q, p.width, p.height)) continue;
            cv::Rect box = Box(q);
            if (std::any_of(used.begin(), used.end(),
                            [&](const cv::Rect& r) { return (r & box).area() > 0; }))
                continue;
            used.push_back(box);
            camera_.PlaceCard(name, pl);
            camera_.ShowCard(name);
            EvalCard ec;
            ec.name = name;
            ec.corners = q;
            ec.area = QuadArea(q) / (double(p.width) * p.height);
            ec.tilt = pl.tiltDegrees;
            frame.cards.push_back(ec);
            break;
        }
    }

    // Occlusion: a skin-coloured blob over part of one card, covering at most maxOcclusion.
    std::vector<VirtualOccluder> occluders;
    if (!frame.cards.empty() && rng.uniform(0.0, 1.0) < p.occlusionChance) {
        auto& card = frame.cards[0];
        const int side = rng.uniform(0, 4);
        const cv::Point2f a = card.corners[side], b = card.corners[(side + 1) % 4];
        const double t = rng.uniform(0.2, 0.8);
        const cv::Point2f at = a + (b - a) * t;
        const double target = rng.uniform(0.05, p.maxOcclusion);
        std::vector<cv::Point> cardPoly;
        for (auto& q : card.corners) cardPoly.emplace_back(cvRound(q.x), cvRound(q.y));
        cv::Mat cardMask = cv::Mat::zeros(p.height, p.width, CV_8U);
        cv::fillConvexPoly(cardMask, cardPoly, 255);
        const double cardPixels = cv::countNonZero(cardMask);
        double r = std::sqrt(card.area * p.width * p.height) * 0.6;
        const double angle = rng.uniform(0.0, 180.0);
        for (int k = 0; k < 30; ++k) {
            std::vector<cv::Point> poly;
            cv::ellipse2Poly(cv::Point(cvRound(at.x), cvRound(at.y)),
                             cv::Size(cvRound(r), cvRound(r * 0.55)), cvRound(angle), 0, 360, 10,
                             poly);
            cv::Mat m = cv::Mat::zeros(p.height, p.width, CV_8U);
            cv::fillPoly(m, std::vector<std::vector<cv::Point>>{poly}, 255);
            const double frac = cv::countNonZero(m & cardMask) / cardPixels;
            if (frac <= target || r < 4) {
                card.occluded = frac;
                occluders.push_back({poly, cv::Scalar(rng.uniform(90, 140), rng.uniform(130, 170),
                                                      rng.uniform(190, 235))});
                break;
            }
            r *= 0.92;
        }
    }
    camera_.SetOccluders(occluders);

    VirtualCameraEffects fx;
    fx.gain = rng.uniform(p.minGain, p.maxGain);
    fx.bias = rng.uniform(-20.0, 20.0);
    fx.lightGradient = rng.uniform(0.0, 0.4);
    fx.blurSigma = rng.uniform(0.0, p.maxBlurSigma);
    fx.motionBlurPixels = rng.uniform(0.0, 1.0) < 0.25 ? rng.uniform(2.0, p.maxMotionBlur) : 0;
    fx.noiseSigma = rng.uniform(0.0, p.maxNoise);
    fx.jpegQuality = rng.uniform(p.minJpeg, p.maxJpeg + 1);
    camera_.SetEffects(fx);
    camera_.SetNoiseSeed(rng.next());
    frame.image = camera_.Render();
    camera_.SetOccluders({});
    return frame;
}

EvalFrame EvalSet::Negative(int index) {
    cv::RNG rng(params_.seed * 104729 + static_cast<std::uint64_t>(index));
    camera_.HideAll();
    camera_.SetOccluders({});
    camera_.SetBackground(Background(rng, index % 4));
    VirtualCameraEffects fx;
    fx.gain = rng.uniform(params_.minGain, params_.maxGain);
    fx.blurSigma = rng.uniform(0.0, params_.maxBlurSigma);
    fx.noiseSigma = rng.uniform(0.0, params_.maxNoise);
    fx.jpegQuality = rng.uniform(params_.minJpeg, params_.maxJpeg + 1);
    camera_.SetEffects(fx);
    camera_.SetNoiseSeed(rng.next());
    EvalFrame frame;
    frame.image = camera_.Render();
    return frame;
}

namespace {

std::vector<EvalFrame> Sequence(VirtualCamera& cam, const std::string& name, int frames,
                                bool moving, std::uint64_t seed) {
    cam.HideAll();
    cam.SetOccluders({});
    cam.SetBackground(MakeDeskPicture(640, 480, seed));
    VirtualCameraEffects fx;
    fx.noiseSigma = 2.5;  // sensor noise: the only thing that changes on a still card
    fx.blurSigma = 0.6;
    cam.SetEffects(fx);
    cam.SetNoiseSeed(seed);
    cam.ShowCard(name);
    std::vector<EvalFrame> out;
    for (int i = 0; i < frames; ++i) {
        CardPlacement pl;
        pl.distance = cam.DistanceForArea(name, 0.2);
        pl.tiltDegrees = 25;
        pl.tiltAxisDegrees = 10;
        pl.rollDegrees = 5;
        if (moving) {
            // About 150 px/s across the frame, with a slow turn.
            const double t = i / 30.0;
            pl.x = 0.45 * std::sin(2 * CV_PI * t / 4.0);
            pl.y = 0.25 * std::sin(2 * CV_PI * t / 3.0);
            pl.rollDegrees = 5 + 20 * std::sin(2 * CV_PI * t / 5.0);
        }
        cam.PlaceCard(name, pl);
        EvalFrame f;
        f.image = cam.Render();
        EvalCard c;
        c.name = name;
        c.corners = cam.Truth().at(0).corners;
        f.cards.push_back(c);
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace

std::vector<EvalFrame> EvalSet::StillSequence(int frames) {
    return Sequence(camera_, "target1_05", frames, false, params_.seed + 1);
}

std::vector<EvalFrame> EvalSet::MovingSequence(int frames) {
    return Sequence(camera_, "target1_08", frames, true, params_.seed + 2);
}

}  // namespace zv::eval
