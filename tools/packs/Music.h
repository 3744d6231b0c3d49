#pragma once
// The background music: a short cheerful loop made by additive synthesis (melody, bass,
// chords and light percussion), rendered so that its end runs straight into its start.
#include "PcmClip.h"

namespace zv::packs {

inline constexpr int kMusicSampleRate = 44100;

PcmClip SynthesizeMusicLoop(int sampleRate = kMusicSampleRate);

}  // namespace zv::packs
