#pragma once
// Writing a sound pack: the manifest plus the clips, deterministic byte for byte (fixed entry
// order and timestamps, clips stored as they are since Ogg is already compressed).
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/archive/PackManifest.h"
#include "platform/audio/CatalogueDesc.h"

namespace zv {

class SoundPackWriter {
  public:
    void AddAsset(CatalogueDesc desc) { assets_.push_back(std::move(desc)); }
    // Clip bytes must be an Ogg Vorbis stream; the name is what variants refer to.
    void AddClip(std::string name, std::vector<std::uint8_t> ogg);

    PackManifest BuildManifest() const;
    bool Write(const std::string& path, std::string* error) const;

    // Low-level: an archive of exactly these entries, manifest first (none if the text is
    // empty). Tests use it to make damaged packs.
    using Entry = std::pair<std::string, std::vector<std::uint8_t>>;
    static bool WriteArchive(const std::string& path, const std::string& manifestJson,
                             const std::vector<Entry>& entries, std::string* error);

  private:
    std::vector<CatalogueDesc> assets_;
    std::vector<Entry> clips_;  // clip name, bytes
};

}  // namespace zv
