#!/usr/bin/python3
"""The localizer inset: a series' scout drawn small in its tile, with lines.

The suite's scout study (make_media.py's scout: the localizer study whose
axial images name the coronal image as their localizer) is opened from the
study list, the axial series first, at zoom 1. Then, as a user does:

1. The tile's context menu offers the localizer options (the scout was read
   with the series); "Show localizer" is chosen: the inset appears in the
   tile's lower right corner, showing the scout (its picture correlates with
   dcm2pnm's rendering of the scout scaled to the inset), with the solid
   line of the shown axial image and the dashed lines of the series' first
   and last images.
2. The stack drag (the right button held and moved) pages the series: while
   it lasts its feedback draws the inset too, with the solid line of the
   image the tile shows then (told by dcm2pnm's rendering of each axial
   image); after it, the inset keeps that image's line.
3. The scout series is opened in a window of its own (File > Study List),
   and closed (File > Close Series); the axial window, tiled anew, draws its
   inset again from the scout's pixels, which the closed window left it.
   Then the axial window is closed and the program exits with 0 (under the
   sanitizers when it drives the test build's qyvu).

Each line is compared with numpy's intersection of the two planes (as in
reference_lines.py) projected onto the inset's picture: end points and the
line itself within one pixel of the scout at the inset's scale, plus one
screen pixel for the rasterising.
"""
import os
import re
import sys
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_media  # noqa: E402
import reference_lines as lines  # noqa: E402
import scenario  # noqa: E402
from scenario import RIGHT_BUTTON, Failure, poll, xscreen  # noqa: E402

AXIAL, CORONAL = make_media.LOC_AXIAL, make_media.LOC_CORONAL
SHOW_LOCALIZER = 6517  # the first localizer option: the inset shown
CLOSE_SERIES = 57602
BLACK_LEVEL = lines.BLACK_LEVEL
MIN_CORRELATION = 0.9  # the inset's picture against dcm2pnm's scout, scaled
STACK_STEP = 6  # screen pixels the stack drag moves per step
WINDOW_ITEM = re.compile(r"^\d+ .*, [A-Z]+$")  # "1 SCENARIO, AXIAL"
VIEW_POINT = (640, 560, 1, 1)  # inside a series window that fills the main window
INSET = "qyvu-inset: "  # the program's trace of where it drew the inset


def open_axial(s, row, references):
    """Opens the axial series (the first row) at zoom 1; its image's box
    (the columns widened by the pixel aspect)."""
    lines.open_row(s, row)
    width = round(AXIAL["columns"] * AXIAL["spacing"][1] / AXIAL["spacing"][0])
    # A choice not taken (the button still shows the fit mode: the click
    # missed the palette) is made again; a choice taken is not: its
    # picture only comes late, as on a loaded machine.
    def native():
        shot = lines.settled_shot(s)
        box = lines.image_box(shot, 0, 1)
        return shot, box, bool(box and abs(box[2] - width) <= 1 and
                               abs(box[3] - AXIAL["rows"]) <= 1)

    for attempt in range(scenario.NATIVE_TRIES):
        shot, box, done = native()
        if done:
            break
        if attempt == scenario.NATIVE_TRIES - 1:
            raise Failure("the axial image at zoom 1 is not %d x %d but %s"
                          % (width, AXIAL["rows"], box))
        s.key("Escape")
        if not s.list.shows_fit_mode():
            end = time.monotonic() + scenario.START_SECONDS
            while not done and time.monotonic() < end:
                shot, box, done = native()
            if done:
                break
            raise Failure("the axial image at zoom 1 is not %d x %d but %s"
                          % (width, AXIAL["rows"], box))
        s.list.set_native_zoom(scenario.START_SECONDS)
    if shown_image(shot, box, references) != 0:
        raise Failure("the axial window does not show its first image")
    return box


def localizer_options(s):
    """The context menu's localizer popup opened: its items."""
    items = s.context_menu()
    for it in (i for i in items if i.popup):
        s.mark()
        xscreen.click(s.display, *it.centre())
        level = s.wait_level(1)
        if any(sub.id == SHOW_LOCALIZER for sub in level):
            return level
    s.close_menus(2)
    raise Failure("no localizer options in the context menu: %s" % items)


def inset_box(before, after, tile):
    """(left, top, width, height) of the inset's picture: the pixels that
    changed between the two shots, not black, outside the image's box."""
    x, y, w, h = tile
    changed = np.any(before != after, axis=2) & (after.max(axis=2) > BLACK_LEVEL)
    changed[y:y + h, x:x + w] = False
    changed[:xscreen.TOOLBAR_ROWS] = False
    changed[-lines.STATUS_ROWS:] = False
    ys, xs = np.nonzero(changed)
    if ys.size < 100:
        raise Failure("no inset appeared (%d pixels changed)" % ys.size)
    return int(xs.min()), int(ys.min()), int(xs.max() - xs.min() + 1), int(ys.max() - ys.min() + 1)


def correlation(shot, box, picture):
    """Pearson's correlation of the box on the screen with a rendering
    (grey) scaled to it, the red lines aside."""
    left, top, w, h = box
    area = shot[top:top + h, left:left + w].astype(float)
    scaled = np.array(Image.fromarray(picture).resize((w, h), Image.BILINEAR), dtype=float)
    keep = ~lines.red_mask(shot[top:top + h, left:left + w])
    a, b = area.mean(axis=2)[keep], scaled[keep]
    return float(np.corrcoef(a, b)[0, 1])


def check_inset(s, what, box, scout, shown, shot=None, seconds=scenario.STEP_SECONDS):
    """Waits until the inset shows the scout with the solid line of axial
    image `shown` and the dashed bounds; prints the figures."""
    coronal = lines.plane(CORONAL)
    last = make_media.LOC_AXIAL_SLICES - 1
    wanted = [(shown, False)] + [(b, True) for b in (0, last) if b != shown]
    state = {}

    def probe():
        now = shot if shot is not None else xscreen.screenshot(s.display)
        try:
            r = correlation(now, box, scout)
            if r < MIN_CORRELATION:
                raise Failure("the inset's picture correlates %.3f with the scout's" % r)
            red = lines.red_mask(now)
            state["figures"] = [lines.measure(red, box, CORONAL, lines.expected_line(
                CORONAL, coronal, lines.plane(AXIAL, make_media.LOC_AXIAL_Z[k])), dashed)
                for k, dashed in wanted]
            state["r"] = r
        except Failure as error:
            state["error"] = error
            return False
        return True
    try:
        poll(what, seconds if shot is None else 0.01, probe, 0.1)
    except Failure:
        raise Failure("%s: %s" % (what, state.get("error")))
    print("%s: inset %s, correlation with the scout %.3f" % (what, box, state["r"]))
    for (k, dashed), f in zip(wanted, state["figures"]):
        print("  %-6s line of axial image %d: ends off by %.2f and %.2f px, at most %.2f px "
              "from numpy's line, %3.0f%% drawn (tolerance %.2f)"
              % ("dashed" if dashed else "solid", k + 1, f["start"], f["end"], f["off"],
                 100 * f["cover"], f["tolerance"]))


def shown_image(shot, box, references):
    """Which axial image the box shows (its index: the rendering it
    correlates best with, clearly), or None."""
    r = sorted((correlation(shot, box, ref), k) for k, ref in enumerate(references))
    best, second = r[-1], r[-2]
    return best[1] if best[0] >= MIN_CORRELATION and best[0] - second[0] > 0.02 else None


def stack_drag(s, box, scout, references):
    """Holds the right button in the tile and moves down until the tile
    shows another image; checks the feedback's inset while held. The image
    shown at the release."""
    x11 = xscreen.connection(s.display)
    start = s.tile_centre()
    x11.move(*start)
    x11.press(RIGHT_BUTTON)
    try:
        time.sleep(0.7)  # past the double-click time: the drag's mode starts
        shown = None
        for step in range(1, 30):
            x11.move(start[0], start[1] + STACK_STEP * step)
            time.sleep(0.3)
            shot = lines.settled_shot(s)
            shown = shown_image(shot, s.tile, references)
            if shown not in (None, 0):
                break
        if shown in (None, 0):
            raise Failure("the stack drag did not page the series")
        check_inset(s, "stack drag to axial image %d: the feedback's inset" % (shown + 1), box,
                    scout, shown, shot=shot)
    finally:
        x11.release(RIGHT_BUTTON)
    return shown


def windows_listed(s):
    """The series descriptions of the windows the Window menu lists (none
    when the menu bar, without series windows, has no Window menu)."""
    s.mark()
    if "Window" not in [title for _, _, _, _, title in s.bar.values()]:
        return []
    items = s.menu_path("Window")
    s.close_menus()
    return [it.label.rsplit(", ", 1)[-1] for it in items if WINDOW_ITEM.match(it.label)]


def open_scout_window(s, scout):
    """Opens the scout series from the study list: its window shows it."""
    s.choose("File", "Study List")
    # The scout's row is the last series row (opened series show their
    # images below them), found alike twice in a row.
    last = [None]

    def scout_row():
        found = lines.series_rows(s)
        row = found[-1] if found else None
        settled = row is not None and row == last[0]
        last[0] = row
        return row if settled else None
    lines.open_row(s, poll("the study list again", scenario.STEP_SECONDS, scout_row, 0.1))
    found = poll("the scout in its own window", scenario.STEP_SECONDS,
                 lambda: xscreen.find_subimage(lines.settled_shot(s), scout,
                                               xscreen.corner_free_mask(scout.shape),
                                               scenario.LEVEL_TOLERANCE), 0.05)
    print("the scout in its own window at %s" % (found[0],))
    s.tile = found[0] + (CORONAL["columns"], CORONAL["rows"])


def drawn_inset(tail, shown):
    """Waits for the program's trace, after the tail's start, of a paint that
    drew the inset (shown) or none: the size it was drawn at, or None."""
    last = [None]

    def probe():
        for line in tail.lines():
            if line.startswith(INSET):
                last[0] = line[len(INSET):]
        return last[0] is not None and (last[0] != "none") == shown
    poll("the program to draw %s" % ("the inset" if shown else "no inset"),
         scenario.STEP_SECONDS, probe, 0.02)
    if not shown:
        return None
    left, top, right, bottom = (int(v) for v in last[0].split())
    return right - left, bottom - top


def toggle_inset(s, on):
    """Chooses Show localizer in the tile's context menu (on: it was not
    checked) and waits for the paint the program says it made: the inset's
    drawn size (None when off), the screen with the menu open and the
    settled screen after the paint."""
    options = localizer_options(s)
    show = next(it for it in options if it.id == SHOW_LOCALIZER)
    if show.checked == on:
        raise Failure("Show localizer is %s before it is chosen"
                      % ("checked" if on else "not checked"))
    menu = lines.settled_shot(s)
    tail = scenario.LogTail(s)
    xscreen.click(s.display, *show.centre())
    s.move_to_tile()
    size = drawn_inset(tail, on)
    after = poll("the screen to change after the inset's paint", scenario.STEP_SECONDS,
                 lambda: (lambda now: None if np.array_equal(now, menu) else [now])(
                     lines.settled_shot(s)), 0.02)[0]
    return size, menu, after


def fitting_box(before, after, tile, size):
    """The changed pixels' box when it lies within the inset's drawn size
    (the screens differ by the inset alone), else None."""
    try:
        box = inset_box(before, after, tile)
    except Failure:
        return None
    return box if box[2] <= size[0] and box[3] <= size[1] else None


def inset_box_by_toggling(s):
    """Show localizer off and on in turn until two screens, each settled
    after the program's paint, differ by the inset alone: the inset's box
    (the inset shown at the end)."""
    on, shots, size = False, [], None
    for _ in range(2 * scenario.NATIVE_TRIES):
        drawn, _, shot = toggle_inset(s, on)
        size = drawn or size
        shots.append(shot)
        if len(shots) >= 2:
            off_shot, on_shot = (shots[-2], shots[-1]) if on else (shots[-1], shots[-2])
            box = fitting_box(off_shot, on_shot, (0, 0, 0, 0), size)
            if box:
                # More than two: a screen still had the view where it was
                # before its layout changed (laid out when the program idles).
                print("the inset's box after %d toggles" % len(shots))
                if not on:
                    toggle_inset(s, True)
                return box
        on = not on
    raise Failure("no two screens differ by the inset alone (drawn at %s)" % (size,))


def show_inset(s):
    """Chooses Show localizer in the tile's context menu: the inset's box,
    its option checked."""
    size, before, after = toggle_inset(s, True)
    now = [after]

    def probe():
        box = fitting_box(before, now[0], s.tile, size)
        if not box:
            now[0] = lines.settled_shot(s)
        return box
    box = poll("the screen to differ by the inset alone (drawn at %s)" % (size,),
               scenario.STEP_SECONDS, probe, 0.05)
    options = localizer_options(s)
    if not next(it for it in options if it.id == SHOW_LOCALIZER).checked:
        raise Failure("Show localizer is not checked once chosen")
    s.close_menus(2)
    return box


def activate(s, description):
    """Makes the window of that series description the active one through
    the Window menu."""
    items = s.menu_path("Window")
    window = next((it for it in items if WINDOW_ITEM.match(it.label)
                   and it.label.endswith(", " + description)), None)
    if window is None:
        s.close_menus()
        raise Failure("the Window menu lists no %s window: %s" % (description, items))
    xscreen.click(s.display, *window.centre())
    s.tile = VIEW_POINT
    s.move_to_tile()


def body(s):
    scout_file = os.path.join(s.media, "scout", "LOC0001")
    scout = scenario.render(scout_file, os.path.join(s.work, "localizer_inset-loc.pgm"))
    references = [scenario.render(os.path.join(s.media, "scout", "AX%04d" % (k + 1)),
                                  os.path.join(s.work, "localizer_inset-ax%d.pgm" % (k + 1)))
                  for k in range(make_media.LOC_AXIAL_SLICES)]
    s.tile = lines.PARKING
    patient = s.list.wait_patient(scenario.START_SECONDS)
    xscreen.click(s.display, patient[0] + xscreen.TEXT_AFTER_ICON, patient[1])
    rows = poll("both series in the study list", scenario.STEP_SECONDS,
                lambda: (lambda r: r if len(r) == 2 else None)(lines.series_rows(s)), 0.05)
    s.tile = open_axial(s, rows[0], references)
    print("axial image 1 at %s" % (s.tile,))

    # 1. The inset through the context menu.
    box = show_inset(s)
    check_inset(s, "Show localizer", box, scout, 0)

    # 2. The stack drag's feedback.
    shown = stack_drag(s, box, scout, references)
    poll("the tile to show axial image %d after the drag" % (shown + 1), scenario.STEP_SECONDS,
         lambda: shown_image(lines.settled_shot(s), s.tile, references) == shown, 0.05)
    check_inset(s, "after the drag", box, scout, shown)

    # 3. The scout in its own window; the axial window closed first, then
    # the scout's.
    open_scout_window(s, scout)
    activate(s, "AXIAL")
    s.choose("File", "Close Series")
    poll("the scout's window alone", scenario.STEP_SECONDS,
         lambda: xscreen.find_subimage(lines.settled_shot(s), scout,
                                       xscreen.corner_free_mask(scout.shape),
                                       scenario.LEVEL_TOLERANCE), 0.05)
    if windows_listed(s) != ["LOCALIZER"]:
        raise Failure("after closing the axial window the Window menu lists %s"
                      % windows_listed(s))
    s.choose("File", "Close Series")
    time.sleep(0.5)
    if s.proc.poll() is not None:
        raise Failure("the program ended (status %d) as the windows closed" % s.proc.returncode)
    if windows_listed(s):
        raise Failure("the Window menu still lists %s" % windows_listed(s))
    print("the axial window closed, then the scout's: the program runs on")

    # 4. The axial series again with its inset; the scout's window opened
    # and closed first: the axial view, made taller, draws its inset anew
    # from the scout's pixels.
    s.choose("File", "Study List")
    rows = poll("both series in the study list again", scenario.STEP_SECONDS,
                lambda: (lambda r: r if len(r) == 2 else None)(lines.series_rows(s)), 0.05)
    s.tile = open_axial(s, rows[0], references)
    box = show_inset(s)
    check_inset(s, "the axial series opened again, Show localizer", box, scout, 0)
    open_scout_window(s, scout)
    s.choose("File", "Close Series")
    s.tile = VIEW_POINT
    s.choose("Window", "Standard Toolbar")
    taller = inset_box_by_toggling(s)
    if taller[2:] == box[2:]:
        raise Failure("the inset kept its size %s in the taller view" % (box[2:],))
    check_inset(s, "the scout's window closed, the axial view taller", taller, scout, 0)
    s.choose("Window", "Standard Toolbar")
    s.choose("File", "Close Series")


if __name__ == "__main__":
    scenario.main("localizer_inset", body, medium="scout")
