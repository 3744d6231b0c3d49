// A clip's bytes from a pack: probing the stream, then decoding it whole.
#include <cstdlib>
#include <vector>

#include "FuzzSupport.h"
#include "platform/archive/OggClip.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Setup();
    const std::vector<std::uint8_t> bytes(data, data + size);
    std::string error;
    auto info = zv::ProbeOgg(bytes, &error);
    if (!info) return 0;
    const auto samples = zv::DecodeOgg(bytes, *info);
    if (samples.size() != static_cast<std::size_t>(info->frames) * info->channels) std::abort();
    return 0;
}
