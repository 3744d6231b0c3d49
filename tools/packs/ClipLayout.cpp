/*
 * Trims, pads and lays out sample data in whole samples. CountSlotSamples gives the one slot
 * length that LayoutCount then uses to place count words on an even grid before a closing phrase.
 * FadeOut changes its clip in place; the other functions leave their input alone and return
 * something new.
 */
#include "ClipLayout.h"

#include <algorithm>
#include <cmath>

namespace zv::packs {

PcmClip TrimSilence(const PcmClip& clip, float threshold) {
    const auto& s = clip.samples;
    // The kept range [first, last) shrinks from both ends, so a clip that is quiet throughout ends
    // at first == last and comes back empty.
    std::size_t first = 0, last = s.size();
    while (first < last && std::fabs(s[first]) < threshold) ++first;
    while (last > first && std::fabs(s[last - 1]) < threshold) --last;
    PcmClip out;
    out.sampleRate = clip.sampleRate;
    out.samples.assign(s.begin() + static_cast<long>(first), s.begin() + static_cast<long>(last));
    return out;
}

PcmClip Pad(const PcmClip& clip, double leadSeconds, double tailSeconds) {
    PcmClip out;
    out.sampleRate = clip.sampleRate;
    auto lead = static_cast<std::size_t>(std::lround(leadSeconds * clip.sampleRate));
    auto tail = static_cast<std::size_t>(std::lround(tailSeconds * clip.sampleRate));
    out.samples.assign(lead, 0.0f);
    out.samples.insert(out.samples.end(), clip.samples.begin(), clip.samples.end());
    out.samples.insert(out.samples.end(), tail, 0.0f);
    return out;
}

long CountSlotSamples(const std::vector<PcmClip>& words, int sampleRate) {
    std::size_t longest = 0;
    for (const auto& w : words) longest = std::max(longest, w.samples.size());
    // At 22050 Hz the breath is 6615 samples and the minimum 17640: a longest word of 10000 gives
    // 16615, so the slot is 17640.
    const long breath = std::lround(0.3 * sampleRate);
    const long minimum = std::lround(0.8 * sampleRate);
    return std::max(static_cast<long>(longest) + breath, minimum);
}

void FadeOut(PcmClip& clip, double seconds) {
    auto n = std::min(clip.samples.size(),
                      static_cast<std::size_t>(std::lround(seconds * clip.sampleRate)));
    // The gain reaches exactly 0 on the last sample: n = 4 gives 0.75, 0.5, 0.25, 0.
    for (std::size_t i = 0; i < n; ++i)
        clip.samples[clip.samples.size() - n + i] *= 1.0f - static_cast<float>(i + 1) / n;
}

PcmClip LayoutCount(const std::vector<PcmClip>& words, int n, long slotSamples,
                    const PcmClip& closing) {
    PcmClip out;
    // The words must share the closing's sample rate, since samples are copied without conversion.
    out.sampleRate = closing.sampleRate;
    const long closingSamples = std::lround(kClosingSeconds * out.sampleRate);
    n = std::clamp(n, 0, static_cast<int>(words.size()));
    out.samples.assign(static_cast<std::size_t>(n * slotSamples + closingSamples), 0.0f);
    for (int i = 0; i < n; ++i) {
        const auto& w = words[static_cast<std::size_t>(i)].samples;
        // A word longer than its slot is cut, so it cannot overwrite the next one.
        std::size_t len = std::min(w.size(), static_cast<std::size_t>(slotSamples));
        std::copy_n(w.begin(), len, out.samples.begin() + static_cast<long>(i) * slotSamples);
    }
    PcmClip tail = closing;
    if (tail.samples.size() > static_cast<std::size_t>(closingSamples)) {
        tail.samples.resize(static_cast<std::size_t>(closingSamples));
        FadeOut(tail, 0.05);
    }
    // A closing shorter than its window leaves silence after it; its start stays at n *
    // slotSamples.
    std::copy(tail.samples.begin(), tail.samples.end(),
              out.samples.begin() + static_cast<long>(n) * slotSamples);
    return out;
}

}  // namespace zv::packs
