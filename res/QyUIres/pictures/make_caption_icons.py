#!/usr/bin/env python3
"""Draws the caption toolbar's five 16 x 16 icons: a coloured square with a
black border, each its own colour, on a transparent background. Run it in
this folder."""
import struct

COLOURS = [(0, 128, 0), (0, 0, 192), (192, 128, 0), (128, 0, 128), (192, 0, 0)]


def icon(name, colour):
    def inside(x, y):
        return 2 <= x <= 13 and 2 <= y <= 13

    def pixel(x, y):
        if not inside(x, y):
            return (0, 0, 0)
        if x in (2, 13) or y in (2, 13):
            return (1, 1, 1)  # near-black: darker and grey copies keep it
        return colour

    rows = b""
    for y in range(15, -1, -1):
        rows += b"".join(bytes((b, g, r)) for r, g, b in (pixel(x, y) for x in range(16)))
    header = struct.pack("<IiiHHIIiiII", 40, 16, 32, 1, 24, 0, 0, 0, 0, 0, 0)
    mask = b""
    for y in range(15, -1, -1):
        bits = 0
        for x in range(16):
            if not inside(x, y):
                bits |= 0x8000 >> x
        mask += struct.pack(">H", bits) + b"\0\0"
    image = header + rows + mask
    with open(name, "wb") as f:
        f.write(struct.pack("<HHH", 0, 1, 1))
        f.write(struct.pack("<BBBBHHII", 16, 16, 0, 0, 1, 24, len(image), 22))
        f.write(image)


for i, c in enumerate(COLOURS, 1):
    icon("caption_%d.ico" % i, c)
