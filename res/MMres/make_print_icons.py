#!/usr/bin/env python3
"""Draws bitmap 6131, the print targets' list icons by printer kind: a
printer, a DICOM film, an image file and an unknown target, 16 x 16 each
side by side on white (the mask colour), 24 bits per pixel. Run once; the
.bmp file is committed."""
import os
import struct

from make_menu_icons import box, frame

HERE = os.path.dirname(os.path.abspath(__file__))
W, H, N = 16, 16, 4
WHITE, BLACK, GREY, BLUE, GREEN = (255, 255, 255), (0, 0, 0), (128, 128, 128), (0, 90, 200), (0, 150, 0)


def printer(p):
    frame(p, 4, 1, 11, 6, BLACK)
    box(p, 1, 6, 14, 11, GREY)
    frame(p, 1, 6, 14, 11, BLACK)
    box(p, 4, 11, 11, 14, (250, 250, 250))
    frame(p, 4, 11, 11, 14, BLACK)


def film(p):
    box(p, 2, 1, 13, 14, BLACK)
    box(p, 4, 3, 11, 12, BLUE)
    for y in range(2, 14, 3):
        p[y][2] = p[y][13] = GREY


def image_file(p):
    frame(p, 3, 1, 12, 14, BLACK)
    box(p, 5, 4, 10, 11, GREEN)


def unknown(p):
    frame(p, 3, 3, 12, 12, GREY)
    box(p, 7, 5, 8, 9, BLACK)
    box(p, 7, 11, 8, 11, BLACK)


def main():
    pics = []
    for draw in (printer, film, image_file, unknown):
        p = [[WHITE] * W for _ in range(H)]
        draw(p)
        pics.append(p)
    width = W * N
    stride = (width * 3 + 3) & ~3
    rows = b""
    for y in reversed(range(H)):
        row = b"".join(bytes((c[2], c[1], c[0])) for p in pics for c in p[y])
        rows += row + b"\0" * (stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, width, H, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    data = b"BM" + struct.pack("<IHHI", 14 + 40 + len(rows), 0, 0, 54) + header + rows
    with open(os.path.join(HERE, "bitmaps", "6131.bmp"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
