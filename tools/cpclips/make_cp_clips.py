#!/usr/bin/env python3
"""Writes the cross-promotion clips: one PNG strip per promoted game under
assets/crosspromo/, square frames side by side, left to right.

    python3 tools/cpclips/make_cp_clips.py

Each clip is a short loop of a made-up game of the publisher, drawn with a
few shapes at twice the size and scaled down (smooth edges), with the game's
name in block letters. Only the standard library is used.
"""
import math
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT = os.path.join(ROOT, "assets", "crosspromo")
SIZE = 160  # pixels of one frame
SS = 2      # drawn at SS times the size, then averaged down


def hex_rgb(h):
    h = h.lstrip("#")
    return tuple(int(h[i:i + 2], 16) for i in (0, 2, 4))


def mix(a, b, t):
    return tuple(int(round(a[i] + (b[i] - a[i]) * t)) for i in range(3))


class Canvas:
    """An RGB frame at SS x SIZE pixels; coordinates in 0..1, y down."""

    def __init__(self):
        self.n = SIZE * SS
        self.px = [[(0, 0, 0)] * self.n for _ in range(self.n)]

    def _span(self, a, b):
        lo = max(0, int(math.floor(a * self.n)))
        hi = min(self.n, int(math.ceil(b * self.n)))
        return range(lo, hi)

    def gradient(self, top, bottom):
        for y in range(self.n):
            c = mix(hex_rgb(top), hex_rgb(bottom), y / (self.n - 1))
            self.px[y] = [c] * self.n

    def rect(self, x0, y0, x1, y1, color, radius=0.0):
        c = hex_rgb(color)
        r = radius * self.n
        for y in self._span(y0, y1):
            row = self.px[y]
            py = y + 0.5
            for x in self._span(x0, x1):
                if r > 0:
                    px = x + 0.5
                    cx = min(max(px, x0 * self.n + r), x1 * self.n - r)
                    cy = min(max(py, y0 * self.n + r), y1 * self.n - r)
                    if (px - cx) ** 2 + (py - cy) ** 2 > r * r:
                        continue
                row[x] = c

    def ellipse(self, cx, cy, rx, ry, color):
        c = hex_rgb(color)
        for y in self._span(cy - ry, cy + ry):
            dy = ((y + 0.5) / self.n - cy) / ry
            if abs(dy) > 1:
                continue
            half = rx * math.sqrt(1 - dy * dy)
            row = self.px[y]
            for x in self._span(cx - half, cx + half):
                row[x] = c

    def text(self, s, cx, cy, height, color, outline="#1b2340"):
        """Block letters centred on (cx, cy), with a dark outline."""
        cell = height / 7
        width = (len(s) * 6 - 1) * cell
        x0 = cx - width / 2
        for pass_color, grow in ((outline, cell * 0.45), (color, 0)):
            for i, ch in enumerate(s):
                rows = FONT.get(ch)
                if not rows:
                    continue
                for ry, bits in enumerate(rows):
                    for rx, bit in enumerate(bits):
                        if bit == "#":
                            lx = x0 + (i * 6 + rx) * cell
                            ly = cy - height / 2 + ry * cell
                            self.rect(lx - grow, ly - grow, lx + cell + grow, ly + cell + grow, pass_color)

    def downsampled(self):
        out = []
        for y in range(SIZE):
            row = []
            for x in range(SIZE):
                acc = [0, 0, 0]
                for sy in range(SS):
                    src = self.px[y * SS + sy]
                    for sx in range(SS):
                        p = src[x * SS + sx]
                        acc[0] += p[0]
                        acc[1] += p[1]
                        acc[2] += p[2]
                k = SS * SS
                row.append((acc[0] // k, acc[1] // k, acc[2] // k))
            out.append(row)
        return out


FONT = {
    "A": [".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "B": ["####.", "#...#", "#...#", "####.", "#...#", "#...#", "####."],
    "E": ["#####", "#....", "#....", "####.", "#....", "#....", "#####"],
    "H": ["#...#", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"],
    "I": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "#####"],
    "J": ["..###", "...#.", "...#.", "...#.", "#..#.", "#..#.", ".##.."],
    "L": ["#....", "#....", "#....", "#....", "#....", "#....", "#####"],
    "M": ["#...#", "##.##", "#.#.#", "#.#.#", "#...#", "#...#", "#...#"],
    "N": ["#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"],
    "O": [".###.", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "P": ["####.", "#...#", "#...#", "####.", "#....", "#....", "#...."],
    "R": ["####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"],
    "T": ["#####", "..#..", "..#..", "..#..", "..#..", "..#..", "..#.."],
    "U": ["#...#", "#...#", "#...#", "#...#", "#...#", "#...#", ".###."],
    "W": ["#...#", "#...#", "#...#", "#.#.#", "#.#.#", "##.##", "#...#"],
    "Y": ["#...#", "#...#", ".#.#.", "..#..", "..#..", "..#..", "..#.."],
    " ": ["....."] * 7,
}


def tower_tumble(t):
    """A block slides in over a tower, drops onto it and squashes."""
    c = Canvas()
    c.gradient("#6ec6ff", "#d4f3ff")
    c.rect(0, 0.86, 1, 1, "#4caf50")
    colours = ["#ff5a5a", "#ffd24a", "#36c46b", "#35d0ff", "#b46bff"]
    block_h = 0.1
    base_y = 0.86
    for i in range(4):
        sway = 0.012 * math.sin(t * 2 * math.pi + i * 0.7) * i
        y1 = base_y - i * block_h
        c.rect(0.32 + sway, y1 - block_h + 0.006, 0.68 + sway, y1, colours[i], radius=0.015)
    top = base_y - 4 * block_h
    if t < 0.5:  # slide in from the left
        x = -0.2 + (0.5 + 0.2) * (t / 0.5)
        y = 0.3
        squash = 1.0
    elif t < 0.8:  # drop
        x = 0.5
        k = (t - 0.5) / 0.3
        y = 0.3 + (top - block_h / 2 - 0.3) * k * k
        squash = 1.0
    else:  # land and squash back
        x = 0.5
        y = top - block_h / 2
        squash = 1.0 - 0.25 * math.sin((t - 0.8) / 0.2 * math.pi)
    hw, hh = 0.18 / squash ** 0.5, block_h / 2 * squash
    c.rect(x - hw, y + block_h / 2 - 2 * hh, x + hw, y + block_h / 2, colours[4], radius=0.015)
    c.text("TOWER", 0.5, 0.1, 0.12, "#ffffff")
    return c


def jelly_hop(t):
    """A jelly hops from platform to platform while the platforms scroll by."""
    c = Canvas()
    c.gradient("#3b2a6b", "#b06bff")
    for sx, sy, r in ((0.15, 0.3, 0.012), (0.8, 0.22, 0.01), (0.55, 0.4, 0.008), (0.3, 0.55, 0.01)):
        c.ellipse(sx, sy, r, r, "#ffffff")
    spacing = 0.45
    offset = t * spacing
    for k in range(-1, 4):
        px = 0.5 + k * spacing - offset
        c.rect(px - 0.15, 0.8, px + 0.15, 0.86, "#ffd24a", radius=0.02)
    hop = math.sin(t * math.pi)
    y = 0.8 - 0.05 - 0.38 * hop
    squash = 1.0 + 0.3 * max(0.0, 1 - hop * 4) - 0.1 * hop
    c.ellipse(0.5, y + 0.05 * (1 - 1 / squash), 0.09 * squash, 0.08 / squash, "#3dff8a")
    c.ellipse(0.47, y - 0.02, 0.018, 0.022, "#1b2340")
    c.ellipse(0.55, y - 0.02, 0.018, 0.022, "#1b2340")
    c.text("JELLY HOP", 0.5, 0.1, 0.1, "#ffffff")
    return c


def paint_roll(t, tiles=4):
    """A roller paints a grid of tiles, one tile per frame, in a snake path."""
    c = Canvas()
    c.gradient("#ffe7c2", "#ffb36b")
    x0, y0, cell = 0.14, 0.24, 0.18
    painted = int(round(t * tiles * tiles))
    order = []
    for row in range(tiles):
        cols = range(tiles) if row % 2 == 0 else range(tiles - 1, -1, -1)
        order.extend((row, col) for col in cols)
    for i, (row, col) in enumerate(order):
        colour = "#ff4f8b" if i < painted else "#d9d4cc"
        c.rect(x0 + col * cell + 0.008, y0 + row * cell + 0.008, x0 + (col + 1) * cell - 0.008,
               y0 + (row + 1) * cell - 0.008, colour, radius=0.02)
    row, col = order[min(painted, len(order) - 1)]
    rx, ry = x0 + (col + 0.5) * cell, y0 + (row + 0.5) * cell
    c.rect(rx - 0.08, ry - 0.035, rx + 0.08, ry + 0.035, "#ffffff", radius=0.03)
    c.rect(rx - 0.012, ry + 0.03, rx + 0.012, ry + 0.12, "#1b2340")
    c.text("PAINT ROLL", 0.5, 0.1, 0.095, "#ffffff")
    return c


CLIPS = {
    "tower_tumble.png": (tower_tumble, 12),
    "jelly_hop.png": (jelly_hop, 12),
    "paint_roll.png": (paint_roll, 16),
}


def write_png(path, rows):
    """RGB rows (top first) as an 8-bit PNG."""
    h, w = len(rows), len(rows[0])
    raw = bytearray()
    for row in rows:
        raw.append(0)
        for p in row:
            raw.extend(p)

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(png)


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, (draw, frames) in CLIPS.items():
        strip = [[] for _ in range(SIZE)]
        for i in range(frames):
            frame = draw(i / frames).downsampled()
            for y in range(SIZE):
                strip[y].extend(frame[y])
        write_png(os.path.join(OUT, name), strip)
        print("wrote", os.path.relpath(os.path.join(OUT, name), ROOT), "(%d frames)" % frames)


if __name__ == "__main__":
    main()
