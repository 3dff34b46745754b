#!/usr/bin/python3
"""Zoom is undone by Fit to Window and by Reset Image.

A CT image at zoom 1 (the tile equal to DCMTK dcm2pnm's rendering); Window >
Fit to Window shows it fitted; with Mouse > Zoom a left drag zooms; Fit to
Window brings back the very same fitted picture; a drag again, then Image >
Reset Image brings back the image as the series opened it: fitted, the same
picture again (within one grey level).
"""
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from scenario import Failure, poll, xscreen  # noqa: E402

ZOOM_DRAG = 120  # pixels down: zooms in
VIEW_MARGIN = (600, 380)  # half the view area compared, around the tile's centre


def body(s):
    image = os.path.join(s.media, "ct", "IM0001")
    native = scenario.render(image, os.path.join(s.work, "zoom.pgm"))
    s.open_series(native)
    cx, cy = s.tile_centre()
    view = (cx - VIEW_MARGIN[0], cy - VIEW_MARGIN[1], 2 * VIEW_MARGIN[0], 2 * VIEW_MARGIN[1])

    def grab_view():
        return xscreen.grab(s.display, view).astype(np.int16)

    def settled():
        """The view once two grabs 50 ms apart agree."""
        last = [grab_view()]

        def probe():
            now = grab_view()
            same = np.array_equal(now, last[0])
            last[0] = now
            return same
        poll("the view to settle", scenario.STEP_SECONDS, probe, 0.05)
        return last[0]

    def zoom():
        before = settled()
        s.drag((cx, cy), (cx, cy + ZOOM_DRAG))
        after = settled()
        if np.array_equal(before, after):
            raise Failure("the zoom drag changed nothing")

    s.choose("Window", "Fit to Window")
    poll("a fitted picture", scenario.STEP_SECONDS, lambda: not s.tile_matches(native), 0.05)
    fitted = settled()
    s.choose("Mouse", "Zoom")
    zoom()
    s.choose("Window", "Fit to Window")
    poll("the fitted picture again", scenario.STEP_SECONDS,
         lambda: np.abs(grab_view() - fitted).max() <= scenario.LEVEL_TOLERANCE, 0.05)
    print("zoomed, then Fit to Window: the first fitted picture again (max difference %d)"
          % np.abs(grab_view() - fitted).max())
    zoom()
    s.choose("Image", "Reset Image")
    poll("the fitted picture after Reset Image", scenario.STEP_SECONDS,
         lambda: np.abs(grab_view() - fitted).max() <= scenario.LEVEL_TOLERANCE, 0.05)
    print("zoomed, then Reset Image: the fitted picture the series opened with (max difference "
          "%d)" % np.abs(grab_view() - fitted).max())


if __name__ == "__main__":
    scenario.main("zoom", body)
