#pragma once
// Writing the app's own files safely. A temporary file is always created new, so a planted
// link or an old file that someone else holds open is never written through; a finished file
// replaces the old one in a single rename, so a crash leaves the old or the new one whole.
#include <cstdint>
#include <string>
#include <string_view>

namespace zv {

enum class FileAccess {
    Private,  // the app's own files: owner only (0600; folders 0700)
    Shared,   // what the user keeps (pictures, tour output): as the umask allows
};

// Removes what is at path (an old temporary file, or a link: the link itself, never what it
// points to) and creates a new empty file there, open for writing. -1 with errno on failure.
int CreateFresh(const std::string& path, FileAccess access);

// Writes all of data to fd, retrying short writes; false with errno on failure.
bool WriteFully(int fd, const void* data, std::size_t size);

// fsync of the folder holding path, so that a rename inside it reaches the disk; best effort.
void SyncFolderOf(const std::string& path);

// data to path + ".tmp" (created fresh), fsync, rename over path, fsync of the folder.
// False with a reason in *error; the temporary file is then gone.
bool WriteFileAtomically(const std::string& path, std::string_view data, FileAccess access,
                         std::string* error);

}  // namespace zv
