#pragma once
// Ogg Vorbis clips decoded straight from memory (the bytes a pack entry held).
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/AudioClip.h"

namespace zv {

struct OggInfo {
    int sampleRate = 0;
    int channels = 0;
    std::int64_t frames = 0;
};

// Limits that keep a clip, lying or not, from asking for absurd buffers: at most stereo,
// 48 kHz and a minute (the longest narration shipped is about 19 s; a minute decodes to
// 23 MB at most), and no more frames per stored byte than any real encoding gives (our clips
// decode to about 7-12 frames per byte).
inline constexpr int kOggMaxChannels = 2;
inline constexpr int kOggMaxRate = 48000;
inline constexpr std::int64_t kOggMaxSeconds = 60;
inline constexpr std::int64_t kOggMaxFramesPerByte = 64;

// Reads the headers and the stream length; fails with a reason for anything that is not a
// plain mono/stereo Vorbis stream of sane length.
std::optional<OggInfo> ProbeOgg(const std::vector<std::uint8_t>& bytes, std::string* error);

// Decodes to interleaved floats, always exactly info.frames * info.channels samples (a short
// or damaged stream is padded with silence).
std::vector<float> DecodeOgg(const std::vector<std::uint8_t>& bytes, const OggInfo& info);

// An AudioClip over the bytes: decoded now, or on first use of its samples.
AudioClipPtr MakeOggClip(std::string name, std::shared_ptr<const std::vector<std::uint8_t>> bytes,
                         const OggInfo& info, bool decodeNow);

}  // namespace zv
