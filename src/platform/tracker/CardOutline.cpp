#include "platform/tracker/CardOutline.h"

#include <algorithm>
#include <cmath>

#include <opencv2/imgproc.hpp>

namespace zv {
namespace {

double Cross(cv::Point2f o, cv::Point2f a, cv::Point2f b) {
    return double(a.x - o.x) * (b.y - o.y) - double(a.y - o.y) * (b.x - o.x);
}

bool Sensible(const Outline& q, double minEdge) {
    for (int i = 0; i < 4; ++i) {
        const cv::Point2f a = q[(i + 3) % 4] - q[i], b = q[(i + 1) % 4] - q[i];
        const double la = cv::norm(a), lb = cv::norm(b);
        if (lb < minEdge) return false;
        if (std::abs(a.dot(b)) > 0.94 * la * lb) return false;  // corners of 20..160 degrees
    }
    return true;
}

// An edge that runs into the border (a table edge, a line on a page) joins the card's outline
// as a spike: out along the edge and back. Drops the spikes' vertices (corners sharper than
// 30 degrees) and the vertices left nearly on a line by that.
void DropSpikes(std::vector<cv::Point>& poly) {
    bool changed = true;
    while (changed && poly.size() > 4) {
        changed = false;
        const std::size_t n = poly.size();
        for (std::size_t i = 0; i < n; ++i) {
            const cv::Point2d p = poly[i], a = cv::Point2d(poly[(i + n - 1) % n]) - p,
                              b = cv::Point2d(poly[(i + 1) % n]) - p;
            const double c = a.dot(b) / (cv::norm(a) * cv::norm(b) + 1e-9);
            if (c > std::cos(30 * CV_PI / 180) || c < -std::cos(12 * CV_PI / 180)) {
                poly.erase(poly.begin() + static_cast<std::ptrdiff_t>(i));
                changed = true;
                break;
            }
        }
    }
}

// The quadrilateral a border's width further out, the border `border` card widths wide on a
// card `aspect` times as tall as wide, in perspective. The shorter pair of sides is taken for
// the card's width.
Outline Widen(const Outline& q, double border, double aspect) {
    const bool across = cv::norm(q[1] - q[0]) + cv::norm(q[3] - q[2]) <=
                        cv::norm(q[2] - q[1]) + cv::norm(q[0] - q[3]);
    const float a = float(across ? 1.0 : aspect) - 2 * float(border);
    const float b = float(across ? aspect : 1.0) - 2 * float(border);
    const std::array<cv::Point2f, 4> inner = {cv::Point2f(0, 0), cv::Point2f(a, 0),
                                              cv::Point2f(a, b), cv::Point2f(0, b)};
    const cv::Matx33d h = cv::getPerspectiveTransform(inner.data(), q.data());
    const float e = float(border);
    const std::array<cv::Point2f, 4> outer = {cv::Point2f(-e, -e), cv::Point2f(a + e, -e),
                                              cv::Point2f(a + e, b + e), cv::Point2f(-e, b + e)};
    Outline out;
    cv::perspectiveTransform(outer, out, h);
    return out;
}

}  // namespace

void FindOutlines(const cv::Mat& level, double scale, const cv::Mat& mask,
                  const OutlineSearch& search, std::vector<Outline>& out, OutlineScratch& s,
                  std::vector<std::uint8_t>* unsure) {
    CV_Assert(level.type() == CV_8UC1);
    out.clear();
    const cv::Mat& gray = level;
    const double minEdge = search.minEdge / scale;
    const float zoom = static_cast<float>(scale), shift = 0.5f * (zoom - 1);  // level to frame
    struct Found {
        double perimeter;
        Outline q;
        bool rough;   // a busy region's hull: letters or stripes beside the card may widen it
        bool unsure;  // ...so much that its picture may only point to a card
    };
    std::vector<Found> found;
    const double maxPerimeter = 2.0 * (gray.cols + gray.rows);
    auto consider = [&](Outline q, double perimeter, bool rough, bool unsureFit = false) {
        if (Cross(q[0], q[1], q[2]) < 0) std::swap(q[1], q[3]);  // clockwise on screen
        if (!Sensible(q, minEdge)) return;
        const cv::Point2f centre = (q[0] + q[1] + q[2] + q[3]) * 0.25f;
        if (!mask.empty() &&
            mask.at<std::uint8_t>(std::clamp(cvRound(centre.y * scale), 0, mask.rows - 1),
                                  std::clamp(cvRound(centre.x * scale), 0, mask.cols - 1)) == 0)
            return;
        // Each border is found more than once (the inside and the outside of the widened
        // edge, and by the ways below): keep the outermost of the closest fits.
        for (auto& other : found) {
            double d = 0;
            for (int k = 0; k < 4; ++k) {
                double nearest = 1e18;
                for (int j = 0; j < 4; ++j)
                    nearest = std::min(nearest, double(cv::norm(q[k] - other.q[j])));
                d = std::max(d, nearest);
            }
            if (d < 0.15 * minEdge + 3) {
                if (other.rough > rough || (other.rough == rough && perimeter > other.perimeter))
                    other = {perimeter, q, rough, unsureFit};
                return;
            }
        }
        found.push_back({perimeter, q, rough, unsureFit});
    };
    auto considerPolygon = [&](const std::vector<cv::Point>& poly, double perimeter, bool rough) {
        if (poly.size() != 4 || !cv::isContourConvex(poly)) return;
        Outline q;
        for (int k = 0; k < 4; ++k) q[k] = cv::Point2f(poly[k]);
        consider(q, perimeter, rough);
    };
    // The border against the desk is one of the strongest edges in view; closing one-pixel gaps
    // keeps a blurred or noisy border in one piece.
    DetectEdges(gray, 40, 110, s.edges, s.edgeScratch);
    cv::dilate(s.edges, s.wide, cv::Mat());
    // Each contour of a card's size, its polygon and perimeter, spikes dropped.
    // With RETR_CCOMP, `use` learns which contours are holes.
    auto contours = [&](cv::Mat& binary, int mode, double tolerance, auto&& use) {
        s.contours.clear();
        cv::findContours(binary, s.contours, s.hierarchy, mode, cv::CHAIN_APPROX_SIMPLE);
        for (std::size_t i = 0; i < s.contours.size(); ++i) {
            const auto& c = s.contours[i];
            if (c.size() < 4) continue;
            const double perimeter = cv::arcLength(c, true);
            if (perimeter < 4 * minEdge || perimeter > maxPerimeter) continue;
            cv::approxPolyDP(c, s.polygon, tolerance * perimeter, true);
            DropSpikes(s.polygon);
            use(c, perimeter, mode == cv::RETR_CCOMP && s.hierarchy[i][3] >= 0);
        }
    };
    // Every closed edge: a card lying on another shows its own border whole.
    contours(s.wide, cv::RETR_LIST, 0.02, [&](const auto&, double perimeter, bool) {
        considerPolygon(s.polygon, perimeter, false);
    });
    // The outside of each busy region: a card on its own is a blob of edges, whose border may
    // be broken where the desk is as dark as it is.
    cv::dilate(s.wide, s.wide, cv::Mat());
    // A busy region's hull, when the region fills most of it.
    auto hullQuad = [&](const std::vector<cv::Point>& c, double fill) {
        cv::convexHull(s.polygon, s.hull);
        cv::approxPolyDP(s.hull, s.polygon, 0.04 * cv::arcLength(s.hull, true), true);
        return s.polygon.size() == 4 && cv::isContourConvex(s.polygon) &&
               cv::contourArea(c) > fill * cv::contourArea(s.polygon);
    };
    contours(s.wide, cv::RETR_EXTERNAL, 0.015,
             [&](const std::vector<cv::Point>& c, double perimeter, bool) {
                 if (hullQuad(c, 0.8)) considerPolygon(s.polygon, perimeter, true);
             });
    // The border as a ring of pixels darker than around them: on a page of text or a busy
    // cloth the border's edges run into the letters' and stripes' own, but the inside of the
    // ring (where it meets the card's white panel) stays a closed line of its own. That line
    // lies a border's width inside the card's corners.
    if (search.ringBorder > 0) {
        cv::adaptiveThreshold(gray, s.dark, 255, cv::ADAPTIVE_THRESH_MEAN_C, cv::THRESH_BINARY_INV,
                              11, 10);
        contours(s.dark, cv::RETR_CCOMP, 0.015,
                 [&](const std::vector<cv::Point>& c, double perimeter, bool hole) {
                     if (!hullQuad(c, 0.7)) return;
                     Outline q;
                     for (int k = 0; k < 4; ++k) q[k] = cv::Point2f(s.polygon[k]);
                     if (hole)
                         q = Widen(q, search.ringBorder, search.cardAspect),
                         perimeter = cv::arcLength(q, true);
                     // The ring's outside takes in whatever dark touches it.
                     consider(q, perimeter, !hole, !hole);
                 });
    }
    std::sort(found.begin(), found.end(),
              [](const Found& a, const Found& b) { return a.perimeter > b.perimeter; });
    // In frame pixels, pixel centres kept.
    if (unsure) unsure->clear();
    for (auto& f : found) {
        for (auto& c : f.q) c = c * zoom + cv::Point2f(shift, shift);
        out.push_back(f.q);
        if (unsure) unsure->push_back(f.unsure);
    }
}

void RefineOutline(const cv::Mat& gray, Outline& outline) {
    // Each side to the edge where the desk meets the border, searched across the side at a
    // row of places and fitted with a line; the corners where the lines meet. A corner window
    // would drift on a blurred card: its corner is rounded, its sides stay straight.
    auto at = [&](cv::Point2f p) {
        const float x = std::clamp(p.x, 0.0f, float(gray.cols) - 1.001f);
        const float y = std::clamp(p.y, 0.0f, float(gray.rows) - 1.001f);
        const int x0 = int(x), y0 = int(y);
        const float fx = x - x0, fy = y - y0;
        const std::uint8_t* r0 = gray.ptr<std::uint8_t>(y0) + x0;
        const std::uint8_t* r1 = gray.ptr<std::uint8_t>(y0 + 1) + x0;
        return (1 - fy) * ((1 - fx) * r0[0] + fx * r0[1]) + fy * ((1 - fx) * r1[0] + fx * r1[1]);
    };
    const cv::Point2f centre = (outline[0] + outline[1] + outline[2] + outline[3]) * 0.25f;
    std::array<cv::Vec4f, 4> lines;
    for (int i = 0; i < 4; ++i) {
        const cv::Point2f a = outline[i], b = outline[(i + 1) % 4];
        const float length = static_cast<float>(cv::norm(b - a));
        if (length < 8) return;
        const cv::Point2f along = (b - a) * (1.0f / length);
        cv::Point2f out(along.y, -along.x);
        if (out.dot((a + b) * 0.5f - centre) < 0) out = -out;
        constexpr float kReach = 6.0f, kStep = 0.5f;
        std::vector<cv::Point2f> edge;
        for (int k = 0; k < 16; ++k) {
            const cv::Point2f base = a + (b - a) * (0.15f + 0.7f * k / 15.0f);
            // The strongest step across the side: the desk against the black border or, when
            // blur has washed the thin border out, against the card.
            float best = 0, bestT = 0, before = 0, after = 0, previous = 0;
            bool peak = false;
            for (float t = -kReach; t <= kReach; t += kStep) {
                const float d =
                    std::abs(at(base + out * (t + kStep)) - at(base + out * (t - kStep)));
                if (peak) after = d, peak = false;
                if (d > best) best = d, bestT = t, before = previous, peak = true, after = 0;
                previous = d;
            }
            if (best < 6) continue;
            // A parabola through the peak and its neighbours places it between samples.
            const float denom = before - 2 * best + after;
            const float shift = std::abs(denom) > 1e-3f ? 0.5f * (before - after) / denom : 0;
            edge.push_back(base + out * (bestT + std::clamp(shift, -0.5f, 0.5f) * kStep));
        }
        if (edge.size() < 5) return;  // keep the corners as they were
        cv::fitLine(edge, lines[i], cv::DIST_HUBER, 0, 0.01, 0.01);
    }
    Outline refined;
    for (int i = 0; i < 4; ++i) {
        // Corner i lies where side i - 1 (ending there) meets side i (starting there).
        const cv::Vec4f& l1 = lines[(i + 3) % 4];
        const cv::Vec4f& l2 = lines[i];
        const float det = l1[0] * l2[1] - l1[1] * l2[0];
        if (std::abs(det) < 1e-3f) return;
        const float dx = l2[2] - l1[2], dy = l2[3] - l1[3];
        const float t = (dx * l2[1] - dy * l2[0]) / det;
        refined[i] = cv::Point2f(l1[2] + t * l1[0], l1[3] + t * l1[1]);
        if (cv::norm(refined[i] - outline[i]) > 9) return;
    }
    outline = refined;
}

}  // namespace zv
