/*
 * Holds the preferences as one process-wide JSON object behind a mutex and carries it to and from
 * the file. The first getter or setter loads the file, later ones work in memory, and setters only
 * mark the state dirty until Flush, FlushWhenDue or Open saves it. The same filter, Kept, runs on
 * text being loaded and on values in memory when the declared keys change. Functions ending in
 * Locked, and TakeText, expect the caller to hold the mutex.
 */
#include "platform/core/Prefs.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/base/Storage.h"

namespace zv {
namespace {

using nlohmann::json;
using Clock = std::chrono::steady_clock;

// path stays empty until the first load or Open picks a file, and an empty keys list means that
// none were declared, which switches Kept to its looser rule.
struct PrefsState {
    // Not recursive: code that holds it must call the Locked helpers, as a call to a public Prefs
    // method would lock it twice.
    std::mutex mutex;
    bool loaded = false;
    std::string path;
    json values = json::object();
    std::vector<PrefKey> keys;
    bool dirty = false;
    int writes = 0;
    int failedWrites = 0;
    // After a failed write: when to try again, how long the next wait is, the last warning.
    Clock::time_point retryAt{};
    std::chrono::milliseconds backOff{0};
    // Also the sign that a wait is running: FlushWhenDue looks at retryAt only while this is not
    // empty.
    std::string lastFailure;
};

// Built on first use, so it is ready even for a call made while other static objects are being set
// up.
PrefsState& State() {
    static PrefsState s;
    return s;
}

// Checks the range as well as the kind, so that the getters can narrow a declared key's value to
// int or float without loss of range.
bool Fits(const json& v, PrefType type) {
    switch (type) {
        case PrefType::String:
            return v.is_string();
        case PrefType::Int:
            // Unsigned values are compared as unsigned: 18446744073709551615 read as a signed
            // 64-bit number would become -1 and pass the test below.
            if (v.is_number_unsigned())
                return v.get<std::uint64_t>() <= std::numeric_limits<int>::max();
            return v.is_number_integer() &&
                   v.get<std::int64_t>() >= std::numeric_limits<int>::min() &&
                   v.get<std::int64_t>() <= std::numeric_limits<int>::max();
        // Whole numbers count too. The limit is tested as a double, before any cast to float: 1e39
        // is finite as a double but beyond the float range, so it is refused.
        case PrefType::Float:
            return v.is_number() && std::isfinite(v.get<double>()) &&
                   std::abs(v.get<double>()) <= std::numeric_limits<float>::max();
    }
    return false;
}

// Keeps what the store may hold; names what it dropped.
json Kept(const json& all, const std::vector<PrefKey>& keys, std::vector<std::string>& dropped) {
    json out = json::object();
    for (auto it = all.begin(); it != all.end(); ++it) {
        const json& v = it.value();
        // This rule holds only while no keys are declared; otherwise the lookup below replaces it.
        bool keep = v.is_string() || v.is_number();
        if (!keys.empty()) {
            auto k = std::find_if(keys.begin(), keys.end(),
                                  [&](const PrefKey& key) { return key.name == it.key(); });
            keep = k != keys.end() && Fits(v, k->type);
            // A float that is a whole number in the file is still that float.
            if (keep && k->type == PrefType::Float) {
                // A 3 in the file parses as an integer, which GetFloat would answer with its
                // default; storing 3.0 makes its float check pass.
                out[it.key()] = v.get<double>();
                continue;
            }
        }
        // Dropped names are cut to 40 bytes, since they come from the file and end up in the log.
        if (keep)
            out[it.key()] = v;
        else
            dropped.push_back(it.key().substr(0, 40));
    }
    return out;
}

void TakeText(PrefsState& s, const std::string& text) {
    try {
        // Only the top level is kept: no nested value is ever written back.
        json j = json::parse(text);
        // Valid JSON such as a bare list takes the same way out as a syntax error: the handler
        // below warns and empties the store.
        if (!j.is_object()) throw std::runtime_error("not an object");
        std::vector<std::string> dropped;
        s.values = Kept(j, s.keys, dropped);
        if (!dropped.empty()) {
            std::string names;
            // At most five names are listed: with seven dropped, the warning shows five and ends
            // in "and 2 more".
            for (std::size_t i = 0; i < dropped.size() && i < 5; ++i)
                names += (i ? ", \"" : "\"") + dropped[i] + "\"";
            if (dropped.size() > 5) names += " and " + std::to_string(dropped.size() - 5) + " more";
            Log::Warning("preferences file " + s.path +
                         ": ignored keys unknown or of the wrong type: " + names);
        }
    } catch (const std::exception& e) {
        Log::Warning("preferences file " + s.path + " is damaged (" + e.what() +
                     "); using defaults");
        s.values = json::object();
    }
}

void LoadLocked(PrefsState& s) {
    if (s.loaded) return;
    // Set before reading, so a missing or damaged file is tried once and not again on every
    // access.
    s.loaded = true;
    if (s.path.empty()) s.path = Paths::ConfigDir() + "/prefs.json";
    s.values = json::object();
    std::error_code ec;
    // The link itself is examined, not what it points to, so a dangling link is not taken for a
    // first run and goes on to the reader.
    if (!std::filesystem::exists(std::filesystem::symlink_status(s.path, ec))) return;  // first run
    std::string why;
    auto text = Paths::ReadSmallFile(s.path, Prefs::kMaxFileBytes, &why);
    if (!text) {
        Log::Warning("preferences file " + s.path + " is damaged (" + why + "); using defaults");
        return;
    }
    TakeText(s, *text);
}

bool SaveLocked(PrefsState& s) {
    // Nothing to write counts as success, and writes stays unchanged.
    if (!s.dirty) return true;
    const std::string parent = std::filesystem::path(s.path).parent_path().string();
    if (!parent.empty()) Paths::EnsureDir(parent, FileAccess::Private);
    std::string error;
    if (!WriteFileAtomically(s.path, s.values.dump(2) + "\n", FileAccess::Private, &error)) {
        // Tried again later, not every frame; said once for as long as the reason holds.
        ++s.failedWrites;
        // Doubling from zero is lifted to one second, then gives 2, 4, 8, 16 and 32 seconds; the
        // next step, 64, is held at 60.
        s.backOff = std::clamp(s.backOff * 2, std::chrono::milliseconds(1000),
                               std::chrono::milliseconds(60'000));
        s.retryAt = Clock::now() + s.backOff;
        if (error != s.lastFailure)
            Log::Warning("cannot write preferences " + s.path + ": " + error +
                         "; trying again later");
        s.lastFailure = error;
        return false;
    }
    if (!s.lastFailure.empty()) Log::Info("preferences written again to " + s.path);
    s.lastFailure.clear();
    s.backOff = std::chrono::milliseconds(0);
    Storage::Persist();
    // Cleared only after a successful write, so a failed one keeps the changes pending.
    s.dirty = false;
    ++s.writes;
    return true;
}

// Runs f under the lock on a loaded state. The plain auto return type yields a value, never a
// reference into the state that would outlive the lock.
template <class F>
auto WithState(F&& f) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    LoadLocked(s);
    return f(s);
}

}  // namespace

// A key that holds another type gives the default, just like a missing key; nothing is converted.
std::string Prefs::GetString(const std::string& key, const std::string& def) {
    return WithState([&](PrefsState& s) {
        auto it = s.values.find(key);
        return it != s.values.end() && it->is_string() ? it->get<std::string>() : def;
    });
}

int Prefs::GetInt(const std::string& key, int def) {
    return WithState([&](PrefsState& s) {
        auto it = s.values.find(key);
        return it != s.values.end() && it->is_number_integer() ? it->get<int>() : def;
    });
}

// Only JSON floats count, so a value stored through SetInt reads as the default here.
float Prefs::GetFloat(const std::string& key, float def) {
    return WithState([&](PrefsState& s) {
        auto it = s.values.find(key);
        return it != s.values.end() && it->is_number_float() ? static_cast<float>(it->get<double>())
                                                             : def;
    });
}

bool Prefs::HasKey(const std::string& key) {
    return WithState([&](PrefsState& s) { return s.values.contains(key); });
}

// The setters do not consult the declared keys. When a list is in force, a key outside it lasts
// only until the next load or DeclareKeys filters it out, so declare new keys first.
void Prefs::SetString(const std::string& key, const std::string& value) {
    WithState([&](PrefsState& s) {
        s.values[key] = value;
        s.dirty = true;
        return 0;
    });
}

void Prefs::SetInt(const std::string& key, int value) {
    WithState([&](PrefsState& s) {
        s.values[key] = value;
        s.dirty = true;
        return 0;
    });
}

void Prefs::SetFloat(const std::string& key, float value) {
    WithState([&](PrefsState& s) {
        // Stored as a JSON float even for whole values, so the type survives a restart.
        s.values[key] = static_cast<double>(value);
        s.dirty = true;
        return 0;
    });
}

std::string Prefs::FilePath() {
    return WithState([](PrefsState& s) { return s.path; });
}

// The save must come before path changes, or the old file's values would land in the new one. An
// empty path selects the default file again.
void Prefs::Open(const std::string& path) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.loaded) SaveLocked(s);
    s.loaded = false;
    s.dirty = false;
    s.path = path;
    LoadLocked(s);
}

// Ignores any wait after a failure and tries at once. A store that was never loaded has nothing
// pending.
bool Prefs::Flush() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.loaded) return true;
    return SaveLocked(s);
}

bool Prefs::FlushWhenDue() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.loaded || !s.dirty) return true;
    // False here means still pending: dirty stays set, and the first call after retryAt tries the
    // write.
    if (!s.lastFailure.empty() && Clock::now() < s.retryAt) return false;
    return SaveLocked(s);
}

// Before the first access this only records the list for the load to use. Afterwards the values in
// memory are filtered at once, while the file keeps its content until the next save.
void Prefs::DeclareKeys(std::vector<PrefKey> keys) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.keys = std::move(keys);
    if (!s.loaded) return;
    std::vector<std::string> dropped;
    s.values = Kept(s.values, s.keys, dropped);
}

// Locks directly instead of using WithState, so asking for the count does not load the file.
int Prefs::WriteCount() {
    std::lock_guard lock(State().mutex);
    return State().writes;
}

int Prefs::FailedWriteCount() {
    std::lock_guard lock(State().mutex);
    return State().failedWrites;
}

std::string Prefs::AllAsJson() {
    return WithState([](PrefsState& s) { return s.values.dump(); });
}

// Unsaved changes are discarded, and the path is kept.
void Prefs::Reload() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.loaded = false;
    s.dirty = false;
    LoadLocked(s);
}

void Prefs::LoadText(const std::string& text) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // LoadLocked is skipped once loaded is set, so the default path must be filled in here for
    // later saves.
    if (s.path.empty()) s.path = Paths::ConfigDir() + "/prefs.json";
    s.loaded = true;
    s.dirty = false;
    s.values = json::object();
    TakeText(s, text);
}

}  // namespace zv
