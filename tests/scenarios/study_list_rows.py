#!/usr/bin/python3
"""The study list shows its rows: the patient pane, at the window's first
size, holds more than a few patients, and a series expanded with its box
shows its image rows at once (they used to stay undrawn until the list
scrolled).

The medium has more patients than the pane shows at its old height; the
patient rows shown are counted by their glyphs. The first patient's series
is expanded by a click on its box; its image rows are counted by their
glyphs and must be as many as the DICOMDIR (read by pydicom) lists IMAGE
records under that series."""
import os

import numpy as np
import pydicom

import scenario
import xscreen
from xscreen import Failure, poll

MIN_PATIENT_ROWS = 8  # the pane used to show four
EXPAND_BOX_BEFORE_ICON = 15  # from a series glyph's left edge to its row's box
IMAGE_ICON = (192, 192, 192)  # the face of an image row's glyph
IMAGE_ICON_COLUMNS = (18, 50)  # where image glyphs lie, from the series glyph's left edge
MIN_ICON_PIXELS = 6  # of a glyph's row
ICON_ROWS = 4  # a band shorter than this is no glyph


def bands(mask):
    """The runs of true rows of a per-row mask, as (first, last)."""
    out, start = [], None
    for y, on in enumerate(list(mask) + [False]):
        if on and start is None:
            start = y
        elif not on and start is not None:
            out.append((start, y - 1))
            start = None
    return out


def images_per_series(folder):
    """The number of IMAGE records under each SERIES record of the DICOMDIR."""
    counts = []
    for record in pydicom.dcmread(os.path.join(folder, "DICOMDIR")).DirectoryRecordSequence:
        kind = record.DirectoryRecordType
        if kind == "SERIES":
            counts.append(0)
        elif kind == "IMAGE" and counts:
            counts[-1] += 1
    return counts


def patient_rows(s):
    area, _, _ = s.list.lists()
    glyph = np.all(area == np.array(xscreen.PATIENT_ICON, dtype=area.dtype), axis=2)
    return len([b for b in bands(glyph.any(axis=1)) if b[1] - b[0] + 1 >= ICON_ROWS])


def image_rows(s, series):
    area, x, top = s.list.lists()
    sx, sy = series
    left, right = sx - x + IMAGE_ICON_COLUMNS[0], sx - x + IMAGE_ICON_COLUMNS[1]
    below = area[sy - top + ICON_ROWS * 2:, left:right]
    face = np.all(below == np.array(IMAGE_ICON, dtype=area.dtype), axis=2)
    rows = face.sum(axis=1) >= MIN_ICON_PIXELS
    return len([b for b in bands(rows) if b[1] - b[0] + 1 >= ICON_ROWS])


def body(s):
    folder = os.path.join(s.media, "names")
    counts = images_per_series(folder)
    patients = len(counts)
    if len(set(counts)) != 1:
        raise Failure("the medium's series differ in size: %s" % counts)
    patient = s.first_patient()
    want = min(patients, MIN_PATIENT_ROWS)
    shown = []

    def enough():
        shown[:] = [patient_rows(s)]
        return shown[0] >= want
    try:
        poll("%d patient rows" % want, scenario.STEP_SECONDS, enough, 0.1)
    except Failure:
        raise Failure("the patient pane shows %d of %d patients" % (shown[0], patients))
    print("patient pane: %d of %d patients shown" % (shown[0], patients))

    xscreen.click(s.display, patient[0] + xscreen.TEXT_AFTER_ICON, patient[1])
    series = poll("the series in the study list", scenario.STEP_SECONDS,
                  lambda: s.list.glyph(xscreen.SERIES_ICON), 0.05)
    xscreen.click(s.display, series[0] - EXPAND_BOX_BEFORE_ICON, series[1])
    counted = []

    def all_rows():
        counted[:] = [image_rows(s, series)]
        return counted[0] == counts[0]
    try:
        poll("%d image rows" % counts[0], scenario.STEP_SECONDS, all_rows, 0.1)
    except Failure:
        raise Failure("the expanded series shows %d image rows, the DICOMDIR lists %d" % (
            counted[0], counts[0]))
    print("expanded series: %d image rows, as the DICOMDIR lists" % counted[0])


if __name__ == "__main__":
    scenario.main("study_list_rows", body, medium="names")
