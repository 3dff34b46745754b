#!/usr/bin/env python3
"""Draws the study list's bitmaps (4 bits per pixel, white is the mask
colour): the node icons (28 x 16) and the status strip 3043 (six 14 x 14
images). Run once; the .bmp files are committed."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
PALETTE = [(0, 0, 0), (128, 0, 0), (0, 128, 0), (128, 128, 0), (0, 0, 128), (128, 0, 128),
           (0, 128, 128), (192, 192, 192), (128, 128, 128), (255, 0, 0), (0, 255, 0),
           (255, 255, 0), (0, 0, 255), (255, 0, 255), (0, 255, 255), (255, 255, 255)]
WHITE = 15

# Icon bitmaps: id -> (shape, colour index). Open icons are drawn filled.
ICONS = {
    3025: ("person", 4), 3024: ("person-open", 4), 3018: ("person", 2), 3019: ("person-open", 2),
    3027: ("person", 6), 3026: ("person-open", 6), 3023: ("person", 5), 3015: ("person-open", 5),
    3022: ("folder", 3), 3014: ("folder-open", 3), 3020: ("stack", 4), 3021: ("stack-open", 4),
    3016: ("frame", 0), 3017: ("frame-open", 0), 3032: ("frame-cross", 9), 3183: ("person", 1),
    3185: ("person-open", 1), 3194: ("page", 0), 3196: ("page-open", 0), 3198: ("page", 9),
    3203: ("person", 8), 3204: ("person-open", 8), 3214: ("page", 8), 3216: ("stack", 8),
    3296: ("frame", 8), 3297: ("stack-cross", 9), 3299: ("page-cross", 9), 3303: ("frame-tag", 9),
    3304: ("frame-tag", 1), 3375: ("note", 0), 3380: ("note-open", 0), 3378: ("note", 8),
    3539: ("key", 3),
}


def inside(shape, x, y):
    base = shape.split("-")[0]
    if base == "person":
        return (x - 14) ** 2 + (y - 4) ** 2 <= 9 or (7 <= y <= 14 and 9 <= x <= 19)
    if base == "folder":
        return (3 <= y <= 13 and 6 <= x <= 22) or (1 <= y <= 3 and 6 <= x <= 12)
    if base == "stack":
        return any(2 + k <= y <= 10 + k and 6 + 2 * k <= x <= 16 + 2 * k for k in range(3))
    if base == "frame":
        return 2 <= y <= 13 and 7 <= x <= 20
    if base == "page":
        return 1 <= y <= 14 and 8 <= x <= 19
    if base == "note":
        return 2 <= y <= 13 and 6 <= x <= 21 and not (y > 10 and x > 18)
    if base == "key":
        return (x - 9) ** 2 + (y - 7) ** 2 <= 9 or (6 <= y <= 8 and 11 <= x <= 21)
    return False


def icon_pixel(shape, colour, x, y):
    if not inside(shape, x, y):
        return WHITE
    edge = not all(inside(shape, x + dx, y + dy) for dx, dy in ((1, 0), (-1, 0), (0, 1), (0, -1)))
    if edge:
        return 0
    if "cross" in shape and abs((x - 7) - (y - 2)) <= 0:
        return 9
    if "tag" in shape and x >= 17 and y <= 5:
        return 11
    return colour if "open" in shape else 7 if colour == 0 else colour


def status_pixel(x, y):
    """Six 14 x 14 images: 0 ready, 1 busy, 2 failed, 3 missing, 4 tagged, 5 other."""
    image, x = divmod(x, 14)
    if not (2 <= x <= 11 and 2 <= y <= 11):
        return WHITE
    colour = [10, 11, 9, 8, 12, 6][image]
    return 0 if x in (2, 11) or y in (2, 11) else colour


def write_bmp(path, width, height, pixel):
    row_bytes = ((width + 1) // 2 + 3) & ~3
    rows = []
    for y in range(height - 1, -1, -1):  # bottom-up
        row = bytearray(row_bytes)
        for x in range(width):
            v = pixel(x, y)
            row[x // 2] |= v << 4 if x % 2 == 0 else v
        rows.append(bytes(row))
    pal = b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in PALETTE)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 4, 0, row_bytes * height, 2835, 2835, 16, 0)
    data = b"".join(rows)
    offset = 14 + len(info) + len(pal)
    head = struct.pack("<2sIHHI", b"BM", offset + len(data), 0, 0, offset)
    with open(path, "wb") as f:
        f.write(head + info + pal + data)


def main():
    out = os.path.join(HERE, "bitmaps")
    os.makedirs(out, exist_ok=True)
    for ident, (shape, colour) in ICONS.items():
        write_bmp(os.path.join(out, "%d.bmp" % ident), 28, 16,
                  lambda x, y, s=shape, c=colour: icon_pixel(s, c, x, y))
    write_bmp(os.path.join(out, "3043.bmp"), 84, 14, status_pixel)


if __name__ == "__main__":
    main()
