/*
 * Downloads a URL to a file on a worker thread. Start makes a fresh Shared and launches
 * RunDownload, which opens the target, lets RunTransfer drive libcurl, then commits or discards
 * the file and publishes the result. During the transfer OnHeader and OnBody record progress and
 * refusals in a Transfer, which RunTransfer turns into an Outcome. The owner and the worker meet
 * only in Shared: atomics carry progress and the cancel flag, and its mutex guards the curl handle
 * and the final error fields.
 */
#include "platform/net/Download.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>

#include "platform/base/FileWrite.h"
#include "platform/base/IoActivity.h"
#include "platform/base/Log.h"
#include "platform/net/CurlSession.h"
#include "platform/net/DownloadShared.h"

namespace zv {

namespace {

using Clock = std::chrono::steady_clock;

using net_detail::ErrnoText;

// Bigger than libcurl's 16 KB default: fewer write calls on fast links.
constexpr long kReceiveBuffer = 256 * 1024;
// How often free space is looked at again while writing.
constexpr std::uint64_t kSpaceCheckBytes = 4ull << 20;

// Rounds up, so 1 byte reads as 1 MiB and 1048577 bytes as 2 MiB.
std::string MiB(std::uint64_t bytes) {
    return std::to_string((bytes + (1 << 20) - 1) >> 20) + " MiB";
}

}  // namespace

namespace {

// Worker-thread state of one transfer; the callbacks see it through their user pointer.
struct Transfer {
    // Both references point at objects held by RunDownload, which outlives the transfer.
    Download::Shared& shared;
    const DownloadOptions& options;
    CURL* easy = nullptr;
    int fd = -1;
    // Free space is checked for regular files only; a device or pipe has no disk to fill.
    bool regularFile = false;
    bool firstBody = true;
    bool badStatus = false;
    long status = 0;
    int writeErrno = 0;
    std::string tooLarge{};       // why the body was refused for its size
    std::uint64_t wireBytes = 0;  // headers and body, for the low-speed limit
    // Bytes that may still be written before the disk is asked again. Zero makes the first write
    // ask.
    std::uint64_t untilSpaceCheck = 0;
    // Starts at construction, so time spent connecting counts as idle for the stall limit.
    Clock::time_point lastActivity = Clock::now();
};

// Whether len more bytes leave keepFreeBytes free on the file's disk; looks again every few
// megabytes, as other programs fill the disk too.
bool RoomFor(Transfer& t, std::uint64_t len) {
    if (!t.regularFile) return true;
    if (t.untilSpaceCheck >= len) {
        t.untilSpaceCheck -= len;
        return true;
    }
    struct statvfs vfs {};
    if (::fstatvfs(t.fd, &vfs) != 0) return true;  // cannot tell: the write itself will
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize.
    const std::uint64_t free = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    const std::uint64_t keep = t.options.keepFreeBytes;
    // The first test keeps the unsigned subtraction from wrapping round.
    if (free < keep || free - keep < len) return false;
    // With 100 MiB free, 60 to keep and 10 to write, 30 MiB are spare and the budget is capped at
    // 4 MiB. With 1 MiB spare the budget is 1 MiB, so the next look comes before the reserve could
    // be used up.
    t.untilSpaceCheck = std::min(free - keep - len, kSpaceCheckBytes);
    return true;
}

// Code 0 means there was no HTTP status at all, as with a file: URL.
bool IsGoodStatus(long code) {
    return code == 0 || (code >= 200 && code < 300);
}

// Header contents are not used, but their arrival counts as activity. Returning any other number
// would make libcurl abort.
size_t OnHeader(char* /*data*/, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    t.lastActivity = Clock::now();
    t.wireBytes += size * count;
    return size * count;
}

// Refuses data by returning 0, which libcurl reports as a write error. Each refusal first records
// its cause in the Transfer, since the curl result alone could not tell them apart.
size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t len = size * count;
    t.lastActivity = Clock::now();
    t.wireBytes += len;
    const std::uint64_t limit = t.options.maxBytes;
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
        // Stays -1 when no length was declared. The deadline in RunTransfer reads this value.
        t.shared.total.store(length, std::memory_order_relaxed);
        // A declared length is checked before the first byte is written.
        if (length > 0 && limit > 0 && static_cast<std::uint64_t>(length) > limit) {
            t.tooLarge = "the server declares " + std::to_string(length) +
                         " bytes, more than the limit of " + std::to_string(limit);
            return 0;
        }
        if (length > 0 && !RoomFor(t, static_cast<std::uint64_t>(length))) {
            t.writeErrno = ENOSPC;
            return 0;
        }
    }
    // A plain load and store is enough, as only the worker adds to this count.
    const std::uint64_t before = t.shared.bytes.load(std::memory_order_relaxed);
    // Catches a body with no declared length or more than it declared. With a limit of 100 and 90
    // written, a chunk of 20 is refused whole.
    if (limit > 0 && before + len > limit) {
        t.tooLarge = "the server sent more than the limit of " + std::to_string(limit) + " bytes";
        return 0;
    }
    if (!RoomFor(t, len)) {
        t.writeErrno = ENOSPC;
        return 0;
    }
    if (!WriteFully(t.fd, data, len)) {
        t.writeErrno = errno;
        return 0;
    }
    t.shared.bytes.store(before + len, std::memory_order_relaxed);
    return len;
}

struct Outcome {
    DownloadError error = DownloadError::None;
    long httpStatus = 0;
    std::string text;
};

// Runs one transfer into fd and reports how it ended. The descriptor stays open and the caller's
// to close, on success and failure alike.
Outcome RunTransfer(Download::Shared& shared, const std::string& url, int fd,
                    const DownloadOptions& options, const std::string& target) {
    Outcome out;
    Transfer t{shared, options};
    t.fd = fd;
    struct stat st {};
    t.regularFile = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    t.easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (t.easy == nullptr || multi == nullptr) {
        if (t.easy != nullptr) curl_easy_cleanup(t.easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
        out.error = DownloadError::Network;
        out.text = "could not set up the transfer";
        return out;
    }

    // libcurl writes here while the handle lives, so the buffer must last until curl_easy_cleanup.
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
        // From here on Cancel can wake the poll below.
        std::lock_guard lock(shared.mutex);
        shared.multi = multi;
    }

    using std::chrono::milliseconds;
    const auto stall = options.stallTimeout;
    const auto started = Clock::now();
    // The deadline: a base and the size at a rate; the size is known once the headers are in.
    auto deadline = [&]() -> std::optional<milliseconds> {
        // 50,000,000 bytes at 1,000,000 bytes/s add 50,000 ms to the base. Without a declared size
        // maxBytes is used, and if that is 0 too the base alone is the limit. The cap of 1e12
        // keeps the conversion to an integer in range.
        if (options.deadlineBytesPerSecond == 0) return std::nullopt;
        const std::int64_t declared = shared.total.load(std::memory_order_relaxed);
        const std::uint64_t size =
            declared > 0 ? static_cast<std::uint64_t>(declared) : options.maxBytes;
        const double ms = 1000.0 * static_cast<double>(size) /
                          static_cast<double>(options.deadlineBytesPerSecond);
        return options.deadlineBase + milliseconds(static_cast<long long>(std::min(ms, 1e12)));
    };
    auto windowStart = started;
    std::uint64_t windowBytes = 0;
    bool cancelled = false;
    std::string slow;  // why the transfer was given up for its speed
    int running = 1;
    CURLMcode multiError = CURLM_OK;
    while (true) {
        multiError = curl_multi_perform(multi, &running);
        // Checked before the cancel flag, so a transfer that finishes in this very pass is not
        // reported as cancelled.
        if (multiError != CURLM_OK || running == 0) break;
        if (shared.cancel.load(std::memory_order_relaxed)) {
            cancelled = true;
            break;
        }
        const auto now = Clock::now();
        // The longest sleep between two looks at the limits; the checks below shorten it when one
        // is due sooner.
        long long waitMs = 200;
        if (stall.count() > 0) {
            const auto idle = std::chrono::duration_cast<milliseconds>(now - t.lastActivity);
            if (idle >= stall) {
                slow = "stalled: no data for " + std::to_string(stall.count()) + " ms";
                break;
            }
            // Sleeps until the stall limit could trip: a stall of 1000 ms with 950 idle gives 51.
            // The extra 1 makes up for the fraction that duration_cast drops.
            waitMs = std::min<long long>(waitMs, (stall - idle).count() + 1);
        }
        if (options.lowSpeedBytesPerSecond > 0 && options.lowSpeedTime.count() > 0) {
            const auto window = std::chrono::duration_cast<milliseconds>(now - windowStart);
            if (window >= options.lowSpeedTime) {
                const std::uint64_t got = t.wireBytes - windowBytes;
                // At 1000 bytes/s a window of 5000 ms needs 5000 bytes, so 4000 ends the transfer.
                const auto wanted = options.lowSpeedBytesPerSecond *
                                    static_cast<std::uint64_t>(window.count()) / 1000;
                if (got < wanted) {
                    slow = "too slow: " + std::to_string(got) + " bytes in " +
                           std::to_string(window.count()) + " ms, under " +
                           std::to_string(options.lowSpeedBytesPerSecond) + " bytes/s";
                    break;
                }
                // A window that passed is closed, so an early burst cannot hide a later crawl.
                windowStart = now;
                windowBytes = t.wireBytes;
            }
            waitMs = std::min<long long>(waitMs, options.lowSpeedTime.count());
        }
        if (const auto limit = deadline()) {
            const auto taken = std::chrono::duration_cast<milliseconds>(now - started);
            if (taken >= *limit) {
                slow = "took longer than its deadline of " + std::to_string(limit->count()) + " ms";
                break;
            }
            waitMs = std::min<long long>(waitMs, (*limit - taken).count() + 1);
        }
        // Returns early on socket activity or when Cancel calls curl_multi_wakeup.
        curl_multi_poll(multi, nullptr, 0, static_cast<int>(waitMs), nullptr);
    }
    {
        // Must come before curl_multi_cleanup: Cancel uses the handle under this lock and would
        // otherwise wake one already freed.
        std::lock_guard lock(shared.mutex);
        shared.multi = nullptr;
    }

    CURLcode result = CURLE_OK;
    // A result is queued once the transfer has ended. After any other exit result stays CURLE_OK,
    // and the cause is in cancelled, slow or multiError.
    if (running == 0) {
        int queued = 0;
        while (CURLMsg* msg = curl_multi_info_read(multi, &queued)) {
            if (msg->msg == CURLMSG_DONE) result = msg->data.result;
        }
    }
    long finalStatus = 0;
    // Has to be read while the easy handle still exists.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &finalStatus);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);

    out.httpStatus = t.badStatus ? t.status : finalStatus;
    // The order matters: causes recorded by OnBody come first, because libcurl shows them all as
    // the same write error, and the plain curl result comes last.
    if (t.writeErrno == ENOSPC && t.regularFile) {
        out.error = DownloadError::File;
        out.text = "cannot write " + target + ": " + ErrnoText(ENOSPC) + " (" +
                   MiB(options.keepFreeBytes) + " must stay free)";
    } else if (t.writeErrno != 0) {
        out.error = DownloadError::File;
        out.text = "cannot write " + target + ": " + ErrnoText(t.writeErrno);
    } else if (!t.tooLarge.empty()) {
        out.error = DownloadError::TooLarge;
        out.text = t.tooLarge;
    } else if (cancelled) {
        out.error = DownloadError::Cancelled;
        out.text = "cancelled";
    } else if (!slow.empty()) {
        out.error = DownloadError::Network;
        out.text = slow;
    } else if (multiError != CURLM_OK) {
        out.error = DownloadError::Network;
        out.text = curl_multi_strerror(multiError);
    } else if (t.badStatus || (result == CURLE_OK && !IsGoodStatus(finalStatus))) {
        // OnBody does not see an error answer that has no body, such as an empty 404, so the final
        // status is tested as well.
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

// The worker's whole life. It takes its arguments by value, so nothing depends on the caller's
// strings, and its shared_ptr keeps Shared alive to the last notify.
void RunDownload(std::shared_ptr<Download::Shared> sharedPtr, std::string url, std::string path,
                 DownloadOptions options) {
    Download::Shared& shared = *sharedPtr;
    net_detail::EnsureCurl();
    const std::string target = options.usePartFile ? path + ".part" : path;
    Outcome out;

    // A part file is made new (an old one, or a link planted in its place, is removed first);
    // a plain target is never opened through a link.
    const int fd =
        options.usePartFile
            ? CreateFresh(target, FileAccess::Private)
            : ::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        out.error = DownloadError::File;
        out.text = "cannot open " + target + ": " + ErrnoText(errno);
    } else {
        out = RunTransfer(shared, url, fd, options, target);
        if (out.error == DownloadError::None) {
            // A complete body is not yet a success, since the commit or close can still fail. Any
            // text left by these steps turns the outcome into a File error.
            if (options.usePartFile) {
                out.text = net_detail::CommitPartFile(fd, target, path);
            } else if (::close(fd) != 0) {
                out.text = "cannot close " + target + ": " + ErrnoText(errno);
            }
            if (!out.text.empty()) out.error = DownloadError::File;
        } else {
            // Nothing of a failed transfer stays: no error page, no part, no filled disk.
            (void)::ftruncate(fd, 0);
            ::close(fd);
            // A plain target stays behind, emptied. In part mode path itself was not touched, so
            // an earlier file there survives a failed transfer.
            if (options.usePartFile) ::unlink(target.c_str());
        }
    }

    if (out.error == DownloadError::None) {
        Log::Notice("download done: " + url + " -> " + path);
    } else if (out.error != DownloadError::Cancelled) {
        Log::Warning("download failed: " + url + ": " + out.text);
    }

    const DownloadState finalState = out.error == DownloadError::None ? DownloadState::Succeeded
                                     : out.error == DownloadError::Cancelled
                                         ? DownloadState::Cancelled
                                         : DownloadState::Failed;
    {
        // The results are written before the release store of the state, so whoever acquires a
        // final state sees them. Changing the state under the mutex also keeps Wait from missing
        // the change between its test and its sleep.
        std::lock_guard lock(shared.mutex);
        shared.error = out.error;
        shared.httpStatus = out.httpStatus;
        shared.errorText = std::move(out.text);
        // Leave the in-flight count before anyone can see "done".
        net_detail::ActiveDownloads().fetch_sub(1, std::memory_order_relaxed);
        IoActivity::End();
        shared.state.store(finalState, std::memory_order_release);
    }
    shared.doneCv.notify_all();
}

}  // namespace

Download::Download() : shared_(std::make_shared<Shared>()) {}

// Blocks until the worker has left the transfer and cleaned up its file. Destroying a std::thread
// that was not joined would end the program.
Download::~Download() {
    Cancel();
    Join();
}

void Download::Join() {
    if (worker_.joinable()) worker_.join();
}

// Returns false only while a download is running. A thread that cannot be started still gives
// true, with the failure shown in the state and error fields.
bool Download::Start(const std::string& url, const std::string& path,
                     const DownloadOptions& options) {
    if (State() == DownloadState::Running) return false;
    // Assigning to a worker_ that still awaits its join would call std::terminate, even if its
    // function has returned.
    Join();
    url_ = url;
    path_ = path;
    // A new Shared for each run clears the old cancel flag, byte count and error.
    shared_ = std::make_shared<Shared>();
    shared_->state.store(DownloadState::Running, std::memory_order_release);
    // Counted before the thread exists, because the worker takes the count down again when it
    // ends.
    net_detail::ActiveDownloads().fetch_add(1, std::memory_order_relaxed);
    IoActivity::Begin();
    try {
        worker_ = std::thread(RunDownload, shared_, url, path, options);
    } catch (const std::system_error& e) {
        // RunDownload did not run, so its closing steps are done here instead.
        net_detail::ActiveDownloads().fetch_sub(1, std::memory_order_relaxed);
        IoActivity::End();
        std::lock_guard lock(shared_->mutex);
        shared_->error = DownloadError::Network;
        shared_->errorText = std::string("cannot start a download thread: ") + e.what();
        shared_->state.store(DownloadState::Failed, std::memory_order_release);
    }
    return true;
}

// Asks for the stop without waiting for it. The flag is set before the wake-up, so the worker
// finds it as soon as the poll returns; without the wake-up it could sleep on for up to 200 ms.
void Download::Cancel() {
    shared_->cancel.store(true, std::memory_order_relaxed);
    std::lock_guard lock(shared_->mutex);
    if (shared_->multi != nullptr) curl_multi_wakeup(static_cast<CURLM*>(shared_->multi));
}

bool Download::Wait(std::chrono::milliseconds timeout) {
    std::unique_lock lock(shared_->mutex);
    // False means the time ran out with the download still going. The test is repeated after each
    // wake-up, so a spurious one does no harm.
    return shared_->doneCv.wait_for(lock, timeout, [this] { return IsDone(); });
}

}  // namespace zv
