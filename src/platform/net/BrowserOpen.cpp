// Opening a link in the browser: a new tab, with no way back to this page from it. Only web
// addresses are opened (a "javascript:" or "data:" text would run in the page's name).
#include <emscripten.h>

#include "platform/base/Log.h"
#include "platform/net/BrowserFetch.h"
#include "platform/net/DesktopOpen.h"

EM_JS(int, zv_browser_open, (const char* url), {
    var w = window.open(UTF8ToString(url), "_blank", "noopener,noreferrer");
    return 1;
});

namespace zv {

void SetDesktopHandler(const std::string&) {}

std::string DesktopHandler() {
    return "window.open";
}

bool OpenWithDesktop(const std::string& target) {
    const std::string scheme = net_detail::SchemeOf(target);
    if (scheme != "http" && scheme != "https") {
        Log::Error("OpenWithDesktop: refusing target \"" + target + "\"");
        return false;
    }
    zv_browser_open(target.c_str());
    Log::Info("OpenWithDesktop: window.open " + target);
    return true;
}

}  // namespace zv
