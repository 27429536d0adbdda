#!/usr/bin/env python3
"""Draws the in-game screen's pictures (joystick, marks, hint finger, pyjama icons) as PNGs.

Plain Python (zlib only) so the pictures can be redrawn on any machine:
    python3 scripts/make_ui_sprites.py            # writes under content/Sprites/
Shapes are signed distances with a one-pixel soft edge, supersampled for clean borders.
"""
import math
import os
import struct
import zlib

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "content", "Sprites")


def write_png(path, size, pixels):
    raw = bytearray()
    for y in range(size):
        raw.append(0)
        for x in range(size):
            r, g, b, a = pixels[y * size + x]
            raw += bytes((r, g, b, a))

    def chunk(tag, data):
        c = struct.pack(">I", len(data)) + tag + data
        return c + struct.pack(">I", zlib.crc32(tag + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b"")
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(png)


def hexcol(h, a=1.0):
    h = h.lstrip("#")
    return (int(h[0:2], 16) / 255, int(h[2:4], 16) / 255, int(h[4:6], 16) / 255, a)


# Shapes: functions of (x, y) in [-1, 1] (y up) giving a signed distance (< 0 inside).
def circle(cx, cy, r):
    return lambda x, y: math.hypot(x - cx, y - cy) - r


def ellipse(cx, cy, rx, ry, angle=0.0):
    ca, sa = math.cos(angle), math.sin(angle)

    def d(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * ca + dy * sa, -dx * sa + dy * ca
        k = math.hypot(u / rx, v / ry)
        return (k - 1.0) * min(rx, ry)

    return d


def ring(cx, cy, r, w):
    return lambda x, y: abs(math.hypot(x - cx, y - cy) - r) - w


def segment(ax, ay, bx, by, w):
    def d(x, y):
        px, py, vx, vy = x - ax, y - ay, bx - ax, by - ay
        t = max(0.0, min(1.0, (px * vx + py * vy) / (vx * vx + vy * vy)))
        return math.hypot(px - vx * t, py - vy * t) - w

    return d


def triangle(p0, p1, p2):
    pts = [p0, p1, p2]

    def d(x, y):
        signs = set()
        best = 1e9
        for i in range(3):
            ax, ay = pts[i]
            bx, by = pts[(i + 1) % 3]
            ex, ey = bx - ax, by - ay
            px, py = x - ax, y - ay
            t = max(0.0, min(1.0, (px * ex + py * ey) / (ex * ex + ey * ey)))
            best = min(best, math.hypot(px - ex * t, py - ey * t))
            signs.add(ex * py - ey * px >= 0)
        # Inside when the point is on the same side of every edge, whatever the winding.
        return -best if len(signs) == 1 else best

    return d


def polygon(pts):
    """Any simple polygon: the distance to its nearest edge, negative inside (even-odd)."""
    def d(x, y):
        best, inside = 1e9, False
        for i in range(len(pts)):
            ax, ay = pts[i]
            bx, by = pts[(i + 1) % len(pts)]
            ex, ey = bx - ax, by - ay
            px, py = x - ax, y - ay
            t = max(0.0, min(1.0, (px * ex + py * ey) / (ex * ex + ey * ey)))
            best = min(best, math.hypot(px - ex * t, py - ey * t))
            if (ay > y) != (by > y) and x < ex * (y - ay) / ey + ax:
                inside = not inside
        return -best if inside else best

    return d


def union(*shapes):
    return lambda x, y: min(s(x, y) for s in shapes)


def grow(shape, w):
    """The shape widened by w all round: a halo drawn under it."""
    return lambda x, y: shape(x, y) - w


def render(path, layers, size=128, ss=3):
    """layers: list of (shape, colour) painted in order."""
    px = []
    edge = 2.0 / size
    for j in range(size):
        for i in range(size):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(ss):
                for si in range(ss):
                    x = ((i + (si + 0.5) / ss) / size) * 2 - 1
                    y = 1 - ((j + (sj + 0.5) / ss) / size) * 2
                    r = g = b = a = 0.0
                    for shape, (cr, cg, cb, ca) in layers:
                        cov = max(0.0, min(1.0, 0.5 - shape(x, y) / edge)) * ca
                        if cov <= 0:
                            continue
                        na = cov + a * (1 - cov)
                        r = (cr * cov + r * a * (1 - cov)) / na
                        g = (cg * cov + g * a * (1 - cov)) / na
                        b = (cb * cov + b * a * (1 - cov)) / na
                        a = na
                    acc[0] += r * a
                    acc[1] += g * a
                    acc[2] += b * a
                    acc[3] += a
            n = ss * ss
            a = acc[3] / n
            if a > 0:
                col = (acc[0] / acc[3], acc[1] / acc[3], acc[2] / acc[3])
            else:
                col = (0, 0, 0)
            px.append(tuple(int(round(max(0, min(1, c)) * 255)) for c in (*col, a)))
    write_png(os.path.join(ROOT, path), size, px)


WHITE = hexcol("#FFFFFF")
INK = hexcol("#3A3340")


def joystick():
    # A soft ring for the base, a filled disc for the knob; both white, tinted by content.
    render("UI/JoystickBase.png", [(circle(0, 0, 0.96), hexcol("#FFFFFF", 0.18)),
                                   (ring(0, 0, 0.9, 0.06), hexcol("#FFFFFF", 0.85))])
    render("UI/JoystickKnob.png", [(circle(0, 0, 0.95), hexcol("#FFFFFF", 0.35)),
                                   (circle(0, 0, 0.78), WHITE)])
    render("UI/Disc.png", [(circle(0, 0, 0.96), WHITE)])
    render("UI/Cross.png", [(circle(0, 0, 0.96), hexcol("#E0524F")),
                            (segment(-0.42, -0.42, 0.42, 0.42, 0.12), WHITE),
                            (segment(-0.42, 0.42, 0.42, -0.42, 0.12), WHITE)])
    render("UI/Tick.png", [(circle(0, 0, 0.96), hexcol("#3FAE4E")),
                           (segment(-0.5, 0.02, -0.14, -0.36, 0.12), WHITE),
                           (segment(-0.14, -0.36, 0.52, 0.38, 0.12), WHITE)])
    # The tutorial's pointing hand: a finger pointing down with a ring where it taps.
    render("UI/Finger.png", [(ring(0, -0.62, 0.28, 0.05), hexcol("#FFFFFF", 0.9)),
                             (ellipse(0.05, 0.42, 0.42, 0.46), hexcol("#FFD9B8")),
                             (segment(0, 0.3, 0, -0.55, 0.16), hexcol("#FFD9B8")),
                             (ring(0.05, 0.42, 0.42, 0.035), INK),
                             (segment(0, 0.0, 0, -0.55, 0.035), hexcol("#FFD9B8"))])
    # Wool ball for the counters and requirement rows: a white ball with its threads.
    render("UI/Wool.png", [(circle(0, 0, 0.92), WHITE),
                           (ring(-0.2, 0.1, 0.55, 0.035), hexcol("#D8D8D8")),
                           (ring(0.25, -0.15, 0.6, 0.035), hexcol("#D8D8D8")),
                           (segment(-0.7, -0.3, 0.5, 0.7, 0.035), hexcol("#D8D8D8"))])
    # A padlock for the pyjamas a level cannot knit.
    shackle = lambda x, y: max(abs(math.hypot(x, y - 0.12) - 0.36) - 0.09, -(y - 0.12))
    render("UI/Lock.png", [(union(shackle, segment(-0.36, 0.12, -0.36, -0.1, 0.09), segment(0.36, 0.12, 0.36, -0.1, 0.09)), WHITE),
                           (polygon([(-0.58, -0.1), (0.58, -0.1), (0.58, -0.86), (-0.58, -0.86)]), WHITE)])
    # Grandma's two buttons: a pushing hand and a pyjama on a hanger.
    render("UI/Push.png", [(circle(0, 0, 0.96), hexcol("#FFB547")),
                           (segment(-0.55, -0.05, 0.25, -0.05, 0.16), WHITE),
                           (triangle((0.2, -0.45), (0.65, -0.05), (0.2, 0.35)), WHITE)])
    render("UI/Pyjama.png", [(circle(0, 0, 0.96), hexcol("#8E6BD1")),
                             (triangle((-0.62, 0.25), (-0.3, 0.45), (-0.45, -0.05)), WHITE),
                             (triangle((0.62, 0.25), (0.45, -0.05), (0.3, 0.45)), WHITE),
                             (ellipse(0, -0.05, 0.34, 0.52), WHITE),
                             (circle(0, 0.44, 0.12), hexcol("#8E6BD1"))])


def icon(path, body, belly, extras):
    """A face in the costume's colours with its own ears, beak or eyes."""
    layers = list(extras.get("back", []))
    layers += [(circle(0, -0.08, 0.66), hexcol(body)),
               (ellipse(0, -0.32, 0.36, 0.26), hexcol(belly))]
    layers += extras.get("front", [])
    eye_y = extras.get("eye_y", 0.02)
    eye_x = extras.get("eye_x", 0.24)
    layers += [(circle(-eye_x, eye_y, 0.075), INK), (circle(eye_x, eye_y, 0.075), INK)]
    layers += extras.get("top", [])
    render(path, layers)


def icons():
    icon("Pyjamas/Pyjama0Bear.png", "#8B5A3C", "#D9B38C", {
        "back": [(circle(-0.5, 0.46, 0.24), hexcol("#8B5A3C")), (circle(0.5, 0.46, 0.24), hexcol("#8B5A3C")),
                 (circle(-0.5, 0.46, 0.12), hexcol("#D9B38C")), (circle(0.5, 0.46, 0.12), hexcol("#D9B38C"))],
        "top": [(ellipse(0, -0.22, 0.1, 0.07), INK)]})
    icon("Pyjamas/Pyjama1Cat.png", "#F08A2E", "#FFE3C2", {
        "back": [(triangle((-0.7, 0.2), (-0.2, 0.48), (-0.62, 0.88)), hexcol("#F08A2E")),
                 (triangle((0.7, 0.2), (0.62, 0.88), (0.2, 0.48)), hexcol("#F08A2E"))],
        "top": [(triangle((-0.08, -0.16), (0.08, -0.16), (0, -0.26)), hexcol("#E46A8A")),
                (segment(-0.3, -0.22, -0.7, -0.16, 0.018), INK), (segment(0.3, -0.22, 0.7, -0.16, 0.018), INK),
                (segment(-0.3, -0.28, -0.68, -0.32, 0.018), INK), (segment(0.3, -0.28, 0.68, -0.32, 0.018), INK)]})
    icon("Pyjamas/Pyjama2Rabbit.png", "#F4A7C6", "#FFF1F6", {
        "back": [(ellipse(-0.26, 0.62, 0.15, 0.4, 0.15), hexcol("#F4A7C6")),
                 (ellipse(0.26, 0.62, 0.15, 0.4, -0.15), hexcol("#F4A7C6")),
                 (ellipse(-0.26, 0.62, 0.07, 0.28, 0.15), hexcol("#FFF1F6")),
                 (ellipse(0.26, 0.62, 0.07, 0.28, -0.15), hexcol("#FFF1F6"))],
        "top": [(ellipse(0, -0.2, 0.07, 0.05), hexcol("#E46A8A")),
                (ellipse(-0.05, -0.36, 0.05, 0.08), WHITE), (ellipse(0.05, -0.36, 0.05, 0.08), WHITE)]})
    icon("Pyjamas/Pyjama3Frog.png", "#5DBB4A", "#D8F2A0", {
        "front": [(circle(-0.3, 0.42, 0.22), hexcol("#5DBB4A")), (circle(0.3, 0.42, 0.22), hexcol("#5DBB4A")),
                  (circle(-0.3, 0.44, 0.15), WHITE), (circle(0.3, 0.44, 0.15), WHITE)],
        "eye_y": 0.44, "eye_x": 0.3,
        "top": [(segment(-0.3, -0.2, 0.3, -0.2, 0.03), INK)]})
    icon("Pyjamas/Pyjama4Mouse.png", "#9A9AA6", "#F1D6DC", {
        "back": [(circle(-0.55, 0.42, 0.34), hexcol("#9A9AA6")), (circle(0.55, 0.42, 0.34), hexcol("#9A9AA6")),
                 (circle(-0.55, 0.42, 0.22), hexcol("#F1A7B8")), (circle(0.55, 0.42, 0.22), hexcol("#F1A7B8"))],
        "top": [(circle(0, -0.2, 0.07), hexcol("#E46A8A")),
                (segment(-0.2, -0.24, -0.62, -0.18, 0.015), INK), (segment(0.2, -0.24, 0.62, -0.18, 0.015), INK)]})
    icon("Pyjamas/Pyjama5Bird.png", "#4FA8E8", "#FFE066", {
        "back": [(ellipse(-0.1, 0.72, 0.08, 0.2, 0.4), hexcol("#4FA8E8")),
                 (ellipse(0.1, 0.74, 0.08, 0.22, -0.3), hexcol("#4FA8E8"))],
        "top": [(triangle((-0.16, -0.1), (0.16, -0.1), (0, -0.38)), hexcol("#FF9F1C"))]})


# The second cue of every wool type, beside its colour: a symbol that reads without hue,
# the same on the balls in the world, the counters and the requirement rows. Wool types:
# 0 orange, 1 cream, 2 brown, 3 green, 4 grey, 5 pink, 6 yellow.
WOOL_SYMBOLS = [
    ("triangle", polygon([(0, 0.5), (0.48, -0.34), (-0.48, -0.34)])),
    ("dot", circle(0, 0, 0.34)),
    ("square", polygon([(-0.34, -0.34), (0.34, -0.34), (0.34, 0.34), (-0.34, 0.34)])),
    ("plus", union(segment(-0.42, 0, 0.42, 0, 0.13), segment(0, -0.42, 0, 0.42, 0.13))),
    ("star", polygon([(0.5 * math.sin(k * math.pi / 5) * (1 if k % 2 == 0 else 0.42),
                       0.5 * math.cos(k * math.pi / 5) * (1 if k % 2 == 0 else 0.42) - 0.03)
                      for k in range(10)])),
    ("heart", union(circle(-0.2, 0.12, 0.22), circle(0.2, 0.12, 0.22),
                    polygon([(-0.405, 0.03), (0.405, 0.03), (0, -0.45)]))),
    ("bars", union(segment(-0.36, 0.3, 0.36, 0.3, 0.085), segment(-0.36, 0, 0.36, 0, 0.085),
                   segment(-0.36, -0.3, 0.36, -0.3, 0.085))),
]
# Dark marks on the light wools, a light one on the brown, each with a halo of the other.
WOOL_MARK_INK = ["#2B2530", "#2B2530", "#FFF6E8", "#2B2530", "#2B2530", "#2B2530", "#2B2530"]
WOOL_MARK_HALO = ["#FFFFFF", "#FFFFFF", "#2B2530", "#FFFFFF", "#FFFFFF", "#FFFFFF", "#FFFFFF"]


def wool_marks():
    for i, (_, shape) in enumerate(WOOL_SYMBOLS):
        ink, halo = hexcol(WOOL_MARK_INK[i]), hexcol(WOOL_MARK_HALO[i], 0.7)
        # For the ball icons of the counters and rows: the symbol over the icon, inside a
        # light rim that keeps even the grey ball clear of a dark badge.
        scaled = lambda x, y, s=shape: s(x / 1.22, y / 1.22) * 1.22
        render("UI/WoolMark%d.png" % i, [(ring(0, 0, 0.9, 0.05), hexcol("#FFFFFF", 0.9)),
                                         (grow(scaled, 0.05), halo), (scaled, ink)])
        # For the balls in the world: the symbol alone, filling its picture.
        big = lambda x, y, s=shape: s(x / 1.7, y / 1.7) * 1.7
        render("World/WoolSymbol%d.png" % i, [(grow(big, 0.09), halo), (big, ink)], size=64)


if __name__ == "__main__":
    joystick()
    icons()
    wool_marks()
