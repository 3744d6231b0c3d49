// Download in the browser: the Fetch API streams the answer into the file on the main thread,
// between frames; states, outcome, limits, the part file and the in-flight count are as on the
// desktop. The disk reserve is the browser's business here: its storage quota.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/base/FileWrite.h"
#include "platform/base/IoActivity.h"
#include "platform/base/Log.h"
#include "platform/base/Storage.h"
#include "platform/net/BrowserFetch.h"
#include "platform/net/DownloadShared.h"

namespace zv {

namespace {

using net_detail::ErrnoText;

bool IsGoodStatus(long code) {
    return code == 0 || (code >= 200 && code < 300);
}

// One transfer: Fetch's callbacks write the body into the file and decide the outcome.
struct FetchTransfer : net_detail::FetchHandler {
    std::shared_ptr<Download::Shared> shared;
    std::string url, path, target;
    DownloadOptions options;
    int fd = -1;
    int writeErrno = 0;
    std::string tooLarge;  // why the body was refused for its size

    bool OnHeaders(long status, std::int64_t length) override {
        shared->httpStatus = status;
        // An error page must never end up looking like the file asked for.
        if (!IsGoodStatus(status)) return false;
        shared->total.store(length, std::memory_order_relaxed);
        // A declared length is checked before the first byte is written.
        const std::uint64_t limit = options.maxBytes;
        if (length > 0 && limit > 0 && static_cast<std::uint64_t>(length) > limit) {
            tooLarge = "the server declares " + std::to_string(length) +
                       " bytes, more than the limit of " + std::to_string(limit);
            return false;
        }
        return true;
    }

    bool OnChunk(const std::uint8_t* data, std::size_t size) override {
        if (shared->cancel.load(std::memory_order_relaxed)) return false;
        const std::uint64_t before = shared->bytes.load(std::memory_order_relaxed);
        if (options.maxBytes > 0 && before + size > options.maxBytes) {
            tooLarge = "the server sent more than the limit of " +
                       std::to_string(options.maxBytes) + " bytes";
            return false;
        }
        if (!WriteFully(fd, data, size)) {
            writeErrno = errno;
            return false;
        }
        shared->bytes.store(before + size, std::memory_order_relaxed);
        return true;
    }

    void OnEnd(net_detail::FetchEnd end, const std::string& text) override {
        if (writeErrno != 0)
            return Finish(DownloadError::File,
                          "cannot write " + target + ": " + ErrnoText(writeErrno));
        if (!tooLarge.empty()) return Finish(DownloadError::TooLarge, tooLarge);
        if (shared->cancel.load(std::memory_order_relaxed))
            return Finish(DownloadError::Cancelled, "cancelled");
        if (!IsGoodStatus(shared->httpStatus))
            return Finish(DownloadError::HttpStatus,
                          "HTTP status " + std::to_string(shared->httpStatus));
        if (end != net_detail::FetchEnd::Done)
            return Finish(DownloadError::Network, text.empty() ? "stopped" : text);
        Finish(DownloadError::None, {});
    }

    void Finish(DownloadError err, std::string text) {
        if (fd >= 0) {
            if (err == DownloadError::None) {
                if (options.usePartFile) {
                    text = net_detail::CommitPartFile(fd, target, path);
                } else if (::close(fd) != 0) {
                    text = "cannot close " + target + ": " + ErrnoText(errno);
                }
                if (!text.empty()) err = DownloadError::File;
            } else {
                // Nothing of a failed transfer stays: no error page, no part.
                (void)::ftruncate(fd, 0);
                ::close(fd);
                if (options.usePartFile) ::unlink(target.c_str());
            }
            fd = -1;
        }
        if (err == DownloadError::None) {
            Storage::Persist();
            Log::Info("download done: " + url + " -> " + path);
        } else if (err != DownloadError::Cancelled) {
            Log::Warning("download failed: " + url + ": " + text);
        }
        std::lock_guard lock(shared->mutex);
        shared->error = err;
        shared->errorText = std::move(text);
        net_detail::ActiveDownloads().fetch_sub(1, std::memory_order_relaxed);
        IoActivity::End();
        shared->state.store(err == DownloadError::None        ? DownloadState::Succeeded
                            : err == DownloadError::Cancelled ? DownloadState::Cancelled
                                                              : DownloadState::Failed,
                            std::memory_order_release);
    }
};

}  // namespace

Download::Download() : shared_(std::make_shared<Shared>()) {}

Download::~Download() {
    Cancel();
}

void Download::Join() {}

bool Download::Start(const std::string& url, const std::string& path,
                     const DownloadOptions& options) {
    if (State() == DownloadState::Running) return false;
    url_ = url;
    path_ = path;
    shared_ = std::make_shared<Shared>();
    auto t = std::make_shared<FetchTransfer>();
    t->shared = shared_;
    t->url = url;
    t->path = path;
    t->options = options;
    t->target = options.usePartFile ? path + ".part" : path;
    shared_->state.store(DownloadState::Running, std::memory_order_release);
    net_detail::ActiveDownloads().fetch_add(1, std::memory_order_relaxed);
    IoActivity::Begin();
    // A part file is made new; a plain target is never opened through a link.
    t->fd = options.usePartFile
                ? CreateFresh(t->target, FileAccess::Private)
                : ::open(t->target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                         0600);
    if (t->fd < 0) {
        t->Finish(DownloadError::File, "cannot open " + t->target + ": " + ErrnoText(errno));
        return true;
    }
    const std::string scheme = net_detail::SchemeOf(url);
    if (scheme == "file") {
        // Files of the page's own file system (the assets packed with the app): copied at once.
        const std::string from = url.substr(std::string("file://").size());
        const int in = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        if (in < 0) {
            t->Finish(DownloadError::Network, "cannot read " + from + ": " + ErrnoText(errno));
            return true;
        }
        struct stat st {};
        if (::fstat(in, &st) == 0) t->OnHeaders(0, static_cast<std::int64_t>(st.st_size));
        std::uint8_t buf[64 * 1024];
        ssize_t n = 0;
        while (t->tooLarge.empty() && (n = ::read(in, buf, sizeof buf)) > 0 &&
               t->OnChunk(buf, static_cast<size_t>(n))) {
        }
        ::close(in);
        t->OnEnd(net_detail::FetchEnd::Done, {});
        return true;
    }
    if (scheme != "http" && scheme != "https") {
        t->Finish(DownloadError::Network, "unsupported address: " + url);
        return true;
    }
    net_detail::FetchLimits limits;
    limits.connect = options.connectTimeout;
    limits.stall = options.stallTimeout;
    limits.lowSpeedBytesPerSecond = options.lowSpeedBytesPerSecond;
    limits.lowSpeedTime = options.lowSpeedTime;
    limits.deadlineBase = options.deadlineBase;
    limits.deadlineBytesPerSecond = options.deadlineBytesPerSecond;
    limits.sizeIfUndeclared = options.maxBytes;
    shared_->fetchId = net_detail::StartFetch(url, limits, t);
    return true;
}

void Download::Cancel() {
    if (State() != DownloadState::Running) return;
    shared_->cancel.store(true, std::memory_order_relaxed);
    if (shared_->fetchId) net_detail::CancelFetch(shared_->fetchId);
}

bool Download::Wait(std::chrono::milliseconds /*timeout*/) {
    // A page cannot block: the answer comes between frames. Tools and tests poll.
    return IsDone();
}

}  // namespace zv
