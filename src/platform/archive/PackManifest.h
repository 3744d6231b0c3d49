#pragma once
// The manifest of a sound pack: which catalogue assets it holds and, for every clip, the zip
// entry that stores it with its size and checksum. Parsing checks structure and limits only;
// whether the entries really exist is the reader's job.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "platform/audio/CatalogueDesc.h"

namespace zv {

struct PackClipEntry {
    std::string name;   // clip name as the catalogue's variants refer to it
    std::string entry;  // zip entry name; never a file-system path
    std::uint64_t size = 0;
    std::uint32_t crc32 = 0;
};

struct PackManifest {
    static constexpr int kFormatVersion = 1;
    static constexpr const char* kEntryName = "manifest.json";

    int format = kFormatVersion;
    std::vector<CatalogueDesc> assets;
    std::vector<PackClipEntry> clips;

    const CatalogueDesc* FindAsset(const std::string& name) const;
    const PackClipEntry* FindClip(const std::string& name) const;

    std::string ToJson() const;
    // Fails with a reason for malformed JSON, a wrong format version, missing or mistyped
    // members, duplicate names and variants that name no clip of the pack.
    static std::optional<PackManifest> Parse(const std::string& json, std::string* error);
};

// CRC-32 (the zip polynomial) of a byte range.
std::uint32_t PackCrc32(const void* data, std::size_t size);

}  // namespace zv
