#!/usr/bin/python3
"""Region statistics reachable from the toolbar, their values against numpy.

On a CT image at zoom 1 (a site configuration showing all five statistics
lines): the Processing toolbar's statistics button is greyed with nothing
selected; a rectangle drawn with the Drawing toolbar's rectangle tool is
selected and enables it; its click labels the rectangle with minimum,
maximum, mean, standard deviation and area, equal to numpy's on the
rescaled pixels inside (stored x slope + intercept; the area in mm2 from
the pixel spacing). Each quantity shows one precision, whatever its
magnitude: the extremes to the rescale's own decimals (none for a whole
slope and intercept as the file writes them), mean and deviation to one
decimal more, each equal to numpy's value rounded so. The same for an
ellipse, whose pixels are those its region's area and values imply, and
for a small rectangle inside the ellipse, whose label's first places lie
across the ellipse's outline.

At 1 x 1, and then laid out 2 x 1 and 2 x 2 with the toolbar's layout
buttons: the three labels (where the program reports it drew them) lie
inside the tile that shows the image, apart from each other, from every
calliper the view drew (the tile's bounds from its orientation letters)
and from every other measurement's outline and handles: a rectangle's
edges, the ellipse's curve and the eight handle squares of each, computed
here from the box the program reports it drew each shape in (which at
1 x 1 is the one dragged, as the corners give it).
"""
import os
import re
import sys

import numpy as np
import pydicom

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from scenario import Failure, poll  # noqa: E402

STATISTICS, RECTANGLE, ELLIPSE = 38004, 38038, 38039
LAYOUTS = {"2 x 1": 38007, "2 x 2": 38018}
LABEL, CALLIPER, TEXT_ITEM = "qyvu-label: ", "qyvu-calliper: ", "qyvu-text: item "
SHAPE = "qyvu-shape: "
SHAPE_RECTANGLE, SHAPE_ELLIPSE = 6, 7  # the shape trace's types
HANDLE_BEFORE, HANDLE_AFTER = 3, 4  # a handle square around its point
CURVE_STEPS = 720  # points sampled along an ellipse
LETTERS = 2  # the text trace's kind of orientation letters
TOOL_NAMES = {RECTANGLE: "rectangle", ELLIPSE: "ellipse"}
# The site's order of the label's lines.
CONFIG = {"MEASURE": {"Min": 1, "Max": 2, "Average": 3, "StandardDeviation": 4, "Area": 5}}
# Image pixels (column, row) of the shapes' corners: an ellipse over most
# of the ramp (and the turn mark), a small rectangle inside it, off the
# markers, whose label's first places lie across the ellipse's outline.
ELLIPSE_CORNERS = ((8, 8), (120, 120))
RECTANGLE_CORNERS = ((40, 40), (64, 64))


def rectangle_mask(shape, corners):
    (c0, r0), (c1, r1) = corners
    mask = np.zeros(shape, dtype=bool)
    mask[r0:r1, c0:c1] = True
    return mask


def ellipse_mask(shape, corners):
    """The pixels whose centres lie inside the ellipse the corners bound."""
    (c0, r0), (c1, r1) = corners
    y, x = np.mgrid[0:shape[0], 0:shape[1]] + 0.5
    return ((x - (c0 + c1) / 2) / ((c1 - c0) / 2)) ** 2 + \
        ((y - (r0 + r1) / 2) / ((r1 - r0) / 2)) ** 2 <= 1
# The shapes as they are drawn, and the masks of their pixels.
SHAPES = ((ELLIPSE, ELLIPSE_CORNERS), (RECTANGLE, RECTANGLE_CORNERS))
MASKS = {RECTANGLE: rectangle_mask, ELLIPSE: ellipse_mask}
LINE = re.compile(r"([^:|]+):\s*([-+0-9.eE]+)")


def shown_values(text):
    """{caption: value} of a statistics label's lines."""
    return {caption.strip(): float(value) for caption, value in LINE.findall(text)}


def shown_texts(text):
    """{caption: value as written} of a statistics label's lines."""
    return {caption.strip(): value for caption, value in LINE.findall(text)}


def step_decimals(value):
    """Decimals of a rescale value as the file writes it."""
    written = str(getattr(value, "original_string", value)).strip()
    return len(written.split(".")[1].rstrip("0")) if "." in written else 0


def close_enough(shown, exact):
    """Equal to the label's area ("%1.1f")."""
    return abs(shown - exact) <= 0.051


def body(s):
    path = os.path.join(s.media, "ct", "IM0001")
    s.open_series(scenario.render(path, os.path.join(s.work, "statistics.pgm")))
    texts = measure_shapes(s, path)
    labels_apart(s, texts)


def overlap(a, b):
    return a[0] < b[2] and b[0] < a[2] and a[1] < b[3] and b[1] < a[3]


class Drawn:
    """The labels (latest box by text), shapes (latest box by id), callipers
    and letters traced since the mark (or the log offset start)."""

    def __init__(self, s, start=None):
        self.s, self.labels, self.shapes, self.callipers, self.letters = s, {}, {}, [], []
        self.in_callipers = False
        self.log = scenario.LogTail(s, start)

    def read(self):
        for line in self.log.lines():
            calliper = line.startswith(CALLIPER)
            if calliper:
                # One paint's callipers come as one run of lines.
                if not self.in_callipers:
                    self.callipers = []
                self.callipers.append(tuple(int(v) for v in line[len(CALLIPER):].split()))
            self.in_callipers = calliper
            if line.startswith(LABEL):
                f = line[len(LABEL):].split(" ", 4)
                self.labels[f[4]] = tuple(int(v) for v in f[:4])
            elif line.startswith(SHAPE):
                f = [int(v) for v in line[len(SHAPE):].split()]
                self.shapes[f[0]] = (f[1], tuple(f[2:6]))
            elif line == "qyvu-text: begin":
                self.letters = []
            elif line.startswith(TEXT_ITEM):
                f = line[len(TEXT_ITEM):].split(" ", 5)
                if int(f[0]) == LETTERS:
                    self.letters.append(tuple(int(v) for v in f[1:5]))


def outline_and_handles(kind, box):
    """The pixels a shape of the trace's kind draws in box (left, top,
    right, bottom, the last two outside), one pixel wide, and its handle
    squares, as boxes of the same form."""
    left, top, right, bottom = box
    if kind == SHAPE_ELLIPSE:
        t = np.linspace(0, 2 * np.pi, CURVE_STEPS, endpoint=False)
        cx, cy, a, b = (left + right - 1) / 2, (top + bottom - 1) / 2, \
            (right - left - 1) / 2, (bottom - top - 1) / 2
        points = set(zip(np.rint(cx + a * np.cos(t)).astype(int),
                         np.rint(cy + b * np.sin(t)).astype(int)))
    else:
        points = {(x, y) for x in range(left, right) for y in (top, bottom - 1)}
        points |= {(x, y) for y in range(top, bottom) for x in (left, right - 1)}
    outline = [(x, y, x + 1, y + 1) for x, y in points]
    mx, my = (left + right) // 2, (top + bottom) // 2
    handles = [(x - HANDLE_BEFORE, y - HANDLE_BEFORE, x + HANDLE_AFTER, y + HANDLE_AFTER)
               for x, y in ((left, top), (mx, top), (right, top), (right, my),
                            (right, bottom), (mx, bottom), (left, bottom), (left, my))]
    return outline, handles


def check_layout(layout, drawn, texts, tiles):
    """The labels inside the image's tile, apart from each other, from
    every calliper and from every other measurement's outline and handles."""
    # The image's tile: the first (top-left) tile's letters bound it.
    x0 = min(b[0] for b in drawn.letters)
    y0 = min(b[1] for b in drawn.letters)
    x1 = max(b[2] for b in drawn.letters)
    y1 = max(b[3] for b in drawn.letters)
    columns = 1 if tiles == 1 else 2
    rows = 2 if tiles == 4 else 1
    mid_x, mid_y = x0 + (x1 - x0) / columns, y0 + (y1 - y0) / rows
    own = [b for b in drawn.letters if (b[0] + b[2]) / 2 < mid_x and (b[1] + b[3]) / 2 < mid_y]
    tile = (min(b[0] for b in own), min(b[1] for b in own), max(b[2] for b in own),
            max(b[3] for b in own))
    # The shapes in the order they were drawn, as the labels' texts are.
    shapes = [drawn.shapes[k] for k in sorted(drawn.shapes)]
    boxes = [(text, drawn.labels[text]) for text in texts]
    print("%s: tile %s, labels %s, shapes %s, callipers %s" % (
        layout, tile, [b for _, b in boxes], [b for _, b in shapes], drawn.callipers))
    for n, (text, box) in enumerate(boxes):
        if box[0] < tile[0] or box[1] < tile[1] or box[2] > tile[2] or box[3] > tile[3]:
            raise Failure("%s: the label %r at %s leaves its tile %s" % (layout, text, box,
                                                                          tile))
        for calliper in drawn.callipers:
            if overlap(box, calliper):
                raise Failure("%s: the label %r at %s lies on the calliper %s" % (
                    layout, text, box, calliper))
        for other, box2 in boxes[n + 1:]:
            if overlap(box, box2):
                raise Failure("%s: the labels overprint each other: %s, %s" % (
                    layout, box, box2))
        for m, (kind, shape) in enumerate(shapes):
            if m == n:
                continue  # the label's own shape, which it is placed beside
            outline, handles = outline_and_handles(kind, shape)
            for what, parts in (("outline", outline), ("handle", handles)):
                hit = next((p for p in parts if overlap(box, p)), None)
                if hit:
                    raise Failure("%s: the label %r at %s lies across the %s of shape %d "
                                  "%s at %s" % (layout, text, box, what, m + 1, shape,
                                                hit[:2]))


def labels_apart(s, texts):
    """At 1 x 1 (as the log has it so far) and at each smaller layout:
    every label clear of everything else drawn in its tile."""
    layouts = [("1 x 1", None, 1)] + [(layout, button, 2 if layout == "2 x 1" else 4)
                                       for layout, button in LAYOUTS.items()]
    for layout, button, tiles in layouts:
        drawn = Drawn(s) if button else Drawn(s, 0)
        if button:
            s.click_button(button)

        def settled():
            drawn.read()
            return (all(text in drawn.labels for text in texts)
                    and len(drawn.shapes) == len(texts) and len(drawn.letters) == 4 * tiles
                    and len(drawn.callipers) == tiles)
        poll("%d labels and shapes, %d tiles' letters and callipers" % (len(texts), tiles),
             scenario.STEP_SECONDS, settled, 0.1)
        if not button:
            # At the layout they were dragged in (zoom 1), the shapes' boxes
            # lie as the dragged corners do.
            ox, oy = drawn.shapes[min(drawn.shapes)][1][:2]
            (c0, r0) = SHAPES[0][1][0]
            for k, (_, corners) in zip(sorted(drawn.shapes), SHAPES):
                (a0, b0), (a1, b1) = corners
                want = (ox + a0 - c0, oy + b0 - r0, ox + a1 - c0, oy + b1 - r0)
                if drawn.shapes[k][1] != want:
                    raise Failure("shape %d drawn at %s, dragged to %s" % (
                        k, drawn.shapes[k][1], want))
        check_layout(layout, drawn, texts, tiles)


def measure_shapes(s, path):
    """With the image of path at zoom 1 in s.tile: a rectangle and an
    ellipse, each measured from the toolbar, their five values against
    numpy's."""
    ds = pydicom.dcmread(path)
    values = ds.pixel_array.astype(np.float64) * float(ds.RescaleSlope) + float(ds.RescaleIntercept)
    pixel_area = float(ds.PixelSpacing[0]) * float(ds.PixelSpacing[1])
    extremes = max(step_decimals(ds.RescaleSlope), step_decimals(ds.RescaleIntercept))
    decimals = {"Min": extremes, "Max": extremes, "Mean": extremes + 1, "SD": extremes + 1}
    if s.find_button(STATISTICS) is not None:
        raise Failure("the statistics button is enabled with nothing selected")
    texts = []
    for tool, corners in SHAPES:
        mask = MASKS[tool]
        s.click_button(tool)
        poll("the %s tool on" % TOOL_NAMES[tool], scenario.STEP_SECONDS,
             lambda: s.button_checked(tool), 0.05)
        (c0, r0), (c1, r1) = corners
        tx, ty = s.tile[0], s.tile[1]
        s.drag((tx + c0, ty + r0), (tx + c1, ty + r1), hold=0.1)
        s.move_to_tile()
        s.mark()
        s.click_button(STATISTICS)
        text = s.wait_trace("qyvu-measure: ", lambda t: ":" in t)
        texts.append(text)
        shown = shown_values(text)
        inside = values[mask(values.shape, corners)]
        exact = {"Min": inside.min(), "Max": inside.max(), "Mean": inside.mean(),
                 "SD": inside.std(ddof=1), "Area": inside.size * pixel_area}
        print("%s label: %s" % (TOOL_NAMES[tool], text))
        print("%s numpy: %s (%d pixels)" % (TOOL_NAMES[tool], ", ".join(
            "%s %.6g" % kv for kv in exact.items()), inside.size))
        if len(shown) != 5:
            raise Failure("the label shows %d values, not 5: %r" % (len(shown), text))
        written = shown_texts(text)
        for (caption, value), (name, expected) in zip(shown.items(), exact.items()):
            if name in decimals:
                want = "%.*f" % (decimals[name], expected)
                if written[caption] != want:
                    raise Failure("%s: %s shown %s, numpy %s to %d decimals: %s" % (
                        TOOL_NAMES[tool], caption, written[caption], expected, decimals[name],
                        want))
            elif not close_enough(value, expected):
                raise Failure("%s: %s shown %s, numpy %s" % (TOOL_NAMES[tool], caption, value,
                                                            expected))
        # The toolbar follows at the program's next idle time.
        poll("the statistics button greyed for the measured shape", scenario.STEP_SECONDS,
             lambda: s.find_button(STATISTICS) is None, 0.05)
    return texts

if __name__ == "__main__":
    scenario.main("region_statistics", body, config=CONFIG)
