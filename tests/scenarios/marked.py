"""The measurement scenarios' images: one-pixel markers of their own grey at
known pixels (make_media.py's MARKERS) on a flat ground, found on the screen
whatever the tile's turn, flip or pixel aspect, so that the pointer goes to
the place an image pixel shows at. Also: the screen left to settle, the
labels an action gives (QY_MEASURE_TRACE), and a forced full repaint of the
series window to compare a screenshot with."""
import os
import re
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_media  # noqa: E402
import scenario  # noqa: E402
from scenario import Failure, poll, xscreen  # noqa: E402

MARKERS = make_media.MARKERS
GROUND = make_media.MEASURE_GROUND
GREY_TOLERANCE = 1  # the window's rounding of a stored value to its grey
MEASURE_PREFIX = "qyvu-measure: "
STATUS_PREFIX = "qyvu-status: "
COLOUR_BAR, REMOVE_ALL = 38035, 38090
NUMBER = re.compile(r"[-+]?[0-9]+(?:\.[0-9]+)?")
SETTLE_SECONDS = 0.25  # the screen unchanged this long has settled
SIDE_BAR = "qyvu-sidebar: "  # the program's trace of where it drew the colour bar
QUIET_SECONDS = 0.3  # no new label this long: the last one stays


def grey_of(shot):
    """(grey, is-grey mask) of an RGB screenshot."""
    g = shot[:, :, 0].astype(np.int16)
    return g, (g == shot[:, :, 1]) & (g == shot[:, :, 2])


def find_markers(shot):
    """{marker pixel: (x, y) on the screen, tile (x, y, w, h)} of a
    screenshot, or None while the tile does not show every marker once. A
    marker is the one pixel of its grey inside the ground's box (between two
    screen pixels of a stretched column its grey is a mean, no marker's)."""
    g, grey = grey_of(shot)
    ys, xs = np.nonzero(grey & (np.abs(g - GROUND) <= GREY_TOLERANCE))
    if len(xs) == 0:
        return None
    x0, x1, y0, y1 = xs.min(), xs.max() + 1, ys.min(), ys.max() + 1
    tile = (int(x0), int(y0), int(x1 - x0), int(y1 - y0))
    found = {}
    for pixel, value in MARKERS.items():
        near = np.abs(g[y0:y1, x0:x1] - value) <= GREY_TOLERANCE
        my, mx = np.nonzero(grey[y0:y1, x0:x1] & near)
        if len(mx) != 1:
            return None
        found[pixel] = (int(x0 + mx[0]), int(y0 + my[0]))
    return found, tile


def locate(s, seconds=scenario.STEP_SECONDS):
    """Waits for the tile showing every marker; keeps the tile's box in s.tile
    and returns {marker pixel: screen (x, y)}."""
    found = poll("the tile with every marker", seconds,
                 lambda: find_markers(xscreen.screenshot(s.display)), 0.05)
    s.markers, s.tile = found
    return s.markers


def open_marked(s):
    """Opens the medium's series at zoom 1; the markers' screen places."""
    patient = s.list.wait_patient(scenario.START_SECONDS)
    s.mark()
    s.list.open_first_series(patient, scenario.START_SECONDS)
    for attempt in range(scenario.NATIVE_TRIES):
        s.list.set_native_zoom(scenario.START_SECONDS)
        try:
            markers = locate(s)
            break
        except Failure:
            if attempt == scenario.NATIVE_TRIES - 1:
                raise
            s.key("Escape")
    s.move_to_tile()
    return markers


def view_box(s, margin=40):
    """The tile and a margin around it: where drawing shows."""
    x, y, w, h = s.tile
    return (x - margin, y - margin, w + 2 * margin, h + 2 * margin)


def settled(s, box=None, seconds=scenario.STEP_SECONDS):
    """The box's pixels once two grabs SETTLE_SECONDS apart are equal."""
    box = box or view_box(s)
    state = {"last": None}

    def probe():
        time.sleep(SETTLE_SECONDS)
        shot = xscreen.grab(s.display, box)
        same = state["last"] is not None and np.array_equal(shot, state["last"])
        state["last"] = shot
        return same
    poll("the screen settled", seconds, probe, 0)
    return state["last"]


def forced_repaint(s, box=None):
    """The box after the series window painted everything afresh: the colour
    bar shown and hidden again (Window menu) lays the window out twice, so
    its view paints its whole client area from the image and the shapes.
    Each toggle waits for the program's trace of its paint (the bar drawn,
    then none), not for a time: a loaded machine paints late."""
    tail = scenario.LogTail(s)
    state = {}

    def painted(want):
        def probe():
            for line in tail.lines():
                if line.startswith(SIDE_BAR):
                    state["shown"] = line[len(SIDE_BAR):] != "none"
            return "shown" in state and (want is None or state["shown"] == want)
        return probe
    s.choose("Window", "Colour Bar")
    poll("the colour bar's paint", scenario.STEP_SECONDS, painted(None), 0.02)
    first = state["shown"]
    s.choose("Window", "Colour Bar")
    poll("the colour bar's paint again", scenario.STEP_SECONDS, painted(not first), 0.02)
    return settled(s, box)


def labels_of(s, action, seconds=scenario.STEP_SECONDS, final=None):
    """The measurement labels (in order) that action() gives, once no new
    one came for QUIET_SECONDS. With final (a test of the labels so far),
    a quiet moment counts only once final holds, or when seconds end: a
    program slowed down between two steps of a drag or of typing is not
    read in the middle; the caller's own check names a wrong last label."""
    s.mark()
    action()
    texts = []
    state = {"at": time.monotonic()}
    end = time.monotonic() + seconds

    def probe():
        more = [line[len(MEASURE_PREFIX):] for line in s._new_lines()
                if line.startswith(MEASURE_PREFIX)]
        if more:
            texts.extend(more)
            state["at"] = time.monotonic()
        quiet = bool(texts) and time.monotonic() - state["at"] >= QUIET_SECONDS
        return quiet and (final is None or final(texts) or time.monotonic() >= end)
    poll("a measurement label", seconds + QUIET_SECONDS + 1, probe, 0.05)
    return texts


def press(s, at, button=xscreen.LEFT_BUTTON):
    x11 = xscreen.connection(s.display)
    x11.move(*at)
    x11.press(button)


def release(s, at, button=xscreen.LEFT_BUTTON):
    x11 = xscreen.connection(s.display)
    x11.move(*at)
    x11.release(button)


def click(s, at, pause=0.3):
    """A click at `at`, then a pause past the double-click time."""
    xscreen.click(s.display, *at)
    time.sleep(pause)


def tool(s, command):
    """Clicks a tool's toolbar button and waits for it checked."""
    s.click_button(command)
    poll("tool %d checked" % command, scenario.STEP_SECONDS,
         lambda: s.button_checked(command), 0.05)


def clear(s):
    """No shape left (a press on a shape's handle would take the shape, not
    start the next one): waits for the tile with every marker again."""
    if s.find_button(REMOVE_ALL) is not None:  # greyed: nothing drawn
        s.click_button(REMOVE_ALL)
    locate(s)
