/*
 * Checks two ways of asking whether a URL is usable: CanReach, which is satisfied by a route to
 * the host, and OpenStream, which wants a good answer. Both run through tables of URLs served by a
 * local HTTP server, a refused URL, an unanswered port and files in a scratch folder. The forced
 * offline switch is shared by the tests, so each table row sets it and TearDown clears it. A last
 * test times OpenStream against a stalled page while a second thread samples the IO counter.
 */
#include "platform/net/Reachability.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "NetTestUtil.h"
#include "TestHttpServer.h"
#include "platform/base/IoActivity.h"
#include "platform/base/Log.h"

namespace zv::test {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

class ReachabilityTest : public testing::Test {
  protected:
    void SetUp() override {
        Log::SetStderr(false);
        server_.Serve("/", "home");
        server_.Serve("/empty", "");
        server_.Serve("/stall", "late");
        server_.SetFault("/stall", FaultSpec::StallBeforeHeaders(5.0));
        server_.SetFault("/missing", FaultSpec::NotFound());
        ASSERT_TRUE(server_.Start());
        // Added after Start, unlike the other faults, because the redirect target is itself a URL
        // of the running server.
        server_.SetFault("/go", FaultSpec::RedirectTo(server_.Url("/")));
        WriteAll(dir_ / "file.txt", "on disk");
    }
    // The tables switch offline mode on for some rows; without this a failed or reordered run
    // could leave the next test offline.
    void TearDown() override { SetForceOffline(false); }

    TestHttpServer server_;
    UnansweredPort silent_;
    ScratchDir dir_;
};

TEST_F(ReachabilityTest, CanReachFollowsSchemeRouteAndOfflineSwitch) {
    struct Case {
        std::string url;
        bool offline;
        bool expected;
    };
    // File URLs count as reachable even when the file is absent or offline mode is on; the
    // OpenStream table below expects false for the same absent file.
    const Case cases[] = {
        {server_.Url("/"), false, true},
        {server_.Url("/missing"), false, true},  // a route to the host is enough
        {"http://localhost:" + std::to_string(server_.Port()) + "/", false, true},
        {TestHttpServer::RefusedUrl(), false, false},
        {silent_.Url(), false, false},
        {"file://" + (dir_ / "file.txt"), false, true},
        {"file://" + (dir_ / "absent.txt"), false, true},
        {"file://" + (dir_ / "file.txt"), true, true},
        {server_.Url("/"), true, false},
        {"ftp://127.0.0.1/", false, false},
        {"not a url", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + (c.offline ? " (offline)" : ""));
        SetForceOffline(c.offline);
        const auto start = Clock::now();
        EXPECT_EQ(CanReach(c.url, 500ms), c.expected);
        // Generous against the 500 ms timeout, yet it fails if the silent port holds the call for
        // much longer.
        EXPECT_LT(Clock::now() - start, 3s);
    }
}

TEST_F(ReachabilityTest, OpenStreamIsTrueOnlyForAGoodAnswer) {
    struct Case {
        std::string url;
        bool offline;
        bool expected;
    };
    const Case cases[] = {
        {server_.Url("/"), false, true},
        {server_.Url("/empty"), false, true},
        {server_.Url("/go"), false, true},
        {server_.Url("/missing"), false, false},
        {TestHttpServer::RefusedUrl(), false, false},
        {silent_.Url(), false, false},
        {server_.Url("/"), true, false},
        {"file://" + (dir_ / "file.txt"), false, true},
        {"file://" + (dir_ / "absent.txt"), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url + (c.offline ? " (offline)" : ""));
        SetForceOffline(c.offline);
        EXPECT_EQ(OpenStream(c.url, 1s), c.expected);
    }
}

TEST_F(ReachabilityTest, OpenStreamGivesUpAtItsTimeoutAndCountsAsIoMeanwhile) {
    const int before = IoActivity::InFlight();
    std::atomic<bool> finished{false};
    // Starts at the count found on entry, so the checks below hold whatever IO was already in
    // flight.
    std::atomic<int> peak{before};
    std::thread watcher([&] {
        while (!finished) {
            peak = std::max(peak.load(), IoActivity::InFlight());
            std::this_thread::sleep_for(5ms);
        }
    });
    const auto start = Clock::now();
    const bool opened = OpenStream(server_.Url("/stall"), 300ms);
    const auto elapsed = Clock::now() - start;
    // Must come before the join, since the watcher loops until it sees this flag.
    finished = true;
    watcher.join();

    EXPECT_FALSE(opened);
    EXPECT_GE(elapsed, 250ms);
    // Kept below the 5.0 given to the stall fault, so a call that sat out the stall would fail
    // here.
    EXPECT_LT(elapsed, 3s);
    EXPECT_EQ(peak.load(), before + 1);
    EXPECT_EQ(IoActivity::InFlight(), before);
}

}  // namespace
}  // namespace zv::test
