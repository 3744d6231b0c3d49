#pragma once
// One GET written straight into a file on a worker thread. The main thread starts it and then
// polls (progress, done, outcome) once per frame without ever blocking. http, https (peer
// certificates verified) and file URLs.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace zv {

enum class DownloadState { Idle, Running, Succeeded, Failed, Cancelled };

enum class DownloadError {
    None,
    Network,     // no answer, refused, dropped, stalled, TLS refused, too many redirects...
    HttpStatus,  // the server answered with a status outside 2xx
    File,        // the destination could not be opened, written or renamed, or the disk is full
    TooLarge,    // the server declared or sent more than maxBytes
    Cancelled,
};

struct DownloadOptions {
    // Wall-clock limits. Resolving the host counts towards the connect limit; zero there means
    // libcurl's own default (300 s).
    std::chrono::milliseconds connectTimeout{10'000};
    // Fails the download once no byte has arrived for this long (headers count as bytes),
    // counted from the start. Zero turns it off.
    std::chrono::milliseconds stallTimeout{30'000};
    // Fails once the transfer has brought fewer than lowSpeedBytesPerSecond (headers count)
    // over a whole lowSpeedTime, so a trickle cannot hold a download for ever. Zero: off.
    std::uint64_t lowSpeedBytesPerSecond = 0;
    std::chrono::milliseconds lowSpeedTime{30'000};
    // The whole transfer may take at most deadlineBase plus its size at deadlineBytesPerSecond
    // (the declared length once known, else maxBytes). A zero rate: no deadline.
    std::chrono::milliseconds deadlineBase{60'000};
    std::uint64_t deadlineBytesPerSecond = 0;
    // The largest body accepted: a longer declared length fails before anything is written,
    // and the transfer stops as soon as more than this has arrived. Zero: no limit.
    std::uint64_t maxBytes = 0;
    // A regular file is never written so far that less than this stays free on its disk.
    std::uint64_t keepFreeBytes = 64ull << 20;
    // Write to path + ".part" (created new, owner only), fsync, then rename over path on
    // success, so a crash or a failure never leaves a half file at path. Off: bytes go
    // straight into path, which a failure leaves empty.
    bool usePartFile = false;
    long maxRedirects = 8;
    // Extra certificate authority file (PEM) to trust besides the system store; for a
    // self-hosted pack server. Verification itself is never turned off.
    std::string caFile;
};

struct DownloadStatus {
    DownloadState state = DownloadState::Idle;
    float progress = 0.0f;  // 0..1; 0 until done when the length is unknown
    std::uint64_t bytesReceived = 0;
    std::int64_t contentLength = -1;  // -1 when the server did not say
    DownloadError error = DownloadError::None;
    long httpStatus = 0;  // last status seen; 0 for file URLs or no answer
    std::string errorText;

    bool Done() const { return state != DownloadState::Idle && state != DownloadState::Running; }
    bool Succeeded() const { return state == DownloadState::Succeeded; }
};

class Download {
  public:
    Download();
    // Cancels a running transfer and waits for its worker to stop.
    ~Download();
    Download(const Download&) = delete;
    Download& operator=(const Download&) = delete;

    // Starts a transfer of url into path. False (and nothing started) while one is running.
    // A finished Download may be started again.
    bool Start(const std::string& url, const std::string& path,
               const DownloadOptions& options = {});
    // Asks the worker to stop; it finishes as Cancelled shortly after. Never blocks.
    void Cancel();

    DownloadStatus Status() const;
    DownloadState State() const;
    bool IsDone() const;
    bool Succeeded() const;
    float Progress() const;

    // Blocks until done or the timeout passes; true when done. For tools and tests: the
    // engine polls instead.
    bool Wait(std::chrono::milliseconds timeout);

    const std::string& Url() const { return url_; }
    const std::string& Path() const { return path_; }

    // Transfers running right now in the whole process.
    static int ActiveCount();

    struct Shared;

  private:
    void Join();

    std::shared_ptr<Shared> shared_;
    std::thread worker_;
    std::string url_;
    std::string path_;
};

const char* DownloadErrorName(DownloadError error);

}  // namespace zv
