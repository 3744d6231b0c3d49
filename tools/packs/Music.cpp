#include "Music.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace zv::packs {

namespace {

constexpr double kBpm = 120.0;
constexpr int kBars = 12;
constexpr int kBeatsPerBar = 4;

double MidiHz(int note) {
    return 440.0 * std::pow(2.0, (note - 69) / 12.0);
}

// Mixes into a circular buffer: notes that ring past the end wrap to the start, which is
// what makes the loop seamless.
class Mixer {
  public:
    Mixer(int rate, std::size_t length) : rate_(rate), buf_(length, 0.0) {}

    // partials: amplitude of harmonic k+1; decay: seconds to fall by 1/e.
    void Tone(double start, double seconds, double hz, double gain,
              const std::vector<double>& partials, double decay, double attack = 0.005) {
        const long first = std::lround(start * rate_);
        const long count = std::lround((seconds + 0.25) * rate_);
        const double release = 0.08;
        for (long i = 0; i < count; ++i) {
            double t = static_cast<double>(i) / rate_;
            double env = std::min(1.0, t / attack) * std::exp(-t / decay);
            if (t > seconds) env *= std::max(0.0, 1.0 - (t - seconds) / release);
            if (env <= 0.0) continue;
            double v = 0.0;
            for (std::size_t k = 0; k < partials.size(); ++k)
                v += partials[k] * std::sin(2.0 * std::numbers::pi * hz * (k + 1) * t);
            Add(first + i, gain * env * v);
        }
    }

    void Kick(double start, double gain) {
        const long first = std::lround(start * rate_);
        double phase = 0.0;
        for (long i = 0; i < std::lround(0.25 * rate_); ++i) {
            double t = static_cast<double>(i) / rate_;
            double hz = 50.0 + 100.0 * std::exp(-t / 0.03);
            phase += 2.0 * std::numbers::pi * hz / rate_;
            Add(first + i, gain * std::exp(-t / 0.07) * std::sin(phase));
        }
    }

    // Noise bursts for hats and claps: a fixed generator keeps every build identical.
    void Noise(double start, double seconds, double gain, double brightness) {
        const long first = std::lround(start * rate_);
        double low = 0.0;
        for (long i = 0; i < std::lround(seconds * 4 * rate_); ++i) {
            double t = static_cast<double>(i) / rate_;
            seed_ = seed_ * 1664525u + 1013904223u;
            double white = static_cast<double>(seed_ >> 8) / (1u << 24) * 2.0 - 1.0;
            low += (white - low) * (1.0 - brightness);
            Add(first + i, gain * std::exp(-t / seconds) * (white - low));
        }
    }

    PcmClip Finish() const {
        double peak = 1e-9;
        for (double v : buf_) peak = std::max(peak, std::fabs(v));
        PcmClip out;
        out.sampleRate = rate_;
        out.samples.resize(buf_.size());
        for (std::size_t i = 0; i < buf_.size(); ++i)
            out.samples[i] = static_cast<float>(std::tanh(1.2 * buf_[i] / peak) * 0.8);
        return out;
    }

  private:
    void Add(long index, double v) {
        auto n = static_cast<long>(buf_.size());
        buf_[static_cast<std::size_t>(((index % n) + n) % n)] += v;
    }

    int rate_;
    std::vector<double> buf_;
    std::uint32_t seed_ = 12345u;
};

struct Chord {
    int root;  // MIDI note of the bass root
    std::array<int, 3> triad;
};

}  // namespace

PcmClip SynthesizeMusicLoop(int sampleRate) {
    const double beat = 60.0 / kBpm;
    const double bar = beat * kBeatsPerBar;
    const auto length = static_cast<std::size_t>(std::lround(kBars * bar * sampleRate));
    Mixer mix(sampleRate, length);

    // C major, a bouncy progression that ends on G so the loop falls back into C.
    const Chord C{36, {60, 64, 67}}, F{41, {60, 65, 69}}, G{43, {59, 62, 67}}, Am{45, {60, 64, 69}};
    const std::array<Chord, kBars> chords = {C, F, G, C, Am, F, G, C, F, G, C, G};

    // Melody in eighth notes; 0 is a rest. Written as a simple singable tune.
    const std::array<std::array<int, 8>, kBars> melody = {{
        {72, 0, 76, 79, 76, 0, 72, 74},
        {77, 0, 76, 74, 72, 0, 69, 0},
        {74, 0, 79, 77, 76, 74, 71, 0},
        {72, 76, 79, 0, 84, 0, 79, 0},
        {76, 0, 72, 76, 81, 0, 79, 76},
        {77, 0, 81, 77, 72, 0, 74, 76},
        {79, 0, 77, 76, 74, 0, 71, 74},
        {72, 0, 0, 76, 79, 0, 76, 0},
        {81, 79, 77, 0, 76, 77, 81, 0},
        {79, 0, 74, 77, 83, 0, 79, 0},
        {84, 0, 79, 76, 72, 76, 79, 0},
        {74, 0, 71, 74, 79, 0, 77, 74},
    }};

    const std::vector<double> bell = {1.0, 0.45, 0.22, 0.1, 0.05};
    const std::vector<double> pad = {1.0, 0.3, 0.1};
    const std::vector<double> bass = {1.0, 0.5, 0.15};

    for (int b = 0; b < kBars; ++b) {
        const double t0 = b * bar;
        const Chord& ch = chords[static_cast<std::size_t>(b)];
        for (int e = 0; e < 8; ++e) {
            int note = melody[static_cast<std::size_t>(b)][static_cast<std::size_t>(e)];
            if (note) mix.Tone(t0 + e * beat / 2, beat / 2 * 0.9, MidiHz(note), 0.30, bell, 0.35);
        }
        for (int n : ch.triad) mix.Tone(t0, bar * 0.95, MidiHz(n), 0.06, pad, 1.6, 0.08);
        // Bass: root, fifth, root, fifth ("oom-pah").
        for (int q = 0; q < kBeatsPerBar; ++q) {
            int note = ch.root + ((q % 2) ? 7 : 0);
            mix.Tone(t0 + q * beat, beat * 0.8, MidiHz(note), 0.32, bass, 0.3, 0.008);
        }
        // Percussion: kick on 1 and 3, clap on 2 and 4, soft hats on the eighths.
        for (int q = 0; q < kBeatsPerBar; ++q) {
            if (q % 2 == 0)
                mix.Kick(t0 + q * beat, 0.45);
            else
                mix.Noise(t0 + q * beat, 0.06, 0.12, 0.5);
        }
        for (int e = 0; e < 8; ++e) mix.Noise(t0 + e * beat / 2, 0.015, 0.05, 0.05);
    }
    return mix.Finish();
}

}  // namespace zv::packs
