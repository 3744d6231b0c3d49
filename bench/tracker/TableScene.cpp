/*
 * Draws synthetic camera frames of cards on a table, along with the truth about where each card
 * lies, how far it is tilted and how much of it is hidden. Each public frame method seeds its own
 * cv::RNG, draws a Look, places things through a pinhole model and hands the corners to Render,
 * which paints them and then imitates light, lens and sensor. For deck cards the same corners go
 * to Truth, so picture and truth agree. The printed_ cache is keyed by card name alone and must be
 * cleared before a new Look is used. Results depend on the order of random draws, so one extra
 * draw changes all that follows in that frame or sequence.
 */
#include "TableScene.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "EvalSet.h"
#include "platform/tracker/VirtualCamera.h"

namespace zv::eval {
namespace {

using Quad = std::array<cv::Point2f, 4>;

// Multiply by it to go from degrees to radians, divide by it to go back.
constexpr double kDeg = CV_PI / 180.0;

// The modulo closes the outline, so the edge from the last corner back to the first is measured
// too.
double ShortestEdge(const Quad& q) {
    double e = 1e18;
    for (int i = 0; i < 4; ++i) e = std::min(e, double(cv::norm(q[(i + 1) % 4] - q[i])));
    return e;
}

double Area(const Quad& q) {
    std::vector<cv::Point2f> p(q.begin(), q.end());
    return std::abs(cv::contourArea(p));
}

// Both outlines must be convex, which holds for a flat card whose corners are all in front of the
// camera. Outlines that lie apart give 0, and CardFrame tests for exactly that.
double Overlap(const Quad& a, const Quad& b) {
    std::vector<cv::Point2f> pa(a.begin(), a.end()), pb(b.begin(), b.end()), out;
    return std::max(0.0, double(cv::intersectConvexConvex(pa, pb, out)));
}

// The test is written as "not inside", so a corner that is not a number fails as well. With a
// margin of 2 in a 640 pixel wide frame, x may run from 2 to 637.
bool InFrame(const Quad& q, cv::Size size, float margin) {
    for (auto& p : q)
        if (!(p.x >= margin && p.y >= margin && p.x <= size.width - 1 - margin &&
              p.y <= size.height - 1 - margin))
            return false;
    return true;
}

// The mean of the four corners. Under perspective this is near, but not exactly, the image of the
// card's own centre.
cv::Point2f Centre(const Quad& q) {
    return (q[0] + q[1] + q[2] + q[3]) * 0.25f;
}

// A positive angle turns x towards y, which looks clockwise in an image whose y points down.
cv::Matx33d RotZ(double deg) {
    const double a = deg * kDeg, c = std::cos(a), s = std::sin(a);
    return {c, -s, 0, s, c, 0, 0, 0, 1};
}

// Turned by `deg` about the in-plane axis at `axisDeg`.
cv::Matx33d Tilt(double deg, double axisDeg) {
    // Works from right to left: turn the chosen axis onto x, tilt about x, then turn the axis
    // back. An angle of 0 gives the identity whatever the axis.
    const double a = deg * kDeg, c = std::cos(a), s = std::sin(a);
    const cv::Matx33d rx(1, 0, 0, 0, c, -s, 0, s, c);
    return RotZ(axisDeg) * rx * RotZ(-axisDeg);
}

// Camera space has x to the right, y down and z forward, with one focal length for both axes. The
// depth p[2] must be positive, so callers reject or clamp near points first. With fx = 554, a card
// of width 1 facing the camera at depth 2.77 is drawn 200 pixels wide.
struct Pinhole {
    double fx, cx, cy;
    cv::Point2f Project(const cv::Vec3d& p) const {
        return {static_cast<float>(fx * p[0] / p[2] + cx),
                static_cast<float>(fx * p[1] / p[2] + cy)};
    }
};

// A card of width 1 (height `aspect`) turned by r with its centre at t, in camera space.
std::array<cv::Vec3d, 4> CardInCamera(const cv::Matx33d& r, const cv::Vec3d& t, double aspect) {
    // The corners go top left, top right, bottom right, bottom left in the card's own image.
    // Render maps its source corners in the same order, so changing one without the other would
    // turn or mirror the print.
    const double hx = 0.5, hy = aspect / 2;
    const cv::Vec3d local[4] = {{-hx, -hy, 0}, {hx, -hy, 0}, {hx, hy, 0}, {-hx, hy, 0}};
    std::array<cv::Vec3d, 4> out;
    for (int i = 0; i < 4; ++i) out[i] = r * local[i] + t;
    return out;
}

// Degrees between the card's normal and the line of sight to its centre.
double ViewAngle(const cv::Matx33d& r, const cv::Vec3d& centre) {
    // The sign of the normal does not matter because of abs. The later min keeps rounding just
    // above 1 from making acos return not-a-number.
    const cv::Vec3d n = r * cv::Vec3d(0, 0, 1);
    const double c = std::abs(n.dot(centre)) / cv::norm(centre);
    return std::acos(std::min(1.0, c)) / kDeg;
}

// A line of `length` pixels at `angleDeg`, anti-aliased, summing to one.
cv::Mat MotionKernel(double length, double angleDeg) {
    // The extra pixel leaves room for the x0 + 1 and y0 + 1 neighbours written below. A length of
    // 5 gives half = 4 and a 9 x 9 kernel, and the line's end lies at most 2.5 from the centre.
    const int half = static_cast<int>(std::ceil(length / 2)) + 1;
    cv::Mat k = cv::Mat::zeros(2 * half + 1, 2 * half + 1, CV_32F);
    const double a = angleDeg * kDeg;
    // About four samples a pixel, so the line has no gaps.
    const int steps = std::max(2, static_cast<int>(length * 4));
    for (int i = 0; i <= steps; ++i) {
        const double s = (double(i) / steps - 0.5) * length;
        const double x = half + s * std::cos(a), y = half + s * std::sin(a);
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double fx = x - x0, fy = y - y0;
        // Each sample is shared among the four pixels around it by nearness, which makes the line
        // smooth at any angle. The four weights add up to one.
        k.at<float>(y0, x0) += static_cast<float>((1 - fx) * (1 - fy));
        k.at<float>(y0, x0 + 1) += static_cast<float>(fx * (1 - fy));
        k.at<float>(y0 + 1, x0) += static_cast<float>((1 - fx) * fy);
        k.at<float>(y0 + 1, x0 + 1) += static_cast<float>(fx * fy);
    }
    // Dividing by the sum keeps the brightness of the frame unchanged by the smear.
    return k / cv::sum(k)[0];
}

cv::Mat DiscKernel(double radius) {
    const int half = static_cast<int>(std::ceil(radius)) + 1;
    cv::Mat k(2 * half + 1, 2 * half + 1, CV_32F);
    for (int y = 0; y < k.rows; ++y)
        for (int x = 0; x < k.cols; ++x) {
            // Coverage of the pixel by the disc, from its centre distance (a soft edge).
            const double d = std::hypot(x - half, y - half);
            // With radius 1 the centre gets 1, its direct neighbours 0.5 and the diagonal ones
            // about 0.09.
            k.at<float>(y, x) = static_cast<float>(std::clamp(radius + 0.5 - d, 0.0, 1.0));
        }
    return k / cv::sum(k)[0];
}

// The same scaling of card pixels as `k` times a smaller image's (pixel centres kept).
cv::Matx33d FromShrunk(double k) {
    // The half pixel terms keep centres aligned: with k = 2, small pixel 0 maps to 0.5, the middle
    // of large pixels 0 and 1. Without them the print would shift against the true corners.
    return {k, 0, 0.5 * k - 0.5, 0, k, 0.5 * k - 0.5, 0, 0, 1};
}

// A card that is not in the deck: the same kind of texture, border and white panels.
cv::Mat LookAlikeCard(cv::RNG& rng) {
    // 480 x 640 matches the 4:3 height to width that EmptyFrame uses for these cards, so the
    // texture is not stretched.
    cv::Mat card = Background(rng, 1, {480, 640});
    cv::rectangle(card, {0, 0}, {479, 639}, cv::Scalar::all(10), 18);
    const cv::Rect panel(rng.uniform(60, 140), rng.uniform(80, 300), 220, 200);
    cv::rectangle(card, panel, cv::Scalar::all(250), -1);
    cv::putText(card, std::to_string(rng.uniform(1, 100)), {panel.x + 30, panel.y + 160},
                cv::FONT_HERSHEY_DUPLEX, 5.0, cv::Scalar(rng.uniform(0, 200), 60, 200), 12,
                cv::LINE_AA);
    return card;
}

}  // namespace

// How one frame (or a whole sequence) is drawn.
struct TableScene::Look {
    double hfovDegrees = 60;
    int pipeline = 0;  // 0 supersampled, 1 direct from a pre-shrunk card, 2 mip levels
    int supersample = 1;
    int interpolation = cv::INTER_LINEAR;
    // Read only when pipeline is 1; 1.6 means the card is shrunk to 1.6 times the width at which
    // it will be drawn.
    double preShrink = 1.0;  // direct pipeline: card pre-shrunk to this times its drawn size
    // Print on paper: ink black, paper white, colour saturation, a tint of the paper.
    double ink = 0, paper = 1, saturation = 1;
    // Colour triples here are in OpenCV's order of blue, green, red; the tint scales 8-bit print
    // values, whereas the cast below scales linear light.
    cv::Vec3d tint{1, 1, 1};
    // Light: exposure, a colour cast, falloff to the corners, a gradient across the table.
    double exposure = 1, vignette = 0, gradient = 0, gradientAngle = 0;
    cv::Vec3d cast{1, 1, 1};
    // Optics: 0 none, 1 Gaussian (sigma), 2 disc (radius); motion smear along any direction.
    int blur = 0;
    // Lengths are in pixels at a pixelScale of 1 and Render multiplies them up; the angle is in
    // degrees. A motion length below 1 draws no smear.
    double blurAmount = 0, motionLength = 0, motionAngle = 0;
    // Sensor: noise variance shot * signal + read^2 (linear light), mosaic, output gamma.
    double shot = 0, read = 0, gamma = 2.2;
    int bayer = -1;  // -1 none, else the demosaicing code
    // The JPEG quality; 0 skips compression.
    int jpeg = 0;

    // A short label for TableFrame::look. It leaves out print tones, vignette, gradient and
    // preShrink, so the frame cannot be rebuilt from it alone. snprintf cuts the text at the
    // buffer's size.
    std::string Describe() const {
        char buf[256];
        static const char* kPipe[] = {"supersampled", "direct", "mip"};
        std::snprintf(buf, sizeof buf,
                      "%s x%d interp %d fov %.0f blur %d/%.1f motion %.1f@%.0f shot %.4f read %.3f "
                      "gamma %.1f bayer %d jpeg %d cast %.2f/%.2f/%.2f exposure %.2f",
                      kPipe[pipeline], supersample, interpolation, hfovDegrees, blur, blurAmount,
                      motionLength, motionAngle, shot, read, gamma, bayer, jpeg, cast[0], cast[1],
                      cast[2], exposure);
        return buf;
    }
};

TableScene::TableScene(const std::string& deckFolder, TableParams params)
    : params_(params), cards_(LoadDeckImages(deckFolder)) {
    // The names are kept in the order of cards_ so a random index can pick one; that order is part
    // of what makes frames repeatable.
    for (auto& [name, img] : cards_) names_.push_back(name);
}

// Kinds 0 to 3 come from the shared backgrounds, 4 is a tablecloth, and a higher number gives a
// plain table top. Callers here draw 0 to 5.
cv::Mat TableScene::Background(cv::RNG& rng, int kind) const {
    const cv::Size size = params_.size;
    if (kind < 4) return eval::Background(rng, kind, size);
    cv::Mat img(size, CV_8UC3);
    if (kind == 4) {
        // A tablecloth: checks or stripes of two colours, slightly wavy.
        const cv::Vec3b a(rng.uniform(40, 230), rng.uniform(40, 230), rng.uniform(40, 230));
        const cv::Vec3b b(rng.uniform(40, 230), rng.uniform(40, 230), rng.uniform(40, 230));
        const double period = rng.uniform(12.0, 60.0) * params_.pixelScale;
        const bool checks = rng.uniform(0, 2) == 1;
        const double turn = rng.uniform(0.0, CV_PI);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                // u and v are the pixel's coordinates in a frame turned by `turn`. The sine bends
                // the stripes by up to 4 pixels, repeating about every 314 rows.
                const double u = x * std::cos(turn) + y * std::sin(turn) + 4 * std::sin(y * 0.02);
                const double v = -x * std::sin(turn) + y * std::cos(turn);
                // floor is needed because u and v can be negative: a plain cast would send both
                // -0.5 and 0.5 to 0 and make the stripe at zero twice as wide. A negative odd sum
                // leaves -1, which still differs from 0 and counts as off.
                const bool on = (static_cast<int>(std::floor(u / period)) +
                                 (checks ? static_cast<int>(std::floor(v / period)) : 0)) %
                                    2 ==
                                0;
                img.at<cv::Vec3b>(y, x) = on ? a : b;
            }
        cv::GaussianBlur(img, img, {0, 0}, 0.8);
        return img;
    }
    // A plain table top: one colour under slow light changes and fine grain.
    cv::Mat field(3, 4, CV_32F);
    rng.fill(field, cv::RNG::UNIFORM, 0.8, 1.15);
    // Twelve random factors enlarged to the whole frame with a smooth curve give light that
    // changes slowly instead of speckle.
    cv::resize(field, field, size, 0, 0, cv::INTER_CUBIC);
    const cv::Vec3d base(rng.uniform(30, 220), rng.uniform(30, 220), rng.uniform(30, 220));
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double f = field.at<float>(y, x);
            img.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(base[0] * f),
                                                cv::saturate_cast<uchar>(base[1] * f),
                                                cv::saturate_cast<uchar>(base[2] * f));
        }
    cv::Mat grain(size, CV_8UC3);
    rng.fill(grain, cv::RNG::NORMAL, 0, 4);
    img += grain;
    return img;
}

// Draws one random look. The branches use different numbers of draws, so a look's later values
// depend on which branches were taken.
TableScene::Look TableScene::DrawLook(cv::RNG& rng, bool sequence) const {
    Look k;
    k.hfovDegrees = rng.uniform(50.0, 75.0);
    // The integer form of uniform leaves out its upper bound, so this gives 0, 1 or 2, and the
    // supersample draw below gives 2 or 3.
    k.pipeline = rng.uniform(0, 3);
    if (k.pipeline == 0) {
        k.supersample = rng.uniform(2, 4);
        k.interpolation = rng.uniform(0, 2) ? cv::INTER_CUBIC : cv::INTER_LINEAR;
    } else if (k.pipeline == 1) {
        static const int kInterp[] = {cv::INTER_NEAREST, cv::INTER_CUBIC, cv::INTER_LANCZOS4};
        k.interpolation = kInterp[rng.uniform(0, 3)];
        k.preShrink = rng.uniform(1.0, 1.6);
    }
    k.ink = rng.uniform(0.0, 0.12);
    k.paper = rng.uniform(0.85, 1.0);
    k.saturation = rng.uniform(0.7, 1.05);
    k.tint = {rng.uniform(0.92, 1.0), rng.uniform(0.95, 1.0), rng.uniform(0.95, 1.0)};
    // Drawn evenly in the logarithm, so equal ratios are equally likely: 0.5 to 0.75 comes up as
    // often as 1.0 to 1.5.
    k.exposure = std::exp(rng.uniform(std::log(0.45), std::log(1.5)));
    // Colour casts: tungsten (warm), shade (blue), fluorescent (green), or nearly neutral.
    switch (rng.uniform(0, 4)) {
        case 0:
            // Blue comes first, so lowering the first number warms the light.
            k.cast = {rng.uniform(0.55, 0.8), rng.uniform(0.85, 0.95), 1.0};
            break;
        case 1:
            k.cast = {1.0, rng.uniform(0.9, 1.0), rng.uniform(0.7, 0.85)};
            break;
        case 2:
            k.cast = {rng.uniform(0.8, 0.95), 1.0, rng.uniform(0.75, 0.9)};
            break;
        default:
            k.cast = {rng.uniform(0.95, 1.05), 1.0, rng.uniform(0.95, 1.05)};
    }
    k.vignette = rng.uniform(0.0, 0.45);
    k.gradient = rng.uniform(0.0, 0.5);
    k.gradientAngle = rng.uniform(0.0, 360.0);
    k.blur = rng.uniform(0, 3);
    // Drawn even when blur is 0, where Render ignores it. The two ranges differ because one is a
    // Gaussian's sigma and the other a disc's radius.
    k.blurAmount = k.blur == 1 ? rng.uniform(0.3, 1.3) : rng.uniform(0.5, 1.6);
    // A sequence gets no random smear here, because PanningSequence works out the smear of each
    // frame from the camera's own movement.
    if (!sequence && rng.uniform(0.0, 1.0) < 0.2) {
        // A moving camera: the smear, and less defocus than a still one may have.
        k.motionLength = rng.uniform(2.0, 7.0);
        k.motionAngle = rng.uniform(0.0, 180.0);
        k.blurAmount *= 0.5;
    }
    k.shot = rng.uniform(0.0, 0.004);
    k.read = rng.uniform(0.0, 0.012);
    k.gamma = rng.uniform(1.8, 2.6);
    if (rng.uniform(0.0, 1.0) < 0.3) {
        static const int kDemosaic[] = {cv::COLOR_BayerBG2BGR, cv::COLOR_BayerBG2BGR_EA,
                                        cv::COLOR_BayerBG2BGR_VNG};
        k.bayer = kDemosaic[rng.uniform(0, 3)];
    }
    // A sequence has one fixed quality; single frames range from 40 to 95.
    k.jpeg = sequence ? 70 : rng.uniform(40, 96);
    return k;
}

// Tones a card the first time it is asked for and returns the stored copy after that. The
// reference points into the cache, so it must not be kept beyond the next clear.
const cv::Mat& TableScene::Printed(const std::string& name, const Look& look) const {
    auto it = printed_.find(name);
    if (it != printed_.end()) return it->second;
    const cv::Mat& src = cards_.at(name);
    // Ink on paper: a lifted black, a paper white, colours a little duller than on screen.
    cv::Mat lut(1, 256, CV_8UC3);
    // A table for each channel maps black to ink and white to paper. With ink 0.08, paper 0.92 and
    // no tint, 0 becomes 20 and 255 becomes 235.
    for (int v = 0; v < 256; ++v)
        for (int c = 0; c < 3; ++c)
            lut.at<cv::Vec3b>(0, v)[c] = cv::saturate_cast<uchar>(
                255.0 * look.tint[c] * (look.ink + (look.paper - look.ink) * v / 255.0));
    cv::Mat out, grey, grey3;
    cv::LUT(src, lut, out);
    cv::cvtColor(out, grey, cv::COLOR_BGR2GRAY);
    cv::cvtColor(grey, grey3, cv::COLOR_GRAY2BGR);
    // The weights add up to one, so greys stay as they are. A saturation of 1.05 gives the grey a
    // weight of -0.05, which pushes colours slightly away from it.
    cv::addWeighted(out, look.saturation, grey3, 1.0 - look.saturation, 0, out);
    return printed_[name] = out;
}

// Builds a hand as a list of convex polygons, since fillConvexPoly draws nothing else correctly.
// The same generator state gives the same fingers, tone and shadow at any depth, and CardFrame's
// search relies on this.
TableScene::Hand TableScene::MakeHand(cv::RNG& rng, const Quad& target, double depth, double angle,
                                      double scale) const {
    // Local frame: `along` runs from the fingertips back to the arm, `across` to the side.
    const cv::Point2f dir(static_cast<float>(std::cos(angle)), static_cast<float>(std::sin(angle)));
    const cv::Point2f side(-dir.y, dir.x);
    const cv::Point2f c = Centre(target);
    float reach = 0;  // how far the card extends from its centre against the pointing direction
    for (auto& p : target) reach = std::max(reach, -(p - c).dot(dir));
    // At depth 0 the fingertips just touch the line through the card's nearest corner on the arm's
    // side; a larger depth slides the whole hand further over the card.
    const cv::Point2f tip = c - dir * reach + dir * static_cast<float>(depth);
    const float w = static_cast<float>(scale);
    auto at = [&](float along, float across) { return tip - dir * along + side * across; };
    Hand hand;
    auto capsule = [&](float along0, float along1, float across, float width) {
        std::vector<cv::Point2f> poly;
        // The cap goes from one side over the tip to the other, touching along0 at its middle, and
        // the two points at along1 close the outline in the same sense.
        for (int k = 0; k <= 8; ++k) {  // rounded tip
            const double a = CV_PI * k / 8;
            poly.push_back(at(along0 + width / 2 - float(std::sin(a)) * width / 2,
                              across - float(std::cos(a)) * width / 2));
        }
        poly.push_back(at(along1, across + width / 2));
        poly.push_back(at(along1, across - width / 2));
        hand.parts.push_back(poly);
    };
    // 4 is listed twice, so half of the hands show all four fingers and a quarter each show one or
    // two.
    const int fingers = std::array<int, 4>{1, 2, 4, 4}[rng.uniform(0, 4)];
    // The palm starts this far behind the tip, as far as the longest finger reaches, so no finger
    // goes beyond `tip`.
    const float palmFront = 0.55f * w;
    for (int f = 0; f < 4; ++f) {
        // The four fingers sit at -0.33, -0.11, 0.11 and 0.33 of w. Their width of 0.19 leaves
        // narrow gaps between them.
        const float across = (f - 1.5f) * 0.22f * w;
        const bool out =
            fingers == 4 || (fingers == 2 && (f == 1 || f == 2)) || (fingers == 1 && f == 1);
        // A folded finger still shows as a short stub in front of the palm.
        const float length = out ? rng.uniform(0.4f, 0.55f) * w : 0.12f * w;
        capsule(palmFront - length, palmFront + 0.1f * w, across, 0.19f * w);
    }
    // Palm and the arm behind it.
    std::vector<cv::Point2f> palm;
    for (int k = 0; k < 16; ++k) {
        const double a = 2 * CV_PI * k / 16;
        palm.push_back(at(palmFront + 0.45f * w + 0.5f * w * float(std::cos(a)),
                          0.5f * w * float(std::sin(a))));
    }
    hand.parts.push_back(palm);
    hand.parts.push_back({at(palmFront + 0.6f * w, -0.38f * w), at(palmFront + 0.6f * w, 0.38f * w),
                          at(palmFront + 6 * w, 0.45f * w), at(palmFront + 6 * w, -0.45f * w)});
    const double tone = rng.uniform(0.0, 1.0);  // dark to light skin
    // A single tone moves all three channels together, from (45, 70, 110) to (150, 180, 225), so
    // the mix stays skin-like.
    hand.colour = cv::Vec3d(45 + 105 * tone, 70 + 110 * tone, 110 + 115 * tone);
    const double sa = rng.uniform(0.0, 2 * CV_PI), sl = rng.uniform(4.0, 20.0) * params_.pixelScale;
    hand.shadowOffset = cv::Point2f(float(sl * std::cos(sa)), float(sl * std::sin(sa)));
    return hand;
}

// Measures cover by painting outlines into masks. Cards must come in the order they are drawn, the
// last one on top, and hands lie above all of them.
std::vector<TableCard> TableScene::Truth(const std::vector<Placed>& cards,
                                         const std::vector<Hand>& hands) const {
    const cv::Size size = params_.size;
    std::vector<TableCard> out;
    cv::Mat over(size, CV_8U, cv::Scalar(0));  // what lies above the card in hand
    for (auto& h : hands)
        for (auto& part : h.parts) {
            std::vector<cv::Point> p;
            for (auto& q : part) p.emplace_back(cvRound(q.x), cvRound(q.y));
            cv::fillConvexPoly(over, p, 255);
        }
    // From the top card down: each card is covered by what was drawn after it.
    for (auto it = cards.rbegin(); it != cards.rend(); ++it) {
        std::vector<cv::Point> p;
        for (auto& q : it->corners) p.emplace_back(cvRound(q.x), cvRound(q.y));
        cv::Mat mine(size, CV_8U, cv::Scalar(0));
        cv::fillConvexPoly(mine, p, 255);
        const double all = cv::countNonZero(mine);
        TableCard t;
        t.name = it->name;
        t.corners = it->corners;
        // Divided by pixelScale so that it compares directly with minEdge and maxEdge in the
        // parameters.
        t.shortestEdge = ShortestEdge(it->corners) / params_.pixelScale;
        t.tilt = it->tilt;
        // The share of the card's pixels within the frame that something hides: 2500 of 10000
        // gives 0.25. Parts outside the frame count on neither side, and a card with no pixel in
        // the frame is reported as wholly covered.
        t.covered = all > 0 ? cv::countNonZero(mine & over) / all : 1.0;
        // Inserting at the front undoes the backward walk, so entry i describes cards[i];
        // CardFrame looks up its target by that index.
        out.insert(out.begin(), t);
        // Added only after the card has been measured, or it would count as covering itself.
        over |= mine;
    }
    return out;
}

// Paints table, foreign cards, deck cards and hands in that order, then imitates the camera. The
// order of the camera steps matters: noise is added after blur, otherwise the lens would smooth it
// away, and compression comes last so that it works on the noise too.
cv::Mat TableScene::Render(const cv::Mat& background, const std::vector<Placed>& cards,
                           const std::vector<Hand>& hands, const std::vector<cv::Mat>& extraCards,
                           const std::vector<Quad>& extraCorners, const Look& look,
                           cv::RNG& rng) const {
    const cv::Size size = params_.size;
    const int ss = look.pipeline == 0 ? look.supersample : 1;
    const cv::Size big(size.width * ss, size.height * ss);
    // Frame pixel -> supersampled pixel, centres kept.
    const cv::Matx33d up(ss, 0, 0.5 * (ss - 1), 0, ss, 0.5 * (ss - 1), 0, 0, 1);
    cv::Mat canvas;
    // The clone keeps the caller's background unpainted; PanningSequence passes the same one for
    // each frame.
    if (ss == 1)
        canvas = background.clone();
    else
        cv::resize(background, canvas, big, 0, 0, cv::INTER_LINEAR);

    // Picks a smaller version of the card to suit the pipeline, then warps it onto the canvas with
    // a single matrix.
    auto drawCard = [&](const cv::Mat& image, const Quad& corners) {
        const float w = static_cast<float>(image.cols), h = static_cast<float>(image.rows);
        const cv::Point2f src[4] = {{0, 0}, {w, 0}, {w, h}, {0, h}};
        const cv::Matx33d toFrame = cv::getPerspectiveTransform(src, corners.data());
        // The longer of the top and bottom edges in canvas pixels, so the nearer end of a tilted
        // card decides how much detail is kept.
        const double drawn =
            std::max(cv::norm(corners[1] - corners[0]), cv::norm(corners[2] - corners[3])) * ss;
        cv::Mat source = image;
        cv::Matx33d fromSource = cv::Matx33d::eye();
        if (look.pipeline == 2) {
            // The mip level at least as large as the card is drawn.
            double k = 1;
            // Halves as long as the next level would still be at least as wide as the card is
            // drawn. A 480 pixel card drawn at 100 goes to 240 and 120 and stops there, with k =
            // 4.
            while (source.cols / 2.0 >= drawn && source.cols > 8) {
                cv::Mat half;
                cv::pyrDown(source, half);
                source = half;
                k *= 2;
            }
            // There is no half pixel shift here, because pyrDown keeps every second pixel and so
            // puts pixel j of a level at pixel 2j of the one before.
            fromSource = cv::Matx33d(k, 0, 0, 0, k, 0, 0, 0, 1);
        } else {
            // The supersampled pipeline keeps twice the drawn width, the direct one only preShrink
            // times it. A card already smaller than that is used as it is.
            const double want = look.pipeline == 1 ? drawn * look.preShrink : 2.0 * drawn;
            if (want < image.cols) {
                const double k = image.cols / want;
                cv::Mat small;
                cv::resize(image, small, {cvRound(image.cols / k), cvRound(image.rows / k)}, 0, 0,
                           cv::INTER_AREA);
                source = small;
                // Taken from the rounded size, not from k: 480 pixels wanted at 150.4 become 150,
                // so the true factor is 3.2. The rounding error would otherwise move the print off
                // its corners.
                fromSource = FromShrunk(double(image.cols) / small.cols);
            }
        }
        // Read from right to left: shrunk card to full card, full card to frame, frame to
        // supersampled canvas.
        const cv::Matx33d m = up * toFrame * fromSource;
        // The transparent border leaves canvas pixels outside the card untouched; any other mode
        // would wipe out the table and the cards already drawn.
        cv::warpPerspective(source, canvas, m, canvas.size(), look.interpolation,
                            cv::BORDER_TRANSPARENT);
    };
    for (std::size_t i = 0; i < extraCards.size(); ++i) drawCard(extraCards[i], extraCorners[i]);
    // Later cards land on top of earlier ones, the same order that Truth assumes.
    for (auto& c : cards) drawCard(Printed(c.name, look), c.corners);

    for (auto& hand : hands) {
        auto bigPoly = [&](const std::vector<cv::Point2f>& part, cv::Point2f shift) {
            std::vector<cv::Point> p;
            for (auto& q : part) {
                const cv::Vec3d v = up * cv::Vec3d(q.x + shift.x, q.y + shift.y, 1);
                // The factor of 16 must match the shift of 4 given to fillConvexPoly below. The
                // fractions let edges fall between pixels.
                p.emplace_back(cvRound(v[0] * 16), cvRound(v[1] * 16));  // 4 fractional bits
            }
            return p;
        };
        // The shadow first, soft, on whatever lies below the hand.
        cv::Mat shadow(big, CV_8U, cv::Scalar(0));
        for (auto& part : hand.parts)
            cv::fillConvexPoly(shadow, bigPoly(part, hand.shadowOffset), 255, cv::LINE_AA, 4);
        // The softness grows with both scales, so the shadow looks the same after the canvas is
        // shrunk to the frame.
        cv::GaussianBlur(shadow, shadow, {0, 0}, 6.0 * ss * params_.pixelScale);
        cv::Mat shade;
        // Turns the mask into a light factor: a draw of 0.4 leaves 0.6 of the light in the full
        // shadow and 1.0 outside it.
        shadow.convertTo(shade, CV_32F, -rng.uniform(0.25, 0.5) / 255.0, 1.0);
        cv::Mat shade3, f;
        cv::merge(std::vector<cv::Mat>{shade, shade, shade}, shade3);
        canvas.convertTo(f, CV_32FC3);
        f = f.mul(shade3);
        f.convertTo(canvas, CV_8UC3);
        // The hand, lit from one side.
        cv::Mat mask(big, CV_8U, cv::Scalar(0));
        for (auto& part : hand.parts)
            cv::fillConvexPoly(mask, bigPoly(part, {}), 255, cv::LINE_AA, 4);
        cv::Mat skin(big, CV_8UC3);
        const double lit = rng.uniform(0.0, 2 * CV_PI);
        for (int y = 0; y < big.height; ++y)
            for (int x = 0; x < big.width; ++x) {
                // With the light along x, the factor runs from 0.925 at the left edge to 1.075 at
                // the right.
                const double s =
                    1.0 + 0.15 * ((x * std::cos(lit) + y * std::sin(lit)) / big.width - 0.5);
                skin.at<cv::Vec3b>(y, x) = cv::Vec3b(cv::saturate_cast<uchar>(hand.colour[0] * s),
                                                     cv::saturate_cast<uchar>(hand.colour[1] * s),
                                                     cv::saturate_cast<uchar>(hand.colour[2] * s));
            }
        cv::Mat alpha, alpha3, fs, fc;
        mask.convertTo(alpha, CV_32F, 1.0 / 255);
        cv::merge(std::vector<cv::Mat>{alpha, alpha, alpha}, alpha3);
        skin.convertTo(fs, CV_32FC3);
        canvas.convertTo(fc, CV_32FC3);
        cv::Mat keep;
        cv::subtract(cv::Scalar::all(1.0), alpha3, keep);
        // Blends by coverage: an edge pixel with alpha 0.25 takes a quarter of the skin and three
        // quarters of what lies below.
        fc = fc.mul(keep) + fs.mul(alpha3);
        fc.convertTo(canvas, CV_8UC3);
    }

    cv::Mat frame;
    if (ss == 1)
        frame = canvas;
    else
        cv::resize(canvas, frame, size, 0, 0, cv::INTER_AREA);

    // Into linear light: exposure, colour cast, falloff and gradient, optics.
    cv::Mat lin;
    frame.convertTo(lin, CV_32FC3, 1.0 / 255);
    // Light, blur and noise belong to linear values, so the picture is first decoded with a fixed
    // exponent of 2.2.
    cv::pow(lin, 2.2, lin);
    cv::Mat light(size, CV_32FC3);
    const double ga = look.gradientAngle * kDeg;
    // Half the diagonal, so r2 is 1 in the corners: a vignette of 0.45 leaves 0.55 of the light
    // there and all of it at the centre.
    const double diag = std::hypot(size.width, size.height) / 2;
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x) {
            const double dx = x - size.width / 2.0, dy = y - size.height / 2.0;
            const double r2 = (dx * dx + dy * dy) / (diag * diag);
            // A gradient of 0.5 changes the light by at most a quarter either way, at a corner
            // lying along the gradient's angle.
            const double g =
                1.0 + look.gradient * 0.5 * (dx * std::cos(ga) + dy * std::sin(ga)) / diag;
            const double v = look.exposure * (1.0 - look.vignette * r2) * g;
            light.at<cv::Vec3f>(y, x) = cv::Vec3f(float(v * look.cast[0]), float(v * look.cast[1]),
                                                  float(v * look.cast[2]));
        }
    lin = lin.mul(light);
    const double px = params_.pixelScale;
    if (look.blur == 1)
        cv::GaussianBlur(lin, lin, {0, 0}, look.blurAmount * px);
    else if (look.blur == 2)
        cv::filter2D(lin, lin, -1, DiscKernel(look.blurAmount * px));
    if (look.motionLength >= 1)
        cv::filter2D(lin, lin, -1, MotionKernel(look.motionLength * px, look.motionAngle));
    // Sensor noise grows with the signal; read noise is there in the dark too.
    cv::Mat noise(size, CV_32FC3), sd;
    rng.fill(noise, cv::RNG::NORMAL, 0, 1);
    cv::Mat variance;
    cv::max(lin, 0.0, variance);
    // The two convertTo factors give shot * signal + read^2. For a signal of 0.25, shot 0.004 and
    // read 0.01 that is 0.0011, a deviation of about 0.033.
    variance.convertTo(variance, -1, look.shot, look.read * look.read);
    cv::sqrt(variance, sd);
    lin += noise.mul(sd);
    // Noise can push dark pixels below zero, and the fractional power that follows needs values of
    // zero or more.
    cv::max(lin, 0.0, lin);
    // Encoding with an exponent other than 2.2 changes the contrast: with light and noise left
    // aside, a mid value of 0.5 comes out near 0.43 at gamma 1.8 and near 0.56 at 2.6.
    cv::pow(lin, 1.0 / look.gamma, lin);
    cv::Mat out;
    lin.convertTo(out, CV_8UC3, 255.0);
    if (look.bayer >= 0) {
        // One colour per pixel (BGGR pattern seen as BayerBG by OpenCV), then demosaiced.
        cv::Mat raw(size, CV_8U);
        for (int y = 0; y < size.height; ++y)
            for (int x = 0; x < size.width; ++x) {
                const int ch = (y % 2 == 0) ? (x % 2 == 0 ? 0 : 1) : (x % 2 == 0 ? 1 : 2);
                raw.at<uchar>(y, x) = out.at<cv::Vec3b>(y, x)[ch];
            }
        cv::demosaicing(raw, out, look.bayer);
    }
    // Encoded and decoded in memory, so that the frame carries real compression marks.
    if (look.jpeg > 0) {
        std::vector<uchar> buf;
        cv::imencode(".jpg", out, buf, {cv::IMWRITE_JPEG_QUALITY, look.jpeg});
        out = cv::imdecode(buf, cv::IMREAD_COLOR);
    }
    return out;
}

// The generator is seeded from the seed and the index alone, so a frame can be drawn by itself, in
// any order, and comes out the same.
TableFrame TableScene::CardFrame(int index) {
    cv::RNG rng(params_.seed * 6700417 + static_cast<std::uint64_t>(index));
    const auto& p = params_;
    const cv::Size size = p.size;
    printed_.clear();
    const Look look = DrawLook(rng, false);
    // The focal length in pixels is half the width over the tangent of half the view angle: 640
    // pixels at 60 degrees gives 554.
    const Pinhole cam{size.width / 2.0 / std::tan(look.hfovDegrees * kDeg / 2), size.width / 2.0,
                      size.height / 2.0};
    const cv::Mat background = Background(rng, rng.uniform(0, 6));
    const int count = rng.uniform(1, p.maxCards + 1);
    const bool overlaps = count > 1 && rng.uniform(0.0, 1.0) < p.overlapChance;
    // One table: every card shares its slant, give or take a card not lying quite flat.
    const double tableTilt = rng.uniform(0.0, p.maxTiltDegrees);
    const double tableAxis = rng.uniform(0.0, 360.0);
    // Four cards of 240 px do not fit in a frame: the more cards, the smaller they may be.
    const double maxEdge =
        std::min(p.maxEdge, std::array<double, 5>{0, 1e9, 210, 170, 150}[std::min(count, 4)]);

    std::vector<Placed> placed;
    // Runs parallel to placed: the share of each card covered by later ones. Shares are simply
    // added, so two covers over the same spot count twice and the sum errs on the high side.
    std::vector<double> coverSoFar;
    for (int c = 0; c < count; ++c) {
        std::string name;
        // Names within a frame are kept distinct. After 50 draws without a new one the card is
        // skipped, so a frame can hold fewer cards than count.
        for (int k = 0; k < 50 && name.empty(); ++k) {
            const std::string& n = names_[rng.uniform(0, static_cast<int>(names_.size()))];
            if (std::none_of(placed.begin(), placed.end(), [&](auto& q) { return q.name == n; }))
                name = n;
        }
        if (name.empty()) continue;
        const double aspect = double(cards_[name].rows) / cards_[name].cols;
        // The inner max keeps the range from being empty or reversed when the limit for many cards
        // lies below minEdge.
        const double edge = rng.uniform(p.minEdge, std::max(p.minEdge + 1, maxEdge)) * p.pixelScale;
        // If no attempt fits, the card is left out and the frame goes on without it.
        for (int attempt = 0; attempt < 300; ++attempt) {
            // From right to left: the card's own small unevenness of up to 4 degrees, its turn on
            // the table, then the slant shared by all cards.
            const cv::Matx33d r = Tilt(tableTilt, tableAxis) * RotZ(rng.uniform(0.0, 360.0)) *
                                  Tilt(rng.uniform(0.0, 4.0), rng.uniform(0.0, 360.0));
            cv::Point2d at(rng.uniform(0.0, double(size.width)),
                           rng.uniform(0.0, double(size.height)));
            if (overlaps && !placed.empty() && rng.uniform(0.0, 1.0) < 0.7) {
                // Next to or over a card already down.
                const Quad& other = placed[rng.uniform(0, static_cast<int>(placed.size()))].corners;
                const double reachOut = std::sqrt(Area(other)) * rng.uniform(0.6, 1.1);
                const double a = rng.uniform(0.0, 2 * CV_PI);
                at = cv::Point2d(Centre(other)) + cv::Point2d(std::cos(a), std::sin(a)) * reachOut;
            }
            // Points through the wanted pixel at depth 1. Multiplying it by z moves the card
            // nearer or farther while its centre stays on that pixel.
            const cv::Vec3d ray((at.x - cam.cx) / cam.fx, (at.y - cam.cy) / cam.fx, 1.0);
            // The exact depth for a card facing the camera, and a first guess for a tilted one.
            double z = cam.fx / edge;
            Quad q;
            for (int it = 0; it < 4; ++it) {
                const auto c3 = CardInCamera(r, ray * z, aspect);
                if (std::any_of(c3.begin(), c3.end(), [](auto& v) { return v[2] <= 0.05; })) break;
                for (int k = 0; k < 4; ++k) q[k] = cam.Project(c3[k]);
                // Drawn size falls roughly as one over depth, so an edge measured at 180 when 200
                // is wanted moves the card to 0.9 of its depth. Repeating this closes in on the
                // wanted size.
                z *= ShortestEdge(q) / edge;
            }
            // Projected once more, since the loop changed z after its last projection.
            const auto c3 = CardInCamera(r, ray * z, aspect);
            if (std::any_of(c3.begin(), c3.end(), [](auto& v) { return v[2] <= 0.05; })) continue;
            for (int k = 0; k < 4; ++k) q[k] = cam.Project(c3[k]);
            const double tilt = ViewAngle(r, ray * z);
            // The view angle is checked again because a card away from the middle of the view is
            // seen at a different angle from the table's slant.
            if (tilt > p.maxTiltDegrees || !InFrame(q, size, 2.0f)) continue;
            if (std::abs(ShortestEdge(q) - edge) > 0.05 * edge) continue;
            // Cards below keep at least 1 - maxCover of themselves in view (with room for a
            // hand); without overlaps they lie apart.
            bool fits = true;
            // Kept apart from coverSoFar until the card is accepted, so that a rejected attempt
            // leaves no trace in the totals.
            std::vector<double> adds(placed.size());
            for (std::size_t j = 0; j < placed.size() && fits; ++j) {
                adds[j] = Overlap(q, placed[j].corners) / Area(placed[j].corners);
                // With maxCover at 0.5, cards may hide up to 0.4 of one below, which leaves the
                // rest for a hand. Without overlaps a single shared sliver rejects the attempt.
                fits = overlaps ? coverSoFar[j] + adds[j] <= 0.8 * p.maxCover : adds[j] == 0;
            }
            if (!fits) continue;
            for (std::size_t j = 0; j < placed.size(); ++j) coverSoFar[j] += adds[j];
            placed.push_back({name, q, tilt});
            coverSoFar.push_back(0);
            break;
        }
    }

    std::vector<Hand> hands;
    if (!placed.empty() && rng.uniform(0.0, 1.0) < p.handChance) {
        // Over one card, covering up to maxCover of it with what covers it already.
        const int target = rng.uniform(0, static_cast<int>(placed.size()));
        const Quad& q = placed[target].corners;
        // The goal for the target's total cover; the 0.06 keeps the range valid when other cards
        // have already used up the allowance.
        const double want = rng.uniform(0.05, std::max(0.06, p.maxCover - coverSoFar[target]));
        const double angle = rng.uniform(0.0, 2 * CV_PI);
        // For a 4:3 card this root is its width: 150 x 200 gives 30000 * 0.75 and a root of 150.
        // The hand is then 0.7 to 1.2 card widths across.
        const double scale = std::sqrt(Area(q) * 0.75) * rng.uniform(0.7, 1.2);
        const cv::RNG handRng = rng;
        double lo = 0, hi = 2.0 * std::sqrt(Area(q));
        Hand best;
        // Halves the range of depths 14 times. Only a hand that leaves the target at or below the
        // wanted cover is kept, so best comes as near as it can from below.
        for (int it = 0; it < 14; ++it) {
            const double mid = (lo + hi) / 2;
            cv::RNG r2 = handRng;  // the same hand each time, only deeper or shallower
            Hand h = MakeHand(r2, q, mid, angle, scale);
            const auto truth = Truth(placed, {h});
            if (truth[target].covered > want) {
                hi = mid;
            } else {
                lo = mid;
                best = h;
            }
        }
        cv::RNG r2 = handRng;
        // The search used copies, so rng still stands where the hand's draws began; stepping it on
        // starts the later draws at another point of the stream.
        for (int k = 0; k < 8; ++k) rng.next();
        // Happens when even the shallowest depth tried is over the goal, for example because other
        // cards already cover more. lo is then still 0.
        if (best.parts.empty()) best = MakeHand(r2, q, lo, angle, scale);
        hands.push_back(best);
    }

    TableFrame frame;
    frame.image = Render(background, placed, hands, {}, {}, look, rng);
    frame.cards = Truth(placed, hands);
    frame.look = look.Describe();
    return frame;
}

// Makes a frame with no deck card in it, so its truth list stays empty. The background goes
// through the six kinds by index, which gives each an equal share over a run of frames.
TableFrame TableScene::EmptyFrame(int index) {
    cv::RNG rng(params_.seed * 9973 + 17 + static_cast<std::uint64_t>(index));
    const cv::Size size = params_.size;
    printed_.clear();
    const Look look = DrawLook(rng, false);
    const cv::Mat background = Background(rng, index % 6);
    // Cards that are not in the deck, lying about like the real ones.
    std::vector<cv::Mat> fakes;
    std::vector<Quad> fakeCorners;
    if (rng.uniform(0.0, 1.0) < 0.5) {
        const Pinhole cam{size.width / 2.0 / std::tan(look.hfovDegrees * kDeg / 2),
                          size.width / 2.0, size.height / 2.0};
        const int n = rng.uniform(1, 4);
        for (int i = 0; i < n; ++i) {
            const cv::Matx33d r = Tilt(rng.uniform(0.0, 60.0), rng.uniform(0.0, 360.0)) *
                                  RotZ(rng.uniform(0.0, 360.0));
            const cv::Vec3d t((rng.uniform(0.0, double(size.width)) - cam.cx) / cam.fx,
                              (rng.uniform(0.0, double(size.height)) - cam.cy) / cam.fx, 1.0);
            // The size holds only for a card facing the camera and is not refined, since nothing
            // measures these cards. They may also overlap or run out of the frame.
            const double z = cam.fx / (rng.uniform(70.0, 220.0) * params_.pixelScale);
            const auto c3 = CardInCamera(r, t * z, 4.0 / 3.0);
            if (std::any_of(c3.begin(), c3.end(), [](auto& v) { return v[2] <= 0.05; })) continue;
            Quad q;
            for (int k = 0; k < 4; ++k) q[k] = cam.Project(c3[k]);
            // Image and corners are added together, because Render pairs the two lists by index.
            fakes.push_back(LookAlikeCard(rng));
            fakeCorners.push_back(q);
        }
    }
    std::vector<Hand> hands;
    if (rng.uniform(0.0, 1.0) < 0.3) {
        const float s = static_cast<float>(100 * params_.pixelScale);
        const cv::Point2f c(rng.uniform(0.0f, float(size.width)),
                            rng.uniform(0.0f, float(size.height)));
        // A square stands in for the target card, as MakeHand measures from one. With the hand
        // pointing along a side, reach and depth are both s and the fingertips end up at c.
        const Quad around = {c + cv::Point2f(-s, -s), c + cv::Point2f(s, -s), c + cv::Point2f(s, s),
                             c + cv::Point2f(-s, s)};
        hands.push_back(MakeHand(rng, around, s, rng.uniform(0.0, 2 * CV_PI), 1.4 * s));
    }
    TableFrame frame;
    frame.image = Render(background, {}, hands, fakes, fakeCorners, look, rng);
    frame.look = look.Describe();
    return frame;
}

// One look, one background and one layout serve the whole sequence, while noise is drawn anew for
// each frame. Nothing in the setup depends on `frames`, so a longer sequence begins with the same
// pictures as a shorter one.
std::vector<TableFrame> TableScene::PanningSequence(int frames) {
    cv::RNG rng(params_.seed * 31 + 5);
    const cv::Size size = params_.size;
    printed_.clear();
    Look look = DrawLook(rng, true);
    // Set after the draw, so the values drawn for the rest of the look are not disturbed.
    look.hfovDegrees = 62;
    const Pinhole cam{size.width / 2.0 / std::tan(look.hfovDegrees * kDeg / 2), size.width / 2.0,
                      size.height / 2.0};
    const cv::Mat background = Background(rng, 0);
    // Four cards on the table (z = 0), about two card widths apart, each turned its own way.
    std::vector<std::string> names;
    // The deck must hold at least four cards with different names, as the loop ends only when it
    // has found them.
    while (names.size() < 4) {
        const std::string& n = names_[rng.uniform(0, static_cast<int>(names_.size()))];
        if (std::find(names.begin(), names.end(), n) == names.end()) names.push_back(n);
    }
    struct OnTable {
        cv::Point2d at;
        double turn;
    };
    std::vector<OnTable> table;
    // The column is i % 2 and the row i / 2, in whole numbers, which puts the cards near x = -0.95
    // or 0.95 and y = -1 or 1, in card widths.
    for (int i = 0; i < 4; ++i)
        table.push_back({cv::Point2d((i % 2 - 0.5) * 1.9 + rng.uniform(-0.2, 0.2),
                                     (i / 2 - 0.5) * 2.0 + rng.uniform(-0.2, 0.2)),
                         rng.uniform(-30.0, 30.0)});
    // The camera looks at a point that wanders over the table, from 20 to 50 degrees off the
    // vertical, turning about it, with a little shake: a child's hands.
    auto cameraAt = [&](double t, cv::Matx33d& rot, cv::Vec3d& pos) {
        // Aim, height, direction and distance swing with different periods, so the path does not
        // soon repeat itself. Time alone decides the pose, so it can be asked for at any moment.
        const cv::Vec3d aim(0.9 * std::sin(2 * CV_PI * t / 6.0),
                            0.6 * std::sin(2 * CV_PI * t / 4.3 + 1.0), 0);
        const double elevation = (35 + 15 * std::sin(2 * CV_PI * t / 9.0)) * kDeg;
        const double azimuth = (90 + 20 * std::sin(2 * CV_PI * t / 7.0)) * kDeg;
        const double distance = 4.6 + 0.5 * std::sin(2 * CV_PI * t / 8.0);
        pos = aim + distance * cv::Vec3d(std::sin(elevation) * std::cos(azimuth),
                                         std::sin(elevation) * std::sin(azimuth),
                                         std::cos(elevation));
        // The rows of base are the camera's axes in table coordinates. The level vector used for
        // xc is at right angles to the line of sight, so the cross product cannot vanish.
        const cv::Vec3d zc = cv::normalize(aim - pos);
        const cv::Vec3d xc = cv::normalize(
            zc.cross(cv::Vec3d(std::cos(azimuth + CV_PI / 2), std::sin(azimuth + CV_PI / 2), 0)));
        const cv::Vec3d yc = zc.cross(xc);
        const cv::Matx33d base(xc[0], xc[1], xc[2], yc[0], yc[1], yc[2], zc[0], zc[1], zc[2]);
        // About five swings a second, of 0.4 degrees in tilt and 0.2 in roll.
        const double shake = 0.4 * kDeg * std::sin(2 * CV_PI * t * 5.3);
        const cv::Matx33d jitter = RotZ(0.5 * shake / kDeg) * Tilt(shake / kDeg, 30);
        rot = jitter * base;  // world -> camera
    };
    auto project = [&](double t, std::vector<Quad>& quads) {
        cv::Matx33d rot;
        cv::Vec3d pos;
        cameraAt(t, rot, pos);
        quads.clear();
        for (std::size_t i = 0; i < names.size(); ++i) {
            const double aspect = double(cards_[names[i]].rows) / cards_[names[i]].cols;
            const double a = table[i].turn * kDeg;
            // The card's image down is -y on the table seen from above: x, down and the way to
            // the camera make the left-handed set the camera's x, y and z make.
            const cv::Vec3d ux(std::cos(a), std::sin(a), 0), uy(std::sin(a), -std::cos(a), 0);
            const cv::Vec3d centre(table[i].at.x, table[i].at.y, 0);
            const cv::Vec3d local[4] = {
                centre - 0.5 * ux - aspect / 2 * uy, centre + 0.5 * ux - aspect / 2 * uy,
                centre + 0.5 * ux + aspect / 2 * uy, centre - 0.5 * ux + aspect / 2 * uy};
            Quad q;
            for (int k = 0; k < 4; ++k) {
                // The camera's position is taken off first and the rotation applied afterwards;
                // the other order would need a different offset.
                cv::Vec3d c = rot * (local[k] - pos);
                // Keeps the division in Project from blowing up or flipping a corner that comes
                // too close to the camera or falls behind it.
                if (c[2] < 0.05) c[2] = 0.05;
                q[k] = cam.Project(c);
            }
            quads.push_back(q);
        }
    };
    std::vector<TableFrame> out;
    // The shutter is open for half of the time between two frames.
    const double fps = 30, exposure = 1.0 / 60;
    for (int f = 0; f < frames; ++f) {
        const double t = f / fps;
        std::vector<Quad> now, later;
        project(t, now);
        project(t + exposure, later);
        // Smear along the way the middle of the view moves during the exposure.
        cv::Point2f motion(0, 0);
        // Uses the mean shift of the four card centres, so the whole frame gets one smear even
        // though near cards move more than far ones.
        for (std::size_t i = 0; i < now.size(); ++i) motion += Centre(later[i]) - Centre(now[i]);
        motion *= 1.0f / static_cast<float>(now.size());
        // Render multiplies by pixelScale again, so it is divided out here. A shift of (3, 4)
        // pixels at scale 1 gives length 5 at about 53 degrees. Printed reads none of the motion
        // fields, so the cached cards stay valid from frame to frame.
        look.motionLength = cv::norm(motion) / params_.pixelScale;
        look.motionAngle = std::atan2(motion.y, motion.x) / kDeg;
        std::vector<Placed> placed;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // The view angle of a card on the table: from its normal (0, 0, 1) in camera space.
            cv::Matx33d rot;
            cv::Vec3d pos;
            cameraAt(t, rot, pos);
            const cv::Vec3d n = rot * cv::Vec3d(0, 0, 1);
            const cv::Vec3d c = rot * (cv::Vec3d(table[i].at.x, table[i].at.y, 0) - pos);
            const double tilt = std::acos(std::min(1.0, std::abs(n.dot(c)) / cv::norm(c))) / kDeg;
            placed.push_back({names[i], now[i], tilt});
        }
        TableFrame frame;
        frame.image = Render(background, placed, {}, {}, {}, look, rng);
        // All four cards are drawn, but only those lying wholly within the frame are listed. Cover
        // is worked out before this selection, so a card that is cut off still counts as covering
        // others.
        for (auto& c : Truth(placed, {}))
            if (InFrame(c.corners, size, 2.0f)) frame.cards.push_back(c);
        frame.look = look.Describe();
        out.push_back(std::move(frame));
    }
    return out;
}

}  // namespace zv::eval
