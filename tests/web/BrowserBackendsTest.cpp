// The browser backends, as wasm under node: storage flushes, opening links, Web Share, the
// getUserMedia camera feeding the tracker, and Fetch downloads and stream checks against a
// loopback server (node-pre.js sets up the browser's side and records what was asked of it).
#include <emscripten.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>

#include <opencv2/imgproc.hpp>

#include "AsyncTest.h"
#include "platform/appkit/AppServices.h"
#include "platform/base/Log.h"
#include "platform/base/Storage.h"
#include "platform/core/Prefs.h"
#include "platform/net/DesktopOpen.h"
#include "platform/net/Download.h"
#include "platform/net/Reachability.h"
#include "platform/share/ShareSheet.h"
#include "platform/tracker/BrowserCamera.h"
#include "platform/tracker/VirtualCamera.h"
#include "platform/tracker_scene/ArBackend.h"
#include "platform/tracker_scene/LiveBackend.h"

namespace fs = std::filesystem;

namespace {

fs::path TempDir(const std::string& tag) {
    const fs::path d =
        fs::temp_directory_path() /
        ("zv_web_" + tag + "_" + std::to_string(static_cast<long>(emscripten_get_now())));
    fs::remove_all(d);
    fs::create_directories(d);
    return d;
}

// The expression is evaluated as JavaScript, so one that reads through an object which may not
// exist yet has to guard against that itself.
int JsInt(const char* expression) {
    return emscripten_run_script_int(expression);
}

// The port is asked of the page's side at each call, so no test has to know a fixed number.
std::string Server(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(JsInt("Module.zvTestPort")) + path;
}

TEST(BrowserStorage, EachPreferencesWriteAsksForAStoredCopy) {
    const fs::path dir = TempDir("prefs");
    zv::Prefs::Open((dir / "prefs.json").string());
    // Both counters are compared with their values at the start, so writes made by earlier tests
    // do not matter.
    const int before = zv::Storage::PersistRequests();
    // The page's object may not exist before the first request, which counts as zero. After the
    // flush the test reads it without this guard.
    const int jsBefore = JsInt("Module.zvStorage ? Module.zvStorage.requested : 0");
    zv::Prefs::SetString("CurrentLanguage", "HB");
    zv::Prefs::SetInt("isLanguage", 1);
    // Two values changed before this one flush. The count must rise by one and not by two, because
    // a request belongs to a write of the file and not to a Set call.
    ASSERT_TRUE(zv::Prefs::Flush());
    // One write, one copy asked for, and the page's side saw it.
    EXPECT_EQ(zv::Storage::PersistRequests(), before + 1);
    EXPECT_EQ(JsInt("Module.zvStorage.requested"), jsBefore + 1);
    zv::Prefs::Flush();  // nothing changed: nothing to store
    EXPECT_EQ(zv::Storage::PersistRequests(), before + 1);
    zv::Prefs::SetFloat("Volume", 0.5f);
    zv::Prefs::Flush();
    EXPECT_EQ(zv::Storage::PersistRequests(), before + 2);
    zv::Prefs::Reload();
    EXPECT_EQ(zv::Prefs::GetString("CurrentLanguage"), "HB");
    fs::remove_all(dir);
}

TEST(BrowserOpen, WebLinksOpenInANewTabWithoutAWayBackAndOthersAreRefused) {
    zv::Log::SetStderr(false);
    struct Case {
        std::string target;
        bool opens;
    };
    const Case cases[] = {
        {"https://zivrel.app/cards.pdf", true},
        {"http://127.0.0.1:8000/deck", true},
        {"javascript:alert(1)", false},
        {"data:text/html,<script>1</script>", false},
        {"file:///zivrel/config/prefs.json", false},
        {"", false},
    };
    for (const Case& c : cases) {
        // The length is taken anew for each case. A refused target must return false and also
        // leave the page's list as it was, so a link that opened in spite of a false result would
        // be noticed.
        const int before = JsInt("Module.zvOpened.length");
        EXPECT_EQ(zv::OpenWithDesktop(c.target), c.opens) << c.target;
        EXPECT_EQ(JsInt("Module.zvOpened.length"), before + (c.opens ? 1 : 0)) << c.target;
    }
    zv::Log::SetStderr(true);
    // Entry 0 is the first case of the table only as long as no earlier test has opened a link. A
    // new test that opens one has to come later, or these lines need a starting index.
    EXPECT_EQ(emscripten_run_script_string("Module.zvOpened[0].url"),
              std::string("https://zivrel.app/cards.pdf"));
    EXPECT_EQ(emscripten_run_script_string("Module.zvOpened[0].target"), std::string("_blank"));
    // emscripten_run_script_string hands out a buffer that its next call reuses, so the result is
    // copied into a string before it is searched.
    EXPECT_NE(
        std::string(emscripten_run_script_string("Module.zvOpened[0].features")).find("noopener"),
        std::string::npos);
}

TEST(BrowserShare, APictureGoesToWebShareAsAFileWithTheSubjectAndText) {
    const fs::path dir = TempDir("share");
    const std::string file = (dir / "screenShot.png").string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before the share sheet reads it.
    std::ofstream(file, std::ios::binary) << std::string(1234, 'x');
    ASSERT_TRUE(zv::ShareSheet::Open({{file}, "My cards", "Look what I counted"}));
    // This count is absolute, not relative to a starting value, so it relies on no earlier test
    // having shared anything.
    ASSERT_EQ(JsInt("Module.zvShareCalls.length"), 1);
    EXPECT_EQ(emscripten_run_script_string("Module.zvShareCalls[0].title"),
              std::string("My cards"));
    EXPECT_EQ(emscripten_run_script_string("Module.zvShareCalls[0].text"),
              std::string("Look what I counted"));
    EXPECT_EQ(emscripten_run_script_string("Module.zvShareCalls[0].files[0].name"),
              std::string("screenShot.png"));
    // The file holds 1234 letters and no real PNG data, so the expected type cannot come from its
    // contents.
    EXPECT_EQ(emscripten_run_script_string("Module.zvShareCalls[0].files[0].type"),
              std::string("image/png"));
    EXPECT_EQ(JsInt("Module.zvShareCalls[0].files[0].size"), 1234);
    // A picture that is not there is not shared.
    zv::Log::SetStderr(false);
    EXPECT_FALSE(zv::ShareSheet::Open({{(dir / "gone.png").string()}, "", ""}));
    zv::Log::SetStderr(true);
    EXPECT_EQ(JsInt("Module.zvShareCalls.length"), 1);
    fs::remove_all(dir);
}

// The stand-in <video> of node-pre.js shows this picture (RGBA) as the browser's frame number
// `frame`, from a camera that says it runs at 24 frames a second.
EM_JS(void, zv_test_show_frame, (const unsigned char* rgba, int w, int h, int frame), {
    var c = Module.zvCamera || (Module.zvCamera = {});
    var track = {readyState : "live",
                 label : "Test camera",
                 getSettings : function(){return {frameRate : 24}; }
};
c.stream = {getVideoTracks : function(){return [track];
}
}
;
c.video = c.video || {readyState : 4};
c.video.videoWidth = w;
c.video.videoHeight = h;
c.video.pixels = new Uint8ClampedArray(HEAPU8.subarray(rgba, rgba + w * h * 4));
c.frames = frame;
});

void ShowInBrowserVideo(const cv::Mat& bgr, int frame) {
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    zv_test_show_frame(rgba.data, rgba.cols, rgba.rows, frame);
}

TEST(BrowserCamera, FramesComeAtTheBrowsersSizeAndRateInBgrOrder) {
    // cv::Mat takes rows before columns, so this is 320 wide and 240 high. The scalar is in BGR
    // order, which makes 255 in the last place red; a backend that left the browser's RGBA order
    // alone would give 255 in the first place.
    cv::Mat red(240, 320, CV_8UC3, cv::Scalar(0, 0, 255));
    ShowInBrowserVideo(red, 1);
    zv::BrowserCameraSource cam;
    ASSERT_TRUE(cam.Open());
    ASSERT_TRUE(cam.Start());
    EXPECT_EQ(cam.Intrinsics().width, 320);
    EXPECT_EQ(cam.Intrinsics().height, 240);
    EXPECT_DOUBLE_EQ(cam.FrameRate(), 24.0);
    EXPECT_EQ(cam.Describe(), "browser:Test camera");
    zv::CameraFrame f;
    ASSERT_TRUE(cam.Read(f));
    ASSERT_EQ(f.image.size(), cv::Size(320, 240));
    EXPECT_EQ(f.image.at<cv::Vec3b>(10, 10), cv::Vec3b(0, 0, 255));
    EXPECT_FALSE(cam.Read(f)) << "no new frame in the video since the last read";
    // The browser changes the size (the tablet turned): the next frame has the new size.
    cv::Mat blue(480, 640, CV_8UC3, cv::Scalar(255, 0, 0));
    // The frame number must change along with the picture: the second read of frame 1 was just
    // refused.
    ShowInBrowserVideo(blue, 2);
    ASSERT_TRUE(cam.Read(f));
    EXPECT_EQ(f.image.size(), cv::Size(640, 480));
    // Row 470 and column 630 lie outside the former 320x240 picture, so this pixel can be right
    // only if the whole larger frame was taken over.
    EXPECT_EQ(f.image.at<cv::Vec3b>(470, 630), cv::Vec3b(255, 0, 0));
    EXPECT_EQ(cam.Intrinsics().width, 640);
}

TEST(BrowserCamera, NoCameraFromThePageFallsBackToTheVirtualCamera) {
    // Null stands for a page without a camera. zv_test_show_frame makes a new object when it finds
    // none, so later camera tests are not affected.
    EM_ASM({ Module.zvCamera = null; });
    zv::BrowserCameraSource cam;
    zv::Log::SetStderr(false);
    EXPECT_FALSE(cam.Open());
    // The browser camera is asked for by name, yet the result has to be a working virtual one: a
    // failed Open must not leave the app without a backend.
    auto backend = zv::AppServices::MakeArBackend("browser", false);
    zv::Log::SetStderr(true);
    ASSERT_TRUE(backend);
    EXPECT_EQ(backend->Describe(), "virtual");
}

TEST(BrowserCamera, TheTrackerFindsCardThreeInTheBrowsersFrames) {
    zv::VirtualCamera desk;
    ASSERT_TRUE(desk.Open());
    ASSERT_TRUE(desk.Start());
    ASSERT_TRUE(desk.ShowNumber(3));
    // The video gets a picture before the backend is made, because a browser camera with nothing
    // behind it fails to open, as the test above shows.
    ShowInBrowserVideo(desk.Render(), 1);
    zv::LiveBackend live("browser");
    ASSERT_TRUE(live.Ok());
    ASSERT_TRUE(live.Start());
    EXPECT_EQ(live.Describe(), "browser:Test camera");
    bool found = false;
    // At most 30 frames, numbered 2 to 31 so that each one is new after frame 1. The times passed
    // to Poll run from 0 to 29/24, about 1.2 seconds of camera time, however fast the loop really
    // goes.
    for (int i = 0; i < 30 && !found; ++i) {
        ShowInBrowserVideo(desk.Render(), 2 + i);
        std::vector<zv::ArMarkerReport> changes;
        std::vector<zv::ArMarkerPose> poses;
        live.Poll(i / 24.0, changes, poses);
        // Either status will do, and found keeps its value over later reports, so the card need
        // not still be in view in the last one.
        for (auto& c : changes)
            found = found || (c.number == 3 && (c.current == zv::TrackingStatus::DETECTED ||
                                                c.current == zv::TrackingStatus::TRACKED));
    }
    EXPECT_TRUE(found) << "card 3 was never reported";
}

// --- Fetch, which answers between calls into wasm.

struct Transfer {
    zv::Download download;
    fs::path dir;
    std::string path;
    // Kept with the transfer because the steps are separate calls: one step may see the progress
    // and a later one checks it.
    bool sawPartProgress = false;
};

// The transfer is shared because the function that starts a test returns long before the answer
// comes; the copy captured by the step keeps the download alive until then. The part file is
// switched on for every transfer, so the tests can look for a leftover beside the final path. The
// options are taken by value, and the caller's own stay as they were.
std::shared_ptr<Transfer> StartDownload(const std::string& url, zv::DownloadOptions options) {
    auto t = std::make_shared<Transfer>();
    t->dir = TempDir("fetch");
    t->path = (t->dir / "en_audio.0").string();
    options.usePartFile = true;
    t->download.Start(url, t->path, options);
    return t;
}

ZV_ASYNC_TEST(FetchStreamsTheBodyIntoTheFileWithProgress, 10000) {
    auto t = StartDownload(Server("/pack"), {});
    // Reading the count after the start is early enough: no answer can arrive before this function
    // has returned to the event loop.
    const int persisted = zv::Storage::PersistRequests();
    return [t, persisted](zvweb::AsyncCheck& check) {
        const zv::DownloadStatus s = t->download.Status();
        if (!s.Done()) {
            // Only a step that runs while the body is still arriving can see this, so the check
            // below also shows that progress is reported along the way and not just at the end.
            if (s.progress > 0.0f && s.progress < 1.0f) t->sawPartProgress = true;
            return false;
        }
        check.Expect(s.Succeeded(), "failed: " + s.errorText);
        check.Expect(s.bytesReceived == 200 * 1024, "bytes " + std::to_string(s.bytesReceived));
        check.Expect(s.contentLength == 200 * 1024, "length " + std::to_string(s.contentLength));
        check.Expect(t->sawPartProgress, "no progress seen between 0 and 1");
        check.Expect(s.httpStatus == 200, "status " + std::to_string(s.httpStatus));
        std::ifstream in(t->path, std::ios::binary);
        std::string got((std::istreambuf_iterator<char>(in)), {});
        bool same = got.size() == 200 * 1024;
        // The server's body follows a formula, so no reference file is needed: byte 0 is 3, byte 1
        // is 10, byte 36 is 255 and byte 37 wraps round to 6. The cast matters because plain char
        // may be signed. The loop stops at the first difference.
        for (size_t i = 0; same && i < got.size(); ++i)
            same = static_cast<unsigned char>(got[i]) == ((i * 7 + 3) & 255);
        check.Expect(same, "the file differs from the body");
        check.Expect(!fs::exists(t->path + ".part"), "the part file is left");
        check.Expect(zv::Storage::PersistRequests() == persisted + 1, "the pack was not stored");
        // This holds because the runner finishes one waiting test before it starts the next, so no
        // other download is under way.
        check.Expect(zv::Download::ActiveCount() == 0, "still counted as running");
        fs::remove_all(t->dir);
        return true;
    };
}

// Failures: the outcome names the cause and no file is left where the pack belongs.
struct FailureCase {
    const char* path;
    zv::DownloadOptions options;
    zv::DownloadError error;
    const char* text;  // part of the error text
};

ZV_ASYNC_TEST(FetchFailuresSayWhyAndLeaveNoFile, 15000) {
    using std::chrono::milliseconds;
    // Each set of options is meant to make one particular limit end the transfer, and the expected
    // text tells which one did. If two limits could fire at about the same time, the case would no
    // longer prove anything.
    zv::DownloadOptions stall, hang, small, late, slow;
    stall.stallTimeout = milliseconds(300);
    hang.connectTimeout = milliseconds(300);
    // The body of /pack is 204800 bytes, well above this, and the expected text shows that the
    // declared length alone is enough for the refusal.
    small.maxBytes = 1000;
    // This case and the slow one ask for the same path as the stall case but expect other texts,
    // so the stall limit is set to zero to keep it from ending them first.
    late.stallTimeout = milliseconds(0);
    late.deadlineBase = milliseconds(400);
    // A rate this high leaves the size almost no weight: 200 KiB would take about 0.2 ms, so the
    // deadline stays at the 400 ms that the expected text names.
    late.deadlineBytesPerSecond = 1'000'000'000;
    slow.stallTimeout = milliseconds(0);
    slow.lowSpeedBytesPerSecond = 100'000;
    slow.lowSpeedTime = milliseconds(300);
    const std::vector<FailureCase> cases = {
        {"/missing", {}, zv::DownloadError::HttpStatus, "HTTP status 404"},
        {"/stall", stall, zv::DownloadError::Network, "stalled: no data for 300 ms"},
        {"/hang", hang, zv::DownloadError::Network, "connect timed out after 300 ms"},
        {"/pack", small, zv::DownloadError::TooLarge, "declares 204800 bytes, more than the limit"},
        {"/stall", late, zv::DownloadError::Network, "took longer than its deadline of 400 ms"},
        {"/stall", slow, zv::DownloadError::Network, "too slow: "},
    };
    // Failures are logged while the transfers run, over many steps, so the log stays quiet until
    // the step that finds all of them done.
    zv::Log::SetStderr(false);
    std::vector<std::shared_ptr<Transfer>> ts;
    for (const auto& c : cases) ts.push_back(StartDownload(Server(c.path), c.options));
    return [ts, cases](zvweb::AsyncCheck& check) {
        // The transfers run side by side, and nothing is checked until the last one has ended.
        // Checking earlier would record the same failure again at each step, since the check
        // object is kept between steps.
        for (auto& t : ts)
            if (!t->download.IsDone()) return false;
        zv::Log::SetStderr(true);
        // Both vectors were filled in the same order, so one index gives a transfer and its case.
        for (size_t i = 0; i < ts.size(); ++i) {
            const zv::DownloadStatus s = ts[i]->download.Status();
            const std::string name = cases[i].path;
            check.Expect(s.state == zv::DownloadState::Failed, name + ": not failed");
            check.Expect(s.error == cases[i].error,
                         name + ": error " + zv::DownloadErrorName(s.error));
            check.Expect(s.errorText.find(cases[i].text) != std::string::npos,
                         name + ": text \"" + s.errorText + "\"");
            check.Expect(!fs::exists(ts[i]->path) && !fs::exists(ts[i]->path + ".part"),
                         name + ": a file is left");
            fs::remove_all(ts[i]->dir);
        }
        return true;
    };
}

ZV_ASYNC_TEST(ACancelledFetchEndsCancelled, 10000) {
    auto t = StartDownload(Server("/pack"), {});
    // Cancelled in the same call that started it, before the browser could deliver any part of the
    // answer.
    t->download.Cancel();
    return [t](zvweb::AsyncCheck& check) {
        if (!t->download.IsDone()) return false;
        // A cancelled transfer counts as done but has a state of its own, distinct from Failed.
        check.Expect(t->download.State() == zv::DownloadState::Cancelled, "not cancelled");
        check.Expect(!fs::exists(t->path) && !fs::exists(t->path + ".part"), "a file is left");
        fs::remove_all(t->dir);
        return true;
    };
}

ZV_ASYNC_TEST(AStreamCheckOpensOnlyOnAGoodAnswer, 10000) {
    zv::Log::SetStderr(false);
    // Both checks run at once, and their 3 second limit is well inside the 10 seconds of the test,
    // so an answer that fails to come shows up as a failed check rather than as a test that ran
    // out of time.
    auto good = std::make_shared<zv::StreamCheck>(Server("/pack"), std::chrono::milliseconds(3000));
    auto bad =
        std::make_shared<zv::StreamCheck>(Server("/missing"), std::chrono::milliseconds(3000));
    return [good, bad](zvweb::AsyncCheck& check) {
        if (!good->Done() || !bad->Done()) return false;
        zv::Log::SetStderr(true);
        check.Expect(good->Opened(), "a 200 answer did not open");
        check.Expect(!bad->Opened(), "a 404 answer opened");
        return true;
    };
}

}  // namespace
