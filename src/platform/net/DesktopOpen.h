#pragma once
// Hands a web link or a file to the desktop's default handler (xdg-open on Linux).
#include <string>

namespace zv {

// Starts the handler with target as its single argument (no shell is involved, so the text
// can never become a command) and returns without waiting for it. False, with a log line, when
// the handler cannot be started or the target is empty or looks like an option.
bool OpenWithDesktop(const std::string& target);

// The handler program: a path or a name looked up in PATH. Empty restores the default, which
// is $ZIVREL_DESKTOP_HANDLER when set, else "xdg-open".
void SetDesktopHandler(const std::string& program);
std::string DesktopHandler();

}  // namespace zv
