/*
 * Fits a homography to point pairs in two stages: random four-pair samples compete for the most
 * inliers, then least squares polishes the winner on its inliers. FitHomography drives both. It
 * copies the pairs into flat float arrays that Count reads, and collects the current inliers in
 * b.src and b.dst, which must be filled before RefineHomography runs. Homographies pass between
 * the steps scaled so that h(2, 2) is 1, and the sign test in Count depends on that.
 */
#include "platform/tracker/HomographyFit.h"

#include <algorithm>
#include <cmath>

namespace zv {
namespace {

// Twice the signed area of triangle o, a, b: the sign gives the turning sense, and zero means the
// points are collinear. For (0,0), (1,0), (0,1) it is 1.
double Cross(const cv::Point2f& o, const cv::Point2f& a, const cv::Point2f& b) {
    return double(a.x - o.x) * (b.y - o.y) - double(a.y - o.y) * (b.x - o.x);
}

// Centre and scale that bring four points to a mean distance of sqrt(2) from the origin, so
// the elimination works on numbers near 1 whatever the pixel coordinates.
void Normaliser(const cv::Point2f* p, double& cx, double& cy, double& scale) {
    cx = (double(p[0].x) + p[1].x + p[2].x + p[3].x) / 4;
    cy = (double(p[0].y) + p[1].y + p[2].y + p[3].y) / 4;
    double d = 0;
    for (int i = 0; i < 4; ++i) d += std::hypot(p[i].x - cx, p[i].y - cy);
    // d is the sum of four distances, hence the factor 4. A square of side 2 has d = 4 * sqrt(2)
    // and scale 1. Scale 0 marks coinciding points, which the caller must reject before dividing
    // by it.
    scale = d > 1e-9 ? 4 * std::sqrt(2.0) / d : 0;
}

// Pairs with w > 0 whose frame distance is within the threshold; the squared distance is
// compared times w squared, which needs no division.
int Count(const cv::Matx33d& hd, const HomographyFitBuffers& b, float t2, std::uint8_t* mask) {
    const float h0 = float(hd(0, 0)), h1 = float(hd(0, 1)), h2 = float(hd(0, 2));
    const float h3 = float(hd(1, 0)), h4 = float(hd(1, 1)), h5 = float(hd(1, 2));
    const float h6 = float(hd(2, 0)), h7 = float(hd(2, 1)), h8 = float(hd(2, 2));
    const std::size_t n = b.sx.size();
    const float *sx = b.sx.data(), *sy = b.sy.data(), *dx = b.dx.data(), *dy = b.dy.data();
    int count = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const float w = h6 * sx[i] + h7 * sy[i] + h8;
        // The error is left multiplied by w. With w = 2, a numerator of 20 and dx = 7, ex is 6 for
        // a true distance of 3, and with a threshold of 5 the test compares 36 with 25 * 4 = 100.
        const float ex = h0 * sx[i] + h1 * sy[i] + h2 - dx[i] * w;
        const float ey = h3 * sx[i] + h4 * sy[i] + h5 - dy[i] * w;
        // Squaring loses the sign of w, so points behind the camera need their own test. A NaN
        // fails the comparisons and counts as an outlier.
        const bool in = w > 0 && ex * ex + ey * ey <= t2 * w * w;
        count += in;
        if (mask) mask[i] = in;
    }
    return count;
}

// Least squares on the frame distances (Levenberg-Marquardt over h0..h7, h8 = 1) of the
// pairs in b.src / b.dst, from a homography that is already close. The pairs are moved to
// their centroids and scaled first, so the normal equations stay well conditioned.
bool RefineHomography(cv::Matx33d& h, const HomographyFitBuffers& b) {
    const std::size_t n = b.src.size();
    if (n < 5) return n == 4;  // four pairs: the sample already fits them exactly
    double scx = 0, scy = 0, dcx = 0, dcy = 0;
    for (std::size_t i = 0; i < n; ++i)
        scx += b.src[i].x, scy += b.src[i].y, dcx += b.dst[i].x, dcy += b.dst[i].y;
    scx /= double(n), scy /= double(n), dcx /= double(n), dcy /= double(n);
    double sd = 0, dd = 0;
    for (std::size_t i = 0; i < n; ++i) {
        sd += std::hypot(b.src[i].x - scx, b.src[i].y - scy);
        dd += std::hypot(b.dst[i].x - dcx, b.dst[i].y - dcy);
    }
    // All points on one spot in either image would make the scales below divide by zero.
    if (sd < 1e-9 || dd < 1e-9) return false;
    const double ss = double(n) * std::sqrt(2.0) / sd, ds = double(n) * std::sqrt(2.0) / dd;
    const cv::Matx33d toSrc(ss, 0, -ss * scx, 0, ss, -ss * scy, 0, 0, 1);
    const cv::Matx33d fromDst(1 / ds, 0, dcx, 0, 1 / ds, dcy, 0, 0, 1);
    const cv::Matx33d toDst(ds, 0, -ds * dcx, 0, ds, -ds * dcy, 0, 0, 1);
    const cv::Matx33d fromSrc(1 / ss, 0, scx, 0, 1 / ss, scy, 0, 0, 1);
    // From here on the work is in normalised coordinates on both sides; fromDst and toSrc undo
    // this at the end.
    cv::Matx33d hn = toDst * h * fromSrc;
    // Written as a negated comparison so that NaN is rejected too.
    if (!(std::abs(hn(2, 2)) > 1e-12)) return false;
    hn *= 1.0 / hn(2, 2);

    auto cost = [&](const cv::Matx33d& m) {
        double c = 0;
        for (std::size_t i = 0; i < n; ++i) {
            const double x = (b.src[i].x - scx) * ss, y = (b.src[i].y - scy) * ss;
            const double u = (b.dst[i].x - dcx) * ds, v = (b.dst[i].y - dcy) * ds;
            const double w = m(2, 0) * x + m(2, 1) * y + 1.0;
            // A pair on the horizon makes the whole cost infinite, so a trial step that causes it
            // loses against the current cost.
            if (!(std::abs(w) > 1e-12)) return HUGE_VAL;
            const double ex = (m(0, 0) * x + m(0, 1) * y + m(0, 2)) / w - u;
            const double ey = (m(1, 0) * x + m(1, 1) * y + m(1, 2)) / w - v;
            c += ex * ex + ey * ey;
        }
        return c;
    };
    double current = cost(hn), lambda = 1e-3;
    for (int iteration = 0; iteration < 10 && std::isfinite(current); ++iteration) {
        cv::Matx<double, 8, 8> jtj = cv::Matx<double, 8, 8>::zeros();
        cv::Vec<double, 8> jtr = cv::Vec<double, 8>::all(0);
        for (std::size_t i = 0; i < n; ++i) {
            const double x = (b.src[i].x - scx) * ss, y = (b.src[i].y - scy) * ss;
            const double u = (b.dst[i].x - dcx) * ds, v = (b.dst[i].y - dcy) * ds;
            // No zero check is needed: the loop runs only while the cost of hn is finite, which
            // means that every pair's w passed the check in cost.
            const double iw = 1.0 / (hn(2, 0) * x + hn(2, 1) * y + 1.0);
            const double px = (hn(0, 0) * x + hn(0, 1) * y + hn(0, 2)) * iw;
            const double py = (hn(1, 0) * x + hn(1, 1) * y + hn(1, 2)) * iw;
            // Derivatives of px and py by h0..h7. The last two entries come from the quotient
            // rule, as h6 and h7 sit in the denominator.
            const double jx[8] = {x * iw, y * iw, iw, 0, 0, 0, -x * px * iw, -y * px * iw};
            const double jy[8] = {0, 0, 0, x * iw, y * iw, iw, -x * py * iw, -y * py * iw};
            const double ex = px - u, ey = py - v;
            for (int r = 0; r < 8; ++r) {
                jtr[r] += jx[r] * ex + jy[r] * ey;
                // Only the upper triangle is summed, since the matrix is symmetric; it is mirrored
                // below once all pairs are in.
                for (int c = r; c < 8; ++c) jtj(r, c) += jx[r] * jx[c] + jy[r] * jy[c];
            }
        }
        for (int r = 0; r < 8; ++r)
            for (int c = 0; c < r; ++c) jtj(r, c) = jtj(c, r);
        bool improved = false, converged = false;
        for (int attempt = 0; attempt < 8 && !improved; ++attempt) {
            cv::Matx<double, 8, 8> a = jtj;
            // A larger lambda gives a shorter, more cautious step, a smaller one approaches plain
            // Gauss-Newton. A failed solve or a worse cost raises it tenfold and tries again from
            // the same hn.
            for (int r = 0; r < 8; ++r) a(r, r) *= 1.0 + lambda;
            cv::Vec<double, 8> step;
            if (!cv::solve(a, jtr, step, cv::DECOMP_CHOLESKY)) {
                lambda *= 10;
                continue;
            }
            cv::Matx33d trial = hn;
            // Subtracted because the residuals are prediction minus measurement. The values are
            // stored row by row, so these are h0..h7 and the last entry stays 1, as cost assumes.
            for (int k = 0; k < 8; ++k) trial.val[k] -= step[k];
            const double c = cost(trial);
            if (c < current) {
                // Must be computed before current is overwritten on the next line. The limit is
                // relative for large costs and absolute for small ones.
                converged = current - c < 1e-10 * (1 + current);
                hn = trial, current = c, lambda = std::max(lambda / 10, 1e-9);
                improved = true;
            } else {
                lambda *= 10;
            }
        }
        if (!improved || converged) break;
    }
    cv::Matx33d out = fromDst * hn * toSrc;
    if (!(std::abs(out(2, 2)) > 1e-12)) return false;
    out *= 1.0 / out(2, 2);
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(out.val[i])) return false;
    // Written only after every check has passed, so a failed refinement leaves the caller's
    // homography as it was.
    h = out;
    return true;
}

// Samples still needed to draw an all-inlier sample with the given confidence.
int NeededIterations(int inliers, std::size_t pairs, double confidence, int current) {
    // The chance that all four drawn pairs are inliers. With 50 of 100 it is 0.0625, and a
    // confidence of 0.999 needs log(0.001) / log(0.9375), rounded up to 108 samples.
    const double p = std::pow(double(inliers) / double(pairs), 4.0);
    if (p >= 1.0 - 1e-12) return 0;
    const double denom = std::log(1.0 - p);
    // A tiny p vanishes in 1 - p, the logarithm becomes 0 and the division would be meaningless,
    // so the limit stays.
    if (denom >= 0) return current;
    const double needed = std::ceil(std::log(1.0 - confidence) / denom);
    // Compared as doubles before the cast, so a huge count cannot overflow an int. The limit can
    // only shrink.
    return needed < current ? static_cast<int>(needed) : current;
}

}  // namespace

// Checks the orientation, normalises both point sets, solves the 8 x 8 system and maps the result
// back to pixels. The late checks run after h has been assigned, so on false its contents must not
// be used.
bool HomographyFromFour(const cv::Point2f* src, const cv::Point2f* dst, cv::Matx33d& h) {
    // Each triangle of the sample keeps its turning sense unless the map mirrors or folds.
    for (int k = 0; k < 4; ++k) {
        const int a = (k + 1) % 4, b = (k + 2) % 4, c = (k + 3) % 4;
        // Leaves out point k and compares the other three. Opposite signs mean a mirrored
        // triangle, and a zero means three points on a line in one of the images; both give a
        // product <= 0.
        if (Cross(src[a], src[b], src[c]) * Cross(dst[a], dst[b], dst[c]) <= 0) return false;
    }
    double scx, scy, ss, dcx, dcy, ds;
    Normaliser(src, scx, scy, ss);
    Normaliser(dst, dcx, dcy, ds);
    if (ss == 0 || ds == 0) return false;
    // Unknowns h0..h7 with h8 = 1, two rows per pair, solved with partial pivoting.
    double m[8][9];
    for (int i = 0; i < 4; ++i) {
        const double x = (src[i].x - scx) * ss, y = (src[i].y - scy) * ss;
        const double u = (dst[i].x - dcx) * ds, v = (dst[i].y - dcy) * ds;
        // Multiplying u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1) by its denominator gives a linear
        // equation, hence the -x * u and -y * u terms.
        double* r = m[2 * i];
        r[0] = x, r[1] = y, r[2] = 1, r[3] = 0, r[4] = 0, r[5] = 0, r[6] = -x * u, r[7] = -y * u;
        r[8] = u;
        r = m[2 * i + 1];
        r[0] = 0, r[1] = 0, r[2] = 0, r[3] = x, r[4] = y, r[5] = 1, r[6] = -x * v, r[7] = -y * v;
        r[8] = v;
    }
    for (int c = 0; c < 8; ++c) {
        int pivot = c;
        for (int r = c + 1; r < 8; ++r)
            if (std::abs(m[r][c]) > std::abs(m[pivot][c])) pivot = r;
        // A fixed limit works here because the coordinates were normalised; a smaller pivot means
        // the system is nearly singular.
        if (std::abs(m[pivot][c]) < 1e-9) return false;
        if (pivot != c)
            for (int k = c; k < 9; ++k) std::swap(m[c][k], m[pivot][k]);
        const double inv = 1.0 / m[c][c];
        for (int r = c + 1; r < 8; ++r) {
            const double f = m[r][c] * inv;
            if (f == 0) continue;
            for (int k = c; k < 9; ++k) m[r][k] -= f * m[c][k];
        }
    }
    double x[8];
    // Back substitution from the last row, so each x[k] used has already been solved.
    for (int c = 7; c >= 0; --c) {
        double v = m[c][8];
        for (int k = c + 1; k < 8; ++k) v -= m[c][k] * x[k];
        x[c] = v / m[c][c];
    }
    const cv::Matx33d hn(x[0], x[1], x[2], x[3], x[4], x[5], x[6], x[7], 1.0);
    const cv::Matx33d toSrc(ss, 0, -ss * scx, 0, ss, -ss * scy, 0, 0, 1);
    const cv::Matx33d fromDst(1 / ds, 0, dcx, 0, 1 / ds, dcy, 0, 0, 1);
    h = fromDst * hn * toSrc;
    if (!(std::abs(h(2, 2)) > 1e-12)) return false;
    // Dividing by a negative h(2, 2) flips every sign, which settles the sign of w that Count
    // tests.
    h *= 1.0 / h(2, 2);
    for (int i = 0; i < 9; ++i)
        if (!std::isfinite(h.val[i])) return false;
    return true;
}

// On a return of 0, h is left untouched and mask holds only zeros, one per pair.
int FitHomography(const std::vector<cv::Point2f>& src, const std::vector<cv::Point2f>& dst,
                  const HomographyFitSettings& s, cv::Matx33d& h, std::vector<std::uint8_t>& mask,
                  HomographyFitBuffers& b) {
    const std::size_t n = std::min(src.size(), dst.size());
    mask.assign(n, 0);
    if (n < 4) return 0;
    b.sx.resize(n), b.sy.resize(n), b.dx.resize(n), b.dy.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        b.sx[i] = src[i].x, b.sy[i] = src[i].y, b.dx[i] = dst[i].x, b.dy[i] = dst[i].y;
    const float t2 = static_cast<float>(s.threshold * s.threshold);

    // A fixed seed: a frame is verified the same way every time it is seen.
    std::uint64_t state = 0x9E3779B97F4A7C15ull ^ n;
    // An xorshift generator. Its state must not be zero, or it would return zero forever.
    auto next = [&state, n] {
        state ^= state << 13, state ^= state >> 7, state ^= state << 17;
        return static_cast<std::size_t>((state >> 11) % n);
    };
    int best = 0, iterations = s.maxIterations;
    cv::Matx33d bestH;
    for (int it = 0; it < iterations; ++it) {
        std::size_t idx[4];
        for (int k = 0; k < 4; ++k) {
            bool repeat;
            // Redraws until the four indices differ, which can succeed because n is at least 4.
            do {
                idx[k] = next();
                repeat = false;
                for (int j = 0; j < k; ++j) repeat = repeat || idx[j] == idx[k];
            } while (repeat);
        }
        const cv::Point2f ps[4] = {src[idx[0]], src[idx[1]], src[idx[2]], src[idx[3]]};
        const cv::Point2f pd[4] = {dst[idx[0]], dst[idx[1]], dst[idx[2]], dst[idx[3]]};
        cv::Matx33d cand;
        // A rejected sample still uses up an iteration, so input with only degenerate samples ends
        // too.
        if (!HomographyFromFour(ps, pd, cand)) continue;
        const int k = Count(cand, b, t2, nullptr);
        if (k > best) {
            best = k, bestH = cand;
            // Each better consensus shortens the loop that is running; when every pair is an
            // inlier the limit becomes 0 and the search stops.
            iterations = NeededIterations(best, n, s.confidence, iterations);
        }
    }
    if (best < 4) return 0;

    // Least squares on the inliers; when the fitted homography gathers more, once again.
    h = bestH;
    // The search counted without a mask, so the winner's inlier flags are filled in here for the
    // first refinement.
    Count(h, b, t2, mask.data());
    int count = best;
    for (int round = 0; round < 2; ++round) {
        b.src.clear(), b.dst.clear();
        for (std::size_t i = 0; i < n; ++i)
            if (mask[i]) b.src.push_back(src[i]), b.dst.push_back(dst[i]);
        if (!RefineHomography(h, b)) break;
        // Count writes through a raw pointer, so the buffer needs its full size first. Using a
        // separate one keeps mask intact if the recount finds no more inliers.
        b.trial.resize(n);
        const int again = Count(h, b, t2, b.trial.data());
        if (again <= count) break;
        count = again;
        // Swapping hands over the new flags without copying, and the old mask becomes the next
        // round's scratch.
        mask.swap(b.trial);
    }
    return count;
}

}  // namespace zv
