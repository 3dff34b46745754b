#!/usr/bin/env python3
"""Draws the start-up pictures into OUTDIR: 1003.bmp (24 bits) and
1004.bmp (the same picture, 8 bits with its own 256-colour table), and
splash.rsrc naming them. The build runs it (the full-size pictures are too
big to keep in the tree); --size W H draws a small pair for tests.

usage: make_splash.py OUTDIR [--size W H]
"""
import os
import struct
import sys

WIDTH, HEIGHT = 864, 766

# The colour table: a 192-step gradient (deep to light blue), then the
# picture's own colours.
GRADIENT = 192
WHITE, FRAME, MARK, SHADOW = 192, 193, 194, 195


def table():
    colours = []
    for i in range(GRADIENT):
        t = i / (GRADIENT - 1)
        colours.append((int(10 + 80 * t), int(30 + 120 * t), int(70 + 140 * t)))
    colours += [(255, 255, 255), (200, 200, 200), (40, 90, 160), (20, 20, 40)]
    while len(colours) < 256:
        colours.append((0, 0, 0))
    return colours


def index(x, y, w, h):
    """The colour index of a pixel: a frame, a cross on a disc, a gradient."""
    if x < 4 or y < 4 or x >= w - 4 or y >= h - 4:
        return FRAME
    cx, cy, r = w // 2, h * 2 // 5, min(w, h) // 5
    dx, dy = x - cx, y - cy
    arm, half = r * 2 // 3, max(1, r // 5)
    if (abs(dx) <= half and abs(dy) <= arm) or (abs(dy) <= half and abs(dx) <= arm):
        return MARK
    if dx * dx + dy * dy <= r * r:
        return WHITE
    if dx * dx + (dy - 6) ** 2 <= r * r:
        return SHADOW
    band = h * 3 // 4
    if band <= y < band + max(2, h // 60):
        return WHITE
    return (y * (GRADIENT - 1)) // max(1, h - 1)


def bmp(width, height, bits, colours):
    rows = []
    if bits == 8:
        stride = (width + 3) & ~3
        for y in range(height - 1, -1, -1):
            row = bytes(index(x, y, width, height) for x in range(width))
            rows.append(row + b"\0" * (stride - width))
        table_bytes = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
    else:
        stride = (width * 3 + 3) & ~3
        packed = [bytes((b, g, r)) for r, g, b in colours]
        for y in range(height - 1, -1, -1):
            row = b"".join(packed[index(x, y, width, height)] for x in range(width))
            rows.append(row + b"\0" * (stride - width * 3))
        table_bytes = b""
    data = b"".join(rows)
    used = 256 if bits == 8 else 0
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, len(data), 2835, 2835,
                         used, 0)
    offset = 14 + len(header) + len(table_bytes)
    return struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset) + header + \
        table_bytes + data


def main(argv):
    if len(argv) not in (2, 5) or (len(argv) == 5 and argv[2] != "--size"):
        sys.exit(__doc__)
    out = argv[1]
    width, height = (int(argv[3]), int(argv[4])) if len(argv) == 5 else (WIDTH, HEIGHT)
    os.makedirs(out, exist_ok=True)
    colours = table()
    for name, bits in (("1003.bmp", 24), ("1004.bmp", 8)):
        with open(os.path.join(out, name), "wb") as f:
            f.write(bmp(width, height, bits, colours))
    with open(os.path.join(out, "splash.rsrc"), "w") as f:
        f.write("# The start-up pictures (made by res/program/make_splash.py).\n"
                "bitmap 1003 \"1003.bmp\"\nbitmap 1004 \"1004.bmp\"\n")


if __name__ == "__main__":
    main(sys.argv)
