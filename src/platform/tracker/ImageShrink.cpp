#include "platform/tracker/ImageShrink.h"

#include <cmath>
#include <cstdint>
#include <vector>

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#include <immintrin.h>
#define ZV_HAVE_SHUFFLE_PATH 1
#endif

namespace zv {
namespace {

constexpr int kOne = 256;  // weights in 1/256: a horizontal sum fits 16 bits, unsigned
constexpr int kBlock = 8;  // destination pixels per vector block

// Where a destination pixel samples the source: the pixel left of (or above) its centre and
// the weight of the next one, both clamped to the image.
struct Tap {
    int at;
    int weight;  // of at + 1, 0..kOne - 1
};

std::vector<Tap> Taps(int srcSize, int dstSize) {
    std::vector<Tap> taps(static_cast<std::size_t>(dstSize));
    const double scale = double(srcSize) / dstSize;
    for (int i = 0; i < dstSize; ++i) {
        const double f = (i + 0.5) * scale - 0.5;
        int at = static_cast<int>(std::floor(f));
        int weight = static_cast<int>(std::lround((f - at) * kOne));
        if (weight == kOne) ++at, weight = 0;
        if (at < 0) at = 0, weight = 0;
        if (at >= srcSize - 1) at = srcSize - 1, weight = 0;
        taps[static_cast<std::size_t>(i)] = {at, weight};
    }
    return taps;
}

std::uint16_t HorizontalAt(const std::uint8_t* row, const Tap& t) {
    const int right = t.weight ? row[t.at + 1] : 0;  // a zero weight may sit on the last pixel
    return static_cast<std::uint16_t>(row[t.at] * (kOne - t.weight) + right * t.weight);
}

// Each row's share is cut to 16 bits as the vector code's high-half multiply cuts it.
std::uint8_t VerticalAt(unsigned top, unsigned bottom, int weight) {
    if (weight == 0) return static_cast<std::uint8_t>((top + kOne / 2) >> 8);
    const unsigned sum =
        ((top * unsigned((kOne - weight) << 8)) >> 16) + ((bottom * unsigned(weight << 8)) >> 16);
    return static_cast<std::uint8_t>((sum + kOne / 2) >> 8);
}

// Blocks of 8 destination pixels whose sources lie within 16 bytes of the first: each gets
// byte shuffles for its left and right sources and their weights.
struct Block {
    int x, base;
    alignas(16) std::uint8_t left[16], right[16];
    alignas(16) std::int16_t leftWeight[8], rightWeight[8];
};

[[maybe_unused]] std::vector<Block> Blocks(const std::vector<Tap>& taps, int srcWidth) {
    std::vector<Block> blocks;
    for (int x = 0; x + kBlock <= int(taps.size()); x += kBlock) {
        const int base = taps[std::size_t(x)].at;
        if (base + 16 > srcWidth || taps[std::size_t(x + kBlock - 1)].at + 1 - base >= 16) break;
        Block b{};
        b.x = x;
        b.base = base;
        for (int i = 0; i < kBlock; ++i) {
            const Tap& t = taps[std::size_t(x + i)];
            const int off = t.at - base;
            b.left[2 * i] = std::uint8_t(off);
            b.left[2 * i + 1] = 0x80;  // zero: the byte widens to 16 bits
            b.right[2 * i] = std::uint8_t(t.weight ? off + 1 : off);
            b.right[2 * i + 1] = 0x80;
            b.leftWeight[i] = std::int16_t(kOne - t.weight);
            b.rightWeight[i] = std::int16_t(t.weight);
        }
        blocks.push_back(b);
    }
    return blocks;
}

void HorizontalPlain(const std::uint8_t* row, const std::vector<Tap>& taps, int from,
                     std::uint16_t* out) {
    for (int x = from; x < int(taps.size()); ++x) out[x] = HorizontalAt(row, taps[std::size_t(x)]);
}

void VerticalPlain(const std::uint16_t* top, const std::uint16_t* bottom, int weight, int from,
                   int width, std::uint8_t* out) {
    for (int x = from; x < width; ++x) out[x] = VerticalAt(top[x], bottom[x], weight);
}

#ifdef ZV_HAVE_SHUFFLE_PATH
__attribute__((target("avx2"))) void HorizontalShuffle(const std::uint8_t* row,
                                                       const std::vector<Block>& blocks,
                                                       std::uint16_t* out) {
    for (const Block& b : blocks) {
        const __m128i src = _mm_loadu_si128(reinterpret_cast<const __m128i*>(row + b.base));
        const __m128i l =
            _mm_shuffle_epi8(src, _mm_load_si128(reinterpret_cast<const __m128i*>(b.left)));
        const __m128i r =
            _mm_shuffle_epi8(src, _mm_load_si128(reinterpret_cast<const __m128i*>(b.right)));
        const __m128i sum = _mm_add_epi16(
            _mm_mullo_epi16(l, _mm_load_si128(reinterpret_cast<const __m128i*>(b.leftWeight))),
            _mm_mullo_epi16(r, _mm_load_si128(reinterpret_cast<const __m128i*>(b.rightWeight))));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + b.x), sum);
    }
}

// Returns the first column it did not do. SSE2: any x86-64 has it.
int VerticalVector(const std::uint16_t* top, const std::uint16_t* bottom, int weight, int width,
                   std::uint8_t* out) {
    // A zero weight is the top row alone: its 1 << 16 would not fit the multiply.
    const __m128i topWeight = _mm_set1_epi16(static_cast<short>((kOne - weight) << 8));
    const __m128i bottomWeight = _mm_set1_epi16(static_cast<short>(weight << 8));
    const __m128i half = _mm_set1_epi16(kOne / 2);
    int x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i packed[2];
        for (int h = 0; h < 2; ++h) {
            const __m128i t = _mm_loadu_si128(reinterpret_cast<const __m128i*>(top + x + 8 * h));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bottom + x + 8 * h));
            const __m128i sum = weight == 0 ? t
                                            : _mm_add_epi16(_mm_mulhi_epu16(t, topWeight),
                                                            _mm_mulhi_epu16(b, bottomWeight));
            packed[h] = _mm_srli_epi16(_mm_adds_epu16(sum, half), 8);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x),
                         _mm_packus_epi16(packed[0], packed[1]));
    }
    return x;
}
#endif

}  // namespace

void ShrinkBilinear(const cv::Mat& src, cv::Mat& dst, cv::Size size, SimdPath path) {
    CV_Assert(src.type() == CV_8UC1 && src.cols >= 2 && src.rows >= 2);
    CV_Assert(size.width > 0 && size.height > 0 && size.width <= src.cols &&
              size.height <= src.rows);
    const auto xs = Taps(src.cols, size.width);
    const auto ys = Taps(src.rows, size.height);
    dst.create(size, CV_8UC1);
#ifdef ZV_HAVE_SHUFFLE_PATH
    const bool shuffle = path == SimdPath::Avx2;
    const bool vertical = path != SimdPath::Plain;
    const std::vector<Block> blocks = shuffle ? Blocks(xs, src.cols) : std::vector<Block>{};
    const int vectorColumns = blocks.empty() ? 0 : blocks.back().x + kBlock;
#else
    (void)path;
    const int vectorColumns = 0;
#endif
    // The horizontal pass of the two source rows in use, kept while the next row needs them.
    std::vector<std::uint16_t> rows(2 * std::size_t(size.width));
    int have[2] = {-1, -1};
    auto horizontal = [&](int y) -> const std::uint16_t* {
        for (int i = 0; i < 2; ++i)
            if (have[i] == y) return rows.data() + i * size.width;
        const int slot = have[0] < have[1] ? 0 : 1;  // the older row goes
        std::uint16_t* out = rows.data() + slot * size.width;
        const std::uint8_t* row = src.ptr<std::uint8_t>(y);
#ifdef ZV_HAVE_SHUFFLE_PATH
        if (shuffle) HorizontalShuffle(row, blocks, out);
#endif
        HorizontalPlain(row, xs, vectorColumns, out);
        have[slot] = y;
        return out;
    };
    for (int y = 0; y < size.height; ++y) {
        const Tap& t = ys[std::size_t(y)];
        const std::uint16_t* top = horizontal(t.at);
        const std::uint16_t* bottom = t.weight ? horizontal(t.at + 1) : top;
        std::uint8_t* out = dst.ptr<std::uint8_t>(y);
        int from = 0;
#ifdef ZV_HAVE_SHUFFLE_PATH
        if (vertical) from = VerticalVector(top, bottom, t.weight, size.width, out);
#endif
        VerticalPlain(top, bottom, t.weight, from, size.width, out);
    }
}

}  // namespace zv
