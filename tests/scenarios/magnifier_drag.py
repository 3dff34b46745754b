#!/usr/bin/python3
"""The magnifying glass goes where it is dragged from inside.

A user opens the CT series, shows the glass with its toolbar button (it
opens over the middle of the view) and drags it by a press inside it, as a
window by its caption: a slow drag, a quick one (press, one move, release)
and one back past the view's top-left corner. The glass's rectangle on the
screen (where the screen differs from the view without the glass) moves by
the drag, and is held inside the view at its edge; what the glass shows
changes with its place, and the view without the glass is as it was.
"""
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from scenario import Failure, poll, xscreen  # noqa: E402

MAGNIFIER = 38006  # its toolbar button
# Rows of the screen left out: the toolbars (whose button shows checked)
# and the status bar (whose memory figure changes).
TOP, BOTTOM = 150, 40
SETTLE_SECONDS = 0.3
WIDTH_STEP = 4  # the glass's width is kept a multiple of it as it moves
# (press offset from the glass's centre, move, steps, hold seconds)
DRAGS = [((0, 0), (-150, -100), 10, 0.3), ((40, 20), (90, 60), 1, 0.0)]
FAR = (-4000, -4000)  # past the view's top-left corner


def glass_box(bare, shot):
    """The box (left, top, right, bottom) where shot differs from bare."""
    differ = np.any(bare[TOP:-BOTTOM] != shot[TOP:-BOTTOM], axis=2)
    ys, xs = np.nonzero(differ)
    if not len(xs):
        return None
    return int(xs.min()), int(ys.min()) + TOP, int(xs.max()), int(ys.max()) + TOP


def settled(s):
    last = [None]

    def probe():
        shot = xscreen.screenshot(s.display)
        same = last[0] is not None and np.array_equal(shot, last[0])
        last[0] = shot
        return same
    poll("the screen settled", scenario.STEP_SECONDS, probe, SETTLE_SECONDS)
    return last[0]


def body(s):
    folder = os.path.join(s.media, "ct")
    first = sorted(f for f in os.listdir(folder) if f.startswith("IM"))[0]
    s.open_series(scenario.render(os.path.join(folder, first),
                                  os.path.join(s.work, "magnifier_drag.pgm")))
    bare = settled(s)
    s.click_button(MAGNIFIER)
    shot = settled(s)
    box = glass_box(bare, shot)
    if box is None:
        raise Failure("no glass shown")
    print("glass opened at %s" % (box,))
    for (dx, dy), (mx, my), steps, hold in DRAGS:
        cx, cy = (box[0] + box[2]) // 2 + dx, (box[1] + box[3]) // 2 + dy
        s.drag((cx, cy), (cx + mx, cy + my), hold=hold, steps=steps)
        after = settled(s)
        moved = glass_box(bare, after)
        want_x, want_y = box[0] + mx, box[1] + my
        print("drag by (%d, %d) in %d steps from inside: glass at %s, left-top expected (%d, %d)"
              % (mx, my, steps, moved, want_x, want_y))
        if moved is None or abs((moved[2] - moved[0]) - (box[2] - box[0])) >= WIDTH_STEP or (
                moved[3] - moved[1]) != (box[3] - box[1]):
            raise Failure("the glass changed its size or went: %s, was %s" % (moved, box))
        if abs(moved[0] - want_x) > 1 or abs(moved[1] - want_y) > 1:
            raise Failure("the glass is at %s after a drag by (%d, %d) from %s" % (
                moved, mx, my, box))
        inside = lambda a, b: a[b[1]:b[3], b[0]:b[2]]  # noqa: E731
        if np.array_equal(inside(shot, box), inside(after, moved)):
            raise Failure("the glass shows what it showed before the drag")
        # Outside the glass the view is as it was without it.
        mask = np.ones(bare.shape[:2], bool)
        mask[moved[1]:moved[3] + 1, moved[0]:moved[2] + 1] = False
        mask[:TOP] = mask[-BOTTOM:] = False
        if np.any(bare[mask] != after[mask]):
            raise Failure("the view outside the glass changed after the drag")
        box, shot = moved, after
    shot_box = box
    # Dragged past the view's corner twice: held at the view's edge.
    held = []
    for _ in range(2):
        cx, cy = (box[0] + box[2]) // 2, (box[1] + box[3]) // 2
        s.drag((cx, cy), (cx + FAR[0], cy + FAR[1]), hold=0.0, steps=5)
        box = glass_box(bare, settled(s))
        held.append(box)
    print("dragged past the view's corner twice: glass at %s, then %s" % tuple(held))
    if held[0] != held[1] or held[0][0] >= shot_box[0] or held[0][1] >= shot_box[1]:
        raise Failure("the glass is not held at the view's corner: %s" % held)


if __name__ == "__main__":
    scenario.main("magnifier_drag", body)
