#!/usr/bin/env python3
"""Draws the display modes' cursors (32 x 32, 1 bit): 6029 window/level (a
half-filled disc), 6293 stack (three stacked sheets), 6000 roaming (a
four-way arrow). The zoom mode shares the magnifier's 6001. Run once; the
.cur files are committed. The .cur writer is the annotation cursors' one."""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    "grext_cursors", os.path.join(HERE, "..", "GRextRes", "make_cursors.py"))
_grext = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_grext)

CENTRE = 15


def contrast(x, y):
    """A disc, its left half black and its right half white, black rim."""
    d2 = (x - CENTRE) ** 2 + (y - CENTRE) ** 2
    if d2 > 12 ** 2:
        return "white" if d2 <= 13 ** 2 else None
    if d2 >= 11 ** 2:
        return "black"
    return "black" if x <= CENTRE else "white"


def sheets(x, y):
    """Three sheets, each 14 x 14, offset by 5 pixels down and right."""
    for k in (2, 1, 0):  # front sheet last wins
        left, top = 6 + 5 * k, 6 + 5 * k
        if left <= x < left + 14 and top <= y < top + 14:
            edge = x in (left, left + 13) or y in (top, top + 13)
            return "black" if edge else "white"
    return None


def four_way(x, y):
    return _grext.grip(x, y)


def main():
    for name, shape in (("window_level", contrast), ("stack", sheets),
                        ("roaming", four_way)):
        with open(os.path.join(HERE, "cursors", name + ".cur"), "wb") as f:
            f.write(_grext.cursor(shape, (CENTRE, CENTRE)))


if __name__ == "__main__":
    main()
