#pragma once
// Decoded audio shared between the sound pack reader, the audio catalogue and the mixer.
#include <memory>
#include <string>
#include <vector>

namespace zv {

struct AudioClip {
    std::string name;
    int sampleRate = 44100;
    int channels = 1;
    std::vector<float> samples;  // interleaved, -1..1

    double Length() const {
        if (sampleRate <= 0 || channels <= 0) return 0.0;
        return static_cast<double>(samples.size() / static_cast<std::size_t>(channels)) / sampleRate;
    }
};

using AudioClipPtr = std::shared_ptr<const AudioClip>;

}  // namespace zv
