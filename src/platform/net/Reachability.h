#pragma once
// Quick, bounded answers to "could we get there now?" for the settings panel and start-up.
#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace zv {

// Tests switch the machine "offline": every http(s) check then fails at once.
void SetForceOffline(bool offline);
bool IsForcedOffline();

// A file URL can always be reached (whether the file exists is the caller's business). An
// http(s) URL can when its host resolves and a TCP connection to its port opens within the
// timeout. Anything else cannot.
bool CanReach(const std::string& url,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(1500));

// Opens a read stream on url (GET, redirects followed) and closes it as soon as a good answer
// (2xx headers, or the first bytes of a file) arrives. False on any failure, an error status
// included. Blocks the calling thread for at most about the timeout, and counts as real I/O in
// flight meanwhile.
bool OpenStream(const std::string& url, std::chrono::milliseconds timeout);

// OpenStream on a worker thread, so that the frames keep coming while a slow server makes up
// its mind. The main thread starts it and polls Done() once per frame.
class StreamCheck {
  public:
    StreamCheck(const std::string& url, std::chrono::milliseconds timeout);
    // Cancels a check still running and waits for its worker, which stops within a poll step.
    ~StreamCheck();
    StreamCheck(const StreamCheck&) = delete;
    StreamCheck& operator=(const StreamCheck&) = delete;

    bool Done() const { return state_->done.load(std::memory_order_acquire); }
    // Meaningful once done: whether the stream opened.
    bool Opened() const { return state_->opened.load(std::memory_order_acquire); }

    struct State {
        std::atomic<bool> done{false};
        std::atomic<bool> opened{false};
        std::atomic<bool> cancel{false};
    };

  private:
    std::shared_ptr<State> state_;
    std::thread worker_;
    [[maybe_unused]] int fetchId_ = 0;  // the browser build's transfer (unused on the desktop)
};

}  // namespace zv
