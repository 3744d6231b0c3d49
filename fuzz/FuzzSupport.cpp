#include "FuzzSupport.h"

#include <cstdlib>
#include <filesystem>

#include "platform/base/Log.h"
#include "platform/base/Paths.h"
#include "platform/core/Prefs.h"
#include "platform/net/DesktopOpen.h"
#include "platform/net/Reachability.h"

namespace fuzz {

namespace {
std::string gScratch;
}

const std::string& Scratch() {
    return gScratch;
}

void Setup() {
    // The log keeps what the inputs before this one wrote: a history that grows looks like a
    // leak to libFuzzer, whose full leak check after every such input cost 98 % of the time.
    zv::Log::ClearHistory();
    if (!gScratch.empty()) return;
    char tmpl[] = "/tmp/zivrel-fuzz-XXXXXX";
    const char* dir = ::mkdtemp(tmpl);
    gScratch = dir ? dir : "/tmp/zivrel-fuzz";
    std::filesystem::create_directories(gScratch);
    zv::Log::SetStderr(false);
    zv::Paths::SetConfigDir(gScratch + "/config");
    zv::Paths::SetDataDir(gScratch + "/data");
    zv::Paths::SetPicturesDir(gScratch + "/Pictures");
    zv::Prefs::Open(gScratch + "/config/prefs.json");
    // Inputs may name hosts and links: no connection leaves the machine (every transfer goes
    // to a closed loopback port) and no desktop program is started.
    zv::SetForceOffline(true);
    ::setenv("ALL_PROXY", "http://127.0.0.1:9", 1);
    ::setenv("http_proxy", "http://127.0.0.1:9", 1);
    ::setenv("HTTPS_PROXY", "http://127.0.0.1:9", 1);
    ::unsetenv("NO_PROXY");
    ::unsetenv("no_proxy");
    zv::SetDesktopHandler("/bin/true");
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(gScratch, ec);
    });
}

}  // namespace fuzz
