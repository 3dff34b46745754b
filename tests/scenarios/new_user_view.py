#!/usr/bin/python3
"""What a new user gets from the program's own settings (no site file, a
fresh user store) on a CT image.

1. The series opens fitted to its window. With Mouse > Zoom, a drag of
   ZOOM_DRAG pixels down zooms by e^(0.05 x ZOOM_DRAG / 4) (the shipped
   acceleration 1: four pixels a step), read from the zoom factor the corner
   text shows before and after.
2. Image > Reset Image shows the image as it first opened: the view equals
   the view as the series opened it, pixel for pixel.
3. At zoom 1, a rectangle and an ellipse measured with the toolbar's
   statistics button are labelled with minimum, maximum, mean, standard
   deviation and area (the shipped order), equal to numpy's
   (region_statistics.py's check).
"""
import math
import os
import re
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from corner_texts import read_texts  # noqa: E402
from reference_lines import settled_shot  # noqa: E402
from region_statistics import measure_shapes  # noqa: E402
from scenario import Failure, poll, xscreen  # noqa: E402

ZOOM_DRAG = 160  # pixels down
PIXELS_PER_STEP = 4  # acceleration 1
ZOOM_PER_STEP = 0.05
SHOWN_ZOOM = re.compile(r"Zoom (\d+\.\d\d)$")
STATUS_ROWS = 40  # the status bar's rows at the bottom of the screen


def shown_zoom(s, unlike=None):
    """The zoom factor of the next text trace whose zoom is not unlike."""
    found = []

    def accept(items):
        for item in items:
            for line in item[5]:
                m = SHOWN_ZOOM.match(line.strip())
                if m and float(m.group(1)) != unlike:
                    found[:] = [float(m.group(1))]
                    return True
        return False
    read_texts(s, accept)
    return found[0]


def view_area(s):
    """The screen between the toolbars and the status bar, once settled."""
    return settled_shot(s)[xscreen.TOOLBAR_ROWS:-STATUS_ROWS].astype(np.int16)


def body(s):
    path = os.path.join(s.media, "ct", "IM0001")
    native = scenario.render(path, os.path.join(s.work, "new_user_view.pgm"))
    patient = s.list.wait_patient(scenario.START_SECONDS)
    s.mark()
    s.list.open_first_series(patient, scenario.START_SECONDS)
    opened_zoom = shown_zoom(s)
    # The first image is drawn while the others are read; the study list
    # gives way after them.
    poll("the study list giving way to the series", scenario.STEP_SECONDS,
         lambda: xscreen.window_rect(s.display, xscreen.STUDY_LIST_TITLE) is None, 0.05)
    opened = view_area(s)
    height, width = opened.shape[:2]
    s.tile = (0, xscreen.TOOLBAR_ROWS, width, height)
    cx, cy = s.tile_centre()

    # 1. A calm zoom drag.
    s.choose("Mouse", "Zoom")
    s.mark()
    s.drag((cx, cy), (cx, cy + ZOOM_DRAG))
    zoomed = shown_zoom(s, opened_zoom)
    steps = math.trunc(ZOOM_DRAG / PIXELS_PER_STEP + 0.5)
    expected = opened_zoom * math.exp(ZOOM_PER_STEP * steps)
    print("zoom drag of %d px: zoom %.2f -> %.2f (expected %.2f: %d steps of e^%.2f)"
          % (ZOOM_DRAG, opened_zoom, zoomed, expected, steps, ZOOM_PER_STEP))
    # The opening zoom is shown to two decimals.
    if abs(zoomed - expected) > 0.006 * expected + 0.01:
        raise Failure("a %d px zoom drag took zoom %.2f to %.2f, not %.2f"
                      % (ZOOM_DRAG, opened_zoom, zoomed, expected))

    # 2. Reset Image: as it first opened.
    s.mark()
    s.choose("Image", "Reset Image")
    shown_zoom(s, zoomed)
    after = view_area(s)
    diff = np.abs(after - opened).max(axis=2)
    if diff.max() != 0:
        ys, xs = np.nonzero(diff)
        raise Failure("after Reset Image %d pixels of the view differ from the view as it "
                      "opened (by up to %d, within x %d..%d y %d..%d)"
                      % (ys.size, diff.max(), xs.min(), xs.max(), ys.min() + s.tile[1],
                         ys.max() + s.tile[1]))
    print("Reset Image: the view equals the view as the series opened (%dx%d, max difference 0)"
          % (width, height))

    # 3. The statistics lines a new user sees.
    s.show_native(native)
    measure_shapes(s, path)


if __name__ == "__main__":
    scenario.main("new_user_view", body)
