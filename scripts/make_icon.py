#!/usr/bin/env python3
"""Draws Knitwalk's icon, a ball of wool on a rounded square, as PNGs in the hicolor sizes.

Plain Python (zlib only), like make_ui_sprites.py:
    python3 scripts/make_icon.py
writes packaging/icons/<N>x<N>/knitwalk.png (the desktop entry's icon, installed into the
hicolor theme) and content/icon.png (the same picture at 64 px, the window's icon).
"""
import math
import os
import struct
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def write_png(path, size, pixels):
    raw = bytearray()
    for y in range(size):
        raw.append(0)
        for x in range(size):
            raw += bytes(pixels[y * size + x])

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


BACK = (0.99, 0.93, 0.80)   # cream
WOOL = (0.91, 0.36, 0.45)   # raspberry
LINE = (0.70, 0.20, 0.30)
NEEDLE = (0.55, 0.38, 0.22)


def rounded_square(x, y, r=0.92, corner=0.32):
    qx, qy = abs(x) - (r - corner), abs(y) - (r - corner)
    return math.hypot(max(qx, 0), max(qy, 0)) + min(max(qx, qy), 0) - corner


def colour_at(x, y):
    """Colour and coverage at (x, y) in [-1, 1], y up; None outside the icon."""
    if rounded_square(x, y) > 0:
        return None
    # Two needles behind the ball.
    for sx in (-1, 1):
        d = abs(sx * x * 0.707 + y * 0.707 - 0.0) if False else abs((x * sx) - y) / 1.414
        if d < 0.045 and -0.85 < y < 0.85 and rounded_square(x, y, 0.86) < 0:
            ball = math.hypot(x, y + 0.05) - 0.58
            if ball > 0:
                return NEEDLE
    cx, cy, rad = 0.0, -0.05, 0.58
    d = math.hypot(x - cx, y - cy)
    if d < rad:
        u, v = (x - cx) / rad, (y - cy) / rad
        shade = 0.75 + 0.25 * max(0.0, -u * 0.5 + v * 0.7 + 0.4)
        # Strands: arcs of circles centred off the ball.
        for ox, oy, k in ((-1.3, 0.9, 0.11), (1.4, 0.6, 0.12), (0.2, -1.5, 0.13)):
            dd = math.hypot(u - ox, v - oy)
            if abs(math.fmod(dd, k * 2) - k) < k * 0.22:
                return tuple(c * shade for c in LINE)
        return tuple(c * shade for c in WOOL)
    # A loose strand from the ball down to the right.
    t = (x - 0.35) / 0.5
    if 0 <= t <= 1:
        sy = -0.55 - 0.25 * math.sin(t * math.pi)
        if abs(y - sy) < 0.035:
            return WOOL
    return BACK


def render(size, samples=4):
    px = []
    for j in range(size):
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(samples):
                for si in range(samples):
                    x = ((i + (si + 0.5) / samples) / size) * 2 - 1
                    y = 1 - ((j + (sj + 0.5) / samples) / size) * 2
                    c = colour_at(x, y)
                    if c is not None:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 1
            n = samples * samples
            a = acc[3] / n
            if a == 0:
                px.append((0, 0, 0, 0))
            else:
                px.append(tuple(int(round(min(1, acc[k] / acc[3]) * 255)) for k in range(3)) + (int(round(a * 255)),))
    return px


def main():
    for size in SIZES:
        pixels = render(size, 4 if size <= 128 else 2)
        write_png(os.path.join(HERE, "..", "packaging", "icons", f"{size}x{size}", "knitwalk.png"), size, pixels)
        if size == 64:
            write_png(os.path.join(HERE, "..", "content", "icon.png"), size, pixels)


if __name__ == "__main__":
    main()
