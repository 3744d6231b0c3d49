/*
 * Finds helper programs and starts them detached from this process. FindProgram only looks a name
 * up, while StartDesktopProgram does its own PATH search through posix_spawnp and does not need
 * the other called first. A started helper is left to a detached thread that waits for its end and
 * logs a warning if it failed, using ExitReason for the wording.
 */
#include "platform/base/DesktopProgram.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "platform/base/Log.h"

// POSIX leaves the declaration of environ to the program; it is passed on so the helper gets this
// process's environment.
extern char** environ;

namespace zv {

namespace {

// The exit codes the xdg-utils helpers document.
std::string ExitReason(int code) {
    switch (code) {
        case 1:
            return "it rejected its arguments";
        case 2:
            return "a file it was given does not exist";
        case 3:
            return "no program on this machine can do it";
        case 4:
            return "the program it chose failed";
        default:
            return "it failed";
    }
}

}  // namespace

std::string FindProgram(const std::string& program) {
    if (program.empty()) return {};
    if (program.find('/') != std::string::npos)
        return ::access(program.c_str(), X_OK) == 0 ? program : std::string();
    // With PATH unset, /usr/bin is tried first and then /bin. Empty entries, as in
    // "/usr/bin::/bin", are skipped.
    const char* path = std::getenv("PATH");
    const std::string p = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= p.size()) {
        const auto end = p.find(':', start);
        // Without a further colon end is npos, which substr takes as "up to the end of the
        // string"; otherwise the length is end - start.
        const std::string dir = p.substr(start, end == std::string::npos ? end : end - start);
        if (!dir.empty()) {
            const std::string full = dir + "/" + program;
            if (::access(full.c_str(), X_OK) == 0) return full;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

bool StartDesktopProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& what) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Own session: the helper may outlive us and ignores our terminal's signals.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

    std::vector<std::string> words{program};
    words.insert(words.end(), args.begin(), args.end());
    // argv points into the strings of words, so words must stay unchanged until the spawn is done.
    // The closing null pointer marks the end of the list.
    std::vector<char*> argv;
    for (auto& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    // The error number is the return value; errno is not what to read here.
    const int err = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        Log::Warning("cannot start " + program + " to " + what + ": " +
                     std::error_code(err, std::generic_category()).message());
        return false;
    }
    // Reaped whenever it ends, so no zombie is left; only a failure is worth a line.
    std::thread([pid, program, what] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0) {
            // A signal that interrupts the wait only means trying again; after any other error
            // there is no status to report.
            if (errno != EINTR) return;
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
        // With no options waitpid returns only for a child that has ended, so one that did not
        // exit was killed by a signal. Exit code 3 gives "exited with 3: no program on this
        // machine can do it".
        const std::string how = WIFEXITED(status)
                                    ? "exited with " + std::to_string(WEXITSTATUS(status)) + ": " +
                                          ExitReason(WEXITSTATUS(status))
                                    : "was stopped by signal " + std::to_string(WTERMSIG(status));
        Log::Warning(program + " could not " + what + " (" + how + ")");
    }).detach();
    return true;
}

}  // namespace zv
