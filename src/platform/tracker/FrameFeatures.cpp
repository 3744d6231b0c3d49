#include "platform/tracker/FrameFeatures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <opencv2/imgproc.hpp>

#include "platform/tracker/ImageShrink.h"

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace zv {
namespace {

// The circle of radius 3 around the centre, clockwise from the top.
constexpr int kCircleX[16] = {0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3, -3, -3, -2, -1};
constexpr int kCircleY[16] = {-3, -3, -2, -1, 0, 1, 2, 3, 3, 3, 2, 1, 0, -1, -2, -3};
constexpr int kPatchSize = 31;  // what cv::ORB describes; also its border
constexpr int kHalfPatch = kPatchSize / 2;

// The score of one pixel: over every arc of 9 circle pixels, the smallest amount by which they
// are all brighter (or all darker) than the centre; the best arc counts.
int PixelScore(const std::uint8_t* c, const int* offsets) {
    int bright[16], dark[16];
    for (int i = 0; i < 16; ++i) {
        const int d = int(c[offsets[i]]) - int(*c);
        bright[i] = std::max(d, 0);
        dark[i] = std::max(-d, 0);
    }
    int best = 0;
    for (int i = 0; i < 16; ++i) {
        int b = 255, k = 255;
        for (int j = 0; j < 9; ++j) {
            b = std::min(b, bright[(i + j) & 15]);
            k = std::min(k, dark[(i + j) & 15]);
        }
        best = std::max(best, std::max(b, k));
    }
    return best;
}

// Scores of one row from x0 to x1 (zero where not a corner); the corners' x go to `corners`,
// their count is returned.
int ScoreRowPlain(const std::uint8_t* row, const int* offsets, int x0, int x1, int threshold,
                  std::uint8_t* scores, int* corners) {
    int n = 0;
    for (int x = x0; x < x1; ++x) {
        // Every arc of 9 holds two neighbouring compass points: a cheap test first.
        const std::uint8_t* c = row + x;
        const int hi = *c + threshold, lo = *c - threshold;
        bool bright[4], dark[4];
        for (int i = 0; i < 4; ++i)
            bright[i] = c[offsets[4 * i]] > hi, dark[i] = c[offsets[4 * i]] < lo;
        bool maybe = false;
        for (int i = 0; i < 4; ++i)
            maybe = maybe || (bright[i] && bright[(i + 1) & 3]) || (dark[i] && dark[(i + 1) & 3]);
        if (!maybe) {
            scores[x] = 0;
            continue;
        }
        const int s = PixelScore(c, offsets);
        scores[x] = s > threshold ? static_cast<std::uint8_t>(s) : 0;
        if (s > threshold) corners[n++] = x;
    }
    return n;
}

#define ZV_VMIN(a, b) ((a) < (b) ? (a) : (b))
#define ZV_VMAX(a, b) ((a) > (b) ? (a) : (b))
#define ZV_VSUBS(a, b) ((a)-ZV_VMIN(a, b))  // unsigned, saturating at 0
// Unrolled, the arrays of vectors below become registers instead of stack slots.
#define ZV_UNROLL _Pragma("GCC unroll 16")

// The same score as PixelScore for as many pixels as the vector type holds. Vectors stay inside
// this function: it is inlined into a wrapper compiled for the instruction set the type needs.
// The least margin along an arc is the arc's darkest pixel less the centre (brightest pixel for
// the darker side), so the arcs take minima and maxima of the pixels themselves.
template <typename V>
inline __attribute__((always_inline)) int ScoreRowVector(const std::uint8_t* row,
                                                         const int* offsets, int x0, int x1,
                                                         int threshold, std::uint8_t* scores,
                                                         int* corners) {
    constexpr int kWidth = sizeof(V);
    if (x1 - x0 < kWidth) return ScoreRowPlain(row, offsets, x0, x1, threshold, scores, corners);
    int n = 0;
    V t;
    std::memset(&t, threshold, sizeof t);
    // The last block overlaps the one before instead of leaving a scalar tail; it reports only
    // the corners the one before did not.
    for (int x = x0, reported = x0;; x += kWidth) {
        if (x + kWidth > x1) {
            if (reported >= x1) break;
            x = x1 - kWidth;
        }
        const std::uint8_t* c = row + x;
        V centre, p[16];
        std::memcpy(&centre, c, kWidth);
        ZV_UNROLL for (int i = 0; i < 16; i += 4) std::memcpy(&p[i], c + offsets[i], kWidth);
        const V quickBright = ZV_VMAX(ZV_VMAX(ZV_VMIN(p[0], p[4]), ZV_VMIN(p[4], p[8])),
                                      ZV_VMAX(ZV_VMIN(p[8], p[12]), ZV_VMIN(p[12], p[0])));
        const V quickDark = ZV_VMIN(ZV_VMIN(ZV_VMAX(p[0], p[4]), ZV_VMAX(p[4], p[8])),
                                    ZV_VMIN(ZV_VMAX(p[8], p[12]), ZV_VMAX(p[12], p[0])));
        const V quick = ZV_VMAX(ZV_VSUBS(quickBright, centre), ZV_VSUBS(centre, quickDark));
        const V pass = (V)(quick > t);
        std::uint64_t any[kWidth / 8];
        std::memcpy(any, &pass, kWidth);
        std::uint64_t anyBits = 0;
        ZV_UNROLL for (auto w : any) anyBits |= w;
        if (!anyBits) {
            std::memset(scores + x, 0, kWidth);
            reported = x + kWidth;
            continue;
        }
        ZV_UNROLL for (int i = 0; i < 16; ++i) {
            if (i % 4 != 0) std::memcpy(&p[i], c + offsets[i], kWidth);
        }
        // Extremes over 9 contiguous pixels from each start: runs of 2, 4, 8, then one more;
        // the brighter side first, then the darker, so fewer vectors are live at once.
        V r2[16], r4[16];
        ZV_UNROLL for (int i = 0; i < 16; ++i) r2[i] = ZV_VMIN(p[i], p[(i + 1) & 15]);
        ZV_UNROLL for (int i = 0; i < 16; ++i) r4[i] = ZV_VMIN(r2[i], r2[(i + 2) & 15]);
        V bright = centre - centre;  // the brightest arc minimum
        ZV_UNROLL for (int i = 0; i < 16; ++i) bright =
            ZV_VMAX(bright, ZV_VMIN(ZV_VMIN(r4[i], r4[(i + 4) & 15]), p[(i + 8) & 15]));
        ZV_UNROLL for (int i = 0; i < 16; ++i) r2[i] = ZV_VMAX(p[i], p[(i + 1) & 15]);
        ZV_UNROLL for (int i = 0; i < 16; ++i) r4[i] = ZV_VMAX(r2[i], r2[(i + 2) & 15]);
        V dark = ~(centre - centre);  // the darkest arc maximum
        ZV_UNROLL for (int i = 0; i < 16; ++i) dark =
            ZV_VMIN(dark, ZV_VMAX(ZV_VMAX(r4[i], r4[(i + 4) & 15]), p[(i + 8) & 15]));
        const V best = ZV_VMAX(ZV_VSUBS(bright, centre), ZV_VSUBS(centre, dark));
        const V corner = (V)(best > t);
        const V out = best & corner;
        std::memcpy(scores + x, &out, kWidth);
        std::uint64_t words[kWidth / 8];
        std::memcpy(words, &corner, kWidth);
        for (int w = 0; w < kWidth / 8; ++w)  // one bit per corner byte
            for (std::uint64_t bits = words[w] & 0x0101010101010101ull; bits; bits &= bits - 1) {
                const int cx = x + 8 * w + __builtin_ctzll(bits) / 8;
                if (cx >= reported) corners[n++] = cx;
            }
        reported = x + kWidth;
    }
    return n;
}

#undef ZV_VMIN
#undef ZV_VMAX
#undef ZV_VSUBS
#undef ZV_UNROLL

typedef std::uint8_t V16 __attribute__((vector_size(16)));
int ScoreRowSse2(const std::uint8_t* row, const int* offsets, int x0, int x1, int threshold,
                 std::uint8_t* scores, int* corners) {
    return ScoreRowVector<V16>(row, offsets, x0, x1, threshold, scores, corners);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZV_HAVE_AVX2_PATH 1
typedef std::uint8_t V32 __attribute__((vector_size(32)));
__attribute__((target("avx2"))) int ScoreRowAvx2(const std::uint8_t* row, const int* offsets,
                                                 int x0, int x1, int threshold,
                                                 std::uint8_t* scores, int* corners) {
    return ScoreRowVector<V32>(row, offsets, x0, x1, threshold, scores, corners);
}
#endif

// Levels and their feature counts as cv::ORB splits them: n, n/f, n/f^2, ... the last level
// taking what is left.
std::vector<int> FeaturesPerLevel(const FrameFeatureSettings& s) {
    std::vector<int> n(static_cast<std::size_t>(s.levels), 0);
    const double factor = 1.0 / s.scaleFactor;
    double desired = s.features * (1 - factor) / (1 - std::pow(factor, s.levels));
    int sum = 0;
    for (int l = 0; l + 1 < s.levels; ++l) {
        n[l] = cvRound(desired);
        sum += n[l];
        desired *= factor;
    }
    n.back() = std::max(s.features - sum, 0);
    return n;
}

double LevelScale(float scaleFactor, std::size_t level) {
    return std::pow(double(scaleFactor), double(level));
}

// Harris corner measure over a 7x7 block of Sobel gradients, from the sums of the gradients'
// squares and product (at most 49 * 1020^2: they fit in 32 bits).
float HarrisFromSums(int a, int b, int c) {
    const double scale = 1.0 / (4.0 * 49.0 * 255.0);  // keeps the figures small
    const double da = a * scale * scale, db = b * scale * scale, dc = c * scale * scale;
    return static_cast<float>(da * db - dc * dc - 0.04 * (da + db) * (da + db));
}

// Rows of 8 with the last column weighted 0: fixed-length loops the compiler turns into
// vector code.
float HarrisResponsePlain(const cv::Mat& img, int x, int y) {
    constexpr int kRadius = 3, kRow = 8;
    const auto step = static_cast<std::ptrdiff_t>(img.step);
    int a = 0, b = 0, c = 0;
    for (int v = -kRadius; v <= kRadius; ++v) {
        const std::uint8_t* q = img.ptr<std::uint8_t>(y + v) + x - kRadius;
        std::int16_t ix[kRow], iy[kRow];  // |gradient| <= 1020; the products are summed in 32 bits
        for (int u = 0; u < kRow; ++u) {
            ix[u] = static_cast<std::int16_t>((q[u + 1 - step] + 2 * q[u + 1] + q[u + 1 + step]) -
                                              (q[u - 1 - step] + 2 * q[u - 1] + q[u - 1 + step]));
            iy[u] =
                static_cast<std::int16_t>((q[u + step - 1] + 2 * q[u + step] + q[u + step + 1]) -
                                          (q[u - step - 1] + 2 * q[u - step] + q[u - step + 1]));
        }
        ix[kRow - 1] = iy[kRow - 1] = 0;
        for (int u = 0; u < kRow; ++u) a += ix[u] * ix[u], b += iy[u] * iy[u], c += ix[u] * iy[u];
    }
    return HarrisFromSums(a, b, c);
}

#ifdef __SSE2__
int SumLanes(__m128i v) {  // of four 32-bit lanes
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(1, 0, 3, 2)));
    v = _mm_add_epi32(v, _mm_shuffle_epi32(v, _MM_SHUFFLE(2, 3, 0, 1)));
    return _mm_cvtsi128_si32(v);
}

// The same sums with the Sobel filter split by rows: each of the 9 rows gives its horizontal
// difference and its [1 2 1] smoothing once, as 8 columns of 16 bits, and pairs of products
// are summed straight into 32 bits.
float HarrisResponseSse2(const cv::Mat& img, int x, int y) {
    const __m128i zero = _mm_setzero_si128();
    __m128i diff[9], smooth[9];
    for (int r = 0; r < 9; ++r) {
        const std::uint8_t* q = img.ptr<std::uint8_t>(y - 4 + r) + x - 4;
        const __m128i left =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q)), zero);
        const __m128i mid =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 1)), zero);
        const __m128i right =
            _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(q + 2)), zero);
        diff[r] = _mm_sub_epi16(right, left);
        smooth[r] = _mm_add_epi16(_mm_add_epi16(left, right), _mm_add_epi16(mid, mid));
    }
    const __m128i keep = _mm_set_epi16(0, -1, -1, -1, -1, -1, -1, -1);  // 7 columns of 8
    __m128i a = zero, b = zero, c = zero;
    for (int r = 1; r < 8; ++r) {
        const __m128i ix = _mm_and_si128(
            _mm_add_epi16(_mm_add_epi16(diff[r - 1], diff[r + 1]), _mm_add_epi16(diff[r], diff[r])),
            keep);
        const __m128i iy = _mm_and_si128(_mm_sub_epi16(smooth[r + 1], smooth[r - 1]), keep);
        a = _mm_add_epi32(a, _mm_madd_epi16(ix, ix));
        b = _mm_add_epi32(b, _mm_madd_epi16(iy, iy));
        c = _mm_add_epi32(c, _mm_madd_epi16(ix, iy));
    }
    return HarrisFromSums(SumLanes(a), SumLanes(b), SumLanes(c));
}
#endif

float HarrisResponse(const cv::Mat& img, int x, int y, SimdPath path) {
#ifdef __SSE2__
    if (path != SimdPath::Plain) return HarrisResponseSse2(img, x, y);
#endif
    (void)path;
    return HarrisResponsePlain(img, x, y);
}

// The disc the orientation is measured over, as weights on rows of 32 pixels from 15 left of
// the centre (fixed-length rows vectorise): the column offset inside the disc, 0 outside, and
// 1 inside, 0 outside. The rows past 45 degrees mirror the columns of the rows before, so the
// disc is the same turned by 90 degrees (rounding each row alone leaves the top and bottom
// rows almost empty).
constexpr int kDiscRow = 32;
struct Disc {  // 16 bits: the sums below become multiply-adds of pairs
    std::int16_t offset[kHalfPatch + 1][kDiscRow];
    std::int16_t inside[kHalfPatch + 1][kDiscRow];
};

Disc MakeDisc() {
    std::array<int, kHalfPatch + 1> w{};
    const int diagonal = static_cast<int>(kHalfPatch / std::sqrt(2.0));
    for (int v = 0; v <= diagonal; ++v)
        w[v] = static_cast<int>(std::lround(std::sqrt(double(kHalfPatch * kHalfPatch - v * v))));
    for (int v = diagonal + 1; v <= kHalfPatch; ++v)
        for (int u = 0; u <= diagonal; ++u)
            if (w[u] >= v) w[v] = u;
    Disc d{};
    for (int v = 0; v <= kHalfPatch; ++v)
        for (int k = 0; k < kDiscRow; ++k) {
            const int u = k - kHalfPatch;
            const bool in = u >= -w[v] && u <= w[v];
            d.offset[v][k] = static_cast<std::int16_t>(in ? u : 0);
            d.inside[v][k] = in ? 1 : 0;
        }
    return d;
}

// Direction from the point to the centroid of the disc's intensities, degrees in [0, 360).
float AngleOfMoments(int m01, int m10) {
    float a = static_cast<float>(std::atan2(double(m01), double(m10)) * 180.0 / CV_PI);
    if (a < 0) a += 360.0f;
    if (a >= 360.0f) a = 0;
    return a;
}

float CentroidAnglePlain(const cv::Mat& img, int x, int y) {
    static const Disc disc = MakeDisc();
    const auto step = static_cast<std::ptrdiff_t>(img.step);
    const std::uint8_t* centre = img.ptr<std::uint8_t>(y) + x - kHalfPatch;
    int m10 = 0, m01 = 0;
    for (int k = 0; k < kDiscRow; ++k) m10 += disc.offset[0][k] * centre[k];
    for (int v = 1; v <= kHalfPatch; ++v) {
        const std::uint8_t* below = centre + v * step;
        const std::uint8_t* above = centre - v * step;
        int sumDiff = 0;
        for (int k = 0; k < kDiscRow; ++k) {
            m10 += disc.offset[v][k] * static_cast<std::int16_t>(below[k] + above[k]);
            sumDiff += disc.inside[v][k] * static_cast<std::int16_t>(below[k] - above[k]);
        }
        m01 += v * sumDiff;
    }
    return AngleOfMoments(m01, m10);
}

#ifdef __SSE2__
// The same moments, 8 pixels of 16 bits at a time; each row's weights times its distance
// from the centre (at most 15) fold the row factor into the multiply-adds.
float CentroidAngleSse2(const cv::Mat& img, int x, int y) {
    struct RowWeights {
        alignas(16) std::int16_t offset[kHalfPatch + 1][kDiscRow];
        alignas(16) std::int16_t byRow[kHalfPatch + 1][kDiscRow];
    };
    static const RowWeights w = [] {
        const Disc disc = MakeDisc();
        RowWeights r{};
        for (int v = 0; v <= kHalfPatch; ++v)
            for (int k = 0; k < kDiscRow; ++k) {
                r.offset[v][k] = disc.offset[v][k];
                r.byRow[v][k] = static_cast<std::int16_t>(v * disc.inside[v][k]);
            }
        return r;
    }();
    const __m128i zero = _mm_setzero_si128();
    const auto step = static_cast<std::ptrdiff_t>(img.step);
    const std::uint8_t* centre = img.ptr<std::uint8_t>(y) + x - kHalfPatch;
    auto load = [](const std::int16_t* p) {
        return _mm_load_si128(reinterpret_cast<const __m128i*>(p));
    };
    __m128i m10 = zero, m01 = zero;
    for (int half = 0; half < 2; ++half) {
        const __m128i px = _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + 16 * half));
        m10 = _mm_add_epi32(
            m10, _mm_madd_epi16(load(w.offset[0] + 16 * half), _mm_unpacklo_epi8(px, zero)));
        m10 = _mm_add_epi32(
            m10, _mm_madd_epi16(load(w.offset[0] + 16 * half + 8), _mm_unpackhi_epi8(px, zero)));
    }
    for (int v = 1; v <= kHalfPatch; ++v) {
        for (int half = 0; half < 2; ++half) {
            const __m128i below =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre + v * step + 16 * half));
            const __m128i above =
                _mm_loadu_si128(reinterpret_cast<const __m128i*>(centre - v * step + 16 * half));
            const __m128i bLo = _mm_unpacklo_epi8(below, zero),
                          bHi = _mm_unpackhi_epi8(below, zero);
            const __m128i aLo = _mm_unpacklo_epi8(above, zero),
                          aHi = _mm_unpackhi_epi8(above, zero);
            const std::int16_t* offset = w.offset[v] + 16 * half;
            const std::int16_t* byRow = w.byRow[v] + 16 * half;
            m10 = _mm_add_epi32(m10, _mm_madd_epi16(load(offset), _mm_add_epi16(bLo, aLo)));
            m10 = _mm_add_epi32(m10, _mm_madd_epi16(load(offset + 8), _mm_add_epi16(bHi, aHi)));
            m01 = _mm_add_epi32(m01, _mm_madd_epi16(load(byRow), _mm_sub_epi16(bLo, aLo)));
            m01 = _mm_add_epi32(m01, _mm_madd_epi16(load(byRow + 8), _mm_sub_epi16(bHi, aHi)));
        }
    }
    return AngleOfMoments(SumLanes(m01), SumLanes(m10));
}
#endif

float CentroidAngle(const cv::Mat& img, int x, int y, SimdPath path) {
#ifdef __SSE2__
    if (path != SimdPath::Plain) return CentroidAngleSse2(img, x, y);
#endif
    (void)path;
    return CentroidAnglePlain(img, x, y);
}

}  // namespace

SimdPath FastestSimdPath() {
#ifdef ZV_HAVE_AVX2_PATH
    static const SimdPath path = __builtin_cpu_supports("avx2") ? SimdPath::Avx2 : SimdPath::Sse2;
    return path;
#else
    return SimdPath::Sse2;
#endif
}

void DetectFast(const cv::Mat& gray, int threshold, int border, std::vector<FastCorner>& out,
                SimdPath path, cv::Mat* scratch) {
    CV_Assert(gray.type() == CV_8UC1);
    out.clear();
    border = std::max(border, 3);
    threshold = std::clamp(threshold, 0, 254);
    if (gray.cols < 2 * border + 1 || gray.rows < 2 * border + 1) return;
    int offsets[16];
    for (int i = 0; i < 16; ++i)
        offsets[i] = kCircleX[i] + kCircleY[i] * static_cast<int>(gray.step);
    auto scoreRow = ScoreRowPlain;
    if (path == SimdPath::Sse2) scoreRow = ScoreRowSse2;
#ifdef ZV_HAVE_AVX2_PATH
    if (path == SimdPath::Avx2 && __builtin_cpu_supports("avx2")) scoreRow = ScoreRowAvx2;
#else
    if (path == SimdPath::Avx2) scoreRow = ScoreRowSse2;
#endif
    // Scores one pixel beyond the kept area, for the suppression; zero where not a corner.
    const int x0 = std::max(3, border - 1), x1 = std::min(gray.cols - 3, gray.cols - border + 1);
    const int y0 = std::max(3, border - 1), y1 = std::min(gray.rows - 3, gray.rows - border + 1);
    cv::Mat local;
    cv::Mat& scores = scratch ? *scratch : local;
    scores.create(gray.size(), CV_8U);
    // Every row scored is written whole; only the frame around them is zeroed.
    scores.rowRange(0, y0).setTo(0);
    scores.rowRange(y1, scores.rows).setTo(0);
    scores(cv::Range(y0, y1), cv::Range(0, x0)).setTo(0);
    scores(cv::Range(y0, y1), cv::Range(x1, scores.cols)).setTo(0);
    // A row's corners are suppressed as soon as the row below is scored, while the three rows
    // are fresh in the cache and before the corners that lose are stored.
    const auto sstep = static_cast<std::ptrdiff_t>(scores.step);
    std::size_t kept = 0;
    auto suppress = [&](int y, const int* xs, int n) {
        if (y < border || y >= gray.rows - border) return;
        out.resize(kept + static_cast<std::size_t>(n));
        const std::uint8_t* row = scores.ptr<std::uint8_t>(y);
        for (int k = 0; k < n; ++k) {
            const int x = xs[k];
            const std::uint8_t* p = row + x;
            const int s = *p;
            // Ties go to the later pixel in raster order, so a flat plateau keeps one corner.
            // Without branches: which corners survive is as good as random.
            const bool keep = (s > p[-sstep - 1]) & (s > p[-sstep]) & (s > p[-sstep + 1]) &
                              (s > p[-1]) & (s >= p[1]) & (s >= p[sstep - 1]) & (s >= p[sstep]) &
                              (s >= p[sstep + 1]) & (x >= border) & (x < gray.cols - border);
            out[kept] = {x, y, s};
            kept += keep;
        }
    };
    std::vector<int> xs(2 * static_cast<std::size_t>(gray.cols));  // this row's, the one above's
    int* here = xs.data();
    int* above = here + gray.cols;
    int aboveCount = 0;
    for (int y = y0; y < y1; ++y) {
        const int n = scoreRow(gray.ptr<std::uint8_t>(y), offsets, x0, x1, threshold,
                               scores.ptr<std::uint8_t>(y), here);
        suppress(y - 1, above, aboveCount);
        std::swap(here, above);
        aboveCount = n;
    }
    suppress(y1 - 1, above, aboveCount);  // the row below it is not scored: no corners there
    out.resize(kept);
}

FrameFeatures::FrameFeatures(const FrameFeatureSettings& settings)
    : settings_(settings),
      path_(FastestSimdPath()),
      // Our keypoints keep kPatchSize from the edges already; a smaller edge threshold lets
      // ORB pad each level by just what its rotated pattern reaches, so it blurs less.
      levelDescriptor_(cv::ORB::create(settings.features, settings.scaleFactor, 1, kHalfPatch, 0, 2,
                                       cv::ORB::HARRIS_SCORE, kPatchSize, settings.fastThreshold)) {
}

void FrameFeatures::DetectLevels(const cv::Mat& gray, const cv::Mat& mask) {
    CV_Assert(gray.type() == CV_8UC1);
    CV_Assert(mask.empty() || (mask.type() == CV_8UC1 && mask.size() == gray.size()));
    const auto perLevel = FeaturesPerLevel(settings_);
    pyramid_.resize(perLevel.size());
    levelKeypoints_.resize(perLevel.size());
    for (std::size_t l = 0; l < pyramid_.size(); ++l) {
        const double scale = LevelScale(settings_.scaleFactor, l);
        cv::Mat& level = pyramid_[l];
        if (l == 0) {
            level = gray;
        } else {
            // Sizes and sampling as cv::ORB's own pyramid: level images within a grey level of
            // its own.
            const float orbScale = static_cast<float>(scale);
            const cv::Size size(cvRound(gray.cols / orbScale), cvRound(gray.rows / orbScale));
            if (size.width <= 2 * kPatchSize || size.height <= 2 * kPatchSize) {
                pyramid_.resize(l);
                levelKeypoints_.resize(l);
                break;
            }
            ShrinkBilinear(pyramid_[l - 1], level, size, path_);
        }
        DetectFast(level, settings_.fastThreshold, kPatchSize, corners_, path_, &scores_);
        if (!mask.empty()) {
            auto masked = [&](const FastCorner& c) {
                const int mx = std::min(cvRound(c.x * scale), mask.cols - 1);
                const int my = std::min(cvRound(c.y * scale), mask.rows - 1);
                return mask.at<std::uint8_t>(my, mx) == 0;
            };
            corners_.erase(std::remove_if(corners_.begin(), corners_.end(), masked),
                           corners_.end());
        }
        // Like cv::ORB: twice the level's share by corner score, then the best by Harris.
        const std::size_t want = static_cast<std::size_t>(perLevel[l]);
        auto byScore = [](const FastCorner& a, const FastCorner& b) {
            if (a.score != b.score) return a.score > b.score;
            return a.y != b.y ? a.y < b.y : a.x < b.x;
        };
        if (corners_.size() > 2 * want) {
            std::nth_element(corners_.begin(), corners_.begin() + 2 * want, corners_.end(),
                             byScore);
            corners_.resize(2 * want);
        }
        auto& kps = levelKeypoints_[l];
        kps.clear();
        for (const auto& c : corners_)
            kps.emplace_back(cv::Point2f(float(c.x), float(c.y)), float(kPatchSize), -1.0f,
                             HarrisResponse(level, c.x, c.y, path_), 0);
        auto byResponse = [](const cv::KeyPoint& a, const cv::KeyPoint& b) {
            if (a.response != b.response) return a.response > b.response;
            return a.pt.y != b.pt.y ? a.pt.y < b.pt.y : a.pt.x < b.pt.x;
        };
        if (kps.size() > want) {
            std::nth_element(kps.begin(), kps.begin() + static_cast<std::ptrdiff_t>(want),
                             kps.end(), byResponse);
            kps.resize(want);
        }
        for (auto& kp : kps) kp.angle = CentroidAngle(level, int(kp.pt.x), int(kp.pt.y), path_);
    }
}

void FrameFeatures::AppendInImagePixels(std::size_t l, std::vector<cv::KeyPoint>& keypoints) const {
    const auto scale = static_cast<float>(LevelScale(settings_.scaleFactor, l));
    for (cv::KeyPoint kp : levelKeypoints_[l]) {
        kp.pt *= scale;
        kp.size = kPatchSize * scale;
        kp.octave = static_cast<int>(l);
        keypoints.push_back(kp);
    }
}

void FrameFeatures::Detect(const cv::Mat& gray, const cv::Mat& mask,
                           std::vector<cv::KeyPoint>& keypoints) {
    DetectLevels(gray, mask);
    keypoints.clear();
    for (std::size_t l = 0; l < levelKeypoints_.size(); ++l) AppendInImagePixels(l, keypoints);
}

void FrameFeatures::DetectAndCompute(const cv::Mat& gray, const cv::Mat& mask,
                                     std::vector<cv::KeyPoint>& keypoints, cv::Mat& descriptors) {
    DetectLevels(gray, mask);
    keypoints.clear();
    levelDescriptors_.resize(levelKeypoints_.size());
    int rows = 0;
    for (std::size_t l = 0; l < levelKeypoints_.size(); ++l) {
        if (levelKeypoints_[l].empty()) {
            levelDescriptors_[l].release();
            continue;
        }
        // A one-level ORB blurs and describes this level alone, as cv::ORB does each of its
        // own levels; keypoints it drops drop out of levelKeypoints_ with their rows.
        levelDescriptor_->detectAndCompute(pyramid_[l], cv::noArray(), levelKeypoints_[l],
                                           levelDescriptors_[l], true);
        CV_Assert(levelDescriptors_[l].rows == static_cast<int>(levelKeypoints_[l].size()));
        rows += levelDescriptors_[l].rows;
        AppendInImagePixels(l, keypoints);
    }
    descriptors.create(rows, 32, CV_8U);
    int row = 0;
    for (const auto& d : levelDescriptors_) {
        if (d.empty()) continue;
        d.copyTo(descriptors.rowRange(row, row + d.rows));
        row += d.rows;
    }
}

}  // namespace zv
