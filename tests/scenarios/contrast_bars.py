#!/usr/bin/python3
"""The window/level and LUT-correction bars follow the view.

On a CT image at zoom 1 with both bars shown (Window menu), after each of:
a window/level drag (Mouse > Window/Level; while the button is held and
after its release), a preset key (F2, bound by the site's default
settings), a context-menu preset (the image's second window) and the bar's
own full-range button, the window/level bar's centre and width (its
fields' texts, QY_BAR_TRACE) have changed and are the window the tile is
drawn in: the tile equals DCMTK dcm2pnm --set-window CENTRE WIDTH within
one grey level (corner texts aside); the LUT-correction bar's red window
markers, read from the screen, stand at the columns of the bar's minimum
and maximum over the curve's data range; the full range is the series'
smallest and largest rescaled value (numpy).

Then a second window on the series, synchronised with the first (the
site's settings synchronise windows within a series; the toolbar's
Synchronize on): a preset key in the second, a drag in the first, and each
window chosen in turn from the Window menu: the bar goes over to the chosen
window's view and shows the window that both windows' tiles are drawn in.
"""
import os
import struct
import sys
import time

import numpy as np
import pydicom

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_media  # noqa: E402
import scenario  # noqa: E402
from scenario import Failure, poll, xscreen  # noqa: E402

PRESET_KEY, PRESET_NAME, PRESET_MIN_MAX = "F2", "Soft tissue", (100.0, 300.0)
DRAG = (60, -40)  # pixels right and up from the tile's centre
DRAG_HOLD, DRAG_STEPS = 0.7, 10  # past the double-click time: the drag's mode starts
MARKER_TOLERANCE = 1  # columns
SETTLED = 3  # screenshots that find the tile at one place
SYNCHRONIZE = 38054
FIRST_MDI_CHILD = 0xFF00  # the Window menu's entries of the open windows


def float_hex(value):
    return struct.pack("<f", value).hex()


# The site's default settings: one CT preset, bound to F2; windows
# synchronised between the windows of a series.
SYNCHRO_SERIES_SCOPE = 1
SETTINGS = """<r><section name="Software"><section name="KORVENT"><section name="Qyvu">
<section name="Synchro"><value name="Level" type="dword">%d</value></section>
<section name="ContrastShortcutConfigs"><section name="CT">
<section name="Keys"><value name="%s" type="string">%s</value></section>
<section name="ListWL"><section name="%s">
<value name="Min" type="binary">%s</value><value name="Max" type="binary">%s</value>
</section></section></section></section></section></section></section></r>
""" % (SYNCHRO_SERIES_SCOPE, PRESET_KEY, PRESET_NAME, PRESET_NAME, float_hex(PRESET_MIN_MAX[0]),
       float_hex(PRESET_MIN_MAX[1]))


class Bars:
    """The bars as their traces last gave them."""

    def __init__(self, s):
        self.s, self.wl, self.lut = s, None, None

    def read(self):
        # The whole log: the session's other reads take lines from its mark.
        with open(self.s.log_path, "rb") as log:
            lines = log.read().decode("utf-8", "replace").split("\n")[:-1]
        for line in lines:
            if line.startswith("qyvu-wlbar: "):
                f = line.split()
                self.wl = {"centre": float(f[1]), "width": float(f[2]), "min": float(f[3]),
                           "max": float(f[4]), "full": tuple(int(v) for v in f[6:10]),
                           "attached": f[11] == "1", "view": f[13]}
            elif line.startswith("qyvu-lutbar: "):
                f = line.split()
                self.lut = {"curve": tuple(int(v) for v in f[2:6]),
                            "range": (float(f[7]), float(f[8])), "attached": f[13] == "1"}
        return self


def check_step(s, bars, what, before, tile=None, expect=None):
    """Waits for the bar's window to leave before (centre, width) and for
    the tile to be drawn in the bar's window; checks the LUT bar's markers;
    the bar's (centre, width)."""
    tile = tile or s.tile
    refs = {}

    def render(centre, width):
        key = (centre, width)
        if key not in refs:
            refs[key] = scenario.render(
                s.image, os.path.join(s.work, "contrast_bars-%d.pgm" % len(refs)),
                options=["--set-window", "%g" % centre, "%g" % width])
        return refs[key]

    state = {}

    def probe():
        wl = bars.read().wl
        if not wl or not wl["attached"] or (wl["centre"], wl["width"]) == before:
            return False
        if expect and (wl["centre"], wl["width"]) != expect:
            return False
        state["ref"] = render(wl["centre"], wl["width"])
        shot = xscreen.grab(s.display, tile)
        mask = xscreen.corner_free_mask(state["ref"].shape)
        diff = np.abs(shot.astype(np.int16) - state["ref"].astype(np.int16)[:, :, None]).max(axis=2)
        state["diff"] = int(diff[mask].max())
        return state["diff"] <= scenario.LEVEL_TOLERANCE
    try:
        poll("the bar's window changed and the tile drawn in it after %s" % what,
             scenario.STEP_SECONDS, probe, 0.05)
    except Failure:
        raise Failure("after %s: bar %s (before %s%s), tile %s from dcm2pnm in the bar's window"
                      % (what, bars.wl, before, ", expected %s" % (expect,) if expect else "",
                         "differs by %d" % state["diff"] if "diff" in state else "not compared"))
    wl = bars.wl
    markers = check_markers(s, bars)
    print("%-26s bar C %g W %g (min %g max %g); tile = dcm2pnm --set-window (max difference %d); "
          "LUT markers at %s" % (what, wl["centre"], wl["width"], wl["min"], wl["max"],
                                 state["diff"], markers))
    return wl["centre"], wl["width"]


def check_markers(s, bars):
    """The red marker columns in the LUT bar's curve window equal the
    columns of the bar's minimum and maximum over the curve's range (a
    marker on or past an edge is not drawn)."""
    def expected():
        lut, wl = bars.read().lut, bars.wl
        x, y, w, h = lut["curve"]
        lo, hi = lut["range"]
        cols = [int(max(0.0, min(w, w * (v - lo) / (hi - lo)))) for v in (wl["min"], wl["max"])]
        return [c for c in cols if 0 < c < w]

    found = {}

    def probe():
        lut = bars.read().lut
        if not lut or not lut["attached"]:
            return False
        shot = xscreen.grab(s.display, lut["curve"]).astype(np.int16)
        red = (shot[:, :, 0] > 200) & (shot[:, :, 1] < 60) & (shot[:, :, 2] < 60)
        columns = [int(c) for c in np.nonzero(red.sum(axis=0) >= red.shape[0] // 2)[0]]
        want = expected()
        found["columns"], found["want"] = columns, want
        return len(columns) == len(want) and all(
            abs(a - b) <= MARKER_TOLERANCE for a, b in zip(columns, want))
    try:
        poll("the LUT bar's markers", scenario.STEP_SECONDS, probe, 0.05)
    except Failure:
        raise Failure("LUT bar markers at columns %s, the window/level bar's minimum and maximum "
                      "at %s" % (found.get("columns"), found.get("want")))
    return found["columns"]


def tiles_in(s, bars, what, window, count=2):
    """Waits until the bar shows window (None: whatever it shows) and count
    tiles on the screen are drawn in it (dcm2pnm); their rectangles, left
    to right, and the window."""
    found = {}

    def probe():
        wl = bars.read().wl
        if not wl or not wl["attached"]:
            return False
        shown = (wl["centre"], wl["width"])
        if window and shown != window:
            return False
        ref = scenario.render(s.image, os.path.join(s.work, "contrast_bars-tiles.pgm"),
                              options=["--set-window", "%g" % shown[0], "%g" % shown[1]])
        found["places"] = xscreen.find_subimage(xscreen.screenshot(s.display), ref,
                                                xscreen.corner_free_mask(ref.shape),
                                                scenario.LEVEL_TOLERANCE)
        found["window"] = shown
        return len(found["places"]) == count
    try:
        # Each probe renders and searches the whole screen: a loaded machine
        # allows few in ten seconds.
        poll("%d tiles in the bar's window after %s" % (count, what), scenario.START_SECONDS,
             probe, 0.1)
    except Failure:
        raise Failure("after %s: bar %s, expected window %s; tiles equal to dcm2pnm in it at %s, "
                      "not %d" % (what, bars.wl, window, found.get("places"), count))
    print("%-26s bar C %g W %g; %d tile(s) = dcm2pnm --set-window"
          % (what, found["window"][0], found["window"][1], count))
    return [(x, y) + s.tile[2:] for x, y in sorted(found["places"])], found["window"]


def activate(s, bars, label):
    """Makes the series window of that Window-menu entry the active one; the
    bar goes over to its view."""
    view = bars.read().wl["view"]
    s.choose("Window", label)
    poll("%s active" % label, scenario.STEP_SECONDS, lambda: next(
        (it.checked for it in window_entries(s) if it.label == label), False), 0.1)
    poll("the bar on the view of %s" % label, scenario.STEP_SECONDS,
         lambda: bars.read().wl["view"] != view, 0.05)


def window_entries(s):
    """The Window menu's entries of the open series windows."""
    items = [it for it in s.menu_path("Window") if it.id >= FIRST_MDI_CHILD]
    s.close_menus()
    return items


def series_range(folder):
    """The smallest and largest rescaled value of the series' images (one
    window state serves them all)."""
    lo, hi = None, None
    for name in sorted(os.listdir(folder)):
        if name.startswith("IM"):
            ds = pydicom.dcmread(os.path.join(folder, name))
            values = ds.pixel_array * float(ds.RescaleSlope) + float(ds.RescaleIntercept)
            lo = values.min() if lo is None else min(lo, values.min())
            hi = values.max() if hi is None else max(hi, values.max())
    return float(lo), float(hi)


def relocate(s, reference):
    """The tile again after the view's area changed (bars docked, windows
    tiled): reference's place on the screen."""
    mask = xscreen.corner_free_mask(reference.shape)
    seen = []

    def probe():
        found = xscreen.find_subimage(xscreen.screenshot(s.display), reference, mask,
                                      scenario.LEVEL_TOLERANCE)
        seen.append(found[0] if len(found) == 1 else None)
        return len(seen) >= SETTLED and seen[-1] and len(set(seen[-SETTLED:])) == 1
    # Docked bars lay the frame out again and each probe searches the whole
    # screen: on a loaded machine ten seconds may hold too few probes.
    poll("the tile settled", scenario.START_SECONDS, probe, 0.1)
    s.tile = seen[-1] + s.tile[2:]


def body(s):
    s.image = os.path.join(s.media, "ct", "IM0001")
    first = scenario.render(s.image, os.path.join(s.work, "contrast_bars.pgm"))
    s.open_series(first)
    bars = Bars(s)
    s.choose("Window", "Window/Level Bar")
    s.choose("Window", "LUT Correction Bar")
    relocate(s, first)
    s.move_to_tile()
    window = check_step(s, bars, "bars shown", None, expect=make_media.CT_FIRST_WINDOW)

    s.choose("Mouse", "Window/Level")
    cx, cy = s.tile_centre()
    # The bar follows while the button is still down, and after.
    x11 = xscreen.connection(s.display)
    x11.move(cx, cy)
    x11.press(xscreen.LEFT_BUTTON)
    try:
        time.sleep(DRAG_HOLD)
        for k in range(1, DRAG_STEPS + 1):
            x11.move(cx + DRAG[0] * k // DRAG_STEPS, cy + DRAG[1] * k // DRAG_STEPS)
            time.sleep(0.02)
        window = check_step(s, bars, "window/level drag (held)", window)
    finally:
        x11.release(xscreen.LEFT_BUTTON)
    s.move_to_tile()
    check_step(s, bars, "window/level drag released", None, expect=window)

    s.key(PRESET_KEY)
    lo, hi = PRESET_MIN_MAX
    window = check_step(s, bars, "preset key %s" % PRESET_KEY, window)
    if (bars.wl["min"], bars.wl["max"]) not in ((lo, hi), (lo, hi - 1)):
        raise Failure("preset %s shows min %g max %g, set %g %g"
                      % (PRESET_NAME, bars.wl["min"], bars.wl["max"], lo, hi))

    items = s.context_menu()
    first_separator = next(k for k, it in enumerate(items) if it.separator)
    presets = next(it for it in items[first_separator:] if it.popup)
    s.mark()
    xscreen.click(s.display, *presets.centre())
    level = s.wait_level(1)
    xscreen.click(s.display, *level[-1].centre())  # the image's second window
    s.move_to_tile()
    window = check_step(s, bars, "context-menu preset", window,
                        expect=make_media.CT_SECOND_WINDOW)

    x, y, w, h = bars.read().wl["full"]
    xscreen.click(s.display, x + w // 2, y + h // 2)
    s.move_to_tile()
    window = check_step(s, bars, "bar's full-range button", window)
    lo, hi = series_range(os.path.dirname(s.image))
    if (bars.wl["min"], bars.wl["max"]) != (lo, hi):
        raise Failure("full range shows min %g max %g, the series' values (numpy) %g %g"
                      % (bars.wl["min"], bars.wl["max"], lo, hi))
    print("full range: min %g max %g, the series' rescaled values' (numpy)" % (lo, hi))

    # A second window on the series, synchronised with the first.
    s.choose("Window", "New Window")
    s.choose("Window", "Tile Windows")
    if not s.button_checked(SYNCHRONIZE):
        s.click_button(SYNCHRONIZE)
        poll("synchronisation on", scenario.STEP_SECONDS, lambda: s.button_checked(SYNCHRONIZE),
             0.05)
    s.list.set_native_zoom(scenario.STEP_SECONDS)
    windows = window_entries(s)
    if len(windows) != 2 or not windows[1].checked:
        raise Failure("not two series windows, the second active: %s" % windows)
    # The second window has its own window, the first keeps the full range.
    (second,), window = tiles_in(s, bars, "the second window at zoom 1", None, 1)
    s.tile = second
    s.move_to_tile()
    s.key(PRESET_KEY)
    window = check_step(s, bars, "preset key in the second", window)
    tiles_in(s, bars, "the preset key in the second", window)
    activate(s, bars, windows[0].label)
    both, _ = tiles_in(s, bars, "the first window chosen", window)
    # A drag in the first; then the second, synchronised, chosen.
    s.tile = [t for t in both if t[:2] != second[:2]][0]
    cx, cy = s.tile_centre()
    s.drag((cx, cy), (cx - DRAG[0], cy + DRAG[1]))
    s.move_to_tile()
    window = check_step(s, bars, "drag in the first", window)
    tiles_in(s, bars, "the drag in the first", window)
    activate(s, bars, windows[1].label)
    tiles_in(s, bars, "the second window chosen", window)


if __name__ == "__main__":
    scenario.main("contrast_bars", body, files={"HKEY_CURRENT_USER.reg.xml": SETTINGS})
