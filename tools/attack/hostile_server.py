#!/usr/bin/env python3
"""A pack server that misbehaves, for measuring what the app does against it by hand.

    python3 tools/attack/hostile_server.py MODE [PORT]

MODE is what every pack request gets:
  chunked   an endless chunked body, as fast as the link takes it
  declared  a Content-Length of 5 GiB, then bytes for ever
  drip      a Content-Length of 2 MiB, then one byte a second
  corrupt   300 kB that are not a pack (a valid HTTP answer)
Any path ending in /ok answers "ok" (a connection test). Each request is printed, numbered.
Point the app at it with --pack-server http://127.0.0.1:PORT (docs/reliability.md).
"""
import http.server
import socketserver
import sys
import time

MODE = sys.argv[1]
PORT = int(sys.argv[2]) if len(sys.argv) > 2 else 8911
CHUNK = b"z" * 65536
requests = 0


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, length=None, chunked=False):
        self.send_response(200)
        if chunked:
            self.send_header("Transfer-Encoding", "chunked")
        else:
            self.send_header("Content-Length", str(length))
        self.end_headers()

    def do_GET(self):
        global requests
        requests += 1
        print(f"{requests} {self.command} {self.path}", flush=True)
        if self.path.endswith("/ok"):
            self.answer(2)
            self.wfile.write(b"ok")
            return
        try:
            if MODE == "chunked":
                self.answer(chunked=True)
                frame = b"%x\r\n" % len(CHUNK) + CHUNK + b"\r\n"
                while True:
                    self.wfile.write(frame)
            elif MODE == "declared":
                self.answer(5 << 30)
                while True:
                    self.wfile.write(CHUNK)
            elif MODE == "drip":
                self.answer(2 << 20)
                while True:
                    self.wfile.write(b"z")
                    self.wfile.flush()
                    time.sleep(1)
            elif MODE == "corrupt":
                self.answer(300_000)
                self.wfile.write(b"z" * 300_000)
            else:
                self.send_error(400, "unknown mode " + MODE)
        except (BrokenPipeError, ConnectionResetError):
            pass  # the app gave up on this answer


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True


if __name__ == "__main__":
    Server(("127.0.0.1", PORT), Handler).serve_forever()
