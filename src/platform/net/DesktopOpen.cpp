/*
 * Starts the desktop's handler program for a link or file. The program comes from the name set at
 * run time, then the environment, then a default, and a mutex guards the set name.
 */
#include "platform/net/DesktopOpen.h"

#include <cstdlib>
#include <mutex>

#include "platform/base/DesktopProgram.h"
#include "platform/base/Log.h"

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
        // The name is copied out while the lock is held, so a concurrent SetDesktopHandler cannot
        // change it mid-read.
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
    // Read once, so the program started and the one logged are the same.
    const std::string program = DesktopHandler();
    if (!StartDesktopProgram(program, {target}, "open " + target)) return false;
    Log::Info("OpenWithDesktop: " + program + " " + target);
    return true;
}

}  // namespace zv
