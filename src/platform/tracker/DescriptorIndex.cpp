#include "platform/tracker/DescriptorIndex.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace zv {

void* AllocateLarge(std::size_t bytes) {
    constexpr std::size_t kHuge = std::size_t(2) << 20;
    if (bytes < kHuge) {
        void* p = std::malloc(bytes ? bytes : 1);
        if (!p) throw std::bad_alloc();
        return p;
    }
    const std::size_t rounded = (bytes + kHuge - 1) / kHuge * kHuge;
    void* p = std::aligned_alloc(kHuge, rounded);
    if (!p) throw std::bad_alloc();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    madvise(p, rounded, MADV_HUGEPAGE);  // a hint: refused, the pages stay small
#endif
    return p;
}

void FreeLarge(void* p) noexcept {
    std::free(p);
}
namespace {

inline int Popcount256(const std::uint64_t* a, const std::uint64_t* b) {
    return __builtin_popcountll(a[0] ^ b[0]) + __builtin_popcountll(a[1] ^ b[1]) +
           __builtin_popcountll(a[2] ^ b[2]) + __builtin_popcountll(a[3] ^ b[3]);
}

// A descriptor that differs from the query in more than this many bits of the word a table
// keeps is not measured in full: its distance is then well over any that decides a match.
constexpr int kScreen = 22;

inline void Keep(std::vector<DescriptorMatch>& best, int count, int entry, int distance) {
    if (static_cast<int>(best.size()) == count && distance >= best.back().distance) return;
    // An entry met again through another table has the same distance: skip it.
    for (auto& m : best)
        if (m.entry == entry) return;
    auto it = std::upper_bound(best.begin(), best.end(), distance,
                               [](int d, const DescriptorMatch& m) { return d < m.distance; });
    best.insert(it, {entry, distance});
    if (static_cast<int>(best.size()) > count) best.pop_back();
}

// Asks memory for the lines of [p, p + bytes).
inline void PrefetchRange(const void* p, std::size_t bytes) {
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    for (std::uintptr_t at = start & ~std::uintptr_t(63); at < start + bytes; at += 64)
        __builtin_prefetch(reinterpret_cast<const void*>(at));
}

}  // namespace

int DescriptorIndex::Distance(const std::uint8_t* a, const std::uint8_t* b) {
    std::uint64_t x[4], y[4];
    std::memcpy(x, a, 32);
    std::memcpy(y, b, 32);
    return Popcount256(x, y);
}

std::uint32_t DescriptorIndex::Key(const std::uint64_t* d, int table) const {
    std::uint32_t key = 0;
    const std::uint16_t* b = &bits_[static_cast<std::size_t>(table) * kKeyBits];
    for (int i = 0; i < kKeyBits; ++i) key = (key << 1) | ((d[b[i] >> 6] >> (b[i] & 63)) & 1u);
    return key;
}

void DescriptorIndex::Build(const cv::Mat& descriptors, int tables) {
    tables_ = std::clamp(tables, 1, kTables);
    const int n = descriptors.rows;
    rows_.assign(static_cast<std::size_t>(n) * 4, 0);
    for (int i = 0; i < n; ++i)
        std::memcpy(&rows_[static_cast<std::size_t>(i) * 4], descriptors.ptr(i),
                    std::min(32, descriptors.cols));
    // ORB bits are far from balanced; keys made of rarely-set bits fill a few huge buckets.
    // Draw the key bits from the best-balanced half, with a fixed seed (same index each run).
    std::vector<std::pair<double, int>> balance(256);
    for (int b = 0; b < 256; ++b) {
        std::size_t ones = 0;
        for (int i = 0; i < n; ++i) ones += (rows_[std::size_t(i) * 4 + (b >> 6)] >> (b & 63)) & 1u;
        balance[b] = {std::abs(double(ones) / std::max(1, n) - 0.5), b};
    }
    std::sort(balance.begin(), balance.end());
    cv::RNG rng(0x5eed);
    bits_.clear();
    for (int t = 0; t < tables_; ++t) {
        std::vector<std::uint16_t> pool(128);
        for (int i = 0; i < 128; ++i) pool[i] = static_cast<std::uint16_t>(balance[i].second);
        for (int i = 0; i < kKeyBits; ++i) {
            const int j = i + rng.uniform(0, 128 - i);
            std::swap(pool[i], pool[j]);
            bits_.push_back(pool[i]);
        }
    }
    const std::uint32_t buckets = 1u << kKeyBits;
    offsets_.assign(static_cast<std::size_t>(tables_) * (buckets + 1), 0);
    std::vector<std::uint32_t> keys(static_cast<std::size_t>(tables_) * n);
    std::uint32_t total = 0;
    for (int t = 0; t < tables_; ++t) {
        std::uint32_t* off = &offsets_[static_cast<std::size_t>(t) * (buckets + 1)];
        std::uint32_t* key = &keys[static_cast<std::size_t>(t) * n];
        std::vector<std::uint32_t> size(buckets, 0);
        for (int i = 0; i < n; ++i) ++size[key[i] = Key(&rows_[std::size_t(i) * 4], t)];
        off[0] = total;
        for (std::uint32_t b = 0; b < buckets; ++b) {
            if (size[b] <= kMaxBucket) total += size[b];
            off[b + 1] = total;
        }
    }
    // Each table keeps the word that holds the fewest of its key bits (those are the same
    // all over a bucket and tell nothing).
    for (int t = 0; t < tables_; ++t) {
        int inWord[4] = {};
        for (int i = 0; i < kKeyBits; ++i) ++inWord[bits_[std::size_t(t) * kKeyBits + i] >> 6];
        word_[t] = static_cast<std::uint8_t>(std::min_element(inWord, inWord + 4) - inWord);
    }
    slots_.assign(std::size_t(total), 0);
    ids_.assign(total, 0);
    for (int t = 0; t < tables_; ++t) {
        const std::uint32_t* off = &offsets_[static_cast<std::size_t>(t) * (buckets + 1)];
        const std::uint32_t* key = &keys[static_cast<std::size_t>(t) * n];
        std::vector<std::uint32_t> fill(off, off + buckets);
        for (int i = 0; i < n; ++i) {
            const std::uint32_t b = key[i];
            if (off[b + 1] == off[b]) continue;  // empty or left out
            const std::uint32_t at = fill[b]++;
            slots_[at] = rows_[std::size_t(i) * 4 + word_[t]];
            ids_[at] = static_cast<std::uint32_t>(i);
        }
    }
}

std::size_t DescriptorIndex::Bytes() const {
    return rows_.size() * 8 + slots_.size() * 8 + ids_.size() * 4 + offsets_.size() * 4;
}

void DescriptorIndex::Screen(const std::uint64_t* q, int word, std::uint32_t a, std::uint32_t b) {
    const std::uint64_t w = q[word];
    for (std::uint32_t k = a; k < b; ++k)
        if (__builtin_popcountll(w ^ slots_[k]) <= kScreen) {
            const std::uint32_t e = ids_[k];
            __builtin_prefetch(&rows_[std::size_t(e) * 4]);
            near_.push_back(e);
        }
}

void DescriptorIndex::Measure(const std::uint64_t* q, const std::uint32_t* near, std::size_t n,
                              int count, std::vector<DescriptorMatch>& best) {
    compared_ += n;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = Popcount256(q, &rows_[std::size_t(near[i]) * 4]);
        if (static_cast<int>(best.size()) == count && d >= best.back().distance) continue;
        Keep(best, count, static_cast<int>(near[i]), d);
    }
}

void DescriptorIndex::Query(const std::uint8_t* descriptor, int count,
                            std::vector<DescriptorMatch>& out) {
    out.clear();
    if (rows_.empty() || count <= 0) return;
    std::uint64_t q[4];
    std::memcpy(q, descriptor, 32);
    constexpr std::size_t stride = (1u << kKeyBits) + 1;
    near_.clear();
    for (int t = 0; t < tables_; ++t) {
        const std::uint32_t* off = &offsets_[t * stride + Key(q, t)];
        Screen(q, word_[t], off[0], off[1]);
    }
    Measure(q, near_.data(), near_.size(), count, out);
}

void DescriptorIndex::QueryAll(const cv::Mat& descriptors, int count,
                               std::vector<std::vector<DescriptorMatch>>& out) {
    const int n = descriptors.rows;
    out.resize(n);
    for (auto& o : out) o.clear();
    if (rows_.empty() || count <= 0) return;
    // A pipeline over the queries: while query j screens its bucket in table t, memory is
    // asked for that table's bucket offset of query j + 2 kAhead and bucket run of query
    // j + kAhead, and query j - 1 measures the rows its bucket there screened in. Spread
    // over the tables like this the requests stay within what the memory system keeps in
    // flight (a burst of them is partly dropped).
    constexpr int kAhead = 2;
    constexpr std::size_t stride = (1u << kKeyBits) + 1;
    const std::size_t tables = static_cast<std::size_t>(tables_);
    queries_.resize(std::size_t(n) * 4);
    bucket_.resize(std::size_t(n) * tables);
    nearEnd_.resize(std::size_t(n) * tables);
    near_.clear();
    for (int i = 0; i < n; ++i) {
        std::uint64_t* q = &queries_[std::size_t(i) * 4];
        std::memcpy(q, descriptors.ptr(i), 32);
        for (std::size_t t = 0; t < tables; ++t)
            bucket_[i * tables + t] = &offsets_[t * stride + Key(q, static_cast<int>(t))];
    }
    for (int j = -2 * kAhead; j <= n; ++j) {
        const int soon = j + kAhead, later = j + 2 * kAhead;
        for (std::size_t t = 0; t < tables; ++t) {
            if (later < n) __builtin_prefetch(bucket_[later * tables + t]);
            if (soon >= 0 && soon < n) {
                const std::uint32_t* at = bucket_[soon * tables + t];
                PrefetchRange(slots_.data() + at[0], (at[1] - at[0]) * sizeof(std::uint64_t));
                PrefetchRange(ids_.data() + at[0], (at[1] - at[0]) * sizeof(std::uint32_t));
            }
            if (j >= 0 && j < n) {
                const std::uint32_t* at = bucket_[j * tables + t];
                Screen(&queries_[std::size_t(j) * 4], word_[t], at[0], at[1]);
                nearEnd_[j * tables + t] = near_.size();
            }
            if (j >= 1) {
                const std::size_t k = (j - 1) * tables + t;
                const std::size_t from = k == 0 ? 0 : nearEnd_[k - 1];
                Measure(&queries_[std::size_t(j - 1) * 4], near_.data() + from, nearEnd_[k] - from,
                        count, out[j - 1]);
            }
        }
    }
}

void DescriptorIndex::QueryExact(const std::uint8_t* descriptor, int count,
                                 std::vector<DescriptorMatch>& out) const {
    out.clear();
    if (count <= 0) return;
    std::uint64_t q[4];
    std::memcpy(q, descriptor, 32);
    for (int e = 0; e < Size(); ++e)
        Keep(out, count, e, Popcount256(q, &rows_[std::size_t(e) * 4]));
}

}  // namespace zv
