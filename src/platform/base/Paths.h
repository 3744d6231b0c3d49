#pragma once
// Where things live: read-only assets (source tree, generated content, install dir),
// the app data folder and the config folder (XDG, overridable by flags).
#include <optional>
#include <string>
#include <vector>

#include "platform/base/FileWrite.h"

namespace zv {

class Paths {
  public:
    // Asset roots, searched in order. Defaults: $ZIVREL_ASSETS, generated content of the
    // build, the source tree's assets/, the install dir. SetAssetRoots replaces them.
    static std::vector<std::string> AssetRoots();
    static void SetAssetRoots(std::vector<std::string> roots);
    static void ResetAssetRoots();  // back to the defaults
    static void AddAssetRoot(const std::string& root, bool front = true);
    // First existing file for a path relative to an asset root.
    static std::optional<std::string> FindAsset(const std::string& relative);

    // App data folder: flag, else $XDG_DATA_HOME/zivrel, else ~/.local/share/zivrel.
    static std::string DataDir();
    static void SetDataDir(const std::string& dir);
    // Config folder (preferences): flag, else $XDG_CONFIG_HOME/zivrel, else ~/.config/zivrel.
    static std::string ConfigDir();
    static void SetConfigDir(const std::string& dir);
    // Pictures folder: $XDG_PICTURES_DIR or user-dirs.dirs, else ~/Pictures.
    static std::string PicturesDir();
    static void SetPicturesDir(const std::string& dir);

    // Creates the folder and any missing parents; Private ones only the user may enter (an
    // existing folder keeps its mode). True when the folder is there.
    static bool EnsureDir(const std::string& dir, FileAccess access = FileAccess::Shared);
    static bool FileExists(const std::string& path);
    static std::optional<std::string> ReadFile(const std::string& path);
    // At most maxBytes of a regular file: none for anything else (a device, a folder) or for
    // a file that is larger, with the reason in *why.
    static std::optional<std::string> ReadSmallFile(const std::string& path, std::size_t maxBytes,
                                                    std::string* why);
};

}  // namespace zv
