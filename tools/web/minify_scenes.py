#!/usr/bin/env python3
"""The scene files as the browser build packs them: every .json under SRC
written to DST without the whitespace between its tokens (strings, numbers
and key order untouched byte for byte); other files are copied as they are,
but for the names EXCLUDE lists.

  minify_scenes.py SRC DST [--exclude NAME ...]

DST is made beside itself and put in place whole; a file that is not valid
JSON fails the run naming it, and the last good DST stays.
"""
import argparse
import json
import os
import re
import shutil
import sys

# A string token (kept whole) or a run of whitespace outside one (dropped).
TOKEN = re.compile(r'("(?:[^"\\]|\\.)*")|[ \t\r\n]+')


def die(msg):
    sys.exit(f"minify_scenes: {msg}")


def minify(text):
    return TOKEN.sub(lambda m: m.group(1) or "", text)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("src")
    ap.add_argument("dst")
    ap.add_argument("--exclude", action="append", default=[])
    a = ap.parse_args()
    src, dst = os.path.abspath(a.src), os.path.abspath(a.dst)
    tmp = dst + ".new"
    shutil.rmtree(tmp, ignore_errors=True)
    before = after = 0
    for d, dirs, names in os.walk(src):
        dirs.sort()
        for n in sorted(names):
            if n in a.exclude:
                continue
            path = os.path.join(d, n)
            out = os.path.join(tmp, os.path.relpath(path, src))
            os.makedirs(os.path.dirname(out), exist_ok=True)
            if not n.endswith(".json"):
                shutil.copyfile(path, out)
                continue
            try:
                with open(path, encoding="utf-8") as f:
                    text = f.read()
                doc = json.loads(text)
            except (OSError, ValueError) as e:
                shutil.rmtree(tmp, ignore_errors=True)
                die(f"{path}: {e}")
            small = minify(text)
            if json.loads(small) != doc:  # never: the whitespace is all that goes
                shutil.rmtree(tmp, ignore_errors=True)
                die(f"{path}: minified text reads differently")
            with open(out, "w", encoding="utf-8") as f:
                f.write(small)
            before += len(text.encode())
            after += len(small.encode())
    old = dst + ".old"
    shutil.rmtree(old, ignore_errors=True)
    if os.path.exists(dst):
        os.replace(dst, old)
    os.replace(tmp, dst)
    shutil.rmtree(old, ignore_errors=True)
    print(f"minify_scenes: {dst}: scene JSON {before} -> {after} bytes")


if __name__ == "__main__":
    main()
