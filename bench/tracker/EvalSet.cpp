/*
 * Builds test images for a card tracker: backdrops of several kinds, and rendered frame sequences
 * that carry the true card corners. Backdrops draw their choices from a caller's random generator,
 * while both sequences go through one helper that drives the camera owned by the set. That helper
 * resets the camera's cards, occluders, backdrop, effects and noise seed before it renders, so a
 * sequence doesn't inherit those settings from an earlier one. Because the camera is shared and
 * changed in place, two sequences must not be built at the same time on one set.
 */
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
    // A root that is missing or can't be queried is skipped, so the result may be empty and
    // callers must cope with that.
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
    // Directory order is unspecified; sorting makes a random index pick the same photo as long as
    // the installed files are the same.
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

EvalSet::EvalSet(std::string deckFolder, EvalParams params)
    : camera_(std::move(deckFolder), params.width, params.height), params_(params) {
    camera_.Open();
    cards_ = camera_.CardNames();
}

// Kind 0 is a desk picture, 2 a page of text and 3 a photo crop; other values give clutter. Kind 3
// also ends up as clutter when there are no photos or the chosen one can't be decoded.
cv::Mat Background(cv::RNG& rng, int kind, cv::Size size) {
    const int w = size.width, h = size.height;
    // The disk is scanned once, on the first call of any kind, and the list is kept for the life
    // of the process.
    static const std::vector<std::string> photos = Wallpapers();
    if (kind == 3 && !photos.empty()) {
        cv::Mat img = cv::imread(photos[rng.uniform(0, static_cast<int>(photos.size()))]);
        if (!img.empty()) {
            // A random crop, as a camera would frame part of the scene.
            const double s = rng.uniform(0.3, 1.0);
            // Height follows from width to keep the output's shape: a 1920x1080 photo with s = 0.5
            // and a 640x480 target gives a 960x720 crop. At s = 1.0 the height would be 1440, so
            // it is clamped to 1080 and the resize stretches the picture.
            cv::Size crop(std::max(64, static_cast<int>(img.cols * s)),
                          std::max(48, static_cast<int>(img.cols * s * h / w)));
            crop.width = std::min(crop.width, img.cols);
            crop.height = std::min(crop.height, img.rows);
            // The upper bound of uniform is exclusive, hence the + 1; a crop as wide as the photo
            // gets offset 0.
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
            // The upper bound 21 is the number of entries in kWords and must change with the
            // table.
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
        // The distance comes from the wanted image area, so the card's size isn't tied to a fixed
        // distance.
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
        // Just one card is shown after HideAll, so entry 0 is its truth, read after Render for
        // this frame's pose.
        c.corners = cam.Truth().at(0).corners;
        f.cards.push_back(c);
        out.push_back(std::move(f));
    }
    return out;
}

}  // namespace

std::vector<EvalFrame> EvalSet::StillSequence(int frames) {
    // The different seed offsets give the still and moving sequences their own desk and noise,
    // while repeated calls start again from the same seed.
    return Sequence(camera_, "target1_05", frames, false, params_.seed + 1);
}

std::vector<EvalFrame> EvalSet::MovingSequence(int frames) {
    return Sequence(camera_, "target1_08", frames, true, params_.seed + 2);
}

}  // namespace zv::eval
