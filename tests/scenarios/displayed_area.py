#!/usr/bin/python3
"""A presentation state's displayed area, SCALE TO FIT, fills the view.

The suite's area medium holds one square image of AREA_SIDE pixels and a
dcmpsmk state whose displayed area is its first to its last pixel,
(1,1)-(AREA_SIDE,AREA_SIDE), SCALE TO FIT. Its series opens with the state
applied: the image is shown whole and square, fitted to the view (AREA_SIDE
pixels across, both corner pixels included), its zoom factor (the corner
text) the shown width over AREA_SIDE; DCMTK dcmp2pgm's rendering through
the state, scaled to that width, meets the screen in every row (a cut row
would not).
"""
import os
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from make_media import AREA_SIDE  # noqa: E402
from new_user_view import shown_zoom  # noqa: E402
from presentation_state import dcmp2pgm  # noqa: E402
from reference_lines import image_box, settled_shot  # noqa: E402
from scenario import Failure  # noqa: E402

SIDE_TOLERANCE = 1  # screen pixels: the fit zoom's rounding
ZOOM_DECIMALS = 0.005  # the corner text's rounding of the zoom
ROW_TOLERANCE = 8.0  # grey levels: a row's mean against the scaled reference


def body(s):
    folder = os.path.join(s.media, "area")
    reference = dcmp2pgm(os.path.join(folder, "IM0001"), os.path.join(folder, "PS0001"),
                         os.path.join(s.work, "displayed_area.pgm"))
    if reference.shape != (AREA_SIDE, AREA_SIDE):
        raise Failure("dcmp2pgm renders the area %s, not %d pixels square"
                      % (reference.shape, AREA_SIDE))
    patient = s.list.wait_patient(scenario.START_SECONDS)
    s.mark()
    s.list.open_first_series(patient, scenario.START_SECONDS)
    zoom = shown_zoom(s)
    shot = settled_shot(s)
    box = image_box(shot, 0, halves=1)
    if box is None:
        raise Failure("no image found on the screen")
    left, _, w, _ = box  # the rows' search starts below the toolbars: the width is whole
    # The reference at the shown width, placed where it best meets the
    # screen: with the whole area shown every row of it is on the screen.
    scaled = np.array(Image.fromarray(reference).resize((w, w), Image.BILINEAR)).astype(np.int16)
    grey = np.array(Image.fromarray(shot).convert("L")).astype(np.int16)
    columns = grey[:, left:left + w]
    tops = range(0, grey.shape[0] - w + 1)
    means = [float(np.abs(columns[t:t + w] - scaled).mean()) for t in tops]
    top = tops[int(np.argmin(means))]
    rows = np.abs(columns[top:top + w] - scaled).mean(axis=1)
    print("displayed area (1,1)-(%d,%d) SCALE TO FIT: zoom %.2f, shown %d pixels wide at "
          "(%d,%d); against dcmp2pgm -p scaled to it: mean difference %.3f, worst row %.3f"
          % (AREA_SIDE, AREA_SIDE, zoom, w, left, top, min(means), rows.max()))
    if abs(zoom * AREA_SIDE - w) > ZOOM_DECIMALS * AREA_SIDE + SIDE_TOLERANCE:
        raise Failure("zoom %.2f shows %d pixels as %d" % (zoom, AREA_SIDE, w))
    if rows.max() > ROW_TOLERANCE:
        cut = np.nonzero(rows > ROW_TOLERANCE)[0]
        raise Failure("rows %s of the %d-pixel picture are not on the screen (differences up to "
                      "%.1f): the view cuts the area" % (cut.tolist(), w, rows.max()))

if __name__ == "__main__":
    scenario.main("displayed_area", body, medium="area")
