#include "platform/net/Download.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <system_error>

#include "platform/base/IoActivity.h"
#include "platform/base/Log.h"
#include "platform/net/CurlSession.h"

namespace zv {

namespace {

using Clock = std::chrono::steady_clock;

std::atomic<int> gActive{0};

std::string ErrnoText(int err) {
    return std::error_code(err, std::generic_category()).message();
}

// Bigger than libcurl's 16 KB default: fewer write calls on fast links.
constexpr long kReceiveBuffer = 256 * 1024;

}  // namespace

struct Download::Shared {
    std::atomic<DownloadState> state{DownloadState::Idle};
    std::atomic<std::uint64_t> bytes{0};
    std::atomic<std::int64_t> total{-1};
    std::atomic<bool> cancel{false};

    mutable std::mutex mutex;
    std::condition_variable doneCv;
    CURLM* multi = nullptr;  // set while the worker polls, so Cancel can wake it
    DownloadError error = DownloadError::None;
    long httpStatus = 0;
    std::string errorText;
};

namespace {

// Worker-thread state of one transfer; the callbacks see it through their user pointer.
struct Transfer {
    Download::Shared& shared;
    CURL* easy = nullptr;
    int fd = -1;
    bool firstBody = true;
    bool badStatus = false;
    long status = 0;
    int writeErrno = 0;
    Clock::time_point lastActivity = Clock::now();
};

bool IsGoodStatus(long code) {
    return code == 0 || (code >= 200 && code < 300);
}

size_t OnHeader(char* /*data*/, size_t size, size_t count, void* user) {
    static_cast<Transfer*>(user)->lastActivity = Clock::now();
    return size * count;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t len = size * count;
    t.lastActivity = Clock::now();
    if (t.firstBody) {
        // Redirect bodies never reach us, so the first body byte belongs to the final answer.
        t.firstBody = false;
        curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &t.status);
        if (!IsGoodStatus(t.status)) {
            // An error page must never end up looking like the file asked for.
            t.badStatus = true;
            return 0;
        }
        curl_off_t length = -1;
        curl_easy_getinfo(t.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        t.shared.total.store(length, std::memory_order_relaxed);
    }
    size_t done = 0;
    while (done < len) {
        const ssize_t n = ::write(t.fd, data + done, len - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            t.writeErrno = errno;
            return 0;
        }
        done += static_cast<size_t>(n);
    }
    t.shared.bytes.fetch_add(len, std::memory_order_relaxed);
    return len;
}

struct Outcome {
    DownloadError error = DownloadError::None;
    long httpStatus = 0;
    std::string text;
};

Outcome RunTransfer(Download::Shared& shared, const std::string& url, int fd,
                    const DownloadOptions& options, const std::string& target) {
    Outcome out;
    Transfer t{shared};
    t.fd = fd;
    t.easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (t.easy == nullptr || multi == nullptr) {
        if (t.easy != nullptr) curl_easy_cleanup(t.easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
        out.error = DownloadError::Network;
        out.text = "could not set up the transfer";
        return out;
    }

    char errorBuffer[CURL_ERROR_SIZE] = {};
    CURL* easy = t.easy;
    net_detail::ApplyCommonOptions(easy, url, options.maxRedirects);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connectTimeout.count()));
    if (!options.caFile.empty()) curl_easy_setopt(easy, CURLOPT_CAINFO, options.caFile.c_str());
    curl_multi_add_handle(multi, easy);
    {
        std::lock_guard lock(shared.mutex);
        shared.multi = multi;
    }

    const auto stall = options.stallTimeout;
    bool cancelled = false;
    bool stalled = false;
    int running = 1;
    CURLMcode multiError = CURLM_OK;
    while (true) {
        multiError = curl_multi_perform(multi, &running);
        if (multiError != CURLM_OK || running == 0) break;
        if (shared.cancel.load(std::memory_order_relaxed)) {
            cancelled = true;
            break;
        }
        int waitMs = 200;
        if (stall.count() > 0) {
            const auto idle = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() -
                                                                                    t.lastActivity);
            if (idle >= stall) {
                stalled = true;
                break;
            }
            waitMs = static_cast<int>(std::min<long long>(waitMs, (stall - idle).count() + 1));
        }
        curl_multi_poll(multi, nullptr, 0, waitMs, nullptr);
    }
    {
        std::lock_guard lock(shared.mutex);
        shared.multi = nullptr;
    }

    CURLcode result = CURLE_OK;
    if (running == 0) {
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) result = msg->data.result;
        }
    }
    long finalStatus = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &finalStatus);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);

    out.httpStatus = t.badStatus ? t.status : finalStatus;
    if (t.writeErrno != 0) {
        out.error = DownloadError::File;
        out.text = "cannot write " + target + ": " + ErrnoText(t.writeErrno);
    } else if (cancelled) {
        out.error = DownloadError::Cancelled;
        out.text = "cancelled";
    } else if (stalled) {
        out.error = DownloadError::Network;
        out.text = "stalled: no data for " + std::to_string(stall.count()) + " ms";
    } else if (multiError != CURLM_OK) {
        out.error = DownloadError::Network;
        out.text = curl_multi_strerror(multiError);
    } else if (t.badStatus || (result == CURLE_OK && !IsGoodStatus(finalStatus))) {
        out.error = DownloadError::HttpStatus;
        out.text = "HTTP status " + std::to_string(out.httpStatus);
    } else if (result != CURLE_OK) {
        out.error = DownloadError::Network;
        out.text = errorBuffer[0] != '\0' ? std::string(errorBuffer) : curl_easy_strerror(result);
        // No overall limit is set, so a libcurl timeout can only be the connect one.
        if (result == CURLE_OPERATION_TIMEDOUT) {
            out.text = "connect timed out after " + std::to_string(options.connectTimeout.count()) +
                       " ms: " + out.text;
        }
    }
    return out;
}

// Makes a finished part file durable and moves it into place.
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
    // The rename itself is durable only once the folder is synced; best effort.
    std::string dir = std::filesystem::path(path).parent_path().string();
    if (dir.empty()) dir = ".";
    const int dirFd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd >= 0) {
        ::fsync(dirFd);
        ::close(dirFd);
    }
    return {};
}

void RunDownload(std::shared_ptr<Download::Shared> sharedPtr, std::string url, std::string path,
                 DownloadOptions options) {
    Download::Shared& shared = *sharedPtr;
    net_detail::EnsureCurl();
    const std::string target = options.usePartFile ? path + ".part" : path;
    Outcome out;

    const int fd = ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        out.error = DownloadError::File;
        out.text = "cannot open " + target + ": " + ErrnoText(errno);
    } else {
        out = RunTransfer(shared, url, fd, options, target);
        if (out.error == DownloadError::None) {
            if (options.usePartFile) {
                out.text = CommitPartFile(fd, target, path);
            } else if (::close(fd) != 0) {
                out.text = "cannot close " + target + ": " + ErrnoText(errno);
            }
            if (!out.text.empty()) out.error = DownloadError::File;
        } else {
            if (out.error == DownloadError::HttpStatus) (void)::ftruncate(fd, 0);
            ::close(fd);
            if (options.usePartFile) ::unlink(target.c_str());
        }
    }

    if (out.error == DownloadError::None) {
        Log::Info("download done: " + url + " -> " + path);
    } else if (out.error != DownloadError::Cancelled) {
        Log::Warning("download failed: " + url + ": " + out.text);
    }

    const DownloadState finalState = out.error == DownloadError::None ? DownloadState::Succeeded
                                     : out.error == DownloadError::Cancelled
                                         ? DownloadState::Cancelled
                                         : DownloadState::Failed;
    {
        std::lock_guard lock(shared.mutex);
        shared.error = out.error;
        shared.httpStatus = out.httpStatus;
        shared.errorText = std::move(out.text);
        // Leave the in-flight count before anyone can see "done".
        gActive.fetch_sub(1, std::memory_order_relaxed);
        IoActivity::End();
        shared.state.store(finalState, std::memory_order_release);
    }
    shared.doneCv.notify_all();
}

}  // namespace

Download::Download() : shared_(std::make_shared<Shared>()) {}

Download::~Download() {
    Cancel();
    Join();
}

void Download::Join() {
    if (worker_.joinable()) worker_.join();
}

bool Download::Start(const std::string& url, const std::string& path,
                     const DownloadOptions& options) {
    if (State() == DownloadState::Running) return false;
    Join();
    url_ = url;
    path_ = path;
    shared_ = std::make_shared<Shared>();
    shared_->state.store(DownloadState::Running, std::memory_order_release);
    gActive.fetch_add(1, std::memory_order_relaxed);
    IoActivity::Begin();
    try {
        worker_ = std::thread(RunDownload, shared_, url, path, options);
    } catch (const std::system_error& e) {
        gActive.fetch_sub(1, std::memory_order_relaxed);
        IoActivity::End();
        std::lock_guard lock(shared_->mutex);
        shared_->error = DownloadError::Network;
        shared_->errorText = std::string("cannot start a download thread: ") + e.what();
        shared_->state.store(DownloadState::Failed, std::memory_order_release);
    }
    return true;
}

void Download::Cancel() {
    shared_->cancel.store(true, std::memory_order_relaxed);
    std::lock_guard lock(shared_->mutex);
    if (shared_->multi != nullptr) curl_multi_wakeup(shared_->multi);
}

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

bool Download::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    return shared_->doneCv.wait_for(lock, timeout, [this] { return IsDone(); });
}

int Download::ActiveCount() {
    return gActive.load(std::memory_order_relaxed);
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
        case DownloadError::Cancelled:
            return "cancelled";
    }
    return "?";
}

}  // namespace zv
