#pragma once
// Starts one of the desktop's helper programs (xdg-open, xdg-email) and lets it run on its own.
#include <string>
#include <vector>

namespace zv {

// Runs program with args, without a shell (no argument can become a command), in its own
// session, and returns without waiting. Its chatter goes to /dev/null rather than the user's
// terminal; if it ends with a failure, one warning names it, says why and what it was asked to
// do (`what`, for example "open https://..."). False, with a warning naming it, when it cannot be
// started at all.
bool StartDesktopProgram(const std::string& program, const std::vector<std::string>& args,
                         const std::string& what);

// The full path of program in PATH, or "" when there is none (a name with a slash is checked
// as it is).
std::string FindProgram(const std::string& program);

}  // namespace zv
