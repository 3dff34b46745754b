#!/usr/bin/python3
"""Turning and flipping the image of a series window, by menu and toolbar.

With a series window active, the standard toolbar's turn, flip and reset
buttons and the Image menu's Rotate Right, Rotate Left, Flip Horizontal,
Flip Vertical, Reset Orientation and Reset Image are enabled. Each leaves
the tile (zoom 1, square image with a mark off its diagonal) equal to DCMTK
dcm2pnm's rendering turned or flipped the same way (+Rr, +Rl, +Lh, +Lv),
within one grey level, the corner texts aside. (Reset Image shows the image
fitted, as it opened: zoom 1 is chosen again after it.)
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from scenario import Failure  # noqa: E402

ROTATE_RIGHT, ROTATE_LEFT = 38073, 38074
FLIP_HORIZONTAL, FLIP_VERTICAL, RESET_ORIENTATION = 38071, 38072, 38075
BUTTONS = [ROTATE_LEFT, ROTATE_RIGHT, FLIP_HORIZONTAL, FLIP_VERTICAL, RESET_ORIENTATION]
# (how, what, the expected picture's dcm2pnm options): each step from the last
STEPS = [
    ("menu", ("Image", "Rotate Right"), ["+Rr"]),
    ("menu", ("Image", "Rotate Left"), []),
    ("menu", ("Image", "Rotate Left"), ["+Rl"]),
    ("menu", ("Image", "Reset Orientation"), []),
    ("menu", ("Image", "Flip Horizontal"), ["+Lh"]),
    ("menu", ("Image", "Flip Horizontal"), []),
    ("menu", ("Image", "Flip Vertical"), ["+Lv"]),
    ("menu", ("Image", "Reset Image"), []),
    ("button", ROTATE_RIGHT, ["+Rr"]),
    ("button", ROTATE_RIGHT, ["+Rtd"]),
    ("button", RESET_ORIENTATION, []),
    ("button", ROTATE_LEFT, ["+Rl"]),
    ("button", FLIP_HORIZONTAL, ["+Rl", "+Lh"]),
    ("button", RESET_ORIENTATION, []),
    ("button", FLIP_VERTICAL, ["+Lv"]),
    ("button", FLIP_VERTICAL, []),
]


def body(s):
    image = os.path.join(s.media, "ct", "IM0001")
    refs = {}

    def ref(options):
        key = " ".join(options)
        if key not in refs:
            out = os.path.join(s.work, "orientation-%d.pgm" % len(refs))
            if len(options) == 2:  # a turn, then a flip: dcm2pnm flips first
                options = options[::-1]
            refs[key] = scenario.render(image, out, options=options)
        return refs[key]

    s.open_series(ref([]))
    greyed = [command for command in BUTTONS if s.find_button(command) is None]
    if greyed:
        raise Failure("toolbar buttons greyed with a series window active: %s" % greyed)
    items = s.menu_path("Image")
    s.close_menus()
    for label in ("Rotate Right", "Rotate Left", "Flip Horizontal", "Flip Vertical",
                  "Reset Orientation", "Reset Image"):
        if not s.item(items, label).enabled:
            raise Failure("Image > %s greyed with a series window active" % label)
    for how, what, options in STEPS:
        if how == "menu":
            s.choose(*what)
            name = " > ".join(what)
        else:
            s.click_button(what)
            name = "button %d" % what
        expected = ref(options)
        if what == ("Image", "Reset Image"):
            # The image as it opened: fitted; at zoom 1 again, not turned.
            s.show_native(expected)
        s.wait_tile(expected, "the tile as dcm2pnm %s after %s" % (" ".join(options), name))
        print("%-26s -> dcm2pnm %-8s max difference %d"
              % (name, " ".join(options) or "(as is)", s.tile_difference(expected)))


if __name__ == "__main__":
    scenario.main("orientation", body)
