#pragma once
// The pitch of speech: the fundamental frequency of each voiced stretch, found by
// autocorrelation, and its median over a clip. Used to keep one voice character in every
// language.
#include <vector>

#include "PcmClip.h"

namespace zv::packs {

// Fundamental frequencies (Hz) of the voiced 40 ms frames of a clip, one after another; silent and
// unvoiced frames are left out. Searches 60..500 Hz.
std::vector<double> VoicedPitches(const PcmClip& clip);

// The median of the values; 0 for none.
double Median(std::vector<double> values);

}  // namespace zv::packs
