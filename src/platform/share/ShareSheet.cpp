/*
 * Routes a share request to the handler set by SetHandler, or to the platform's own share sheet
 * when that is empty.
 */
#include "platform/share/ShareSheet.h"

#include <mutex>

#include "platform/share/SystemShare.h"

namespace zv {
namespace {

std::mutex gMutex;
ShareSheet::Handler gHandler;

}  // namespace

bool ShareSheet::Open(const ShareRequest& request) {
    Handler h;
    {
        std::lock_guard lock(gMutex);
        // Copied so the handler runs unlocked and may itself call SetHandler without deadlocking.
        h = gHandler;
    }
    return h ? h(request) : share_detail::SystemShare(request);
}

void ShareSheet::SetHandler(Handler handler) {
    std::lock_guard lock(gMutex);
    gHandler = std::move(handler);
}

void ShareSheet::SetProgram(const std::string& program) {
    share_detail::SetSystemProgram(program);
}

}  // namespace zv
