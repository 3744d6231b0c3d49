#pragma once
// Quick, bounded answers to "could we get there now?" for the settings panel and start-up.
#include <chrono>
#include <string>

namespace zv {

// Tests switch the machine "offline": every http(s) check then fails at once.
void SetForceOffline(bool offline);
bool IsForcedOffline();

// A file URL can always be reached (whether the file exists is the caller's business). An
// http(s) URL can when its host resolves and a TCP connection to its port opens within the
// timeout. Anything else cannot.
bool CanReach(const std::string& url,
              std::chrono::milliseconds timeout = std::chrono::milliseconds(1500));

// Opens a read stream on url (GET, redirects followed) and closes it as soon as a good answer
// (2xx headers, or the first bytes of a file) arrives. False on any failure, an error status
// included. Blocks the calling thread for at most about the timeout, and counts as real I/O in
// flight meanwhile.
bool OpenStream(const std::string& url, std::chrono::milliseconds timeout);

}  // namespace zv
