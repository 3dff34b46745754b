#!/usr/bin/python3
"""Two series windows of one frame of reference follow each other.

The suite's sync study (make_media.py: two axial series, the second's four
slices a stretch of the first's ten) is opened from the study list series
by series, each at zoom 1, and the windows tiled (Window > Tile Windows).
Then, through the menus, the toolbar and the keys only:

1. Edit > Synchronize Slices Automatically; End in the second window: it
   shows its last slice and the first window the slice at the same position
   (not its own last); Home: both at the second's first slice's position.
2. With the new user's settings (window/level synchronised within a
   patient) and the toolbar's Synchronize on, the Bone preset key (F6) in
   the second window draws both windows in that preset; with Synchronize
   off, the Brain key (F2) draws the second only.
3. A click in the first window makes it the active one, and Ctrl+L shows
   the study list as the user left it: the study's two series rows one
   under the other, no image row pushed in under either, the first
   series' row selected.
4. File > Close Series, the list still shown, closes the first window: the
   list keeps the same two rows, the first one's glyph that of a series
   not read, nothing pushed in under it.

Each tile is compared with DCMTK dcm2pnm's rendering of the file it should
show (within one grey level, corner texts aside), in the file's window or
with --set-window of the preset.
"""
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_media  # noqa: E402
import scenario  # noqa: E402
from reference_lines import open_row, series_rows, settled_shot  # noqa: E402
from scenario import Failure, poll, xscreen  # noqa: E402

SYNCHRONIZE = 38054
PARKING = (640, 1000, 1, 1)  # the status bar
BONE, BRAIN = ("F6", 400, 1800), ("F2", 40, 80)  # the shipped CT presets' keys
STUDY_ICON = (128, 128, 0)  # the study list's study glyph
GLYPH = 16  # a glyph's side, and its row's least height


def nearest(z, positions):
    return int(np.argmin([abs(p - z) for p in positions]))


def bands(hits):
    """The vertical centres of the runs of rows holding a hit."""
    rows = np.nonzero(hits.any(axis=1))[0]
    out = []
    for r in rows:
        if out and r <= out[-1][-1] + 1:
            out[-1].append(r)
        else:
            out.append([r])
    return [int(np.mean(run)) for run in out]


def listed_rows(area):
    """Of a grab of the study list's lists: the study row's y, the series
    rows' y (their glyph, read or not, in the series' column), the columns
    of the rows' glyphs, from the study's to the images', and whether each
    series' glyph is that of a series read; None before the study is
    drawn."""
    study = np.all(area == np.array(STUDY_ICON, dtype=np.uint8), axis=2)
    found = bands(study)
    if len(found) != 1:
        return None
    left = int(np.nonzero(study.any(axis=0))[0][0])
    top = found[0] + GLYPH // 2
    beside = area[top:, left:left + 3 * GLYPH]
    glyphs = np.zeros(beside.shape[:2], dtype=bool)
    for colour in (xscreen.SERIES_READ_ICON, xscreen.SERIES_ICON):
        glyphs |= np.all(beside == np.array(colour, dtype=np.uint8), axis=2)
    if not glyphs.any():
        return None
    column = int(np.nonzero(glyphs.any(axis=0))[0][0])
    series = [top + y for y in bands(glyphs[:, column:column + GLYPH // 2])]
    read = [bool(np.all(area[y - GLYPH // 2:y + GLYPH // 2, left + column:left + column + GLYPH]
                        == np.array(xscreen.SERIES_READ_ICON, dtype=np.uint8), axis=2).any())
            for y in series]
    return found[0], series, (left, left + column + 2 * GLYPH), read


def body(s):
    folder = os.path.join(s.media, "sync")
    cache = {}

    def ref(series, k, window=None):
        key = (series, k, window)
        if key not in cache:
            options = ["--set-window", str(window[0]), str(window[1])] if window else []
            cache[key] = scenario.render(
                os.path.join(folder, make_media.sync_name(series, k)),
                os.path.join(s.work, "synchronised_series-%d.pgm" % len(cache)), options=options)
        return cache[key]

    s.tile = PARKING
    patient = s.list.wait_patient(scenario.START_SECONDS)
    xscreen.click(s.display, patient[0] + xscreen.TEXT_AFTER_ICON, patient[1])
    rows = poll("both series in the study list", scenario.STEP_SECONDS,
                lambda: (lambda r: r if len(r) == 2 else None)(series_rows(s)), 0.05)
    open_row(s, rows[0])
    s.choose("File", "Study List")
    poll("the study list again", scenario.STEP_SECONDS,
         lambda: (lambda r: r and r[-1][1] == rows[1][1])(series_rows(s)), 0.05)
    open_row(s, rows[1])  # the second series' window is the active one
    s.choose("Window", "Tile Windows")

    def firsts():
        """Where each series' first image is on the settled screen."""
        shot = settled_shot(s)
        return [xscreen.find_subimage(shot, r, xscreen.corner_free_mask(r.shape),
                                      scenario.LEVEL_TOLERANCE) for r in (ref(0, 0), ref(1, 0))]

    # The menu's command is carried out after the menu closes: a settled
    # screen may still be the one before it.
    end = time.monotonic() + scenario.STEP_SECONDS
    places = firsts()
    while any(len(found) != 1 for found in places) and time.monotonic() < end:
        places = firsts()
    tiles = []
    for series, found in enumerate(places):
        if len(found) != 1:
            raise Failure("series %d's first image found at %s after Tile Windows"
                          % (series + 1, found))
        r = ref(series, 0)
        tiles.append(found[0] + (r.shape[1], r.shape[0]))
    s.tile = tiles[1]
    s.move_to_tile()

    def shown(what, k0, k1, window=None):
        """Waits until the tiles show slices k0 and k1 of the two series."""
        wanted = (ref(0, k0, window), ref(1, k1, window))
        diffs = [None, None]

        def probe():
            for n in (0, 1):
                s.tile = tiles[n]
                diffs[n] = s.tile_difference(wanted[n])
            s.tile = tiles[1]
            return all(d <= scenario.LEVEL_TOLERANCE for d in diffs)
        try:
            poll(what, scenario.STEP_SECONDS, probe, 0.05)
        except Failure:
            raise Failure("after %s the tiles differ from dcm2pnm of slice %d and %d by %s"
                          % (what, k0 + 1, k1 + 1, diffs))
        print("%-40s series 1 at %d/%d, series 2 at %d/%d = dcm2pnm%s (max differences %s)"
              % (what, k0 + 1, len(make_media.SYNC_Z[0]), k1 + 1, len(make_media.SYNC_Z[1]),
                 " --set-window %d %d" % window if window else "", diffs))

    # 1. Home and End, synchronised by position.
    s.choose("Edit", "Synchronize Slices Automatically")
    z0, z1 = make_media.SYNC_Z
    s.key("End")
    shown("End in series 2", nearest(z1[-1], z0), len(z1) - 1)
    s.key("Home")
    first = nearest(z1[0], z0)
    shown("Home in series 2", first, 0)

    # 2. Window/level follows only while Synchronize is on.
    s.click_button(SYNCHRONIZE)
    poll("Synchronize on", scenario.STEP_SECONDS, lambda: s.button_checked(SYNCHRONIZE), 0.05)
    key, centre, width = BONE
    s.move_to_tile()
    s.key(key)
    shown("%s with Synchronize on" % key, first, 0, (centre, width))
    s.click_button(SYNCHRONIZE)
    poll("Synchronize off", scenario.STEP_SECONDS, lambda: not s.button_checked(SYNCHRONIZE),
         0.05)
    brain = BRAIN[1:]
    s.move_to_tile()
    s.key(BRAIN[0])
    s.tile = tiles[1]
    s.wait_tile(ref(1, 0, brain), "series 2 in the Brain preset")
    s.tile = tiles[0]
    diff = s.tile_difference(ref(0, first, (centre, width)))
    if diff > scenario.LEVEL_TOLERANCE:
        raise Failure("with Synchronize off, series 1 left the Bone preset (difference %d)"
                      % diff)
    print("%-40s series 2 = dcm2pnm --set-window %d %d, series 1 kept the Bone preset "
          "(max difference %d)" % ("%s with Synchronize off" % BRAIN[0], brain[0], brain[1], diff))

    # 3. The first window made active; the study list as it was left.
    s.tile = tiles[0]
    s.move_to_tile()
    xscreen.click(s.display, *s.tile_centre())
    s.key("ctrl+l")
    rows_as_left(s, "Ctrl+L after a click in the first window", 0)

    # 4. The first window closed, the list still shown; the list as it was
    # left.
    s.choose("File", "Close Series")
    rows_as_left(s, "File > Close Series in the first window", None, [False, True])


def rows_as_left(s, what, selected, read=(True, True)):
    """The study list shows the study's two series rows one under the
    other, their glyphs read or not as `read` says, nothing drawn below,
    the series row `selected` (when not None) selected."""
    def listed():
        rows = listed_rows(s.list.lists()[0])
        return rows if rows and len(rows[1]) == 2 and rows[3] == list(read) else None
    poll("the study list with both series, read %s" % (read,), scenario.STEP_SECONDS, listed,
         0.05)
    settled_shot(s)
    area, _, top = s.list.lists()
    study, series, (left, right), _ = listed_rows(area)
    pitch = series[0] - study
    # The two rows below the second series' (from its glyph's place less a
    # quarter row, its focus frame above): nothing in the glyphs' columns.
    below = area[series[1] + pitch * 3 // 4:series[1] + pitch * 3, left:right]
    drawn = np.nonzero(np.any(below != 255, axis=(1, 2)))[0]
    print("%s: study at %d, series at %s, %d rows drawn below" % (
        what, top + study, [top + y for y in series], drawn.size))
    if pitch < GLYPH or series[1] - series[0] != pitch or drawn.size:
        raise Failure("%s shows rows under a series (study at %d, series at %s, %d pixel "
                      "rows drawn below the second): a series was expanded to its images"
                      % (what, top + study, [top + y for y in series], drawn.size))
    if selected is not None and not np.all(
            area[series[selected], :] == np.array(xscreen.ROW_CHOSEN, dtype=np.uint8), axis=1).any():
        raise Failure("%s: series %d's row, the active window's, is not selected"
                      % (what, selected + 1))

if __name__ == "__main__":
    scenario.main("synchronised_series", body, medium="sync")
