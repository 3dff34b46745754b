#!/usr/bin/env python3
"""Draws the caption toolbar's five 16 x 16 icons: a square of its own colour
in a near-black frame (darker and grey copies keep the frame), transparent
around it. Run it in this folder."""
from make_treelist import write_icon

COLOURS = [(0, 128, 0), (0, 0, 192), (192, 128, 0), (128, 0, 128), (192, 0, 0)]


def inside(x, y):
    return 2 <= x <= 13 and 2 <= y <= 13


for i, c in enumerate(COLOURS, 1):
    write_icon("caption_%d.ico" % i, inside,
               lambda x, y, c=c: (1, 1, 1) if x in (2, 13) or y in (2, 13) else c)
