#!/usr/bin/python3
"""A scale ruler only where the pixel size is known.

The shipped text configuration draws a ruler along the view's right edge,
beside an image at zoom 1. On an angiographic image with Pixel Spacing its
white ticks stand right of the image; on the same image with only Imager
Pixel Spacing (not calibrated: the Length tool measures it in pixels) none
are drawn there. Each image itself equals DCMTK
dcm2pnm's rendering (zoom 1, within one grey level, corner texts aside).
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from reference_lines import settled_shot  # noqa: E402
from scenario import Failure  # noqa: E402

WHITE = 250
GAP = 8  # columns right of the image left out
BAND = 0.3  # the middle rows of the image compared: corner texts stay clear of them
BORDER = 8  # the window's frame at the screen's right edge
MIN_TICK_PIXELS = 10


def ruler_pixels(s):
    """White pixels right of the image, level with its middle."""
    x, y, w, h = s.tile
    shot = settled_shot(s).astype(np.int16)
    band = shot[y + int(h * BAND):y + h - int(h * BAND), x + w + GAP:shot.shape[1] - BORDER]
    return int(np.all(band >= WHITE, axis=2).sum())


def show(s, medium, name):
    path = os.path.join(s.media, medium, name)
    s.open_series(scenario.render(path, os.path.join(s.work, "uncalibrated_ruler-%s.pgm" % medium)))
    return ruler_pixels(s)


def body(s):
    calibrated = show(s, "xacal", "XA0001")
    print("XA image with Pixel Spacing: %d white ruler pixels right of it" % calibrated)
    if calibrated < MIN_TICK_PIXELS:
        raise Failure("no ruler beside the calibrated image (%d white pixels)" % calibrated)
    s.close()
    s.start(os.path.join(s.media, "xa"))
    uncalibrated = show(s, "xa", "XA0001")
    print("XA image, Imager Pixel Spacing only: %d white ruler pixels right of it" % uncalibrated)
    if uncalibrated:
        raise Failure("a ruler (%d white pixels) beside the uncalibrated image" % uncalibrated)


if __name__ == "__main__":
    scenario.main("uncalibrated_ruler", body, medium="xacal")
