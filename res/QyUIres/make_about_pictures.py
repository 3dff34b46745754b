#!/usr/bin/env python3
"""Draws the About box's neutral company pictures (48 x 32, 24 bits: a
coloured card with a plain mark, one colour per picture) and the link
cursor 10027 (32 x 32, 1 bit: a pointing hand). Run once; the files are
committed."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "about")

# picture id: card colour (r, g, b)
PICTURES = {
    10017: (70, 110, 160), 10064: (90, 140, 90), 10066: (150, 100, 60),
    10069: (120, 120, 120), 10070: (100, 100, 150), 10071: (60, 130, 140),
    10072: (140, 70, 90), 10087: (110, 90, 140), 10096: (160, 140, 70),
}
W, H = 48, 32


def bmp24(width, height, pixel):
    stride = (width * 3 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):
        row = bytearray()
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes((b, g, r))
        row += b"\0" * (stride - width * 3)
        rows.append(bytes(row))
    bits = b"".join(rows)
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(bits), 2835, 2835, 0, 0)
    return struct.pack("<2sIHHI", b"BM", 14 + len(header) + len(bits), 0, 0, 14 + len(header)) + \
        header + bits


def card(colour):
    def pixel(x, y):
        if x in (0, W - 1) or y in (0, H - 1):
            return (64, 64, 64)
        # a white disc left of centre and a bar right of it
        if (x - 14) ** 2 + (y - 16) ** 2 <= 64:
            return (255, 255, 255)
        if 26 <= x <= 42 and 13 <= y <= 18:
            return (255, 255, 255)
        return colour
    return pixel


def hand(x, y):
    """A pointing hand, finger up, hot spot at its tip (6, 0)."""
    if 5 <= x <= 8 and 1 <= y <= 12:
        return "white" if 6 <= x <= 7 else "black"
    if 3 <= x <= 16 and 12 <= y <= 24:
        edge = x in (3, 16) or y in (12, 24)
        return "black" if edge else "white"
    if x == 6 and y == 0:
        return "black"
    return None


def cursor(shape, hot, size=32):
    xor_rows, and_rows = [], []
    for y in range(size - 1, -1, -1):
        xor_bits = and_bits = 0
        for x in range(size):
            c = shape(x, y)
            bit = 1 << (31 - x)
            if c is None:
                and_bits |= bit
            elif c == "white":
                xor_bits |= bit
        xor_rows.append(struct.pack(">I", xor_bits))
        and_rows.append(struct.pack(">I", and_bits))
    header = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 1, 0, 4 * size * 2, 0, 0, 2, 0)
    table = struct.pack("<BBBB", 0, 0, 0, 0) + struct.pack("<BBBB", 255, 255, 255, 0)
    image = header + table + b"".join(xor_rows) + b"".join(and_rows)
    entry = struct.pack("<BBBBHHII", size, size, 2, 0, hot[0], hot[1], len(image), 6 + 16)
    return struct.pack("<HHH", 0, 2, 1) + entry + image


def main():
    os.makedirs(OUT, exist_ok=True)
    for pid, colour in PICTURES.items():
        with open(os.path.join(OUT, "%d.bmp" % pid), "wb") as f:
            f.write(bmp24(W, H, card(colour)))
    with open(os.path.join(OUT, "link.cur"), "wb") as f:
        f.write(cursor(hand, (6, 0)))


if __name__ == "__main__":
    main()
