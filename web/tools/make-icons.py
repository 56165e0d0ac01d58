#!/usr/bin/env python3
"""Draws the game's icon (a yellow P on a parking bay) from the one drawing
below, for every place that shows it:

  web/site/icon-192.png, icon-512.png          the web app manifest's icons
  packaging/icons/hicolor/NxN/apps/ID.png      the desktop's, 16 to 512 pixels
  packaging/icons/hicolor/scalable/apps/ID.svg the desktop's scalable one

Usage: make-icons.py           write them all
       make-icons.py --check   exit 1 if a committed icon differs from what
                               the drawing makes now (PNGs are compared by
                               their pixels, so another zlib's bytes pass)
Standard library only."""
import math
import os
import struct
import sys
import zlib

APP_ID = "org.quorvel.Quorvel"
BG = (27, 35, 48)
LINE = (232, 238, 247)
YELLOW = (242, 182, 50)

# The drawing, in a unit square with y down. The background is a rounded
# square; then shapes in order, the first one a point falls in gives its colour.
CORNER = 0.18
SHAPES = [
    # The bay: two side lines and a back line.
    ("rect", (0.16, 0.14, 0.2, 0.86), LINE),
    ("rect", (0.8, 0.14, 0.84, 0.86), LINE),
    ("rect", (0.16, 0.82, 0.84, 0.86), LINE),
    # The P: a stem, the bowl's straight top and bottom, and its right half ring.
    ("rect", (0.33, 0.2, 0.43, 0.74), YELLOW),
    ("rect", (0.43, 0.2, 0.5, 0.3), YELLOW),
    ("rect", (0.43, 0.44, 0.5, 0.54), YELLOW),
    ("halfring", (0.5, 0.37, 0.17, 0.07), YELLOW),
]

ROOT = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", ".."))
WEB_SIZES = (192, 512)
DESKTOP_SIZES = (16, 24, 32, 48, 64, 128, 256, 512)


def colour_at(x, y):
    qx, qy = max(abs(x - 0.5) - (0.5 - CORNER), 0), max(abs(y - 0.5) - (0.5 - CORNER), 0)
    if math.hypot(qx, qy) > CORNER:
        return None
    for kind, p, colour in SHAPES:
        if kind == "rect":
            if p[0] <= x <= p[2] and p[1] <= y <= p[3]:
                return colour
        else:
            cx, cy, ro, ri = p
            if x >= cx and ri <= math.hypot(x - cx, y - cy) <= ro:
                return colour
    return BG


def pixels(size):
    """RGBA rows, 4 x 4 samples a pixel."""
    n = 4
    rows = []
    for j in range(size):
        row = bytearray()
        for i in range(size):
            r = g = b = a = 0
            for sj in range(n):
                for si in range(n):
                    c = colour_at((i + (si + 0.5) / n) / size, (j + (sj + 0.5) / n) / size)
                    if c:
                        r += c[0]
                        g += c[1]
                        b += c[2]
                        a += 255
            if a:
                row += bytes([r * 255 // a, g * 255 // a, b * 255 // a, a // (n * n)])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size):
    raw = b"".join(b"\0" + r for r in pixels(size))

    def chunk(t, d):
        return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw, 9)) + chunk(b"IEND", b""))


def png_pixels(data):
    """The RGBA rows of a PNG this script wrote (8-bit RGBA, filter 0)."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    pos, idat, size = 8, b"", None
    while pos < len(data):
        (n,) = struct.unpack(">I", data[pos:pos + 4])
        t, d = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + n]
        if t == b"IHDR":
            size = struct.unpack(">IIBBBBB", d)
        elif t == b"IDAT":
            idat += d
        pos += 12 + n
    if not size or size[2:5] != (8, 6, 0):
        return None
    raw = zlib.decompress(idat)
    stride = 1 + 4 * size[0]
    rows = [raw[k * stride:(k + 1) * stride] for k in range(size[1])]
    if any(r[0] != 0 for r in rows):
        return None
    return [r[1:] for r in rows]


def svg():
    def c(colour):
        return "#%02x%02x%02x" % colour

    def n(v):
        return ("%.2f" % (v * 100)).rstrip("0").rstrip(".")

    out = ['<svg xmlns="http://www.w3.org/2000/svg" width="512" height="512" viewBox="0 0 100 100">',
           f'  <rect width="100" height="100" rx="{n(CORNER)}" fill="{c(BG)}"/>']
    for kind, p, colour in SHAPES:
        if kind == "rect":
            out.append(f'  <rect x="{n(p[0])}" y="{n(p[1])}" width="{n(p[2] - p[0])}" height="{n(p[3] - p[1])}" '
                       f'fill="{c(colour)}"/>')
        else:
            cx, cy, ro, ri = p
            out.append(f'  <path d="M{n(cx)} {n(cy - ro)}A{n(ro)} {n(ro)} 0 0 1 {n(cx)} {n(cy + ro)}'
                       f'V{n(cy + ri)}A{n(ri)} {n(ri)} 0 0 0 {n(cx)} {n(cy - ri)}Z" fill="{c(colour)}"/>')
    out.append("</svg>")
    return ("\n".join(out) + "\n").encode()


def outputs():
    """(path relative to the repository, size or None for the SVG)."""
    for s in WEB_SIZES:
        yield f"web/site/icon-{s}.png", s
    for s in DESKTOP_SIZES:
        yield f"packaging/icons/hicolor/{s}x{s}/apps/{APP_ID}.png", s
    yield f"packaging/icons/hicolor/scalable/apps/{APP_ID}.svg", None


def main():
    check = sys.argv[1:] == ["--check"]
    if sys.argv[1:] and not check:
        print(__doc__, file=sys.stderr)
        return 2
    drawn = {}
    stale = []
    for rel, size in outputs():
        path = os.path.join(ROOT, rel)
        if size is not None and size not in drawn:
            drawn[size] = png(size)
        made = svg() if size is None else drawn[size]
        if check:
            try:
                with open(path, "rb") as f:
                    have = f.read()
            except OSError:
                stale.append(f"{rel}: missing")
                continue
            same = have == made if size is None else png_pixels(have) == png_pixels(made)
            if not same:
                stale.append(f"{rel}: differs from the drawing")
        else:
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(made)
    if stale:
        print("Icons out of date (run web/tools/make-icons.py):\n  " + "\n  ".join(stale), file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
