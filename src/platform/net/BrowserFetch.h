#pragma once
// The browser's Fetch API for the net module (internal header, browser build only): one GET
// whose answer arrives as callbacks on the main thread, between frames. Downloads and stream
// checks build on it; nothing here blocks.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace zv::net_detail {

enum class FetchEnd {
    Done,     // the whole body arrived
    Network,  // no answer, refused, dropped, timed out (text says which)
    Stopped,  // a callback asked to stop, or Cancel
};

class FetchHandler {
  public:
    virtual ~FetchHandler() = default;
    // The final answer's status and length (-1: not said). False stops the transfer.
    virtual bool OnHeaders(long status, std::int64_t length) = 0;
    // False stops the transfer.
    virtual bool OnChunk(const std::uint8_t* data, std::size_t size) = 0;
    // Last call, exactly once.
    virtual void OnEnd(FetchEnd end, const std::string& text) = 0;
};

// Time limits, as the desktop's downloads have them (DownloadOptions). Zero turns one off.
struct FetchLimits {
    // Until the answer's headers arrive.
    std::chrono::milliseconds connect{0};
    // Since the last byte (or the start).
    std::chrono::milliseconds stall{0};
    // Fewer than lowSpeedBytesPerSecond over a whole lowSpeedTime.
    std::uint64_t lowSpeedBytesPerSecond = 0;
    std::chrono::milliseconds lowSpeedTime{0};
    // deadlineBase plus the size (declared, else sizeIfUndeclared) at deadlineBytesPerSecond.
    std::chrono::milliseconds deadlineBase{0};
    std::uint64_t deadlineBytesPerSecond = 0;
    std::uint64_t sizeIfUndeclared = 0;
};

// Starts the GET; the handler is kept until its OnEnd. Returns an id for CancelFetch.
int StartFetch(const std::string& url, const FetchLimits& limits,
               std::shared_ptr<FetchHandler> handler);
// "http", "https", "file"... lower case; empty when the text does not start with a scheme.
std::string SchemeOf(const std::string& url);

// Aborts a running transfer: its OnEnd (Stopped) comes later, from the browser. Never blocks.
void CancelFetch(int id);

}  // namespace zv::net_detail
