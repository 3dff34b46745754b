#!/usr/bin/python3
"""Several series windows: switched from the Window menu, tiled, tiled by the
toolbar's palette, closed from the File menu.

The shell medium's three series (one image each, its own picture) are
opened from the study list one after the other, each at zoom 1. Then,
through menus and the toolbar only:

1. The Window menu lists the three windows by their series, enabled, the
   last opened checked; choosing the first brings its image to the screen
   (the windows are maximised: the others' go) and checks it.
2. Window > Tile Windows shows the three images at once.
3. The tile button's palette, 3x1: each third of the screen shows one image
   (none left black, none twice).
   Window > Reference Lines chosen then leaves the screen where its menu
   was as it was before the menu opened (a white block stayed there).
4. File > Close Series is enabled and closes the active window: its image
   goes and the Window menu lists the other two.
5. The palette's 2x1: each half shows one of the two.

An image is found on the screen as DCMTK dcm2pnm renders its file (zoom 1,
within one grey level)."""
import os
import time

import numpy as np

import scenario
import xscreen
from make_media import SHELL_FILES
from reference_lines import open_row, series_rows, settled_shot
from xscreen import Failure, poll

FIRST_WINDOW = 0xFF00  # the Window menu's first window item
TILE = 38183  # the tile button's command
TILE_3X1, TILE_2X1 = 3, 1  # the palette's buttons, top first
PALETTE_BUTTONS = 8
DROP_DOWN = 6  # the button's drop-down arrow, from its right edge
MENU_BORDER = 4  # a menu's frame around its items
PARKING = (8, 1000, 2, 2)  # where the pointer rests after a menu: the status bar


def window_items(s):
    """The Window menu's window items."""
    items = s.open_menu("Window")
    s.close_menus()
    return [it for it in items if FIRST_WINDOW <= it.id < FIRST_WINDOW + len(SHELL_FILES)]


def places(s, refs):
    """Where each reference is on the settled screen: a list of corners per
    reference."""
    shot = settled_shot(s)
    return [xscreen.find_subimage(shot, ref, xscreen.corner_free_mask(ref.shape),
                                  scenario.LEVEL_TOLERANCE) for ref in refs]


def wait_places(s, refs, what, accept):
    found = []

    def probe():
        found[:] = [places(s, refs)]
        return accept(found[0])
    # Each probe searches the whole screen for every image: a loaded
    # machine allows few in ten seconds.
    try:
        poll(what, scenario.START_SECONDS, probe, 0.1)
    except Failure:
        raise Failure("%s: the images were found at %s" % (what, found[0]))
    print("%s: %s" % (what, found[0]))
    return found[0]


def one_per_slot(found, columns, width):
    """Each image found once, each in its own column of the screen."""
    if any(len(f) != 1 for f in found):
        return False
    slots = sorted(f[0][0] * columns // width for f in found)
    return slots == list(range(columns))


def palette(s, index):
    """Opens the tile button's palette and clicks its button index."""
    s._new_lines()
    x, y, w, h = s.buttons[TILE][:4]
    before = s.list.visible_windows()
    xscreen.click(s.display, x + w - DROP_DOWN, y + h // 2)
    window = poll("the tile palette", scenario.STEP_SECONDS,
                  lambda: (sorted(s.list.visible_windows() - before) or [None])[0], 0.05)
    px, py, pw, ph = xscreen.connection(s.display).window_rect(window)
    xscreen.click(s.display, px + pw // 2, py + ph * (2 * index + 1) // (2 * PALETTE_BUTTONS))
    s.move_to_tile()


def body(s):
    s.tile = PARKING
    refs = [scenario.render(os.path.join(s.media, "shell", name),
                            os.path.join(s.work, "series_windows-%s.pgm" % name))
            for name in SHELL_FILES]
    width = xscreen.screenshot(s.display).shape[1]
    patient = s.list.wait_patient(scenario.START_SECONDS)
    xscreen.click(s.display, patient[0] + xscreen.TEXT_AFTER_ICON, patient[1])
    rows = poll("the three series in the study list", scenario.STEP_SECONDS,
                lambda: (lambda r: r if len(r) == len(SHELL_FILES) else None)(series_rows(s)),
                0.05)
    for k, row in enumerate(rows):
        if k:
            s.choose("File", "Study List")
            poll("the study list again", scenario.STEP_SECONDS,
                 lambda: s.list.glyph(xscreen.PATIENT_ICON), 0.05)
        open_row(s, row)

    # 1. The Window menu.
    items = window_items(s)
    labels = [it.label for it in items]
    if len(items) != 3 or not all(it.enabled for it in items) or \
            not all(l.endswith("SHELL %d" % (k + 1)) for k, l in enumerate(labels)):
        raise Failure("the Window menu lists %s" % items)
    if [it.checked for it in items] != [False, False, True]:
        raise Failure("the last opened window is not the checked one: %s" % items)
    print("Window menu: %s" % ", ".join(labels))
    s.choose("Window", items[0].label)
    wait_places(s, refs, "the first window chosen from the Window menu",
                lambda f: len(f[0]) == 1 and not f[1] and not f[2])
    if not window_items(s)[0].checked:
        raise Failure("the chosen window is not checked in the Window menu")

    # 2, 3. Tiled.
    s.choose("Window", "Tile Windows")
    wait_places(s, refs, "Window > Tile Windows", lambda f: all(len(v) == 1 for v in f))
    palette(s, TILE_3X1)
    wait_places(s, refs, "the palette's 3x1", lambda f: one_per_slot(f, 3, width))

    # The place of a menu closed by its choice is painted again.
    before = settled_shot(s)
    items = s.menu_path("Window")
    xscreen.click(s.display, *s.item(items, "Reference Lines").centre())
    s.move_to_tile()
    x0, y0 = min(it.x for it in items) - MENU_BORDER, min(it.y for it in items) - MENU_BORDER
    x1 = max(it.x + it.w for it in items) + MENU_BORDER
    y1 = max(it.y + it.h for it in items) + MENU_BORDER

    def changed_where_the_menu_was():
        after = settled_shot(s)
        return np.any(before[y0:y1, x0:x1] != after[y0:y1, x0:x1], axis=2)

    # A settled screen may still hold the menu when the program is slow to
    # take the click.
    end = time.monotonic() + scenario.STEP_SECONDS
    changed = changed_where_the_menu_was()
    while changed.any() and time.monotonic() < end:
        changed = changed_where_the_menu_was()
    if changed.any():
        raise Failure("after Window > Reference Lines %d pixels where the menu was differ from "
                      "before it opened" % changed.sum())
    print("Window > Reference Lines: where the menu was (%d x %d) is as before"
          % (x1 - x0, y1 - y0))

    # 4. Close Series closes the active window.
    active = [it.checked for it in window_items(s)].index(True)
    s.choose("File", "Close Series")
    left = [k for k in range(len(refs)) if k != active]
    wait_places(s, refs, "File > Close Series (window %d active)" % (active + 1),
                lambda f: not f[active] and all(len(f[k]) == 1 for k in left))
    items = window_items(s)
    if [it.label[-7:] for it in items] != ["SHELL %d" % (k + 1) for k in left]:
        raise Failure("after closing window %d the Window menu lists %s" % (active + 1, items))

    # 5. Two side by side.
    palette(s, TILE_2X1)
    wait_places(s, [refs[k] for k in left], "the palette's 2x1",
                lambda f: one_per_slot(f, 2, width))


if __name__ == "__main__":
    scenario.main("series_windows", body, medium="shell")
