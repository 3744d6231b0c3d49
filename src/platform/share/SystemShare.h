#pragma once
// The platform's own share sheet behind ShareSheet (internal header): the desktop's handler
// program, or the browser's Web Share (DesktopShare.cpp / BrowserShare.cpp).
#include <string>

#include "platform/share/ShareSheet.h"

namespace zv::share_detail {

bool SystemShare(const ShareRequest& request);
void SetSystemProgram(const std::string& program);

}  // namespace zv::share_detail
