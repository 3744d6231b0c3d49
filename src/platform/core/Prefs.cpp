#include "platform/core/Prefs.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>

#include <nlohmann/json.hpp>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"

namespace zv {
namespace {

using nlohmann::json;

struct PrefsState {
    std::mutex mutex;
    bool loaded = false;
    std::string path;
    json values = json::object();
    bool dirty = false;
    int writes = 0;
};

PrefsState& State() {
    static PrefsState s;
    return s;
}

void TakeText(PrefsState& s, const std::string& text) {
    try {
        json j = json::parse(text);
        if (!j.is_object()) throw std::runtime_error("not an object");
        s.values = std::move(j);
    } catch (const std::exception& e) {
        Log::Warning("preferences file " + s.path + " is damaged (" + e.what() +
                     "); using defaults");
        s.values = json::object();
    }
}

void LoadLocked(PrefsState& s) {
    if (s.loaded) return;
    s.loaded = true;
    if (s.path.empty()) s.path = Paths::ConfigDir() + "/prefs.json";
    s.values = json::object();
    auto text = Paths::ReadFile(s.path);
    if (!text) return;  // first run
    TakeText(s, *text);
}

bool WriteAll(int fd, const std::string& data) {
    std::size_t done = 0;
    while (done < data.size()) {
        ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    return true;
}

bool SaveLocked(PrefsState& s) {
    if (!s.dirty) return true;
    namespace fs = std::filesystem;
    const fs::path target(s.path);
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    const std::string tmp = s.path + ".tmp";
    const std::string data = s.values.dump(2) + "\n";
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        Log::Warning("cannot write preferences " + tmp + ": " + std::strerror(errno));
        return false;
    }
    bool ok = WriteAll(fd, data) && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || std::rename(tmp.c_str(), s.path.c_str()) != 0) {
        Log::Warning("cannot write preferences " + s.path + ": " + std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    // The rename itself must reach the disk too.
    int dir = ::open(target.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    s.dirty = false;
    ++s.writes;
    return true;
}

template <class F>
auto WithState(F&& f) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    LoadLocked(s);
    return f(s);
}

}  // namespace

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

float Prefs::GetFloat(const std::string& key, float def) {
    return WithState([&](PrefsState& s) {
        auto it = s.values.find(key);
        return it != s.values.end() && it->is_number_float() ? it->get<float>() : def;
    });
}

bool Prefs::HasKey(const std::string& key) {
    return WithState([&](PrefsState& s) { return s.values.contains(key); });
}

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

void Prefs::Open(const std::string& path) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.loaded) SaveLocked(s);
    s.loaded = false;
    s.dirty = false;
    s.path = path;
    LoadLocked(s);
}

bool Prefs::Flush() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (!s.loaded) return true;
    return SaveLocked(s);
}

int Prefs::WriteCount() {
    std::lock_guard lock(State().mutex);
    return State().writes;
}

std::string Prefs::AllAsJson() {
    return WithState([](PrefsState& s) { return s.values.dump(); });
}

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
    if (s.path.empty()) s.path = Paths::ConfigDir() + "/prefs.json";
    s.loaded = true;
    s.dirty = false;
    s.values = json::object();
    TakeText(s, text);
}

}  // namespace zv
