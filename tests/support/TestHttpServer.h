#pragma once
// A small HTTP(S) server on 127.0.0.1 for tests and benchmarks: serves files from a folder or
// from memory, and misbehaves on request (per path, or for every path) so that download and
// connection code can be tried against the faults real servers and networks produce.
#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
}

namespace zv::test {

enum class Fault {
    None,
    NotFound,            // 404 with a small body
    ServerError,         // 500 with a small body
    DropMidBody,         // chunked body cut after `bytes`, connection closed
    StallBeforeHeaders,  // nothing at all for `seconds`, then the normal answer
    StallMidBody,        // `bytes` sent, then nothing for `seconds`, then the rest
    Truncate,            // correct Content-Length, only `bytes` sent, connection closed
    Throttle,            // the whole body at `bytes` per second
    LyingLength,         // Content-Length claims `extra` more (or fewer) bytes than the body has
    Redirect,            // 302 to `location`
    Endless,             // bytes for ever: chunked, or with a Content-Length of `bytes` if set
};

struct FaultSpec {
    Fault kind = Fault::None;
    double seconds = 0.0;
    std::size_t bytes = 0;
    long extra = 0;
    std::string location;

    static FaultSpec Make(Fault kind, double seconds = 0.0, std::size_t bytes = 0, long extra = 0,
                          std::string location = {}) {
        FaultSpec f;
        f.kind = kind;
        f.seconds = seconds;
        f.bytes = bytes;
        f.extra = extra;
        f.location = std::move(location);
        return f;
    }
    static FaultSpec NotFound() { return Make(Fault::NotFound); }
    static FaultSpec ServerError() { return Make(Fault::ServerError); }
    static FaultSpec DropAfter(std::size_t bytes) { return Make(Fault::DropMidBody, 0, bytes); }
    static FaultSpec StallBeforeHeaders(double seconds) {
        return Make(Fault::StallBeforeHeaders, seconds);
    }
    static FaultSpec StallAfter(std::size_t bytes, double seconds) {
        return Make(Fault::StallMidBody, seconds, bytes);
    }
    static FaultSpec TruncateAfter(std::size_t bytes) { return Make(Fault::Truncate, 0, bytes); }
    static FaultSpec Throttle(std::size_t bytesPerSecond) {
        return Make(Fault::Throttle, 0, bytesPerSecond);
    }
    static FaultSpec LyingLength(long extra) { return Make(Fault::LyingLength, 0, 0, extra); }
    static FaultSpec RedirectTo(std::string url) {
        return Make(Fault::Redirect, 0, 0, 0, std::move(url));
    }
    static FaultSpec Endless(std::size_t declaredLength = 0) {
        return Make(Fault::Endless, 0, declaredLength);
    }
};

// A self-signed certificate for 127.0.0.1 / localhost, made fresh with OpenSSL.
class TestCertificate {
  public:
    static TestCertificate Generate();
    const std::string& CertPem() const { return certPem_; }
    const std::string& KeyPem() const { return keyPem_; }
    // Writes the certificate as PEM (usable as a trusted CA file) and returns its path.
    std::string WriteCert(const std::filesystem::path& dir) const;

  private:
    std::string certPem_;
    std::string keyPem_;
};

class TestHttpServer {
  public:
    // Plain HTTP, or HTTPS with the given certificate.
    TestHttpServer();
    explicit TestHttpServer(const TestCertificate& certificate);
    ~TestHttpServer();
    TestHttpServer(const TestHttpServer&) = delete;
    TestHttpServer& operator=(const TestHttpServer&) = delete;

    // Binds an ephemeral port on 127.0.0.1 and serves on a background thread.
    bool Start();
    // Stops serving; waits cut short. Safe to call twice.
    void Stop();

    // Valid once Start has succeeded.
    int Port() const { return port_; }
    std::string BaseUrl() const;
    std::string Url(const std::string& path) const;  // path starts with '/'

    // Contents: an in-memory body for one path, and/or files under a folder ("/a/b" maps to
    // root/a/b). Memory paths win.
    void Serve(const std::string& path, std::string body);
    void ServeFolder(const std::filesystem::path& root);

    // Faults: for one path, or the mode for every path without its own.
    void SetFault(const std::string& path, FaultSpec fault);
    void SetMode(FaultSpec fault);
    void ClearFaults();
    // Answers stalled mid-body go on at once.
    void ReleaseStalls();

    // Requests seen for a path so far.
    int Hits(const std::string& path) const;

    // A URL on 127.0.0.1 where nothing listens, so connecting is refused.
    static std::string RefusedUrl(const std::string& path = "/");

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int port_ = 0;
    bool https_ = false;
    std::thread thread_;
};

// A port on 127.0.0.1 whose accept queue is full, so new connections hang unanswered: the
// loopback stand-in for a host that drops packets, for connect timeouts.
class UnansweredPort {
  public:
    UnansweredPort();
    ~UnansweredPort();
    UnansweredPort(const UnansweredPort&) = delete;
    UnansweredPort& operator=(const UnansweredPort&) = delete;

    std::string Url(const std::string& path = "/") const;

  private:
    int listener_ = -1;
    int port_ = 0;
    std::vector<int> fillers_;
};

}  // namespace zv::test
