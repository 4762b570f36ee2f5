#!/usr/bin/env python3
"""Writes docs/screens/: every screen of the game (start, play, the goal filling, settings, store,
purchase dialog, refused purchase, clear, bonus gauge, failure) at 390 x 844 and 540 x 960, as
small palette PNGs.

Each picture is the real program under Xvfb (`--window WxH --show NAME --screenshot`, or the bot
playing), reduced to 256 colours by median cut. Run from the repository root after a build:

    tools/docshots/make_doc_shots.py [--binary build/release/app/multidrop]
"""
import argparse
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "docs", "screens")
SIZES = ["390x844", "540x960"]
# Picture name, the program's arguments, game time of the shot (the splash takes 2.6 s), saved state.
SCREENS = [
    ("start", ["--show", "start"], 4.0, {}),
    # Real play: the bot on stage 3, its transfer cup filling under the count on its sign.
    ("play", ["--bot", "--seed", "3", "--level", "2"], 10.0, {}),
    ("goal", ["--show", "play"], 4.5, {}),
    ("settings", ["--show", "settings"], 4.0, {"BallStageLevel": 3, "IsOnMusic": 1}),
    ("store", ["--show", "store"], 4.5, {"CoinCount": 150}),
    ("purchase", ["--show", "purchase"], 4.5, {"CoinCount": 250}),
    ("refused", ["--show", "refused"], 4.0, {"CoinCount": 150}),
    ("clear", ["--show", "clear"], 4.6, {}),
    ("gauge", ["--show", "clear"], 9.0, {}),
    ("fail", ["--show", "fail"], 5.0, {}),
]


def read_png(path):
    data = open(path, "rb").read()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("%s: not a PNG" % path)
    pos, idat, w, h, ct = 8, b"", 0, 0, 0
    while pos < len(data):
        n, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + n]
        pos += 12 + n
        if kind == b"IHDR":
            w, h, _, ct = struct.unpack(">IIBB", body[:10])
        elif kind == b"IDAT":
            idat += body
    bpp = 4 if ct == 6 else 3
    raw, stride = zlib.decompress(idat), w * bpp
    rows, prev, i = [], bytearray(stride), 0
    for _ in range(h):
        f, line = raw[i], bytearray(raw[i + 1:i + 1 + stride])
        i += 1 + stride
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b, c = prev[x], (prev[x - bpp] if x >= bpp else 0)
            if f == 1:
                line[x] = (line[x] + a) & 255
            elif f == 2:
                line[x] = (line[x] + b) & 255
            elif f == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[x] = (line[x] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append([tuple(line[x * bpp:x * bpp + 3]) for x in range(w)])
        prev = line
    return w, h, rows


def median_cut(counts, n=256):
    """A palette of n colours from {(r, g, b): count} (5-bit boxes), by median cut."""
    boxes = [list(counts.items())]
    while len(boxes) < n:
        # Split the box with the most pixels that still has more than one colour.
        boxes.sort(key=lambda b: sum(c for _, c in b) if len(b) > 1 else -1)
        box = boxes.pop()
        if len(box) < 2:
            boxes.append(box)
            break
        spans = [max(k[0][ch] for k in box) - min(k[0][ch] for k in box) for ch in range(3)]
        ch = spans.index(max(spans))
        box.sort(key=lambda k: k[0][ch])
        total, acc, cut = sum(c for _, c in box), 0, 1
        for i, (_, c) in enumerate(box):
            acc += c
            if acc >= total / 2:
                cut = max(1, min(len(box) - 1, i + 1))
                break
        boxes += [box[:cut], box[cut:]]
    palette = []
    for box in boxes:
        total = sum(c for _, c in box)
        palette.append(tuple(int(sum(k[ch] * c for k, c in box) / total * 255 / 31 + 0.5) for ch in range(3)))
    return palette


def write_palette_png(path, w, h, rows):
    key = lambda p: (p[0] >> 3, p[1] >> 3, p[2] >> 3)
    counts = {}
    for row in rows:
        for p in row:
            k = key(p)
            counts[k] = counts.get(k, 0) + 1
    palette = median_cut(counts)
    nearest = {}
    for k in counts:
        c = (k[0] * 255 / 31, k[1] * 255 / 31, k[2] * 255 / 31)
        nearest[k] = min(range(len(palette)),
                         key=lambda i: sum((palette[i][ch] - c[ch]) ** 2 for ch in range(3)))
    raw = b"".join(b"\x00" + bytes(nearest[key(p)] for p in row) for row in rows)

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xffffffff)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 3, 0, 0, 0)) +
                chunk(b"PLTE", b"".join(bytes(c) for c in palette)) + chunk(b"IDAT", zlib.compress(raw, 9)) +
                chunk(b"IEND", b""))


def shoot(binary, size, args, at, prefs, out):
    with tempfile.TemporaryDirectory(prefix="docshots-") as data:
        if prefs:
            with open(os.path.join(data, "prefs.json"), "w") as f:
                json.dump(prefs, f)
        shot = os.path.join(data, "shot.png")
        seed = [] if "--seed" in args else ["--seed", "1"]
        cmd = ["xvfb-run", "-a", "-s", "-screen 0 1080x1920x24", binary, "--data-dir", data, *seed, *args,
               "--window", size, "--screenshot", shot, "--at", str(at),
               "--quit-after-screenshot", "--quit-after", "120", "--log-level", "error"]
        # A busy machine's X server may not come up for xvfb-run at once: a few tries.
        for _ in range(3):
            subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=False,
                           env=dict(os.environ, LIBGL_ALWAYS_SOFTWARE="1"))
            if os.path.exists(shot):
                break
        if not os.path.exists(shot):
            sys.exit("make_doc_shots: %s at %s wrote no screenshot" % (" ".join(args), size))
        write_palette_png(out, *read_png(shot))


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--binary", default=os.path.join(ROOT, "build", "release", "app", "multidrop"))
    args = ap.parse_args()
    if not os.path.exists(args.binary):
        sys.exit("make_doc_shots: no program at %s; build it first" % args.binary)
    os.makedirs(OUT, exist_ok=True)
    for size in SIZES:
        for name, run, at, prefs in SCREENS:
            out = os.path.join(OUT, "%s-%s.png" % (name, size))
            shoot(args.binary, size, run, at, prefs, out)
            print("%s (%d bytes)" % (os.path.relpath(out, ROOT), os.path.getsize(out)))


if __name__ == "__main__":
    main()
