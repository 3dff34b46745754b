#!/usr/bin/env python3
"""Draws the selection window's pictures: toolbar bitmap 3341 (16 x 15 per
button, the menu's icons, drawn by ../QyMMres/pictograms.py), tab image strip 3369 (16 x 16, magenta mask) and icon 3208
(16 x 16, 32 bits). Run once; the files are committed."""
import os
import struct
import sys

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "QyMMres"))
import pictograms as pg  # noqa: E402

HERE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "window")
MAGENTA = (255, 0, 255)


def bmp24(path, width, height, pixel):
    stride = (width * 3 + 3) & ~3
    rows = b""
    for y in range(height - 1, -1, -1):
        row = b"".join(bytes(reversed(pixel(x, y))) for x in range(width))
        rows += row + b"\0" * (stride - width * 3)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 0, 0, 0, 0)
    data = header + rows
    with open(path, "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(data), 0, 0, 54) + data)


def shape(kind, x, y):
    if kind == "folder":
        return (4 <= y <= 12 and 1 <= x <= 14) or (2 <= y <= 4 and 1 <= x <= 6)
    if kind == "desk":
        return (3 <= y <= 5 and 1 <= x <= 14) or (7 <= y <= 9 and 1 <= x <= 14) or (
            11 <= y <= 13 and 1 <= x <= 14)
    if kind == "person":
        return (x - 7) ** 2 + (y - 4) ** 2 <= 9 or (8 <= y <= 14 and 3 <= x <= 11)
    return False


def import_files(p):
    """Files going into the database: an arrow down into a cylinder."""
    pg.rect(p, 2, 8, 13, 13, pg.INK, pg.TINT)
    pg.ellipse(p, 2, 6, 13, 10, pg.INK, pg.PAPER)
    pg.ellipse(p, 2, 11, 13, 14, pg.INK, pg.TINT)
    pg.rect(p, 3, 10, 12, 12, None, pg.TINT)
    pg.arrow(p, 7, 0, 7, 7, pg.ACCENT, 3, width=2)


def open_files(p):
    """Files taken from an open folder (the main frame's Open is the folder
    alone)."""
    pg.open_file(p)
    pg.page(p, 8, 0, 14, 7)


def close_window(p):
    pg.window(p, 0, 1, 15, 14)
    pg.cross(p, 4, 5, 11, 12)


def menu_icons(path):
    """The menu's icons in the toolbars' style: open files, import files,
    close."""
    pictures = []
    for draw in (open_files, import_files, close_window):
        p = pg.canvas(16, 15)
        draw(p)
        pictures.append(p)
    bmp24(path, 16 * len(pictures), 15, lambda x, y: pictures[x // 16][y][x % 16])


def strip(path, kinds, width, height, back, colours):
    def pixel(x, y):
        k = x // width
        return colours[k] if shape(kinds[k], x % width, y) else back
    bmp24(path, width * len(kinds), height, pixel)


def icon(path):
    size = 16
    xor = b""
    andmask = b""
    for y in range(size - 1, -1, -1):
        bits = 0
        for x in range(size):
            inside = shape("desk", x, y) or x in (0, 15) or y in (0, 15)
            b, g, r = (128, 64, 0) if inside else (0, 0, 0)
            xor += bytes((b, g, r, 255 if inside else 0))
            if not inside:
                bits |= 0x80 >> (x % 8)
            if x % 8 == 7:
                andmask += bytes((bits,))
                bits = 0
        andmask += b"\0\0"
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor) + len(andmask),
                         0, 0, 0, 0)
    image = header + xor + andmask
    with open(path, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1))
        f.write(struct.pack("<BBBBHHII", size, size, 0, 0, 1, 32, len(image), 22))
        f.write(image)


if __name__ == "__main__":
    os.makedirs(HERE, exist_ok=True)
    menu_icons(os.path.join(HERE, "3341.bmp"))
    strip(os.path.join(HERE, "3369.bmp"), ["person", "folder", "desk"], 16, 16, MAGENTA,
          [(0, 0, 128), (128, 128, 0), (0, 96, 0)])
    icon(os.path.join(HERE, "3208.ico"))
