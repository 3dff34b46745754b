#!/usr/bin/python3
"""Short tiles keep their texts apart, and a series without Slice Location
still says where each slice is.

On a 1920 x 1080 screen a new user opens a 120-slice CT whose files carry
Image Position (Patient) but no Slice Location, and lays it out 2 x 4 (tiles
of about 960 x 230) and then 4 x 4 with the toolbar's layout buttons, each
without and with the colour bar (Window > Colour Bar). On every tile the
corner texts, the orientation letters and the calliper (its line, ticks and
label, as the program reports what it drew) do not overlap, and none of
them, letters included, lies under the colour bar (where the program
reports it drew the bar, 16 pixels at the layout's right edge). Each tile's position line
equals the z of Image Position (Patient) that pydicom reads from the file
of the image the tile shows, rounded to its one decimal: the slice at
z = 0 included, and the two before it, just below 0 (NEAR_ZERO), which
read 0.0 without a sign. Those two alone carry a Slice Location, just
either side of 0.05 mm (NEAR_LOCATIONS): their location line reads
"AX H 0.0 mm", the file's value rounded once.
"""
import os
import shutil
import subprocess
import sys

import pydicom

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import corner_texts  # noqa: E402
import marked  # noqa: E402
import scenario  # noqa: E402
from scenario import Failure, poll  # noqa: E402

SLICES, SIZE = 120, 256
LAYOUTS = {"2 x 4": (38017, 8), "4 x 4": (38019, 16)}
TEXT, LETTERS = corner_texts.TEXT, corner_texts.LETTERS
CALLIPER = "qyvu-calliper: "
SIDE_BAR = "qyvu-sidebar: "
BAR_WIDTH = 16
# The z of the first slices, which round to zero; the others lie 5 mm
# apart from 0 on.
NEAR_ZERO = (-0.04, -0.01)
# Their Slice Location, which rounds to zero but through three decimals
# ("0.050") would not.
NEAR_LOCATIONS = (-0.0496, 0.0496)


def make_medium(work):
    """The CT written by the suite's generator, Slice Location taken out of
    every file but the first ones, which move just below 0 (NEAR_ZERO,
    NEAR_LOCATIONS), indexed again by dcmmkdir."""
    folder = os.path.join(work, "short_tiles-ct")
    shutil.rmtree(folder, ignore_errors=True)
    subprocess.run([sys.executable, os.path.join(scenario.ROOT, "tests", "e2e",
                                                 "make_ct_medium.py"), folder, str(SLICES),
                    str(SIZE)], check=True, capture_output=True)
    names = sorted(f for f in os.listdir(folder) if f.startswith("IM"))
    for k, name in enumerate(names):
        ds = pydicom.dcmread(os.path.join(folder, name))
        if k < len(NEAR_LOCATIONS):
            ds.SliceLocation = NEAR_LOCATIONS[k]
        else:
            del ds.SliceLocation
        z = NEAR_ZERO[k] if k < len(NEAR_ZERO) else 5.0 * (k - len(NEAR_ZERO))
        ds.ImagePositionPatient = list(ds.ImagePositionPatient[:2]) + [z]
        ds.save_as(os.path.join(folder, name))
    os.remove(os.path.join(folder, "DICOMDIR"))
    subprocess.run(["dcmmkdir", "--recurse", "--quiet"] + names, cwd=folder, check=True)
    return folder, names


def colour_bar_on(s):
    items = s.menu_path("Window")
    s.close_menus()
    return s.item(items, "Colour Bar").checked


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class Drawn:
    """The last whole text trace and the callipers painted after it."""

    def __init__(self, s):
        self.s, self.items, self.callipers, self.partial = s, None, [], None
        self.bar = None  # where the side bar was last drawn
        self.log = scenario.LogTail(s, 0)

    def skip(self):
        """Forgets the trace so far: what follows comes after the next action."""
        self.read()
        self.items = None

    def read(self):
        for line in self.log.lines():
            if line == "qyvu-text: begin":
                self.partial = []
            elif line.startswith("qyvu-text: item ") and self.partial is not None:
                fields = line[len("qyvu-text: item "):].split(" ", 5)
                lines = fields[5].split(" | ") if len(fields) > 5 else []
                self.partial.append(tuple(int(v) for v in fields[:5]) + (lines,))
            elif line == "qyvu-text: end" and self.partial is not None:
                self.items, self.partial, self.callipers = self.partial, None, []
            elif line.startswith(CALLIPER):
                self.callipers.append(tuple(int(v) for v in line[len(CALLIPER):].split()))
            elif line.startswith(SIDE_BAR):
                fields = line[len(SIDE_BAR):].split()
                self.bar = tuple(int(v) for v in fields) if fields != ["none"] else None

    def wait(self, tiles):
        """Waits for a trace of tiles tiles (their letters) with as many
        callipers."""
        def probe():
            self.read()
            letters = [it for it in self.items or [] if it[0] == LETTERS]
            return len(letters) == 4 * tiles and len(self.callipers) == tiles
        poll("texts and callipers of %d tiles" % tiles, scenario.STEP_SECONDS, probe, 0.1)


def check(s, drawn, layout, bar, folder, names):
    items = drawn.items
    letters = [it for it in items if it[0] == LETTERS]
    texts = [it for it in items if it[0] == TEXT]
    boxes = [("text %r" % it[5], it[1:5]) for it in texts]
    boxes += [("letter %s" % it[5][0], it[1:5]) for it in letters]
    boxes += [("calliper", c) for c in drawn.callipers]
    for k, (what, box) in enumerate(boxes):
        for other, box2 in boxes[k + 1:]:
            if overlap(box, box2):
                raise Failure("%s%s: %s %s overlaps %s %s" % (
                    layout, " with the colour bar" if bar else "", what, box, other, box2))
        if bar and overlap(box, drawn.bar):
            raise Failure("%s: the colour bar covers %s %s" % (layout, what, box))
    # Every tile says its slice's position from Image Position (Patient).
    shown = 0
    for it in texts:
        number = next((line for line in it[5] if line.startswith("Im ")), None)
        if not number:
            continue
        image = int(number.split()[1].split("/")[0])
        ds = pydicom.dcmread(os.path.join(folder, names[image - 1]))
        z = float(ds.ImagePositionPatient[2])
        want = corner_texts.position_line(z)
        have = next((line for line in it[5] if line.startswith("Z ")), None)
        if have != want:
            raise Failure("%s: image %d shows position %r, the file's z is %r" % (
                layout, image, have, z))
        location = float(ds.SliceLocation) if "SliceLocation" in ds else None
        want = corner_texts.location_line(location) if location else None
        have = next((line for line in it[5] if line.startswith("AX ")), None)
        if have != want:
            raise Failure("%s: image %d shows location %r, the file's is %r" % (
                layout, image, have, location))
        shown += 1
    print("%s%s: %d texts, %d letters, %d callipers apart%s; %d tiles show their z"
          % (layout, " with the colour bar" if bar else "", len(texts), len(letters),
             len(drawn.callipers), ", none under the bar" if bar else "", shown))


def body(s):
    folder, names = s.medium
    patient = s.list.wait_patient(scenario.START_SECONDS)
    s.list.open_first_series(patient, scenario.START_SECONDS)
    drawn = Drawn(s)
    drawn.wait(1)
    # The pointer rests in the view between actions.
    letters = [it for it in drawn.items if it[0] == LETTERS]
    left, top = min(it[1] for it in letters), min(it[2] for it in letters)
    s.tile = (left, top, max(it[3] for it in letters) - left, max(it[4] for it in letters) - top)
    for layout, (button, tiles) in LAYOUTS.items():
        s.mark()
        drawn.skip()
        s.click_button(button)
        drawn.wait(tiles)
        check(s, drawn, layout, False, folder, names)
        s.mark()
        s.choose("Window", "Colour Bar")
        poll("the colour bar on", scenario.STEP_SECONDS, lambda: colour_bar_on(s), 0.1)
        # The texts are laid out for the bar before the paint that draws it;
        # once the screen settles after it, the last trace is theirs.
        poll("the side bar drawn", scenario.STEP_SECONDS,
             lambda: drawn.read() or drawn.bar is not None, 0.1)
        marked.settled(s)
        drawn.read()
        drawn.wait(tiles)
        if drawn.bar[2] - drawn.bar[0] != BAR_WIDTH:
            raise Failure("%s: the colour bar is drawn at %s, not %d pixels wide" % (
                layout, drawn.bar, BAR_WIDTH))
        check(s, drawn, layout, True, folder, names)
        s.choose("Window", "Colour Bar")
        poll("the colour bar off", scenario.STEP_SECONDS, lambda: not colour_bar_on(s), 0.1)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: short_tiles.py PROGRAM WORK")
    session = scenario.Session(sys.argv[1], sys.argv[2], "short_tiles")
    session.medium = make_medium(session.work)
    session.start(session.medium[0])
    session.run(body)


if __name__ == "__main__":
    main()
