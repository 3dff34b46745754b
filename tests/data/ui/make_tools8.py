#!/usr/bin/env python3
"""Writes tools8.bmp (24-bit, bottom-up): eight 16 x 15 button images on the
toolbar grey, each a filled square of its own colour, for the customisable
toolbar fixtures."""
import struct

GREY = (192, 192, 192)
COLOURS = [(255, 0, 0), (0, 128, 0), (0, 0, 255), (255, 255, 0),
           (255, 0, 255), (0, 255, 255), (128, 0, 0), (0, 0, 128)]
W, H = 16 * len(COLOURS), 15


def pixel(x, y):
    i, u = divmod(x, 16)
    if 3 <= u < 13 and 3 <= y < 12:
        return COLOURS[i]
    return GREY


stride = (W * 3 + 3) & ~3
rows = b""
for y in reversed(range(H)):
    row = b"".join(bytes((b, g, r)) for r, g, b in (pixel(x, y) for x in range(W)))
    rows += row + b"\0" * (stride - len(row))
header = struct.pack("<IiiHHIIiiII", 40, W, H, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
with open("tools8.bmp", "wb") as f:
    f.write(struct.pack("<2sIHHI", b"BM", 14 + 40 + len(rows), 0, 0, 54) + header + rows)
