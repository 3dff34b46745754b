#!/usr/bin/python3
"""Keyboard paging and the wheel in a series window.

On a CT series of six images (a marker square at its own place in each):
Page Down, Page Up, the four arrows, Home, End and the wheel both ways,
pressed through XTest with the pointer over the tile, each leave the tile
equal to DCMTK dcm2pnm's rendering of the image the key should show (within
one grey level, the corner texts aside).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from scenario import WHEEL_DOWN, WHEEL_UP  # noqa: E402

SLICES = 6
# (what is pressed, the image then shown: 0-based)
STEPS = [("Next", 1), ("Next", 2), ("Prior", 1), ("Down", 2), ("Up", 1), ("Right", 2),
         ("Left", 1), ("End", SLICES - 1), ("Home", 0), (WHEEL_DOWN, 1), (WHEEL_DOWN, 2),
         (WHEEL_UP, 1), ("Prior", 0)]


def body(s):
    ct = os.path.join(s.media, "ct")
    refs = [scenario.render(os.path.join(ct, "IM%04d" % (k + 1)),
                            os.path.join(s.work, "paging-%d.pgm" % k)) for k in range(SLICES)]
    s.open_series(refs[0])
    for pressed, expected in STEPS:
        if isinstance(pressed, int):
            s.wheel(pressed)
            what = "wheel %s" % ("down" if pressed == WHEEL_DOWN else "up")
        else:
            s.key(pressed)
            what = pressed
        s.wait_tile(refs[expected], "image %d after %s" % (expected + 1, what))
        print("%-10s -> image %d: equal to dcm2pnm (max difference %d)"
              % (what, expected + 1, s.tile_difference(refs[expected])))


if __name__ == "__main__":
    scenario.main("paging", body)
