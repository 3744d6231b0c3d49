/*
 * Serves files and in-memory bodies over HTTP or HTTPS on the loopback address and misbehaves on
 * request. Start binds a free port and runs the listener on its own thread; the library then calls
 * Handle for GET requests, which picks a fault and a body under a lock and sets up a provider that
 * sends the bytes piece by piece. Tests may change bodies and faults while the server runs, and a
 * change counts from the next request. Stop wakes sleeping answers before it joins the thread. Two
 * helpers supply addresses that refuse a connection or leave it unanswered.
 */
#include "TestHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <fstream>
#include <stdexcept>

namespace zv::test {

// ---------------------------------------------------------------- certificate

namespace {

// The memory belongs to the BIO, so the text is copied out before the caller frees it.
std::string BioText(BIO* bio) {
    char* data = nullptr;
    const long len = BIO_get_mem_data(bio, &data);
    return std::string(data, static_cast<size_t>(len));
}

}  // namespace

// Makes a self-signed certificate for the loopback address with a fresh P-256 key. Subject and
// issuer are the same name and the certificate is signed with its own key, so a client that is
// given it as a trust root can verify the server.
TestCertificate TestCertificate::Generate() {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    if (key == nullptr || cert == nullptr) throw std::runtime_error("OpenSSL: out of memory");
    // Versions count from zero, so 2 means X.509 v3, which the extensions below require.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::time(nullptr)));
    // Valid from an hour ago, so small clock differences do not matter, until a week from now.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 7 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    X509_set_issuer_name(cert, name);

    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate stands as both issuer and subject, in line with its being self-signed.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    // Clients match the address they connect to against the alternative names, so both the IP and
    // localhost are listed.
    const std::pair<int, const char*> extensions[] = {
        {NID_basic_constraints, "critical,CA:TRUE"},
        {NID_subject_alt_name, "IP:127.0.0.1,DNS:localhost"},
    };
    for (const auto& [nid, value] : extensions) {
        X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
        // Adding makes a copy, which is why the extension is freed right after. The -1 appends it
        // at the end.
        X509_add_ext(cert, ext, -1);
        X509_EXTENSION_free(ext);
    }
    // Signing comes last because the signature covers all the fields set above; a later change
    // would make it invalid.
    X509_sign(cert, key, EVP_sha256());

    TestCertificate out;
    BIO* certBio = BIO_new(BIO_s_mem());
    PEM_write_bio_X509(certBio, cert);
    out.certPem_ = BioText(certBio);
    BIO_free(certBio);
    BIO* keyBio = BIO_new(BIO_s_mem());
    // No cipher and no password: the key is written as plain PEM, which the server constructor
    // reads back without a prompt.
    PEM_write_bio_PrivateKey(keyBio, key, nullptr, nullptr, 0, nullptr, nullptr);
    out.keyPem_ = BioText(keyBio);
    BIO_free(keyBio);
    X509_free(cert);
    EVP_PKEY_free(key);
    return out;
}

std::string TestCertificate::WriteCert(const std::filesystem::path& dir) const {
    const auto path = dir / "test-cert.pem";
    std::ofstream(path, std::ios::binary) << certPem_;
    return path.string();
}

// ---------------------------------------------------------------- server

namespace {

// The largest piece that most providers below send in one call.
constexpr size_t kChunk = 64 * 1024;

// Where one answer's bytes come from: memory or a file read piecewise (big bench files never
// sit in memory whole).
struct Body {
    // Shared pointers, because the answer is sent after Handle has returned: a provider keeps its
    // body alive even when Serve replaces it meanwhile.
    std::shared_ptr<const std::string> memory;
    std::shared_ptr<std::ifstream> file;
    size_t size = 0;

    // Copies n bytes from the offset into buf. Memory is cut at its end without an error, whereas
    // a file that yields fewer than n bytes returns false, which ends the answer.
    bool Read(size_t offset, size_t n, std::string& buf) const {
        if (memory) {
            buf.assign(*memory, offset, n);
            return true;
        }
        buf.resize(n);
        file->seekg(static_cast<std::streamoff>(offset));
        file->read(buf.data(), static_cast<std::streamsize>(n));
        return file->gcount() == static_cast<std::streamsize>(n);
    }
};

}  // namespace

// State shared by the test's thread and the server's workers. `mutex` guards the bodies, faults
// and hit counts; `stopMutex` guards the stop flag and the release counter. With separate locks,
// answers that wait do not touch the one that new requests need.
struct TestHttpServer::Impl {
    std::unique_ptr<httplib::Server> server;
    mutable std::mutex mutex;
    std::map<std::string, std::shared_ptr<const std::string>> memory;
    std::filesystem::path root;
    std::map<std::string, FaultSpec> faults;
    // Applies to paths that have no fault of their own.
    FaultSpec mode;
    std::map<std::string, int> hits;

    std::mutex stopMutex;
    std::condition_variable stopCv;
    bool stopping = false;
    unsigned releases = 0;

    // A stall mid-body: sleeps until the time is up or ReleaseStalls; false if the server
    // stops first.
    bool Stall(double seconds) {
        std::unique_lock lock(stopMutex);
        // A counter instead of a flag: a stall ends when the number differs from the one it began
        // with, so a release frees those waiting now and does not cancel later stalls.
        const unsigned seen = releases;
        stopCv.wait_for(lock, std::chrono::duration<double>(seconds),
                        [&] { return stopping || releases != seen; });
        return !stopping;
    }

    // Sleeps, unless the server stops first; false then.
    bool Sleep(double seconds) {
        std::unique_lock lock(stopMutex);
        // wait_for returns the predicate's value, true when stopping, hence the negation.
        // ReleaseStalls does not cut this sleep short.
        return !stopCv.wait_for(lock, std::chrono::duration<double>(seconds),
                                [this] { return stopping; });
    }

    bool Stopping() {
        std::lock_guard lock(stopMutex);
        return stopping;
    }

    // The caller must hold `mutex`. Bodies in memory win over files of the same path, so a test
    // can replace one file of a served folder.
    bool FindBody(const std::string& path, Body& body) const {
        if (auto it = memory.find(path); it != memory.end()) {
            body.memory = it->second;
            body.size = it->second->size();
            return true;
        }
        if (root.empty() || path.find("..") != std::string::npos) return false;
        // The leading slash is cut off; joined with it, the path would count as absolute and
        // replace the root.
        const auto file = root / path.substr(1);
        std::error_code ec;
        if (!std::filesystem::is_regular_file(file, ec)) return false;
        body.file = std::make_shared<std::ifstream>(file, std::ios::binary);
        body.size = static_cast<size_t>(std::filesystem::file_size(file, ec));
        return body.file->good();
    }

    void Handle(const httplib::Request& req, httplib::Response& res);
};

// Works in two rounds. The first switch settles answers that need no body, so a fault like
// NotFound or Endless works even for a path that does not exist. Then a missing body gives 404,
// and the second switch sends the body whole or spoiled.
void TestHttpServer::Impl::Handle(const httplib::Request& req, httplib::Response& res) {
    FaultSpec fault;
    Body body;
    bool found = false;
    {
        // The lock covers just the lookup. Fault and body are copied out, so slow answers do not
        // hold up other requests or the test.
        std::lock_guard lock(mutex);
        // Counted before anything can go wrong, so failed and unknown requests are included.
        ++hits[req.path];
        auto it = faults.find(req.path);
        fault = it != faults.end() ? it->second : mode;
        found = FindBody(req.path, body);
    }
    const char* type = "application/octet-stream";
    switch (fault.kind) {
        case Fault::Endless: {
            // Needs no body: the same chunk again and again until the client hangs up.
            auto chunk = std::make_shared<const std::string>(kChunk, 'z');
            auto more = [this, chunk](size_t, httplib::DataSink& sink) {
                return !Stopping() && sink.write(chunk->data(), chunk->size());
            };
            // A byte count announces that length to the client; without one the answer is chunked
            // and its length stays open.
            if (fault.bytes > 0)
                res.set_content_provider(fault.bytes, type,
                                         [more](size_t offset, size_t, httplib::DataSink& sink) {
                                             return more(offset, sink);
                                         });
            else
                res.set_chunked_content_provider(type, more);
            return;
        }
        case Fault::NotFound:
            res.status = 404;
            res.set_content("not found\n", "text/plain");
            return;
        case Fault::ServerError:
            res.status = 500;
            res.set_content("server error\n", "text/plain");
            return;
        case Fault::Redirect:
            res.set_redirect(fault.location, 302);
            return;
        case Fault::StallBeforeHeaders:
            // Nothing has been sent at this point, so the client waits without even a status line.
            // After the sleep the request goes on to a normal answer.
            if (!Sleep(fault.seconds)) {
                res.status = 503;
                return;
            }
            break;
        default:
            break;
    }
    if (!found) {
        res.status = 404;
        res.set_content("not found\n", "text/plain");
        return;
    }

    const size_t size = body.size;
    // One buffer per answer, reused by its successive pieces and kept alive by the provider.
    auto buf = std::make_shared<std::string>();
    switch (fault.kind) {
        case Fault::Throttle: {
            // At least 1, so that a rate of zero cannot divide by zero below.
            const double rate = static_cast<double>(std::max<size_t>(fault.bytes, 1));
            // About a twentieth of a second's worth: 500000 bytes a second go out in pieces of
            // 25000, and 100 in pieces of 5. Small rates would round to 0, which never advances,
            // hence the minimum of 1.
            const size_t chunk = std::max<size_t>(1, fault.bytes / 20);
            const auto start = std::chrono::steady_clock::now();
            res.set_content_provider(
                size, type,
                [this, body, buf, rate, chunk, start](size_t offset, size_t length,
                                                      httplib::DataSink& sink) {
                    // Pace by the clock: byte offset+n may leave at start + (offset+n)/rate.
                    const size_t n = std::min(length, chunk);
                    // Worked out from what was already sent: at 500000 bytes a second, offset
                    // 250000 is due 0.5 s after the start, and the first piece goes at once.
                    // Measuring from the start keeps small delays from adding up.
                    const auto due =
                        start +
                        std::chrono::duration_cast<std::chrono::nanoseconds>(
                            std::chrono::duration<double>(static_cast<double>(offset) / rate));
                    const double wait =
                        std::chrono::duration<double>(due - std::chrono::steady_clock::now())
                            .count();
                    // A piece that is late has a negative wait and leaves immediately.
                    if (wait > 0 && !Sleep(wait)) return false;
                    return body.Read(offset, n, *buf) && sink.write(buf->data(), n);
                });
            return;
        }
        case Fault::StallMidBody: {
            // Shared between calls of the provider, so the pause happens once and the rest of the
            // body follows it.
            auto stalled = std::make_shared<bool>(false);
            const size_t cut = std::min(fault.bytes, size);
            const double seconds = fault.seconds;
            res.set_content_provider(size, type,
                                     [this, body, buf, stalled, cut, seconds](
                                         size_t offset, size_t length, httplib::DataSink& sink) {
                                         if (offset >= cut && !*stalled) {
                                             *stalled = true;
                                             if (!Stall(seconds)) return false;
                                         }
                                         size_t n = std::min(length, kChunk);
                                         // Ends a piece exactly at the cut: with a cut of 2000 the
                                         // first piece is 2000 bytes, and the next call, at offset
                                         // 2000, stalls.
                                         if (offset < cut) n = std::min(n, cut - offset);
                                         return body.Read(offset, n, *buf) &&
                                                sink.write(buf->data(), n);
                                     });
            return;
        }
        case Fault::Truncate: {
            // The full size is still announced, so the client can tell that bytes are missing when
            // the connection ends at the cut.
            const size_t cut = std::min(fault.bytes, size);
            res.set_content_provider(
                size, type,
                [body, buf, cut](size_t offset, size_t length, httplib::DataSink& sink) {
                    if (offset >= cut) return false;  // hang up early
                    const size_t n = std::min({length, kChunk, cut - offset});
                    return body.Read(offset, n, *buf) && sink.write(buf->data(), n);
                });
            return;
        }
        case Fault::LyingLength: {
            // For a body of 300000 bytes, an extra of 5000 announces 305000 and -5000 announces
            // 295000; it never goes below zero.
            const long claimed = std::max<long>(0, static_cast<long>(size) + fault.extra);
            res.set_content_provider(
                static_cast<size_t>(claimed), type,
                [body, buf, size](size_t offset, size_t length, httplib::DataSink& sink) {
                    if (offset >= size) return false;  // promised more than there is
                    size_t n = std::min({length, kChunk, size - offset});
                    // When too little was announced, the last piece carries the surplus. With
                    // 300000 bytes and 295000 announced, the call at offset 262144 is asked for
                    // 32856 but sends the remaining 37856, which is 5000 more than promised.
                    if (length <= kChunk && size - offset > length) n = size - offset;  // more
                    return body.Read(offset, n, *buf) && sink.write(buf->data(), n);
                });
            return;
        }
        case Fault::DropMidBody: {
            const size_t cut = fault.bytes;
            res.set_chunked_content_provider(
                type, [body, buf, cut, size](size_t offset, httplib::DataSink& sink) {
                    // A chunked answer names no length, so the missing final chunk is what shows
                    // the client that it was cut off. This holds even when the cut lies past the
                    // end of the body.
                    if (offset >= cut || offset >= size) return false;  // no final chunk
                    const size_t n = std::min({kChunk, cut - offset, size - offset});
                    return body.Read(offset, n, *buf) && sink.write(buf->data(), n);
                });
            return;
        }
        default:
            res.set_content_provider(
                size, type, [body, buf](size_t offset, size_t length, httplib::DataSink& sink) {
                    const size_t n = std::min(length, kChunk);
                    return body.Read(offset, n, *buf) && sink.write(buf->data(), n);
                });
            return;
    }
}

TestHttpServer::TestHttpServer() : impl_(std::make_unique<Impl>()) {
    impl_->server = std::make_unique<httplib::Server>();
}

// Parses the PEM texts back into OpenSSL objects. The memory BIOs read the certificate's strings
// in place, so those must live until the parsing is done.
TestHttpServer::TestHttpServer(const TestCertificate& certificate)
    : impl_(std::make_unique<Impl>()), https_(true) {
    BIO* certBio = BIO_new_mem_buf(certificate.CertPem().data(),
                                   static_cast<int>(certificate.CertPem().size()));
    BIO* keyBio =
        BIO_new_mem_buf(certificate.KeyPem().data(), static_cast<int>(certificate.KeyPem().size()));
    X509* cert = PEM_read_bio_X509(certBio, nullptr, nullptr, nullptr);
    EVP_PKEY* key = PEM_read_bio_PrivateKey(keyBio, nullptr, nullptr, nullptr);
    // The TLS context takes its own references.
    impl_->server = std::make_unique<httplib::SSLServer>(cert, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    BIO_free(certBio);
    BIO_free(keyBio);
}

TestHttpServer::~TestHttpServer() {
    Stop();
}

bool TestHttpServer::Start() {
    auto& server = *impl_->server;
    // False, for example, when the TLS server could not use its certificate.
    if (!server.is_valid()) return false;
    server.set_keep_alive_timeout(1);
    server.set_read_timeout(5);
    server.set_write_timeout(5);
    server.Get(".*", [this](const httplib::Request& req, httplib::Response& res) {
        impl_->Handle(req, res);
    });
    // Binding happens here rather than on the thread, so the port is known to BaseUrl when Start
    // returns.
    port_ = server.bind_to_any_port("127.0.0.1");
    if (port_ <= 0) return false;
    // The thread uses the server by reference; the server lives in impl_, and Stop joins the
    // thread before that is destroyed.
    thread_ = std::thread([&server] { server.listen_after_bind(); });
    // Stop only reaches a server that is already listening: one stopped sooner would go on
    // to block in accept for good, and so would the join in Stop.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!server.is_running() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return server.is_running();
}

void TestHttpServer::Stop() {
    {
        std::lock_guard lock(impl_->stopMutex);
        // Set under the lock, so a waiting answer cannot check the flag, miss the change and then
        // sleep through the notification.
        impl_->stopping = true;
    }
    // Wakes stalled and throttled answers; otherwise the join below could last as long as their
    // pause.
    impl_->stopCv.notify_all();
    impl_->server->stop();
    // Joining is skipped when there is no thread, so Stop works without a Start and again from the
    // destructor.
    if (thread_.joinable()) thread_.join();
}

std::string TestHttpServer::BaseUrl() const {
    return std::string(https_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(port_);
}

std::string TestHttpServer::Url(const std::string& path) const {
    return BaseUrl() + path;
}

void TestHttpServer::Serve(const std::string& path, std::string body) {
    std::lock_guard lock(impl_->mutex);
    // Puts in a new string instead of changing the old one, so an answer already on its way
    // finishes with the old body.
    impl_->memory[path] = std::make_shared<const std::string>(std::move(body));
}

void TestHttpServer::ServeFolder(const std::filesystem::path& root) {
    std::lock_guard lock(impl_->mutex);
    impl_->root = root;
}

void TestHttpServer::SetFault(const std::string& path, FaultSpec fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->faults[path] = std::move(fault);
}

void TestHttpServer::SetMode(FaultSpec fault) {
    std::lock_guard lock(impl_->mutex);
    impl_->mode = std::move(fault);
}

void TestHttpServer::ReleaseStalls() {
    {
        std::lock_guard lock(impl_->stopMutex);
        ++impl_->releases;
    }
    impl_->stopCv.notify_all();
}

void TestHttpServer::ClearFaults() {
    std::lock_guard lock(impl_->mutex);
    // Bodies, the folder and the hit counts stay as they are.
    impl_->faults.clear();
    impl_->mode = {};
}

int TestHttpServer::Hits(const std::string& path) const {
    std::lock_guard lock(impl_->mutex);
    auto it = impl_->hits.find(path);
    // A path that was never asked for gives 0 and is not added to the map.
    return it != impl_->hits.end() ? it->second : 0;
}

std::string TestHttpServer::RefusedUrl(const std::string& path) {
    // A port bound for the whole process but never listened on: connecting is refused, and no
    // other test running at the same time can be handed the port and answer on it.
    static const int port = [] {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Port 0 lets the kernel pick a free one, which getsockname then reads back.
        addr.sin_port = 0;
        socklen_t len = sizeof(addr);
        if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
            return static_cast<int>(ntohs(addr.sin_port));  // fd stays open on purpose
        if (fd >= 0) ::close(fd);
        // If no port could be reserved, port 1 is used instead.
        return 1;
    }();
    return "http://127.0.0.1:" + std::to_string(port) + path;
}

// Makes a port where connection attempts hang instead of being refused: it listens but never
// accepts, and fills its own queue. If the set-up fails, it returns before the port is stored.
UnansweredPort::UnansweredPort() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) != 0 ||
        ::listen(listener_, 0) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        return;
    }
    port_ = ntohs(addr.sin_port);
    // Nobody accepts: a few connections fill the queue, after which the kernel drops new SYNs.
    for (int i = 0; i < 3; ++i) {
        // Non-blocking, because a connect that finds the queue full would otherwise hang here
        // itself.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        if (fd < 0) continue;
        (void)::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr));
        // Kept open until the destructor, so that these connections go on occupying the queue.
        fillers_.push_back(fd);
    }
    // Gives the kernel time to complete the connections before a test relies on the full queue.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
}

UnansweredPort::~UnansweredPort() {
    for (int fd : fillers_) ::close(fd);
    if (listener_ >= 0) ::close(listener_);
}

std::string UnansweredPort::Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

}  // namespace zv::test
