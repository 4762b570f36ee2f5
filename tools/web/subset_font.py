#!/usr/bin/env python3
"""The UI font cut down to the characters the game can show, for the browser
build (the full DejaVu Sans Bold is ~700 KB, almost all of it scripts the
game never draws).

  subset_font.py FONT OUT REPO_ROOT

Kept: printable ASCII (numbers, scores, names and every message built at run
time), and every other character found in the texts the game carries:
string values in scenes/**/*.json and config/*.json, and string literals in
the C++ of app/, engine/, game/ and services/ (the nicknames the ranking
draws are literals there). The outlines, advances and kerning of the kept
glyphs are the font's own; hinting is left out (the renderer draws signed
distance fields from the outlines).

After writing OUT the tool opens it again and checks that every character
gathered has its glyph; a character the font itself lacks fails the build
with the file it came from (the game would draw '?' in its place).

Needs fontTools (Debian's python3-fonttools; scripts/setup installs it).
"""
import json
import logging
import os
import re
import sys

try:
    from fontTools import subset
    from fontTools.ttLib import TTFont
except ImportError:  # pragma: no cover - a message, not a trace
    sys.exit("subset_font: fontTools is missing (Debian's python3-fonttools: run scripts/setup; "
             "the build runs /usr/bin/python3)")

logging.getLogger("fontTools").setLevel(logging.ERROR)  # its notes on tables it drops

ASCII = {chr(c) for c in range(0x20, 0x7F)}
SOURCE_DIRS = ("app", "engine", "game", "services")
SOURCE_EXT = (".cpp", ".h", ".hpp", ".cc")
# A C++ string literal (optionally u8/L/u/U prefixed); raw strings are rare
# here and their contents are caught by the same pattern up to the first quote.
LITERAL = re.compile(r'(?:u8|[LuU])?"((?:[^"\\\n]|\\.)*)"')
COMMENT = re.compile(r'//[^\n]*|/\*.*?\*/', re.S)


def die(msg):
    sys.exit(f"subset_font: {msg}")


def _json_strings(value, out):
    if isinstance(value, str):
        out.append(value)
    elif isinstance(value, dict):
        for k, v in value.items():
            out.append(k)
            _json_strings(v, out)
    elif isinstance(value, list):
        for v in value:
            _json_strings(v, out)


def _walk(root, sub, ext):
    base = os.path.join(root, sub)
    for d, dirs, names in os.walk(base):
        dirs.sort()
        for n in sorted(names):
            if n.endswith(ext):
                yield os.path.join(d, n)


def gather(root):
    """{character: first file it was found in}, for every character outside printable ASCII."""
    found = {}

    def add(text, path):
        for ch in text:
            if ch not in ASCII and ch.isprintable() and ch not in found:
                found[ch] = os.path.relpath(path, root)

    for sub in ("scenes", "config"):
        for path in _walk(root, sub, ".json"):
            try:
                with open(path, encoding="utf-8") as f:
                    doc = json.load(f)
            except (OSError, ValueError) as e:
                die(f"cannot read {path}: {e}")
            strings = []
            _json_strings(doc, strings)
            for s in strings:
                add(s, path)
    for sub in SOURCE_DIRS:
        for path in _walk(root, sub, SOURCE_EXT):
            with open(path, encoding="utf-8") as f:
                code = COMMENT.sub("", f.read())
            for m in LITERAL.finditer(code):
                add(m.group(1), path)
    return found


def characters(root):
    found = gather(root)
    return ASCII | set(found), found


def make(font_path, out_path, root):
    chars, found = characters(root)
    try:
        full = TTFont(font_path)
    except (OSError, Exception) as e:  # fontTools raises plain exceptions on bad files
        die(f"cannot read the font {font_path}: {e}")
    cmap = full.getBestCmap()
    lacking = sorted(ch for ch in chars if ord(ch) not in cmap)
    if lacking:
        where = ", ".join(f"U+{ord(c):04X} '{c}' ({found.get(c, 'printable ASCII')})" for c in lacking)
        die(f"{font_path} has no glyph for {where}; the game would draw '?' there")

    opts = subset.Options()
    opts.hinting = False
    opts.notdef_outline = True
    opts.name_IDs = [0, 1, 2, 3, 4, 5, 6]  # the licence-bearing names stay
    opts.glyph_names = False
    opts.layout_features = ["kern"]
    sub = subset.Subsetter(opts)
    sub.populate(unicodes=[ord(c) for c in chars])
    sub.subset(full)
    os.makedirs(os.path.dirname(os.path.abspath(out_path)), exist_ok=True)
    tmp = out_path + ".tmp"
    full.save(tmp)

    kept = TTFont(tmp).getBestCmap()
    missing = sorted(ch for ch in chars if ord(ch) not in kept)
    if missing:
        os.remove(tmp)
        die("the subset lost " + ", ".join(f"U+{ord(c):04X}" for c in missing))
    os.replace(tmp, out_path)
    return chars


def main(argv):
    if len(argv) != 4:
        die("usage: subset_font.py FONT OUT REPO_ROOT")
    font, out, root = argv[1:]
    chars = make(font, out, root)
    print(f"subset_font: {out}: {len(chars)} characters, {os.path.getsize(out)} bytes "
          f"(from {os.path.getsize(font)})")


if __name__ == "__main__":
    main(sys.argv)
