#!/usr/bin/env python3
"""Draws the loading animations of a viewer window's small icon: 6297 and
6401, each four 16 x 16 images side by side (64 x 16, 24 bits) on light grey
(192, 192, 192), the transparent colour. A dot runs round a ring: blue in
6297, green in 6401. Run once; the bitmaps are committed."""
import math
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
GREY = (192, 192, 192)
FRAMES, SIZE = 4, 16


def strip(ring, dot):
    def pixel(x, y):
        frame, fx = divmod(x, SIZE)
        cx = cy = 7.5
        d = math.hypot(fx - cx, y - cy)
        angle = frame * math.pi / 2 - math.pi / 2
        px, py = cx + 5 * math.cos(angle), cy + 5 * math.sin(angle)
        if math.hypot(fx - px, y - py) <= 2.3:
            return dot
        if 4.2 <= d <= 5.8:
            return ring
        return GREY
    return pixel


def bmp24(width, height, pixel):
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = b"".join(bytes((b, g, r)) for r, g, b in (pixel(x, y) for x in range(width)))
        rows.append(row + b"\0" * (stride - width * 3))
    bits = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 54 + len(bits), 0, 0, 54) + header + bits


def main():
    for pid, ring, dot in ((6297, (128, 128, 128), (0, 64, 200)),
                           (6401, (128, 128, 128), (0, 150, 60))):
        with open(os.path.join(HERE, "bitmaps", "%d.bmp" % pid), "wb") as f:
            f.write(bmp24(FRAMES * SIZE, SIZE, strip(ring, dot)))


if __name__ == "__main__":
    main()
