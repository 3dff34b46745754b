#!/usr/bin/python3
"""The study list's patient pane scrolls with the wheel, and a cell too narrow
for its text shows the whole text in a tip.

On the crowd medium (make_media.py: more patients than the pane shows, the
first of a name wider than the Name column): notches of the wheel over the
patient pane scroll it (the rows drawn change, patient glyphs still shown),
as many notches back bring the very same rows; once scrolled to the top the
first patient's cut-off name, hovered, shows a tip wider than the column
holding the name's first and last words (it used to be empty), found glyph
by glyph as FreeType draws them in the list's face."""
import time

import numpy as np

import make_media
import scenario
import xscreen
from start_layout import DARK, LIST_SIZE, find_text
from xscreen import Failure, poll

NOTCHES = 3
TOP_NOTCHES = 30  # enough for the whole crowd
TIP_SECONDS = 5
INTO_PANE = 300  # from a patient glyph to a place in its row's cells
# The long name's first and last words (the list's T is hinted otherwise
# than FreeType's own, so that no word with a T is looked for).
TIP_WORDS = (make_media.CROWD_LONG_NAME.split("-")[0], make_media.CROWD_LONG_NAME.split()[-1])


def ink_of(shot):
    return np.all(shot < DARK, axis=2)


def pane(s):
    area, _, _ = s.list.lists()
    return area.copy()


def settled_pane(s):
    last = [pane(s)]

    def probe():
        time.sleep(0.1)
        now = pane(s)
        same = np.array_equal(now, last[0])
        last[0] = now
        return same
    poll("the study list to settle", scenario.STEP_SECONDS, probe, 0.05)
    return last[0]


def wheel(s, button, count):
    x11 = xscreen.connection(s.display)
    for _ in range(count):
        x11.click(button)
        time.sleep(0.02)


def body(s):
    patient = s.first_patient()
    xscreen.connection(s.display).move(patient[0] + INTO_PANE, patient[1])
    first = settled_pane(s)
    wheel(s, scenario.WHEEL_UP, NOTCHES)
    scrolled = settled_pane(s)
    if np.array_equal(first, scrolled) or not s.list.glyph(xscreen.PATIENT_ICON):
        raise Failure("%d notches up over the patient pane did not scroll it" % NOTCHES)
    wheel(s, scenario.WHEEL_DOWN, NOTCHES)
    back = settled_pane(s)
    if not np.array_equal(first, back):
        raise Failure("%d notches down did not bring the first rows back" % NOTCHES)
    print("the wheel scrolls the patient pane %d notches up and back" % NOTCHES)

    wheel(s, scenario.WHEEL_UP, TOP_NOTCHES)
    settled_pane(s)
    top = s.list.glyph(xscreen.PATIENT_ICON)
    before = s.list.visible_windows()
    xscreen.connection(s.display).move(top[0] + xscreen.TEXT_AFTER_ICON + 20, top[1])
    x11 = xscreen.connection(s.display)
    tip = poll("a tip over the cut-off name", TIP_SECONDS,
               lambda: (sorted(s.list.visible_windows() - before) or [None])[0], 0.05)
    rect = x11.window_rect(tip)
    words = TIP_WORDS

    def missing_words():
        ink = ink_of(xscreen.grab(s.display, rect))
        return [w for w in words if not find_text(ink, w, LIST_SIZE)], int(ink.sum())

    # A tip is mapped before its first paint: its words are awaited.
    end = time.monotonic() + scenario.STEP_SECONDS
    missing, dark = missing_words()
    while missing and time.monotonic() < end:
        time.sleep(0.05)
        missing, dark = missing_words()
    if missing:
        raise Failure("the tip %s does not show %s (%d dark pixels)" % (rect, missing, dark))
    column = find_text(ink_of(xscreen.screenshot(s.display)), "Patient ID", LIST_SIZE)
    if not column:
        raise Failure("no Patient ID header")
    if rect[0] + rect[2] <= column[0][0]:
        raise Failure("the tip %s ends before the next column (%d)" % (rect, column[0][0]))
    print("the cut-off name hovered: a tip of %d x %d shows %s" % (rect[2], rect[3], words))


if __name__ == "__main__":
    scenario.main("study_list_pane", body, medium="crowd")
