#include "platform/base/Log.h"

#include <cstdio>
#include <deque>
#include <map>

namespace zv {
namespace {

struct LogState {
    std::mutex mutex;
    bool toStderr = true;
    std::FILE* file = nullptr;
    std::deque<LogLine> history;
    std::size_t errors = 0;
    int nextListener = 1;
    std::map<int, Log::Listener> listeners;
    static constexpr std::size_t kMaxHistory = 5000;
};

LogState& State() {
    static LogState* state = new LogState();  // never destroyed: logging works during exit
    return *state;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Warning:
            return "warning";
        case LogLevel::Error:
            return "error";
    }
    return "info";
}

void Log::Write(LogLevel level, std::string_view text) {
    auto& s = State();
    LogLine line{level, std::string(text)};
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(s.mutex);
        const char* tag = level == LogLevel::Info      ? ""
                          : level == LogLevel::Warning ? "warning: "
                                                       : "error: ";
        if (s.toStderr) std::fprintf(stderr, "%s%s\n", tag, line.text.c_str());
        if (s.file) {
            std::fprintf(s.file, "%s%s\n", tag, line.text.c_str());
            std::fflush(s.file);
        }
        if (level == LogLevel::Error) ++s.errors;
        s.history.push_back(line);
        if (s.history.size() > LogState::kMaxHistory) s.history.pop_front();
        for (auto& [id, l] : s.listeners) listeners.push_back(l);
    }
    for (auto& l : listeners) l(line);
}

void Log::Info(std::string_view text) {
    Write(LogLevel::Info, text);
}
void Log::Warning(std::string_view text) {
    Write(LogLevel::Warning, text);
}
void Log::Error(std::string_view text) {
    Write(LogLevel::Error, text);
}

void Log::SetStderr(bool on) {
    std::lock_guard lock(State().mutex);
    State().toStderr = on;
}

bool Log::OpenFile(const std::string& path) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = std::fopen(path.c_str(), "a");
    return s.file != nullptr;
}

void Log::CloseFile() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
}

std::vector<LogLine> Log::Recent(std::size_t max) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    std::size_t n = std::min(max, s.history.size());
    return std::vector<LogLine>(s.history.end() - static_cast<std::ptrdiff_t>(n), s.history.end());
}

void Log::ClearHistory() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    s.history.clear();
    s.errors = 0;
}

bool Log::Contains(std::string_view needle) {
    return Count(needle) > 0;
}

std::size_t Log::Count(std::string_view needle) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    std::size_t n = 0;
    for (auto& l : s.history)
        if (l.text.find(needle) != std::string::npos) ++n;
    return n;
}

std::size_t Log::ErrorCount() {
    std::lock_guard lock(State().mutex);
    return State().errors;
}

int Log::AddListener(Listener listener) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    int id = s.nextListener++;
    s.listeners[id] = std::move(listener);
    return id;
}

void Log::RemoveListener(int id) {
    std::lock_guard lock(State().mutex);
    State().listeners.erase(id);
}

}  // namespace zv
