#!/usr/bin/env python3
"""Reads an xwd dump of a window on standard input, decodes its pixels with
Pillow and compares them with a PNG; exit status 0 when they are equal (at a
16-bit depth, equal in the bits the display keeps)."""
import struct
import sys

from PIL import Image

HEADER_FIELDS = 25  # CARD32 fields, big-endian
XWD_COLOR_SIZE = 12
LSB_FIRST = 0


def decode(data):
    fields = struct.unpack(">%dI" % HEADER_FIELDS, data[: HEADER_FIELDS * 4])
    header_size = fields[0]
    width, height = fields[4], fields[5]
    byte_order = fields[7]
    bits_per_pixel, bytes_per_line = fields[11], fields[12]
    ncolors = fields[19]
    start = header_size + ncolors * XWD_COLOR_SIZE
    pixels = data[start : start + bytes_per_line * height]
    if len(pixels) < bytes_per_line * height:
        sys.exit("xwd_equals: truncated dump")
    if byte_order != LSB_FIRST:
        sys.exit("xwd_equals: only least-significant-byte-first dumps are read")
    if bits_per_pixel == 32:
        raw = "BGRX"
    elif bits_per_pixel == 16:
        raw = "BGR;16"
    else:
        sys.exit("xwd_equals: %d bits per pixel" % bits_per_pixel)
    img = Image.frombuffer("RGB", (width, height), pixels, "raw", raw, bytes_per_line, 1)
    return img, bits_per_pixel


def main():
    shot, bpp = decode(sys.stdin.buffer.read())
    want = Image.open(sys.argv[1]).convert("RGB")
    if shot.size != want.size:
        print("xwd_equals: size %s, want %s" % (shot.size, want.size))
        return 1
    keep = (3, 2, 3) if bpp == 16 else (0, 0, 0)
    a, b = shot.getdata(), want.getdata()
    for i, (p, q) in enumerate(zip(a, b)):
        if any((x >> k) != (y >> k) for x, y, k in zip(p, q, keep)):
            print("xwd_equals: pixel %d: %s, want %s" % (i, p, q))
            return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
