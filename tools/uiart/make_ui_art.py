#!/usr/bin/env python3
"""Writes the HUD's pictures under assets/ui/, drawn from signed distances:

- faces.png: the 35 opponent faces of the ranking list, a 7 x 5 atlas of
  128-pixel cells (round head on a coloured disc, hair, eyes, mouth, sometimes
  glasses or blush). The scene names each cell as a sprite "Face0" .. "Face34"
  (tools/scenegen).
- switch_on.png, switch_off.png: the track of a settings switch in its two
  states (green, grey), with a soft inner shade.

Run from the repository root: tools/uiart/make_ui_art.py
"""
import math
import os
import struct
import zlib

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
OUT_DIR = os.path.join(ROOT, "assets", "ui")

CELL = 128
COLS, ROWS = 7, 5
COUNT = COLS * ROWS

BACKS = [(255, 179, 71), (120, 200, 255), (255, 128, 170), (140, 220, 140), (190, 150, 255),
         (255, 220, 90), (100, 220, 210)]
SKINS = [(255, 220, 185), (241, 194, 150), (205, 150, 110), (150, 100, 70), (255, 205, 170)]
HAIRS = [(60, 40, 30), (25, 25, 30), (200, 140, 60), (230, 200, 120), (170, 60, 40), (90, 90, 100),
         (60, 90, 200)]


def hex_to(c):
    return tuple(v / 255.0 for v in c)


def length(x, y):
    return math.sqrt(x * x + y * y)


def circle(x, y, cx, cy, r):
    return length(x - cx, y - cy) - r


def ellipse(x, y, cx, cy, rx, ry):
    # A cheap ellipse distance: good enough near the edge for antialiasing.
    k = length((x - cx) / rx, (y - cy) / ry)
    return (k - 1.0) * min(rx, ry)


def round_box(x, y, cx, cy, hx, hy, r):
    qx = abs(x - cx) - hx + r
    qy = abs(y - cy) - hy + r
    return length(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - r


def segment(x, y, ax, ay, bx, by, r):
    pax, pay = x - ax, y - ay
    bax, bay = bx - ax, by - ay
    h = max(0.0, min(1.0, (pax * bax + pay * bay) / (bax * bax + bay * bay)))
    return length(pax - bax * h, pay - bay * h) - r


def arc(x, y, cx, cy, r, a0, a1, w):
    """Distance to an arc of radius r between angles a0..a1 (radians, y up)."""
    a = math.atan2(y - cy, x - cx)
    if a0 <= a <= a1:
        return abs(length(x - cx, y - cy) - r) - w
    e0 = (cx + r * math.cos(a0), cy + r * math.sin(a0))
    e1 = (cx + r * math.cos(a1), cy + r * math.sin(a1))
    return min(length(x - e0[0], y - e0[1]), length(x - e1[0], y - e1[1])) - w


def face_layers(i):
    """The shapes of face i, back to front: (distance function, colour)."""
    back = hex_to(BACKS[i % len(BACKS)])
    skin = hex_to(SKINS[(i * 3) % len(SKINS)])
    hair = hex_to(HAIRS[(i * 5 + i // 7) % len(HAIRS)])
    style = (i * 2 + i // 5) % 6
    eyes = (i + i // 3) % 4
    mouth = (i * 7 // 3) % 4
    glasses = i % 6 == 4
    blush = i % 4 == 1
    dark = (0.16, 0.12, 0.14)
    layers = [(lambda x, y: circle(x, y, 0, 0, 0.96), back)]
    # Hair behind the head (long styles).
    if style == 2:
        layers.append((lambda x, y: round_box(x, y, 0, -0.12, 0.62, 0.62, 0.45), hair))
    if style == 5:
        layers.append((lambda x, y: min(circle(x, y, 0, 0.62, 0.2), circle(x, y, 0, 0.05, 0.6)), hair))
    # Neck and shoulders.
    layers.append((lambda x, y: round_box(x, y, 0, -0.92, 0.58, 0.3, 0.28), tuple(c * 0.92 for c in back[:3])))
    layers.append((lambda x, y: round_box(x, y, 0, -0.55, 0.16, 0.2, 0.08), tuple(c * 0.9 for c in skin)))
    # Head and ears.
    layers.append((lambda x, y: min(ellipse(x, y, 0, -0.02, 0.5, 0.55), circle(x, y, -0.5, -0.05, 0.1),
                                    circle(x, y, 0.5, -0.05, 0.1)), skin))
    # Hair on top.
    if style == 0:  # short cap
        layers.append((lambda x, y: max(ellipse(x, y, 0, 0.08, 0.54, 0.55), -(y - 0.18 + 0.12 * x * x)), hair))
    elif style == 1:  # spikes
        def spikes(x, y):
            d = max(ellipse(x, y, 0, 0.1, 0.54, 0.55), -(y - 0.22))
            for k in range(5):
                sx = -0.4 + 0.2 * k
                d = min(d, segment(x, y, sx, 0.3, sx + 0.06, 0.68 - 0.05 * abs(k - 2), 0.09))
            return d
        layers.append((spikes, hair))
    elif style == 2:  # long, with a fringe
        layers.append((lambda x, y: max(ellipse(x, y, 0, 0.1, 0.56, 0.56), -(y - 0.2 + 0.25 * x)), hair))
    elif style == 3:  # side parting
        layers.append((lambda x, y: min(max(ellipse(x, y, 0, 0.08, 0.55, 0.55), -(y - 0.24)),
                                        circle(x, y, -0.28, 0.3, 0.2)), hair))
    elif style == 4:  # cap with a brim
        layers.append((lambda x, y: min(max(ellipse(x, y, 0, 0.12, 0.56, 0.5), -(y - 0.24)),
                                        round_box(x, y, 0.18, 0.25, 0.5, 0.06, 0.05)),
                       hex_to(BACKS[(i + 3) % len(BACKS)])))
    elif style == 5:  # bun
        layers.append((lambda x, y: max(ellipse(x, y, 0, 0.08, 0.54, 0.55), -(y - 0.2)), hair))
    # Eyes.
    if eyes == 0:
        layers.append((lambda x, y: min(circle(x, y, -0.2, -0.02, 0.065), circle(x, y, 0.2, -0.02, 0.065)), dark))
    elif eyes == 1:  # happy arcs
        layers.append((lambda x, y: min(arc(x, y, -0.2, -0.06, 0.09, 0.3, 2.84, 0.025),
                                        arc(x, y, 0.2, -0.06, 0.09, 0.3, 2.84, 0.025)), dark))
    elif eyes == 2:  # big eyes with a shine
        layers.append((lambda x, y: min(circle(x, y, -0.2, -0.02, 0.09), circle(x, y, 0.2, -0.02, 0.09)), dark))
        layers.append((lambda x, y: min(circle(x, y, -0.17, 0.01, 0.03), circle(x, y, 0.23, 0.01, 0.03)),
                       (1, 1, 1)))
    else:  # a wink
        layers.append((lambda x, y: min(circle(x, y, -0.2, -0.02, 0.065),
                                        segment(x, y, 0.12, -0.02, 0.28, -0.02, 0.025)), dark))
    if glasses:
        layers.append((lambda x, y: min(abs(circle(x, y, -0.2, -0.02, 0.14)) - 0.025,
                                        abs(circle(x, y, 0.2, -0.02, 0.14)) - 0.025,
                                        segment(x, y, -0.06, 0.0, 0.06, 0.0, 0.02)), (0.1, 0.1, 0.12)))
    if blush:
        layers.append((lambda x, y: min(ellipse(x, y, -0.32, -0.18, 0.08, 0.05),
                                        ellipse(x, y, 0.32, -0.18, 0.08, 0.05)), (1.0, 0.55, 0.6)))
    # Mouth.
    if mouth == 0:
        layers.append((lambda x, y: arc(x, y, 0, -0.2, 0.15, -2.6, -0.54, 0.03), dark))
    elif mouth == 1:  # open laugh
        layers.append((lambda x, y: max(circle(x, y, 0, -0.24, 0.14), y + 0.22), (0.55, 0.12, 0.15)))
    elif mouth == 2:  # small o
        layers.append((lambda x, y: ellipse(x, y, 0, -0.3, 0.05, 0.06), (0.55, 0.12, 0.15)))
    else:  # grin
        layers.append((lambda x, y: arc(x, y, 0, -0.12, 0.22, -2.4, -0.74, 0.03), dark))
    return layers


def render(i, pixels, width):
    cx0, cy0 = (i % COLS) * CELL, (i // COLS) * CELL
    layers = face_layers(i)
    aa = CELL * 0.5  # distance units to pixels
    for py in range(CELL):
        y = 1 - (py + 0.5) / CELL * 2
        for px in range(CELL):
            x = (px + 0.5) / CELL * 2 - 1
            r = g = b = a = 0.0
            for fn, col in layers:
                cov = max(0.0, min(1.0, 0.5 - fn(x, y) * aa))
                if cov <= 0:
                    continue
                # "over" compositing of an opaque layer of coverage cov
                r = col[0] * cov + r * (1 - cov)
                g = col[1] * cov + g * (1 - cov)
                b = col[2] * cov + b * (1 - cov)
                a = cov + a * (1 - cov)
            # Colours are kept unpremultiplied for the PNG.
            if a > 0:
                r, g, b = r / a, g / a, b / a
            # Everything stays inside the round frame.
            a *= max(0.0, min(1.0, 0.5 - circle(x, y, 0, 0, 0.96) * aa))
            o = ((cy0 + py) * width + cx0 + px) * 4
            pixels[o:o + 4] = bytes((int(min(1, r) * 255 + 0.5), int(min(1, g) * 255 + 0.5),
                                     int(min(1, b) * 255 + 0.5), int(a * 255 + 0.5)))


def write_png(path, width, height, rgba):
    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xffffffff)
    raw = b"".join(b"\x00" + bytes(rgba[y * width * 4:(y + 1) * width * 4]) for y in range(height))
    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def switch_track(color):
    """A pill of 192 x 96 pixels with a darker rim and a lighter top half."""
    w, h = 192, 96
    px = bytearray(w * h * 4)
    aa = h * 0.5
    for py in range(h):
        y = 1 - (py + 0.5) / h * 2
        for qx in range(w):
            x = ((qx + 0.5) / w * 2 - 1) * 2
            d = round_box(x, y, 0, 0, 1.9, 0.9, 0.9)
            cov = max(0.0, min(1.0, 0.5 - d * aa))
            rim = max(0.0, min(1.0, 0.5 - (d + 0.12) * aa))
            shade = 0.82 + 0.18 * rim + (0.06 if y > 0.2 else 0)
            c = tuple(int(min(255, v * shade)) for v in color)
            o = (py * w + qx) * 4
            px[o:o + 4] = bytes((c[0], c[1], c[2], int(cov * 255 + 0.5)))
    return w, h, px


def main():
    width, height = COLS * CELL, ROWS * CELL
    pixels = bytearray(width * height * 4)
    for i in range(COUNT):
        render(i, pixels, width)
    write_png(os.path.join(OUT_DIR, "faces.png"), width, height, pixels)
    for name, color in (("switch_on.png", (76, 217, 100)), ("switch_off.png", (176, 184, 198))):
        w, h, px = switch_track(color)
        write_png(os.path.join(OUT_DIR, name), w, h, px)


if __name__ == "__main__":
    main()
