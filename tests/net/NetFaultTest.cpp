// Faults of a pack server we do not trust, on the real download and connection-test code:
// a slow link, redirects across servers and schemes, untrusted certificates, a slow
// connection test. Lying lengths are in DownloadTest and, end to end, in the start-up tests.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "NetTestUtil.h"
#include "TestHttpServer.h"
#include "platform/base/Log.h"
#include "platform/net/Download.h"
#include "platform/net/Reachability.h"

namespace zv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

DownloadOptions PartFile() {
    DownloadOptions o;
    o.connectTimeout = 2s;
    o.stallTimeout = 2s;
    o.usePartFile = true;
    return o;
}

class NetFaultTest : public testing::Test {
  protected:
    void SetUp() override {
        Log::SetStderr(false);
        blob_ = RandomBytes(150 * 1024, 11);
        server_.Serve("/pack", blob_);
        ASSERT_TRUE(server_.Start());
    }

    std::string blob_;
    TestHttpServer server_;
    ScratchDir dir_;
};

TEST_F(NetFaultTest, ThrottledLinkMovesProgressSteadilyAndCompletes) {
    server_.SetFault("/pack", FaultSpec::Throttle(50 * 1024));
    const std::string path = dir_ / "pack";
    Download d;
    ASSERT_TRUE(d.Start(server_.Url("/pack"), path, PartFile()));
    // Sampled as a 50 Hz frame loop would, with the time of each change.
    std::vector<float> steps;
    std::vector<Clock::time_point> at;
    const auto end = Clock::now() + 30s;
    while (!d.IsDone() && Clock::now() < end) {
        const float p = d.Progress();
        if (steps.empty() || p != steps.back()) {
            steps.push_back(p);
            at.push_back(Clock::now());
        }
        std::this_thread::sleep_for(20ms);
    }
    const DownloadStatus s = d.Status();
    ASSERT_TRUE(s.Succeeded()) << s.errorText;
    EXPECT_TRUE(ReadAll(path) == blob_);
    EXPECT_TRUE(std::is_sorted(steps.begin(), steps.end()));
    EXPECT_GE(steps.size(), 20u) << "the bar should move in many small steps";
    auto longest = Clock::duration::zero();
    for (std::size_t i = 2; i < at.size(); ++i) longest = std::max(longest, at[i] - at[i - 1]);
    EXPECT_LT(longest, 600ms) << "a stall of the bar on a steady link";
}

TEST_F(NetFaultTest, RedirectsAreFollowedABoundedNumberOfTimesAndNeverFromHttpsToHttp) {
    const TestCertificate cert = TestCertificate::Generate();
    TestHttpServer other;
    TestHttpServer secure(cert);
    TestHttpServer secureOther(cert);
    for (TestHttpServer* s : {&other, &secure, &secureOther}) {
        s->Serve("/pack", blob_);
        ASSERT_TRUE(s->Start());
    }
    // A chain that bounces between two plain servers: /hopN takes N redirects to the pack.
    server_.SetFault("/hop1", FaultSpec::RedirectTo(other.Url("/pack")));
    other.SetFault("/hop2", FaultSpec::RedirectTo(server_.Url("/hop1")));
    server_.SetFault("/hop3", FaultSpec::RedirectTo(other.Url("/hop2")));
    other.SetFault("/hop4", FaultSpec::RedirectTo(server_.Url("/hop3")));
    secure.SetFault("/down", FaultSpec::RedirectTo(other.Url("/pack")));
    secure.SetFault("/across", FaultSpec::RedirectTo(secureOther.Url("/pack")));
    const std::string caFile = cert.WriteCert(dir_.Path());

    struct Case {
        const char* name;
        std::string url;
        bool ok;
        TestHttpServer* landing;  // where the pack is fetched, or must not be
    };
    const Case cases[] = {
        {"3 hops", server_.Url("/hop3"), true, &other},
        {"4 hops", other.Url("/hop4"), false, &other},
        {"https to http", secure.Url("/down"), false, &other},
        {"https to https", secure.Url("/across"), true, &secureOther},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = c.landing->Hits("/pack");
        DownloadOptions options = PartFile();
        options.maxRedirects = 3;
        options.caFile = caFile;
        const std::string path = dir_ / "redirected.pack";
        fs::remove(path);
        Download d;
        ASSERT_TRUE(d.Start(c.url, path, options));
        const DownloadStatus s = PollToEnd(d);
        EXPECT_EQ(s.Succeeded(), c.ok) << s.errorText;
        EXPECT_EQ(c.landing->Hits("/pack") - before, c.ok ? 1 : 0);
        if (c.ok) {
            EXPECT_TRUE(ReadAll(path) == blob_);
        } else {
            EXPECT_EQ(s.error, DownloadError::Network);
            EXPECT_FALSE(fs::exists(path));
        }
    }
    // The connection test follows redirects the same way.
    EXPECT_TRUE(OpenStream(server_.Url("/hop3"), 2s));
    EXPECT_FALSE(OpenStream(secure.Url("/down"), 2s));
}

TEST_F(NetFaultTest, ConnectionTestRefusesAnUntrustedCertificate) {
    const TestCertificate cert = TestCertificate::Generate();
    TestHttpServer secure(cert);
    secure.Serve("/", "home");
    ASSERT_TRUE(secure.Start());
    EXPECT_FALSE(OpenStream(secure.Url("/"), 2s));
    EXPECT_EQ(secure.Hits("/"), 0) << "a request went over an unverified connection";
}

TEST_F(NetFaultTest, BackgroundConnectionTestIsBoundedByItsTimeoutAndCancellable) {
    server_.Serve("/slow", "late");
    server_.SetFault("/slow", FaultSpec::StallBeforeHeaders(10.0));

    // Polled like a frame loop: the caller is never blocked while the server dawdles.
    const auto start = Clock::now();
    StreamCheck slow(server_.Url("/slow"), 700ms);
    int polls = 0;
    auto longestPoll = Clock::duration::zero();
    while (!slow.Done() && Clock::now() - start < 10s) {
        const auto t = Clock::now();
        (void)slow.Opened();
        longestPoll = std::max(longestPoll, Clock::now() - t);
        ++polls;
        std::this_thread::sleep_for(20ms);
    }
    const auto elapsed = Clock::now() - start;
    ASSERT_TRUE(slow.Done());
    EXPECT_FALSE(slow.Opened());
    EXPECT_GE(elapsed, 650ms);
    EXPECT_LT(elapsed, 3s);
    EXPECT_GT(polls, 15);
    EXPECT_LT(longestPoll, 10ms);

    StreamCheck good(server_.Url("/pack"), 2s);
    while (!good.Done()) std::this_thread::sleep_for(5ms);
    EXPECT_TRUE(good.Opened());

    // Dropping a check that still waits does not wait for the server.
    const auto dropStart = Clock::now();
    { StreamCheck dropped(server_.Url("/slow"), 5s); }
    EXPECT_LT(Clock::now() - dropStart, 1s);
}

}  // namespace
}  // namespace zv::test
