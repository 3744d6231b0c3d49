#pragma once
// The system share sheet. On the desktop the request goes to the mail-and-share handler
// (xdg-email --subject S --body T --attach FILE), started without a shell so nothing in the
// request can become a command; where there is none, the reason is logged and nothing else
// happens. An Android share intent would be another backend of the same interface.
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
};

}  // namespace zv
