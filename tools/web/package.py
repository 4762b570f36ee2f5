#!/usr/bin/env python3
"""Makes the page a phone installs from the browser build (scripts/web --build
runs it): BUILD_DIR's emscripten output becomes SITE_DIR, ready to serve.

  package.py BUILD_DIR SITE_DIR

SITE_DIR/
  index.html             the page, naming this build's files (never cached)
  sw.js                  the service worker: this build's files, for offline play
  manifest.webmanifest   name, icons, portrait, standalone, theme colour
  icons/                 drawn by make_icon.py: 192 and 512 px, and a maskable 512
  app/index.HASH.js      the program, its .wasm and .data, named by their
                         content (cached for good), each with .gz and, where
                         the brotli command is installed, .br beside it
  config/*.json          the settings the page fetches

The folder is made beside SITE_DIR and put in its place whole: a failed run
leaves the last good one.
"""
import argparse
import gzip
import hashlib
import json
import os
import re
import shutil
import subprocess
import sys

import make_icon

HERE = os.path.dirname(os.path.abspath(__file__))
NAME = "multidrop"
SHORT_NAME = "multidrop"
THEME = "#60beff"
BACKGROUND = "#bfe6fb"
ICONS = [("icon-192.png", 192, False), ("icon-512.png", 512, False), ("icon-maskable-512.png", 512, True)]
COMPRESS = (".js", ".wasm", ".data", ".html", ".json", ".webmanifest")
SCRIPT_TAG = re.compile(r'<script[^>]*\bsrc="index\.js"[^>]*>\s*</script>')


def die(msg):
    sys.exit(f"package: {msg}")


def digest(data):
    return hashlib.sha256(data).hexdigest()


def read(path):
    try:
        with open(path, "rb") as f:
            return f.read()
    except OSError as e:
        die(f"cannot read {path}: {e.strerror} (build it first: scripts/web --build)")


def write(path, data):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(data)


def compress(path, brotli):
    """Writes path.gz (and path.br with the brotli command); the copies that save nothing are left out."""
    data = read(path)
    gz = gzip.compress(data, compresslevel=9, mtime=0)
    if len(gz) < len(data):
        write(path + ".gz", gz)
    if brotli:
        try:
            subprocess.run([brotli, "-q", "11", "-f", "-k", "-o", path + ".br", path], check=True,
                           stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
        except (OSError, subprocess.SubprocessError) as e:
            die(f"brotli {path}: {e}")
        if os.path.getsize(path + ".br") >= len(data):
            os.remove(path + ".br")


def icons(cache_dir, out_dir):
    """The icons, drawn again only when the drawing changes (it takes seconds)."""
    key = digest(read(os.path.join(HERE, "make_icon.py")))[:16]
    for name, size, maskable in ICONS:
        cached = os.path.join(cache_dir, f"{key}-{name}")
        if not os.path.isfile(cached):
            os.makedirs(cache_dir, exist_ok=True)
            write(cached + ".tmp", make_icon.draw(size, maskable))
            os.replace(cached + ".tmp", cached)
        write(os.path.join(out_dir, "icons", name), read(cached))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("build_dir")
    ap.add_argument("site_dir")
    a = ap.parse_args()
    build, site = os.path.abspath(a.build_dir), os.path.abspath(a.site_dir)
    html = read(os.path.join(build, "index.html")).decode("utf-8")
    if len(SCRIPT_TAG.findall(html)) != 1:
        die(f"{build}/index.html does not load index.js once; is it emscripten's page from tools/web/shell.html?")
    parts = {ext: read(os.path.join(build, "index" + ext)) for ext in (".js", ".wasm", ".data")}
    configs = sorted(f for f in os.listdir(os.path.join(build, "config")) if f.endswith(".json"))

    tmp = site + ".new"
    shutil.rmtree(tmp, ignore_errors=True)
    os.makedirs(tmp)
    files = {}
    for ext, data in parts.items():
        name = f"app/index.{digest(data)[:12]}{ext}"
        write(os.path.join(tmp, name), data)
        files[ext] = {"url": name, "bytes": len(data)}
    for name in configs:
        write(os.path.join(tmp, "config", name), read(os.path.join(build, "config", name)))
    icons(os.path.join(build, "icon-cache"), tmp)
    manifest = {
        "name": NAME, "short_name": SHORT_NAME,
        "description": "Drag the box, tip the balls, fill the goal cup.",
        "start_url": "./", "scope": "./", "display": "standalone", "orientation": "portrait",
        "theme_color": THEME, "background_color": BACKGROUND,
        "icons": [{"src": f"icons/{n}", "sizes": f"{s}x{s}", "type": "image/png",
                   "purpose": "maskable" if m else "any"} for n, s, m in ICONS],
    }
    write(os.path.join(tmp, "manifest.webmanifest"), (json.dumps(manifest, indent=2) + "\n").encode())

    # The build's name: everything the page is made of.
    h = hashlib.sha256()
    for ext in sorted(parts):
        h.update(digest(parts[ext]).encode())
    h.update(html.encode())
    for name in configs:
        h.update(name.encode() + read(os.path.join(build, "config", name)))
    build_id = h.hexdigest()[:16]
    loader = {"build": build_id, "js": files[".js"], "wasm": files[".wasm"], "data": files[".data"]}
    page = SCRIPT_TAG.sub(lambda _: "<script>mdLoad(" + json.dumps(loader) + ");</script>", html)
    write(os.path.join(tmp, "index.html"), page.encode("utf-8"))
    cached = (["./", "manifest.webmanifest"] + [f"icons/{n}" for n, _, _ in ICONS] +
              [f["url"] for f in files.values()] + [f"config/{n}" for n in configs])
    sw = read(os.path.join(HERE, "sw.js")).decode("utf-8")
    sw = sw.replace("@MD_BUILD@", build_id).replace("@MD_FILES@", json.dumps(cached))
    write(os.path.join(tmp, "sw.js"), sw.encode("utf-8"))

    brotli = shutil.which("brotli")
    for root, _, names in os.walk(tmp):
        for n in names:
            if n.endswith(COMPRESS):
                compress(os.path.join(root, n), brotli)

    old = site + ".old"
    shutil.rmtree(old, ignore_errors=True)
    if os.path.exists(site):
        os.replace(site, old)
    os.replace(tmp, site)
    shutil.rmtree(old, ignore_errors=True)
    sizes = ", ".join(f"{os.path.basename(f['url'])} {f['bytes'] / 1e6:.2f} MB" for f in files.values())
    print(f"package: {site} (build {build_id}; {sizes}; "
          f"{'gzip and brotli' if brotli else 'gzip only: no brotli command'})")


if __name__ == "__main__":
    main()
