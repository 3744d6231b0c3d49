#pragma once
// Ogg Vorbis encoding with a caller-chosen stream serial, so the same audio always gives the
// same bytes.
#include <cstdint>
#include <string>
#include <vector>

namespace zv::packs {

// Interleaved float samples in, a complete Ogg stream out (empty on failure).
std::vector<std::uint8_t> EncodeVorbis(const std::vector<float>& samples, int sampleRate,
                                       int channels, float quality, int serial);

// A stable serial derived from a clip name.
int SerialFor(const std::string& name);

}  // namespace zv::packs
