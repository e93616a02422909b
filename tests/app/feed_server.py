#!/usr/bin/env python3
"""A loopback web server for the update feed tests.

  feed_server.py FEED [CERT KEY]

Serves on 127.0.0.1 at a free port (over HTTPS with CERT and KEY), prints the
port on its first line, and runs until it is killed or its stdin closes.

  /feed.xml        FEED, 200
  /missing         404
  /big             5 MiB with its Content-Length
  /big-chunked     5 MiB in chunks, no length given
  /to-file         a redirect to file:///etc/passwd
  /hop/N           a redirect to /hop/N-1; /hop/0 is FEED
"""
import http.server
import ssl
import sys
import threading

FEED = open(sys.argv[1], "rb").read()
BIG = b"<rss>" + b" " * (5 << 20) + b"</rss>"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def send(self, code, body, headers=()):
        self.send_response(code)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def do_GET(self):
        path = self.path
        if path == "/feed.xml" or path == "/hop/0":
            self.send(200, FEED, [("Content-Type", "application/rss+xml")])
        elif path == "/big":
            self.send(200, BIG)
        elif path == "/big-chunked":
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            try:
                for start in range(0, len(BIG), 65536):
                    chunk = BIG[start:start + 65536]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(chunk), chunk))
                self.wfile.write(b"0\r\n\r\n")
            except (BrokenPipeError, ConnectionResetError):
                pass
        elif path == "/to-file":
            self.send(302, b"", [("Location", "file:///etc/passwd")])
        elif path.startswith("/hop/"):
            n = int(path[5:])
            self.send(302, b"", [("Location", "/hop/%d" % (n - 1))])
        else:
            self.send(404, b"not here")


class Server(http.server.ThreadingHTTPServer):
    daemon_threads = True

    def handle_error(self, request, client_address):
        pass  # a client that hangs up early is what some tests do


server = Server(("127.0.0.1", 0), Handler)
if len(sys.argv) > 3:
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(sys.argv[2], sys.argv[3])
    server.socket = context.wrap_socket(server.socket, server_side=True)
print(server.server_address[1], flush=True)
threading.Thread(target=server.serve_forever, daemon=True).start()
sys.stdin.read()
