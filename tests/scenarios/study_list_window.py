#!/usr/bin/python3
"""The study list behaves as a desktop window does.

On the shell medium (one patient, three series), through keys, clicks and
the menus only:

1. Escape in the patient list and in the study list hides the whole window
   as its close command does (it used to hide the inner pane alone, leaving
   the tab over nothing), and Ctrl+L shows it again with its rows; F5
   refreshes the patient's rows, which stay shown.
2. The right mouse button, Shift+F10 and the Menu key on a row each open the
   list's context menu of that row's kind (the program's menu trace), twice
   over; Escape closes it and the rows stay drawn.
3. The window's close box hides it and File > Study List then shows
   unchecked; choosing it shows the window again, checked. Alt+F4 on the
   window hides it too, and the main window stays.
4. With Help > About open over the main window, the study list's close box
   does nothing (the list beside the box is disabled with the main window)
   and gives the box the keys: Escape then closes About, and the list stays.

Standard error never holds "invalid imageOB field" (a field id asked
outside the record)."""
import time

import scenario
import xscreen
from xscreen import Failure, poll

STUDY_LIST = 38024  # File > Study List's command
# The first items of the patient's and the series' menus (drawn by the
# list: the trace gives their commands, not texts).
PATIENT_INFO, SERIES_OPEN = 35008, 35015
CLOSE_BOX = (14, 11)  # from the window's top-right corner: left, down
SETTLE = 0.3  # seconds a hidden window has to come back by mistake
PARKING = (8, 1000, 2, 2)  # where the pointer rests after a menu: the status bar
BAD_FIELD = "invalid imageOB field"
ABOUT = "About"


def shown(s):
    return xscreen.window_rect(s.display, xscreen.STUDY_LIST_TITLE)


def rows_drawn(s):
    """The patient's and a series' glyphs in the lists."""
    return s.list.glyph(xscreen.PATIENT_ICON) and s.list.glyph(xscreen.SERIES_ICON)


def still_shown(s, what):
    """The window and its rows shown, and still so SETTLE later."""
    poll("the study list and its rows after %s" % what, scenario.STEP_SECONDS,
         lambda: shown(s) and rows_drawn(s), 0.05)
    time.sleep(SETTLE)
    if not (shown(s) and rows_drawn(s)):
        raise Failure("the study list or its rows went after %s" % what)
    print("%s: the study list and its rows stay shown" % what)


def hidden(s, what):
    poll("the study list hidden by %s" % what, scenario.STEP_SECONDS, lambda: not shown(s), 0.05)
    time.sleep(SETTLE)
    if shown(s):
        raise Failure("the study list came back after %s" % what)
    if not xscreen.window_rect(s.display, xscreen.MAIN_TITLE):
        raise Failure("the main window went with the study list after %s" % what)
    print("%s: the study list hidden, the main window stays" % what)


def study_list_checked(s):
    items = s.open_menu("File")
    checked = s.item(items, "Study List").checked
    s.close_menus()
    return checked


def context_menu(s, what, press, first):
    """press opens the row's menu; its first item's command must be first."""
    s.mark()
    press()
    items = s.wait_level(0)
    if not items or items[0].id != first:
        raise Failure("%s opened %s, not the menu beginning with %d" % (what, items, first))
    s.key("Escape")
    still_shown(s, what)


def body(s):
    s.tile = PARKING
    poll("the study list window", scenario.START_SECONDS, lambda: shown(s), 0.05)
    height, width = xscreen.screenshot(s.display).shape[:2]
    xscreen.click(s.display, width // 2, height // 2)  # the splash goes
    patient = s.list.wait_patient(scenario.START_SECONDS)
    patient_row = (patient[0] + xscreen.TEXT_AFTER_ICON, patient[1])
    xscreen.click(s.display, *patient_row)
    series = poll("the series rows", scenario.STEP_SECONDS,
                  lambda: s.list.glyph(xscreen.SERIES_ICON), 0.05)
    series_row = (series[0] + xscreen.TEXT_AFTER_ICON, series[1])

    # 1. Escape in either list; Ctrl+L twice; F5.
    for row, where in ((patient_row, "patient"), (series_row, "study")):
        xscreen.click(s.display, *row)
        s.key("Escape")
        hidden(s, "Escape in the %s list" % where)
        s.key("ctrl+l")
        still_shown(s, "Ctrl+L after Escape in the %s list" % where)
    xscreen.click(s.display, *patient_row)
    s.key("F5")
    still_shown(s, "F5 in the patient list")

    # 2. The context menus, twice over.
    x11 = xscreen.connection(s.display)
    for _ in range(2):
        for row, first in ((patient_row, PATIENT_INFO), (series_row, SERIES_OPEN)):
            xscreen.click(s.display, *row)
            context_menu(s, "a right click", lambda: (x11.move(*row), x11.click(
                scenario.RIGHT_BUTTON)), first)
            context_menu(s, "Shift+F10", lambda: s.key("shift+F10"), first)
            context_menu(s, "the Menu key", lambda: s.key("Menu"), first)

    # 3. The close box and Alt+F4.
    if not study_list_checked(s):
        raise Failure("File > Study List is not checked with the study list shown")
    x, y, w, _ = shown(s)
    xscreen.click(s.display, x + w - CLOSE_BOX[0], y + CLOSE_BOX[1])
    hidden(s, "the close box")
    if study_list_checked(s):
        raise Failure("File > Study List is still checked with the study list hidden")
    s.choose("File", "Study List")
    still_shown(s, "File > Study List")
    if not study_list_checked(s):
        raise Failure("File > Study List is not checked once it showed the study list")
    x, y, w, _ = shown(s)
    xscreen.click(s.display, x + w // 2, y + CLOSE_BOX[1])  # its caption: the focus
    s.key("alt+F4")
    hidden(s, "Alt+F4")
    s.key("ctrl+l")
    still_shown(s, "Ctrl+L after Alt+F4")

    # 4. The list's close box under About.
    items = s.open_menu("Help")
    xscreen.click(s.display, *next(it for it in items if it.label.startswith("About")).centre())
    about = poll("the About box", scenario.STEP_SECONDS,
                 lambda: xscreen.window_rect(s.display, ABOUT), 0.05)
    x, y, w, _ = shown(s)
    close_box = (x + w - CLOSE_BOX[0], y + CLOSE_BOX[1])
    ax, ay, aw, ah = about
    if ax <= close_box[0] < ax + aw and ay <= close_box[1] < ay + ah:
        raise Failure("the About box covers the study list's close box")
    xscreen.click(s.display, *close_box)
    time.sleep(SETTLE)  # About covers the rows' glyphs: the window alone
    if not shown(s):
        raise Failure("the study list's close box hid it under About")
    s.key("Escape")
    poll("About closed by Escape", scenario.STEP_SECONDS,
         lambda: xscreen.window_rect(s.display, ABOUT) is None, 0.05)
    still_shown(s, "Escape in About")

    with open(s.log_path, errors="replace") as log:
        bad = [line.strip() for line in log if BAD_FIELD in line]
    if bad:
        raise Failure("standard error: %s" % bad[0])


if __name__ == "__main__":
    scenario.main("study_list_window", body, medium="shell")
