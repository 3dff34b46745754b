#!/usr/bin/env python3
"""Draws bitmap 6414, the icons of the viewer's context menus: twenty
16 x 15 pictures side by side on magenta (the mask colour), 24 bits per
pixel. Run once; the .bmp file is committed."""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
W, H = 16, 15
MASK = (255, 0, 255)
BLACK, GREY, WHITE = (0, 0, 0), (128, 128, 128), (255, 255, 255)
BLUE, NAVY, GREEN, RED, YELLOW = (0, 90, 200), (0, 0, 128), (0, 150, 0), (200, 0, 0), (230, 200, 0)


def box(p, x0, y0, x1, y1, c):
    for y in range(y0, y1 + 1):
        for x in range(x0, x1 + 1):
            p[y][x] = c


def frame(p, x0, y0, x1, y1, c):
    for x in range(x0, x1 + 1):
        p[y0][x] = p[y1][x] = c
    for y in range(y0, y1 + 1):
        p[y][x0] = p[y][x1] = c


def window(p, c, title):
    frame(p, 1, 2, 14, 13, c)
    box(p, 2, 3, 13, 4, title)
    box(p, 2, 5, 13, 12, WHITE)


def grid(p, cols, rows):
    frame(p, 1, 2, 14, 13, BLACK)
    box(p, 2, 3, 13, 12, WHITE)
    for i in range(1, cols):
        x = 1 + 13 * i // cols
        for y in range(2, 14):
            p[y][x] = BLACK
    for j in range(1, rows):
        y = 2 + 11 * j // rows
        for x in range(1, 15):
            p[y][x] = BLACK


def person(p, c):
    for y in range(H):
        for x in range(W):
            if (x - 8) ** 2 + (y - 4) ** 2 <= 8 or (8 <= y <= 14 and 3 <= x <= 12):
                p[y][x] = c


def draw(n):
    p = [[MASK] * W for _ in range(H)]
    if n == 0:  # a series shown in a window
        window(p, NAVY, BLUE)
    elif n == 1:  # a series without a window
        window(p, GREY, GREY)
    elif n == 2:  # the navigation tree
        box(p, 1, 1, 5, 4, BLUE)
        for y in range(5, 13):
            p[y][3] = BLACK
        for x in range(4, 8):
            p[7][x] = p[12][x] = BLACK
        box(p, 8, 5, 14, 9, GREEN)
        box(p, 8, 10, 14, 14, GREEN)
    elif n == 3:  # a presentation state
        frame(p, 2, 1, 13, 13, BLACK)
        box(p, 3, 2, 12, 12, WHITE)
        for i in range(4, 12):
            p[i][i] = RED
    elif n == 4:  # copy
        frame(p, 1, 1, 9, 10, BLACK)
        box(p, 2, 2, 8, 9, WHITE)
        frame(p, 6, 4, 14, 13, BLACK)
        box(p, 7, 5, 13, 12, WHITE)
    elif n == 5:  # pseudo-colour
        for i, c in enumerate([RED, (230, 120, 0), YELLOW, GREEN, BLUE, NAVY]):
            box(p, 2 + 2 * i, 2, 3 + 2 * i, 12, c)
    elif n == 6:  # a study
        box(p, 1, 3, 14, 13, YELLOW)
        box(p, 1, 1, 6, 3, YELLOW)
        frame(p, 1, 3, 14, 13, (150, 120, 0))
    elif n == 7:  # a study holding series
        box(p, 1, 3, 14, 13, YELLOW)
        box(p, 1, 1, 6, 3, YELLOW)
        box(p, 4, 6, 11, 11, BLUE)
    elif n == 8:  # a patient
        person(p, BLUE)
    elif n == 9:  # window/level
        for x in range(2, 14):
            box(p, x, 12 - (x - 2), x, 12, (x * 18, x * 18, x * 18))
    elif n == 10:  # text information
        for y in (3, 6, 9, 12):
            box(p, 2, y, 13 if y != 12 else 9, y, BLACK)
    elif n == 11:  # the localizer
        frame(p, 1, 1, 14, 13, BLACK)
        box(p, 2, 2, 13, 12, GREY)
        for x in range(2, 14):
            p[7][x] = YELLOW
    elif n in (12, 13, 14, 15, 16):  # tile layouts
        cols, rows = {12: (1, 1), 13: (2, 1), 14: (1, 2), 15: (3, 1), 16: (1, 3)}[n]
        grid(p, cols, rows)
    elif n == 17:  # a layout of one's own: the grid picker
        grid(p, 3, 3)
        box(p, 2, 3, 5, 5, BLUE)
    elif n == 18:  # the automatic layout
        grid(p, 2, 2)
        box(p, 6, 6, 9, 9, RED)
    elif n == 19:  # a screen
        frame(p, 1, 1, 14, 10, BLACK)
        box(p, 2, 2, 13, 9, BLUE)
        box(p, 6, 11, 9, 12, GREY)
        box(p, 3, 13, 12, 13, GREY)
    return p


def main():
    count = 20
    pictures = [draw(n) for n in range(count)]
    width = W * count
    stride = (width * 3 + 3) & ~3
    rows = b""
    for y in reversed(range(H)):  # bottom-up
        line = b"".join(bytes((b, g, r)) for n in range(count) for (r, g, b) in pictures[n][y])
        rows += line + b"\0" * (stride - len(line))
    header = struct.pack("<IiiHHIIiiII", 40, width, H, 1, 24, 0, len(rows), 2835, 2835, 0, 0)
    data = b"BM" + struct.pack("<IHHI", 14 + len(header) + len(rows), 0, 0, 54) + header + rows
    with open(os.path.join(HERE, "bitmaps", "6414.bmp"), "wb") as f:
        f.write(data)


if __name__ == "__main__":
    main()
