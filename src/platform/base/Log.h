#pragma once
// Debug log: free-text lines with a level. Colour mark-up such as "<color=red>" is kept
// verbatim. Lines go to stderr, optionally a file, and a bounded in-memory history that
// tests and the automation dump read. Info is the detail (the app's own diagnostics); a
// notice says what the app is doing, for the terminal when it shows no detail.
#include <cstddef>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/base/FileWrite.h"

namespace zv {

enum class LogLevel { Info, Notice, Warning, Error };

struct LogLine {
    LogLevel level;
    std::string text;
};

class Log {
  public:
    static void Info(std::string_view text);
    static void Notice(std::string_view text);
    static void Warning(std::string_view text);
    static void Error(std::string_view text);
    static void Write(LogLevel level, std::string_view text);

    // Sinks. stderr is on by default; tests usually turn it off. It shows the lines of
    // `least` and above (default: all); the file and the history always get every line.
    static void SetStderr(bool on);
    static void SetStderrLevel(LogLevel least);
    // Appends to path; a private log (in the app's own folder) is made owner-only.
    static bool OpenFile(const std::string& path, FileAccess access = FileAccess::Shared);
    // On a crash (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT), writes the signal and a backtrace
    // to stderr and the log file, then lets the signal end the process as it would have.
    static void InstallCrashHandler();
    static void CloseFile();

    // History of recent lines (all levels), oldest first.
    static std::vector<LogLine> Recent(std::size_t max = 200);
    static void ClearHistory();
    static bool Contains(std::string_view needle);
    static std::size_t Count(std::string_view needle);
    static std::size_t ErrorCount();

    // A listener sees every line as it is written (on the writing thread).
    using Listener = std::function<void(const LogLine&)>;
    static int AddListener(Listener listener);
    static void RemoveListener(int id);
};

const char* LogLevelName(LogLevel level);

}  // namespace zv
