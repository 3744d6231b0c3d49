#include "platform/base/Storage.h"

#include <atomic>

#ifdef __EMSCRIPTEN__
#include <emscripten.h>

// The page mounts IndexedDB-backed folders before the app starts (web/zivrel-pre.js). One
// copy at a time: a request during a copy asks for one more afterwards. Module.zvStorage
// tells the page (and the browser test) whether everything written is stored.
EM_JS(void, zv_storage_persist, (), {
    var s = Module.zvStorage ||
            (Module.zvStorage = {requested : 0, stored : 0, busy : false, again : false});
    s.requested++;
    if (s.busy) {
        s.again = true;
        return;
    }
    var run = function() {
        s.busy = true;
        s.again = false;
        var upTo = s.requested;
        var done = function(err) {
            if (err)
                console.warn("zivrel: cannot store files: " + err);
            else
                s.stored = upTo;
            s.busy = false;
            if (s.again) run();
        };
        try {
            FS.syncfs(false, done);
        } catch (e) {
            done(e);  // a file system without lasting storage (tests under node)
        }
    };
    run();
});
#endif

namespace zv::Storage {

namespace {
std::atomic<int> gRequests{0};
}

void Persist() {
    gRequests.fetch_add(1, std::memory_order_relaxed);
#ifdef __EMSCRIPTEN__
    zv_storage_persist();
#endif
}

int PersistRequests() {
    return gRequests.load(std::memory_order_relaxed);
}

}  // namespace zv::Storage
