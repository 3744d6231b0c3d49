/*
 * Offers two ways of matching frame descriptors against the cards' descriptors, both built on a
 * DescriptorIndex that each matcher owns and fills in its constructor. One passes the whole batch
 * of queries on, the other asks row by row.
 */
#include "platform/tracker/CardMatcher.h"

namespace zv {
namespace {

class HashMatcher : public CardMatcher {
  public:
    HashMatcher(const cv::Mat& descriptors, int tables) { index_.Build(descriptors, tables); }
    std::string Name() const override { return "hash"; }
    void Match(const cv::Mat& queries, int count,
               std::vector<std::vector<DescriptorMatch>>& out) override {
        index_.QueryAll(queries, count, out);
    }

  private:
    DescriptorIndex index_;
};

class ExactMatcher : public CardMatcher {
  public:
    explicit ExactMatcher(const cv::Mat& descriptors) { index_.Build(descriptors, 1); }
    std::string Name() const override { return "exact"; }
    void Match(const cv::Mat& queries, int count,
               std::vector<std::vector<DescriptorMatch>>& out) override {
        // One slot per query row, so out[r] answers row r; no queries leave it empty.
        out.resize(static_cast<std::size_t>(queries.rows));
        for (int r = 0; r < queries.rows; ++r)
            index_.QueryExact(queries.ptr(r), count, out[static_cast<std::size_t>(r)]);
    }

  private:
    DescriptorIndex index_;
};

}  // namespace

// Names must match exactly, including case. `tables` affects only "hash".
std::unique_ptr<CardMatcher> MakeCardMatcher(const std::string& name, const cv::Mat& descriptors,
                                             int tables) {
    if (name == "hash") return std::make_unique<HashMatcher>(descriptors, tables);
    if (name == "exact") return std::make_unique<ExactMatcher>(descriptors);
    return nullptr;
}

}  // namespace zv
