#include "platform/tracker/EdgeMap.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zv {
namespace {

// tan(22.5 degrees) in 1/2^15: a gradient within 22.5 degrees of an axis is thinned along it.
constexpr int kTan22 = 13573;

// The row's Sobel gradients and their squared magnitude, rows and columns past the image
// replicated.
inline __attribute__((always_inline)) void RowGradients(const cv::Mat& gray, int y, EdgeScratch& s,
                                                        std::int16_t* gx, std::int16_t* gy,
                                                        std::int32_t* magnitude) {
    const int cols = gray.cols;
    const std::uint8_t* up = gray.ptr<std::uint8_t>(std::max(y - 1, 0));
    const std::uint8_t* mid = gray.ptr<std::uint8_t>(y);
    const std::uint8_t* down = gray.ptr<std::uint8_t>(std::min(y + 1, gray.rows - 1));
    std::int16_t* smooth = s.smooth.data() + 1;
    std::int16_t* diff = s.diff.data() + 1;
    for (int x = 0; x < cols; ++x) {
        smooth[x] = static_cast<std::int16_t>(up[x] + 2 * mid[x] + down[x]);
        diff[x] = static_cast<std::int16_t>(down[x] - up[x]);
    }
    smooth[-1] = smooth[0], smooth[cols] = smooth[cols - 1];
    diff[-1] = diff[0], diff[cols] = diff[cols - 1];
    for (int x = 0; x < cols; ++x) {
        const int ex = smooth[x + 1] - smooth[x - 1];
        const int ey = diff[x - 1] + 2 * diff[x] + diff[x + 1];
        gx[x] = static_cast<std::int16_t>(ex);
        gy[x] = static_cast<std::int16_t>(ey);
        magnitude[x] = ex * ex + ey * ey;
    }
}

// Thinning of one row: a pixel stays where no neighbour across the edge is stronger (ties go
// to one side, so a two-pixel-wide ridge keeps one pixel); 2 above the high threshold, 0
// above the low one, 1 elsewhere. Without branches, so the loop vectorises.
inline __attribute__((always_inline)) void ThinRow(const std::int32_t* above,
                                                   const std::int32_t* here,
                                                   const std::int32_t* below,
                                                   const std::int16_t* gx, const std::int16_t* gy,
                                                   int cols, int low, int high, std::uint8_t* out) {
    for (int x = 0; x < cols; ++x) {
        const int m = here[x];
        const int ax = gx[x] < 0 ? -gx[x] : gx[x];
        const int ay = (gy[x] < 0 ? -gy[x] : gy[x]) << 15;
        const int tan22 = ax * kTan22;
        const bool across = ay < tan22;              // the edge runs up and down
        const bool along = ay > tan22 + (ax << 16);  // the edge runs across
        const bool rising = (gx[x] ^ gy[x]) >= 0;    // diagonal: down-right is across
        const int before = across   ? here[x - 1]
                           : along  ? above[x]
                           : rising ? above[x - 1]
                                    : above[x + 1];
        const int after = across   ? here[x + 1]
                          : along  ? below[x]
                          : rising ? below[x + 1]
                                   : below[x - 1];
        const int tie = across || along ? 0 : 1;  // diagonals keep no ties
        const bool peak = m > low && m > before && m >= after + tie;
        out[x] = static_cast<std::uint8_t>(peak ? (m > high ? 2 : 0) : 1);
    }
}

// Gradients one row ahead of the thinning: three rows of them in turn.
inline __attribute__((always_inline)) void MarkRows(const cv::Mat& gray, int low, int high,
                                                    EdgeScratch& s) {
    const int rows = gray.rows, cols = gray.cols;
    const std::ptrdiff_t step = cols + 2;
    auto magnitudeRow = [&](int y) { return s.magnitude.data() + ((y + 3) % 3) * step + 1; };
    auto gradients = [&](int y) {
        const std::size_t at = static_cast<std::size_t>((y % 3) * cols);
        RowGradients(gray, y, s, s.dx.data() + at, s.dy.data() + at, magnitudeRow(y));
    };
    gradients(0);
    for (int y = 0; y < rows; ++y) {
        if (y + 1 < rows)
            gradients(y + 1);
        else
            std::fill(magnitudeRow(y + 1) - 1, magnitudeRow(y + 1) + cols + 1, 0);
        std::uint8_t* out = s.map.data() + (y + 1) * step + 1;
        ThinRow(magnitudeRow(y - 1), magnitudeRow(y), magnitudeRow(y + 1),
                s.dx.data() + (y % 3) * cols, s.dy.data() + (y % 3) * cols, cols, low, high, out);
        out[-1] = out[cols] = 1;
    }
}

void MarkRowsPlain(const cv::Mat& gray, int low, int high, EdgeScratch& s) {
    MarkRows(gray, low, high, s);
}

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ZV_HAVE_AVX2_PATH 1
__attribute__((target("avx2"))) void MarkRowsAvx2(const cv::Mat& gray, int low, int high,
                                                  EdgeScratch& s) {
    MarkRows(gray, low, high, s);
}
#endif

}  // namespace

void DetectEdges(const cv::Mat& gray, double lowThreshold, double highThreshold, cv::Mat& edges,
                 EdgeScratch& s, SimdPath path) {
    CV_Assert(gray.type() == CV_8UC1);
    const int rows = gray.rows, cols = gray.cols;
    edges.create(gray.size(), CV_8U);
    if (rows == 0 || cols == 0) return;
    // Compared with squared magnitudes, floored as cv::Canny floors them.
    auto squared = [](double t) {
        t = std::min(t, 32767.0);
        return cvFloor(t > 0 ? t * t : t);
    };
    int low = squared(lowThreshold), high = squared(highThreshold);
    if (low > high) std::swap(low, high);
    const std::ptrdiff_t step = cols + 2;
    s.magnitude.assign(static_cast<std::size_t>(3 * step), 0);
    s.smooth.resize(static_cast<std::size_t>(cols + 2));
    s.diff.resize(static_cast<std::size_t>(cols + 2));
    s.dx.resize(static_cast<std::size_t>(3 * cols));
    s.dy.resize(static_cast<std::size_t>(3 * cols));
    s.map.resize(static_cast<std::size_t>((rows + 2) * step));
    s.stack.clear();
    std::uint8_t* map = s.map.data();
    std::fill(map, map + step, std::uint8_t(1));
    std::fill(map + (rows + 1) * step, map + (rows + 2) * step, std::uint8_t(1));
#ifdef ZV_HAVE_AVX2_PATH
    if (path == SimdPath::Avx2 && __builtin_cpu_supports("avx2"))
        MarkRowsAvx2(gray, low, high, s);
    else
#endif
        MarkRowsPlain(gray, low, high, s);
    (void)path;
    // Strong pixels are few: eight marks at a time, only 2 has its second bit set.
    std::uint8_t* const first = map + step;
    const std::ptrdiff_t marks = rows * step;
    std::ptrdiff_t at = 0;
    for (; at + 8 <= marks; at += 8) {
        std::uint64_t word;
        std::memcpy(&word, first + at, 8);
        for (word &= 0x0202020202020202ull; word; word &= word - 1)
            s.stack.push_back(first + at + __builtin_ctzll(word) / 8);
    }
    for (; at < marks; ++at)
        if (first[at] == 2) s.stack.push_back(first + at);
    // Weak edges joined to a strong one, through any of the eight neighbours, are edges.
    const std::ptrdiff_t around[8] = {-step - 1, -step, -step + 1, -1, 1, step - 1, step, step + 1};
    while (!s.stack.empty()) {
        std::uint8_t* p = s.stack.back();
        s.stack.pop_back();
        for (std::ptrdiff_t o : around)
            if (p[o] == 0) {
                p[o] = 2;
                s.stack.push_back(p + o);
            }
    }
    for (int y = 0; y < rows; ++y) {
        const std::uint8_t* in = map + (y + 1) * step + 1;
        std::uint8_t* row = edges.ptr<std::uint8_t>(y);
        for (int x = 0; x < cols; ++x)
            row[x] = static_cast<std::uint8_t>(-(in[x] >> 1));  // 2 -> 255
    }
}

}  // namespace zv
