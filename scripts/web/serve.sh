#!/usr/bin/env bash
# Serves the browser build on this machine only (127.0.0.1: the camera needs a secure context,
# and a page from localhost is one) and prints the address to open.
#   serve.sh [PORT]   (default 8642; 0 picks a free one)
set -euo pipefail
cd "$(dirname "$0")/../.."
page="${WEB_BUILD_DIR:-build-web}/page"
[ -f "$page/zivrel.html" ] || { echo "serve: no page in $page: run scripts/web/build.sh" >&2; exit 1; }
exec python3 - "$page" "${1:-8642}" <<'PY'
import functools, http.server, sys
page, port = sys.argv[1], int(sys.argv[2])

class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript",
                      ".data": "application/octet-stream", ".0": "application/octet-stream"}
    def end_headers(self):
        self.send_header("Cache-Control", "no-cache")
        super().end_headers()
    def log_message(self, *args):
        pass

server = http.server.ThreadingHTTPServer(("127.0.0.1", port), functools.partial(Handler, directory=page))
print(f"Zivrel in the browser: http://127.0.0.1:{server.server_address[1]}/zivrel.html", flush=True)
try:
    server.serve_forever()
except KeyboardInterrupt:
    pass
PY
