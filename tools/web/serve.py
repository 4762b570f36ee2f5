#!/usr/bin/env python3
"""Serves the browser build's page (build/web/site/) for development and tests.

  serve.py DIR [--host H] [--port P] [--lan]

Files come from DIR only (no listings, nothing outside it). A file with a
precompressed copy beside it (F.br, F.gz) is sent as that copy, with
Content-Encoding, when the request's Accept-Encoding takes it (brotli first),
and every answer for such a file carries Vary: Accept-Encoding. Files whose
names carry their content's hash (index.0123456789ab.wasm) may be kept for a
year unchanged (immutable); everything else (index.html, sw.js, the settings)
is checked again on every use (no-cache, with an ETag). The page's daily
access report (POST /client/access, a URL-encoded form) is answered 200 and
printed as one JSON line with its fields in the order sent, as the desktop's
development receiver does. --lan listens on every interface and prints the
addresses a phone on the same network can open.
"""
import argparse
import email.utils
import http.server
import json
import os
import re
import socket
import subprocess
import sys
import urllib.parse

TYPES = {
    ".html": "text/html; charset=utf-8",
    ".js": "text/javascript; charset=utf-8",
    ".wasm": "application/wasm",
    ".data": "application/octet-stream",
    ".json": "application/json",
    ".jsonl": "application/x-ndjson",
    ".png": "image/png",
    ".webmanifest": "application/manifest+json",
}
MAX_FORM = 64 * 1024
HASHED = re.compile(r"\.[0-9a-f]{12,}\.[A-Za-z0-9]+$")
ENCODINGS = [("br", ".br"), ("gzip", ".gz")]  # in the order of preference
YEAR = 365 * 24 * 3600


def accepted(header):
    """The content codings an Accept-Encoding header takes (q > 0)."""
    out = set()
    star = None
    for part in (header or "").split(","):
        fields = part.strip().split(";")
        coding = fields[0].strip().lower()
        if not coding:
            continue
        q = 1.0
        for f in fields[1:]:
            k, _, v = f.strip().partition("=")
            if k.strip().lower() == "q":
                try:
                    q = float(v)
                except ValueError:
                    q = 0.0
        if coding == "*":
            star = q > 0
        elif q > 0:
            out.add(coding)
    if star:
        out |= {c for c, _ in ENCODINGS}
    return out


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def send_head(self):
        """GET and HEAD: the file (or its precompressed copy) and its headers."""
        path = self.translate_path(self.path)
        if os.path.isdir(path):
            parts = urllib.parse.urlsplit(self.path)
            if not parts.path.endswith("/"):
                self.send_response(301)
                self.send_header("Location", urllib.parse.urlunsplit(parts._replace(path=parts.path + "/")))
                self.send_header("Content-Length", "0")
                self.end_headers()
                return None
            path = os.path.join(path, "index.html")
        if not os.path.isfile(path):
            self.send_error(404, "File not found")
            return None
        ext = os.path.splitext(path)[1]
        ctype = TYPES.get(ext) or self.guess_type(path)
        takes = accepted(self.headers.get("Accept-Encoding"))
        copies = [(c, path + s) for c, s in ENCODINGS if os.path.isfile(path + s)]
        coding, send = None, path
        for c, p in copies:
            if c in takes:
                coding, send = c, p
                break
        try:
            f = open(send, "rb")
        except OSError:
            self.send_error(404, "File not found")
            return None
        st = os.fstat(f.fileno())
        etag = f'"{st.st_size:x}-{st.st_mtime_ns:x}{"-" + coding if coding else ""}"'
        hashed = HASHED.search(os.path.basename(path)) is not None
        inm = self.headers.get("If-None-Match")
        if inm and etag in [t.strip() for t in inm.split(",")]:
            f.close()
            self.send_response(304)
            self.common_headers(etag, hashed, bool(copies))
            self.end_headers()
            return None
        self.send_response(200)
        self.send_header("Content-Type", ctype)
        self.send_header("Content-Length", str(st.st_size))
        if coding:
            self.send_header("Content-Encoding", coding)
        self.send_header("Last-Modified", email.utils.formatdate(st.st_mtime, usegmt=True))
        self.common_headers(etag, hashed, bool(copies))
        self.end_headers()
        return f

    def common_headers(self, etag, hashed, varies):
        self.send_header("ETag", etag)
        # A name with the content's hash never changes; the rest (the page,
        # the service worker) is checked on every use, so a new build shows.
        self.send_header("Cache-Control", f"public, max-age={YEAR}, immutable" if hashed else "no-cache")
        if varies:
            self.send_header("Vary", "Accept-Encoding")

    def list_directory(self, path):
        self.send_error(404, "No listing")
        return None

    def do_POST(self):
        if urllib.parse.urlsplit(self.path).path != "/client/access":
            self.send_error(404)
            return
        try:
            length = int(self.headers.get("Content-Length", "0"))
        except ValueError:
            length = -1
        if length < 0 or length > MAX_FORM:
            self.send_error(413 if length > MAX_FORM else 400)
            return
        body = self.rfile.read(length).decode("utf-8", "replace")
        fields = urllib.parse.parse_qsl(body, keep_blank_values=True)
        line = json.dumps({"access": dict(fields), "order": [k for k, _ in fields]})
        print(line, flush=True)
        self.send_response(200)
        self.send_header("Content-Type", "text/plain")
        self.send_header("Cache-Control", "no-store")
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"OK")

    def log_message(self, fmt, *args):
        if os.environ.get("MD_WEB_SERVE_QUIET") != "1":
            sys.stderr.write("serve: " + (fmt % args) + "\n")


def lan_addresses():
    """IPv4 addresses of this machine's network interfaces (no traffic sent)."""
    try:
        out = subprocess.run(["hostname", "-I"], capture_output=True, text=True, timeout=5).stdout
        addrs = [a for a in out.split() if "." in a and not a.startswith("127.")]
        if addrs:
            return addrs
    except (OSError, subprocess.SubprocessError):
        pass
    try:
        return sorted({i[4][0] for i in socket.getaddrinfo(socket.gethostname(), None, socket.AF_INET)
                       if not i[4][0].startswith("127.")})
    except OSError:
        return []


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("dir")
    ap.add_argument("--host", default="127.0.0.1")
    ap.add_argument("--port", type=int, default=8080)
    ap.add_argument("--lan", action="store_true")
    a = ap.parse_args()
    if not (0 <= a.port < 65536):  # 0: any free port (printed)
        ap.error(f"--port {a.port}: not a port number")
    index = os.path.join(a.dir, "index.html")
    if not os.path.isfile(index):
        sys.exit(f"serve: {index} is missing; build the page with scripts/web --build")
    host = "0.0.0.0" if a.lan else a.host
    handler = lambda *args, **kw: Handler(*args, directory=a.dir, **kw)  # noqa: E731
    try:
        server = http.server.ThreadingHTTPServer((host, a.port), handler)
    except OSError as e:
        sys.exit(f"serve: cannot listen on {host}:{a.port}: {e.strerror}")
    port = server.server_address[1]
    print(f"serving {a.dir} on http://{'127.0.0.1' if a.lan else a.host}:{port}/", flush=True)
    if a.lan:
        addrs = lan_addresses()
        for addr in addrs:
            print(f"on a phone on the same network: http://{addr}:{port}/", flush=True)
        if not addrs:
            print("no network address found: is this machine on a network?", flush=True)
    try:
        server.serve_forever()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
