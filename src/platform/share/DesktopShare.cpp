// The desktop's share sheet: the mail-and-share handler program.
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "platform/base/DesktopProgram.h"
#include "platform/base/Log.h"
#include "platform/share/SystemShare.h"

namespace zv::share_detail {
namespace {

std::mutex gMutex;
std::string gProgram;

// The first non-empty source wins: the name set through SetSystemProgram, then the environment
// variable, then the default.
std::string ShareProgram() {
    {
        std::lock_guard lock(gMutex);
        // The return value is copied while the lock is still held, so a concurrent
        // SetSystemProgram cannot change the string halfway through.
        if (!gProgram.empty()) return gProgram;
    }
    // A variable that is set but empty counts as unset.
    if (const char* env = std::getenv("ZIVREL_SHARE_HANDLER"); env != nullptr && *env != '\0')
        return env;
    return "xdg-email";
}

}  // namespace

bool SystemShare(const ShareRequest& r) {
    const std::string name = ShareProgram();
    const std::string tool = FindProgram(name);
    if (tool.empty()) {
        Log::Warning("share: no desktop share handler (" + name +
                     ") on this machine; nothing shared");
        return false;
    }
    // xdg-email refuses an option with an empty value, so empty parts are left out.
    std::vector<std::string> args{"--utf8"};
    if (!r.subject.empty()) args.insert(args.end(), {"--subject", r.subject});
    if (!r.text.empty()) args.insert(args.end(), {"--body", r.text});
    // Each file gets its own option, so two files give --attach A --attach B, and a path with
    // spaces stays one argument.
    for (auto& f : r.files) args.insert(args.end(), {"--attach", f});
    return StartDesktopProgram(tool, args, "share " + std::to_string(r.files.size()) + " file(s)");
}

void SetSystemProgram(const std::string& program) {
    std::lock_guard lock(gMutex);
    gProgram = program;
}

}  // namespace zv::share_detail
