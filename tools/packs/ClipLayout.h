#pragma once
// Shaping synthesized speech into clips: trimming, padding and the counting layout the
// counting activity relies on (object i appears at i * (L - 2) / n seconds of a clip of
// length L, so word i must start exactly there and the closing phrase fills the last 2 s;
// count mode reads the same kCountClosingSeconds from content/CountNarration.h).
#include <vector>

#include "PcmClip.h"
#include "content/CountNarration.h"

namespace zv::packs {

inline constexpr double kClosingSeconds = zivrel::kCountClosingSeconds;

// Cuts leading and trailing near-silence.
PcmClip TrimSilence(const PcmClip& clip, float threshold = 0.01f);

// Silence before and after.
PcmClip Pad(const PcmClip& clip, double leadSeconds, double tailSeconds);

// Slot length for counting: the longest count word plus a short breath, in whole samples.
long CountSlotSamples(const std::vector<PcmClip>& words, int sampleRate);

// Count words 0..n-1 each at the start of its slot, then the closing phrase starting exactly
// 2 s before the end (shortened with a fade if it is longer than that).
PcmClip LayoutCount(const std::vector<PcmClip>& words, int n, long slotSamples,
                    const PcmClip& closing);

// Trailing fade so a truncated phrase never clicks.
void FadeOut(PcmClip& clip, double seconds);

}  // namespace zv::packs
