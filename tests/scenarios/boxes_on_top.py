#!/usr/bin/python3
"""The program's boxes stay whole and on top, and keep the keys, on a desktop
with a window manager as without one.

1. Keys: with Help > About up and nothing running, the main window is given
   the keys as a window manager gives them (its activation request, the X
   focus) and Alt+F4 is pressed (a manager sends the main window its close
   request; without one the key goes to the program). The program keeps
   running, the main window stays, and the box, while up, answers Escape
   (the first time) and Return (the second). A press on the main window
   while the desktop has the keys there gives them back to the box.
2. Stacking: during the read of a series of many files, whose wait box
   counts on in front of the main window, Help > About and File > Close All
   Series open their boxes above the wait box: by the stacking order (the
   box's top-level window, its manager's frame, lies above that of every
   wait box that meets its rectangle) and by the screen (About's rectangle
   equals the one grabbed with nothing running, within a few pixels).
"""
import sys
import time

import numpy as np

import menu_during_work as work
import scenario
import xscreen
from xscreen import Failure, poll

SERIES, IMAGES = 2, 3000
ABOUT = "About"
QUESTION = "Warning"
# About's picture may differ in its pointer-sized spots at most.
DIFFERENT_SHARE = 0.01
LEVEL_TOLERANCE = 8
# How long the boxes are watched while the read goes on.
WATCH_SECONDS = 1.0
# After a close request, how long the program is watched not to end.
ALIVE_SECONDS = 2.0
CAPTION_ROW = 10  # from the main window's top into its caption


def manager_runs(display):
    """Whether a window manager says on the root window that it runs."""
    out = xscreen.subprocess.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                                 capture_output=True, text=True,
                                 env=dict(xscreen.os.environ, DISPLAY=display)).stdout
    return "window id" in out


def top_level(x11, window):
    """The root's child that holds window (a manager's frame, or itself)."""
    while True:
        root, parent = xscreen.ctypes.c_ulong(), xscreen.ctypes.c_ulong()
        children = xscreen.ctypes.POINTER(xscreen.ctypes.c_ulong)()
        count = xscreen.ctypes.c_uint()
        if not xscreen._xlib.XQueryTree(x11.dpy, window, xscreen.ctypes.byref(root),
                                        xscreen.ctypes.byref(parent),
                                        xscreen.ctypes.byref(children),
                                        xscreen.ctypes.byref(count)):
            return window
        if children:
            xscreen._xlib.XFree(children)
        if parent.value == root.value:
            return window
        window = parent.value


def covering(x11, box, waiting):
    """The wait boxes that meet box's rectangle above it in the root's stack."""
    stack = x11._children(x11.root)  # bottom up
    mine = stack.index(top_level(x11, box))
    rect = x11.window_rect(box)
    return [w for w in waiting if work.overlaps(rect, x11.window_rect(w))
            and stack.index(top_level(x11, w)) > mine]


def named(x11, title, before):
    return next((w for w in x11.windows() if w not in before and x11.window_name(w) == title),
                None)


def open_box(s, menu, label, title):
    """Opens a box from a menu item; its window."""
    x11 = xscreen.connection(s.display)
    before = set(x11.windows())
    for _ in range(work.MENU_TRIES):
        # The bar may change under the click as a series window comes.
        items = s.open_menu(menu)
        found = [it for it in items if it.label.startswith(label)]
        if found:
            break
        s.key("Escape", "Escape")
    else:
        raise Failure("no item %r under %s" % (label, menu))
    xscreen.click(s.display, *found[0].centre())
    return poll("the %s box" % title, scenario.STEP_SECONDS, lambda: named(x11, title, before),
                0.05)


def differs(shot, reference):
    if shot is None or shot.shape != reference.shape:
        return 1.0
    far = np.abs(shot.astype(int) - reference.astype(int)).max(axis=2) > LEVEL_TOLERANCE
    return float(far.mean())


def main_window(x11):
    return next(iter(x11.windows(xscreen.MAIN_TITLE)))


def keys_after_close(s, answer, managed):
    """About up, the main window given the keys as a desktop gives them and
    Alt+F4 pressed: the program keeps running and the box takes answer."""
    x11 = xscreen.connection(s.display)
    box = open_box(s, "Help", ABOUT, ABOUT)
    poll("the keys on About", scenario.STEP_SECONDS, lambda: x11.input_focus() == box, 0.02)
    main = main_window(x11)
    if managed:
        xscreen.xdotool(s.display, "windowactivate", main)
    xscreen.xdotool(s.display, "windowfocus", main)
    s.key("alt+F4")
    deadline = time.monotonic() + ALIVE_SECONDS
    while time.monotonic() < deadline:
        if s.proc.poll() is not None:
            raise Failure("Alt+F4 on the main window under About ended the program")
        time.sleep(0.05)
    if box in set(x11.windows()):
        s.key(answer)
        poll("About answering %s after Alt+F4 on the main window" % answer,
             scenario.STEP_SECONDS, lambda: box not in set(x11.windows()), 0.05)
        told = "About took %s" % answer
    else:
        # Without a manager the key reaches the program, whose box has the keys.
        told = "Alt+F4 closed About itself"
    deadline = time.monotonic() + ALIVE_SECONDS
    while time.monotonic() < deadline:
        if s.proc.poll() is not None:
            raise Failure("the program ended once About closed after Alt+F4 on the main window")
        time.sleep(0.05)
    if not list(x11.windows(xscreen.MAIN_TITLE)):
        raise Failure("the main window went after Alt+F4 under About")
    print("Alt+F4 on the main window under About: the program runs on, %s" % told)


def press_brings_box(s):
    """About up, the desktop's keys on the main window: a press on the main
    window's caption gives the box the keys back."""
    x11 = xscreen.connection(s.display)
    box = open_box(s, "Help", ABOUT, ABOUT)
    poll("the keys on About", scenario.STEP_SECONDS, lambda: x11.input_focus() == box, 0.02)
    main = main_window(x11)
    xscreen.xdotool(s.display, "windowfocus", main)
    x, y, w, _ = x11.window_rect(main)
    xscreen.click(s.display, x + w // 3, y + CAPTION_ROW)
    poll("the keys back on About after a press on the main window", scenario.STEP_SECONDS,
         lambda: x11.input_focus() == box, 0.02)
    s.key("Escape")
    poll("About closed by Escape", scenario.STEP_SECONDS, lambda: box not in set(x11.windows()),
         0.05)
    print("A press on the main window gave About the keys back")


def watch_on_top(s, box, waiting, reference=None):
    """For a while during the read: no wait box above the box over its
    rectangle, and (with a reference) the box's rectangle on the screen as
    the reference shows it. Whether the read was still on when it began."""
    x11 = xscreen.connection(s.display)
    rect = x11.window_rect(box)
    until = time.monotonic() + WATCH_SECONDS
    seen = False
    while time.monotonic() < until:
        shown = {w for w in waiting if w in set(x11.windows())}
        if not shown:
            break
        seen = True
        over = covering(x11, box, shown)
        if over:
            raise Failure("%s lies under the wait box %s" % (x11.window_name(box),
                                                             x11.window_rect(over[0])))
        if reference is not None:
            share = differs(xscreen.grab(s.display, rect), reference)
            if share > DIFFERENT_SHARE:
                raise Failure("%.0f %% of About's rectangle shows something else"
                              % (100 * share))
        time.sleep(0.05)
    return seen


def body(s):
    series = scenario.big_medium(s.work, "boxes_on_top-series", "tree", 1, 1, SERIES, IMAGES,
                                 "files")
    s.start(series)
    s.first_patient()
    x11 = xscreen.connection(s.display)
    managed = manager_runs(s.display)
    print("a window manager runs" if managed else "no window manager")

    # About with nothing running: its picture.
    about = open_box(s, "Help", ABOUT, ABOUT)
    time.sleep(0.5)  # painted
    reference = xscreen.grab(s.display, x11.window_rect(about))
    s.key("Escape")
    poll("About closed", scenario.STEP_SECONDS, lambda: about not in set(x11.windows()), 0.05)

    keys_after_close(s, "Escape", managed)
    keys_after_close(s, "Return", managed)
    press_brings_box(s)

    # During a read: About, then Close All's question.
    watch = work.Watch(s)
    patient = s.list.wait_patient(scenario.START_SECONDS)
    xscreen.click(s.display, patient[0] + xscreen.TEXT_AFTER_ICON, patient[1])
    before = work.unnamed_windows(s)
    since = work.open_series(s, watch, 1, left=SERIES)
    waiting = poll("the wait box", scenario.STEP_SECONDS,
                   lambda: work.unnamed_windows(s) - before, 0.02)
    about = open_box(s, "Help", ABOUT, ABOUT)
    time.sleep(0.2)
    waiting = (work.unnamed_windows(s) - before) | waiting
    running = watch_on_top(s, about, waiting, reference)
    s.key("Escape")
    poll("About closed", scenario.STEP_SECONDS, lambda: about not in set(x11.windows()), 0.05)
    question = open_box(s, "File", "Close All Series", QUESTION)
    running = watch_on_top(s, question, waiting) and running
    s.key("Return")
    poll("the question answered", scenario.STEP_SECONDS,
         lambda: question not in set(x11.windows()), 0.05)
    poll("the study list back", scenario.STEP_SECONDS, lambda: work.list_shown(s), 0.05)
    print("During a read About and Close All's question lay above the wait box, About whole%s"
          % ("" if running else " (the read had ended: this proves nothing)"))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: boxes_on_top.py PROGRAM WORK")
    session = scenario.Session(sys.argv[1], sys.argv[2], "boxes_on_top")
    session.media = scenario.media(sys.argv[2])
    session.run(body)
