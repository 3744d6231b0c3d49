/*
 * Sends each line to stderr, an optional file, a bounded history and the registered listeners. The
 * public calls share one LogState and take its mutex; Info, Notice, Warning and Error all go
 * through Write, which updates the sinks under the lock and calls listeners after releasing it.
 * The crash handler stands apart: it cannot lock, so it reads only the atomic g_logFd and writes
 * straight to descriptors. OpenFile and CloseFile therefore have to keep that descriptor in step
 * with the open file.
 */
#include "platform/base/Log.h"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <vector>

#if __has_include(<execinfo.h>)
#include <execinfo.h>
#define ZV_HAVE_BACKTRACE 1
#endif
#include <fcntl.h>
#include <unistd.h>

namespace zv {
namespace {

struct LogState {
    std::mutex mutex;
    bool toStderr = true;
    LogLevel stderrLeast = LogLevel::Info;
    std::FILE* file = nullptr;
    std::deque<LogLine> history;
    // Counts errors since the last ClearHistory, including those whose lines have already dropped
    // out of the history.
    std::size_t errors = 0;
    int nextListener = 1;
    std::map<int, Log::Listener> listeners;
    static constexpr std::size_t kMaxHistory = 5000;
};

// The log file's descriptor, for the crash handler, which may not take the mutex.
std::atomic<int> g_logFd{-1};

// Uses nothing but strlen and write, so the crash handler can call it. It gives up at the first
// failed write, since a dying process has nowhere to report it.
[[maybe_unused]] void WriteAll(int fd, const char* text) {
    if (fd < 0) return;
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t n = ::write(fd, text, left);
        if (n <= 0) return;
        text += n;
        left -= static_cast<std::size_t>(n);
    }
}

#ifdef ZV_HAVE_BACKTRACE
extern "C" void OnFatalSignal(int sig) {
    // Only async-signal-safe calls from here on (backtrace is primed at install).
    char head[64] = "error: fatal signal ";
    char num[8];
    // snprintf is not async-signal-safe, so the number is converted by hand. Digits come out
    // lowest first (10 is stored as '0', '1') and are copied into head backwards.
    int n = sig, k = 0;
    do num[k++] = static_cast<char>('0' + n % 10), n /= 10;
    while (n > 0 && k < 7);
    std::size_t at = std::strlen(head);
    while (k > 0) head[at++] = num[--k];
    head[at++] = '\n';
    head[at] = '\0';
    void* frames[64];
    const int depth = ::backtrace(frames, 64);
    for (int fd : {STDERR_FILENO, g_logFd.load()}) {
        if (fd < 0) continue;
        WriteAll(fd, head);
        ::backtrace_symbols_fd(frames, depth, fd);
    }
    // The default action has to be back before raise, or the handler would run again. The signal
    // is blocked while its handler runs, so the raised one takes effect on return.
    std::signal(sig, SIG_DFL);
    std::raise(sig);
}
#endif

LogState& State() {
    static LogState* state = new LogState();  // never destroyed: logging works during exit
    return *state;
}

}  // namespace

const char* LogLevelName(LogLevel level) {
    switch (level) {
        case LogLevel::Info:
            return "info";
        case LogLevel::Notice:
            return "notice";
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
    // Listeners are copied under the lock and called after it is released: the mutex is not
    // recursive, so a listener that logs or removes itself would otherwise deadlock.
    std::vector<Listener> listeners;
    {
        std::lock_guard lock(s.mutex);
        const char* tag = level == LogLevel::Warning ? "warning: "
                          : level == LogLevel::Error ? "error: "
                                                     : "";
        // The comparison relies on LogLevel being declared from least to most severe.
        if (s.toStderr && level >= s.stderrLeast)
            std::fprintf(stderr, "%s%s\n", tag, line.text.c_str());
        if (s.file) {
            std::fprintf(s.file, "%s%s\n", tag, line.text.c_str());
            // Flushed for every line, because the crash handler bypasses this buffer and would
            // leave unflushed lines behind.
            std::fflush(s.file);
        }
        if (level == LogLevel::Error) ++s.errors;
        s.history.push_back(line);
        // One line goes in per call, so dropping one is enough to hold the limit.
        if (s.history.size() > LogState::kMaxHistory) s.history.pop_front();
        for (auto& [id, l] : s.listeners) listeners.push_back(l);
    }
    for (auto& l : listeners) l(line);
}

void Log::Info(std::string_view text) {
    Write(LogLevel::Info, text);
}
void Log::Notice(std::string_view text) {
    Write(LogLevel::Notice, text);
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

void Log::SetStderrLevel(LogLevel least) {
    std::lock_guard lock(State().mutex);
    State().stderrLeast = least;
}

// Closes the previous file first, so if the new one cannot be opened, file logging stays off until
// a later call succeeds. The mode bits count only when the file is created; an existing log keeps
// its own.
bool Log::OpenFile(const std::string& path, FileAccess access) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
    // The app's own log is never written through a link; one the user names may be a link.
    const int fd =
        access == FileAccess::Private
            ? ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0600)
            : ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
    if (fd >= 0 && !(s.file = ::fdopen(fd, "a"))) ::close(fd);
    g_logFd = s.file ? fileno(s.file) : -1;
    return s.file != nullptr;
}

void Log::InstallCrashHandler() {
#ifdef ZV_HAVE_BACKTRACE
    void* prime[1];
    (void)::backtrace(prime, 1);  // loads what backtrace needs now, not inside the handler
    // A stack overflow leaves no stack for the handler: it runs on one of its own (the
    // calling thread's; the app installs this on its main thread).
    static std::vector<char> altStack(256 * 1024);
    // The buffer is static because the system keeps using this memory after the function returns.
    stack_t ss{};
    ss.ss_sp = altStack.data();
    ss.ss_size = altStack.size();
    ::sigaltstack(&ss, nullptr);
    struct sigaction sa {};
    sa.sa_handler = OnFatalSignal;
    sigemptyset(&sa.sa_mask);
    // Without SA_ONSTACK the handler would run on the overflowed stack and ignore the one set
    // above.
    sa.sa_flags = SA_ONSTACK;
    for (int sig : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT}) ::sigaction(sig, &sa, nullptr);
#endif  // a page has no signals: the browser's console shows a crash
}

void Log::CloseFile() {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Withdrawn before fclose, so a crash in between does not write to a closed descriptor.
    g_logFd = -1;
    if (s.file) std::fclose(s.file);
    s.file = nullptr;
}

std::vector<LogLine> Log::Recent(std::size_t max) {
    auto& s = State();
    std::lock_guard lock(s.mutex);
    // Clamped so the iterator stays inside the history: with 50 lines kept and max 200, n is 50.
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

// Counts matching lines, not occurrences, and sees only what the bounded history still holds.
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
    // Ids start at 1 and are not reused, so a stale id cannot remove a newer listener.
    int id = s.nextListener++;
    s.listeners[id] = std::move(listener);
    return id;
}

// A Write on another thread that has already copied the listener may still call it after this
// returns.
void Log::RemoveListener(int id) {
    std::lock_guard lock(State().mutex);
    State().listeners.erase(id);
}

}  // namespace zv
