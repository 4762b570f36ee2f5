#!/usr/bin/env python3
"""Serves the browser build (build/web/) for development and tests.

  serve.py DIR [--host H] [--port P] [--lan]

Files come from DIR only (no listings, nothing outside it). The page's daily
access report (POST /client/access, a URL-encoded form) is answered 200 and
printed as one JSON line with its fields in the order sent, as the desktop's
development receiver does. --lan listens on every interface and prints the
addresses a phone on the same network can open.
"""
import argparse
import http.server
import json
import os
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
}
MAX_FORM = 64 * 1024


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map, **TYPES}

    def end_headers(self):
        # A rebuilt page is always fetched again.
        self.send_header("Cache-Control", "no-store")
        super().end_headers()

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
        sys.exit(f"serve: {index} is missing; build it with scripts/web --build")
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
