#!/usr/bin/python3
"""Every toolbar of the default layout lies whole on the screen (whatever
the screen's size), and every button, hovered, shows a tooltip with text;
the always disabled Statistics button's status-bar prompt says it is not
available.

The buttons' places come from the program's own trace (QY_MENU_TRACE); the
screen's size from the X server; a tooltip is a box of the tooltip colour
below the pointer holding darker text pixels."""
import time

import numpy as np

import scenario
import xscreen
from xscreen import Failure, poll

TIP_BACKGROUND = (255, 255, 225)  # the tooltip colour of the default scheme
TIP_AREA = (-16, 8, 220, 40)  # (dx, dy, width, height) from the pointer
MIN_TIP_PIXELS, MIN_TEXT_PIXELS = 200, 10
TIP_SECONDS = 3
CLOSE_BOX_FROM_RIGHT, CLOSE_BOX_FROM_TOP = 14, 11  # a caption's close box
STATUS = "qyvu-status: "
STATISTICS = 38125  # the toolbar's Statistics button: no action in this system
STATISTICS_PROMPT = ("Show the statistics of the pixel values (not available in this system: "
                     "see Region Statistics)")
OFF_BUTTON = 40  # pixels below a button: off every toolbar


def placed_buttons(s):
    """(command, x, y, width, height) of every toolbar button the program
    painted last, one per place on the screen."""
    s._new_lines()
    places = {}
    with open(s.log_path, encoding="utf-8", errors="replace") as log:
        for line in log:
            if line.startswith("qyvu-toolbar: "):
                command, x, y, w, h = (int(v) for v in line.split()[1:6])
                places[(command, x, y)] = (command, x, y, w, h)
    return list(places.values())


def tip_shown(s, x, y):
    dx, dy, w, h = TIP_AREA
    area = xscreen.grab(s.display, (max(0, x + dx), y + dy, w, h))
    if area is None:
        return False
    tip = np.all(area == np.array(TIP_BACKGROUND, dtype=area.dtype), axis=2)
    if tip.sum() < MIN_TIP_PIXELS:
        return False
    rows, cols = np.nonzero(tip)
    box = area[rows.min():rows.max() + 1, cols.min():cols.max() + 1]
    text = np.all(box < 128, axis=2).sum()
    return text >= MIN_TEXT_PIXELS


def body(s):
    # The splash, over the study list on a small screen, goes at the first click.
    poll("the study list window", scenario.START_SECONDS,
         lambda: xscreen.window_rect(s.display, xscreen.STUDY_LIST_TITLE), 0.05)
    root = xscreen.screenshot(s.display)
    height, width = root.shape[:2]
    xscreen.click(s.display, width // 2, height // 2)
    patient = s.list.wait_patient(scenario.START_SECONDS)
    xscreen.click(s.display, patient[0] + xscreen.TEXT_AFTER_ICON, patient[1])
    # The study list, closed with its close box, leaves every toolbar to the pointer.
    lx, ly, lw, _ = xscreen.window_rect(s.display, xscreen.STUDY_LIST_TITLE)
    xscreen.click(s.display, lx + lw - CLOSE_BOX_FROM_RIGHT, ly + CLOSE_BOX_FROM_TOP)
    poll("the study list hidden", scenario.STEP_SECONDS,
         lambda: not xscreen.window_rect(s.display, xscreen.STUDY_LIST_TITLE), 0.05)
    time.sleep(0.3)
    buttons = poll("the toolbars' buttons", scenario.STEP_SECONDS,
                   lambda: placed_buttons(s) or None, 0.1)
    off = [b for b in buttons if b[1] < 0 or b[2] < 0 or b[1] + b[3] > width or b[2] + b[4] > height]
    print("%d buttons on a %dx%d screen, %d off it" % (len(buttons), width, height, len(off)))
    if off:
        raise Failure("buttons off the %dx%d screen: %s" % (width, height, off[:8]))
    x11 = xscreen.connection(s.display)
    silent = []
    for command, x, y, w, h in sorted(buttons, key=lambda b: (b[2], b[1])):
        cx, cy = x + w // 2, y + h // 2
        x11.move(cx, cy)
        deadline = time.monotonic() + TIP_SECONDS
        while not tip_shown(s, cx, cy):
            if time.monotonic() > deadline:
                silent.append(command)
                break
            time.sleep(0.03)
    print("%d of %d buttons showed a tooltip" % (len(buttons) - len(silent), len(buttons)))
    if silent:
        raise Failure("no tooltip over the buttons of commands %s" % silent[:12])
    # A button that is always disabled says why in the status bar too.
    command, x, y, w, h = next(b for b in buttons if b[0] == STATISTICS)
    x11.move(x + w // 2, y + h + OFF_BUTTON)
    s.mark()
    x11.move(x + w // 2, y + h // 2)
    told = s.wait_trace(STATUS, lambda text: text == STATISTICS_PROMPT)
    print("the disabled Statistics button's prompt: %r" % told)


if __name__ == "__main__":
    scenario.main("toolbars", body)
