#!/usr/bin/env python3
"""Writes the toolbar bitmaps of the UI fixtures (24-bit, bottom-up), 16 x 15
button images on the toolbar grey, each a filled square of its own colour:
toolbar.bmp, four images (red, green, blue, yellow) with a grey centre pixel
that must come out as the button face; tools8.bmp, eight plain squares for
the customisable toolbars."""
import struct

GREY = (192, 192, 192)
FOUR = [(255, 0, 0), (0, 128, 0), (0, 0, 255), (255, 255, 0)]
EIGHT = FOUR + [(255, 0, 255), (0, 255, 255), (128, 0, 0), (0, 0, 128)]


def write(name, colours, grey_centre):
    w, h = 16 * len(colours), 15

    def pixel(x, y):
        i, u = divmod(x, 16)
        if (not grey_centre or (u, y) != (8, 7)) and 3 <= u < 13 and 3 <= y < 12:
            return colours[i]
        return GREY

    stride = (w * 3 + 3) & ~3
    rows = b""
    for y in reversed(range(h)):
        row = b"".join(bytes((b, g, r)) for r, g, b in (pixel(x, y) for x in range(w)))
        rows += row + b"\0" * (stride - len(row))
    header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    with open(name, "wb") as f:
        f.write(struct.pack("<2sIHHI", b"BM", 14 + 40 + len(rows), 0, 0, 54) + header + rows)


write("toolbar.bmp", FOUR, True)
write("tools8.bmp", EIGHT, False)
