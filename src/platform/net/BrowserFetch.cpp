/*
 * Runs GET requests through the browser's fetch and feeds the results to C++ handlers. StartFetch
 * files the handler under a new id and starts the JS side, which calls back through the exported C
 * functions with that id: headers, then chunks, then one end. Two tables are keyed by the id, the
 * handler map here and Module.zvFetches in JS, and finish clears both. The map and the id counter
 * have no lock, so all of this must stay on one thread.
 */
#include "platform/net/BrowserFetch.h"

#include <emscripten.h>

#include <cctype>
#include <map>

namespace zv::net_detail {

namespace {

std::map<int, std::shared_ptr<FetchHandler>>& Handlers() {
    static std::map<int, std::shared_ptr<FetchHandler>> handlers;
    return handlers;
}

// The pointer is borrowed from the map. An unknown or ended id gives null, which the callbacks
// below turn into 0, the answer that makes the JS side stop.
FetchHandler* Find(int id) {
    auto it = Handlers().find(id);
    return it == Handlers().end() ? nullptr : it->second.get();
}

}  // namespace

}  // namespace zv::net_detail

extern "C" {

// The length comes as a double because that is what a JS number is; it is exact up to 2^53, and -1
// passes through unchanged.
EMSCRIPTEN_KEEPALIVE int zv_fetch_on_headers(int id, double status, double length) {
    auto* h = zv::net_detail::Find(id);
    return h && h->OnHeaders(static_cast<long>(status), static_cast<std::int64_t>(length)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE int zv_fetch_on_chunk(int id, const std::uint8_t* data, int size) {
    auto* h = zv::net_detail::Find(id);
    return h && h->OnChunk(data, static_cast<std::size_t>(size)) ? 1 : 0;
}

EMSCRIPTEN_KEEPALIVE void zv_fetch_on_end(int id, int end, const char* text) {
    auto& handlers = zv::net_detail::Handlers();
    auto it = handlers.find(id);
    if (it == handlers.end()) return;
    // The local copy keeps the handler alive through OnEnd once its map entry is gone. Erasing
    // first also means OnEnd may start another fetch without disturbing this iterator.
    auto handler = it->second;
    handlers.erase(it);
    handler->OnEnd(static_cast<zv::net_detail::FetchEnd>(end), text ? text : "");
}

}  // extern "C"

// (EM_JS bodies pass through the C preprocessor, which splits === and !==: only == and != here.)
// The transfer in JS: fetch with an AbortController, the body read chunk by chunk into wasm
// memory, and a timer for the time limits (the browser has none of them). limits: connect,
// stall, low speed (bytes/s, window), deadline (base, bytes/s, size when undeclared), in ms and
// bytes. End codes as FetchEnd: 0 done, 1 network, 2 stopped.
EM_JS(void, zv_fetch_start, (int id, const char* urlPtr, const double* limits), {
    var url = UTF8ToString(urlPtr);
    var L = [];
    for (var i = 0; i < 7; i++) L.push(HEAPF64[(limits >> 3) + i]);
    var connectMs = L[0], stallMs = L[1], lowBps = L[2], lowMs = L[3];
    var deadlineBase = L[4], deadlineBps = L[5], sizeIfUndeclared = L[6];
    var fetches = Module.zvFetches || (Module.zvFetches = {});
    var ctl = new AbortController();
    var now0 = Date.now();
    var t = {
        ctl : ctl,
        last : now0,
        start : now0,
        headers : false,
        over : false,
        why : "",
        bytes : 0,
        windowStart : now0,
        windowBytes : 0,
        length : -1
    };
    fetches[id] = t;
    var finish = function(end, text) {
        // An abort makes a pending read fail, so finish can be reached a second time through
        // failed; the flag lets the first outcome stand.
        if (t.over) return;
        t.over = true;
        clearInterval(t.timer);
        delete fetches[id];
        // lengthBytesUTF8 leaves out the terminating zero, hence the + 1. The text lives until
        // _free below, and the C++ side copies it into a string before then.
        var n = lengthBytesUTF8(text) + 1;
        var p = _malloc(n);
        stringToUTF8(text, p, n);
        Module._zv_fetch_on_end(id, end, p);
        _free(p);
    };
    var stop = function(why) {
        // The reason must be set before the abort, because failed reads it to tell a requested
        // stop from a time limit or a network error.
        t.why = why;
        ctl.abort();
    };
    t.stop = stop;
    t.timer = setInterval(
        function() {
            var now = Date.now();
            // Tested before the stall limit, so when both are equal and no headers have come, the
            // connect text is the one reported.
            if (!t.headers && connectMs > 0 && now - t.start >= connectMs)
                return stop("connect timed out after " + connectMs + " ms");
            if (stallMs > 0 && now - t.last >= stallMs)
                return stop("stalled: no data for " + stallMs + " ms");
            if (lowBps > 0 && lowMs > 0 && now - t.windowStart >= lowMs) {
                var got = t.bytes - t.windowBytes, span = now - t.windowStart;
                // With lowBps 1000 and a span of 2050 ms, at least 2050 bytes are needed: 2000
                // stops the transfer, 2050 opens a new window from now.
                if (got < Math.floor(lowBps * span / 1000))
                    return stop("too slow: " + got + " bytes in " + span + " ms, under " + lowBps +
                                " bytes/s");
                t.windowStart = now;
                t.windowBytes = t.bytes;
            }
            if (deadlineBps > 0) {
                var size = t.length > 0 ? t.length : sizeIfUndeclared;
                var limit = deadlineBase + Math.floor(1000 * size / deadlineBps);
                if (now - t.start >= limit)
                    return stop("took longer than its deadline of " + limit + " ms");
            }
        },
        50);
    var failed = function(e) {
        // Only a cancel or a refusing callback sets "stopped". A time limit leaves its own text in
        // t.why, and with no reason set the browser's error message is used.
        if (t.why == "stopped")
            finish(2, "stopped");
        else
            finish(1, t.why || ("fetch failed: " + (e && e.message ? e.message : e)));
    };
    fetch(url, {signal : ctl.signal, cache : "no-store", redirect : "follow"})
        .then(function(resp) {
            t.headers = true;
            t.last = Date.now();
            var len = resp.headers.get("Content-Length");
            // A missing, empty or non-numeric header becomes -1, while "1024" becomes 1024.
            var length = len == null || len == "" || isNaN(Number(len)) ? -1 : Number(len);
            if (!Module._zv_fetch_on_headers(id, resp.status, length)) {
                stop("stopped");
                // Ending here delivers OnEnd at once instead of waiting for the abort to come
                // back.
                finish(2, "stopped");
                return;
            }
            if (!resp.body) {  // no stream: take the body whole
                return resp.arrayBuffer().then(function(buf) {
                    var bytes = new Uint8Array(buf);
                    var p = _malloc(Math.max(1, bytes.length));
                    HEAPU8.set(bytes, p);
                    var ok = Module._zv_fetch_on_chunk(id, p, bytes.length);
                    _free(p);
                    finish(ok ? 0 : 2, ok ? "" : "stopped");
                });
            }
            var reader = resp.body.getReader();
            var pump = function() {
                return reader.read().then(function(r) {
                    if (r.done) {
                        finish(0, "");
                        return;
                    }
                    t.last = Date.now();
                    var bytes = r.value;
                    t.bytes += bytes.length;
                    // At least one byte is asked for, as _malloc(0) may return null. HEAPU8 must
                    // be read after the allocation, since growing the memory replaces that view.
                    var p = _malloc(Math.max(1, bytes.length));
                    HEAPU8.set(bytes, p);
                    var ok = Module._zv_fetch_on_chunk(id, p, bytes.length);
                    // The chunk is gone once the callback returns, so a handler has to copy what
                    // it wants to keep.
                    _free(p);
                    if (!ok) {
                        stop("stopped");
                        finish(2, "stopped");
                        return;
                    }
                    // The next read starts after the handler has taken this chunk, which keeps
                    // chunks in order. Returning the promise lets a later read error reach failed.
                    return pump();
                });
            };
            return pump();
        })
        .catch(failed);
});

// An ended transfer has already left the table, so cancelling it does nothing.
EM_JS(void, zv_fetch_cancel, (int id), {
    var t = Module.zvFetches && Module.zvFetches[id];
    if (t) t.stop("stopped");
});

namespace zv::net_detail {

int StartFetch(const std::string& url, const FetchLimits& limits,
               std::shared_ptr<FetchHandler> handler) {
    // Ids begin at 1, which leaves 0 free to mean "no transfer" for callers.
    static int next = 1;
    const int id = next++;
    Handlers()[id] = std::move(handler);
    // The order must match L[0] to L[6] in zv_fetch_start. The array may live on the stack because
    // the JS side copies it, and the URL, before returning.
    const double l[7] = {static_cast<double>(limits.connect.count()),
                         static_cast<double>(limits.stall.count()),
                         static_cast<double>(limits.lowSpeedBytesPerSecond),
                         static_cast<double>(limits.lowSpeedTime.count()),
                         static_cast<double>(limits.deadlineBase.count()),
                         static_cast<double>(limits.deadlineBytesPerSecond),
                         static_cast<double>(limits.sizeIfUndeclared)};
    zv_fetch_start(id, url.c_str(), l);
    return id;
}

void CancelFetch(int id) {
    zv_fetch_cancel(id);
}

std::string SchemeOf(const std::string& url) {
    const auto colon = url.find("://");
    if (colon == std::string::npos || colon == 0) return {};
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        const char c = url[i];
        const bool ok = std::isalpha(static_cast<unsigned char>(c)) ||
                        (i > 0 && (std::isdigit(static_cast<unsigned char>(c)) || c == '+' ||
                                   c == '-' || c == '.'));
        if (!ok) return {};
        scheme += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
    return scheme;
}

}  // namespace zv::net_detail
