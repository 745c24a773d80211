#!/usr/bin/env python3
"""Draws the five 512 x 512 Home tile pictures in orange and gold on a transparent background
(standard library only) into the folder argv[1]:
  live.png    a television set with antennas, a play triangle and broadcast waves
  movies.png  a film reel with a clapperboard
  series.png  three screens side by side, each with a play triangle
  mytv.png    a television set with a play triangle and speed lines above a large "MyTV" wordmark
              (the wordmark starts below row 360, so the Home page's row limit of 348 leaves it out)
  events.png  a trophy cup between an American football and a soccer ball
Shapes are painted in order, later ones on top; a shape with colour None cuts a hole."""
import math
import os
import struct
import sys
import zlib

N = 512
SS = 2
ORANGE = (255, 150, 0)
GOLD = (255, 196, 40)
DEEP = (230, 110, 0)


class Canvas:
    def __init__(self):
        self.px = [[None] * N for _ in range(N)]  # (r, g, b, coverage 0..1) or None

    def paint(self, inside, box, colour):
        x0, y0, x1, y1 = (max(0, int(box[0]) - 1), max(0, int(box[1]) - 1),
                          min(N, int(box[2]) + 2), min(N, int(box[3]) + 2))
        for j in range(y0, y1):
            row = self.px[j]
            for i in range(x0, x1):
                hit = 0
                for sj in range(SS):
                    for si in range(SS):
                        if inside(i + (si + 0.5) / SS, j + (sj + 0.5) / SS):
                            hit += 1
                if not hit:
                    continue
                cov = hit / (SS * SS)
                old = row[i]
                if colour is None:
                    if old:
                        row[i] = (old[0], old[1], old[2], old[3] * (1 - cov))
                    continue
                if old is None or old[3] == 0:
                    row[i] = (colour[0], colour[1], colour[2], cov)
                else:
                    a = cov + old[3] * (1 - cov)
                    mix = [(colour[k] * cov + old[k] * old[3] * (1 - cov)) / a for k in range(3)]
                    row[i] = (mix[0], mix[1], mix[2], a)

    def png(self, path):
        raw = []
        for row in self.px:
            line = bytearray([0])
            for p in row:
                if p is None or p[3] <= 0:
                    line += b"\0\0\0\0"
                else:
                    line += bytes([round(p[0]), round(p[1]), round(p[2]), round(255 * p[3])])
            raw.append(bytes(line))

        def chunk(kind, data):
            body = kind + data
            return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

        data = b"\x89PNG\r\n\x1a\n"
        data += chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
        data += chunk(b"IDAT", zlib.compress(b"".join(raw), 9))
        data += chunk(b"IEND", b"")
        with open(path, "wb") as f:
            f.write(data)


def rrect(c, x0, y0, x1, y1, r, colour):
    def inside(x, y):
        cx = min(max(x, x0 + r), x1 - r)
        cy = min(max(y, y0 + r), y1 - r)
        return x0 <= x <= x1 and y0 <= y <= y1 and (x - cx) ** 2 + (y - cy) ** 2 <= r * r
    c.paint(inside, (x0, y0, x1, y1), colour)


def circle(c, cx, cy, r, colour):
    c.paint(lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r, (cx - r, cy - r, cx + r, cy + r), colour)


def ellipse(c, cx, cy, rx, ry, colour, angle=0.0):
    ca, sa = math.cos(angle), math.sin(angle)

    def inside(x, y):
        dx, dy = x - cx, y - cy
        u, v = dx * ca + dy * sa, -dx * sa + dy * ca
        return (u / rx) ** 2 + (v / ry) ** 2 <= 1
    m = max(rx, ry)
    c.paint(inside, (cx - m, cy - m, cx + m, cy + m), colour)


def polygon(c, pts, colour):
    def inside(x, y):
        odd = False
        n = len(pts)
        for k in range(n):
            (ax, ay), (bx, by) = pts[k], pts[(k + 1) % n]
            if (ay > y) != (by > y) and x < (bx - ax) * (y - ay) / (by - ay) + ax:
                odd = not odd
        return odd
    xs, ys = [p[0] for p in pts], [p[1] for p in pts]
    c.paint(inside, (min(xs), min(ys), max(xs), max(ys)), colour)


def line(c, ax, ay, bx, by, w, colour):
    def inside(x, y):
        dx, dy = bx - ax, by - ay
        t = max(0.0, min(1.0, ((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy)))
        return (x - ax - t * dx) ** 2 + (y - ay - t * dy) ** 2 <= (w / 2) ** 2
    c.paint(inside, (min(ax, bx) - w, min(ay, by) - w, max(ax, bx) + w, max(ay, by) + w), colour)


def arc(c, cx, cy, r, w, a0, a1, colour):
    def inside(x, y):
        d = math.hypot(x - cx, y - cy)
        if abs(d - r) > w / 2:
            return False
        a = math.atan2(y - cy, x - cx)
        return a0 <= a <= a1
    c.paint(inside, (cx - r - w, cy - r - w, cx + r + w, cy + r + w), colour)


def play(c, cx, cy, s, colour):
    polygon(c, [(cx - s * 0.45, cy - s * 0.6), (cx - s * 0.45, cy + s * 0.6), (cx + s * 0.6, cy)], colour)


def tv(c, x0, y0, x1, y1, colour, inner):
    rrect(c, x0, y0, x1, y1, 34, colour)
    rrect(c, x0 + 22, y0 + 22, x1 - 22, y1 - 22, 18, None)
    if inner:
        rrect(c, x0 + 36, y0 + 36, x1 - 36, y1 - 36, 12, inner)


def live(c):
    line(c, 256, 170, 170, 70, 16, GOLD)
    line(c, 256, 170, 342, 70, 16, GOLD)
    circle(c, 170, 70, 14, GOLD)
    circle(c, 342, 70, 14, GOLD)
    tv(c, 56, 160, 456, 440, ORANGE, None)
    rrect(c, 200, 440, 312, 462, 8, DEEP)
    play(c, 256, 300, 110, GOLD)
    for r in (60, 92):
        arc(c, 400, 120, r, 14, -math.pi * 0.45, math.pi * 0.05, GOLD)


def movies(c):
    circle(c, 200, 250, 150, ORANGE)
    circle(c, 200, 250, 34, None)
    for k in range(6):
        a = k * math.pi / 3 + 0.3
        circle(c, 200 + 90 * math.cos(a), 250 + 90 * math.sin(a), 30, None)
    rrect(c, 250, 300, 490, 470, 12, GOLD)
    polygon(c, [(250, 250), (480, 210), (488, 256), (258, 296)], GOLD)
    for k in range(4):
        x = 290 + k * 50
        polygon(c, [(x, 252 - k * 8), (x + 22, 248 - k * 8), (x + 10, 292 - k * 8), (x - 12, 296 - k * 8)], None)
    rrect(c, 270, 330, 470, 346, 6, DEEP)


def series(c):
    for k, (x, y, w, h) in enumerate(((20, 196, 150, 120), (181, 160, 150, 192), (342, 196, 150, 120))):
        colour = GOLD if k == 1 else ORANGE
        rrect(c, x, y, x + w, y + h, 18, colour)
        rrect(c, x + 14, y + 14, x + w - 14, y + h - 14, 10, None)
        play(c, x + w / 2, y + h / 2, min(w, h) * 0.4, colour)
    rrect(c, 206, 370, 306, 386, 8, DEEP)


def mytv(c):
    tv(c, 130, 60, 400, 300, ORANGE, None)
    play(c, 265, 180, 90, GOLD)
    for k, y in enumerate((110, 160, 210)):
        line(c, 30 + k * 10, y, 100, y, 14, GOLD)
    # The wordmark, in blocks: M y T V, rows 370 … 490.
    t = 22
    x = 40
    rrect(c, x, 370, x + t, 490, 4, ORANGE)
    rrect(c, x + 90, 370, x + 90 + t, 490, 4, ORANGE)
    line(c, x + 10, 380, x + 56, 440, t, ORANGE)
    line(c, x + 102, 380, x + 56, 440, t, ORANGE)
    x = 160
    line(c, x, 410, x + 36, 470, t, GOLD)
    line(c, x + 72, 410, x + 20, 500, t, GOLD)
    x = 260
    rrect(c, x, 370, x + 100, 370 + t, 4, ORANGE)
    rrect(c, x + 39, 370, x + 39 + t, 490, 4, ORANGE)
    x = 370
    line(c, x + 10, 380, x + 52, 482, t, ORANGE)
    line(c, x + 94, 380, x + 52, 482, t, ORANGE)


def events(c):
    # Cup, handles, stem and base.
    polygon(c, [(176, 90), (336, 90), (320, 220), (256, 270), (192, 220)], GOLD)
    arc(c, 176, 150, 40, 16, math.pi * 0.5, math.pi, GOLD)
    arc(c, 176, 150, 40, 16, -math.pi, -math.pi * 0.5, GOLD)
    arc(c, 336, 150, 40, 16, -math.pi * 0.5, math.pi * 0.5, GOLD)
    rrect(c, 240, 260, 272, 340, 6, GOLD)
    rrect(c, 196, 336, 316, 372, 8, ORANGE)
    rrect(c, 176, 372, 336, 400, 8, DEEP)
    # American football, left.
    ellipse(c, 100, 380, 78, 46, ORANGE, -0.5)
    line(c, 66, 398, 134, 362, 6, None)
    for k in range(-2, 3):
        line(c, 100 + k * 14 - 8, 380 + k * -7 - 12, 100 + k * 14 + 8, 380 + k * -7 + 12, 5, None)
    # Soccer ball, right.
    circle(c, 420, 380, 72, ORANGE)
    pent = [(420 + 26 * math.cos(-math.pi / 2 + k * 2 * math.pi / 5),
             380 + 26 * math.sin(-math.pi / 2 + k * 2 * math.pi / 5)) for k in range(5)]
    polygon(c, pent, None)
    for (px, py) in pent:
        line(c, px, py, 420 + (px - 420) * 2.6, 380 + (py - 380) * 2.6, 6, None)


def main():
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for name, draw in (("live", live), ("movies", movies), ("series", series), ("mytv", mytv),
                       ("events", events)):
        c = Canvas()
        draw(c)
        c.png(os.path.join(out, name + ".png"))


if __name__ == "__main__":
    main()
