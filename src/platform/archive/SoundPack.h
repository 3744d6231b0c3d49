#pragma once
// Reading a sound pack: open validates the whole archive (manifest, every clip present, sizes
// and checksums) and closes the zip at once; loading an asset gives the catalogue description
// and its clips. Nothing read from a pack is ever used as a file-system path.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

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
    static constexpr std::uint64_t kMaxPackBytes = 512ull << 20;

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

    PackManifest manifest_;
    // Clip bytes by clip name, already checked; lazily decoded clips share them.
    std::map<std::string, std::shared_ptr<const std::vector<std::uint8_t>>> bytes_;
};

}  // namespace zv
