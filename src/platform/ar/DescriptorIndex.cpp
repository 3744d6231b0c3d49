/*
 * Finds the nearest 256-bit descriptors by Hamming distance, using several hash tables. Build
 * copies the rows into 64-bit words, picks the key bits of each table and lays the table out as
 * bucket offsets plus entry numbers. Query and QueryAll form one key per table with the same Key
 * method and pass what the matching buckets hold to Keep, which maintains the short result list.
 * Build has to run first, and both of these queries write to members (compared_, and bounds_ in
 * QueryAll), so calls on one index must not overlap in time.
 */
#include "platform/ar/DescriptorIndex.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zv {
namespace {

inline int Popcount256(const std::uint64_t* a, const std::uint64_t* b) {
    return __builtin_popcountll(a[0] ^ b[0]) + __builtin_popcountll(a[1] ^ b[1]) +
           __builtin_popcountll(a[2] ^ b[2]) + __builtin_popcountll(a[3] ^ b[3]);
}

// Keeps `best` sorted by distance and no longer than `count`, which must be at least 1 because a
// full list is judged by its last element. With count 2 and distances 10 and 20 held, a new 15
// goes between them and 20 drops out. An entry that was pushed out cannot come back, since the
// last distance of a full list only falls.
void Keep(std::vector<DescriptorMatch>& best, int count, int entry, int distance) {
    // In a full list a tie with the last element loses, so among equal distances the entry met
    // first stays.
    if (static_cast<int>(best.size()) == count && distance >= best.back().distance) return;
    // An entry met again through another table has the same distance: skip it.
    for (auto& m : best)
        if (m.entry == entry) return;
    // upper_bound places a newcomer after equal distances, which keeps ties in the order they were
    // met.
    auto it = std::upper_bound(best.begin(), best.end(), distance,
                               [](int d, const DescriptorMatch& m) { return d < m.distance; });
    best.insert(it, {entry, distance});
    if (static_cast<int>(best.size()) > count) best.pop_back();
}

}  // namespace

int DescriptorIndex::Distance(const std::uint8_t* a, const std::uint8_t* b) {
    std::uint64_t x[4], y[4];
    // Copying avoids reading 64-bit words through a byte pointer that may not be aligned for them.
    std::memcpy(x, a, 32);
    std::memcpy(y, b, 32);
    return Popcount256(x, y);
}

std::uint32_t DescriptorIndex::Key(const std::uint64_t* d, int table) const {
    std::uint32_t key = 0;
    const std::uint16_t* b = &bits_[static_cast<std::size_t>(table) * kKeyBits];
    // A bit position splits into a word (b >> 6) and a bit in it (b & 63): position 130 is bit 2
    // of word 2. The first position drawn becomes the highest bit of the key.
    for (int i = 0; i < kKeyBits; ++i) key = (key << 1) | ((d[b[i] >> 6] >> (b[i] & 63)) & 1u);
    return key;
}

// Replaces whatever an earlier call built, but compared_ runs on across rebuilds.
void DescriptorIndex::Build(const cv::Mat& descriptors, int tables) {
    tables_ = std::clamp(tables, 1, kTables);
    const int n = descriptors.rows;
    rows_.assign(static_cast<std::size_t>(n) * 4, 0);
    // Rows narrower than 32 bytes keep the zeros from assign in their tail, and wider ones are
    // cut.
    for (int i = 0; i < n; ++i)
        std::memcpy(&rows_[static_cast<std::size_t>(i) * 4], descriptors.ptr(i),
                    std::min(32, descriptors.cols));
    // ORB bits are far from balanced; keys made of rarely-set bits fill a few huge buckets.
    // Draw the key bits from the best-balanced half, with a fixed seed (same index each run).
    std::vector<std::pair<double, int>> balance(256);
    for (int b = 0; b < 256; ++b) {
        std::size_t ones = 0;
        for (int i = 0; i < n; ++i) ones += (rows_[std::size_t(i) * 4 + (b >> 6)] >> (b & 63)) & 1u;
        // The score is how far the share of set bits lies from one half: 30 ones in 100 rows score
        // 0.2, and lower is better. max(1, n) avoids a division by zero when there are no rows.
        balance[b] = {std::abs(double(ones) / std::max(1, n) - 0.5), b};
    }
    // Pairs with equal scores sort by bit number, so the chosen half depends on the data alone.
    std::sort(balance.begin(), balance.end());
    cv::RNG rng(0x5eed);
    bits_.clear();
    for (int t = 0; t < tables_; ++t) {
        std::vector<std::uint16_t> pool(128);
        for (int i = 0; i < 128; ++i) pool[i] = static_cast<std::uint16_t>(balance[i].second);
        for (int i = 0; i < kKeyBits; ++i) {
            // A partial shuffle: step i draws from the positions not yet taken, i to 127, so a
            // table never uses a bit twice. Different tables may share bits.
            const int j = i + rng.uniform(0, 128 - i);
            std::swap(pool[i], pool[j]);
            bits_.push_back(pool[i]);
        }
    }
    const std::uint32_t buckets = 1u << kKeyBits;
    // The extra slot lets off[key + 1] serve as the end of the last bucket too.
    offsets_.assign(tables_, std::vector<std::uint32_t>(buckets + 1, 0));
    entries_.assign(tables_, std::vector<std::uint32_t>(n));
    for (int t = 0; t < tables_; ++t) {
        auto& off = offsets_[t];
        std::vector<std::uint32_t> keys(n);
        // A counting sort. Counts go one slot above their key, so the running sum below turns
        // off[b] into the start of bucket b and off[b + 1] into its end. Keys 2, 0, 2 give offsets
        // 0, 1, 1, 3, so bucket 2 covers slots 1 and 2.
        for (int i = 0; i < n; ++i) ++off[(keys[i] = Key(&rows_[std::size_t(i) * 4], t)) + 1];
        for (std::uint32_t b = 0; b < buckets; ++b) off[b + 1] += off[b];
        // The write positions move on a copy, because off must keep the bucket starts for queries.
        std::vector<std::uint32_t> fill(off.begin(), off.end() - 1);
        for (int i = 0; i < n; ++i) entries_[t][fill[keys[i]]++] = static_cast<std::uint32_t>(i);
    }
}

void DescriptorIndex::Query(const std::uint8_t* descriptor, int count,
                            std::vector<DescriptorMatch>& out) {
    out.clear();
    // Without rows there may be no tables either, so return before any of them is read.
    if (rows_.empty()) return;
    std::uint64_t q[4];
    std::memcpy(q, descriptor, 32);
    for (int t = 0; t < tables_; ++t) {
        const std::uint32_t key = Key(q, t);
        const auto& off = offsets_[t];
        if (off[key + 1] - off[key] > kMaxBucket) continue;  // a common pattern says little
        compared_ += off[key + 1] - off[key];
        for (std::uint32_t k = off[key]; k < off[key + 1]; ++k) {
            const std::uint32_t e = entries_[t][k];
            Keep(out, count, static_cast<int>(e), Popcount256(q, &rows_[std::size_t(e) * 4]));
        }
    }
}

// Gathers candidates in the same table and entry order as Query, so ties fall the same way and
// both give equal results. Each query row must hold at least 32 bytes.
void DescriptorIndex::QueryAll(const cv::Mat& descriptors, int count,
                               std::vector<std::vector<DescriptorMatch>>& out) {
    const int n = descriptors.rows;
    out.resize(n);
    if (rows_.empty()) {
        for (auto& o : out) o.clear();
        return;
    }
    // Three passes over a block of queries, each asking memory for what the next one reads
    // (bucket offsets, then bucket entries, then descriptor rows), so the misses overlap.
    constexpr int kBlock = 32;
    std::uint64_t q[kBlock][4];
    // Holds the hash key after pass 1; pass 2 overwrites it with the start of the bucket or with
    // kNoBucket. The block size must not exceed the first dimension of bounds_.
    std::uint32_t keys[kBlock][kTables];
    std::vector<std::uint32_t> gathered;
    std::vector<int> owner;
    for (int base = 0; base < n; base += kBlock) {
        const int m = std::min(kBlock, n - base);
        // 1. keys, and ask for the bucket offsets
        for (int i = 0; i < m; ++i) {
            std::memcpy(q[i], descriptors.ptr(base + i), 32);
            for (int t = 0; t < tables_; ++t) {
                keys[i][t] = Key(q[i], t);
                __builtin_prefetch(&offsets_[t][keys[i][t]]);
            }
        }
        // 2. bucket bounds, and ask for their entries
        for (int i = 0; i < m; ++i)
            for (int t = 0; t < tables_; ++t) {
                const auto& off = offsets_[t];
                const std::uint32_t a = off[keys[i][t]], b = off[keys[i][t] + 1];
                if (b - a > kMaxBucket) {
                    keys[i][t] = kNoBucket;
                    continue;
                }
                keys[i][t] = a;
                bounds_[i][t] = b;
                if (b > a) __builtin_prefetch(&entries_[t][a]);
            }
        // 3. bucket contents, and ask for their rows
        gathered.clear();
        owner.clear();
        for (int i = 0; i < m; ++i)
            for (int t = 0; t < tables_; ++t) {
                if (keys[i][t] == kNoBucket) continue;
                const std::uint32_t a = keys[i][t], b = bounds_[i][t];
                compared_ += b - a;
                for (std::uint32_t k = a; k < b; ++k) {
                    const std::uint32_t e = entries_[t][k];
                    __builtin_prefetch(&rows_[std::size_t(e) * 4]);
                    gathered.push_back(e);
                    // Runs parallel to gathered: owner[g] is the query, counted within the block,
                    // that candidate g belongs to.
                    owner.push_back(i);
                }
            }
        // 4. distances
        for (int i = 0; i < m; ++i) out[base + i].clear();
        for (std::size_t g = 0; g < gathered.size(); ++g) {
            const int i = owner[g];
            const std::uint32_t e = gathered[g];
            Keep(out[base + i], count, static_cast<int>(e),
                 Popcount256(q[i], &rows_[std::size_t(e) * 4]));
        }
    }
}

// Compares with each entry in index order, so ties go to the lower entry number. compared_ is left
// alone.
void DescriptorIndex::QueryExact(const std::uint8_t* descriptor, int count,
                                 std::vector<DescriptorMatch>& out) const {
    out.clear();
    std::uint64_t q[4];
    std::memcpy(q, descriptor, 32);
    for (int e = 0; e < Size(); ++e)
        Keep(out, count, e, Popcount256(q, &rows_[std::size_t(e) * 4]));
}

}  // namespace zv
