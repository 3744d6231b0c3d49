// zivrel-tracker-frames [--deck DIR] [--frames N]
// The tracker's acquisition and tracking frame times on a fixed set of frames from the virtual
// camera (seeded card placements, light and noise; no JPEG, which the browser build's OpenCV
// lacks), so that the native build and the browser's (bench.html, wasm SIMD128) time the same
// frames and print the same table for docs/performance.md.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "EvalSet.h"
#include "platform/base/Paths.h"
#include "platform/tracker/CardDatabase.h"
#include "platform/tracker/ImageTracker.h"
#include "platform/tracker/VirtualCamera.h"

using namespace zv;
using Clock = std::chrono::steady_clock;

namespace {

// The vector is taken by value because sorting reorders it and the caller still needs its own copy
// for Mean. An even count gives the upper of the two middle values: 1, 2, 3, 4 gives 3.
double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// An empty list gives 0 instead of dividing by zero, so the table still prints when no frame was
// tracked.
double Mean(const std::vector<double>& v) {
    double s = 0;
    for (double x : v) s += x;
    return v.empty() ? 0 : s / static_cast<double>(v.size());
}

}  // namespace

int main(int argc, char** argv) {
    std::string deck;
    int frames = 200;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--deck" && i + 1 < argc)
            deck = argv[++i];
        else if (a == "--frames" && i + 1 < argc)
            frames = std::max(10, std::atoi(argv[++i]));
    }
    if (deck.empty()) {
        auto db = Paths::FindAsset("deck/deck.db");
        // Cuts the file name off the path that was found, since the rest of the program wants the
        // deck's folder.
        if (db) deck = db->substr(0, db->size() - std::string("/deck.db").size());
    }
    CardDatabase db;
    if (deck.empty() || !db.Load(deck + "/deck.db")) {
        std::fprintf(stderr, "zivrel-tracker-frames: no deck (use --deck DIR)\n");
        return 1;
    }
    eval::EvalSet set(deck);
    VirtualCamera camera(deck);
    if (!camera.Open() || !camera.Start()) {
        std::fprintf(stderr, "zivrel-tracker-frames: the virtual camera cannot start\n");
        return 1;
    }
    const std::vector<std::string> names = camera.CardNames();
    // The seed is fixed and every placement and light value comes from this one stream, so adding,
    // removing or reordering a draw changes all frames after it and makes old timings
    // incomparable.
    cv::RNG rng(20261226);

    TrackerSettings detectOnly;
    detectOnly.detectOnly = true;
    ImageTracker detector(db, detectOnly);
    std::vector<double> acquire, features;
    int cards = 0, found = 0;
    for (int i = 0; i < frames; ++i) {
        // One card a frame, anywhere in view, at 10-50 % of the frame, tilted up to 50 degrees.
        camera.HideAll();
        // Goes through the deck in turn and starts again at its end, so the cards get equal shares
        // to within one frame.
        const std::string& name = names[static_cast<std::size_t>(i) % names.size()];
        camera.ShowCard(name);
        CardPlacement p;
        p.distance = camera.DistanceForArea(name, rng.uniform(0.10, 0.50));
        p.x = rng.uniform(-0.3, 0.3);
        p.y = rng.uniform(-0.2, 0.2);
        p.tiltDegrees = rng.uniform(0.0, 50.0);
        p.tiltAxisDegrees = rng.uniform(0.0, 180.0);
        p.rollDegrees = rng.uniform(-30.0, 30.0);
        camera.PlaceCard(name, p);
        VirtualCameraEffects fx;
        fx.gain = rng.uniform(0.7, 1.2);
        fx.noiseSigma = rng.uniform(0.0, 4.0);
        fx.blurSigma = rng.uniform(0.0, 1.0);
        camera.SetEffects(fx);
        const cv::Mat image = camera.Render();
        // The clock starts after Render and stops before the status poll, so that only Process is
        // timed.
        const auto t0 = Clock::now();
        const auto& got = detector.Process(image, i / 30.0);
        acquire.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
        features.push_back(detector.LastStats().featureMs);
        detector.PollStatusChanges();
        ++cards;
        // Adds one for each result bearing the shown card's name; results with other names do not
        // count against it.
        for (auto& g : got) found += g.name == name;
    }

    // A second tracker with default settings, so nothing carries over from the detection run.
    ImageTracker tracker(db);
    std::vector<double> track;
    // Half as many frames as the detection run but at least 60: 200 gives 100, and 80 gives 60.
    const auto moving = set.MovingSequence(std::max(60, frames / 2));
    for (std::size_t i = 0; i < moving.size(); ++i) {
        const auto t0 = Clock::now();
        const auto& got = tracker.Process(moving[i].image, static_cast<double>(i) / 30.0);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        tracker.PollStatusChanges();
        // Frames before the first result reaches TRACKED are left out, so the tracking times hold
        // no acquisition and track.size() can be smaller than the sequence.
        if (!got.empty() && got.front().status == TrackingStatus::TRACKED) track.push_back(ms);
    }

    std::printf(
        "| frames | acquisition median | acquisition mean | of it features | "
        "tracking median | tracking mean | cards found |\n");
    std::printf("|---|---|---|---|---|---|---|\n");
    // The two frame counts are those that were timed: detection frames, then tracked frames.
    std::printf("| %zu + %zu | %.2f ms | %.2f ms | %.2f ms | %.2f ms | %.2f ms | %d / %d |\n",
                acquire.size(), track.size(), Median(acquire), Mean(acquire), Median(features),
                Median(track), Mean(track), found, cards);
    std::fflush(stdout);
    return 0;
}
