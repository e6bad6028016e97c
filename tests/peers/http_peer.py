#!/usr/bin/python3
"""A loopback web server for the page-fetch tests and benchmarks.

Prints its port on the first line of stdout, then serves until stdin closes.

  /files/<name>        a file of the folder given as first argument
  /gzip/<name>         the same file, gzip-encoded
  /deflate/<name>      the same file, zlib-deflate-encoded
  /chunked/<name>      the same file in chunks, without a length
  /redirect/<n>/<name> n 301 answers in a row, then /files/<name>
  /status/<code>       an answer with that status and a small page
  /slow/<seconds>      headers only after that many seconds
  /stall/<seconds>     headers at once, the body after that many seconds
  /big/<bytes>         a page of that many bytes
  /reset               the connection is reset before any answer
  /headers             a page listing the request headers as <a href>s
  /raw/<name>          the file sent as it is, as the whole answer (status
                       line and headers included), then the connection closed
  /endless/<tag>       a page that never ends, sent as fast as the client
                       takes it; prints "closed <tag> <bytes sent>" to
                       stdout once the client has closed the connection
  /endless/<tag>/<s>   the same, a kilobyte every s seconds
Asked as a proxy (absolute address on the request line), it serves the
address's path the same way.
"""
import gzip
import os
import socket
import struct
import sys
import threading
import time
import zlib
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

ROOT = sys.argv[1] if len(sys.argv) > 1 else "."
PRINT_LOCK = threading.Lock()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    disable_nagle_algorithm = True  # answers must not wait for delayed ACKs

    def log_message(self, *args):
        pass

    def send_body(self, body, status=200, ctype="text/html; charset=utf-8", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", ctype)
        for k, v in extra:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def read_file(self, name):
        path = os.path.join(ROOT, os.path.basename(name))
        with open(path, "rb") as f:
            return f.read()

    def do_GET(self):
        if self.path.startswith("http://"):
            # asked as a proxy: serve the path of the absolute address
            self.path = "/" + self.path.split("/", 3)[3]
        parts = self.path.split("?")[0].strip("/").split("/")
        kind, rest = parts[0], parts[1:]
        try:
            if kind == "files":
                self.send_body(self.read_file(rest[0]))
            elif kind == "gzip":
                self.send_body(gzip.compress(self.read_file(rest[0])), extra=[("Content-Encoding", "gzip")])
            elif kind == "deflate":
                self.send_body(zlib.compress(self.read_file(rest[0])), extra=[("Content-Encoding", "deflate")])
            elif kind == "chunked":
                body = self.read_file(rest[0])
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Transfer-Encoding", "chunked")
                self.end_headers()
                for i in range(0, len(body), 7):
                    piece = body[i:i + 7]
                    self.wfile.write(b"%x\r\n%s\r\n" % (len(piece), piece))
                self.wfile.write(b"0\r\n\r\n")
            elif kind == "redirect":
                n = int(rest[0])
                target = "/files/%s" % rest[1] if n == 0 else "/redirect/%d/%s" % (n - 1, rest[1])
                if n == 0:
                    self.send_body(self.read_file(rest[1]))
                else:
                    self.send_body(b"moved", status=301, extra=[("Location", target)])
            elif kind == "status":
                code = int(rest[0])
                self.send_body(b'<a href="/error-page-link">x</a>', status=code)
            elif kind == "slow":
                time.sleep(float(rest[0]))
                self.send_body(b'<a href="late">late</a>')
            elif kind == "stall":
                body = b'<a href="late">late</a>'
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.flush()
                time.sleep(float(rest[0]))
                self.wfile.write(body)
            elif kind == "big":
                n = int(rest[0])
                self.send_body(b"<p>" + b"x" * max(0, n - 3))
            elif kind == "reset":
                self.connection.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.connection.close()
                self.close_connection = True
            elif kind == "raw":
                self.wfile.write(self.read_file(rest[0]))
                self.wfile.flush()
                self.connection.shutdown(socket.SHUT_WR)
                self.close_connection = True
            elif kind == "endless":
                self.send_response(200)
                self.send_header("Content-Type", "text/html")
                self.send_header("Connection", "close")
                self.end_headers()
                self.wfile.flush()
                pause = float(rest[1]) if len(rest) > 1 else 0
                block = b"<p>" + b"x" * ((1024 if pause else 1024 * 1024) - 3)
                sent = 0
                try:
                    while True:
                        self.connection.sendall(block)
                        sent += len(block)
                        if pause:
                            time.sleep(pause)
                except OSError:
                    pass
                self.close_connection = True
                with PRINT_LOCK:
                    print("closed %s %d" % (rest[0], sent), flush=True)
            elif kind == "headers":
                lines = ["<a href=\"%s: %s\">h</a>" % (k, v) for k, v in self.headers.items()]
                self.send_body("\n".join(lines).encode("utf-8"))
            else:
                self.send_body(b"not here", status=404)
        except (BrokenPipeError, ConnectionResetError):
            pass
        except FileNotFoundError:
            self.send_body(b"no such file", status=404)


def main():
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    print(server.server_address[1], flush=True)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    sys.stdin.read()  # the test closes our stdin when it is done
    os._exit(0)


if __name__ == "__main__":
    main()
