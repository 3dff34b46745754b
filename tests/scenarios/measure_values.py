#!/usr/bin/python3
"""Measurements drawn with the mouse show the exact physical values.

On a 300 x 200 image with pixel spacing 0.5\\1.0 (row\\column: its columns
shown stretched), then on one of 0.5\\0.5, each at zoom 1: every shape kind
is drawn with its toolbar tool between markers at known pixels (length
across, down and slanting, angle, two-line angle, parallel lines and their
ratio, open polygon ended by a right click, rectangle and ellipse with
region statistics' area), and its label equals the value numpy computes
from the marker pixels with rows scaled by the row spacing and columns by
the column spacing (to the label's precision; an area is that of the
pixels whose centres lie inside the shape). On the non-square pixels some
kinds again after the view's Rotate Right, and again after Flip Horizontal
too. On an image without pixel spacing a slanting length is shown in whole
pixels, rounded. Prints the table shape | spacing | shown | exact.
"""
import math
import os
import sys
import time

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_media  # noqa: E402
import marked  # noqa: E402
import scenario  # noqa: E402
from scenario import Failure, poll  # noqa: E402

LENGTH, ANGLE, LINE_ANGLE, PARALLEL, POLYLINE = 38085, 38086, 38051, 38049, 38032
RECTANGLE, ELLIPSE, STATISTICS = 38038, 38039, 38004
ROTATE_RIGHT, FLIP_HORIZONTAL = 38073, 38071
CONFIG = {"MEASURE": {"Min": 1, "Max": 2, "Average": 3, "StandardDeviation": 4, "Area": 5}}
LENGTH_STEP, DEGREE_STEP, AREA_STEP, PIXEL_STEP = 0.05, 0.5, 0.05, 0.5  # half the last digit
# Turned, then flipped too, on the non-square pixels (square ones look the
# same whichever way they lie): the command and the kinds drawn then.
TURNS = [(ROTATE_RIGHT, ", turned",
          ("length slanting", "angle", "parallel lines", "rectangle area")),
         (FLIP_HORIZONTAL, ", turned+flipped", ("length slanting", "two-line angle",
                                                "ellipse area"))]
TABLE = []
DOUBLE_CLICK_SECONDS = 0.6
DRAG = {"hold": 0.1, "steps": 5}  # a quick drag: no drag mode waits


def physical(p, q, spacing):
    """The vector from pixel p to pixel q (column, row) in millimetres."""
    row, column = spacing
    return np.array([(q[0] - p[0]) * column, (q[1] - p[1]) * row], dtype=float)


def length(points, spacing):
    return sum(float(np.hypot(*physical(a, b, spacing))) for a, b in zip(points, points[1:]))


def degrees(u, v):
    return math.degrees(math.acos(np.dot(u, v) / np.linalg.norm(u) / np.linalg.norm(v)))


def drag(s, a, b):
    m = s.markers
    s.drag(m[a], m[b], **DRAG)


def draw_two_lines(s, points):
    # The second line may start where the first did: past the double-click
    # time, as a hand would.
    m = s.markers
    s.drag(m[points[0]], m[points[1]], **DRAG)
    scenario.xscreen.connection(s.display).move(*m[points[2]])
    time.sleep(DOUBLE_CLICK_SECONDS)
    s.drag(m[points[2]], m[points[3]], **DRAG)


def draw_angle(s, points):
    # The first leg dragged to the vertex, a click there, a click at the
    # second leg's end.
    m = s.markers
    s.drag(m[points[0]], m[points[1]], **DRAG)
    marked.click(s, m[points[1]])
    scenario.xscreen.connection(s.display).move(*m[points[2]])
    marked.click(s, m[points[2]])


def draw_polyline(s, points):
    # A click for each point; a right click ends it.
    for p in points:
        marked.click(s, s.markers[p])
    scenario.xscreen.click(s.display, *s.markers[points[-1]], button=scenario.RIGHT_BUTTON)


# (name, tool, points, draw, exact(points, spacing) -> [values], unit step)
CASES = [
    ("length across", LENGTH, [(50, 50), (250, 50)], lambda s, p: drag(s, *p),
     lambda p, sp: [length(p, sp)], LENGTH_STEP),
    ("length down", LENGTH, [(250, 50), (250, 150)], lambda s, p: drag(s, *p),
     lambda p, sp: [length(p, sp)], LENGTH_STEP),
    ("length slanting", LENGTH, [(50, 50), (250, 150)], lambda s, p: drag(s, *p),
     lambda p, sp: [length(p, sp)], LENGTH_STEP),
    ("angle", ANGLE, [(250, 150), (50, 150), (250, 50)], draw_angle,
     lambda p, sp: [degrees(physical(p[1], p[0], sp), physical(p[1], p[2], sp))], DEGREE_STEP),
    ("two-line angle", LINE_ANGLE, [(50, 150), (250, 150), (50, 150), (250, 50)], draw_two_lines,
     lambda p, sp: [degrees(physical(p[0], p[1], sp), physical(p[2], p[3], sp))], DEGREE_STEP),
    ("parallel lines", PARALLEL, [(50, 50), (250, 50), (50, 150), (150, 150)], draw_two_lines,
     lambda p, sp: [length(p[:2], sp), length(p[2:], sp),
                    100 * length(p[2:], sp) / length(p[:2], sp)], LENGTH_STEP),
    ("open polygon", POLYLINE, [(50, 50), (250, 50), (250, 150)], draw_polyline,
     lambda p, sp: [length(p, sp)], LENGTH_STEP),
]


def agrees(shown, exact, step):
    values = [float(v) for v in marked.NUMBER.findall(shown)]
    return len(values) >= len(exact) and all(abs(v - e) <= step + 1e-9
                                             for v, e in zip(values, exact))


def check(name, spacing, shown, exact, step):
    row = (name, spacing, shown, " ; ".join("%.3f" % v for v in exact))
    TABLE.append(row)
    print("%-32s | %-8s | %-28s | %s" % row)
    if not agrees(shown, exact, step):
        raise Failure("%s at %s: shown %r, exact %s" % (name, spacing, shown, exact))


def shown_of(command, texts):
    """The label a drawing's check reads: the last, or for parallel lines
    the first line's last label and the second's (with the ratio)."""
    if command != PARALLEL:
        return texts[-1]
    firsts = [t for t in texts if "%" not in t]
    seconds = [t for t in texts if "%" in t]
    return "%s ; %s" % (firsts[-1] if firsts else "", seconds[-1] if seconds else "")


def area_shown(text):
    for part in text.split("|"):
        if part.strip().startswith("Area"):
            return float(marked.NUMBER.findall(part)[0])
    raise Failure("no area in %r" % text)


def measure_all(s, spacing, state, kinds=None):
    """Draws the shapes of the kinds named (all when None) and checks their
    labels."""
    label = "%g\\%g" % spacing
    for name, command, points, draw, exact, step in CASES:
        if kinds is not None and name not in kinds:
            continue
        marked.clear(s)
        marked.tool(s, command)
        values = exact(points, spacing)
        texts = marked.labels_of(s, lambda: draw(s, points),
                                 final=lambda texts: agrees(shown_of(command, texts), values, step))
        check(name + state, label, shown_of(command, texts), values, step)
    # Areas: the pixels whose centres lie inside the shape the marker
    # corners bound, each row spacing x column spacing (an ellipse's pi a b
    # beside them).
    (c0, r0), (c1, r1) = (50, 50), (150, 100)
    y, x = np.mgrid[0:make_media.MEASURE_ROWS, 0:make_media.MEASURE_COLUMNS] + 0.5
    inside_rectangle = (x > c0) & (x < c1) & (y > r0) & (y < r1)
    inside_ellipse = ((x - (c0 + c1) / 2) / ((c1 - c0) / 2)) ** 2 + \
        ((y - (r0 + r1) / 2) / ((r1 - r0) / 2)) ** 2 <= 1
    pixel = spacing[0] * spacing[1]
    for command, name, inside in ((RECTANGLE, "rectangle area", inside_rectangle),
                                  (ELLIPSE, "ellipse area", inside_ellipse)):
        if kinds is not None and name not in kinds:
            continue
        marked.clear(s)
        marked.tool(s, command)
        drag(s, (c0, r0), (c1, r1))
        s.move_to_tile()
        texts = marked.labels_of(s, lambda: s.click_button(STATISTICS))
        shown = area_shown(texts[-1])
        exact = inside.sum() * pixel
        row = (name + state, label, texts[-1].split("|")[-1].strip(), "%.3f (%d pixels)" % (
            exact, inside.sum()))
        TABLE.append(row)
        print("%-32s | %-8s | %-28s | %s" % row)
        if command == ELLIPSE:
            print("  (pi a b: %.3f)" % (math.pi * (c1 - c0) * (r1 - r0) / 4 * pixel))
        if abs(shown - exact) > AREA_STEP:
            raise Failure("%s at %s: shown %s, exact %.3f" % (name, label, shown, exact))
    marked.clear(s)


def body_for(spacing, turns):
    def body(s):
        marked.open_marked(s)
        measure_all(s, spacing, "")
        for command, state, kinds in turns:
            before = dict(s.markers)
            s.click_button(command)
            poll("the markers moved by the turn", scenario.STEP_SECONDS,
                 lambda: marked.locate(s) != before, 0.05)
            measure_all(s, spacing, state, kinds)
    return body


def body_no_spacing(s):
    marked.open_marked(s)
    marked.tool(s, LENGTH)
    (c0, r0), (c1, r1) = (50, 50), (250, 150)
    exact = [math.hypot(c1 - c0, r1 - r0)]
    texts = marked.labels_of(s, lambda: drag(s, (c0, r0), (c1, r1)),
                             final=lambda texts: agrees(texts[-1], exact, PIXEL_STEP))
    # 223.607 pixels: 224 rounded, within half a pixel (a cut 223 is not).
    check("length slanting", "none", texts[-1], exact, PIXEL_STEP)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: measure_values.py PROGRAM WORK")
    folder = scenario.media(sys.argv[2])
    for medium, body in (("nonsquare", body_for(make_media.MEASURE_SPACINGS["nonsquare"], TURNS)),
                         ("square", body_for(make_media.MEASURE_SPACINGS["square"], [])),
                         ("nospacing", body_no_spacing)):
        session = scenario.Session(sys.argv[1], sys.argv[2], "measure_values-" + medium)
        session.media = folder
        session.start(os.path.join(folder, medium), CONFIG)
        session.run(body)
    print("\nshape | spacing (row\\column mm) | shown | exact")
    for row in TABLE:
        print(" | ".join(str(v) for v in row))


if __name__ == "__main__":
    main()
