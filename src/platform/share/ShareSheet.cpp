#include "platform/share/ShareSheet.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>
#include <thread>

#include "platform/base/Log.h"

extern char** environ;

namespace zv {
namespace {

std::mutex gMutex;
ShareSheet::Handler gHandler;

std::string FindOnPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string p = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= p.size()) {
        auto end = p.find(':', start);
        std::string dir =
            p.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (!dir.empty()) {
            std::string full = dir + "/" + program;
            if (::access(full.c_str(), X_OK) == 0) return full;
        }
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return {};
}

bool DesktopShare(const ShareRequest& r) {
    const std::string tool = FindOnPath("xdg-email");
    if (tool.empty()) {
        Log::Warning("share: no desktop share handler (xdg-email) on this machine; nothing shared");
        return false;
    }
    std::vector<std::string> args{tool, "--utf8", "--subject", r.subject, "--body", r.text};
    for (auto& f : r.files) {
        args.push_back("--attach");
        args.push_back(f);
    }
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawn(&pid, tool.c_str(), nullptr, nullptr, argv.data(), environ) != 0) {
        Log::Warning("share: could not start " + tool);
        return false;
    }
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

}  // namespace

bool ShareSheet::Open(const ShareRequest& request) {
    Handler h;
    {
        std::lock_guard lock(gMutex);
        h = gHandler;
    }
    return h ? h(request) : DesktopShare(request);
}

void ShareSheet::SetHandler(Handler handler) {
    std::lock_guard lock(gMutex);
    gHandler = std::move(handler);
}

}  // namespace zv
