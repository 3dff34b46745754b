#!/usr/bin/python3
"""The Pixel values dialog shows its mean rounded as its cells.

On a CT image at zoom 1, Image > Measure > Pixel Values and a click on a
pixel diagonal to a corner of the bright mark (so that one of the 3 x 3
values around it differs and the mean does not end), then the toolbar's
Pixel Values button and a click by the opposite corner: the dialog's nine
cells equal the rescaled stored values there (pydicom, numpy), its mean
equals numpy's mean of them to the four significant digits the cells give,
and the mean's text fits its field.
"""
import os
import re
import sys

import numpy as np
import pydicom

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_media  # noqa: E402
import scenario  # noqa: E402
from scenario import Failure  # noqa: E402

# The pixel (column, row) diagonal to the mark's top-left corner.
ROW, COLUMN = make_media.TURN_MARK[0].start - 1, make_media.TURN_MARK[1].start - 1
# The pixel diagonal to its bottom-right corner, measured with the toolbar's button.
SECOND = (make_media.TURN_MARK[1].stop, make_media.TURN_MARK[0].stop)
PIXEL_VALUES = 38087
SIGNIFICANT = 4
FIELDS = re.compile(r"mean (\S+) width (\d+) field (\d+) cells((?: \S+){9}) title .*\((\d+),(\d+)\)$")


def rounded(value):
    return float("%.*g" % (SIGNIFICANT, value))


def check(s, values, column, row):
    """Clicks pixel (column, row) of the tile; the dialog's fields against
    the values there."""
    s.mark()
    scenario.xscreen.click(s.display, s.tile[0] + column, s.tile[1] + row)
    text = s.wait_trace("qyvu-pixels: ", lambda t: bool(FIELDS.search(t)) and "---" not in t)
    mean, width, field, cells, x, y = FIELDS.search(text).groups()
    x, y = int(x), int(y)
    print("dialog: %s" % text)
    if (x, y) != (column, row):
        raise Failure("the dialog reads pixel (%d,%d), clicked (%d,%d)" % (x, y, column, row))
    region = values[y - 1:y + 2, x - 1:x + 2]
    shown = np.array([float(c) for c in cells.split()]).reshape(3, 3)
    if not np.array_equal(shown, np.vectorize(rounded)(region)):
        raise Failure("cells %s, pydicom %s" % (shown.tolist(), region.tolist()))
    exact = region.mean()
    print("mean shown %s, numpy %.10g; text %s px in a %s px field" % (mean, exact, width, field))
    if exact == round(exact):
        raise Failure("the chosen region's mean ends (%g): no test of its rounding" % exact)
    if float(mean) != rounded(exact) or len(mean.replace("-", "").replace(".", "")) > SIGNIFICANT:
        raise Failure("mean %r, numpy %.10g rounded to %d digits %g"
                      % (mean, exact, SIGNIFICANT, rounded(exact)))
    if int(width) > int(field):
        raise Failure("the mean's text (%s px) is wider than its field (%s px)" % (width, field))


def body(s):
    path = os.path.join(s.media, "ct", "IM0001")
    ds = pydicom.dcmread(path)
    values = ds.pixel_array.astype(np.float64) * float(ds.RescaleSlope) + float(ds.RescaleIntercept)
    s.open_series(scenario.render(path, os.path.join(s.work, "pixel_values.pgm")))
    s.choose("Image", "Measure", "Pixel Values")
    check(s, values, COLUMN, ROW)
    s.click_button(PIXEL_VALUES)
    check(s, values, *SECOND)

if __name__ == "__main__":
    scenario.main("pixel_values", body)
