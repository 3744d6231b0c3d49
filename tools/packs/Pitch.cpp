#include "Pitch.h"

#include <algorithm>
#include <cmath>

namespace zv::packs {

namespace {
constexpr double kFrameSeconds = 0.040;
constexpr double kHopSeconds = 0.040;
constexpr double kMinHz = 60.0;
constexpr double kMaxHz = 500.0;
// A frame is voiced when it repeats itself this well at its period.
constexpr double kVoiced = 0.6;
// A shorter period that repeats nearly as well as the best one is the real one: the best is
// often a multiple of it (an octave too low).
constexpr double kOctaveTolerance = 0.9;
}  // namespace

std::vector<double> VoicedPitches(const PcmClip& clip) {
    std::vector<double> out;
    if (clip.sampleRate <= 0) return out;
    // Speech pitch needs no more than about 11 kHz: halving the rate (averaging pairs, which
    // also filters) makes the search four times cheaper.
    std::vector<float> half;
    const bool decimate = clip.sampleRate >= 20000;
    if (decimate) {
        half.resize(clip.samples.size() / 2);
        for (std::size_t i = 0; i < half.size(); ++i)
            half[i] = 0.5f * (clip.samples[2 * i] + clip.samples[2 * i + 1]);
    }
    const auto& s = decimate ? half : clip.samples;
    const int rate = decimate ? clip.sampleRate / 2 : clip.sampleRate;
    const auto frame = static_cast<std::size_t>(kFrameSeconds * rate);
    const auto hop = static_cast<std::size_t>(kHopSeconds * rate);
    const auto minLag = static_cast<std::size_t>(rate / kMaxHz);
    const auto maxLag = static_cast<std::size_t>(rate / kMinHz);
    if (frame <= maxLag || s.size() < frame + maxLag) return out;

    // Frames far below the loudest are pauses and breath, not voice.
    double loudest = 0;
    for (std::size_t at = 0; at + frame <= s.size(); at += hop) {
        double e = 0;
        for (std::size_t i = at; i < at + frame; ++i) e += double(s[i]) * s[i];
        loudest = std::max(loudest, e);
    }
    std::vector<double> r(maxLag + 1);
    for (std::size_t at = 0; at + frame + maxLag <= s.size(); at += hop) {
        double e0 = 0;
        for (std::size_t i = at; i < at + frame; ++i) e0 += double(s[i]) * s[i];
        if (e0 < loudest * 0.05 || e0 <= 0) continue;
        double best = 0;
        std::size_t bestLag = 0;
        for (std::size_t lag = minLag; lag <= maxLag; ++lag) {
            double c = 0, e1 = 0;
            for (std::size_t i = at; i < at + frame; ++i) {
                c += double(s[i]) * s[i + lag];
                e1 += double(s[i + lag]) * s[i + lag];
            }
            r[lag] = e1 > 0 ? c / std::sqrt(e0 * e1) : 0;
            if (r[lag] > best) {
                best = r[lag];
                bestLag = lag;
            }
        }
        if (best < kVoiced) continue;
        // The first peak that comes close to the best.
        for (std::size_t lag = minLag + 1; lag < bestLag; ++lag)
            if (r[lag] >= best * kOctaveTolerance && r[lag] >= r[lag - 1] && r[lag] >= r[lag + 1]) {
                bestLag = lag;
                break;
            }
        // Between samples: the top of the parabola through the peak and its neighbours.
        double lag = static_cast<double>(bestLag);
        if (bestLag > minLag && bestLag < maxLag) {
            const double a = r[bestLag - 1], b = r[bestLag], c = r[bestLag + 1];
            const double d = a - 2 * b + c;
            if (d < 0) lag += 0.5 * (a - c) / d;
        }
        out.push_back(rate / lag);
    }
    return out;
}

double Median(std::vector<double> v) {
    if (v.empty()) return 0;
    const auto mid = v.begin() + static_cast<long>(v.size() / 2);
    std::nth_element(v.begin(), mid, v.end());
    return *mid;
}

}  // namespace zv::packs
