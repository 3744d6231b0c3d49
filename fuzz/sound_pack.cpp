// A sound pack file as the installer reads it: open (zip, manifest, sizes, checksums), then
// every asset loaded with its clips decoded, as playing them would.
#include <vector>

#include "FuzzSupport.h"
#include "platform/archive/SoundPack.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzz::Setup();
    std::string error;
    auto pack = zv::SoundPack::Open(std::vector<std::uint8_t>(data, data + size), &error);
    if (!pack) return 0;
    for (const auto& asset : pack->Manifest().assets) {
        auto loaded = pack->LoadAsset(asset.name, &error, zv::ClipDecoding::Eager);
        if (!loaded) continue;
        for (auto& [name, clip] : loaded->clips) (void)clip->Samples()->size();
    }
    return 0;
}
