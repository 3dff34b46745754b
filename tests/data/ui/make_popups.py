#!/usr/bin/env python3
"""Draws the popups suite's animation strip: four 16 x 16 frames on silver
(the mask colour), frame i a block of its own colour. Run it in this folder."""
import struct

SILVER = (192, 192, 192)
FRAMES = [(255, 0, 0), (0, 255, 0), (0, 0, 255), (255, 255, 0)]


def pixel(x, y):
    frame, x = divmod(x, 16)
    return FRAMES[frame] if 4 <= x <= 11 and 4 <= y <= 11 else SILVER


width, height = 64, 16
rows = b""
for y in range(height - 1, -1, -1):
    rows += b"".join(bytes((b, g, r)) for r, g, b in (pixel(x, y) for x in range(width)))
header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 0, 0, 0, 0)
with open("animation.bmp", "wb") as f:
    f.write(b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 14 + len(header)))
    f.write(header + rows)
