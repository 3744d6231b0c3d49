/*
 * Works out where assets, data, configuration and pictures live, and offers the basic file checks
 * and reads that go with it. One PathState holds the overrides behind a mutex; an empty folder
 * string there means "not set", and the getter then derives the folder from the environment on
 * each call. Asset roots differ: the default list is built on first use and kept until it is
 * replaced or reset. FindAsset walks that list in order, so an earlier root hides the same file in
 * a later one.
 */
#include "platform/base/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace fs = std::filesystem;

namespace zv {
namespace {

struct PathState {
    std::mutex mutex;
    bool rootsSet = false;
    std::vector<std::string> roots;
    std::string dataDir, configDir, picturesDir;
};

PathState& State() {
    static PathState s;
    return s;
}

// An unset and an empty HOME are treated alike, so the result is never empty.
std::string Home() {
    const char* h = std::getenv("HOME");
    return h && *h ? h : "/tmp";
}

std::string XdgDir(const char* var, const char* fallback) {
    const char* v = std::getenv(var);
    if (v && *v) return std::string(v) + "/zivrel";
    return Home() + "/" + fallback + "/zivrel";
}

// Order sets priority: the environment override, the folder beside the program, then the
// build-time paths. Apart from the installed folder, entries are not checked for existence;
// FindAsset simply finds nothing in a missing one.
std::vector<std::string> DefaultRoots() {
    std::vector<std::string> roots;
    if (const char* env = std::getenv("ZIVREL_ASSETS"); env && *env) roots.push_back(env);
    // An installed program keeps its data beside it: <prefix>/bin/zivrel -> <prefix>/share/zivrel.
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        // The first parent_path drops the program name and the second drops bin: /opt/z/bin/zivrel
        // gives /opt/z/share/zivrel. It is added only if it has a scenes folder, so a program run
        // from elsewhere does not pick up an unrelated one.
        const fs::path installed = exe.parent_path().parent_path() / "share" / "zivrel";
        if (fs::is_directory(installed / "scenes", ec)) roots.push_back(installed.string());
    }
    roots.push_back(ZIVREL_GENERATED_ASSETS);
    roots.push_back(ZIVREL_SOURCE_ASSETS);
    roots.push_back(ZIVREL_INSTALL_DATADIR);
    return roots;
}

}  // namespace

std::vector<std::string> Paths::AssetRoots() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // A separate flag is needed because an empty list is a valid setting. Once cached, a change to
    // ZIVREL_ASSETS goes unseen until ResetAssetRoots.
    if (!s.rootsSet) {
        s.roots = DefaultRoots();
        s.rootsSet = true;
    }
    return s.roots;
}

void Paths::SetAssetRoots(std::vector<std::string> roots) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.roots = std::move(roots);
    s.rootsSet = true;
}

void Paths::ResetAssetRoots() {
    std::lock_guard lock(State().mutex);
    State().rootsSet = false;
}

// Edits a copy of the current list and stores it back. AssetRoots and SetAssetRoots each take the
// mutex, so it must not be held here. Defaults are included in the copy, so adding a root extends
// them.
void Paths::AddAssetRoot(const std::string& root, bool front) {
    auto roots = AssetRoots();
    if (front)
        roots.insert(roots.begin(), root);
    else
        roots.push_back(root);
    SetAssetRoots(std::move(roots));
}

std::optional<std::string> Paths::FindAsset(const std::string& relative) {
    for (auto& root : AssetRoots()) {
        // Errors such as a missing root go into ec instead of throwing, and the search moves on to
        // the next root.
        fs::path p = fs::path(root) / relative;
        std::error_code ec;
        if (fs::is_regular_file(p, ec)) return p.string();
    }
    return std::nullopt;
}

std::string Paths::DataDir() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.dataDir.empty() ? XdgDir("XDG_DATA_HOME", ".local/share") : s.dataDir;
}

// An empty dir removes the override and brings back the XDG default.
void Paths::SetDataDir(const std::string& dir) {
    std::lock_guard lock(State().mutex);
    State().dataDir = dir;
}

std::string Paths::ConfigDir() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    return s.configDir.empty() ? XdgDir("XDG_CONFIG_HOME", ".config") : s.configDir;
}

void Paths::SetConfigDir(const std::string& dir) {
    std::lock_guard lock(State().mutex);
    State().configDir = dir;
}

// Tries the override, the environment variable, the user-dirs.dirs entry and finally Pictures
// under the home folder. The lock covers only the override, so no file is read while holding it.
std::string Paths::PicturesDir() {
    {
        std::lock_guard lock(State().mutex);
        if (!State().picturesDir.empty()) return State().picturesDir;
    }
    if (const char* v = std::getenv("XDG_PICTURES_DIR"); v && *v) return v;
    // user-dirs.dirs holds lines like XDG_PICTURES_DIR="$HOME/Pictures".
    const char* cfg = std::getenv("XDG_CONFIG_HOME");
    std::string dirsFile =
        (cfg && *cfg ? std::string(cfg) : Home() + "/.config") + "/user-dirs.dirs";
    if (auto text = ReadFile(dirsFile)) {
        std::istringstream in(*text);
        std::string line;
        while (std::getline(in, line)) {
            const std::string key = "XDG_PICTURES_DIR=\"";
            // The key must start the line, which also skips entries commented out with '#'.
            if (line.rfind(key, 0) != 0) continue;
            std::string v = line.substr(key.size());
            if (!v.empty() && v.back() == '"') v.pop_back();
            // Cuts the five characters of "$HOME" and puts the real folder in front: with
            // HOME=/home/u, "$HOME/Pics" becomes /home/u/Pics.
            if (v.rfind("$HOME", 0) == 0) v = Home() + v.substr(5);
            if (!v.empty()) return v;
        }
    }
    return Home() + "/Pictures";
}

void Paths::SetPicturesDir(const std::string& dir) {
    std::lock_guard lock(State().mutex);
    State().picturesDir = dir;
}

bool Paths::EnsureDir(const std::string& dir, FileAccess access) {
    std::error_code ec;
    if (access == FileAccess::Shared) {
        fs::create_directories(dir, ec);
        return fs::is_directory(dir, ec);
    }
    // Parents first, each made owner-only as it is created.
    fs::path sofar;
    // For "a/b/c", sofar is a, then a/b, then a/b/c. Going step by step gives each new level mode
    // 0700, which create_directories would not do.
    for (const auto& part : fs::path(dir)) {
        sofar /= part;
        // A folder already there is left as it is (the browser's file system answers mkdir("/")
        // with another error than EEXIST).
        if (fs::is_directory(sofar, ec)) continue;
        // EEXIST is accepted because another process may have made the folder since the check; the
        // final is_directory call decides whether it really is one.
        if (::mkdir(sofar.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    return fs::is_directory(dir, ec);
}

bool Paths::FileExists(const std::string& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec);
}

std::optional<std::string> Paths::ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream ss;
    ss << in.rdbuf();
    // Only the input stream is tested. An empty file sets the fail bit on ss, as nothing was
    // inserted, yet it correctly yields an empty string.
    if (in.bad()) return std::nullopt;
    return ss.str();
}

std::optional<std::string> Paths::ReadSmallFile(const std::string& path, std::size_t maxBytes,
                                                std::string* why) {
    auto fail = [why](std::string text) -> std::optional<std::string> {
        if (why) *why = std::move(text);
        return std::nullopt;
    };
    // O_NONBLOCK keeps the open from hanging on a named pipe without a writer; the fstat check
    // then turns the pipe away.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return fail(std::strerror(errno));
    struct stat st {};
    std::string text;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return fail("not a regular file");
    }
    // Read one byte past the limit: the size on record may not be the size read.
    text.resize(maxBytes + 1);
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n = ::read(fd, text.data() + got, text.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // Saved first, since close may overwrite errno.
            const int err = errno;
            ::close(fd);
            return fail(std::strerror(err));
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // With maxBytes 10 the buffer holds 11: reading 11 bytes proves the file too large, while 10
    // or fewer is accepted.
    if (got > maxBytes) return fail("larger than " + std::to_string(maxBytes) + " bytes");
    text.resize(got);
    return text;
}

}  // namespace zv
