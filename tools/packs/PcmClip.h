#pragma once
// Mono float audio as the pack builder handles it between synthesis and encoding.
#include <cstddef>
#include <vector>

namespace zv::packs {

struct PcmClip {
    int sampleRate = 22050;
    std::vector<float> samples;  // mono, -1..1

    double Seconds() const {
        return sampleRate > 0 ? static_cast<double>(samples.size()) / sampleRate : 0.0;
    }
};

}  // namespace zv::packs
