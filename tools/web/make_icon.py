#!/usr/bin/env python3
"""Draws the page's app icon: the yellow cup tipping its blue balls down the
white-walled course, on the game's sky.

  make_icon.py OUT.png SIZE [--maskable]

SIZE is the side in pixels (16 to 2048). A plain icon is a rounded square
(transparent corners); a maskable one fills the square, with the picture
inside the middle 80% that every launcher's mask keeps. Only the standard
library: shapes as signed distances, one antialiased sample per pixel.
"""
import argparse
import math
import os
import struct
import sys
import zlib

SKY_TOP = (96, 190, 255)
SKY_BOTTOM = (196, 236, 255)
FLOOR = (160, 240, 255)
WALL = (250, 252, 255)
WALL_SHADE = (200, 214, 230)
CUP = (255, 222, 64)
BALL = (40, 200, 255)
BALL_RIM = (20, 120, 200)
SHINE = (235, 250, 255)


def seg_dist(px, py, ax, ay, bx, by):
    dx, dy = bx - ax, by - ay
    t = ((px - ax) * dx + (py - ay) * dy) / (dx * dx + dy * dy)
    t = 0.0 if t < 0 else 1.0 if t > 1 else t
    return math.hypot(px - ax - t * dx, py - ay - t * dy)


def round_box(px, py, cx, cy, hx, hy, r):
    qx, qy = abs(px - cx) - hx + r, abs(py - cy) - hy + r
    return math.hypot(max(qx, 0.0), max(qy, 0.0)) + min(max(qx, qy), 0.0) - r


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


# The picture in unit coordinates (0..1, y down).
CUP_LINES = [((0.30, 0.20), (0.38, 0.50)), ((0.38, 0.50), (0.62, 0.50)), ((0.62, 0.50), (0.70, 0.20))]
BALLS = [(0.43, 0.43), (0.57, 0.43), (0.50, 0.36), (0.40, 0.31), (0.60, 0.31),  # in the cup
         (0.50, 0.62), (0.36, 0.74), (0.63, 0.80), (0.47, 0.90)]                 # falling
BALL_R = 0.062


def shade(u, v, unit):
    """The colour at (u, v) of the picture; `unit` is one pixel in picture units."""
    aa = lambda d: 0.0 if d >= unit * 0.5 else 1.0 if d <= -unit * 0.5 else 0.5 - d / unit  # noqa: E731
    c = mix(SKY_TOP, SKY_BOTTOM, min(1.0, max(0.0, v)))
    # The course: a pale floor between two white walls, from the middle down.
    c = mix(c, FLOOR, aa(round_box(u, v, 0.5, 0.85, 0.36, 0.45, 0.0)) * 0.8)
    for wx in (0.12, 0.88):
        c = mix(c, WALL_SHADE, aa(round_box(u, v, wx + (0.02 if wx < 0.5 else -0.02), 0.86, 0.05, 0.45, 0.0)))
        c = mix(c, WALL, aa(round_box(u, v, wx, 0.86, 0.045, 0.45, 0.0)))
    for bx, by in BALLS:
        d = math.hypot(u - bx, v - by) - BALL_R
        if d > unit:
            continue
        c = mix(c, BALL_RIM, aa(d))
        c = mix(c, BALL, aa(d + BALL_R * 0.18))
        c = mix(c, SHINE, aa(math.hypot(u - bx + BALL_R * 0.35, v - by + BALL_R * 0.35) - BALL_R * 0.28))
    d = min(seg_dist(u, v, a[0], a[1], b[0], b[1]) for a, b in CUP_LINES) - 0.028
    c = mix(c, CUP, aa(d))
    return c


def draw(size, maskable):
    rows = []
    # A maskable icon keeps its picture in the middle 80%; a plain one fills
    # its rounded square.
    scale = 0.8 if maskable else 1.0
    unit = 1.0 / (size * scale)
    for y in range(size):
        row = bytearray([0])  # no filter
        for x in range(size):
            fx, fy = (x + 0.5) / size, (y + 0.5) / size
            u, v = (fx - 0.5) / scale + 0.5, (fy - 0.5) / scale + 0.5
            r, g, b = shade(u, v, unit)
            alpha = 1.0
            if not maskable:
                d = round_box(fx, fy, 0.5, 0.5, 0.5, 0.5, 0.2)
                alpha = 0.0 if d >= 0.5 / size else 1.0 if d <= -0.5 / size else 0.5 - d * size
            row += bytes((int(r + 0.5), int(g + 0.5), int(b + 0.5), int(alpha * 255 + 0.5)))
        rows.append(bytes(row))
    return png(size, size, b"".join(rows))


def png(w, h, raw):
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body) & 0xFFFFFFFF)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("out")
    ap.add_argument("size", type=int)
    ap.add_argument("--maskable", action="store_true")
    a = ap.parse_args()
    if not 16 <= a.size <= 2048:
        ap.error(f"size {a.size}: from 16 to 2048 pixels")
    data = draw(a.size, a.maskable)
    tmp = a.out + ".tmp"
    try:
        with open(tmp, "wb") as f:
            f.write(data)
        os.replace(tmp, a.out)
    except OSError as e:
        sys.exit(f"make_icon: cannot write {a.out}: {e.strerror}")


if __name__ == "__main__":
    main()
