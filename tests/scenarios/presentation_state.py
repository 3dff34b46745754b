#!/usr/bin/python3
"""The presentation states of the medium apply to the image they name.

The medium holds one image (smooth ramps with markers) and two states made
for it with DCMTK's dcmpsmk: one edited to its own window, a turn of 90
degrees and a horizontal flip, one to a VOI LUT (a square-root curve);
dcmmkdir files them under a series of their own. The image's series opens
with the first state applied: the tile (zoom 1) equals dcmp2pgm's rendering
of the image through the state within one grey level on its smooth regions.
The image's context menu lists both states, the first checked, and None;
None shows the image as dcm2pnm does in its own window, choosing the first
state applies it again, and choosing the second applies its VOI LUT (each
against dcmp2pgm of that state).
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from scenario import Failure  # noqa: E402

COLOUR_BAR = 38035
FIRST, SECOND, NONE = 0, 1, 2  # the items of the states' popup, separator aside
# A pixel is on a smooth region when no neighbour differs from it by more
# than this in the reference (the ramps step by less; marker edges by more).
SMOOTH_STEP = 8


def dcmp2pgm(image, state, out):
    subprocess.run(["dcmp2pgm", "--pstate", state, image, out], check=True, capture_output=True)
    return np.array(Image.open(out).convert("L"))


def smooth_mask(reference):
    r = reference.astype(np.int16)
    step = np.zeros(r.shape, np.int16)
    step[1:, :] = np.maximum(step[1:, :], np.abs(r[1:, :] - r[:-1, :]))
    step[:-1, :] = np.maximum(step[:-1, :], np.abs(r[1:, :] - r[:-1, :]))
    step[:, 1:] = np.maximum(step[:, 1:], np.abs(r[:, 1:] - r[:, :-1]))
    step[:, :-1] = np.maximum(step[:, :-1], np.abs(r[:, 1:] - r[:, :-1]))
    return (step <= SMOOTH_STEP) & scenario.xscreen.corner_free_mask(reference.shape)


def figures(s, reference):
    """(max, mean) difference of the tile from reference on its smooth
    regions, and the largest anywhere outside the corner texts."""
    shot = s.grab_tile()
    diff = np.abs(shot.astype(np.int16) - reference.astype(np.int16)[:, :, None]).max(axis=2)
    smooth = smooth_mask(reference)
    everywhere = scenario.xscreen.corner_free_mask(reference.shape)
    return int(diff[smooth].max()), float(diff[smooth].mean()), int(diff[everywhere].max())


def wait_smooth(s, reference, what):
    def probe():
        shot = s.grab_tile()
        if shot is None or shot.shape[:2] != reference.shape:
            return False
        diff = np.abs(shot.astype(np.int16) - reference.astype(np.int16)[:, :, None]).max(axis=2)
        return bool(np.all(diff[smooth_mask(reference)] <= scenario.LEVEL_TOLERANCE))
    scenario.poll(what, scenario.STEP_SECONDS, probe, 0.02)


def show_native(s, reference):
    """Zoom 1 again (a state's SCALE TO FIT refits the tile); the tile's
    place once reference shows."""
    s.list.set_native_zoom(scenario.START_SECONDS)
    mask = smooth_mask(reference)
    x, y = scenario.poll(
        "the tile equal to the reference on its smooth regions", scenario.STEP_SECONDS,
        lambda: scenario.xscreen.find_subimage(s.list._take(), reference, mask,
                                               scenario.LEVEL_TOLERANCE), 0.05)[0]
    h, w = reference.shape
    s.tile = (x, y, w, h)
    s.move_to_tile()


def choose_state(s, index):
    """Chooses the index-th item of the context menu's presentation states
    (the states, a separator, None); that level's items. The menu's items
    are drawn by the program (no text in its trace): the states' popup is
    the first of the three popups between the first separator and the
    colour bar (the presets' and the pseudo-colours' follow)."""
    items = s.context_menu()
    first = next(k for k, it in enumerate(items) if it.separator)
    bar = next(k for k, it in enumerate(items) if it.id == COLOUR_BAR and not it.popup)
    popups = [it for it in items[first:bar] if it.popup]
    if len(popups) != 3:
        raise Failure("no presentation states popup in the image's context menu: %s" % items)
    s.mark()
    scenario.xscreen.click(s.display, *popups[0].centre())
    states = s.wait_level(1)
    chosen = [it for it in states if not it.separator][index]
    scenario.xscreen.click(s.display, *chosen.centre())
    s.move_to_tile()
    return states


def body(s):
    folder = os.path.join(s.media, "ps")
    image = os.path.join(folder, "IM0001")
    applied = dcmp2pgm(image, os.path.join(folder, "PS0001"),
                       os.path.join(s.work, "pstate-applied.pgm"))
    curve = dcmp2pgm(image, os.path.join(folder, "PS0002"), os.path.join(s.work, "pstate-lut.pgm"))
    own = scenario.render(image, os.path.join(s.work, "pstate-own.pgm"))
    if np.array_equal(applied, own) or np.array_equal(curve, own):
        raise Failure("a state's rendering equals the image's own")

    patient = s.list.wait_patient(scenario.START_SECONDS)
    s.mark()
    s.list.open_first_series(patient, scenario.START_SECONDS)
    show_native(s, applied)
    wait_smooth(s, applied, "the series opened with its first presentation state applied")
    print("opened: tile against dcmp2pgm -p PS0001: max %d, mean %.3f on smooth regions "
          "(max %d anywhere)" % figures(s, applied))

    states = choose_state(s, NONE)
    shape = ["separator" if it.separator else "checked" if it.checked else "item" for it in states]
    print("presentation states popup: %s" % shape)
    if shape != ["checked", "item", "separator", "item"]:
        raise Failure("the popup is not the two states (the first checked), a separator and "
                      "None: %s" % states)
    wait_smooth(s, own, "the image without presentation state")
    print("None: tile against dcm2pnm: max %d, mean %.3f on smooth regions "
          "(max %d anywhere)" % figures(s, own))

    states = choose_state(s, FIRST)
    if [it.checked for it in states] != [False, False, False, True]:
        raise Failure("None is not checked once chosen: %s" % states)
    show_native(s, applied)
    wait_smooth(s, applied, "the first presentation state applied again")
    print("first chosen again: tile against dcmp2pgm -p PS0001: max %d, mean %.3f on smooth "
          "regions (max %d anywhere)" % figures(s, applied))

    states = choose_state(s, SECOND)
    if [it.checked for it in states] != [True, False, False, False]:
        raise Failure("the first state is not checked once chosen: %s" % states)
    show_native(s, curve)
    wait_smooth(s, curve, "the second presentation state (VOI LUT) applied")
    print("second chosen: tile against dcmp2pgm -p PS0002: max %d, mean %.3f on smooth regions "
          "(max %d anywhere)" % figures(s, curve))


if __name__ == "__main__":
    scenario.main("presentation_state", body, medium="ps")
