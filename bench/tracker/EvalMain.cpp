// zivrel-tracker-eval: the tracker's figures as markdown, next to the textbook baseline on the
// same frames, on one core. See docs/tracker.md (Evaluation) for the flags.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include <time.h>

#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgcodecs.hpp>

#include "Baseline.h"
#include "EvalSet.h"
#include "TableScene.h"
#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/tracker/CardDatabase.h"
#include "platform/tracker/ImageTracker.h"

namespace fs = std::filesystem;
using namespace zv;
using namespace zv::eval;
using Clock = std::chrono::steady_clock;

namespace {

double Ms(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

// This thread's CPU time: on a shared machine the wall time also counts the waits for a core.
double ThreadCpuMs() {
    // Counts the calling thread only, from the thread's start, so just the difference of two calls
    // is of use.
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}

// Mean distance between corners of the same index, so both arrays must list the corners in the
// same order; a card found in place but turned by a quarter scores a large error. One corner off
// by (3, 4) and the rest exact gives 5 / 4 = 1.25. A template because truth and results use
// different point types with x and y.
template <typename A, typename B>
double CornerError(const std::array<A, 4>& truth, const std::array<B, 4>& got) {
    double e = 0;
    for (int k = 0; k < 4; ++k) e += std::hypot(truth[k].x - got[k].x, truth[k].y - got[k].y);
    return e / 4;
}

// Counts cards and how many of them the tracker and the baseline found; the bools add 0 or 1. An
// empty tally rates 100 %, so a group without cards passes the floors of --check. With 198 of 200
// found the rate is 99.0.
struct Tally {
    int total = 0, found = 0, base = 0;
    void Add(bool ok, bool baseOk) { ++total, found += ok, base += baseOk; }
    double Rate() const { return total ? 100.0 * found / total : 100.0; }
    double BaseRate() const { return total ? 100.0 * base / total : 100.0; }
};

constexpr double kCorrectPixels = 10.0;  // a find counts when its corners are this close (640 px)

// The leading digit keeps the bands in order as map keys, and PrintCardFigures cuts the first
// three characters off again. Upper bounds are exclusive, so an edge of exactly 100 falls into
// band 3. The first band takes everything below 80 and the last everything from 180 up.
const char* EdgeBand(double e) {
    return e < 80    ? "1: 60-80 px"
           : e < 100 ? "2: 80-100 px"
           : e < 130 ? "3: 100-130 px"
           : e < 180 ? "4: 130-180 px"
                     : "5: 180 px and more";
}
// Takes degrees. Bounds are exclusive as in EdgeBand, so 30 belongs to the second band, and the
// last band has no upper limit.
const char* TiltBand(double t) {
    return t < 30 ? "1: 0-30 deg" : t < 45 ? "2: 30-45 deg" : "3: 45-60 deg";
}
// Takes the covered part as a fraction. Up to 0.005 counts as uncovered, the same bound that
// RunCardFrames uses for its clear cards, so change both together. The upper bounds are inclusive
// here: 0.30 still belongs to band 3.
const char* CoverBand(double c) {
    return c <= 0.005  ? "1: none"
           : c <= 0.15 ? "2: up to 15 %"
           : c <= 0.30 ? "3: 15-30 %"
                       : "4: over 30 %";
}

// Everything one run over a set of card frames gives.
struct CardFigures {
    // Frames that hold at least one card; the divisor for the times below.
    int frames = 0;
    Tally clear100, clear80, covered130;  // the goals' groups
    std::map<std::string, Tally> byEdge, byTilt, byCount, byCover;
    // Finds that do not lie on their own card, and how many of those lie on a different card
    // instead.
    int wrong = 0, wrongNumber = 0, baseWrong = 0;
    // Sums over the finds that counted as correct, in 640 x 480 pixels; errN and baseErrN are
    // their divisors.
    double err = 0, baseErr = 0;
    int errN = 0, baseErrN = 0;
    double ms = 0, baseMs = 0, featMs = 0, matchMs = 0, verifyMs = 0, outlineMs = 0,
           outlineFindMs = 0;
};

struct Options {
    bool verbose = false, withBaseline = true;
    int from = 0;  // index of the first frame of each set
    std::string dumpDir;
};

// Acquisition: every frame from scratch, the tracker and the baseline on the same frames.
CardFigures RunCardFrames(ImageTracker& detector, BaselineDetector* baseline, TableScene& scene,
                          int count, const Options& o, const char* tag) {
    CardFigures r;
    const double px = scene.Params().pixelScale;
    for (int i = o.from; i < o.from + count; ++i) {
        TableFrame f = scene.CardFrame(i);
        // A frame without cards is neither run nor counted, so r.frames can end up below count.
        if (f.cards.empty()) continue;
        ++r.frames;
        if (!o.dumpDir.empty()) {
            char name[64];
            std::snprintf(name, sizeof name, "/%s_%04d.png", tag, i);
            cv::imwrite(o.dumpDir + name, f.image);
        }
        if (o.verbose) std::fprintf(stderr, "FRAME %s %d\n", tag, i);
        const auto t0 = Clock::now();
        // The time stamp plays the frames at 30 per second. Drawing the frame and writing the dump
        // lie outside the timed spans.
        const std::vector<TrackedCard> got = detector.Process(f.image, i / 30.0);
        const auto t1 = Clock::now();
        const auto baseGot = baseline ? baseline->Detect(f.image) : std::vector<BaselineFound>{};
        const auto t2 = Clock::now();
        detector.PollStatusChanges();
        r.ms += Ms(t0, t1);
        r.baseMs += Ms(t1, t2);
        r.featMs += detector.LastStats().featureMs;
        r.matchMs += detector.LastStats().matchMs;
        r.verifyMs += detector.LastStats().verifyMs;
        r.outlineMs += detector.LastStats().outlineMs;
        r.outlineFindMs += detector.LastStats().outlineFindMs;
        // The limit grows with the picture: 10 pixels at 640 x 480, 20 at 1280 x 720. Errors are
        // divided by the same scale, so the figures of both sizes compare directly.
        const double near = kCorrectPixels * px;
        const std::string inView = std::to_string(f.cards.size()) + " in view";
        for (auto& c : f.cards) {
            // A card counts as found only if a find has its name and also lies close enough.
            // Several such finds still count once in the tallies, though each adds to the mean
            // error.
            bool ok = false, bok = false;
            for (auto& g : got)
                if (g.name == c.name && CornerError(c.corners, g.corners) < near) {
                    ok = true;
                    r.err += CornerError(c.corners, g.corners) / px, ++r.errN;
                }
            for (auto& g : baseGot)
                if (g.name == c.name && CornerError(c.corners, g.corners) < near) {
                    bok = true;
                    r.baseErr += CornerError(c.corners, g.corners) / px, ++r.baseErrN;
                }
            const bool clear = c.covered <= 0.005;
            // The groups overlap. An uncovered card with a shortest edge of 90 goes into byEdge,
            // byTilt and clear80, but not into byCount or clear100, which start at 100.
            if (clear) {
                r.byEdge[EdgeBand(c.shortestEdge)].Add(ok, bok);
                if (c.shortestEdge >= 80) r.byTilt[TiltBand(c.tilt)].Add(ok, bok);
                if (c.shortestEdge >= 100) r.byCount[inView].Add(ok, bok);
                if (c.shortestEdge >= 100) r.clear100.Add(ok, bok);
                if (c.shortestEdge >= 80) r.clear80.Add(ok, bok);
            }
            // Covered cards are judged only from 130 px up. One covered by 0.20 enters its band
            // and the goal's group; an uncovered one, or one covered by more than 0.30, enters its
            // band only.
            if (c.shortestEdge >= 130) {
                r.byCover[CoverBand(c.covered)].Add(ok, bok);
                if (!clear && c.covered <= 0.30) r.covered130.Add(ok, bok);
            }
            // Lists just the misses that are large enough and uncovered enough to matter; smaller
            // or more hidden cards are left out of the listing.
            if (!ok && o.verbose && c.shortestEdge >= 80 && c.covered <= 0.30) {
                // Reported, but too far off to count, is another fault than not found.
                std::string off;
                for (auto& g : got)
                    if (g.name == c.name)
                        off = " reported " +
                              std::to_string(int(CornerError(c.corners, g.corners) / px)) +
                              " px off";
                std::fprintf(stderr, "MISS %s %d %s edge %.0f tilt %.0f cover %.2f%s (%s)\n", tag,
                             i, c.name.c_str(), c.shortestEdge, c.tilt, c.covered, off.c_str(),
                             f.look.c_str());
            }
        }
        // Counts finds that do not belong where they are. Generic over the find type, so the
        // tracker's and the baseline's results go through the same rule.
        auto wrongOnes = [&](auto& found, bool ours) {
            for (auto& g : found) {
                bool right = false, otherCard = false;
                for (auto& c : f.cards) {
                    // Three times looser than the limit for a correct find. At 640 x 480 a find
                    // that is 20 px off its own card is therefore a miss, but not a wrong find.
                    const bool here = CornerError(c.corners, g.corners) < 3 * near;
                    right = right || (here && g.name == c.name);
                    otherCard = otherCard || (here && g.name != c.name);
                }
                // A card of the right name nearby settles it, even if another card is within the
                // limit too.
                if (right) continue;
                (ours ? r.wrong : r.baseWrong) += 1;
                // Here the find is already known to be wrong, so this counts the cases where a
                // different card lies in that place.
                if (ours) r.wrongNumber += otherCard;
                if (ours && o.verbose) {
                    std::fprintf(stderr, "WRONG %s %d found %s at", tag, i, g.name.c_str());
                    for (auto& p : g.corners) std::fprintf(stderr, " (%.0f,%.0f)", p.x, p.y);
                    for (auto& c : f.cards)
                        if (c.name == g.name) {
                            std::fprintf(stderr, "; truth");
                            for (auto& p : c.corners)
                                std::fprintf(stderr, " (%.0f,%.0f)", p.x, p.y);
                        }
                    std::fprintf(stderr, "\n");
                }
            }
        };
        wrongOnes(got, true);
        wrongOnes(baseGot, false);
    }
    return r;
}

void PrintCardFigures(const CardFigures& r, const char* title, bool baseline) {
    // Keeps the averages below from dividing by zero when no frame was run; the heading still
    // prints the real count.
    const int n = std::max(1, r.frames);
    auto pct = [](const Tally& t) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.1f %% (%d of %d)", t.Rate(), t.found, t.total);
        return std::string(buf);
    };
    // Gives an empty text without a baseline, which leaves the cell blank but keeps the table's
    // columns.
    auto basePct = [&](const Tally& t) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%.1f %%", t.BaseRate());
        return baseline ? std::string(buf) : std::string();
    };
    std::printf(
        "\n### %s (%d frames)\n\n| Figure | Tracker | Baseline | Goal |\n|---|---|---|---|\n",
        title, r.frames);
    std::printf("| Recall, uncovered, shortest edge >= 100 px | %s | %s | >= 99 %% |\n",
                pct(r.clear100).c_str(), basePct(r.clear100).c_str());
    std::printf("| Recall, uncovered, shortest edge >= 80 px | %s | %s | >= 95 %% |\n",
                pct(r.clear80).c_str(), basePct(r.clear80).c_str());
    std::printf("| Recall, covered up to 30 %%, shortest edge >= 130 px | %s | %s | >= 97 %% |\n",
                pct(r.covered130).c_str(), basePct(r.covered130).c_str());
    // Prints one row per band. The substr drops the sorting prefix, so "2: 80-100 px" appears as
    // "80-100 px".
    auto bands = [&](const std::map<std::string, Tally>& m, const char* what) {
        for (auto& [k, t] : m)
            std::printf("| Recall by %s: %s | %s | %s | |\n", what, k.substr(3).c_str(),
                        pct(t).c_str(), basePct(t).c_str());
    };
    bands(r.byEdge, "shortest edge (uncovered)");
    bands(r.byTilt, "tilt (uncovered, >= 80 px)");
    bands(r.byCover, "cover (>= 130 px)");
    // Not printed through bands, because these keys, such as "3 in view", have no prefix to cut.
    for (auto& [k, t] : r.byCount)
        std::printf("| Recall with %s (uncovered, >= 100 px) | %s | %s | |\n", k.c_str(),
                    pct(t).c_str(), basePct(t).c_str());
    // The temporary string lives until the printf call is over, so passing its c_str() from inside
    // the conditional works.
    std::printf(
        "| Wrong finds (wrong card or place) / of them wrong numbers | %d / %d | %s | 0 |\n",
        r.wrong, r.wrongNumber, baseline ? std::to_string(r.baseWrong).c_str() : "");
    // to_string writes six decimals and the substr keeps four characters, so 1.234567 becomes
    // "1.23". Without a single correct find the mean prints as zero.
    std::printf(
        "| Mean corner error (640 x 480 pixels) | %.2f px | %s | <= 1.5 px |\n",
        r.errN ? r.err / r.errN : 0.0,
        baseline ? (std::to_string(r.baseErrN ? r.baseErr / r.baseErrN : 0.0).substr(0, 4) + " px")
                       .c_str()
                 : "");
    std::printf("| Acquisition, ms per frame (one core) | %.2f | %s | |\n", r.ms / n,
                baseline ? std::to_string(r.baseMs / n).substr(0, 6).c_str() : "");
    std::printf(
        "| ... features / matching / verification and the rest, ms (of it outlines, finding them) "
        "| %.2f / %.2f / %.2f (%.2f, %.2f) | | |\n",
        r.featMs / n, r.matchMs / n, r.verifyMs / n, r.outlineMs / n, r.outlineFindMs / n);
    // Both sums come from the same frames, so their ratio needs no division by the count: 4000 ms
    // against 160 ms gives 25.0x.
    if (baseline)
        std::printf("| Acquisition speed-up over the baseline | %.1fx | | >= 20x |\n",
                    r.ms > 0 ? r.baseMs / r.ms : 0.0);
}

// Flicker: how often a card that stays in view changes between found and not found.
struct PanningFigures {
    // cardFrames counts one per card and frame in view, so four cards visible in 1200 frames make
    // 4800. foundFrames is the part of them found in the right place.
    int frames = 0, cardFrames = 0, foundFrames = 0;
    double changesPerMinute = 0, worstPerMinute = 0;
    // Sums over the trackN frames that ran without detection and with four cards tracked.
    double trackMs = 0, trackCpuMs = 0;
    int trackN = 0;
};

// Feeds the frames in order to one tracker, which has to be new, since what it remembers from
// earlier frames shapes the statuses being counted.
PanningFigures RunPanning(ImageTracker& tracker, const std::vector<TableFrame>& seq, bool verbose) {
    PanningFigures r;
    r.frames = static_cast<int>(seq.size());
    std::map<std::string, int> changes, inView;
    std::map<std::string, int> last;  // -1 unknown, 0 lost, 1 found
    for (int i = 0; i < r.frames; ++i) {
        const double cpu0 = ThreadCpuMs();
        const auto& got = tracker.Process(seq[i].image, i / 30.0);
        const double cpu = ThreadCpuMs() - cpu0;
        const auto& st = tracker.LastStats();
        // Frames in which detection ran, or in which fewer than four cards were tracked, would
        // blur the cost of pure tracking, so they stay out of the times.
        if (!st.detectionRan && st.tracked == 4)
            r.trackMs += st.milliseconds, r.trackCpuMs += cpu, ++r.trackN;
        tracker.PollStatusChanges();
        std::map<std::string, bool> now;
        for (auto& c : seq[i].cards) {
            // Flicker is in the statuses a listener sees; where the card is said to be is
            // counted apart.
            bool found = false, right = false;
            for (auto& g : got) {
                // A card in the extended status counts as not found, so a change into that status
                // and back counts as two changes.
                if (g.name != c.name || g.status == TrackingStatus::EXTENDED_TRACKED) continue;
                found = true;
                right = right || CornerError(c.corners, g.corners) < kCorrectPixels;
            }
            // Only the keys are used, further down, to tell which cards are still in view.
            now[c.name] = found;
            ++r.cardFrames, r.foundFrames += right;
            ++inView[c.name];
            auto it = last.find(c.name);
            // Counted from the first find on, while the card stays in view.
            if (it != last.end() && it->second != int(found)) {
                ++changes[c.name];
                if (verbose)
                    std::fprintf(stderr, "PANNING frame %d %s %s\n", i, c.name.c_str(),
                                 found ? "found" : "lost");
            }
            // An entry appears with the first find, so misses before it are no change. Not found,
            // not found, found, found, lost, found gives two changes: the loss and the return.
            if (found || it != last.end()) last[c.name] = found;
        }
        // A card that left the view is forgotten, so its return starts afresh instead of counting
        // as a change. erase hands back the next iterator, which keeps the loop valid.
        for (auto it = last.begin(); it != last.end();)
            it = now.count(it->first) ? std::next(it) : last.erase(it);  // left the view
    }
    double total = 0, minutes = 0;
    for (auto& [name, n] : inView) {
        // Frames at 30 per second turned into minutes: 900 frames in view are 0.5 minutes, so one
        // change there makes 2 per minute. Frames before the first find count as time in view as
        // well.
        const double m = n / 30.0 / 60.0;
        total += changes[name];
        minutes += m;
        r.worstPerMinute = std::max(r.worstPerMinute, m > 0 ? changes[name] / m : 0.0);
    }
    // All changes over all card minutes, not the mean of the cards' own rates, so a card seen only
    // briefly weighs little here but can still set the worst figure.
    r.changesPerMinute = minutes > 0 ? total / minutes : 0;
    return r;
}

}  // namespace

// Reads the flags, runs the card frames, the card-free frames and the sequences, then prints the
// tables. Exits with 2 on an unknown argument, with 1 when the deck or its images are missing or
// --check finds a floor not met, and with 0 otherwise.
int main(int argc, char** argv) {
    bool quick = false, check = false;
    // In percent. A shorter list replaces only the first ones: --min-recall 98,94 leaves the floor
    // for covered cards at 97.
    double floor100 = 99, floor80 = 95, floorCovered = 97;
    double floorRightPlace = 99;  // panning: in view and in the right place, %
    Options o;
    std::string deck;
    // -1 stands for not given. The defaults are filled in after the whole command line is read, so
    // it does not matter where --quick stands.
    int positives = -1, negatives = -1, hd = -1, panning = -1;
    std::uint64_t seed = TableParams{}.seed;
    TrackerSettings tuned;
    // Each flag maps to a setter that writes into tuned by reference, so a new setting needs one
    // entry here and no change to the parser. All of them must have run before the first tracker
    // is built from tuned. Numbers go through atoi or atof, so text that is no number sets 0.
    const std::map<std::string, std::function<void(const char*)>> tuning = {
        {"--frame-features", [&](const char* v) { tuned.frameFeatures = std::atoi(v); }},
        {"--frame-levels", [&](const char* v) { tuned.frameLevels = std::atoi(v); }},
        {"--second-refine-below", [&](const char* v) { tuned.secondRefineBelow = std::atoi(v); }},
        {"--hash-tables", [&](const char* v) { tuned.hashTables = std::atoi(v); }},
        {"--max-candidates", [&](const char* v) { tuned.maxCandidates = std::atoi(v); }},
        {"--flow-window", [&](const char* v) { tuned.flowWindow = std::atoi(v); }},
        {"--flow-levels", [&](const char* v) { tuned.flowLevels = std::atoi(v); }},
        {"--flow-iterations", [&](const char* v) { tuned.flowIterations = std::atoi(v); }},
        {"--flow-back", [&](const char* v) { tuned.flowBackCheck = std::atoi(v) != 0; }},
        {"--flow-back-levels", [&](const char* v) { tuned.flowBackLevels = std::atoi(v); }},
        {"--reanchor", [&](const char* v) { tuned.reanchorInterval = std::atoi(v); }},
        {"--flow-pixels", [&](const char* v) { tuned.flowPixels = std::atof(v); }},
        {"--track-points", [&](const char* v) { tuned.trackPoints = std::atoi(v); }},
        {"--seed-matches", [&](const char* v) { tuned.seedMatches = std::atoi(v); }},
        {"--seed-pixels", [&](const char* v) { tuned.seedPixels = std::atof(v); }},
        {"--seed-radius", [&](const char* v) { tuned.seedRadius = float(std::atof(v)); }},
        {"--seed-pairs", [&](const char* v) { tuned.seedFromTwo = std::atoi(v) != 0; }},
        {"--max-seeds", [&](const char* v) { tuned.maxSeeds = std::atoi(v); }},
        {"--region-features", [&](const char* v) { tuned.regionFeatures = std::atoi(v); }},
        {"--region-fast", [&](const char* v) { tuned.regionFastThreshold = std::atoi(v); }},
        {"--region-enlarge-below", [&](const char* v) { tuned.regionEnlargeBelow = std::atof(v); }},
        {"--beta", [&](const char* v) { tuned.smoothBeta = std::atof(v); }},
        {"--min-cutoff", [&](const char* v) { tuned.smoothMinCutoffHz = std::atof(v); }},
        {"--fast", [&](const char* v) { tuned.fastThreshold = std::atoi(v); }},
        {"--min-inliers",
         [&](const char* v) { tuned.minInliers = tuned.minMatches = std::atoi(v); }},
        {"--min-verified", [&](const char* v) { tuned.minVerifiedInliers = std::atoi(v); }},
        {"--first-round", [&](const char* v) { tuned.firstRoundShare = std::atof(v); }},
        {"--identity-below", [&](const char* v) { tuned.identityCheckBelow = std::atoi(v); }},
        {"--corner-outside", [&](const char* v) { tuned.cornerOutside = std::atof(v); }},
        {"--matcher", [&](const char* v) { tuned.matcher = v; }},
        {"--outlines", [&](const char* v) { tuned.outlines = std::atoi(v) != 0; }},
        {"--outline-level", [&](const char* v) { tuned.outlineLevel = std::atoi(v); }},
        {"--outline-min-edge", [&](const char* v) { tuned.outlineMinEdge = std::atof(v); }},
        {"--outline-identity", [&](const char* v) { tuned.outlineIdentity = std::atof(v); }},
        {"--outline-seed-identity",
         [&](const char* v) { tuned.outlineSeedIdentity = std::atof(v); }},
        {"--outline-seeds", [&](const char* v) { tuned.maxOutlineSeeds = std::atoi(v); }},
        {"--ring-border", [&](const char* v) { tuned.outlineRingBorder = std::atof(v); }},
        {"--refit-below", [&](const char* v) { tuned.refitBelowIdentity = std::atof(v); }},
        {"--outline-halving", [&](const char* v) { tuned.outlineHalving = std::atoi(v) != 0; }},
        {"--outline-margin", [&](const char* v) { tuned.outlineIdentityMargin = std::atof(v); }},
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        // A flag that needs a value but comes last matches none of its branches and ends in the
        // error for unknown arguments.
        const bool value = i + 1 < argc;
        if (a == "--quick")
            quick = true;
        else if (a == "--check")  // exit 1 unless the recall and false-find floors are met
            check = true;
        else if (a == "--min-recall" && value)  // floors for --check, % (default: the goals)
            std::sscanf(argv[++i], "%lf,%lf,%lf", &floor100, &floor80, &floorCovered);
        else if (a == "--min-right-place" && value)  // panning floor for --check, %
            floorRightPlace = std::atof(argv[++i]);
        else if (a == "--verbose")
            o.verbose = true;
        else if (a == "--no-baseline")  // tuning runs: the baseline takes most of the time
            o.withBaseline = false;
        else if (a == "--dump" && value)
            o.dumpDir = argv[++i];
        else if (a == "--deck" && value)
            deck = argv[++i];
        else if (a == "--from" && value)  // e.g. one frame of a --verbose listing again
            o.from = std::max(0, std::atoi(argv[++i]));
        else if (a == "--seed" && value)
            seed = std::strtoull(argv[++i], nullptr, 10);
        else if (a == "--positives" && value)
            positives = std::atoi(argv[++i]);
        else if (a == "--negatives" && value)
            negatives = std::atoi(argv[++i]);
        else if (a == "--hd" && value)
            hd = std::atoi(argv[++i]);
        else if (a == "--panning" && value)
            panning = std::atoi(argv[++i]);
        else if (tuning.count(a) && value)
            tuning.at(a)(argv[++i]);
        else {
            std::fprintf(stderr, "zivrel-tracker-eval: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    // Sizes given on the command line win over both sets of defaults, and 0 is a valid choice that
    // skips the set.
    if (positives < 0) positives = quick ? 60 : 1000;
    if (negatives < 0) negatives = quick ? 40 : 1000;
    if (hd < 0) hd = quick ? 20 : 400;
    if (panning < 0) panning = quick ? 0 : 1200;
    Log::SetStderr(o.verbose);
    tuned.logCandidates = o.verbose;
    // Keeps OpenCV's own parallel loops on one thread, for the tracker and the baseline alike; the
    // times are reported as those of one core.
    cv::setNumThreads(1);
    if (deck.empty()) {
        // Without --deck the folder is the one that holds the deck.db found among the assets.
        if (auto p = Paths::FindAsset("deck/deck.db")) deck = fs::path(*p).parent_path().string();
    }
    CardDatabase db;
    if (deck.empty() || !db.Load((fs::path(deck) / "deck.db").string())) {
        std::fprintf(stderr, "zivrel-tracker-eval: no deck (use --deck DIR)\n");
        return 1;
    }
    BaselineDetector baselineDetector(deck);
    // A null pointer is how the later code knows that there is nothing to compare with.
    BaselineDetector* baseline = o.withBaseline ? &baselineDetector : nullptr;
    // A copy, so that tuned keeps tracking enabled for the sequence trackers built from it below.
    // The one detector serves both picture sizes and the card-free frames.
    TrackerSettings detectSettings = tuned;
    detectSettings.detectOnly = true;
    ImageTracker detector(db, detectSettings);

    TableParams vga;
    vga.seed = seed;
    // Copied after the seed is set, so both scenes share it. Size and pixelScale must change
    // together, since the limits and errors in RunCardFrames are scaled by pixelScale.
    TableParams wide = vga;
    wide.size = {1280, 720};
    wide.pixelScale = 2.0;
    TableScene scene(deck, vga), wideScene(deck, wide);
    if (!scene.Ok()) {
        std::fprintf(stderr, "zivrel-tracker-eval: no card images in %s\n", deck.c_str());
        return 1;
    }

    const CardFigures small = RunCardFrames(detector, baseline, scene, positives, o, "vga");
    const CardFigures large = RunCardFrames(detector, baseline, wideScene, hd, o, "hd");

    // Card-free frames: every frame on its own, and as one tracked sequence.
    int falseFinds = 0, baseFalse = 0, seqFalse = 0;
    // Sees the same frames as the detector, but with tracking on and its memory kept from frame to
    // frame.
    ImageTracker seqTracker(db, tuned);
    for (int i = o.from; i < o.from + negatives; ++i) {
        TableFrame f = scene.EmptyFrame(i);
        if (!o.dumpDir.empty()) {
            char name[64];
            std::snprintf(name, sizeof name, "/empty_%04d.png", i);
            cv::imwrite(o.dumpDir + name, f.image);
        }
        // No card is in these pictures, so every find is false. Finds are counted, not frames: two
        // in one picture add two.
        for (auto& g : detector.Process(f.image, i / 30.0)) {
            ++falseFinds;
            if (o.verbose) std::fprintf(stderr, "FALSE empty %d %s\n", i, g.name.c_str());
        }
        detector.PollStatusChanges();
        if (baseline) baseFalse += static_cast<int>(baseline->Detect(f.image).size());
        seqTracker.Process(f.image, i / 30.0);
        // Only the step from no pose to some pose counts, so a false card that is then held for 30
        // frames is one event.
        for (auto& ch : seqTracker.PollStatusChanges())
            seqFalse +=
                ch.previous == TrackingStatus::NO_POSE && ch.current != TrackingStatus::NO_POSE;
    }

    // The virtual camera's sequences: jitter of a still card, lag behind a moving one.
    const bool sequences = !check;
    double jitter = 0, stillErr = 0, bestLag = 0, movingErr = 0, trackMs = 0;
    int movingTracked = 0, trackN = 0;
    const int stillFrames = quick ? 40 : 150, movingFrames = quick ? 60 : 240;
    if (sequences) {
        EvalSet set(deck);
        auto still = set.StillSequence(stillFrames);
        ImageTracker stillTracker(db, tuned);
        std::vector<std::array<glm::vec2, 4>> stillCorners;
        for (int i = 0; i < stillFrames; ++i) {
            const auto& got = stillTracker.Process(still[i].image, i / 30.0);
            // Skips the first half second, and frames without a find, which therefore do not add
            // to the jitter.
            if (i < 15 || got.empty()) continue;  // let the filter settle
            stillCorners.push_back(got[0].corners);
            stillErr += CornerError(still[i].cards[0].corners, got[0].corners);
        }
        if (!stillCorners.empty()) {
            // Jitter is measured against the mean of the output, not against the truth. A steady
            // offset thus shows only in stillErr, while corners that swing 0.3 px to either side
            // of their mean give a jitter of 0.3.
            std::array<glm::vec2, 4> mean{};
            for (auto& c : stillCorners)
                for (int k = 0; k < 4; ++k) mean[k] += c[k] / float(stillCorners.size());
            for (auto& c : stillCorners)
                for (int k = 0; k < 4; ++k) {
                    glm::vec2 d = c[k] - mean[k];
                    jitter += d.x * d.x + d.y * d.y;
                }
            // Root mean square over four corners per frame kept.
            jitter = std::sqrt(jitter / (4.0 * stillCorners.size()));
            stillErr /= stillCorners.size();
        }
        auto moving = set.MovingSequence(movingFrames);
        ImageTracker movingTracker(db, tuned);
        // Indexed by frame like moving; an entry of est means something only where have is true.
        std::vector<std::array<glm::vec2, 4>> est(movingFrames);
        std::vector<bool> have(movingFrames, false);
        int movingN = 0;
        for (int i = 0; i < movingFrames; ++i) {
            const auto& got = movingTracker.Process(moving[i].image, i / 30.0);
            const auto& st = movingTracker.LastStats();
            if (!st.detectionRan && st.tracked > 0) trackMs += st.milliseconds, ++trackN;
            if (!got.empty() && got[0].status != TrackingStatus::EXTENDED_TRACKED) {
                est[i] = got[0].corners;
                have[i] = true;
                ++movingTracked;
                // The error leaves out the settling frames, whereas movingTracked counts from the
                // first frame, so the two have different bases.
                if (i >= 15)
                    movingErr += CornerError(moving[i].cards[0].corners, got[0].corners), ++movingN;
            }
        }
        movingErr = movingN ? movingErr / movingN : 0;
        // Lag: the shift of the truth (in frames, 0.1 steps) that best explains the output.
        double bestErr = 1e18;
        // Tries 0 to 5 frames in steps of 0.1. For a lag of 1.3 at frame 20, t is 18.7, so the
        // truth is 0.3 of frame 18 plus 0.7 of frame 19, and it is compared with the output of
        // frame 20.
        for (double lag = 0; lag <= 5.0; lag += 0.1) {
            double e = 0;
            int n = 0;
            for (int i = 15; i < movingFrames; ++i) {
                if (!have[i]) continue;
                const double t = i - lag;
                const int a = static_cast<int>(std::floor(t));
                // Both neighbours must exist. With no lag the last frame has no successor and
                // drops out.
                if (a < 0 || a + 1 >= movingFrames) continue;
                const double w = t - a;
                for (int k = 0; k < 4; ++k) {
                    const cv::Point2f p = moving[a].cards[0].corners[k] * float(1 - w) +
                                          moving[a + 1].cards[0].corners[k] * float(w);
                    // Summed over the corners without dividing by four; the factor is the same for
                    // every lag, so the best one does not change.
                    e += std::hypot(p.x - est[i][k].x, p.y - est[i][k].y);
                }
                ++n;
            }
            // Dividing by n makes lags with different frame counts comparable. The strict
            // comparison keeps the smaller lag on a tie, and with no usable frame bestLag stays 0.
            if (n && e / n < bestErr) bestErr = e / n, bestLag = lag;
        }
    }

    // Stays all zero when no panning is run, and the check at the end relies on that.
    PanningFigures pan;
    if (panning > 0) {
        ImageTracker panTracker(db, tuned);
        const auto seq = scene.PanningSequence(panning);
        if (!o.dumpDir.empty())
            for (std::size_t i = 0; i < seq.size(); i += 10) {
                char name[64];
                std::snprintf(name, sizeof name, "/panning_%04zu.png", i);
                cv::imwrite(o.dumpDir + name, seq[i].image);
            }
        pan = RunPanning(panTracker, seq, o.verbose);
    }

    std::printf("Seed %llu, one core.\n", static_cast<unsigned long long>(seed));
    PrintCardFigures(small, "Card frames, 640 x 480", baseline != nullptr);
    PrintCardFigures(
        large, "Card frames, 1280 x 720, the same card sizes doubled (bands in 640 x 480 pixels)",
        baseline != nullptr);
    // Compares the times per frame, since the two sets differ in length: 12 ms against 8 ms prints
    // 1.50x. If either set is empty it prints zero.
    std::printf("| A 720p frame against a 640 x 480 frame | %.2fx | | <= 2x |\n",
                small.ms > 0 && large.frames && small.frames
                    ? (large.ms / large.frames) / (small.ms / small.frames)
                    : 0.0);
    std::printf(
        "\n### Card-free frames, sequences\n\n| Figure | Tracker | Baseline | Goal "
        "|\n|---|---|---|---|\n");
    // Scaled to 1,000 frames: 2 finds in 400 frames print as 5.0. The max covers a run with
    // --negatives 0.
    std::printf(
        "| False finds per 1,000 card-free frames (%d frames), each frame alone | %.1f | %s | 0 "
        "|\n",
        negatives, 1000.0 * falseFinds / std::max(1, negatives),
        baseline ? std::to_string(1000.0 * baseFalse / std::max(1, negatives)).substr(0, 5).c_str()
                 : "");
    std::printf("| False found events per 1,000 card-free frames, tracking | %.1f | | 0 |\n",
                1000.0 * seqFalse / std::max(1, negatives));
    if (sequences) {
        std::printf(
            "| Jitter, still sequence (corner error %.2f px) | %.3f px RMS | | <= 0.5 px |\n",
            stillErr, jitter);
        std::printf(
            "| Lag, moving sequence (%d of %d frames tracked, corner error %.2f px) | %.1f frames "
            "| | <= 1 frame |\n",
            movingTracked, movingFrames, movingErr, bestLag);
        std::printf("| Tracking-only frame, one card, ms (%d frames) | %.2f | | |\n", trackN,
                    trackN ? trackMs / trackN : 0);
    }
    if (panning > 0) {
        std::printf(
            "| Panning sequence (%d frames, 4 cards): found in the right place while in view | "
            "%.1f %% | | |\n",
            pan.frames, pan.cardFrames ? 100.0 * pan.foundFrames / pan.cardFrames : 0.0);
        std::printf(
            "| Panning: status changes between seen and lost per card per minute in view (worst "
            "card) | "
            "%.2f (%.2f) | | <= 1 |\n",
            pan.changesPerMinute, pan.worstPerMinute);
        // Avoids a division by zero when no frame was tracked without detection.
        const int n = std::max(1, pan.trackN);
        std::printf(
            "| Tracking-only frame, four cards tracked, ms of thread CPU time (wall time) (%d "
            "frames) | %.2f (%.2f) | | <= 3 ms |\n",
            pan.trackN, pan.trackCpuMs / n, pan.trackMs / n);
    }

    // Without --check the figures are only printed, and the exit code does not depend on them.
    if (!check) return 0;
    // Recall and false finds only: times depend on the machine.
    bool ok = true;
    // Goes on after a failure, so each unmet goal gets its own line; once ok is false it stays
    // false.
    auto need = [&](bool good, const char* what) {
        if (!good) std::fprintf(stderr, "zivrel-tracker-eval: goal not met: %s\n", what);
        ok = ok && good;
    };
    // Both picture sizes must meet the same floors on their own. A set that was switched off, as
    // with --hd 0, has empty tallies that rate 100 % and passes.
    for (const CardFigures* r : {&small, &large}) {
        need(r->clear100.Rate() >= floor100, "recall of uncovered cards at 100 px and more");
        need(r->clear80.Rate() >= floor80, "recall of uncovered cards at 80 px and more");
        need(r->covered130.Rate() >= floorCovered, "recall of covered cards at 130 px and more");
        need(r->wrong == 0, "no wrong finds");
    }
    need(falseFinds == 0 && seqFalse == 0, "no false finds on card-free frames");
    // Skipped when no panning frames were run, which is the default under --quick.
    if (pan.cardFrames > 0)
        need(100.0 * pan.foundFrames / pan.cardFrames >= floorRightPlace,
             "panning: cards in view found in the right place");
    return ok ? 0 : 1;
}
