// Frame time of the Numbers scene at its busiest for the tracker and the renderer: card 10 on
// the virtual camera, its numeral and ten objects out, at 1280 x 720 on whatever GL the
// machine has (Mesa's software renderer on a headless box). Each frame is timed from the
// start of the engine frame to the end of the GPU's work (glFinish), so the figure is the
// whole frame: camera picture, tracking, update, render.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "activities/numbers/Numbers.h"
#include "platform/appkit/AppServices.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/core/Engine.h"
#include "platform/core/Prefs.h"
#include "platform/render/Bitmap.h"
#include "platform/render/Renderer.h"
#include "platform/render_scene/DisplaySystem.h"
#include "platform/scene/SceneManager.h"
#include "platform/tracker/VirtualCamera.h"
#include "platform/tracker_scene/ArRuntime.h"
#include "platform/tracker_scene/LiveBackend.h"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// All values are in milliseconds.
struct Figures {
    double mean = 0, median = 0, p95 = 0, max = 0;
};

// Takes its own copy because it sorts. With 150 samples the median is the one at index 75, the
// upper of the two middle ones, and p95 the one at index 142 (150 * 95 / 100, rounded down). No
// samples give all zeros instead of a division by zero.
Figures Summarise(std::vector<double> ms) {
    Figures f;
    if (ms.empty()) return f;
    std::sort(ms.begin(), ms.end());
    for (double v : ms) f.mean += v;
    f.mean /= static_cast<double>(ms.size());
    f.median = ms[ms.size() / 2];
    f.p95 = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
    f.max = ms.back();
    return f;
}

// Prints one row of the Markdown table whose header main writes; the order of the figures must
// match those columns.
void Print(const char* what, const Figures& f) {
    std::printf("| %s | %.1f | %.1f | %.1f | %.1f |\n", what, f.mean, f.median, f.p95, f.max);
}

}  // namespace

int main(int argc, char** argv) {
    int frames = 150, width = 1280, height = 720;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A flag without its value fails the bounds test and falls through to the usage text. That
        // exits with 0 only when it was asked for by --help.
        if (a == "--frames" && i + 1 < argc)
            frames = std::atoi(argv[++i]);
        else if (a == "--size" && i + 1 < argc)
            std::sscanf(argv[++i], "%dx%d", &width, &height);
        else {
            std::puts("usage: zv_frame_bench [--frames N] [--size WxH]");
            return a == "--help" ? 0 : 2;
        }
    }
    zv::Log::SetStderr(false);
    // The process id in the name keeps benches running at the same time out of each other's
    // folders. The folders are set before the engine exists, so the run works on its own data and
    // preferences.
    const fs::path dir = fs::temp_directory_path() / ("zv-frame-bench-" + std::to_string(getpid()));
    zv::Paths::SetDataDir((dir / "data").string());
    zv::Paths::SetConfigDir((dir / "config").string());
    zv::Prefs::Open((dir / "config" / "prefs.json").string());
    // Stays a failure until the measurements are done. The block below ends the lives of the
    // services and then the engine before their folder is removed.
    int status = 1;
    {
        zv::Engine engine;
        zv::AppServicesOptions o;
        o.display = true;
        o.camera = "virtual";
        o.width = width;
        o.height = height;
        zv::AppServices services(engine, o);
        // The cast gives null when the backend is of another type; vc is then null as well, and
        // the check below covers both cases.
        auto* live = dynamic_cast<zv::LiveBackend*>(&services.Ar().Backend());
        zv::VirtualCamera* vc = live ? live->Virtual() : nullptr;
        // The scene is loaded last, only once a display and a virtual camera are known to exist.
        if (!services.Display() || !vc || !engine.Scenes().Load("Numbers")) {
            std::fputs("zv_frame_bench: no display, virtual camera or Numbers scene\n", stderr);
            return 1;
        }
        zv::Renderer& renderer = services.Display()->GetRenderer();
        engine.RunFor(1.5);
        const std::string card = "target1_10";
        vc->ShowCard(card);
        zv::CardPlacement place;
        // The distance is computed from the wanted area, 0.25, instead of being set directly, and
        // has to be filled in before PlaceCard is given the placement.
        place.distance = vc->DistanceForArea(card, 0.25);
        place.tiltDegrees = 30;
        vc->PlaceCard(card, place);
        auto* count = zivrel::CountModeHandler::Instance;
        // Eleven objects are the numeral plus the ten things counted. The wait gives up after 30
        // s; the figures are then still taken and printed, but with a warning and a failing exit
        // status.
        const bool counted =
            engine.RunUntil([&] { return count && count->_objActive.size() >= 11; }, 30);
        // One more second keeps the moment the last object appears out of the measurements.
        engine.RunFor(1.0);
        if (!counted) std::fputs("zv_frame_bench: warning: card 10 was not counted\n", stderr);

        // Times any callable once per frame and summarises the results. Without Finish the clock
        // would stop when the drawing commands had been handed over, not when they had been
        // carried out.
        auto timeFrames = [&](auto&& frame) {
            std::vector<double> ms;
            for (int i = 0; i < frames; ++i) {
                const auto t0 = Clock::now();
                frame();
                renderer.Finish();
                ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
            }
            return Summarise(ms);
        };
        const Figures whole = timeFrames([&] { engine.RunFrame(); });
        // Drawn whatever changed (a frame like the last is not drawn again), read back too.
        const Figures render = timeFrames([&] { services.Display()->RenderNow(); });
        // Read after both series, so the draw calls and triangles printed at the end describe the
        // latest drawing and are not averages.
        const zv::RenderStats& st = renderer.Stats();
        std::printf("Numbers, card 10 counted (%zu objects), %dx%d, %d frames\n\n",
                    count ? count->_objActive.size() : 0, width, height, frames);
        std::puts("| Case | Mean ms | Median ms | p95 ms | Max ms |\n|---|---|---|---|---|");
        Print("Whole frame (camera, tracking, update, render, present)", whole);
        Print("Render alone (draw lists, draw, read back)", render);
        std::printf("\n%d draw calls, %d triangles per frame\n", st.drawCalls, st.triangles);
        status = counted ? 0 : 1;
    }
    std::error_code ec;
    // The error_code form does not throw on a file system error, so a failed clean-up leaves the
    // benchmark's result as it is.
    fs::remove_all(dir, ec);
    return status;
}
