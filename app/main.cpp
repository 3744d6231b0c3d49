// zivrel: picks the backends from the flags, loads the first scene and runs the frame loop.
#include <sys/stat.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

#include "WebPage.h"
#endif

#include "Options.h"
#include "content/RunSettings.h"
#include "platform/appkit/AppServices.h"
#include "platform/automation/Automation.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Text.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/core/Random.h"
#include "platform/net/Reachability.h"
#include "platform/render/Window.h"
#include "platform/scene/SceneManager.h"

namespace {
volatile std::sig_atomic_t gStop = 0;  // the signal that asked the app to stop
void OnSignal(int sig) {
    gStop = sig;
    zv::Engine::QuitFromSignal();  // also ends a script's waits
}

// The detail goes to a file in the data folder, the previous run's kept beside it for a
// report; none when the folder cannot be written (the app runs on without).
std::string OpenDefaultLog() {
    const std::string dir = zv::Paths::DataDir();
    if (!zv::Paths::EnsureDir(dir, zv::FileAccess::Private)) return {};
    const std::string path = dir + "/zivrel.log";
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) std::filesystem::rename(path, path + ".1", ec);
    return zv::Log::OpenFile(path, zv::FileAccess::Private) ? path : std::string();
}

// A script cut short by a signal did not finish: it says so and ends as that signal asked.
int StoppedBySignal() {
    zv::Log::Notice("zivrel: script stopped by signal " + std::to_string(gStop));
    return 128 + gStop;
}

#ifdef __EMSCRIPTEN__
// The browser drives the loop: it calls WebFrame once per display frame, and an engine frame
// runs when the scene's frame rate says one is due. The engine and services live as long as the
// page.
struct WebLoop {
    std::unique_ptr<zv::Engine> engine;
    std::unique_ptr<zv::AppServices> services;
    double nextMs = 0;
};

void WebFrame(void* arg) {
    auto& loop = *static_cast<WebLoop*>(arg);
    zv::Engine& engine = *loop.engine;
    if (engine.QuitRequested()) {
        zv::Prefs::Flush();
        emscripten_cancel_main_loop();
        zv::Log::Info("zivrel: quit after " + std::to_string(engine.FrameCount()) + " frames");
        return;
    }
    const double now = emscripten_get_now();
    const int fps = engine.TargetFrameRate();
    if (fps > 0 && engine.FrameCount() > 0) {
        if (now < loop.nextMs) return;
        const double interval = 1000.0 / fps;
        // Late by more than a frame (a hidden tab): start counting again from now.
        loop.nextMs = now - loop.nextMs > interval ? now + interval : loop.nextMs + interval;
    }
    engine.RunFrame();
}
#endif

}  // namespace

int main(int argc, char** argv) {
    zv::Window::PrepareProcess();  // before any thread, as it sets the environment
    std::string error;
    auto opts = zivrel::ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!opts) {
        std::fprintf(stderr, "zivrel: %s\n\n%s", error.c_str(), zivrel::Usage().c_str());
        return 2;
    }
    if (opts->help) {
        std::printf("%s", zivrel::Usage().c_str());
        return 0;
    }
    if (opts->version) {
        std::printf("zivrel %s\n", ZIVREL_VERSION);
        return 0;
    }
    if (!opts->logFile.empty() && !zv::Log::OpenFile(opts->logFile)) {
        std::fprintf(stderr, "zivrel: cannot open log file %s\n", opts->logFile.c_str());
        return 2;
    }
#ifndef ZV_SANITIZED  // the sanitizers report crashes themselves, better
    zv::Log::InstallCrashHandler();
#endif
    std::string tourScript;
    if (opts->tour) {
        // The tour shows a first run, so it keeps its own data and settings beside its pictures
        // and starts without the preferences an earlier tour left there. Folders given by
        // flags are used as they are: nothing in them is removed.
        std::filesystem::create_directories(opts->tourDir);
        opts->tourDir = std::filesystem::absolute(opts->tourDir).string();
        if (opts->dataDir.empty()) opts->dataDir = opts->tourDir + "/data";
        if (opts->configDir.empty()) {
            opts->configDir = opts->tourDir + "/config";
            std::error_code ec;
            std::filesystem::remove(opts->configDir + "/prefs.json", ec);
        }
        auto path = zv::Paths::FindAsset("tour/tour.txt");
        auto text = path ? zv::Paths::ReadFile(*path) : std::nullopt;
        if (!text) {
            std::fprintf(stderr, "zivrel: the tour script (tour/tour.txt) is missing\n");
            return 1;
        }
        for (std::size_t at; (at = text->find("$OUT")) != std::string::npos;)
            text->replace(at, 4, opts->tourDir);
        tourScript = *text;
    }
    if (!opts->dataDir.empty()) zv::Paths::SetDataDir(opts->dataDir);
    // The terminal shows what the app is doing, warnings and errors; the rest is in the log.
    if (!opts->verbose) zv::Log::SetStderrLevel(zv::LogLevel::Notice);
    const std::string logPath = opts->logFile.empty() ? OpenDefaultLog() : opts->logFile;
    if (!opts->configDir.empty()) zv::Paths::SetConfigDir(opts->configDir);
    if (!opts->assetsDir.empty()) zv::Paths::AddAssetRoot(opts->assetsDir);
    if (opts->seed) zv::Random::Seed(*opts->seed);
    zivrel::RunSettings run = zivrel::RunSettings::FromEnvironment();
    if (!opts->packServer.empty()) run.packServer = opts->packServer;
    run.connectionTestUrl = opts->connectionTestUrl;
    run.markerLink = opts->markerLink;
    zivrel::RunSettings::Current() = std::move(run);
    if (opts->offline) zv::SetForceOffline(true);
    std::signal(SIGINT, OnSignal);
    std::signal(SIGTERM, OnSignal);

    zv::EngineOptions eo;
    eo.clock = opts->headless ? zv::ClockMode::Simulated : zv::ClockMode::Real;
#ifdef __EMSCRIPTEN__
    eo.paceFrames = false;  // WebFrame paces
    if (opts->tour || !opts->script.empty()) {
        std::fprintf(stderr,
                     "zivrel: scripts and the tour need a loop of their own; not in a page\n");
        return 2;
    }
#endif
    auto enginePtr = std::make_unique<zv::Engine>(eo);
    zv::Engine& engine = *enginePtr;
    zv::AppServicesOptions so;
    so.headless = opts->headless;
    so.camera = opts->camera;
    so.record = opts->record;
    so.display = true;
    so.width = opts->width;
    so.height = opts->height;
    so.fullscreen = opts->fullscreen;
    auto services = std::make_unique<zv::AppServices>(engine, so);

    zv::Log::Notice(std::string("zivrel " ZIVREL_VERSION ": ") +
                    (opts->headless ? "headless, simulated clock" : "real clock") +
                    (logPath.empty() ? "; no log file" : "; the log is in " + logPath));
    const auto& build = engine.Scenes().BuildList();
    const std::string first = !opts->scene.empty() ? opts->scene
                              : build.empty()      ? ""
                                                   : build.front();
    if (first.empty() || !engine.Scenes().Load(first)) {
        zv::Log::Error("cannot start: no scene \"" + first + "\" (assets searched: " + [] {
            std::string s;
            for (auto& r : zv::Paths::AssetRoots()) s += (s.empty() ? "" : ", ") + r;
            return s;
        }() + ")");
        return 1;
    }
    const double seconds = opts->seconds >= 0 ? opts->seconds : opts->headless ? 5.0 : -1.0;
#ifdef __EMSCRIPTEN__
    zivrel::SetWebPageServices(services.get());
    auto* loop = new WebLoop{std::move(enginePtr), std::move(services)};
    emscripten_set_main_loop_arg(WebFrame, loop, 0, false);
    return 0;
#endif
    const auto wallStart = std::chrono::steady_clock::now();
    if (!tourScript.empty()) {
        const int rc = zv::Automation::RunText(tourScript, "tour");
        zv::Prefs::Flush();
        if (gStop) return StoppedBySignal();
        std::printf("The tour's pictures are in %s (01-information.png ... 07-exit.png)\n",
                    opts->tourDir.c_str());
        return rc;
    }
    if (!opts->script.empty()) {
        const int rc = zv::Automation::RunFile(opts->script);
        zv::Prefs::Flush();
        if (gStop) return StoppedBySignal();
        zv::Log::Notice(std::string("zivrel: script ") + (rc == 0 ? "finished" : "failed"));
        return rc;
    }
    while (!engine.QuitRequested() && !gStop) {
        if (seconds >= 0 && engine.Time() >= seconds - 1e-9) break;
        engine.RunFrame();
    }
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    zv::Log::Notice("zivrel: ran " + std::to_string(engine.FrameCount()) + " frames, " +
                    zv::FormatFloat(engine.Time()) + " s of engine time in " +
                    zv::FormatFloat(wall, 2) + " s");
    zv::Prefs::Flush();
    return 0;
}
