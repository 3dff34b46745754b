#!/usr/bin/python3
"""Hebrew and Arabic patient names read right to left, Arabic letters joined,
in the study list and in the series window's corner text.

The medium (make_media.py's rtl) holds the Hebrew (ISO_IR 138) and the
Arabic (ISO_IR 127) name of pydicom's character set files. Each name as
the program shows it ("family, given", from pydicom's decoding) is laid out
by libraqm (FriBidi's order, HarfBuzz's shaping, a left-to-right paragraph)
and drawn bilevel by FreeType (tests/support/shape_oracle.py) from the face
the program's fonts map to (DejaVu Sans), and that exact picture must be
found in the study list's
patient rows, then in the top-left corner text of the patient's series
window (whose text trace must say the same name; the text's rectangle
clips what stands left of its start, as DrawText clips). The name as stored,
letters left to right and unjoined (Pillow's basic layout), must be found
in neither place."""
import os
import subprocess
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))),
                                "support"))
import shape_oracle  # noqa: E402

import make_media
import scenario
import xscreen
from study_list_names import DARK, LIGHT, SIZES, found
from xscreen import Failure, poll

FACE = "DejaVu Sans"  # what Tahoma, the list's and the corner texts' face, maps to
CORNER_INK = 128  # the corner texts are white on the black tile
TRIES = 3


def face_file():
    return subprocess.run(["fc-match", "-f", "%{file}", FACE], capture_output=True, text=True,
                          check=True).stdout


def drawn(text, path, size, shaped, clipped=False):
    """The bilevel ink of text, cropped to it: shaped (raqm's layout), or the
    characters in stored order (Pillow's basic layout); clipped, without what
    stands left of the pen's start (a rectangle's left edge clips it)."""
    if shaped:
        return shape_oracle.ink(path, size, text, clipped)
    font = ImageFont.truetype(path, size, layout_engine=ImageFont.Layout.BASIC)
    picture = Image.new("1", (size * (len(text) + 4), 4 * size), 0)
    draw = ImageDraw.Draw(picture)
    draw.fontmode = "1"
    draw.text((size, 2 * size), text, font=font, fill=1, anchor="ls")
    ink = np.array(picture)
    if clipped:
        ink[:, :size] = 0
    rows, cols = np.nonzero(ink)
    return ink[rows.min():rows.max() + 1, cols.min():cols.max() + 1]


def shown(name):
    """The name as the list and the corner text show it."""
    family, _, given = name.partition("^")
    return "%s, %s" % (family, given) if given else family


def size_of(text, path, inks, clipped=False):
    """The pixel size at which Pillow's shaped drawing of text is in one of inks."""
    for px in SIZES:
        if any(found(ink, drawn(text, path, px, True, clipped)) for ink in inks):
            return px
    return None


def list_inks(s):
    area, _, _ = s.list.lists()
    return np.all(area < DARK, axis=2), np.all(area > LIGHT, axis=2)


def patient_rows(s):
    """(x, y) of each patient's glyph in the study list, top down."""
    area, x, top = s.list.lists()
    hits = np.all(area == np.array(xscreen.PATIENT_ICON, dtype=np.uint8), axis=2)
    rows = np.nonzero(hits.any(axis=1))[0]
    out = []
    while rows.size:
        band = rows[rows < rows[0] + 16]
        cols = np.nonzero(hits[band].any(axis=0))[0]
        out.append((x + int(cols[0]), top + int(band.mean())))
        rows = rows[rows >= rows[0] + 16]
    return out


def corner_line(s):
    """The first line of the series window's top-left text, from its trace."""
    state = {}

    def probe():
        for line in s._new_lines():
            if line.startswith("qyvu-text: item 1 "):
                fields = line[len("qyvu-text: item "):].split(" ", 5)
                if int(fields[1]) < 50 and int(fields[2]) < 50 and len(fields) > 5:
                    state["line"] = fields[5].split(" | ")[0]
        return "line" in state
    poll("the series window's corner text", scenario.START_SECONDS, probe, 0.05)
    return state["line"]


def open_patient(s, index, seen):
    """Opens the series of the index-th patient in the list: the first line
    of its corner text (tried again while it is a patient seen before: the
    series pane may not have followed the click yet)."""
    for attempt in range(TRIES):
        if attempt or index:
            s.choose("File", "Study List")
            poll("the study list again", scenario.STEP_SECONDS,
                 lambda: len(patient_rows(s)) > index, 0.05)
        s.mark()
        px, py = patient_rows(s)[index]
        xscreen.click(s.display, px + xscreen.TEXT_AFTER_ICON, py)
        sx, sy = poll("the patient's series", scenario.STEP_SECONDS,
                      lambda: s.list.glyph(xscreen.SERIES_ICON), 0.05)
        xscreen.click(s.display, sx + xscreen.TEXT_AFTER_ICON, sy, count=2)
        line = corner_line(s)
        if line not in seen:
            return line
    raise Failure("row %d opens the series of %r" % (index + 1, line))


def body(s):
    path = face_file()
    names = [shown(name) for _, name in make_media.rtl_names()]
    poll("the study list window", scenario.START_SECONDS,
         lambda: xscreen.window_rect(s.display, xscreen.STUDY_LIST_TITLE), 0.05)
    height, width = xscreen.screenshot(s.display).shape[:2]
    xscreen.click(s.display, width // 2, height // 2)  # the splash goes at the first click
    s.list.wait_patient(scenario.START_SECONDS)
    s.tile = (width - 40, height - 60, 2, 2)  # where the pointer waits between steps

    # 1. The study list.
    size = poll("the first name drawn as raqm lays it out", scenario.STEP_SECONDS,
                lambda: size_of(names[0], path, list_inks(s)), 0.2)

    def all_found():
        inks = list_inks(s)
        return all(any(found(ink, drawn(n, path, size, True)) for ink in inks) for n in names)
    try:
        poll("every name drawn as raqm lays it out", scenario.STEP_SECONDS, all_found, 0.2)
    except Failure:
        inks = list_inks(s)
        raise Failure("not drawn as raqm lays them out: %s" % [
            n for n in names if not any(found(ink, drawn(n, path, size, True)) for ink in inks)])
    inks = list_inks(s)
    for n in names:
        if any(found(ink, drawn(n, path, size, False)) for ink in inks):
            raise Failure("%r is drawn in stored order in the list" % n)
    print("study list: %s drawn as raqm lays them out at %d px" % (", ".join(names), size))

    # 2. The corner text of each patient's series window.
    rows = poll("a row per patient", scenario.STEP_SECONDS,
                lambda: (lambda r: r if len(r) == len(names) else None)(patient_rows(s)), 0.05)
    seen = []
    for index in range(len(rows)):
        line = open_patient(s, index, seen)
        if line not in names:
            raise Failure("the corner text says %r, pydicom reads %s" % (line, names))
        seen.append(line)
        # The trace comes when the text is drawn into the tile; the screen
        # shows it once the window is presented: read the screen until then.
        state = {}

        def corner_found():
            ink = xscreen.screenshot(s.display).max(axis=2) > CORNER_INK
            state["corner"] = ink[:height // 4, :width // 3]  # the series window's top left
            state["px"] = size_of(line, path, [state["corner"]], clipped=True)
            return state["px"] is not None
        try:
            poll("the corner text on the screen", scenario.STEP_SECONDS, corner_found, 0.1)
        except Failure:
            raise Failure("the corner text %r is not drawn as raqm lays it out" % line)
        corner, px = state["corner"], state["px"]
        if found(corner, drawn(line, path, px, False, clipped=True)):
            raise Failure("the corner text %r is drawn in stored order" % line)
        print("corner text: %s drawn as raqm lays it out at %d px" % (line, px))


if __name__ == "__main__":
    scenario.main("rtl_names", body, medium="rtl")
