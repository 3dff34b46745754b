#!/usr/bin/python3
"""Reference lines between an axial series and a coronal localizer.

The suite's localizer study (make_media.py's loc: four axial images and a
coronal localizer turned 10 degrees, one frame of reference) is opened from
the study list, series by series, each at zoom 1, and the two windows are
tiled side by side (Window > Tile Windows). Then, through the menus, the
wheel and the screen only:

1. Window > Reference Lines with the localizer's window active: the
   localizer's plane is drawn on the axial image as a slanted red line.
2. The axial window clicked and stepped with the wheel: its current image is
   drawn on the localizer (a solid line), and no longer the localizer's
   plane on the axial image (a view never draws its own planes).
3. Window > Reference Line Bounds: the first and last axial images are drawn
   on the localizer too (dashed lines).
4. The wheel steps the axial series down and up: the solid line follows.

Every line found on the screen is compared with numpy's intersection of the
two planes (from Image Position and Orientation Patient and Pixel Spacing,
each image rectangle cut by the other plane's signed distance at its
corners) projected onto the tile: both end points and the line itself
within one image pixel at the tile's zoom, plus one screen pixel for the
line's rasterisation.
"""
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_media  # noqa: E402
import scenario  # noqa: E402
from scenario import WHEEL_DOWN, WHEEL_UP, Failure, poll, xscreen  # noqa: E402

AXIAL, CORONAL = make_media.LOC_AXIAL, make_media.LOC_CORONAL
BLACK_LEVEL = 8  # image pixels are brighter; the tile around them is black
# The views' insides: below the toolbars, above the status bar, within the
# child frames' borders.
VIEW_MARGIN, STATUS_ROWS = 16, 40
MIN_RUN = 100  # grey pixels in a row: the image (both are larger), not a text
BAND = 4  # screen pixels either side of an expected line that are searched
DASH = 3  # a bound line's dashes and gaps (1280 x 1024: pens 1 pixel wide)
SOLID_COVER, DASHED_COVER = 0.95, 0.4
PARKING = (640, 1000, 1, 1)  # the status bar


# --- numpy's lines --------------------------------------------------------------------------
def plane(geometry, z=None):
    """(origin, row direction, column direction) of an image; z replaces the
    origin's z (an axial slice)."""
    origin = np.array(geometry["position"], dtype=float)
    if z is not None:
        origin[2] = z
    return origin, np.array(geometry["row"], dtype=float), np.array(geometry["column"], dtype=float)


def expected_line(target, target_plane, other_plane):
    """Where the other plane cuts the target image: two points in the
    target's pixel coordinates (column, row; fractional, from the first
    pixel), or None when it misses the image."""
    origin, row, column = target_plane
    o_origin, o_row, o_column = other_plane
    normal = np.cross(o_row, o_column)
    dy, dx = target["spacing"]  # between rows, between columns
    width, height = target["columns"] * dx, target["rows"] * dy
    corners = [(0, 0), (width, 0), (width, height), (0, height)]

    def distance(c):
        return float(np.dot(normal, origin + c[0] * row + c[1] * column - o_origin))
    points = []
    for k in range(4):
        a, b = corners[k], corners[(k + 1) % 4]
        da, db = distance(a), distance(b)
        if (da < 0) == (db < 0) or da == db:
            continue
        s = da / (da - db)
        points.append(((a[0] + (b[0] - a[0]) * s) / dx, (a[1] + (b[1] - a[1]) * s) / dy))
    return points if len(points) == 2 else None


# --- the screen -----------------------------------------------------------------------------
def image_box(shot, half, halves=2):
    """(left, top, width, height) of the image shown in a screen half
    (0 left, 1 right; halves=1: the whole width): the rows and the columns
    that hold a long run of grey pixels brighter than black (texts make
    short runs only)."""
    w = shot.shape[1] // halves
    left, top = half * w + VIEW_MARGIN, xscreen.TOOLBAR_ROWS
    area = shot[top:-STATUS_ROWS, left:(half + 1) * w - VIEW_MARGIN].astype(int)
    grey = (area.max(axis=2) > BLACK_LEVEL) & (area.max(axis=2) - area.min(axis=2) < 8)

    def runs(mask, axis):
        kernel = np.ones(MIN_RUN)
        along = np.apply_along_axis(lambda v: np.convolve(v, kernel, "valid").max(), axis,
                                    mask.astype(float))
        found = np.nonzero(along >= MIN_RUN)[0]
        if found.size == 0:
            return found
        # The widest group of neighbours: the image, not the calliper's line.
        groups = np.split(found, np.nonzero(np.diff(found) > 1)[0] + 1)
        return max(groups, key=len)
    rows = runs(grey, 1)
    if rows.size == 0:
        return None
    cols = runs(grey[rows.min():rows.max() + 1], 0)
    if cols.size == 0:
        return None
    return (left + int(cols.min()), top + int(rows.min()), int(cols.max() - cols.min() + 1),
            int(rows.max() - rows.min() + 1))


def red_mask(shot):
    a = shot.astype(int)
    return (a[:, :, 0] > 200) & (a[:, :, 1] < 80) & (a[:, :, 2] < 80)


def to_screen(box, geometry, point):
    """A point in image pixels to the screen: the tile's zoom per axis is the
    shown size over the image's."""
    left, top, w, h = box
    return (left + point[0] * w / geometry["columns"], top + point[1] * h / geometry["rows"])


def measure(red, box, geometry, points, dashed):
    """Compares the red pixels along the expected line with it; the figures
    (end point errors, largest distance from the line, cover) or a Failure."""
    p0, p1 = (np.array(to_screen(box, geometry, p)) for p in points)
    length = float(np.linalg.norm(p1 - p0))
    d = (p1 - p0) / length
    n = np.array([-d[1], d[0]])
    left, top, w, h = box
    margin = BAND + 2
    ys, xs = np.nonzero(red[top - margin:top + h + margin, left - margin:left + w + margin])
    pts = np.stack([xs + left - margin, ys + top - margin], axis=1).astype(float)
    t = (pts - p0) @ d
    e = (pts - p0) @ n
    near = (np.abs(e) <= BAND) & (t >= -BAND - DASH) & (t <= length + BAND + DASH)
    if near.sum() < 3:
        raise Failure("no line near %s - %s" % (p0.round(1), p1.round(1)))
    t, e = t[near], e[near]
    covered = np.unique(np.clip(np.round(t).astype(int), 0, int(length)))
    cover = covered.size / (int(length) + 1)
    zoom = max(w / geometry["columns"], h / geometry["rows"])
    tolerance = zoom + 1  # one image pixel at the tile's zoom, one for the rasterising
    ends = (abs(t.min()), abs(t.max() - length))
    # The label's digits stand above the line near its start: the line
    # itself is taken along its middle.
    middle = (t > 0.25 * length) & (t < 0.75 * length)
    off = float(np.abs(e[middle]).max()) if middle.any() else float("inf")
    figures = dict(start=ends[0], end=ends[1], off=off, cover=cover, tolerance=tolerance)
    if cover < (DASHED_COVER if dashed else SOLID_COVER):
        raise Failure("the line %s - %s is drawn over %.0f%% of its length only"
                      % (p0.round(1), p1.round(1), 100 * cover))
    if max(ends) > tolerance + (DASH if dashed else 0):
        raise Failure("the line %s - %s ends %.1f and %.1f pixels off"
                      % (p0.round(1), p1.round(1), ends[0], ends[1]))
    if off > tolerance:
        raise Failure("the line %s - %s lies %.1f pixels off" % (p0.round(1), p1.round(1), off))
    return figures


def no_red_in(red, box):
    left, top, w, h = box
    return int(red[top + 2:top + h - 2, left + 2:left + w - 2].sum())


# --- the study list -------------------------------------------------------------------------
def series_rows(s):
    """(x, y) of every series glyph in the study list, top first."""
    area, x, top = s.list.lists()
    hits = np.all(area == np.array(xscreen.SERIES_ICON, dtype=np.uint8), axis=2)
    groups = []
    for r in np.nonzero(hits.any(axis=1))[0]:
        if groups and r < groups[-1][0] + 16:
            groups[-1].append(r)
        else:
            groups.append([r])
    return [(x + int(np.nonzero(hits[g].any(axis=0))[0][0]), top + int(np.mean(g)))
            for g in groups]


def settled_shot(s):
    """The screen once two grabs 100 ms apart agree."""
    last = [xscreen.screenshot(s.display)]

    def probe():
        time.sleep(0.1)
        now = xscreen.screenshot(s.display)
        same = np.array_equal(now, last[0])
        last[0] = now
        return same
    poll("the screen to settle", scenario.STEP_SECONDS, probe, 0.05)
    return last[0]


def open_row(s, row):
    xscreen.click(s.display, row[0] + xscreen.TEXT_AFTER_ICON, row[1], count=2)
    settled_shot(s)
    s.list.set_native_zoom(scenario.START_SECONDS)
    settled_shot(s)


def body(s):
    loc = os.path.join(s.media, "loc")
    localizer_ref = scenario.render(os.path.join(loc, "LOC0001"),
                                    os.path.join(s.work, "reference_lines-loc.pgm"))
    s.tile = PARKING  # where the pointer rests after a menu, until the axial image is found
    patient = s.list.wait_patient(scenario.START_SECONDS)
    xscreen.click(s.display, patient[0] + xscreen.TEXT_AFTER_ICON, patient[1])
    rows = poll("both series in the study list", scenario.STEP_SECONDS,
                lambda: (lambda r: r if len(r) == 2 else None)(series_rows(s)), 0.05)
    open_row(s, rows[0])  # series 1: axial
    s.choose("File", "Study List")
    poll("the study list again", scenario.STEP_SECONDS,
         lambda: (lambda r: r and r[-1][1] == rows[1][1])(series_rows(s)), 0.05)
    open_row(s, rows[1])  # series 2: the localizer, now active
    s.choose("Window", "Tile Windows")

    # Which half shows which image: the localizer's zoom-1 picture equals
    # dcm2pnm's. The menu's command is carried out after the menu closes:
    # a settled screen may still be the one before it.
    def tiled():
        shot = settled_shot(s)
        found = xscreen.find_subimage(shot, localizer_ref, xscreen.corner_free_mask(
            localizer_ref.shape), scenario.LEVEL_TOLERANCE)
        if len(found) != 1:
            return shot, found, None, None
        loc_half = 0 if found[0][0] < shot.shape[1] // 2 else 1
        return shot, found, image_box(shot, loc_half), image_box(shot, 1 - loc_half)

    def agrees(state):
        _, found, loc_box, axial_box = state
        return (len(found) == 1 and loc_box is not None and axial_box is not None and
                loc_box[:2] == found[0] and loc_box[2:] == (CORONAL["columns"], CORONAL["rows"]))

    end = time.monotonic() + scenario.STEP_SECONDS
    state = tiled()
    while not agrees(state) and time.monotonic() < end:
        state = tiled()
    shot, found, loc_box, axial_box = state
    if len(found) != 1:
        raise Failure("the localizer at zoom 1 was found %d times" % len(found))
    if not agrees(state):
        raise Failure("the localizer's box %s differs from where dcm2pnm's picture is %s"
                      % (loc_box, found[0]))
    print("localizer shown at %s, axial at %s (zoom 1, pixel aspect %.3f)"
          % (loc_box, axial_box, AXIAL["spacing"][0] / AXIAL["spacing"][1]))
    s.tile = axial_box
    coronal = plane(CORONAL)
    axial = [plane(AXIAL, z) for z in make_media.LOC_AXIAL_Z]

    def check(what, lines, empty=None, seconds=scenario.STEP_SECONDS):
        """Waits until every (box, geometry, target plane, other plane,
        dashed) line is on the screen as numpy has it, and empty shows none."""
        state = {}

        def probe():
            red = red_mask(xscreen.screenshot(s.display))
            try:
                state["figures"] = [measure(red, box, g, expected_line(g, tp, op), dashed)
                                    for box, g, tp, op, dashed in lines]
                if empty and no_red_in(red, empty):
                    raise Failure("%d red pixels on the image that shows no line"
                                  % no_red_in(red, empty))
            except Failure as error:
                state["error"] = error
                return False
            return True
        try:
            poll(what, seconds, probe, 0.1)
        except Failure:
            raise Failure("%s: %s" % (what, state.get("error")))
        print(what)
        for f, line in zip(state["figures"], lines):
            print("  %-6s line: ends off by %.2f and %.2f px, at most %.2f px from numpy's line, "
                  "%3.0f%% drawn (tolerance %.2f)" % ("dashed" if line[4] else "solid", f["start"],
                                                     f["end"], f["off"], 100 * f["cover"],
                                                     f["tolerance"]))

    def on_localizer(k, dashed=False):
        return (loc_box, CORONAL, coronal, axial[k], dashed)

    s.choose("Window", "Reference Lines")
    check("the localizer's plane on the axial image", [(axial_box, AXIAL, axial[0], coronal, False)])

    # The axial window active, stepped: its image on the localizer.
    x, y, w, h = axial_box
    xscreen.click(s.display, x + w // 2, y + h // 2)
    s.wheel(WHEEL_DOWN)
    check("axial image 2 on the localizer", [on_localizer(1)], empty=axial_box)
    s.choose("Window", "Reference Line Bounds")
    last = make_media.LOC_AXIAL_SLICES - 1
    check("image 2 and the bounds 1 and %d on the localizer" % (last + 1),
          [on_localizer(1), on_localizer(0, True), on_localizer(last, True)], empty=axial_box)
    for button, k in ((WHEEL_DOWN, 2), (WHEEL_DOWN, 3), (WHEEL_UP, 2), (WHEEL_UP, 1),
                      (WHEEL_UP, 0)):
        s.wheel(button)
        dashed = [on_localizer(b, True) for b in (0, last) if b != k]
        check("wheel %s: axial image %d on the localizer"
              % ("down" if button == WHEEL_DOWN else "up", k + 1), [on_localizer(k)] + dashed)


if __name__ == "__main__":
    scenario.main("reference_lines", body, medium="loc")
