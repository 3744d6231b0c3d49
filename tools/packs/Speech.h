#pragma once
// Narration speech through the espeak-ng program (spawned directly, no shell).
#include <optional>
#include <string>

#include "PcmClip.h"

namespace zv::packs {

struct Voice {
    std::string name = "en";  // espeak-ng voice, e.g. "en-gb+f3"
    int rate = 140;           // words per minute
    int pitch = 55;           // 0..99
};

std::optional<PcmClip> SpeakEspeak(const std::string& text, const Voice& voice, std::string* error);

// Parses a RIFF/WAVE of 16-bit PCM into mono floats; tolerates the unknown sizes espeak-ng
// writes when its output is a pipe.
std::optional<PcmClip> ParseWav(const std::string& bytes, std::string* error);

}  // namespace zv::packs
