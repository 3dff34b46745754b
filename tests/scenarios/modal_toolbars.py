#!/usr/bin/python3
"""While a modal dialog is open, the main window under it stays painted, and
it is whole again once the dialog goes.

On a CT series: File > Print... opens the Print dialog; the Snapshot button
opens its dialog, whose File destination then opens the Save As dialog (the
snapshot repaints the main window first, which used to leave the toolbars and
the series window blank under Save As). With each dialog up, the toolbars'
rows and the image tile, where the dialog does not cover them, equal a
screenshot taken before; after each dialog closes, the whole rows do.

The toolbars' rows come from the program's trace of its buttons
(QY_MENU_TRACE); a dialog is the new visible top-level window."""
import os

import numpy as np

import scenario
import xscreen
from xscreen import Failure, poll

PRINT_DIALOG, SNAPSHOT_DIALOG, SAVE_AS_DIALOG = "Print", "Snapshot", "Save As"
SNAPSHOT = 38077  # the Snapshot button's command
# The Snapshot dialog's "File" destination, from the dialog's top-left corner.
SNAPSHOT_FILE_RADIO = (260, 117)
# Pixels that may differ in a band (a hovered button's face, a caret).
MAX_CHANGED_SHARE = 0.01


def toolbar_band(s):
    """(top, bottom) of the rows the toolbars' buttons take on the screen."""
    s._new_lines()
    places = list(s.buttons.values())
    if not places:
        raise Failure("no toolbar buttons in the trace")
    return min(p[1] for p in places), max(p[1] + p[3] for p in places)


def changed_share(before, now, rect, cover):
    """The share of the pixels of rect (x, y, w, h) outside cover that differ."""
    x, y, w, h = rect
    keep = np.ones((h, w), dtype=bool)
    if cover:
        cx, cy, cw, ch = cover
        keep[max(0, cy - y):max(0, cy + ch - y), max(0, cx - x):max(0, cx + cw - x)] = False
    if not keep.any():
        return 0.0
    a = before[y:y + h, x:x + w].astype(np.int16)
    b = now[y:y + h, x:x + w].astype(np.int16)
    differ = np.abs(a - b).max(axis=2) > 0
    return float(differ[keep].sum()) / float(keep.sum())


def open_dialog(s, title, action):
    """Runs action; the rectangle of the dialog of that title it opens."""
    before = s.list.visible_windows()
    action()
    x11 = xscreen.connection(s.display)

    def probe():
        for w in s.list.visible_windows() - before:
            if x11.window_name(w) == title:
                return x11.window_rect(w)
        return None
    return poll("the %s dialog" % title, scenario.STEP_SECONDS, probe, 0.05)


def check_under(s, before, rects, cover, what):
    """The rectangles equal before outside cover, once painting settles."""
    shares = {}

    def probe():
        now = xscreen.screenshot(s.display)
        for name, rect in rects.items():
            shares[name] = changed_share(before, now, rect, cover)
        return all(v <= MAX_CHANGED_SHARE for v in shares.values())
    try:
        poll(what, scenario.STEP_SECONDS, probe, 0.1)
    except Failure:
        raise Failure("%s: changed shares %s" % (what, shares))
    print("%s: %s" % (what, ", ".join("%s %.1f%% changed" % (k, 100 * v)
                                      for k, v in sorted(shares.items()))))


def wait_gone(s, title):
    x11 = xscreen.connection(s.display)
    poll("the %s dialog gone" % title, scenario.STEP_SECONDS,
         lambda: not any(x11.window_name(w) == title for w in s.list.visible_windows()), 0.05)


def body(s):
    path = os.path.join(s.media, "ct", "IM0001")
    reference = scenario.render(path, os.path.join(s.work, "modal_toolbars.pgm"))
    s.open_series(reference)
    top, bottom = toolbar_band(s)
    width = xscreen.screenshot(s.display).shape[1]
    rects = {"toolbars": (0, top, width, bottom - top), "tile": s.tile}
    s.move_to_tile()
    s.wait_tile(reference, "the image at zoom 1")
    before = xscreen.screenshot(s.display)

    # File > Print...: the Print dialog over the main window.
    cover = open_dialog(s, PRINT_DIALOG, lambda: s.choose("File", "Print..."))
    check_under(s, before, rects, cover, "under the Print dialog")
    s.key("Escape")
    wait_gone(s, PRINT_DIALOG)
    check_under(s, before, rects, None, "after the Print dialog")

    # Snapshot, to a file: the main window is repainted, then Save As asks for the name.
    snap = open_dialog(s, SNAPSHOT_DIALOG, lambda: s.click_button(SNAPSHOT))
    xscreen.click(s.display, snap[0] + SNAPSHOT_FILE_RADIO[0], snap[1] + SNAPSHOT_FILE_RADIO[1])
    cover = open_dialog(s, SAVE_AS_DIALOG, lambda: s.key("Return"))
    wait_gone(s, SNAPSHOT_DIALOG)
    check_under(s, before, rects, cover, "under the Save As dialog")
    s.key("Escape")
    wait_gone(s, SAVE_AS_DIALOG)
    check_under(s, before, rects, None, "after the Save As dialog")


if __name__ == "__main__":
    scenario.main("modal_toolbars", body)
