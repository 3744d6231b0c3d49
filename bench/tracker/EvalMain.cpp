// zivrel-tracker-eval [--quick] [--deck DIR] [--positives N] [--negatives N] [--no-baseline]
// Prints the tracker's figures as markdown (recall, false finds, corner error, jitter, lag,
// timings next to the textbook baseline). Runs on one core.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include "Baseline.h"
#include "EvalSet.h"
#include "platform/ar/CardDatabase.h"
#include "platform/ar/ImageTracker.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"

namespace fs = std::filesystem;
using namespace zv;
using namespace zv::eval;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

double CornerError(const std::array<cv::Point2f, 4>& truth, const std::array<glm::vec2, 4>& got) {
    double e = 0;
    for (int k = 0; k < 4; ++k) e += std::hypot(truth[k].x - got[k].x, truth[k].y - got[k].y);
    return e / 4;
}

double CornerError(const std::array<cv::Point2f, 4>& truth, const std::array<cv::Point2f, 4>& g) {
    double e = 0;
    for (int k = 0; k < 4; ++k) e += cv::norm(truth[k] - g[k]);
    return e / 4;
}

struct Tally {
    int total = 0, found = 0;
    void Add(bool ok) { ++total, found += ok; }
    double Rate() const { return total ? 100.0 * found / total : 0; }
};

constexpr double kCorrectPixels = 10.0;  // a find counts when its corners are this close

}  // namespace

int main(int argc, char** argv) {
    bool quick = false, verbose = false, withBaseline = true;
    std::string deck, dumpDir;
    int positives = -1, negatives = -1;
    TrackerSettings tuned;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--quick")
            quick = true;
        else if (a == "--verbose")
            verbose = true;
        else if (a == "--no-baseline")  // tuning runs: the baseline takes most of the time
            withBaseline = false;
        else if (a == "--dump" && i + 1 < argc)
            dumpDir = argv[++i];
        else if (a == "--deck" && i + 1 < argc)
            deck = argv[++i];
        else if (a == "--positives" && i + 1 < argc)
            positives = std::atoi(argv[++i]);
        else if (a == "--negatives" && i + 1 < argc)
            negatives = std::atoi(argv[++i]);
        else if (a == "--frame-features" && i + 1 < argc)
            tuned.frameFeatures = std::atoi(argv[++i]);
        else if (a == "--frame-levels" && i + 1 < argc)
            tuned.frameLevels = std::atoi(argv[++i]);
        else if (a == "--second-refine-below" && i + 1 < argc)
            tuned.secondRefineBelow = std::atoi(argv[++i]);
        else if (a == "--hash-tables" && i + 1 < argc)
            tuned.hashTables = std::atoi(argv[++i]);
        else if (a == "--max-candidates" && i + 1 < argc)
            tuned.maxCandidates = std::atoi(argv[++i]);
        else if (a == "--flow-window" && i + 1 < argc)
            tuned.flowWindow = std::atoi(argv[++i]);
        else if (a == "--flow-levels" && i + 1 < argc)
            tuned.flowLevels = std::atoi(argv[++i]);
        else if (a == "--beta" && i + 1 < argc)
            tuned.smoothBeta = std::atof(argv[++i]);
        else if (a == "--min-cutoff" && i + 1 < argc)
            tuned.smoothMinCutoffHz = std::atof(argv[++i]);
        else if (a == "--fast" && i + 1 < argc)
            tuned.fastThreshold = std::atoi(argv[++i]);
        else if (a == "--min-inliers" && i + 1 < argc)
            tuned.minInliers = tuned.minMatches = std::atoi(argv[++i]);
        else if (a == "--min-verified" && i + 1 < argc)
            tuned.minVerifiedInliers = std::atoi(argv[++i]);
        else if (a == "--first-round" && i + 1 < argc)
            tuned.firstRoundShare = std::atof(argv[++i]);
        else if (a == "--identity-below" && i + 1 < argc)
            tuned.identityCheckBelow = std::atoi(argv[++i]);
    }
    if (positives < 0) positives = quick ? 60 : 1000;
    if (negatives < 0) negatives = quick ? 40 : 1000;
    Log::SetStderr(verbose);
    tuned.logCandidates = verbose;
    cv::setNumThreads(1);
    if (deck.empty()) {
        if (auto p = Paths::FindAsset("deck/deck.db")) deck = fs::path(*p).parent_path().string();
    }
    CardDatabase db;
    if (deck.empty() || !db.Load((fs::path(deck) / "deck.db").string())) {
        std::fprintf(stderr, "zivrel-tracker-eval: no deck (use --deck DIR)\n");
        return 1;
    }
    EvalSet set(deck);
    BaselineDetector baseline(deck);
    TrackerSettings detectSettings = tuned;
    detectSettings.detectOnly = true;
    ImageTracker detector(db, detectSettings);

    // ---- positives: acquisition from scratch, tracker and baseline on the same frames
    Tally ours, base, oursClear, oursOccluded;
    std::map<std::string, Tally> byArea, byTilt;
    int oursWrong = 0, baseWrong = 0;
    double oursErr = 0, baseErr = 0, oursMs = 0, baseMs = 0;
    int oursErrN = 0, baseErrN = 0, frames = 0;
    double featMs = 0, matchMs = 0, verifyMs = 0;
    for (int i = 0; i < positives; ++i) {
        EvalFrame f = set.Positive(i);
        if (f.cards.empty()) continue;
        ++frames;
        if (!dumpDir.empty()) {
            char name[64];
            std::snprintf(name, sizeof name, "/pos_%04d.png", i);
            cv::imwrite(dumpDir + name, f.image);
        }
        auto t0 = Clock::now();
        const auto& got = detector.Process(f.image, i / 30.0);
        auto t1 = Clock::now();
        auto baseGot = withBaseline ? baseline.Detect(f.image) : std::vector<BaselineFound>{};
        auto t2 = Clock::now();
        oursMs += Ms(t0, t1);
        featMs += detector.LastStats().featureMs;
        matchMs += detector.LastStats().matchMs;
        verifyMs += detector.LastStats().verifyMs;
        baseMs += Ms(t1, t2);
        detector.PollStatusChanges();
        for (auto& c : f.cards) {
            bool ok = false;
            for (auto& g : got)
                if (g.name == c.name && CornerError(c.corners, g.corners) < kCorrectPixels) {
                    ok = true;
                    oursErr += CornerError(c.corners, g.corners), ++oursErrN;
                }
            bool bok = false;
            for (auto& g : baseGot)
                if (g.name == c.name && CornerError(c.corners, g.corners) < kCorrectPixels) {
                    bok = true;
                    baseErr += CornerError(c.corners, g.corners), ++baseErrN;
                }
            ours.Add(ok);
            if (!ok && verbose) {
                std::fprintf(stderr, "MISS frame %d %s area %.2f tilt %.0f occ %.2f\n", i,
                             c.name.c_str(), c.area, c.tilt, c.occluded);
                for (auto& g : got)
                    if (g.name == c.name)
                        std::fprintf(stderr, "  err %.1f truth (%.0f,%.0f) got (%.0f,%.0f)\n",
                                     CornerError(c.corners, g.corners), c.corners[0].x,
                                     c.corners[0].y, g.corners[0].x, g.corners[0].y);
            }
            base.Add(bok);
            (c.occluded > 0 ? oursOccluded : oursClear).Add(ok);
            byArea[c.area < 0.2 ? "10-20 %" : c.area < 0.4 ? "20-40 %" : "40-60 %"].Add(ok);
            byTilt[c.tilt < 30 ? "0-30 deg" : c.tilt < 45 ? "30-45 deg" : "45-60 deg"].Add(ok);
        }
        for (auto& g : got) {
            bool matches = false;
            for (auto& c : f.cards)
                matches = matches || (g.name == c.name &&
                                      CornerError(c.corners, g.corners) < 3 * kCorrectPixels);
            oursWrong += !matches;
            if (!matches && verbose) {
                std::fprintf(stderr, "WRONG frame %d found %s at (%.0f,%.0f); truth:", i,
                             g.name.c_str(), g.corners[0].x, g.corners[0].y);
                for (auto& c : f.cards)
                    std::fprintf(stderr, " %s (%.0f,%.0f)", c.name.c_str(), c.corners[0].x,
                                 c.corners[0].y);
                std::fprintf(stderr, "\n");
            }
        }
        for (auto& g : baseGot) {
            bool matches = false;
            for (auto& c : f.cards)
                matches = matches || (g.name == c.name &&
                                      CornerError(c.corners, g.corners) < 3 * kCorrectPixels);
            baseWrong += !matches;
        }
    }

    // ---- card-free frames: every frame on its own, and as one tracked sequence
    int oursFalse = 0, baseFalse = 0, seqFalse = 0;
    ImageTracker seqTracker(db, tuned);
    for (int i = 0; i < negatives; ++i) {
        EvalFrame f = set.Negative(i);
        oursFalse += static_cast<int>(detector.Process(f.image, i / 30.0).size());
        detector.PollStatusChanges();
        if (withBaseline) baseFalse += static_cast<int>(baseline.Detect(f.image).size());
        seqTracker.Process(f.image, i / 30.0);
        for (auto& ch : seqTracker.PollStatusChanges())
            seqFalse +=
                ch.previous == TrackingStatus::NO_POSE && ch.current != TrackingStatus::NO_POSE;
    }

    // ---- still sequence: jitter of the reported corners
    const int stillFrames = quick ? 40 : 150;
    auto still = set.StillSequence(stillFrames);
    ImageTracker stillTracker(db, tuned);
    std::vector<std::array<glm::vec2, 4>> stillCorners;
    double stillErr = 0;
    for (int i = 0; i < stillFrames; ++i) {
        const auto& got = stillTracker.Process(still[i].image, i / 30.0);
        if (i < 15 || got.empty()) continue;  // let the filter settle
        stillCorners.push_back(got[0].corners);
        stillErr += CornerError(still[i].cards[0].corners, got[0].corners);
    }
    double jitter = 0;
    if (!stillCorners.empty()) {
        std::array<glm::vec2, 4> mean{};
        for (auto& c : stillCorners)
            for (int k = 0; k < 4; ++k) mean[k] += c[k] / float(stillCorners.size());
        for (auto& c : stillCorners)
            for (int k = 0; k < 4; ++k) {
                glm::vec2 d = c[k] - mean[k];
                jitter += d.x * d.x + d.y * d.y;
            }
        jitter = std::sqrt(jitter / (4.0 * stillCorners.size()));
        stillErr /= stillCorners.size();
    }

    // ---- moving sequence: lag behind the truth, and tracking-only timing
    const int movingFrames = quick ? 60 : 240;
    auto moving = set.MovingSequence(movingFrames);
    ImageTracker movingTracker(db, tuned);
    std::vector<std::array<glm::vec2, 4>> est(movingFrames);
    std::vector<bool> have(movingFrames, false);
    double trackMs = 0, movingErr = 0;
    int trackN = 0, movingN = 0, movingTracked = 0;
    for (int i = 0; i < movingFrames; ++i) {
        const auto& got = movingTracker.Process(moving[i].image, i / 30.0);
        const auto& st = movingTracker.LastStats();
        if (!st.detectionRan && st.tracked > 0) trackMs += st.milliseconds, ++trackN;
        if (!got.empty() && got[0].status != TrackingStatus::EXTENDED_TRACKED) {
            est[i] = got[0].corners;
            have[i] = true;
            ++movingTracked;
            if (i >= 15)
                movingErr += CornerError(moving[i].cards[0].corners, got[0].corners), ++movingN;
        }
    }
    // Lag: the shift of the truth (in frames, 0.1 steps) that best explains the output.
    double bestLag = 0, bestErr = 1e18;
    for (double lag = 0; lag <= 5.0; lag += 0.1) {
        double e = 0;
        int n = 0;
        for (int i = 15; i < movingFrames; ++i) {
            if (!have[i]) continue;
            const double t = i - lag;
            const int a = static_cast<int>(std::floor(t));
            if (a < 0 || a + 1 >= movingFrames) continue;
            const double w = t - a;
            for (int k = 0; k < 4; ++k) {
                const cv::Point2f p = moving[a].cards[0].corners[k] * float(1 - w) +
                                      moving[a + 1].cards[0].corners[k] * float(w);
                e += std::hypot(p.x - est[i][k].x, p.y - est[i][k].y);
            }
            ++n;
        }
        if (n && e / n < bestErr) bestErr = e / n, bestLag = lag;
    }

    const double acqMs = frames ? oursMs / frames : 0, baseAcqMs = frames ? baseMs / frames : 0;
    std::printf("| Figure | Tracker | Baseline | Goal |\n|---|---|---|---|\n");
    std::printf("| Recall, %d cards in %d frames | %.1f %% (%d missed) | %.1f %% | >= 99 %% |\n",
                ours.total, frames, ours.Rate(), ours.total - ours.found, base.Rate());
    std::printf("| Recall, unoccluded / occluded <= 30 %% | %.1f %% / %.1f %% | | |\n",
                oursClear.Rate(), oursOccluded.Rate());
    for (auto& [k, t] : byArea)
        std::printf("| Recall, card area %s | %.1f %% (%d) | | |\n", k.c_str(), t.Rate(), t.total);
    for (auto& [k, t] : byTilt)
        std::printf("| Recall, tilt %s | %.1f %% (%d) | | |\n", k.c_str(), t.Rate(), t.total);
    std::printf("| Wrong finds on card frames (wrong card or place) | %d | %d | 0 |\n", oursWrong,
                baseWrong);
    std::printf(
        "| False finds per 1,000 card-free frames (%d frames), each frame alone | %.1f | %.1f | 0 "
        "|\n",
        negatives, 1000.0 * oursFalse / std::max(1, negatives),
        1000.0 * baseFalse / std::max(1, negatives));
    std::printf("| False found events per 1,000 card-free frames, tracking | %.1f | | 0 |\n",
                1000.0 * seqFalse / std::max(1, negatives));
    std::printf("| Mean corner error, acquisition | %.2f px | %.2f px | |\n",
                oursErrN ? oursErr / oursErrN : 0, baseErrN ? baseErr / baseErrN : 0);
    std::printf("| Mean corner error, still / moving sequence | %.2f / %.2f px | | |\n", stillErr,
                movingN ? movingErr / movingN : 0);
    std::printf("| Jitter, still sequence | %.3f px RMS | | <= 0.5 px |\n", jitter);
    std::printf("| Lag, moving sequence (%d/%d frames tracked) | %.1f frames | | <= 1 frame |\n",
                movingTracked, movingFrames, bestLag);
    std::printf("| Acquisition, ms per frame (one core) | %.2f | %.2f | >= 20x faster |\n", acqMs,
                baseAcqMs);
    std::printf(
        "| Acquisition parts: features / matching / verification + rest, ms | %.2f / %.2f / %.2f | "
        "| |\n",
        featMs / std::max(1, frames), matchMs / std::max(1, frames),
        verifyMs / std::max(1, frames));
    std::printf("| Acquisition speed-up over baseline | %.1fx | | >= 20x |\n",
                acqMs > 0 ? baseAcqMs / acqMs : 0);
    std::printf("| Tracking-only frame, ms (%d frames) | %.2f | | <= 3 ms |\n", trackN,
                trackN ? trackMs / trackN : 0);
    return 0;
}
