#!/usr/bin/python3
"""The series window's menu items start what their texts say.

On a CT image at zoom 1 (pixel spacing 0.7 mm), through the Image menu's
Measure submenu: "Length" checks the length tool's toolbar button and a line
dragged over the tile is labelled with its length, equal to numpy's
hypot x spacing (to the label's 0.1 mm); "Pixel Values" checks the pixel
tool's button and a click is labelled with the rescaled value there, equal
to pydicom's pixel x slope + intercept; "Angle" checks the angle tool's
button. Each tool's button is the only one of the three checked. The Delete
key takes the measured line away (the tile equal to dcm2pnm's rendering
again).
"""
import math
import os
import re
import sys
import time

import pydicom

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from scenario import Failure, poll, xscreen  # noqa: E402

ANGLE, PIXEL_VALUES, LENGTH = 38086, 38087, 38085
TOOLS = {"Angle": ANGLE, "Pixel Values": PIXEL_VALUES, "Length": LENGTH}
LINE = ((20, 40), (80, 100))  # image pixels (column, row)
POINT = (30, 70)
NUMBER = re.compile(r"[-+]?[0-9]+(?:\.[0-9]+)?")


def choose_tool(s, label):
    s.choose("Image", "Measure", label)
    poll("%s's button checked" % label, scenario.STEP_SECONDS,
         lambda: s.button_checked(TOOLS[label]), 0.05)
    others = [name for name, command in TOOLS.items()
              if name != label and s.button_checked(command)]
    if others:
        raise Failure("Image > Measure > %s also checks %s" % (label, others))
    print("Image > Measure > %-12s -> button %d checked, no other" % (label, TOOLS[label]))


def last_label(s, final):
    """The label's text once it stops changing and final holds for it (or
    the wait ends: the caller's check names a wrong label)."""
    texts = []
    end = time.monotonic() + scenario.STEP_SECONDS

    def probe():
        more = [line[len("qyvu-measure: "):] for line in s._new_lines()
                if line.startswith("qyvu-measure: ")]
        if more:
            texts.extend(more)
            return False
        return bool(texts) and (final(texts[-1]) or time.monotonic() >= end)
    poll("a measurement label", scenario.STEP_SECONDS + 1, probe, 0.2)
    return texts[-1]


def number_in(text):
    found = NUMBER.search(text)
    return float(found.group()) if found else float("nan")


def body(s):
    path = os.path.join(s.media, "ct", "IM0001")
    ds = pydicom.dcmread(path)
    spacing = float(ds.PixelSpacing[0])
    reference = scenario.render(path, os.path.join(s.work, "menu_commands.pgm"))
    s.open_series(reference)
    tx, ty = s.tile[:2]

    choose_tool(s, "Length")
    (c0, r0), (c1, r1) = LINE
    s.mark()
    s.drag((tx + c0, ty + r0), (tx + c1, ty + r1), hold=0.1)
    exact = math.hypot(c1 - c0, r1 - r0) * spacing
    text = last_label(s, lambda t: abs(number_in(t) - exact) <= 0.051)
    shown = number_in(text)
    print("length label %r, numpy %.3f mm" % (text, exact))
    if abs(shown - exact) > 0.051:
        raise Failure("length shown %s, exact %.3f" % (text, exact))
    # The Delete key takes the selected measurement away: the bare image again.
    s.key("Delete")
    s.wait_tile(reference, "the image without the line after Delete")
    print("Delete -> the line and its label gone: tile equal to dcm2pnm again")

    choose_tool(s, "Pixel Values")
    s.mark()
    xscreen.click(s.display, tx + POINT[0], ty + POINT[1])
    exact = float(ds.pixel_array[POINT[1], POINT[0]]) * float(ds.RescaleSlope) + \
        float(ds.RescaleIntercept)
    text = last_label(s, lambda t: number_in(t) == exact)
    shown = number_in(text)
    print("pixel label %r, pydicom %g" % (text, exact))
    if shown != exact:
        raise Failure("pixel value shown %s, pydicom %g" % (text, exact))

    choose_tool(s, "Angle")


if __name__ == "__main__":
    scenario.main("menu_commands", body)
