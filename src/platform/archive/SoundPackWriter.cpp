/*
 * Collects descriptions and clip bytes in memory, then turns them into one zip archive. Write
 * derives the manifest from the same clips it stores, so sizes, checksums and entry names agree,
 * and hands both to WriteArchive, which does all the libzip work. Entries keep the order in which
 * clips were added.
 */
#include "platform/archive/SoundPackWriter.h"

#include <zip.h>

#include <cstdio>

namespace zv {

namespace {

// 2020-01-01 00:00 in MS-DOS form: a fixed stamp keeps builds identical.
constexpr zip_uint16_t kDosDate = ((2020 - 1980) << 9) | (1 << 5) | 1;
constexpr zip_uint16_t kDosTime = 0;

// Used for both the manifest and the archive, so the two can't disagree: "door" becomes
// "clips/door.ogg" in each.
std::string EntryFor(const std::string& clip) {
    return "clips/" + clip + ".ogg";
}

}  // namespace

// A repeated name is accepted here but makes Write fail, because zip_file_add without the
// overwrite flag refuses an existing entry name.
void SoundPackWriter::AddClip(std::string name, std::vector<std::uint8_t> ogg) {
    clips_.emplace_back(std::move(name), std::move(ogg));
}

PackManifest SoundPackWriter::BuildManifest() const {
    PackManifest m;
    m.assets = assets_;
    for (const auto& [name, bytes] : clips_)
        m.clips.push_back(
            {name, EntryFor(name), bytes.size(), PackCrc32(bytes.data(), bytes.size())});
    return m;
}

bool SoundPackWriter::Write(const std::string& path, std::string* error) const {
    std::vector<Entry> entries;
    entries.reserve(clips_.size());
    for (const auto& [name, bytes] : clips_) entries.emplace_back(EntryFor(name), bytes);
    return WriteArchive(path, BuildManifest().ToJson(), entries, error);
}

bool SoundPackWriter::WriteArchive(const std::string& path, const std::string& manifestJson,
                                   const std::vector<Entry>& entries, std::string* error) {
    auto fail = [&](const std::string& why) {
        if (error) *error = why;
        return false;
    };
    std::remove(path.c_str());
    int code = 0;
    zip_t* zip = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!zip) return fail("cannot create " + path);

    // The final 0 leaves the buffer with the caller and libzip reads it only in zip_close, so the
    // manifest text and entries must stay alive and unchanged until then.
    auto add = [&](const std::string& name, const void* data, std::size_t size, bool compress) {
        zip_source_t* src = zip_source_buffer(zip, data, size, 0);
        if (!src) return false;
        zip_int64_t idx = zip_file_add(zip, name.c_str(), src, ZIP_FL_ENC_UTF_8);
        if (idx < 0) {
            // The archive takes over the source only when zip_file_add succeeds; after a failure
            // it is still ours to free.
            zip_source_free(src);
            return false;
        }
        auto i = static_cast<zip_uint64_t>(idx);
        zip_set_file_compression(zip, i, compress ? ZIP_CM_DEFLATE : ZIP_CM_STORE, 9);
        zip_file_set_dostime(zip, i, kDosTime, kDosDate, 0);
        return true;
    };
    // An empty manifest text writes none: tests use that for foreign archives.
    bool ok = manifestJson.empty() ||
              add(PackManifest::kEntryName, manifestJson.data(), manifestJson.size(), true);
    // Once one add fails the rest are skipped, so the archive's error still describes that
    // failure.
    for (const auto& [name, bytes] : entries)
        ok = ok && add(name, bytes.data(), bytes.size(), false);
    if (!ok) {
        // The text belongs to the archive, so it is copied before zip_discard frees it.
        std::string why = zip_strerror(zip);
        zip_discard(zip);
        return fail("cannot add to " + path + ": " + why);
    }
    // The file is actually written here. A failed zip_close leaves the archive open, hence the
    // discard.
    if (zip_close(zip) != 0) {
        std::string why = zip_strerror(zip);
        zip_discard(zip);
        return fail("cannot write " + path + ": " + why);
    }
    return true;
}

}  // namespace zv
