#pragma once
// The persistent preferences store: typed values by key, kept in one JSON file under the
// config folder. Writes are batched to the end of the frame and written atomically
// (temporary file, fsync, rename), so a crash leaves the old or the new file, never a
// damaged one. The file is read with care: at most kMaxFileBytes, and only the declared keys
// with their types (any other key, or a value of another type, is dropped with a warning);
// a damaged file gives the defaults and a warning.
#include <cstddef>
#include <string>
#include <vector>

namespace zv {

enum class PrefType { String, Int, Float };

struct PrefKey {
    std::string name;
    PrefType type;
};

class Prefs {
  public:
    static constexpr std::size_t kMaxFileBytes = 64 * 1024;

    // The keys the store keeps. Until some are declared it keeps every top-level text or
    // number (the engine's own tests use keys of their own).
    static void DeclareKeys(std::vector<PrefKey> keys);

    static std::string GetString(const std::string& key, const std::string& def = "");
    static int GetInt(const std::string& key, int def = 0);
    static float GetFloat(const std::string& key, float def = 0.0f);
    static bool HasKey(const std::string& key);
    static void SetString(const std::string& key, const std::string& value);
    static void SetInt(const std::string& key, int value);
    static void SetFloat(const std::string& key, float value);

    // The file in use; defaults to ConfigDir()/prefs.json on first use.
    static std::string FilePath();
    // Switches to another file (tests, --config-dir); unsaved changes are written first.
    static void Open(const std::string& path);
    // Writes pending changes now.
    static bool Flush();
    // Writes pending changes, unless a write failed a moment ago: then it waits, longer after
    // each failure (up to a minute), and warns once per reason. The engine calls this at the
    // end of every frame.
    static bool FlushWhenDue();
    // Number of file writes so far (tests check that many sets cost one write), and of
    // writes that failed.
    static int WriteCount();
    static int FailedWriteCount();
    // Every key and value as a JSON object text (the automation dump).
    static std::string AllAsJson();
    // Forget everything in memory and reload from the file.
    static void Reload();
    // Takes the values from a preferences file's text as loading the file would (damaged
    // text gives the defaults and a warning); the file in use stays and is not written.
    static void LoadText(const std::string& text);
};

}  // namespace zv
