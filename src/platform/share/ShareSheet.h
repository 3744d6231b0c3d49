#pragma once
// The system share sheet. On the desktop the request goes to the mail-and-share handler
// (xdg-email --subject S --body T --attach FILE), started without a shell so nothing in the
// request can become a command; where there is none, or it finds no program to hand the files
// to, a warning naming it is logged and nothing else happens. An Android share intent would be
// another backend of the same interface.
#include <functional>
#include <string>
#include <vector>

namespace zv {

struct ShareRequest {
    std::vector<std::string> files;
    std::string subject;
    std::string text;
};

class ShareSheet {
  public:
    // Opens the share sheet; does not wait. False (logged) when no handler is available.
    static bool Open(const ShareRequest& request);
    // Tests and other platforms replace the handler.
    using Handler = std::function<bool(const ShareRequest&)>;
    static void SetHandler(Handler handler);
    // The desktop handler program, a path or a name in PATH. Empty restores the default:
    // $ZIVREL_SHARE_HANDLER when set, else "xdg-email".
    static void SetProgram(const std::string& program);
};

}  // namespace zv
