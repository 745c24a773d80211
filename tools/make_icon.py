#!/usr/bin/env python3
"""Draws the program's 256 x 256 window icon: a television screen in a rounded gold frame with a
play triangle, on a transparent background. Writes a PNG (standard library only) to argv[1]."""
import math
import struct
import sys
import zlib

N = 256
SS = 4  # supersamples per axis, for smooth edges


def rounded_rect(x, y, x0, y0, x1, y1, r):
    cx = min(max(x, x0 + r), x1 - r)
    cy = min(max(y, y0 + r), y1 - r)
    return (x - cx) ** 2 + (y - cy) ** 2 <= r * r and x0 <= x <= x1 and y0 <= y <= y1


def in_triangle(x, y, a, b, c):
    def side(p, q, r):
        return (p[0] - r[0]) * (q[1] - r[1]) - (q[0] - r[0]) * (p[1] - r[1])
    d1, d2, d3 = side((x, y), a, b), side((x, y), b, c), side((x, y), c, a)
    neg = d1 < 0 or d2 < 0 or d3 < 0
    pos = d1 > 0 or d2 > 0 or d3 > 0
    return not (neg and pos)


GOLD = (255, 184, 28)
DARK = (17, 18, 20)
WHITE = (243, 245, 250)


def sample(x, y):
    # Antenna: two gold strokes meeting above the screen.
    for (ax, ay) in ((92, 22), (164, 22)):
        bx, by = 128, 52
        t = max(0.0, min(1.0, ((x - ax) * (bx - ax) + (y - ay) * (by - ay)) /
                         ((bx - ax) ** 2 + (by - ay) ** 2)))
        px, py = ax + t * (bx - ax), ay + t * (by - ay)
        if (x - px) ** 2 + (y - py) ** 2 <= 7 ** 2:
            return GOLD
    if not rounded_rect(x, y, 12, 50, 244, 226, 34):
        return None
    if not rounded_rect(x, y, 28, 66, 228, 210, 20):
        return GOLD
    if in_triangle(x, y, (106, 96), (106, 180), (172, 138)):
        return WHITE
    return DARK


def main():
    rows = []
    for j in range(N):
        row = bytearray([0])
        for i in range(N):
            acc = [0.0, 0.0, 0.0, 0.0]
            for sj in range(SS):
                for si in range(SS):
                    c = sample(i + (si + 0.5) / SS, j + (sj + 0.5) / SS)
                    if c is not None:
                        acc[0] += c[0]; acc[1] += c[1]; acc[2] += c[2]; acc[3] += 255
            n = SS * SS
            a = acc[3] / n
            if a > 0:
                # Straight (not premultiplied) colour, as PNG stores it.
                cov = acc[3] / 255
                row += bytes([round(acc[0] / cov), round(acc[1] / cov), round(acc[2] / cov), round(a)])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))

    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n"
    png += chunk(b"IHDR", struct.pack(">IIBBBBB", N, N, 8, 6, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(b"".join(rows), 9))
    png += chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
