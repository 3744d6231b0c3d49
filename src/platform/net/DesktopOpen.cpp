#include "platform/net/DesktopOpen.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/base/Log.h"

extern char** environ;

namespace zv {

namespace {

std::mutex gHandlerMutex;
std::string gHandler;

}  // namespace

void SetDesktopHandler(const std::string& program) {
    std::lock_guard lock(gHandlerMutex);
    gHandler = program;
}

std::string DesktopHandler() {
    {
        std::lock_guard lock(gHandlerMutex);
        if (!gHandler.empty()) return gHandler;
    }
    if (const char* env = std::getenv("ZIVREL_DESKTOP_HANDLER"); env != nullptr && *env != '\0') {
        return env;
    }
    return "xdg-open";
}

bool OpenWithDesktop(const std::string& target) {
    if (target.empty() || target.front() == '-') {
        Log::Error("OpenWithDesktop: refusing target \"" + target + "\"");
        return false;
    }
    const std::string program = DesktopHandler();

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The handler never reads from us.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    // Own session: the handler outlives us and ignores our terminal's signals.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);

    std::vector<char*> argv = {const_cast<char*>(program.c_str()),
                               const_cast<char*>(target.c_str()), nullptr};
    pid_t pid = 0;
    const int err = posix_spawnp(&pid, program.c_str(), &actions, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    posix_spawn_file_actions_destroy(&actions);
    if (err != 0) {
        Log::Error("OpenWithDesktop: cannot start " + program + ": " +
                   std::error_code(err, std::generic_category()).message());
        return false;
    }
    // Reap it whenever it ends so no zombie is left; nobody waits for the result.
    std::thread([pid] {
        int status = 0;
        while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    Log::Info("OpenWithDesktop: " + program + " " + target);
    return true;
}

}  // namespace zv
