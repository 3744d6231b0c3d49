// Reachability in the browser: the browser's own idea of being online for a quick answer, and a
// Fetch that stops at the answer's headers for the stream check.
#include <emscripten.h>

#include <atomic>

#include "platform/base/IoActivity.h"
#include "platform/base/Log.h"
#include "platform/net/BrowserFetch.h"
#include "platform/net/Reachability.h"

EM_JS(int, zv_browser_online, (),
      { return (typeof navigator == "undefined" || navigator.onLine != false) ? 1 : 0; });

namespace zv {

namespace {

std::atomic<bool> gForceOffline{false};

bool IsNetworkScheme(const std::string& scheme) {
    return scheme == "http" || scheme == "https";
}

// Stops at the headers: a 2xx answer opened the stream.
struct Probe : net_detail::FetchHandler {
    std::shared_ptr<StreamCheck::State> state;
    std::string url;
    bool opened = false;
    explicit Probe(std::shared_ptr<StreamCheck::State> s, std::string u)
        : state(std::move(s)), url(std::move(u)) {}
    bool OnHeaders(long status, std::int64_t) override {
        opened = status >= 200 && status < 300;
        return false;
    }
    bool OnChunk(const std::uint8_t*, std::size_t) override { return false; }
    void OnEnd(net_detail::FetchEnd, const std::string& text) override {
        if (!opened) Log::Info("stream did not open: " + url + " (" + text + ")");
        IoActivity::End();
        state->opened.store(opened, std::memory_order_release);
        state->done.store(true, std::memory_order_release);
    }
};

}  // namespace

void SetForceOffline(bool offline) {
    gForceOffline.store(offline);
}
bool IsForcedOffline() {
    return gForceOffline.load();
}

bool CanReach(const std::string& url, std::chrono::milliseconds) {
    const std::string scheme = net_detail::SchemeOf(url);
    if (scheme == "file") return true;
    if (!IsNetworkScheme(scheme) || IsForcedOffline()) return false;
    return zv_browser_online() != 0;
}

bool OpenStream(const std::string& url, std::chrono::milliseconds) {
    // A page cannot wait for an answer; the quick answer is all there is here.
    return CanReach(url);
}

StreamCheck::StreamCheck(const std::string& url, std::chrono::milliseconds timeout)
    : state_(std::make_shared<State>()) {
    const std::string scheme = net_detail::SchemeOf(url);
    if (scheme == "file" || !IsNetworkScheme(scheme) || IsForcedOffline() || !zv_browser_online()) {
        state_->opened.store(scheme == "file", std::memory_order_release);
        state_->done.store(true, std::memory_order_release);
        return;
    }
    IoActivity::Begin();
    net_detail::FetchLimits limits;
    limits.connect = timeout;
    limits.stall = timeout;
    fetchId_ = net_detail::StartFetch(url, limits, std::make_shared<Probe>(state_, url));
}

StreamCheck::~StreamCheck() {
    state_->cancel.store(true, std::memory_order_relaxed);
    if (fetchId_ && !Done()) net_detail::CancelFetch(fetchId_);
}

}  // namespace zv
