#pragma once
// The tracker's matching step behind a small interface: for each frame descriptor, its nearest
// descriptors among every card's at once. A matcher can be swapped (TrackerSettings::matcher)
// and compared side by side in the evaluation (zivrel-tracker-eval --matcher NAME).
#include <memory>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "platform/tracker/DescriptorIndex.h"

namespace zv {

class CardMatcher {
  public:
    virtual ~CardMatcher() = default;
    virtual std::string Name() const = 0;
    // out[i]: up to `count` nearest entries of row i of `queries` (CV_8U, 32 bytes a row),
    // nearest first; entries index the rows given when the matcher was made.
    virtual void Match(const cv::Mat& queries, int count,
                       std::vector<std::vector<DescriptorMatch>>& out) = 0;
};

// "hash": locality-sensitive hashing over `tables` tables (DescriptorIndex), the default;
// "exact": every descriptor compared (slow; the reference the hash is measured against).
// Null for an unknown name.
std::unique_ptr<CardMatcher> MakeCardMatcher(const std::string& name, const cv::Mat& descriptors,
                                             int tables);

}  // namespace zv
