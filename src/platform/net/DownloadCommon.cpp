// The parts of a Download that do not depend on how the bytes travel: its state and outcome as
// the main thread polls them, and moving a finished part file into place.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "platform/base/FileWrite.h"
#include "platform/net/DownloadShared.h"

namespace zv {

namespace net_detail {

std::atomic<int>& ActiveDownloads() {
    static std::atomic<int> active{0};
    return active;
}

std::string ErrnoText(int err) {
    return std::error_code(err, std::generic_category()).message();
}

std::string CommitPartFile(int fd, const std::string& part, const std::string& path) {
    // A part file that cannot be made durable is dropped, and its descriptor with it.
    if (::fsync(fd) != 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(part.c_str());
        return "cannot sync " + part + ": " + ErrnoText(err);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(part.c_str());
        return "cannot close " + part + ": " + ErrnoText(err);
    }
    if (::rename(part.c_str(), path.c_str()) != 0) {
        const int err = errno;
        ::unlink(part.c_str());
        return "cannot rename " + part + " to " + path + ": " + ErrnoText(err);
    }
    // The rename itself is durable only once the folder is synced.
    SyncFolderOf(path);
    return {};
}

}  // namespace net_detail

DownloadState Download::State() const {
    return shared_->state.load(std::memory_order_acquire);
}

bool Download::IsDone() const {
    const DownloadState s = State();
    return s != DownloadState::Idle && s != DownloadState::Running;
}

bool Download::Succeeded() const {
    return State() == DownloadState::Succeeded;
}

float Download::Progress() const {
    if (State() == DownloadState::Succeeded) return 1.0f;
    const std::int64_t total = shared_->total.load(std::memory_order_relaxed);
    if (total <= 0) return 0.0f;
    const double p = static_cast<double>(shared_->bytes.load(std::memory_order_relaxed)) /
                     static_cast<double>(total);
    return static_cast<float>(std::min(p, 1.0));
}

DownloadStatus Download::Status() const {
    DownloadStatus s;
    s.state = State();
    s.progress = Progress();
    s.bytesReceived = shared_->bytes.load(std::memory_order_relaxed);
    s.contentLength = shared_->total.load(std::memory_order_relaxed);
    std::lock_guard lock(shared_->mutex);
    s.error = shared_->error;
    s.httpStatus = shared_->httpStatus;
    s.errorText = shared_->errorText;
    return s;
}

int Download::ActiveCount() {
    return net_detail::ActiveDownloads().load(std::memory_order_relaxed);
}

const char* DownloadErrorName(DownloadError error) {
    switch (error) {
        case DownloadError::None:
            return "none";
        case DownloadError::Network:
            return "network";
        case DownloadError::HttpStatus:
            return "http-status";
        case DownloadError::File:
            return "file";
        case DownloadError::TooLarge:
            return "too-large";
        case DownloadError::Cancelled:
            return "cancelled";
    }
    return "?";
}

}  // namespace zv
