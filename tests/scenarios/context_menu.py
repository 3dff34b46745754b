#!/usr/bin/python3
"""The image's context menu in a series window is the full one.

A right click on the tile of a CT series (each image carrying two windows)
opens the menu with the window presets and the colour bar besides text
information, interpolation, copy and close. The presets hold, after the
configured ones, the image's own two windows, the first checked; choosing
the second leaves the tile equal to DCMTK dcm2pnm's rendering in the file's
second window (within one grey level, the corner texts aside).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from scenario import Failure  # noqa: E402

COLOUR_BAR = 38035
INTERPOLATION = 38137
COPY_IMAGE = 57634


def body(s):
    image = os.path.join(s.media, "ct", "IM0001")
    first = scenario.render(image, os.path.join(s.work, "context-1.pgm"))
    second = scenario.render(image, os.path.join(s.work, "context-2.pgm"),
                             options=["--use-window", "2"])
    s.open_series(first)
    items = s.context_menu()
    ids = [it.id for it in items if not it.popup and not it.separator]
    popups = [it for it in items if it.popup]
    print("context menu: %d entries, commands %s, %d popups" % (len(items), ids, len(popups)))
    if COLOUR_BAR not in ids:
        raise Failure("the short context menu (no colour bar): %s" % items)
    # Text information, navigation, presets, close: the presets follow the
    # first separator.
    first_separator = next(k for k, it in enumerate(items) if it.separator)
    bar = next(k for k, it in enumerate(items) if it.id == COLOUR_BAR and not it.popup)
    presets = next((it for it in items[first_separator:bar] if it.popup), None)
    if presets is None:
        raise Failure("no window presets popup before the colour bar: %s" % items)
    s.mark()
    scenario.xscreen.click(s.display, *presets.centre())
    level = s.wait_level(1)
    own = level[max(k for k, it in enumerate(level) if it.separator) + 1:]
    print("presets: %d, the image's own: %d, checked %s"
          % (len(level), len(own), [it.checked for it in own]))
    if len(own) != 2 or not own[0].checked or own[1].checked:
        raise Failure("the image's own windows are not the last two presets, first checked: %s"
                      % level)
    scenario.xscreen.click(s.display, *own[1].centre())
    s.move_to_tile()
    s.wait_tile(second, "the tile in the image's second window")
    print("second window chosen: tile equal to dcm2pnm --use-window 2 (max difference %d)"
          % s.tile_difference(second))


if __name__ == "__main__":
    scenario.main("context_menu", body)
