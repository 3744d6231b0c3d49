// The manifest of a downloaded sound pack: parsing, and a manifest that parses must survive
// writing and reading back unchanged.
#include <cstdlib>

#include "FuzzSupport.h"
#include "platform/archive/PackManifest.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Setup();
    std::string error;
    auto m = zv::PackManifest::Parse(fuzz::Text(data, size), &error);
    if (!m) return 0;
    const std::string again = m->ToJson();
    auto back = zv::PackManifest::Parse(again, &error);
    if (!back || back->ToJson() != again) std::abort();
    return 0;
}
