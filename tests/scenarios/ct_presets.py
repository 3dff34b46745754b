#!/usr/bin/python3
"""A new user's function keys window a CT image.

With the program's own settings (no site file, a fresh user store), each
CT preset key the program ships, pressed over a CT image, draws the tile
in that preset's window: the tile equals DCMTK dcm2pnm --set-window CENTRE
WIDTH within one grey level (corner texts aside)."""
import os

import numpy as np

import scenario
from scenario import Failure

# Key, name, centre, width: the radiologist's standard CT windows.
PRESETS = [
    ("F2", "Brain", 40, 80),
    ("F3", "Lung", -600, 1500),
    ("F4", "Mediastinum", 50, 350),
    ("F5", "Abdomen", 50, 400),
    ("F6", "Bone", 400, 1800),
]


def body(s):
    image = os.path.join(s.media, "ct", "IM0001")
    previous = scenario.render(image, os.path.join(s.work, "ct_presets.pgm"))
    s.open_series(previous)
    for key, name, centre, width in PRESETS:
        ref = scenario.render(image, os.path.join(s.work, "ct_presets-%s.pgm" % key),
                              options=["--set-window", str(centre), str(width)])
        # A preset drawn like the window before it proves nothing.
        step = int(np.abs(ref.astype(np.int16) - previous.astype(np.int16)).max())
        if step <= scenario.LEVEL_TOLERANCE:
            raise Failure("%s %s draws the image as the window before it" % (key, name))
        s.move_to_tile()
        s.key(key)
        try:
            s.wait_tile(ref, "the tile in the %s window after %s" % (name, key))
        except Failure:
            raise Failure("after %s the tile differs from dcm2pnm --set-window %d %d by %d"
                          % (key, centre, width, s.tile_difference(ref)))
        print("%s %-12s tile = dcm2pnm --set-window %d %d (max difference %d)"
              % (key, name, centre, width, s.tile_difference(ref)))
        previous = ref


if __name__ == "__main__":
    scenario.main("ct_presets", body)
