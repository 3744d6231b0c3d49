/*
 * Opens a zip archive with a manifest and Ogg clips, checks all the listed clips at once and later
 * builds assets from them. Both Open overloads pass their handle to Read, which parses the
 * manifest, then reads, checksums and probes clip after clip; the first failure gives null and a
 * reason. The pack keeps the encoded bytes in shared buffers, so the archive is closed when Read
 * returns and LoadAsset works from memory alone.
 */
#include "platform/archive/SoundPack.h"

#include <zip.h>

#include <filesystem>
#include <set>

namespace zv {

namespace {

struct ZipCloser {
    void operator()(zip_t* z) const {
        // Discarding closes the archive without writing anything back, which suits one that is
        // only read.
        if (z) zip_discard(z);
    }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

bool Fail(std::string* error, std::string why) {
    if (error) *error = std::move(why);
    return false;
}

// zip_open reports a bare code, so an error object is built to get its text. The text is copied
// into a string before zip_error_fini releases the object.
std::string ZipOpenError(int code) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    std::string text = zip_error_strerror(&e);
    zip_error_fini(&e);
    return text;
}

constexpr std::uint64_t kAnySize = ~std::uint64_t{0};

// Reads one entry whole, after checking its size against the expected size (unless kAnySize)
// and the limit. A plain sentinel rather than an empty optional: the optimiser compares the
// optional's unset value before its flag, a read of uninitialised memory that valgrind reports.
bool ReadEntry(zip_t* zip, const std::string& name, std::uint64_t expected, std::uint64_t limit,
               std::vector<std::uint8_t>* out, std::string* error) {
    // With flags 0 the name must match exactly, including case and directory part.
    zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
    if (index < 0) return Fail(error, "entry \"" + name + "\" is missing");
    zip_stat_t st;
    zip_stat_init(&st);
    // libzip marks in st.valid which fields it filled in, so the size is used only if its bit is
    // set.
    if (zip_stat_index(zip, static_cast<zip_uint64_t>(index), 0, &st) != 0 ||
        !(st.valid & ZIP_STAT_SIZE))
        return Fail(error, "entry \"" + name + "\" cannot be read");
    // Both size checks come before the buffer is allocated, so a huge declared size costs no
    // memory.
    if (st.size > limit) return Fail(error, "entry \"" + name + "\" is too large");
    if (expected != kAnySize && st.size != expected)
        return Fail(error, "entry \"" + name + "\" has size " + std::to_string(st.size) +
                               ", manifest says " + std::to_string(expected));
    zip_file_t* f = zip_fopen_index(zip, static_cast<zip_uint64_t>(index), 0);
    if (!f) return Fail(error, "entry \"" + name + "\" cannot be opened: " + zip_strerror(zip));
    out->assign(static_cast<std::size_t>(st.size), 0);
    // An empty entry skips the read, as its buffer may have no storage.
    zip_int64_t got = st.size ? zip_fread(f, out->data(), st.size) : 0;
    // Closing reports the archive's own CRC check of the data just read.
    int closeErr = zip_fclose(f);
    // The file is already closed here, so a short read does not leak the handle. On this failure
    // `out` may hold partial data.
    if (got != static_cast<zip_int64_t>(st.size) || closeErr != 0)
        return Fail(error, "entry \"" + name + "\" is damaged");
    return true;
}

}  // namespace

std::unique_ptr<SoundPack> SoundPack::Open(const std::string& path, std::string* error) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(path, ec);
    // If the size cannot be read, for example because the file does not exist, the check is
    // skipped and zip_open supplies the reason.
    if (!ec && size > kMaxFileBytes) {
        Fail(error,
             "not a sound pack: larger than a pack may be (" + std::to_string(size) + " bytes)");
        return nullptr;
    }
    int code = 0;
    // ZIP_CHECKCONS adds stricter consistency checks and fails the open when they do not hold.
    zip_t* zip = zip_open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!zip) {
        Fail(error, "not a sound pack: " + ZipOpenError(code));
        return nullptr;
    }
    return Read(zip, error);
}

std::unique_ptr<SoundPack> SoundPack::Open(const std::vector<std::uint8_t>& bytes,
                                           std::string* error) {
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 tells libzip not to free the buffer. The archive reads straight from `bytes`, which
    // must therefore stay alive until Read has returned.
    zip_source_t* src = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &ze);
    zip_t* zip = src ? zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &ze) : nullptr;
    if (!zip) {
        // An opened archive takes over the source, so it is freed here only when the open failed.
        if (src) zip_source_free(src);
        Fail(error, std::string("not a sound pack: ") + zip_error_strerror(&ze));
        zip_error_fini(&ze);
        return nullptr;
    }
    zip_error_fini(&ze);
    return Read(zip, error);
}

std::unique_ptr<SoundPack> SoundPack::Read(zip_t* archive, std::string* error) {
    // Ownership is taken before anything can fail, so each return below closes the archive.
    ZipPtr zip(archive);
    // libzip takes zero bytes in memory for an empty archive (an empty file it refuses).
    if (zip_get_num_entries(zip.get(), 0) <= 0) {
        Fail(error, "not a sound pack: the archive is empty");
        return nullptr;
    }
    std::vector<std::uint8_t> manifestBytes;
    if (!ReadEntry(zip.get(), PackManifest::kEntryName, kAnySize, kMaxManifestBytes, &manifestBytes,
                   error))
        return nullptr;
    std::string why;
    auto manifest =
        PackManifest::Parse(std::string(manifestBytes.begin(), manifestBytes.end()), &why);
    if (!manifest) {
        Fail(error, "bad manifest: " + why);
        return nullptr;
    }

    std::unique_ptr<SoundPack> pack(new SoundPack());
    std::uint64_t total = 0;
    for (const auto& clip : manifest->clips) {
        total += clip.size;
        // Tested before the clip's bytes are read, so loading stops at the first clip that goes
        // over a limit. The per-clip test also catches a size so large that adding it would wrap
        // the total.
        if (clip.size > kMaxClipBytes || total > kMaxPackBytes) {
            Fail(error, "clip \"" + clip.name + "\" is larger than a pack may hold");
            return nullptr;
        }
        auto bytes = std::make_shared<std::vector<std::uint8_t>>();
        if (!ReadEntry(zip.get(), clip.entry, clip.size, kMaxClipBytes, bytes.get(), error))
            return nullptr;
        // Compares with the manifest's checksum, in addition to the archive's own check in
        // ReadEntry, so an intact entry with other content than the manifest describes is refused.
        if (PackCrc32(bytes->data(), bytes->size()) != clip.crc32) {
            Fail(error, "clip \"" + clip.name + "\" fails its checksum");
            return nullptr;
        }
        auto info = ProbeOgg(*bytes, &why);
        if (!info) {
            Fail(error, "clip \"" + clip.name + "\": " + why);
            return nullptr;
        }
        // The bytes are moved only after the checksum and the probe have used them. Names cannot
        // collide, as Parse refuses duplicates.
        pack->clips_.emplace(clip.name, StoredClip{std::move(bytes), *info});
    }
    // Moved last, because the loop above walks the manifest's clips.
    pack->manifest_ = std::move(*manifest);
    return pack;
}

// Each call makes new clip objects, but they are built over the pack's shared bytes.
std::optional<SoundPackAsset> SoundPack::LoadAsset(const std::string& name, std::string* error,
                                                   ClipDecoding decoding) const {
    const CatalogueDesc* desc = manifest_.FindAsset(name);
    if (!desc) {
        Fail(error, "the pack holds no asset \"" + name + "\"");
        return std::nullopt;
    }
    SoundPackAsset asset;
    asset.desc = *desc;
    for (const auto& cat : desc->categories) {
        for (const auto& item : cat.items) {
            for (const auto& variant : item.variants) {
                // Several variants may name the same clip; it is built once and found by name.
                if (asset.clips.count(variant.clip)) continue;
                auto it = clips_.find(variant.clip);
                if (it == clips_.end()) {  // Parse guarantees this; kept as a guard
                    Fail(error, "clip \"" + variant.clip + "\" is missing");
                    return std::nullopt;
                }
                asset.clips.emplace(variant.clip,
                                    MakeOggClip(variant.clip, it->second.bytes, it->second.info,
                                                decoding == ClipDecoding::Eager));
            }
        }
    }
    return asset;
}

std::optional<SoundPackAsset> SoundPack::Install(const std::string& path,
                                                 const std::string& assetName, std::string* error,
                                                 ClipDecoding decoding) {
    auto pack = Open(path, error);
    if (!pack) return std::nullopt;
    // The pack is destroyed on return. Clips not yet decoded keep working, since each shares
    // ownership of its encoded bytes.
    return pack->LoadAsset(assetName, error, decoding);
}

}  // namespace zv
