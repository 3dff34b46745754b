#!/usr/bin/python3
"""The pseudo-colour list offers the shipped tables, and each colours the
tile as its table file says.

On a CT image at zoom 1, the context menu's pseudo colours list None and
the catalogue beside the program (etc/lut.ini: Grey, Inverse Grey, Hot
Iron, Rainbow), None checked. Choosing Hot Iron, Rainbow, Inverse Grey and
Grey each leaves the tile equal to DCMTK dcm2pnm's grey rendering looked
up in that table's file (numpy), within one level per channel, the corner
texts aside, and checks its entry; None again gives the grey rendering.
"""
import configparser
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from scenario import Failure, poll, xscreen  # noqa: E402

PSEUDO_COLOURS = 5  # the context menu's entry: its sixth
CHOICES = ["Hot Iron", "Rainbow", "Inverse Grey", "Grey"]


def catalogue(program):
    """[(name, table as a 256 x 3 array)] of the catalogue beside program."""
    etc = os.path.join(os.path.dirname(os.path.abspath(program)), "etc")
    ini = configparser.ConfigParser()
    ini.optionxform = str
    ini.read(os.path.join(etc, "lut.ini"))
    section = ini["PseudoColors"]
    tables = []
    for k in range(int(section["NbLuts"])):
        with open(os.path.join(etc, section["Lut.%d.File" % k])) as f:
            lines = f.read().split("\n")
        count = int(lines[0])
        table = np.array([[int(v) for v in line.split("\t")] for line in lines[1:1 + count]])
        tables.append((section["Lut.%d.Name" % k], table.astype(np.int16)))
    return tables


def body(s):
    image = os.path.join(s.media, "ct", "IM0001")
    grey = scenario.render(image, os.path.join(s.work, "pseudo_colours.pgm"))
    tables = catalogue(s.program)
    names = [name for name, _ in tables]
    print("catalogue: %s" % names)
    s.open_series(grey)
    mask = xscreen.corner_free_mask(grey.shape)

    def difference(expected):
        shot = s.grab_tile().astype(np.int16)
        return int(np.abs(shot - expected).max(axis=2)[mask].max())

    def choose(index):
        """Opens the pseudo colours; the entry index (0: None) is clicked
        unless None; the entries."""
        items = s.context_menu()
        s.mark()
        xscreen.click(s.display, *items[PSEUDO_COLOURS].centre())
        level = [it for it in s.wait_level(1) if not it.separator]
        if index is not None:
            xscreen.click(s.display, *level[index].centre())
            s.move_to_tile()
        return level

    level = choose(None)
    s.close_menus(2)
    print("pseudo colours: %d entries, checked %s" % (len(level), [it.checked for it in level]))
    if len(level) != len(tables) + 1 or not level[0].checked:
        raise Failure("the pseudo colours are not None and the %d tables, None checked: %s"
                      % (len(tables), level))
    for name in CHOICES:
        k = names.index(name)
        expected = tables[k][1][grey]
        choose(k + 1)
        poll("the tile in %s" % name, scenario.STEP_SECONDS,
             lambda: difference(expected) <= scenario.LEVEL_TOLERANCE, 0.05)
        print("%-8s tile equal to dcm2pnm through its table (max difference %d)"
              % (name, difference(expected)))
        level = choose(None)
        s.close_menus(2)
        if not level[k + 1].checked:
            raise Failure("%s is not checked once chosen: %s" % (name, level))
    choose(0)
    s.wait_tile(grey, "the grey rendering after None")
    print("None     tile equal to dcm2pnm (max difference %d)" % s.tile_difference(grey))


if __name__ == "__main__":
    scenario.main("pseudo_colours", body)
