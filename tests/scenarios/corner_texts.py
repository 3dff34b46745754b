#!/usr/bin/python3
"""A fresh user sees texts on the image, and they say what the file says.

A user with fresh settings opens the CT series: without choosing any text
information the series window shows its identity and study block at the
top left, series, image and slice at the top right, window and zoom at the
bottom left, and the orientation letters on the four edges (the texts the
program draws, read from its QY_TEXT_TRACE). Each line equals the value
that pydicom reads from the shown file (names, dates, numbers, window,
matrix, slice location and the image position's z, letters from the row and
column directions); after Down twice the image lines follow the third image. The context menu's Text
information offers the shipped configurations after None, the first
(Default) checked.
"""
import os
import sys

import pydicom

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from scenario import Failure, poll  # noqa: E402

TEXT, LETTERS = 1, 2
STEPS = 2  # Down presses to the third image
SHIPPED = 3  # Default (shown to a new user), Anonymous, Minimal
# The patient directions of a direction cosine's main axis: (+, -).
DIRECTIONS = {0: ("L", "R"), 1: ("P", "A"), 2: ("H", "F")}


def direction(cosines):
    axis = max(range(3), key=lambda k: abs(cosines[k]))
    return DIRECTIONS[axis][0 if cosines[axis] > 0 else 1]


def opposite(letter):
    for plus, minus in DIRECTIONS.values():
        if letter in (plus, minus):
            return minus if letter == plus else plus


def date(value):
    return "%s-%s-%s" % (value[:4], value[4:6], value[6:8])


def number(value):
    return ("%g" % float(value))


def position_line(z):
    """The line of a slice at z: to one decimal, and a z that rounds to
    zero reads 0.0, as a reader expects, never -0.0."""
    return "Z %.1f mm" % (round(z, 1) + 0.0)


def location_line(location):
    """The line of a slice location: its axis, the side of its distance
    and the distance, both from the file's value rounded once to one
    decimal (a distance that rounds to zero lies on the head side)."""
    shown = round(location, 1) + 0.0
    return "AX %s %.1f mm" % ("H" if shown >= 0 else "F", abs(shown))


def expected(ds, position, count):
    """The lines of each corner (NW, NE, SW) and the edge letters (top,
    bottom, left, right) for the file ds, shown as image position of count."""
    name = ds.PatientName
    row, column = [float(v) for v in ds.ImageOrientationPatient[:3]], \
        [float(v) for v in ds.ImageOrientationPatient[3:]]
    centre, width = ds.WindowCenter, ds.WindowWidth
    centre = centre[0] if isinstance(centre, pydicom.multival.MultiValue) else centre
    width = width[0] if isinstance(width, pydicom.multival.MultiValue) else width
    location = float(ds.SliceLocation)
    # The axis and the side of the slice, then its distance; none at 0 mm,
    # which the catalogue also keeps for a file without the attribute.
    slice_line = [location_line(location)] if location else []
    # Then the z of the image position, which the file gives: 0 mm is a place.
    slice_line += [position_line(float(ds.ImagePositionPatient[2]))]
    return {
        "NW": ["%s, %s" % (name.family_name, name.given_name), "ID %s" % ds.PatientID,
               "Born %s  %s" % (date(ds.PatientBirthDate), ds.PatientSex), ds.StudyDescription,
               "%s %s:%s" % (date(ds.StudyDate), ds.StudyTime[:2], ds.StudyTime[2:4]),
               "Acc %s" % ds.AccessionNumber],
        "NE": ["Se %s  %s" % (ds.SeriesNumber, ds.SeriesDescription),
               "Im %d/%d  #%s" % (position, count, ds.InstanceNumber)] + slice_line +
              ["Th %.1f mm" % float(ds.SliceThickness)],
        "SW": ["W %s / C %s" % (number(width), number(centre)), "Zoom 1.00",
               "%s %dx%d" % (ds.Modality, ds.Columns, ds.Rows)],
        "letters": [opposite(direction(column)), direction(column), opposite(direction(row)),
                    direction(row)],
    }


def read_texts(s, accept):
    """The items of the first whole text trace after the mark that accept
    takes: [(kind, left, top, right, bottom, [lines])]."""
    found = []

    def probe():
        for line in s._new_lines():
            if line == "qyvu-text: begin":
                found.append([])
            elif line.startswith("qyvu-text: item ") and found:
                fields = line[len("qyvu-text: item "):].split(" ", 5)
                lines = fields[5].split(" | ") if len(fields) > 5 else []
                found[-1].append(tuple(int(v) for v in fields[:5]) + (lines,))
            elif line == "qyvu-text: end" and found:
                if accept(found[-1]):
                    return True
        return False
    poll("the texts drawn", scenario.STEP_SECONDS, probe, 0.05)
    return found[-1]


def corners(items):
    """The text items by corner, letters by edge, from their rectangles."""
    texts = [it for it in items if it[0] == TEXT]
    letters = [it for it in items if it[0] == LETTERS]
    if len(texts) < 3 or len(letters) != 4:
        return None
    by = {}
    by["NW"] = min(texts, key=lambda it: it[1] + it[2])
    by["NE"] = min(texts, key=lambda it: -it[3] + it[2])
    by["SW"] = min(texts, key=lambda it: it[1] - it[4])
    top = min(letters, key=lambda it: it[2])
    bottom = max(letters, key=lambda it: it[4])
    left = min(letters, key=lambda it: it[1])
    right = max(letters, key=lambda it: it[3])
    by["letters"] = [top[5][0], bottom[5][0], left[5][0], right[5][0]]
    return {k: (v if k == "letters" else [line for line in v[5] if line.strip()])
            for k, v in by.items()}


def check(shown, wanted, what):
    for corner, lines in wanted.items():
        got = shown[corner]
        print("%s %-7s %s" % (what, corner, " | ".join(got)))
        if len(got) != len(lines):
            raise Failure("%s %s: %d lines %s, the file gives %d %s"
                          % (what, corner, len(got), got, len(lines), lines))
        for have, want in zip(got, lines):
            ok = want.match(have) if hasattr(want, "match") else have == want
            if not ok:
                raise Failure("%s %s: %r, the file gives %r"
                              % (what, corner, have, getattr(want, "pattern", want)))


def body(s):
    folder = os.path.join(s.media, "ct")
    files = sorted(f for f in os.listdir(folder) if f.startswith("IM"))
    first = pydicom.dcmread(os.path.join(folder, files[0]))
    s.open_series(scenario.render(os.path.join(folder, files[0]),
                                  os.path.join(s.work, "corner_texts.pgm")))
    shown = corners(read_texts(s, lambda items: corners(items) is not None
                               and any("Zoom 1.00" in line for it in items for line in it[5])))
    check(shown, expected(first, 1, len(files)), "image 1")
    s.mark()
    s.key(*["Down"] * STEPS)
    third = pydicom.dcmread(os.path.join(folder, files[STEPS]))
    want = "Im %d/%d" % (STEPS + 1, len(files))
    shown = corners(read_texts(s, lambda items: corners(items) is not None and any(
        line.startswith(want) for it in items for line in it[5])))
    check(shown, expected(third, STEPS + 1, len(files)), "image %d" % (STEPS + 1))
    # The context menu's text information offers the shipped configurations,
    # the one shown checked.
    items = s.context_menu()
    s.mark()
    scenario.xscreen.click(s.display, *items[0].centre())
    level = s.wait_level(1)
    groups = [[]]
    for it in level:
        if it.separator:
            groups.append([])
        else:
            groups[-1].append(it)
    # None, then the shipped configurations, then the editor.
    shipped = groups[1] if len(groups) > 2 else []
    print("Text information: %d entries, %d configurations shipped, checked %s"
          % (len(level), len(shipped), [it.checked for it in shipped]))
    s.close_menus(2)
    if len(shipped) != SHIPPED or not shipped[0].checked or any(it.checked for it in shipped[1:]):
        raise Failure("Text information does not offer %d configurations, the first checked: %s"
                      % (SHIPPED, level))


if __name__ == "__main__":
    scenario.main("corner_texts", body)
