#!/usr/bin/env python3
"""Draws the built-in event picture, 640 x 360, into the file argv[1] (standard library only):
a night stadium seen from the stands: a dark blue sky with four floodlight glows, a green pitch
in perspective with white lines and a centre circle, and a red "live" bar at the bottom."""
import math
import struct
import sys
import zlib

W, H = 640, 360


def clamp(v):
    return max(0, min(255, int(round(v))))


def pixel(x, y):
    # Sky: deep blue to a lighter band over the stands.
    t = y / H
    r, g, b = 10 + 20 * t, 16 + 30 * t, 40 + 60 * t
    # Floodlight glows.
    for lx in (90, 230, 410, 550):
        d = math.hypot(x - lx, (y - 40) * 1.4)
        k = max(0.0, 1 - d / 120) ** 2
        r, g, b = r + 230 * k, g + 220 * k, b + 170 * k
    # Stands: a dark band with faint rows.
    if 120 <= y < 175:
        r, g, b = r * 0.45, g * 0.45, b * 0.5
        if (y - 120) % 9 < 2:
            r, g, b = r + 12, g + 12, b + 16
    # Pitch: a trapezoid widening towards the bottom.
    if y >= 175:
        f = (y - 175) / (H - 175)
        half = 200 + 280 * f
        if abs(x - W / 2) <= half:
            stripe = int((y - 175) / (12 + 30 * f)) % 2
            r, g, b = (34, 120, 52) if stripe else (40, 136, 60)
            u = (x - W / 2) / half  # -1 .. 1 across the pitch
            line = 1.2 + 2 * f
            edge = abs(abs(u) - 0.96) * half < line
            mid = abs(y - 250) < line * 0.7
            circle = abs(math.hypot((x - W / 2) / 1.0, (y - 250) * 3.2) - 90) < line * 1.4
            if edge or mid or circle:
                r, g, b = 235, 240, 235
    # The live bar.
    if y >= H - 14:
        r, g, b = 229, 33, 46
    return clamp(r), clamp(g), clamp(b)


def main():
    rows = bytearray()
    for y in range(H):
        rows.append(0)
        for x in range(W):
            rows.extend(pixel(x, y))

    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    png = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 2, 0, 0, 0))
    png += chunk(b"IDAT", zlib.compress(bytes(rows), 9)) + chunk(b"IEND", b"")
    with open(sys.argv[1], "wb") as f:
        f.write(png)


if __name__ == "__main__":
    main()
