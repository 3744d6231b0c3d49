/*
 * Replaces a file's contents by way of a temporary neighbour, so path itself is not opened for
 * writing. WriteFileAtomically drives the rest: CreateFresh opens the temporary file, WriteFully
 * fills it, and SyncFolderOf runs last, once the rename has happened. Failures travel as errno
 * until WriteFileAtomically turns them into text.
 */
#include "platform/base/FileWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace zv {

int CreateFresh(const std::string& path, FileAccess access) {
    // unlink never follows a link: a planted one goes, its target stays as it was.
    if (::unlink(path.c_str()) != 0 && errno != ENOENT) return -1;
    // O_EXCL makes this fail if something appears at path again after the unlink.
    return ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                  access == FileAccess::Private ? 0600 : 0666);
}

bool WriteFully(int fd, const void* data, std::size_t size) {
    const char* p = static_cast<const char*>(data);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, p + done, size - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

void SyncFolderOf(const std::string& path) {
    const std::filesystem::path parent = std::filesystem::path(path).parent_path();
    // A bare name such as "a.txt" has an empty parent, which means the current folder.
    const std::filesystem::path dir = parent.empty() ? std::filesystem::path(".") : parent;
    const int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

bool WriteFileAtomically(const std::string& path, std::string_view data, FileAccess access,
                         std::string* error) {
    const std::string tmp = path + ".tmp";
    // The caller passes the error code in, because the unlink here may change errno.
    auto fail = [&](const std::string& what, int err) {
        if (error) *error = what + ": " + std::strerror(err);
        ::unlink(tmp.c_str());
        return false;
    };
    const int fd = CreateFresh(tmp, access);
    if (fd < 0) return fail("cannot create " + tmp, errno);
    int err = 0;
    // The bytes must be on disk before the rename, or a crash could leave the final name on
    // incomplete data.
    if (!WriteFully(fd, data.data(), data.size()) || ::fsync(fd) != 0) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err != 0) return fail("cannot write " + tmp, err);
    if (std::rename(tmp.c_str(), path.c_str()) != 0)
        return fail("cannot rename " + tmp + " to " + path, errno);
    SyncFolderOf(path);
    return true;
}

}  // namespace zv
