#!/usr/bin/python3
"""The wheel steps through the frames of a multi-frame image.

One image of four frames (a marker square at its own place in each), at
zoom 1: each wheel notch down shows the next frame, each notch up the
previous one, the tile equal to DCMTK dcm2pnm's rendering of that frame
(--frame k, within one grey level, the corner texts aside).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_media  # noqa: E402
import scenario  # noqa: E402
from scenario import WHEEL_DOWN, WHEEL_UP  # noqa: E402

STEPS = [(WHEEL_DOWN, 1), (WHEEL_DOWN, 2), (WHEEL_DOWN, 3), (WHEEL_UP, 2), (WHEEL_UP, 1),
         (WHEEL_UP, 0)]


def body(s):
    image = os.path.join(s.media, "mf", "MF0001")
    refs = [scenario.render(image, os.path.join(s.work, "frames-%d.pgm" % k), frame=k + 1)
            for k in range(make_media.FRAMES)]
    s.open_series(refs[0])
    for button, expected in STEPS:
        s.wheel(button)
        what = "wheel %s" % ("down" if button == WHEEL_DOWN else "up")
        s.wait_tile(refs[expected], "frame %d after %s" % (expected + 1, what))
        print("%-10s -> frame %d: equal to dcm2pnm --frame %d (max difference %d)"
              % (what, expected + 1, expected + 1, s.tile_difference(refs[expected])))


if __name__ == "__main__":
    scenario.main("frames_wheel", body, medium="mf")
