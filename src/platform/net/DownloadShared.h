#pragma once
// What a Download shares with its transfer, whichever backend carries it (internal header):
// libcurl on a worker thread (Download.cpp) or the browser's Fetch (FetchDownload.cpp). The
// state, progress and outcome that the main thread polls are read the same way for both
// (DownloadCommon.cpp).
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/net/Download.h"

namespace zv {

struct Download::Shared {
    std::atomic<DownloadState> state{DownloadState::Idle};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::int64_t> total{-1};
    std::atomic<bool> cancel{false};

    mutable std::mutex mutex;
    std::condition_variable doneCv;
    void* multi = nullptr;  // libcurl: the CURLM* the worker polls, so Cancel can wake it
    int fetchId = 0;        // Fetch: the browser's transfer, so Cancel can abort it
    DownloadError error = DownloadError::None;
    long httpStatus = 0;
    std::string errorText;
};

namespace net_detail {

// Transfers running right now in the whole process (Download::ActiveCount).
std::atomic<int>& ActiveDownloads();
std::string ErrnoText(int err);
// Makes a finished part file durable and moves it into place; the reason when it cannot.
std::string CommitPartFile(int fd, const std::string& part, const std::string& path);

}  // namespace net_detail
}  // namespace zv
