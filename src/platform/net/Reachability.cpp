/*
 * Decides whether a URL can be reached, either by a bare TCP connect or by a GET that runs only
 * until its first headers or bytes settle the matter. Both ways turn away unknown schemes, and
 * http(s) while offline is forced, before a transfer is set up; file URLs pass that switch.
 * StreamCheck runs the same GET loop as OpenStream on its own thread. The two threads share one
 * block of atomics: cancel goes in, opened and then done come out.
 */
#include "platform/net/Reachability.h"

#include <algorithm>
#include <atomic>
#include <system_error>

#include "platform/base/IoActivity.h"
#include "platform/base/Log.h"
#include "platform/net/CurlSession.h"

namespace zv {

namespace {

// Looked at once, before a check begins: switching it on does not stop one already running.
std::atomic<bool> gForceOffline{false};

bool IsNetworkScheme(const std::string& scheme) {
    return scheme == "http" || scheme == "https";
}

// At least 1, because libcurl takes 0 as its own default for the connect limit and as no limit at
// all for the whole transfer.
long Millis(std::chrono::milliseconds ms) {
    return static_cast<long>(std::max<long long>(1, ms.count()));
}

// "http://host:port/" of url, so that a plain TCP connect can be tried whatever the scheme.
std::string ConnectTarget(const std::string& url) {
    CURLU* u = curl_url();
    std::string target;
    if (curl_url_set(u, CURLUPART_URL, url.c_str(), 0) == CURLUE_OK) {
        char* host = nullptr;
        char* port = nullptr;
        if (curl_url_get(u, CURLUPART_HOST, &host, 0) == CURLUE_OK &&
            curl_url_get(u, CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK) {
            target = std::string("http://") + host + ":" + port + "/";
        }
        // Freed on both paths, since the host may have been read when the port was not; curl_free
        // accepts null.
        curl_free(host);
        curl_free(port);
    }
    curl_url_cleanup(u);
    return target;
}

struct StreamProbe {
    CURL* easy = nullptr;
    bool opened = false;
};

// libcurl calls this once per header line. Returning less than len aborts the transfer with a
// write error, so a good answer is remembered in opened, not in the transfer's result.
size_t ProbeHeader(char* data, size_t size, size_t count, void* user) {
    auto& probe = *static_cast<StreamProbe*>(user);
    const size_t len = size * count;
    // The blank line closes one answer's headers; a redirect is followed, anything else decides.
    if (len <= 2 && (len == 0 || data[0] == '\r' || data[0] == '\n')) {
        long code = 0;
        curl_easy_getinfo(probe.easy, CURLINFO_RESPONSE_CODE, &code);
        if (code >= 300 && code < 400) return len;
        if (code >= 200 && code < 300) probe.opened = true;
        return 0;  // done either way: stop here instead of reading the body
    }
    return len;
}

size_t ProbeBody(char* /*data*/, size_t /*size*/, size_t /*count*/, void* user) {
    // Only file URLs get here: their first bytes are the stream opening.
    static_cast<StreamProbe*>(user)->opened = true;
    return 0;
}

}  // namespace

void SetForceOffline(bool offline) {
    gForceOffline.store(offline);
}
bool IsForcedOffline() {
    return gForceOffline.load();
}

bool CanReach(const std::string& url, std::chrono::milliseconds timeout) {
    const std::string scheme = net_detail::SchemeOf(url);
    if (scheme == "file") return true;
    if (!IsNetworkScheme(scheme) || IsForcedOffline()) return false;
    const std::string target = ConnectTarget(url);
    if (target.empty()) return false;

    IoGuard io;
    net_detail::EnsureCurl();
    CURL* easy = curl_easy_init();
    if (easy == nullptr) return false;
    net_detail::ApplyCommonOptions(easy, target, 0);
    // Stops once connected and sends no request. With the http target there is no TLS handshake
    // either, so a server with an expired certificate still counts as reachable.
    curl_easy_setopt(easy, CURLOPT_CONNECT_ONLY, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, Millis(timeout));
    // This limit includes the connect phase, so the two do not add up: 1500 ms is the whole wait.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, Millis(timeout));
    const CURLcode result = curl_easy_perform(easy);
    curl_easy_cleanup(easy);
    return result == CURLE_OK;
}

namespace {

// OpenStream's work; a set cancel flag ends it within one poll step.
bool OpenStreamUntil(const std::string& url, std::chrono::milliseconds timeout,
                     const std::atomic<bool>* cancel) {
    const std::string scheme = net_detail::SchemeOf(url);
    if (scheme != "file" && (!IsNetworkScheme(scheme) || IsForcedOffline())) return false;

    IoGuard io;
    net_detail::EnsureCurl();
    StreamProbe probe;
    probe.easy = curl_easy_init();
    CURLM* multi = curl_multi_init();
    if (probe.easy == nullptr || multi == nullptr) {
        if (probe.easy != nullptr) curl_easy_cleanup(probe.easy);
        if (multi != nullptr) curl_multi_cleanup(multi);
        return false;
    }
    CURL* easy = probe.easy;
    net_detail::ApplyCommonOptions(easy, url, 8);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &ProbeHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &probe);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &ProbeBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &probe);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, Millis(timeout));
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, Millis(timeout));
    curl_multi_add_handle(multi, easy);

    // Stays as it is when the cancel flag breaks the loop, and then supplies the log's reason.
    CURLcode result = CURLE_ABORTED_BY_CALLBACK;
    int running = 1;
    while (true) {
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi, &queued))
                if (msg->msg == CURLMSG_DONE) result = msg->data.result;
            break;
        }
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed)) break;
        // Setting the flag does not wake this wait, so a cancel can take up to 50 ms to be
        // noticed.
        curl_multi_poll(multi, nullptr, 0, 50, nullptr);
    }
    // Must be read while the easy handle still exists; that handle then leaves the multi before
    // either is cleaned up.
    long code = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &code);
    curl_multi_remove_handle(multi, easy);
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
    // An empty file or an empty 2xx answer completes without a callback deciding.
    const bool opened =
        probe.opened || (result == CURLE_OK && (code == 0 || (code >= 200 && code < 300)));
    if (!opened) Log::Info("stream did not open: " + url + " (" + curl_easy_strerror(result) + ")");
    return opened;
}

}  // namespace

bool OpenStream(const std::string& url, std::chrono::milliseconds timeout) {
    return OpenStreamUntil(url, timeout, nullptr);
}

StreamCheck::StreamCheck(const std::string& url, std::chrono::milliseconds timeout)
    : state_(std::make_shared<State>()) {
    // The state is shared so that the worker never outlives what it writes to.
    auto run = [state = state_, url, timeout] {
        // Stored before done, so whoever sees done set also reads the final opened.
        state->opened.store(OpenStreamUntil(url, timeout, &state->cancel),
                            std::memory_order_release);
        state->done.store(true, std::memory_order_release);
    };
    try {
        worker_ = std::thread(run);
    } catch (const std::system_error& e) {
        Log::Warning(std::string("connection check could not start: ") + e.what());
        // Without a worker nobody else would set done, and a caller polling for it would wait for
        // ever; opened stays false.
        state_->done.store(true, std::memory_order_release);
    }
}

StreamCheck::~StreamCheck() {
    // Set before the join, which could otherwise last for the rest of the timeout.
    state_->cancel.store(true, std::memory_order_relaxed);
    if (worker_.joinable()) worker_.join();
}

}  // namespace zv
