#!/usr/bin/env python3
"""Draws the icons of the viewer's bars (16 x 16, drawn
on a transparent ground) and bitmap 6295, the four 10 x 10 pictures of the
window/level preset kinds on white (the mask colour). Run it in this
folder; the .ico and .bmp files are committed."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                "..", "..", "QyUIres", "pictures"))
from make_treelist import bmp24, write_icon  # noqa: E402

BLACK, WHITE, GREY = (0, 0, 0), (255, 255, 255), (128, 128, 128)
NAVY, RED, GREEN, YELLOW = (0, 0, 160), (200, 0, 0), (0, 150, 0), (230, 200, 0)


def shape(points, colour):
    """An icon from a set of (x, y) pixels of one colour."""
    pts = set(points)
    write_icon_to = lambda name: write_icon(name, lambda x, y: (x, y) in pts,
                                            lambda x, y: colour)
    return write_icon_to


def rect(x0, y0, x1, y1, fill=True):
    return {(x, y) for x in range(x0, x1 + 1) for y in range(y0, y1 + 1)
            if fill or x in (x0, x1) or y in (y0, y1)}


def grid(cols, rows):
    """A 14 x 14 frame cut into cols x rows cells."""
    p = rect(1, 1, 14, 14, fill=False)
    for i in range(1, cols):
        p |= {(1 + 13 * i // cols, y) for y in range(1, 15)}
    for j in range(1, rows):
        p |= {(x, 1 + 13 * j // rows) for x in range(1, 15)}
    return p


def line(x0, y0, x1, y1, width=1):
    n = max(abs(x1 - x0), abs(y1 - y0), 1)
    p = set()
    for i in range(n + 1):
        x = x0 + (x1 - x0) * i // n
        y = y0 + (y1 - y0) * i // n
        for w in range(width):
            p.add((x, y + w))
    return p


ICONS = {
    # navigation bar: reverse the sort (two opposed arrows)
    6687: (line(2, 5, 13, 5) | line(2, 5, 5, 2) | line(2, 5, 5, 8) | line(2, 11, 13, 11)
           | line(13, 11, 10, 8) | line(13, 11, 10, 14), NAVY),
    # window/level bar: apply, full range, separate per tile, spares
    6018: (line(2, 8, 6, 12) | line(6, 12, 13, 3), GREEN),
    6022: (rect(2, 2, 13, 13, fill=False) | line(2, 13, 13, 2), BLACK),
    6693: (grid(2, 2) | rect(3, 3, 6, 6), NAVY),
    6023: (rect(4, 4, 11, 11, fill=False), GREY),
    6019: (line(4, 4, 11, 11) | line(4, 11, 11, 4), GREY),
    6694: (rect(6, 2, 9, 13), GREY),
    # LUT-correction bar: inverse, pseudo-colour
    6020: (rect(2, 2, 7, 13), BLACK),
    6021: (rect(2, 2, 13, 13), RED),
}


def preset_pictures(x, y):
    """Kinds 0 full range, 1 custom, 2 other, 3 the frame's stored window."""
    kind, x = divmod(x, 10)
    inside = 1 <= x <= 8 and 1 <= y <= 8
    if not inside:
        return WHITE
    return (GREY, YELLOW, NAVY, GREEN)[kind]


if __name__ == "__main__":
    for number, (points, colour) in ICONS.items():
        shape(points, colour)(f"{number}.ico")
    header, rows = bmp24(40, 10, preset_pictures)
    with open(os.path.join("..", "bitmaps", "6295.bmp"), "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 14 + len(header)))
        f.write(header + rows)
