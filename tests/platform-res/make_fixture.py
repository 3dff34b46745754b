#!/usr/bin/python3
"""Draws the pictures of the resource test fixture into tests/data/platform-res:
bitmaps of several depths, a toolbar strip, an icon of three sizes and a
cursor, each pixel from a formula that tests/platform-res/pictures.h repeats.

Run: /usr/bin/python3 tests/platform-res/make_fixture.py
(only when the pictures are meant to change).
"""
import os
import struct

OUT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "data", "platform-res")


# --- the formulas (pictures.h holds the same) ---------------------------------
def palette16(i):
    return (i * 16, 255 - i * 16, (i * 37) % 256)


def index8(x, y):
    return (x + 2 * y) % 16


def mono_palette():
    return [(0, 0, 128), (255, 255, 0)]


def index1(x, y):
    return (x ^ y) & 1


def rgb24(x, y):
    return (x * 20 % 256, y * 30 % 256, (x + y) * 7 % 256)


def rgb32(x, y):
    return (x * 9 % 256, y * 11 % 256, 200)


# Icons and cursors: the top-left corner transparent (AND 1, XOR black).
def icon_transparent(x, y, w):
    return x + y < w // 4


def icon_palette(i):
    return (0, 0, 0) if i == 0 else palette16(i)


def icon_index(x, y, w):
    return 0 if icon_transparent(x, y, w) else 1 + (x * 3 + y) % 15


def icon_rgb(x, y, w, h):
    if icon_transparent(x, y, w):
        return (0, 0, 0)
    return (x * 255 // (w - 1), y * 255 // (h - 1), 128)


def cursor_index(x, y, w):
    return 0 if icon_transparent(x, y, w) else (x + y) & 1


def toolbar_index(x, y):
    return (x // 16 * 5 + (y // 5)) % 16


# --- writers ------------------------------------------------------------------
def stride(width, bits):
    return (width * bits + 31) // 32 * 4


def pack_rows(width, height, bits, pixel, top_down=False):
    """Rows in file order (bottom-up unless top_down), each padded."""
    out = b""
    order = range(height) if top_down else range(height - 1, -1, -1)
    for y in order:
        row = bytearray()
        if bits == 1 or bits == 4:
            per = 8 // bits
            for x0 in range(0, width, per):
                v = 0
                for k in range(per):
                    x = x0 + k
                    v = (v << bits) | (pixel(x, y) if x < width else 0)
                row.append(v)
        elif bits == 8:
            row.extend(pixel(x, y) for x in range(width))
        elif bits == 24:
            for x in range(width):
                r, g, b = pixel(x, y)
                row.extend((b, g, r))
        elif bits == 32:
            for x in range(width):
                r, g, b, *a = pixel(x, y)
                row.extend((b, g, r, a[0] if a else 0))
        row.extend(b"\0" * (stride(width, bits) - len(row)))
        out += bytes(row)
    return out


def info_header(width, height, bits, colours):
    return struct.pack("<IiiHHIIiiII", 40, width, height, 1, bits, 0, 0, 2835, 2835,
                       colours, 0)


def table(colours):
    return b"".join(struct.pack("<BBBB", b, g, r, 0) for r, g, b in colours)


def write(name, data):
    with open(os.path.join(OUT, name), "wb") as f:
        f.write(data)


def bmp(name, width, height, bits, pixel, colours=(), top_down=False):
    head = info_header(width, -height if top_down else height, bits, len(colours))
    head += table(colours)
    pixels = pack_rows(width, height, bits, pixel, top_down)
    write(name, b"BM" + struct.pack("<IHHI", 14 + len(head) + len(pixels), 0, 0, 14 + len(head))
          + head + pixels)


def icon_image(width, height, bits, hot=None):
    """One picture of an .ico/.cur: header with doubled height, colours,
    the XOR rows and the AND mask rows."""
    if bits > 1 and bits <= 8:
        colours = [icon_palette(i) for i in range(16)]
        pixel = lambda x, y: icon_index(x, y, width)  # noqa: E731
    elif bits == 1:
        colours = [(0, 0, 0), (255, 255, 255)]
        pixel = lambda x, y: cursor_index(x, y, width)  # noqa: E731
    else:
        colours = []

        def pixel(x, y):
            r, g, b = icon_rgb(x, y, width, height)
            return (r, g, b, 0 if icon_transparent(x, y, width) else 255)
    head = info_header(width, height * 2, bits, len(colours) if bits <= 8 else 0) + \
        table(colours)
    xor = pack_rows(width, height, bits, pixel)
    mask = pack_rows(width, height, 1, lambda x, y: 1 if icon_transparent(x, y, width) else 0)
    return head + xor + mask


def icon_file(name, kind, pictures):
    """pictures: (width, height, bits, hotspot or None)."""
    images = [icon_image(w, h, b) for w, h, b, _ in pictures]
    out = struct.pack("<HHH", 0, kind, len(pictures))
    offset = 6 + 16 * len(pictures)
    for (w, h, b, hot), img in zip(pictures, images):
        colours = 16 if b == 4 else (2 if b == 1 else 0)
        a, c = hot if hot else (1, b)
        out += struct.pack("<BBBBHHII", w % 256, h % 256, colours, 0, a, c, len(img), offset)
        offset += len(img)
    write(name, out + b"".join(images))


def main():
    os.makedirs(OUT, exist_ok=True)
    bmp("bitmap1.bmp", 19, 5, 1, index1, mono_palette())
    bmp("bitmap8.bmp", 13, 7, 8, index8, [palette16(i) for i in range(16)])
    bmp("bitmap24.bmp", 10, 6, 24, rgb24, top_down=True)
    bmp("bitmap32.bmp", 5, 4, 32, rgb32)
    bmp("toolbar.bmp", 48, 15, 4, toolbar_index, [palette16(i) for i in range(16)])
    icon_file("icon.ico", 1, [(16, 16, 4, None), (32, 32, 8, None), (48, 48, 32, None)])
    icon_file("cursor.cur", 2, [(32, 32, 1, (5, 9))])


if __name__ == "__main__":
    main()
