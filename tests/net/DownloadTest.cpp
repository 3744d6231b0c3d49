/*
 * Runs downloads against a local HTTP server that misbehaves on request, and checks both what the
 * caller is told and what is left on disk. The usual path is to register the shared random blob
 * under a fault path, start a download into the test's own scratch folder, poll it to its end and
 * inspect the status and the files. Several tests run with and without a part file, because
 * failures differ there: a part-file download leaves the target as it was, while a plain one can
 * leave an empty file. The server and its paths outlive a single test, so fault names should stay
 * distinct and hit counts are compared as differences where a path is reused.
 */
#include "platform/net/Download.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "NetTestUtil.h"
#include "TestHttpServer.h"
#include "platform/base/IoActivity.h"
#include "platform/base/Log.h"

namespace zv::test {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// 262,144 bytes. Other numbers lean on it: the faults that strike after 100,000 bytes land inside
// the body, it fits under the 1 MiB size limit, and the expected deadline of 462 ms is worked out
// from it.
constexpr size_t kBlobSize = 256 * 1024;

// The server and blob are made once for the suite, while gtest builds a new fixture object, and so
// a new scratch folder, for each test.
class DownloadTest : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        Log::SetStderr(false);
        blob_ = new std::string(RandomBytes(kBlobSize));
        server_ = new TestHttpServer();
        // This path never gets a fault, so tests that need a healthy source use it directly.
        server_->Serve("/blob", *blob_);
        ASSERT_TRUE(server_->Start());
    }
    static void TearDownTestSuite() {
        delete server_;
        delete blob_;
        server_ = nullptr;
        blob_ = nullptr;
    }

    // Serves the blob under its own path with a fault and returns the URL.
    static std::string FaultyUrl(const std::string& name, const FaultSpec& fault) {
        std::string path = "/fault/" + name;
        // Case names double as trace labels and may hold spaces, which a URL may not: "steady but
        // long" becomes /fault/steady-but-long.
        std::replace(path.begin(), path.end(), ' ', '-');
        server_->Serve(path, *blob_);
        server_->SetFault(path, fault);
        return server_->Url(path);
    }

    // Short limits, and the speed limits on, so that every good download here also shows
    // that they leave a normal transfer alone.
    static DownloadOptions Quick(bool part) {
        // The deadline is the base plus the size divided by the rate: for the blob 5 s + 262,144 /
        // 10,000 s, about 31 s. Tests that want one particular limit to fire shorten it and loosen
        // or switch off the others.
        DownloadOptions o;
        o.connectTimeout = 1s;
        o.stallTimeout = 1s;
        o.lowSpeedBytesPerSecond = 10'000;
        o.lowSpeedTime = 1s;
        o.deadlineBase = 5s;
        o.deadlineBytesPerSecond = 10'000;
        o.usePartFile = part;
        return o;
    }

    static std::uint64_t FreeBytes(const std::filesystem::path& dir) {
        struct statvfs vfs {};
        // EXPECT, because gtest's ASSERT macros return without a value and so cannot be used in a
        // function that returns one.
        EXPECT_EQ(::statvfs(dir.c_str(), &vfs), 0);
        // f_bavail counts the blocks an unprivileged process may use, in units of f_frsize. The
        // cast comes first so that the product is computed in 64 bits.
        return static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
    }

    static inline std::string* blob_ = nullptr;
    static inline TestHttpServer* server_ = nullptr;
    ScratchDir dir_;
};

TEST_F(DownloadTest, GoodDownloadIsIdenticalAndProgressRisesToOne) {
    // Slowed down, because an unhindered local transfer could end between two polls and show no
    // progress value between 0 and 1.
    const std::string url = FaultyUrl("slow", FaultSpec::Throttle(1024 * 1024));
    for (bool part : {false, true}) {
        SCOPED_TRACE(part ? "part file" : "plain");
        const std::string path = dir_ / (part ? "a.bin" : "b.bin");
        Download d;
        ASSERT_TRUE(d.Start(url, path, Quick(part)));
        std::vector<float> seen;
        const DownloadStatus s = PollToEnd(d, &seen);

        ASSERT_TRUE(s.Succeeded()) << s.errorText;
        EXPECT_EQ(s.error, DownloadError::None);
        EXPECT_EQ(s.httpStatus, 200);
        EXPECT_EQ(s.contentLength, static_cast<std::int64_t>(kBlobSize));
        EXPECT_EQ(s.bytesReceived, kBlobSize);
        // Compared inside EXPECT_TRUE so that a mismatch does not print two binary blobs of 256
        // KiB.
        EXPECT_TRUE(ReadAll(path) == *blob_);
        EXPECT_FALSE(fs::exists(path + ".part"));
        // Equal neighbours are allowed; only a step backwards fails.
        EXPECT_TRUE(std::is_sorted(seen.begin(), seen.end()));
        EXPECT_TRUE(std::any_of(seen.begin(), seen.end(), [](float p) { return p > 0 && p < 1; }))
            << "no intermediate progress seen";
        EXPECT_EQ(seen.back(), 1.0f);
    }
}

// One server fault and the outcome it must give. A status of 200 beside a Network error means that
// the headers arrived well and the body then went wrong. An empty textHas matches whatever the
// message is, since searching for an empty string succeeds at position 0.
struct FaultCase {
    const char* name;
    FaultSpec fault;
    DownloadError error;
    long status;
    const char* textHas;
};

TEST_F(DownloadTest, EachServerFaultFailsWithItsKindAndLeavesNoGoodLookingFile) {
    // Must equal the path FaultyUrl builds for the case named "loop", so that it redirects to
    // itself. Renaming that case means changing this too.
    const std::string loop = server_->Url("/fault/loop");
    const FaultCase cases[] = {
        {"missing", FaultSpec::NotFound(), DownloadError::HttpStatus, 404, "404"},
        {"broken", FaultSpec::ServerError(), DownloadError::HttpStatus, 500, "500"},
        {"dropped", FaultSpec::DropAfter(100'000), DownloadError::Network, 200, ""},
        {"truncated", FaultSpec::TruncateAfter(100'000), DownloadError::Network, 200, ""},
        {"lying", FaultSpec::LyingLength(5000), DownloadError::Network, 200, ""},
        {"stalled", FaultSpec::StallAfter(100'000, 5.0), DownloadError::Network, 200, "stalled"},
        {"loop", FaultSpec::RedirectTo(loop), DownloadError::Network, 302, ""},
    };
    for (const FaultCase& c : cases) {
        const std::string url = FaultyUrl(c.name, c.fault);
        for (bool part : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (part ? " (part file)" : " (plain)"));
            // Each mode has its own target, so the file left by the plain run cannot be mistaken
            // for the older good file of the part-file run.
            const std::string path = dir_ / (std::string(c.name) + (part ? ".part-mode" : ""));
            // In part mode an older good file must survive a failed attempt untouched.
            if (part) WriteAll(path, "previous");
            DownloadOptions options = Quick(part);
            // Kept below the 1 s low-speed time from Quick, so that the stalled case is ended by
            // the stall limit and its message says so.
            options.stallTimeout = 300ms;
            // Ends the self-redirect after a few hops; the last answer seen is then the 302 the
            // case expects.
            options.maxRedirects = 3;
            Download d;
            ASSERT_TRUE(d.Start(url, path, options));
            const DownloadStatus s = PollToEnd(d);

            ASSERT_TRUE(s.Done());
            EXPECT_EQ(s.state, DownloadState::Failed);
            EXPECT_EQ(s.error, c.error) << DownloadErrorName(s.error) << ": " << s.errorText;
            EXPECT_EQ(s.httpStatus, c.status);
            EXPECT_NE(s.errorText.find(c.textHas), std::string::npos) << s.errorText;
            // A caller that only watches progress must not see a full bar for a failed transfer.
            EXPECT_LT(s.progress, 1.0f);
            EXPECT_FALSE(fs::exists(path + ".part"));
            if (part) {
                EXPECT_EQ(ReadAll(path), "previous");
            } else if (c.error == DownloadError::HttpStatus) {
                // Plain mode writes straight to the target, so the file exists here but must hold
                // nothing of the error body. For faults in the middle of a body the plain file's
                // content is not checked.
                EXPECT_EQ(fs::file_size(path), 0u) << "error page written as the file";
            }
        }
    }
}

TEST_F(DownloadTest, UnreachableOrUnsupportedUrlsAreNetworkErrors) {
    const std::string urls[] = {
        TestHttpServer::RefusedUrl("/x"),
        "ftp://127.0.0.1/pack.bin",  // only http, https and file are spoken
        "no scheme at all",
    };
    for (const std::string& url : urls) {
        SCOPED_TRACE(url);
        const std::string path = dir_ / "unreachable.bin";
        Download d;
        // Start succeeds even for text that is no URL. The failure arrives later through the
        // status, so callers have one place to look for it.
        ASSERT_TRUE(d.Start(url, path, Quick(true)));
        ASSERT_TRUE(d.Wait(5s));
        const DownloadStatus s = d.Status();
        EXPECT_EQ(s.error, DownloadError::Network);
        // Zero stands for no HTTP answer at all.
        EXPECT_EQ(s.httpStatus, 0);
        EXPECT_FALSE(s.errorText.empty());
        EXPECT_FALSE(fs::exists(path));
        EXPECT_FALSE(fs::exists(path + ".part"));
    }
}

TEST_F(DownloadTest, UnansweredConnectGivesUpAtTheConnectTimeout) {
    UnansweredPort silent;
    DownloadOptions options = Quick(true);
    options.connectTimeout = 300ms;
    options.stallTimeout = 0ms;  // only the connect limit may end it
    Download d;
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(d.Start(silent.Url("/pack"), dir_ / "silent.bin", options));
    ASSERT_TRUE(d.Wait(10s));
    const auto elapsed = std::chrono::steady_clock::now() - start;
    const DownloadStatus s = d.Status();
    EXPECT_EQ(s.error, DownloadError::Network);
    // The message shows which limit fired, since the low-speed and deadline limits from Quick are
    // still on.
    EXPECT_NE(s.errorText.find("connect timed out"), std::string::npos) << s.errorText;
    // A little under the 300 ms limit, to allow for coarse timing, yet enough to rule out an
    // immediate refusal. The upper bound is loose for busy machines.
    EXPECT_GE(elapsed, 250ms);
    EXPECT_LT(elapsed, 3s);
}

TEST_F(DownloadTest, FollowsARedirectToAnotherServer) {
    TestHttpServer other;
    other.Serve("/moved.bin", *blob_);
    ASSERT_TRUE(other.Start());
    const std::string url = FaultyUrl("go", FaultSpec::RedirectTo(other.Url("/moved.bin")));

    const std::string path = dir_ / "moved.bin";
    Download d;
    ASSERT_TRUE(d.Start(url, path, Quick(true)));
    const DownloadStatus s = PollToEnd(d);
    ASSERT_TRUE(s.Succeeded()) << s.errorText;
    EXPECT_TRUE(ReadAll(path) == *blob_);
    // Exactly one request: the redirect was followed and the body was not fetched twice.
    EXPECT_EQ(other.Hits("/moved.bin"), 1);
}

TEST_F(DownloadTest, FileUrlCopiesAnExistingFileAndFailsForAMissingOne) {
    const std::string source = dir_ / "source.bin";
    WriteAll(source, *blob_);

    Download good;
    ASSERT_TRUE(good.Start("file://" + source, dir_ / "copy.bin", Quick(true)));
    DownloadStatus s = PollToEnd(good);
    ASSERT_TRUE(s.Succeeded()) << s.errorText;
    // A file URL must end at full progress too, although no HTTP server declares a length.
    EXPECT_EQ(s.progress, 1.0f);
    EXPECT_TRUE(ReadAll(dir_ / "copy.bin") == *blob_);

    Download missing;
    ASSERT_TRUE(missing.Start("file://" + (dir_ / "nothing.bin"), dir_ / "none.bin", Quick(true)));
    s = PollToEnd(missing);
    EXPECT_EQ(s.state, DownloadState::Failed);
    // A missing source counts as Network even when it is local. The File kind is for trouble on
    // the writing side, as the local file test below shows.
    EXPECT_EQ(s.error, DownloadError::Network);
    EXPECT_FALSE(fs::exists(dir_ / "none.bin"));
    EXPECT_FALSE(fs::exists(dir_ / "none.bin.part"));
}

TEST_F(DownloadTest, HttpsRefusesASelfSignedCertificateUnlessTrusted) {
    const TestCertificate cert = TestCertificate::Generate();
    TestHttpServer secure(cert);
    secure.Serve("/pack.bin", *blob_);
    ASSERT_TRUE(secure.Start());

    const std::string path = dir_ / "pack.bin";
    Download refused;
    ASSERT_TRUE(refused.Start(secure.Url("/pack.bin"), path, Quick(true)));
    DownloadStatus s = PollToEnd(refused);
    EXPECT_EQ(s.state, DownloadState::Failed);
    EXPECT_EQ(s.error, DownloadError::Network);
    EXPECT_FALSE(fs::exists(path));
    EXPECT_EQ(secure.Hits("/pack.bin"), 0) << "request sent over an unverified connection";

    // Verification stays on: the same server passes once its certificate is trusted.
    DownloadOptions trusted = Quick(true);
    // The certificate is self-signed, so it can act as its own authority: naming it as the CA file
    // is enough for the check to pass.
    trusted.caFile = cert.WriteCert(dir_.Path());
    Download ok;
    ASSERT_TRUE(ok.Start(secure.Url("/pack.bin"), path, trusted));
    s = PollToEnd(ok);
    ASSERT_TRUE(s.Succeeded()) << s.errorText;
    EXPECT_TRUE(ReadAll(path) == *blob_);
}

TEST_F(DownloadTest, LocalFileProblemsFailCleanlyWithAReason) {
    WriteAll(dir_ / "plainfile", "x");
    // The textHas values are the system's own error texts, so the cause must reach the message and
    // not just the error kind.
    struct Case {
        const char* name;
        std::string path;
        bool part;
        const char* textHas;
    };
    // /dev/full can be opened but refuses each write with "No space left", so that failure comes
    // only once body bytes arrive. It runs in plain mode, as a part file would be a different path
    // beside the device. The other two fail when the file is opened.
    const Case cases[] = {
        {"disk full", "/dev/full", false, "No space left"},
        {"parent is a file", dir_ / "plainfile/pack.bin", true, "Not a directory"},
        {"missing folder", dir_ / "no/such/dir/pack.bin", false, "No such file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The count runs on over all tests that use this path, so only the difference means
        // anything.
        const int hitsBefore = server_->Hits("/blob");
        Download d;
        ASSERT_TRUE(d.Start(server_->Url("/blob"), c.path, Quick(c.part)));
        const DownloadStatus s = PollToEnd(d);
        EXPECT_EQ(s.state, DownloadState::Failed);
        EXPECT_EQ(s.error, DownloadError::File);
        EXPECT_NE(s.errorText.find(c.textHas), std::string::npos) << s.errorText;
        // A target that cannot be opened must be found out before any request is sent. The full
        // device is left out because its error needs a body to write.
        if (c.path != "/dev/full") {
            EXPECT_EQ(server_->Hits("/blob"), hitsBefore) << "asked the server for nothing";
        }
    }
}

TEST_F(DownloadTest, ABodyPastTheSizeLimitIsStoppedThereAndLeavesNothing) {
    // 1,048,576 bytes, the number the error message is searched for below.
    constexpr std::uint64_t kLimit = 1 << 20;
    struct Case {
        const char* name;
        FaultSpec fault;
        bool succeeds;
        std::uint64_t maxReceived;  // what may have arrived before it stopped
    };
    // A declared length above the limit is refused from the headers, with 0 bytes taken. A chunked
    // body declares none, so it is counted as it arrives and stopped by the limit. The successful
    // case must stay last: the cases share target names, and the failing ones expect no file at
    // the part-mode path.
    const Case cases[] = {
        {"declared too long", FaultSpec::LyingLength(10 << 20), false, 0},
        {"declared 5 GiB, streaming", FaultSpec::Endless(5ull << 30), false, 0},
        {"chunked, endless", FaultSpec::Endless(), false, kLimit},
        {"exactly the limit", FaultSpec::Make(Fault::None), true, kLimit},
    };
    for (const Case& c : cases) {
        for (bool part : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (part ? " (part file)" : " (plain)"));
            const std::string url = FaultyUrl(c.name, c.fault);
            const std::string path = dir_ / (std::string("big") + (part ? ".part-mode" : ""));
            DownloadOptions options = Quick(part);
            // For the good case the limit equals the blob's size, 262,144 bytes, which shows that
            // a body of exactly the limit is allowed.
            options.maxBytes = c.succeeds ? kBlobSize : kLimit;
            Download d;
            ASSERT_TRUE(d.Start(url, path, options));
            const DownloadStatus s = PollToEnd(d, nullptr, 10s);
            ASSERT_TRUE(s.Done()) << "still running after 10 s: " << s.bytesReceived;
            EXPECT_LE(s.bytesReceived, c.maxReceived);
            if (c.succeeds) {
                EXPECT_TRUE(s.Succeeded()) << s.errorText;
                continue;
            }
            EXPECT_EQ(s.error, DownloadError::TooLarge) << s.errorText;
            EXPECT_NE(s.errorText.find("limit of 1048576"), std::string::npos) << s.errorText;
            EXPECT_FALSE(fs::exists(path + ".part"));
            if (part) {
                EXPECT_FALSE(fs::exists(path));
            } else {
                // Holds for the chunked case too: bytes may have arrived before the stop, but the
                // plain target must end up empty.
                EXPECT_EQ(fs::file_size(path), 0u);
            }
        }
    }
}

TEST_F(DownloadTest, ADownloadNeverFillsTheDiskPastWhatMustStayFree) {
    // A declared length that would not fit is refused before anything is written; a body of
    // unknown length stops when the room is used up. The room is made small by asking for
    // all but a few megabytes of the real free space to stay free. Other programs (and the
    // tests beside this one) free and fill the disk meanwhile, so the declared length is far
    // beyond the room and the body may run some megabytes past it.
    struct Case {
        const char* name;
        FaultSpec fault;
        std::uint64_t room;
    };
    constexpr std::uint64_t kSlack = 48ull << 20;
    // The declared 128 MiB is far above its 32 KiB of room even with the slack added, so a refusal
    // is certain. The chunked body gets 16 MiB and must be stopped while it runs.
    const Case cases[] = {
        {"declared", FaultSpec::Endless(128u << 20), 32 * 1024},
        {"chunked", FaultSpec::Endless(), 16ull << 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string url = FaultyUrl(std::string("room-") + c.name, c.fault);
        const std::string path = dir_ / "room.bin";
        DownloadOptions options = Quick(true);
        // Turns the room into the setting under test: with 10 GiB free and 16 MiB of room, 10 GiB
        // less 16 MiB must stay free. The values are unsigned, so the scratch disk needs more free
        // space than the room.
        options.keepFreeBytes = FreeBytes(dir_.Path()) - c.room;
        options.maxBytes = 256ull << 20;  // ends the test if the disk gained room meanwhile
        Download d;
        ASSERT_TRUE(d.Start(url, path, options));
        const DownloadStatus s = PollToEnd(d, nullptr, 30s);
        ASSERT_TRUE(s.Done());
        // File, not TooLarge, shows that the free-space rule ended the transfer and not the
        // maxBytes limit set above.
        EXPECT_EQ(s.error, DownloadError::File) << s.errorText;
        EXPECT_NE(s.errorText.find("No space left"), std::string::npos) << s.errorText;
        // At most 64 MiB for the chunked case, 16 of room and 48 of slack, which is well short of
        // the 256 MiB limit.
        EXPECT_LE(s.bytesReceived, c.room + kSlack);
        EXPECT_FALSE(fs::exists(path + ".part"));
        EXPECT_FALSE(fs::exists(path));
    }
}

TEST_F(DownloadTest, ATrickleOrATransferPastItsDeadlineIsGivenUp) {
    struct Case {
        const char* name;
        FaultSpec fault;
        bool lowSpeed;  // else the deadline alone
        const char* textHas;
    };
    const Case cases[] = {
        {"trickle", FaultSpec::Throttle(200), true, "too slow"},
        {"steady but long", FaultSpec::Throttle(64 * 1024), false, "deadline of 462 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DownloadOptions options = Quick(true);
        // The stall limit is off and each case switches off one of the other two, so the limit
        // named in the message is the only one that could have fired.
        options.stallTimeout = 0ms;
        options.lowSpeedBytesPerSecond = c.lowSpeed ? 10'000 : 0;
        options.lowSpeedTime = 300ms;
        options.deadlineBase = 200ms;  // plus 256 KiB at 1,000,000 bytes/s: 462 ms
        // A rate of 0 switches the deadline off altogether. If the base still counted, its 200 ms
        // would end the trickle before the 300 ms low-speed time was up.
        options.deadlineBytesPerSecond = c.lowSpeed ? 0 : 1'000'000;
        const std::string path = dir_ / "slow.bin";
        const auto start = std::chrono::steady_clock::now();
        Download d;
        ASSERT_TRUE(d.Start(FaultyUrl(c.name, c.fault), path, options));
        const DownloadStatus s = PollToEnd(d, nullptr, 10s);
        const auto elapsed = std::chrono::steady_clock::now() - start;
        ASSERT_TRUE(s.Done());
        EXPECT_EQ(s.error, DownloadError::Network);
        EXPECT_NE(s.errorText.find(c.textHas), std::string::npos) << s.errorText;
        // Fits both cases: the trickle is judged after 300 ms and the deadline falls at 462 ms.
        EXPECT_GE(elapsed, 300ms);
        EXPECT_LT(elapsed, 3s);
        EXPECT_FALSE(fs::exists(path + ".part"));
    }
}

TEST_F(DownloadTest, ThePartFileIsMadeNewAndPrivateAndNeverWrittenThroughALink) {
    // A link planted where the part file goes must not make the download write its target.
    const std::string victim = dir_ / "victim.txt";
    WriteAll(victim, "keep me");
    const std::string path = dir_ / "pack.bin";
    ASSERT_EQ(::symlink(victim.c_str(), (path + ".part").c_str()), 0);
    // With this mask an ordinary new file would get 0666 less 022, which is 0644, so the 0600
    // checked below can only come from the download asking for it. The mask belongs to the whole
    // process, the download's thread included, so it is restored only after the transfer has
    // ended.
    const mode_t old = ::umask(022);
    Download d;
    ASSERT_TRUE(d.Start(server_->Url("/blob"), path, Quick(true)));
    const DownloadStatus s = PollToEnd(d);
    ::umask(old);
    ASSERT_TRUE(s.Succeeded()) << s.errorText;
    EXPECT_EQ(ReadAll(victim), "keep me");
    EXPECT_TRUE(ReadAll(path) == *blob_);
    struct stat st {};
    // lstat looks at the path itself. stat would follow a link and report its target as a regular
    // file, hiding the very thing tested.
    ASSERT_EQ(::lstat(path.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

TEST_F(DownloadTest, CancelStopsPromptlyAndInFlightCountFollowsTransfers) {
    // Slow enough to be still running when it is cancelled, yet above the 10,000 bytes per second
    // of Quick, so the low-speed limit does not end it first.
    const std::string url = FaultyUrl("crawl", FaultSpec::Throttle(32 * 1024));
    // The count covers the whole process, so the checks below are made against its value at the
    // start.
    const int ioBefore = IoActivity::InFlight();
    const std::string path = dir_ / "cancelled.bin";

    Download d;
    ASSERT_TRUE(d.Start(url, path, Quick(true)));
    // The transfer must be counted by the time Start returns, so that there is no moment when
    // running work looks idle.
    EXPECT_EQ(IoActivity::InFlight(), ioBefore + 1);
    EXPECT_GE(Download::ActiveCount(), 1);
    EXPECT_FALSE(d.Start(url, path, Quick(true))) << "second start while running";
    while (d.Status().bytesReceived == 0 && !d.IsDone()) std::this_thread::sleep_for(2ms);
    // Bytes have arrived and the transfer is not over, so the cancel below really strikes in the
    // middle of it.
    EXPECT_FALSE(d.IsDone());

    d.Cancel();
    // Cancel is followed by a wait for the end, and 2 s is far less than the throttled transfer
    // would need.
    ASSERT_TRUE(d.Wait(2s));
    const DownloadStatus s = d.Status();
    EXPECT_EQ(s.state, DownloadState::Cancelled);
    EXPECT_EQ(s.error, DownloadError::Cancelled);
    EXPECT_FALSE(fs::exists(path + ".part"));
    EXPECT_FALSE(fs::exists(path));
    // The count must be back as soon as Wait has returned, with no further delay.
    EXPECT_EQ(IoActivity::InFlight(), ioBefore);

    // A finished download may be started again; destroying it mid-transfer cancels it.
    {
        Download again;
        ASSERT_TRUE(again.Start(url, path, Quick(true)));
        EXPECT_EQ(IoActivity::InFlight(), ioBefore + 1);
    }
    // Checked right after the scope closes, so the destructor must not only cancel but also wait
    // until the transfer is over.
    EXPECT_EQ(IoActivity::InFlight(), ioBefore);
    // An absolute zero, so it also fails if a download from an earlier test was left running.
    EXPECT_EQ(Download::ActiveCount(), 0);
}

}  // namespace
}  // namespace zv::test
