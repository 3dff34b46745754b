#!/usr/bin/env python3
"""Draws the magnifying glass's class cursor 6001 (32 x 32, 1 bit): a lens
with a handle, the hot spot in the lens. Run once; the .cur file is
committed. The .cur writer is the annotation cursors' one."""
import importlib.util
import os

HERE = os.path.dirname(os.path.abspath(__file__))
_spec = importlib.util.spec_from_file_location(
    "grext_cursors", os.path.join(HERE, "..", "GRextRes", "make_cursors.py"))
_grext = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(_grext)

CENTRE = 11
RADIUS = 9


def lens(x, y):
    """A ring of black inside white, and a black handle toward the corner."""
    d2 = (x - CENTRE) ** 2 + (y - CENTRE) ** 2
    if (RADIUS - 1) ** 2 <= d2 <= (RADIUS + 1) ** 2:
        return "black"
    if RADIUS ** 2 < d2 <= (RADIUS + 2) ** 2 or (RADIUS - 2) ** 2 <= d2 < (RADIUS - 1) ** 2:
        return "white"
    along = x + y
    if abs(x - y) <= 1 and 2 * CENTRE + 13 <= along <= 58:
        return "black"
    if abs(x - y) == 2 and 2 * CENTRE + 13 <= along <= 59:
        return "white"
    return None


def main():
    with open(os.path.join(HERE, "cursors", "magnifier.cur"), "wb") as f:
        f.write(_grext.cursor(lens, (CENTRE, CENTRE)))


if __name__ == "__main__":
    main()
