#!/usr/bin/env python3
"""The tests' own web server on 127.0.0.1: one answer per path, as the download tests need them.

Usage: download_server.py [--tls CERT KEY] [--root DIR]
Prints the port it listens on as the first line of standard output, then serves until killed.
"""
import hashlib
import os
import ssl
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

BODY = bytes((i * 7 + 3) % 256 for i in range(1500))
USER, PASSWORD = "reader", "s3cret"
REALM = "books"
ROOT = None


def pattern(size):
    """size bytes of a fixed pattern, made in blocks."""
    block = bytes(range(256)) * 256
    while size > 0:
        piece = block[: min(size, len(block))]
        size -= len(piece)
        yield piece


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def log_message(self, *args):
        pass

    def answer(self, code, body=b"", headers=None, length=True):
        self.send_response(code)
        for name, value in (headers or {}).items():
            self.send_header(name, value)
        if length:
            self.send_header("Content-Length", str(len(body)))
        else:
            self.send_header("Connection", "close")
        self.end_headers()
        if self.command != "HEAD" and body:
            self.wfile.write(body)
        if not length:
            self.close_connection = True

    def do_POST(self):
        length = int(self.headers.get("Content-Length", "0"))
        data = self.rfile.read(length)
        kind = self.headers.get("Content-Type", "")
        self.answer(200, kind.encode() + b"\n" + data)

    def do_GET(self):
        path, _, query = self.path.partition("?")
        if path == "/ok":
            self.answer(200, BODY)
        elif path == "/nolength":
            self.answer(200, BODY, length=False)
        elif path == "/agent":
            self.answer(200, self.headers.get("User-Agent", "").encode())
        elif path.startswith("/code/"):
            code = int(path[len("/code/"):])
            self.answer(code, b"answer %d" % code)
        elif path == "/partial":
            self.answer(206, BODY[:100], {"Content-Range": "bytes 0-99/1500"})
        elif path == "/notmodified":
            self.send_response(304)
            self.end_headers()
        elif path == "/auth":
            self.auth()
        elif path == "/digest":
            self.digest()
        elif path == "/redirect/chain":
            self.answer(302, b"", {"Location": "/redirect/hop"})
        elif path == "/redirect/hop":
            self.answer(301, b"", {"Location": "/mirror/book.txt"})
        elif path == "/mirror/book.txt":
            self.answer(200, BODY)
        elif path == "/redirect/file":
            self.answer(302, b"", {"Location": "file:///etc/hostname"})
        elif path.startswith("/hops/"):
            left = int(path[len("/hops/"):])
            if left == 0:
                self.answer(200, BODY)
            else:
                self.answer(302, b"", {"Location": "/hops/%d" % (left - 1)})
        elif path == "/cut":
            self.send_response(200)
            self.send_header("Content-Length", "1500")
            self.end_headers()
            self.wfile.write(BODY[:1024])
            self.wfile.flush()
            self.close_connection = True
        elif path == "/huge":
            self.send_response(200)
            self.send_header("Content-Length", str(2 * 1024 * 1024 * 1024 + 100))
            self.end_headers()
            self.wfile.write(BODY)
            self.wfile.flush()
            self.close_connection = True
        elif path == "/slow":
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            try:
                for _ in range(100000):
                    self.wfile.write(b"x")
                    self.wfile.flush()
                    time.sleep(0.05)
            except OSError:
                pass
            self.close_connection = True
        elif path == "/paced":
            # size bytes in blocks of 1 KB, one each ms milliseconds; length=0 sends no length.
            args = dict(part.split("=", 1) for part in query.split("&") if "=" in part)
            size, pause = int(args.get("size", "20480")), int(args.get("ms", "50")) / 1000.0
            announced = args.get("length", "1") == "1"
            self.send_response(200)
            if announced:
                self.send_header("Content-Length", str(size))
            else:
                self.send_header("Connection", "close")
            self.end_headers()
            try:
                for piece in pattern(size):
                    for at in range(0, len(piece), 1024):
                        self.wfile.write(piece[at:at + 1024])
                        self.wfile.flush()
                        time.sleep(pause)
            except OSError:
                pass
            self.close_connection = True
        elif path == "/big":
            size = int(query.split("=", 1)[1]) if "=" in query else 0
            self.send_response(200)
            self.send_header("Content-Length", str(size))
            self.end_headers()
            try:
                for piece in pattern(size):
                    self.wfile.write(piece)
            except OSError:
                pass
        elif ROOT is not None and self.serve_file(path):
            pass
        else:
            self.answer(404, b"no such page")

    def digest(self):
        """HTTP Digest (MD5, qop auth) with a fixed nonce."""
        nonce = "5f2b0c7e"
        given = self.headers.get("Authorization", "")
        if given.startswith("Digest "):
            f = digest_fields(given)
            ha1 = md5("%s:%s:%s" % (USER, REALM, PASSWORD))
            ha2 = md5("GET:%s" % f.get("uri", ""))
            good = md5(":".join([ha1, nonce, f.get("nc", ""), f.get("cnonce", ""), f.get("qop", ""), ha2]))
            if f.get("username") == USER and f.get("response") == good:
                self.answer(200, BODY)
                return
        body = b"login first"
        self.send_response(401)
        self.send_header("WWW-Authenticate", 'Digest realm="%s", nonce="%s", qop="auth", algorithm=MD5' % (REALM, nonce))
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)

    def serve_file(self, path):
        # "/slowly/NAME" serves NAME in blocks of 1 KB, 5 ms apart, so a window can show progress.
        pause = 0.0
        if path.startswith("/slowly/"):
            path, pause = path[len("/slowly"):], 0.005
        name = os.path.normpath(os.path.join(ROOT, path.lstrip("/")))
        if not name.startswith(os.path.normpath(ROOT)) or not os.path.isfile(name):
            return False
        with open(name, "rb") as f:
            data = f.read()
        kind = "text/html" if name.endswith(".html") else "application/octet-stream"
        if pause == 0.0:
            self.answer(200, data, {"Content-Type": kind})
            return True
        self.send_response(200)
        self.send_header("Content-Type", kind)
        self.send_header("Content-Length", str(len(data)))
        self.end_headers()
        try:
            for at in range(0, len(data), 1024):
                self.wfile.write(data[at:at + 1024])
                self.wfile.flush()
                time.sleep(pause)
        except OSError:
            pass
        return True

    def auth(self):
        given = self.headers.get("Authorization", "")
        import base64
        good = "Basic " + base64.b64encode(("%s:%s" % (USER, PASSWORD)).encode()).decode()
        if given == good:
            self.answer(200, BODY)
            return
        self.send_response(401)
        self.send_header("WWW-Authenticate", 'Basic realm="%s"' % REALM)
        body = b"login first"
        self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        self.wfile.write(body)



def digest_fields(header):
    fields = {}
    for part in header[len("Digest "):].split(","):
        name, _, value = part.strip().partition("=")
        fields[name] = value.strip('"')
    return fields


def md5(text):
    return hashlib.md5(text.encode()).hexdigest()


def main():
    global ROOT
    args = sys.argv[1:]
    context = None
    if "--tls" in args:
        i = args.index("--tls")
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(args[i + 1], args[i + 2])
    if "--root" in args:
        ROOT = args[args.index("--root") + 1]
    server = ThreadingHTTPServer(("127.0.0.1", 0), Handler)
    server.daemon_threads = True
    if context is not None:
        server.socket = context.wrap_socket(server.socket, server_side=True)
    print(server.server_address[1], flush=True)
    server.serve_forever()


if __name__ == "__main__":
    main()
