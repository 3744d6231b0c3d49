#pragma once
// Small helpers shared by the net tests.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Download.h"

namespace zv::test {

// A fresh folder under the test temp dir, removed at the end of the scope.
class ScratchDir {
  public:
    ScratchDir() {
        std::string pattern = (std::filesystem::path(testing::TempDir()) / "zvnet-XXXXXX").string();
        path_ = ::mkdtemp(pattern.data());
    }
    ~ScratchDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& Path() const { return path_; }
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

  private:
    std::filesystem::path path_;
};

inline std::string RandomBytes(size_t n, unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s) c = static_cast<char>(rng() & 0xff);
    return s;
}

inline std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

inline void WriteAll(const std::string& path, const std::string& data) {
    std::ofstream(path, std::ios::binary) << data;
}

// Polls a download the way the engine does, once per "frame", and keeps the progress seen.
inline DownloadStatus PollToEnd(Download& d, std::vector<float>* progress = nullptr,
                                std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!d.IsDone() && std::chrono::steady_clock::now() < end) {
        if (progress != nullptr) progress->push_back(d.Progress());
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (progress != nullptr) progress->push_back(d.Progress());
    return d.Status();
}

}  // namespace zv::test
