#!/usr/bin/python3
"""Overlay planes and fine regions drawn and measured.

An image of square pixels carries two overlay planes: a checkerboard over
the whole image (as many runs as half its pixels) and, on the other squares
of one area, bars two pixels wide. At zoom 1 the tile shows each
set bit of each plane in that plane's own colour, the two colours differ,
and every other pixel shows the image's grey: compared pixel by pixel with
numpy's bits of the planes (pydicom's overlay_array). A rectangle two pixels
wide (half as many runs as pixels) has region statistics, its area equal to
its pixels' (not "---").
"""
import os
import sys

import numpy as np
import pydicom

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_media  # noqa: E402
import marked  # noqa: E402
import scenario  # noqa: E402
from scenario import Failure  # noqa: E402

RECTANGLE, STATISTICS = 38038, 38004
CONFIG = {"MEASURE": {"Area": 1}}
NARROW = (2, 100)  # the thin rectangle's columns and rows, from marker (50, 50)
AREA_STEP = 0.05


def overlays(s, ds):
    planes = [ds.overlay_array(group).astype(bool) for group in make_media.OVERLAY_GROUPS]
    x0, y0, w, h = s.tile
    if (w, h) != (ds.Columns, ds.Rows) or s.markers[(50, 50)] != (x0 + 50, y0 + 50):
        raise Failure("the tile %s is not the image at zoom 1" % (s.tile,))
    shot = marked.settled(s, s.tile).astype(np.int16)
    grey, is_grey = marked.grey_of(shot)
    colours = []
    for k, bits in enumerate(planes):
        found = {tuple(c) for c in shot[bits]}
        if len(found) != 1:
            raise Failure("plane %d's %d set bits show %d colours: %s" % (
                k, bits.sum(), len(found), sorted(found)[:4]))
        colour = found.pop()
        if len(set(colour)) == 1:
            raise Failure("plane %d drawn grey %s" % (k, colour))
        colours.append(colour)
        print("overlay plane %d (group %04x): %d set bits, all shown %s" % (
            k, make_media.OVERLAY_GROUPS[k], bits.sum(), colour))
    if colours[0] == colours[1]:
        raise Failure("both planes drawn in %s" % (colours[0],))
    image = ds.pixel_array.astype(np.int16)  # the window shows each value as its grey
    clear = ~(planes[0] | planes[1])
    wrong = clear & (~is_grey | (np.abs(grey - image) > marked.GREY_TOLERANCE))
    if wrong.any():
        ys, xs = np.nonzero(wrong)
        raise Failure("%d pixels without a set bit are not the image's grey (first at "
                      "column %d row %d)" % (wrong.sum(), xs[0], ys[0]))
    print("the other %d pixels: the image's grey" % clear.sum())


def narrow_region(s, ds):
    x, y = s.markers[(50, 50)]
    marked.tool(s, RECTANGLE)
    s.drag((x, y), (x + NARROW[0], y + NARROW[1]), hold=0.1, steps=5)
    s.move_to_tile()
    texts = marked.labels_of(s, lambda: s.click_button(STATISTICS))
    exact = NARROW[0] * NARROW[1] * float(ds.PixelSpacing[0]) * float(ds.PixelSpacing[1])
    numbers = [float(v) for v in marked.NUMBER.findall(texts[-1])]
    print("a %d x %d pixel rectangle's statistics: %r, exact area %.1f" % (
        NARROW[0], NARROW[1], texts[-1], exact))
    if not numbers or abs(numbers[-1] - exact) > AREA_STEP:
        raise Failure("the narrow region's statistics %r, not the area %.1f" % (texts[-1], exact))


def body(s):
    ds = pydicom.dcmread(os.path.join(s.media, "overlays", "IM0001"))
    marked.open_marked(s)
    overlays(s, ds)
    narrow_region(s, ds)


if __name__ == "__main__":
    scenario.main("overlays", body, medium="overlays", config=CONFIG)
