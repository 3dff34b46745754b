#!/usr/bin/python3
"""A MONOCHROME1 image is shown with its own polarity: high values dark.

The suite's CR radiograph (MONOCHROME1, a window of its own) opened at zoom
1: the tile equals DCMTK dcm2pnm's rendering in the file's window (+Wi 1),
which applies the photometric interpretation, within one grey level, the
corner texts aside; and it is not the uninverted picture. Window > Inverse
Display then shows the negative of that rendering (the user's inversion
comes after the image's own polarity), and again the rendering itself;
Window > Full Range shows dcm2pnm's min-max window (+Wm), still inverted.
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from scenario import Failure  # noqa: E402


def body(s):
    image = os.path.join(s.media, "mono1", "CR0001")
    shown = scenario.render(image, os.path.join(s.work, "monochrome1.pgm"))
    negative = (255 - shown.astype(np.int16)).astype(np.uint8)
    try:
        s.open_series(shown)
    except Failure:
        screen = scenario.xscreen.screenshot(s.display)
        if scenario.xscreen.find_subimage(screen, negative, scenario.xscreen.corner_free_mask(
                negative.shape), scenario.LEVEL_TOLERANCE):
            raise Failure("the image is shown uninverted, as a MONOCHROME2 image")
        raise
    print("opened: tile equal to dcm2pnm +Wi 1 (max difference %d); the uninverted picture "
          "differs by %.1f grey levels on average"
          % (s.tile_difference(shown), np.abs(shown.astype(float) - negative).mean()))
    if s.tile_matches(negative):
        raise Failure("the tile equals the uninverted picture too")
    s.choose("Window", "Inverse Display")
    s.wait_tile(negative, "the negative after Inverse Display")
    print("Inverse Display: the negative of dcm2pnm +Wi 1 (max difference %d)"
          % s.tile_difference(negative))
    s.choose("Window", "Inverse Display")
    s.wait_tile(shown, "dcm2pnm's rendering after Inverse Display again")
    print("Inverse Display again: dcm2pnm +Wi 1 (max difference %d)" % s.tile_difference(shown))
    full = scenario.render(image, os.path.join(s.work, "monochrome1-full.pgm"),
                           options=["--min-max-window"])
    s.choose("Window", "Full Range")
    s.wait_tile(full, "dcm2pnm's min-max window after Full Range")
    print("Full Range: dcm2pnm +Wm (max difference %d)" % s.tile_difference(full))


if __name__ == "__main__":
    scenario.main("monochrome1", body, medium="mono1")
