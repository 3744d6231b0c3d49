/*
 * Renders card images onto a desk picture and records where each drawn card really is. Cards live
 * in a map by name, filled once from the deck folder or by AddCardImage; the show, move and drag
 * calls only change their state, and Render reads it. Read wraps Render with a frame number and
 * time. One chain of geometry, from Rotation through CornersInCamera to ProjectCorners, serves
 * both the drawing and the recorded truth, so the two agree.
 */
#include "platform/tracker/VirtualCamera.h"

#include <algorithm>
#include <cmath>
#include <filesystem>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/tracker/CardPose.h"

namespace fs = std::filesystem;

namespace zv {

// Parses what follows the last underscore. stoi throws on text without leading digits or on
// overflow, and both then count as 0, the same as a name with no underscore.
int CardNumberFromName(const std::string& name) {
    auto pos = name.rfind('_');
    if (pos == std::string::npos) return 0;
    try {
        return std::stoi(name.substr(pos + 1));
    } catch (...) {
        return 0;
    }
}

cv::Mat MakeDeskPicture(int width, int height, std::uint64_t seed) {
    // Wood grain: warped stripes over a slow brightness field, with a little fine noise.
    cv::RNG rng(seed);
    // Coarse random grids stretched with cubic interpolation give smooth fields: one for
    // brightness, one that bends the stripes by roughly 30 rows either way.
    cv::Mat field(6, 8, CV_32F), warp(5, 7, CV_32F);
    rng.fill(field, cv::RNG::UNIFORM, 0.85, 1.1);
    rng.fill(warp, cv::RNG::UNIFORM, -30.0, 30.0);
    cv::resize(field, field, {width, height}, 0, 0, cv::INTER_CUBIC);
    cv::resize(warp, warp, {width, height}, 0, 0, cv::INTER_CUBIC);
    cv::Mat desk(height, width, CV_8UC3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            double v = y + warp.at<float>(y, x) + 6.0 * std::sin(x * 0.013);
            // The product of the sines lies in -1..1, so grain lies in 0..1 and the next line
            // darkens by at most 22 percent.
            double grain = 0.5 + 0.5 * std::sin(v * 0.35) * std::sin(v * 0.071 + 1.0);
            double b = field.at<float>(y, x) * (0.78 + 0.22 * grain);
            desk.at<cv::Vec3b>(y, x) =
                cv::Vec3b(cv::saturate_cast<uchar>(70 * b), cv::saturate_cast<uchar>(120 * b),
                          cv::saturate_cast<uchar>(170 * b));
        }
    }
    cv::Mat noise(height, width, CV_8UC3);
    rng.fill(noise, cv::RNG::NORMAL, 0, 3);
    desk += noise;
    return desk;
}

std::map<std::string, cv::Mat> LoadDeckImages(const std::string& folder) {
    std::map<std::string, cv::Mat> out;
    std::error_code ec;
    // With the error code, a folder that cannot be opened yields no entries and so an empty map,
    // not an exception.
    for (auto& e : fs::directory_iterator(folder, ec)) {
        const auto stem = e.path().stem().string();
        if (e.path().extension() != ".png") continue;
        if (stem != "puzzle" && stem.rfind("target", 0) != 0) continue;
        cv::Mat img = cv::imread(e.path().string(), cv::IMREAD_COLOR);
        if (!img.empty()) out[stem] = img;
    }
    return out;
}

VirtualCamera::VirtualCamera(std::string deckFolder, int width, int height, double frameRate)
    : deckFolder_(std::move(deckFolder)),
      width_(width),
      height_(height),
      frameRate_(frameRate),
      intrinsics_(CameraIntrinsics::FromHorizontalFov(width, height)) {}

void VirtualCamera::LoadDeck() {
    if (deckLoaded_) return;
    // Set before the work, so a missing deck is searched for and warned about once, not on every
    // rendered frame.
    deckLoaded_ = true;
    std::string folder = deckFolder_;
    if (folder.empty()) {
        if (auto db = Paths::FindAsset("deck/puzzle.png"))
            folder = fs::path(*db).parent_path().string();
    }
    if (folder.empty()) {
        Log::Warning("Virtual camera: no deck images found");
        return;
    }
    for (auto& [name, image] : LoadDeckImages(folder)) AddCardImage(name, image);
}

bool VirtualCamera::Open() {
    LoadDeck();
    if (desk_.empty()) desk_ = MakeDeskPicture(width_, height_);
    open_ = true;
    return true;
}

// Time comes from the frame number, not a clock, so runs repeat exactly: at 30 fps frame 45 is
// stamped 1.5 s. Deinit leaves the counter alone, so numbering continues after a restart.
bool VirtualCamera::Read(CameraFrame& frame) {
    if (!started_) return false;
    frame.image = Render();
    frame.index = frameIndex_++;
    frame.timeSeconds = frame.index / frameRate_;
    return true;
}

void VirtualCamera::Deinit() {
    started_ = false;
    open_ = false;
}

bool VirtualCamera::RequestFocusMode(FocusMode mode) {
    // A rendered image is always sharp unless asked otherwise; the request is accepted.
    return mode == FocusMode::ContinuousAuto || mode == FocusMode::Auto || mode == FocusMode::Fixed;
}

std::vector<std::string> VirtualCamera::CardNames() const {
    // Names can be asked for before Open, so the deck is loaded on demand even though the method
    // is const.
    const_cast<VirtualCamera*>(this)->LoadDeck();
    std::vector<std::string> names;
    for (auto& [name, card] : cards_) names.push_back(name);
    return names;
}

// Stores its own three-channel copy, so later changes to the caller's image have no effect.
// Reusing a name replaces that card, which becomes hidden again with a default placement.
bool VirtualCamera::AddCardImage(const std::string& name, const cv::Mat& image) {
    if (image.empty()) return false;
    Card card;
    if (image.channels() == 4)
        cv::cvtColor(image, card.image, cv::COLOR_BGRA2BGR);
    else if (image.channels() == 1)
        cv::cvtColor(image, card.image, cv::COLOR_GRAY2BGR);
    else
        card.image = image.clone();
    card.number = CardNumberFromName(name);
    card.placement.distance = DistanceForArea(name, 0.0);  // replaced below
    cards_[name] = std::move(card);
    // Must follow the insertion: DistanceForArea looks the card up by name to get its real aspect
    // ratio.
    cards_[name].placement.distance = DistanceForArea(name, 0.25);
    return true;
}

bool VirtualCamera::ShowCard(const std::string& name) {
    LoadDeck();
    auto it = cards_.find(name);
    if (it == cards_.end()) return false;
    it->second.shown = true;
    // The highest order is drawn on top and is the one DragTo moves, so showing a visible card
    // again raises it.
    it->second.order = ++showCounter_;
    return true;
}

bool VirtualCamera::ShowNumber(int number, int edition) {
    if (number <= 0) return ShowCard("puzzle");
    char buf[32];
    // The number is padded to two digits to match the deck's names: number 3 of edition 2 gives
    // target2_03.
    std::snprintf(buf, sizeof buf, "target%d_%02d", edition, number);
    return ShowCard(buf);
}

void VirtualCamera::HideCard(const std::string& name) {
    auto it = cards_.find(name);
    if (it != cards_.end()) it->second.shown = false;
}

void VirtualCamera::HideAll() {
    for (auto& [name, card] : cards_) card.shown = false;
}

bool VirtualCamera::IsShown(const std::string& name) const {
    auto it = cards_.find(name);
    return it != cards_.end() && it->second.shown;
}

// Hidden cards can be moved too and keep the placement until shown. The deck is not loaded here,
// so before that a deck name returns false.
bool VirtualCamera::MoveCard(const std::string& name, double x, double y, double tiltDegrees) {
    auto it = cards_.find(name);
    if (it == cards_.end()) return false;
    it->second.placement.x = x;
    it->second.placement.y = y;
    it->second.placement.tiltDegrees = tiltDegrees;
    return true;
}

bool VirtualCamera::PlaceCard(const std::string& name, const CardPlacement& placement) {
    LoadDeck();
    auto it = cards_.find(name);
    if (it == cards_.end()) return false;
    it->second.placement = placement;
    return true;
}

std::optional<CardPlacement> VirtualCamera::Placement(const std::string& name) const {
    auto it = cards_.find(name);
    if (it == cards_.end()) return std::nullopt;
    return it->second.placement;
}

void VirtualCamera::DragTo(double pixelX, double pixelY) {
    Card* top = nullptr;
    for (auto& [name, card] : cards_)
        if (card.shown && (!top || card.order > top->order)) top = &card;
    if (!top) return;
    // Turns pixels into frame units: 480 in a 640 wide frame gives 0.5. The clamp keeps the card
    // centre within the frame.
    top->placement.x = std::clamp(pixelX / width_ * 2.0 - 1.0, -1.0, 1.0);
    top->placement.y = std::clamp(pixelY / height_ * 2.0 - 1.0, -1.0, 1.0);
}

// Setting a picture before Open also prevents the wood desk from being made, since that happens
// only while desk_ is empty.
void VirtualCamera::SetBackground(const cv::Mat& bgr) {
    if (bgr.size() == cv::Size(width_, height_))
        desk_ = bgr.clone();
    else
        cv::resize(bgr, desk_, {width_, height_}, 0, 0, cv::INTER_AREA);
}

cv::Matx33d VirtualCamera::Rotation(const CardPlacement& p) const {
    auto rz = [](double deg) {
        double a = deg * CV_PI / 180.0, c = std::cos(a), s = std::sin(a);
        return cv::Matx33d(c, -s, 0, s, c, 0, 0, 0, 1);
    };
    double a = p.tiltDegrees * CV_PI / 180.0, c = std::cos(a), s = std::sin(a);
    // Positive tilt leans the top edge away from the camera.
    cv::Matx33d rx(1, 0, 0, 0, c, s, 0, -s, c);
    // Read from the right: turn the tilt axis onto x, tilt, turn back, then roll. Without tilt the
    // two axis turns cancel, so tiltAxisDegrees alone changes nothing.
    return rz(p.rollDegrees) * rz(p.tiltAxisDegrees) * rx * rz(-p.tiltAxisDegrees);
}

std::array<cv::Point3d, 4> VirtualCamera::CornersInCamera(const Card& card,
                                                          const CardPlacement& p) const {
    const cv::Size size = card.image.size();
    const float w = static_cast<float>(size.width), h = static_cast<float>(size.height);
    const cv::Point2f px[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
    const cv::Matx33d r = Rotation(p);
    // Scaling by distance over focal length undoes the projection, so the centre keeps its pixel
    // position at any distance: x = 0.5 at width 640 is 160 pixels right of the optical centre.
    const cv::Vec3d centre((p.x * intrinsics_.width * 0.5) * p.distance / intrinsics_.fx,
                           (p.y * intrinsics_.height * 0.5) * p.distance / intrinsics_.fy,
                           p.distance);
    std::array<cv::Point3d, 4> out;
    for (int i = 0; i < 4; ++i) {
        cv::Point3d q = CardPointFromPixel(px[i], size);
        cv::Vec3d v = r * cv::Vec3d(q.x, q.y, q.z) + centre;
        out[i] = {v[0], v[1], v[2]};
    }
    return out;
}

// An unknown name gives four zero points. The depth floor only avoids dividing by zero; corners
// behind the camera give no usable outline, so Render drops such cards beforehand.
std::array<cv::Point2f, 4> VirtualCamera::ProjectCorners(const std::string& name,
                                                         const CardPlacement& p) const {
    std::array<cv::Point2f, 4> out{};
    auto it = cards_.find(name);
    if (it == cards_.end()) return out;
    auto c3 = CornersInCamera(it->second, p);
    for (int i = 0; i < 4; ++i) {
        const double z = std::max(c3[i].z, 1e-6);
        out[i] = cv::Point2f(static_cast<float>(intrinsics_.fx * c3[i].x / z + intrinsics_.cx),
                             static_cast<float>(intrinsics_.fy * c3[i].y / z + intrinsics_.cy));
    }
    return out;
}

double VirtualCamera::DistanceForArea(const std::string& name, double areaFraction) const {
    auto it = cards_.find(name);
    double aspect = 4.0 / 3.0;
    if (it != cards_.end() && !it->second.image.empty())
        aspect = static_cast<double>(it->second.image.rows) / it->second.image.cols;
    if (areaFraction <= 0) return 2.0;
    // Facing card of width 1 at distance d covers (fx/d)^2 * aspect pixels.
    const double pixels = areaFraction * intrinsics_.width * intrinsics_.height;
    // Solves the area formula for d. For a 640x480 frame, a quarter is 76800 pixels; with aspect
    // 4/3 the result is fx/240, a card 240 by 320 pixels.
    return intrinsics_.fx * std::sqrt(aspect / pixels);
}

cv::Mat VirtualCamera::Render() {
    LoadDeck();
    if (desk_.empty()) desk_ = MakeDeskPicture(width_, height_);
    cv::Mat frame = desk_.clone();
    truth_.clear();

    // Sorting by show order paints the oldest card first, so later ones cover it.
    std::vector<std::pair<int, const std::string*>> order;
    for (auto& [name, card] : cards_)
        if (card.shown) order.emplace_back(card.order, &name);
    std::sort(order.begin(), order.end());

    for (auto& [ord, namePtr] : order) {
        const Card& card = cards_.at(*namePtr);
        auto c3 = CornersInCamera(card, card.placement);
        // A corner at or behind the camera would break the projection, so the card is neither
        // drawn nor listed in truth_.
        if (std::any_of(c3.begin(), c3.end(), [](auto& p) { return p.z <= 0.05; })) continue;
        auto corners = ProjectCorners(*namePtr, card.placement);
        const float w = static_cast<float>(card.image.cols);
        const float h = static_cast<float>(card.image.rows);
        const cv::Point2f src[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        cv::Matx33d hmg = cv::getPerspectiveTransform(src, corners.data());
        // Pre-smooth the card when it is drawn much smaller than its image, like a lens would.
        const double side = cv::norm(corners[1] - corners[0]) + cv::norm(corners[2] - corners[3]);
        // Compares the image width with the mean of the top and bottom edges as drawn. An 800
        // pixel image drawn 200 wide gives 1600/400 = 4, hence a sigma of 1.6.
        const double shrink = (2.0 * w) / std::max(side, 1.0);
        // Into a new image: blurring into a header of card.image would blur the card itself,
        // a little more every frame it is drawn small.
        cv::Mat src8 = card.image;
        if (shrink > 2.0) {
            src8 = cv::Mat();
            cv::GaussianBlur(card.image, src8, {0, 0}, 0.4 * shrink);
        }
        // The transparent border leaves the desk and earlier cards untouched outside this card's
        // outline.
        cv::warpPerspective(src8, frame, hmg, frame.size(), cv::INTER_LINEAR,
                            cv::BORDER_TRANSPARENT);
        VirtualCardTruth t;
        t.name = *namePtr;
        t.number = card.number;
        t.corners = corners;
        cv::Matx33d r = Rotation(card.placement);
        // The midpoint is taken in 3D, because under perspective the middle of the projected
        // corners is not the projected centre.
        cv::Point3d centre = (c3[0] + c3[2]) * 0.5;
        t.pose = cv::Matx44d::eye();
        glm::mat4 pose = EnginePoseFromCv(r, cv::Vec3d(centre.x, centre.y, centre.z));
        // glm indexes by column first, cv::Matx by row first, hence the swapped indices.
        for (int col = 0; col < 4; ++col)
            for (int row = 0; row < 4; ++row) t.pose(row, col) = pose[col][row];
        std::vector<cv::Point2f> poly(corners.begin(), corners.end());
        // Measures the full outline, including parts outside the frame or covered by something
        // else, so it can exceed what is seen.
        t.areaFraction = std::abs(cv::contourArea(poly)) / (static_cast<double>(width_) * height_);
        truth_.push_back(t);
    }

    for (auto& o : occluders_)
        if (o.polygon.size() >= 3)
            cv::fillPoly(frame, std::vector<std::vector<cv::Point>>{o.polygon}, o.colour,
                         cv::LINE_AA);

    const auto& fx = effects_;
    // Light is computed in float so that ramp, gain and bias are rounded and clipped to 0..255
    // only once, at the end.
    if (fx.gain != 1.0 || fx.bias != 0 || fx.lightGradient != 0) {
        cv::Mat f;
        frame.convertTo(f, CV_32FC3);
        // The ramp runs from 1 + g/2 at the top-left to about 1 - g/2 at the bottom-right: a
        // gradient of 0.4 gives 1.2 down to 0.8, with the middle unchanged.
        if (fx.lightGradient != 0) {
            cv::Mat ramp(frame.size(), CV_32F);
            for (int y = 0; y < ramp.rows; ++y)
                for (int x = 0; x < ramp.cols; ++x)
                    ramp.at<float>(y, x) = static_cast<float>(
                        1.0 + fx.lightGradient *
                                  (0.5 - 0.5 * (double(x) / ramp.cols + double(y) / ramp.rows)));
            cv::Mat ramp3;
            cv::merge(std::vector<cv::Mat>{ramp, ramp, ramp}, ramp3);
            f = f.mul(ramp3);
        }
        f.convertTo(frame, CV_8UC3, fx.gain, fx.bias);
    }
    if (fx.blurSigma > 0.05) cv::GaussianBlur(frame, frame, {0, 0}, fx.blurSigma);
    if (fx.motionBlurPixels >= 2) {
        const int k = static_cast<int>(fx.motionBlurPixels);
        // The weights sum to 1, so the smear keeps the brightness. The length is cut to whole
        // pixels, and below 2 the kernel would change nothing.
        cv::Mat kernel = cv::Mat::ones(1, k, CV_32F) / static_cast<float>(k);
        cv::filter2D(frame, frame, -1, kernel);
    }
    if (fx.noiseSigma > 0) {
        // Noise is signed so that it can darken as well as brighten; the conversion back clips to
        // 0..255. Adding it after the blurs keeps the grain sharp.
        cv::Mat noise(frame.size(), CV_16SC3);
        rng_.fill(noise, cv::RNG::NORMAL, 0, fx.noiseSigma);
        cv::Mat f16;
        frame.convertTo(f16, CV_16SC3);
        f16 += noise;
        f16.convertTo(frame, CV_8UC3);
    }
    // Compression comes last so that its artefacts are formed from the finished picture, noise
    // included.
    if (fx.jpegQuality > 0) {
        std::vector<uchar> buf;
        cv::imencode(".jpg", frame, buf, {cv::IMWRITE_JPEG_QUALITY, fx.jpegQuality});
        frame = cv::imdecode(buf, cv::IMREAD_COLOR);
    }
    return frame;
}

}  // namespace zv
