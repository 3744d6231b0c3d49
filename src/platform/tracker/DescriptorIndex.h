#pragma once
// Nearest-neighbour search for 256-bit ORB descriptors over the whole deck at once, by
// locality-sensitive hashing: several tables keyed by fixed random bit subsets; a query only
// compares against the descriptors that share a bucket with it in some table.
#include <cstddef>
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace zv {

// Allocates large arrays on 2 MB boundaries and asks the kernel for huge pages there: the
// index's lookups land at random over megabytes, and with 4 KB pages nearly every one of them
// also misses the TLB. Elsewhere (or when refused) these are ordinary pages.
void* AllocateLarge(std::size_t bytes);
void FreeLarge(void* p) noexcept;
template <typename T>
struct LargeAllocator {
    using value_type = T;
    LargeAllocator() = default;
    template <typename U>
    LargeAllocator(const LargeAllocator<U>&) {}
    T* allocate(std::size_t n) { return static_cast<T*>(AllocateLarge(n * sizeof(T))); }
    void deallocate(T* p, std::size_t) noexcept { FreeLarge(p); }
    template <typename U>
    bool operator==(const LargeAllocator<U>&) const {
        return true;
    }
};
template <typename T>
using LargeVector = std::vector<T, LargeAllocator<T>>;

struct DescriptorMatch {
    int entry = -1;  // index into the entries given to Build
    int distance = 1 << 30;
};

class DescriptorIndex {
  public:
    static constexpr int kTables = 20;
    static constexpr int kKeyBits = 16;
    static constexpr std::uint32_t kMaxBucket = 48;

    // descriptors: CV_8U rows of 32 bytes; one entry per row. `tables` (1..kTables) trades
    // recall for speed: a query reads one bucket per table.
    void Build(const cv::Mat& descriptors, int tables = kTables);
    int Tables() const { return tables_; }
    // Up to `count` nearest entries (ascending distance), found through the hash tables.
    // Bucket mates far from the query in the one word a table keeps of them (over 22 of its
    // 64 bits differ; they are then about 90 bits or more away) are passed over unmeasured.
    void Query(const std::uint8_t* descriptor, int count, std::vector<DescriptorMatch>& out);
    // Query for every row of a descriptor matrix; out[i] belongs to row i. Faster than
    // one-by-one: the lookups of a block of rows are overlapped in memory.
    void QueryAll(const cv::Mat& descriptors, int count,
                  std::vector<std::vector<DescriptorMatch>>& out);
    // Exhaustive search, for comparison in tests.
    void QueryExact(const std::uint8_t* descriptor, int count,
                    std::vector<DescriptorMatch>& out) const;
    static int Distance(const std::uint8_t* a, const std::uint8_t* b);
    // The same on descriptors already loaded as four 64-bit words (inlined in hot loops).
    static int Distance(const std::uint64_t* a, const std::uint64_t* b) {
        return __builtin_popcountll(a[0] ^ b[0]) + __builtin_popcountll(a[1] ^ b[1]) +
               __builtin_popcountll(a[2] ^ b[2]) + __builtin_popcountll(a[3] ^ b[3]);
    }
    int Size() const { return static_cast<int>(rows_.size() / 4); }
    std::size_t Bytes() const;                            // memory held by the tables and rows
    std::uint64_t Compared() const { return compared_; }  // distances computed so far

  private:
    std::uint32_t Key(const std::uint64_t* d, int table) const;
    // Appends to near_ the entries of the slots [a, b) that may be near q (one word of each
    // slot is compared with word `word` of q), and asks memory for their rows.
    void Screen(const std::uint64_t* q, int word, std::uint32_t a, std::uint32_t b);
    // Measures q against the entries near[0..n) and keeps the nearest in best.
    void Measure(const std::uint64_t* q, const std::uint32_t* near, std::size_t n, int count,
                 std::vector<DescriptorMatch>& best);
    LargeVector<std::uint64_t> rows_;  // 4 words per descriptor, in entry order
    std::vector<std::uint16_t> bits_;  // kTables * kKeyBits bit positions
    // Every table's buckets, one after the other, each slot holding an entry and one word of
    // its descriptor: a lookup reads one offset and one contiguous run, and only the rows of
    // the entries whose word is near the query's. Buckets over kMaxBucket are left out (they
    // would be skipped anyway).
    LargeVector<std::uint32_t> offsets_;  // (1 << kKeyBits) + 1 per table, into slots
    LargeVector<std::uint64_t> slots_;    // one word of the entry's descriptor
    LargeVector<std::uint32_t> ids_;      // the entry of each slot
    std::uint8_t word_[kTables] = {};     // which word each table keeps
    std::uint64_t compared_ = 0;
    int tables_ = kTables;
    std::vector<std::uint64_t> queries_;        // QueryAll's scratch
    std::vector<const std::uint32_t*> bucket_;  // QueryAll's scratch
    std::vector<std::uint32_t> near_;           // Screen's output
    std::vector<std::size_t> nearEnd_;          // QueryAll's scratch: near_ of each bucket
};

}  // namespace zv
