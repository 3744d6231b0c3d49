#pragma once
// Reading a sound pack: open validates the whole archive (manifest, every clip present, sizes,
// checksums, and each clip's stream: channels, rate, length) and closes the zip at once; loading an
// asset gives the catalogue description and its clips. Nothing read from a pack is ever used as a
// file-system path.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/archive/OggClip.h"
#include "platform/archive/PackManifest.h"
#include "platform/audio/AudioClip.h"
#include "platform/audio/CatalogueDesc.h"

struct zip;  // libzip's archive

namespace zv {

struct SoundPackAsset {
    CatalogueDesc desc;
    std::map<std::string, AudioClipPtr> clips;  // every clip the description names
};

enum class ClipDecoding {
    Lazy,   // decode a clip on first use of its samples (the default: installs stay fast)
    Eager,  // decode every clip while loading
};

class SoundPack {
  public:
    // Limits against lying sizes: nothing larger is ever allocated.
    static constexpr std::uint64_t kMaxManifestBytes = 4ull << 20;
    static constexpr std::uint64_t kMaxClipBytes = 64ull << 20;
    static constexpr std::uint64_t kMaxPackBytes = 512ull << 20;  // all clips together
    // The whole file: the clips, the manifest and room for the archive's own records.
    static constexpr std::uint64_t kMaxFileBytes = kMaxPackBytes + kMaxManifestBytes + (4ull << 20);

    // Fails with a reason (in *error) for a missing, truncated, corrupt or foreign file.
    static std::unique_ptr<SoundPack> Open(const std::string& path, std::string* error);
    // The same checks on a pack already in memory (the bytes are not kept).
    static std::unique_ptr<SoundPack> Open(const std::vector<std::uint8_t>& bytes,
                                           std::string* error);

    const PackManifest& Manifest() const { return manifest_; }
    bool HasAsset(const std::string& name) const { return manifest_.FindAsset(name) != nullptr; }

    // The asset by name with its clips, or none with a reason.
    std::optional<SoundPackAsset> LoadAsset(const std::string& name, std::string* error,
                                            ClipDecoding decoding = ClipDecoding::Lazy) const;

    // Open, load one asset and let the pack go: what installing a pack file needs.
    static std::optional<SoundPackAsset> Install(const std::string& path,
                                                 const std::string& assetName, std::string* error,
                                                 ClipDecoding decoding = ClipDecoding::Lazy);

  private:
    SoundPack() = default;
    // Checks and reads an open archive, which it closes whatever the outcome.
    static std::unique_ptr<SoundPack> Read(::zip* archive, std::string* error);

    struct StoredClip {
        std::shared_ptr<const std::vector<std::uint8_t>> bytes;  // lazily decoded clips share them
        OggInfo info;
    };
    PackManifest manifest_;
    // Every clip by name, already checked: present, its size and CRC, and a stream within
    // the limits of OggClip.h.
    std::map<std::string, StoredClip> clips_;
};

}  // namespace zv
