#!/usr/bin/env python3
"""Draws the tree-list's pictures: the expand glyph strip (two 9 x 9 images on
red, the mask colour: a box with a plus, a box with a minus) and the header's
two 16 x 16 sort icons (a triangle up, a triangle down). Run it in this folder."""
import struct

RED, GREY, BLACK, WHITE = (255, 0, 0), (128, 128, 128), (0, 0, 0), (255, 255, 255)


def bmp24(width, height, pixel):
    stride = (width * 3 + 3) & ~3
    rows = b""
    for y in range(height - 1, -1, -1):
        row = b"".join(bytes((b, g, r)) for r, g, b in (pixel(x, y) for x in range(width)))
        rows += row + b"\0" * (stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(rows), 0, 0, 0, 0)
    return header, rows


def glyph(x, y):
    image, x = divmod(x, 9)
    if x in (0, 8) or y in (0, 8):
        return GREY
    if y == 4 and 2 <= x <= 6:
        return BLACK
    if image == 0 and x == 4 and 2 <= y <= 6:
        return BLACK
    return WHITE


def write_icon(name, inside, colour):
    """A 16 x 16 icon: colour(x, y) where inside(x, y), transparent elsewhere."""
    header, rows = bmp24(16, 16, lambda x, y: colour(x, y) if inside(x, y) else BLACK)
    # The icon's header counts both the colour and the mask rows.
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


def icon(name, up):
    def inside(x, y):
        # A triangle 9 wide and 5 high in the middle of the icon.
        row = y - 5 if up else 9 - y
        return 0 <= row <= 4 and abs(x - 7) <= row

    write_icon(name, inside, lambda x, y: GREY)


if __name__ == "__main__":
    header, rows = bmp24(18, 9, glyph)
    with open("treelist_glyphs.bmp", "wb") as f:
        f.write(b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 14 + len(header)))
        f.write(header + rows)
    icon("sort_up.ico", True)
    icon("sort_down.ico", False)
