#pragma once
// Nearest-neighbour search for 256-bit ORB descriptors over the whole deck at once, by
// locality-sensitive hashing: several tables keyed by fixed random bit subsets; a query only
// compares against the descriptors that share a bucket with it in some table.
#include <cstdint>
#include <vector>

#include <opencv2/core.hpp>

namespace zv {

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
    std::uint64_t Compared() const { return compared_; }  // distances computed so far

  private:
    std::uint32_t Key(const std::uint64_t* d, int table) const;
    std::vector<std::uint64_t> rows_;  // 4 words per descriptor
    std::vector<std::uint16_t> bits_;  // kTables * kKeyBits bit positions
    std::vector<std::vector<std::uint32_t>> offsets_, entries_;
    std::uint64_t compared_ = 0;
    int tables_ = kTables;
    static constexpr std::uint32_t kNoBucket = 0xffffffffu;
    std::uint32_t bounds_[32][kTables];  // QueryAll's scratch: bucket ends of a block
};

}  // namespace zv
