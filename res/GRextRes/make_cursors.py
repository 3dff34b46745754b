#!/usr/bin/env python3
"""Draws the annotation cursors (32 x 32, 1 bit): 12000 the drawing-tool
pen, 12001 the special-handle grip. Run once; the .cur files are committed."""
import os
import struct

SIZE = 32
HERE = os.path.dirname(os.path.abspath(__file__))


def pen(x, y):
    """A pencil slanting from its tip at (1, 1): a black point, a white cone
    and a white shaft outlined in black, closed by a black cap."""
    d = abs(x - y)     # distance across the shaft
    along = x + y      # distance along it
    if along < 2 or along > 42:
        return None
    if along <= 5:     # the lead
        return "black" if d <= (along - 2) // 2 else None
    if along >= 39:    # the cap
        return "black" if d <= 4 else None
    if d <= min(2, (along - 6) // 2):
        return "white"
    if d <= min(4, (along - 2) // 2):
        return "black"
    return None


def grip(x, y):
    """A cross with arrow heads, centred at (15, 15)."""
    cx = cy = 15
    dx, dy = abs(x - cx), abs(y - cy)
    if (dx <= 0 and dy <= 12) or (dy <= 0 and dx <= 12):
        return "black"
    # arrow heads
    if dy <= 12 and 12 - dy >= 0 and dx <= 3 and dy >= 9 and dx <= 12 - dy:
        return "black"
    if dx <= 12 and dx >= 9 and dy <= 12 - dx:
        return "black"
    if (dx <= 1 and dy <= 13) or (dy <= 1 and dx <= 13):
        return "white"
    return None


def cursor(shape, hot):
    colours = [(0, 0, 0), (255, 255, 255)]
    stride = 4  # 32 pixels, 1 bit, padded to 4 bytes
    xor_rows, and_rows = [], []
    for y in range(SIZE - 1, -1, -1):  # bottom-up
        xor_bits = and_bits = 0
        for x in range(SIZE):
            c = shape(x, y)
            bit = 1 << (31 - x)
            if c is None:
                and_bits |= bit
            elif c == "white":
                xor_bits |= bit
        xor_rows.append(struct.pack(">I", xor_bits))
        and_rows.append(struct.pack(">I", and_bits))
    header = struct.pack("<IiiHHIIiiII", 40, SIZE, SIZE * 2, 1, 1, 0, stride * SIZE * 2, 0, 0, 2, 0)
    table = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)
    image = header + table + b"".join(xor_rows) + b"".join(and_rows)
    entry = struct.pack("<BBBBHHII", SIZE, SIZE, 2, 0, hot[0], hot[1], len(image), 6 + 16)
    return struct.pack("<HHH", 0, 2, 1) + entry + image


def main():
    for name, shape, hot in (("pen.cur", pen, (1, 1)), ("grip.cur", grip, (15, 15))):
        with open(os.path.join(HERE, "cursors", name), "wb") as f:
            f.write(cursor(shape, hot))


if __name__ == "__main__":
    main()
