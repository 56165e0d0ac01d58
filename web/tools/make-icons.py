#!/usr/bin/env python3
"""Draws the game's icon (a yellow P on a parking bay) as PNGs for the page's
manifest: web/site/icon-192.png and icon-512.png. Standard library only."""
import math
import os
import struct
import zlib

BG = (27, 35, 48)
LINE = (232, 238, 247)
YELLOW = (242, 182, 50)


def coverage(x, y, s):
    """Colour at (x, y) in a unit square for an icon of side s."""
    # Rounded square background, corner radius 0.18.
    r = 0.18
    qx, qy = max(abs(x - 0.5) - (0.5 - r), 0), max(abs(y - 0.5) - (0.5 - r), 0)
    if math.hypot(qx, qy) > r:
        return None
    # The bay: two side lines and a back line.
    if (0.16 <= x <= 0.2 or 0.8 <= x <= 0.84) and 0.14 <= y <= 0.86:
        return LINE
    if 0.16 <= x <= 0.84 and 0.82 <= y <= 0.86:
        return LINE
    # The P: a stem and a bowl (a ring, right half with straight top and bottom).
    if 0.33 <= x <= 0.43 and 0.2 <= y <= 0.74:
        return YELLOW
    cx, cy, ro, ri = 0.5, 0.37, 0.17, 0.07
    if x >= cx:
        d = math.hypot(x - cx, y - cy)
        if ri <= d <= ro:
            return YELLOW
    elif 0.43 <= x <= cx and (cy - ro <= y <= cy - ri or cy + ri <= y <= cy + ro):
        return YELLOW
    return BG


def icon(size):
    rows = []
    n = 4  # samples per axis and pixel
    for j in range(size):
        row = bytearray([0])
        for i in range(size):
            acc = [0, 0, 0, 0]
            for sj in range(n):
                for si in range(n):
                    c = coverage((i + (si + 0.5) / n) / size, (j + (sj + 0.5) / n) / size, size)
                    if c:
                        acc[0] += c[0]
                        acc[1] += c[1]
                        acc[2] += c[2]
                        acc[3] += 255
            k = n * n
            a = acc[3] // k
            if a:
                row += bytes([acc[0] * 255 // acc[3], acc[1] * 255 // acc[3], acc[2] * 255 // acc[3], a])
            else:
                row += bytes([0, 0, 0, 0])
        rows.append(bytes(row))
    raw = b"".join(rows)

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "site")
for s in (192, 512):
    with open(os.path.join(here, f"icon-{s}.png"), "wb") as f:
        f.write(icon(s))
