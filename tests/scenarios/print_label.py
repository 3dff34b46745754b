#!/usr/bin/python3
"""A printed length says what the screen says.

On a 300 x 200 image of square pixels at zoom 1 the user measures a length
between two markers 200 pixels apart, then prints the view with File >
Print to a PNG file (the Print dialog's File destination, A4), once in
portrait and once in landscape: two pages on which the view is scaled
differently. On each page the label is as wide, relative to the measured
line, as on the screen (its text is the screen's, "100.0 mm", not cut to
"100.0"), and as tall relative to its width. The line prints as thick as
the page's scale makes the screen's line (its pen is in view units, not one
printer dot), but never thinner than 0.25 mm, whatever the screen's size:
it stays whole when the page is sampled at half the printer's resolution,
every other row from either row, and on the page that ghostscript
rasterises at 150 dpi from the same view printed to a PDF. A page printed
while the line is selected, its handles on the screen, is the same page as
one printed without them. Pillow reads the pages; the label and the line
are the measurement's red pixels.
"""
import math
import os
import subprocess
import sys
import time

import numpy as np
from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import marked  # noqa: E402
import scenario  # noqa: E402
from scenario import Failure, poll, xscreen  # noqa: E402

LENGTH = 38085
START, END = (50, 150), (250, 150)  # markers: a horizontal line of 200 pixels
PRINT_DIALOG, SAVE_AS = "Print", "Save As"
# The Landscape button's label in the Print dialog, from its top-left corner
# (its template's layout).
LANDSCAPE = (285, 101)
KEY_NAMES = {"/": "slash", ".": "period", "-": "minus", "_": "shift+minus"}
RATIO_TOLERANCE = 0.1  # of the screen's label-to-line ratio
LINE_BAND = 3  # rows on either side of the line's row that belong to it (scaled)
PRINTED_LINE_MM = 0.25  # the narrowest printed line
MM_PER_INCH = 25.4
A4_MM = (210, 297)  # the Print dialog's paper
RASTER_DPI = 150  # ghostscript's raster of the printed PDF
POINTS_PER_INCH = 72  # PDF units


def red(shot):
    r, g, b = (shot[:, :, k].astype(int) for k in range(3))
    return (r > 150) & (g < 100) & (b < 100)


def label_and_line(mask, band):
    """(label width, label height, line length) of the red pixels: the line
    is the row with most of them and the rows beside it that are at least
    half as full (the label is narrower than half the line), within band;
    the label is what lies off them."""
    ys, _ = np.nonzero(mask)
    if not len(ys):
        raise Failure("no measurement drawn")
    rows = np.bincount(ys, minlength=mask.shape[0])
    row = int(np.argmax(rows))
    top = bottom = row
    while top > max(row - band, 0) and rows[top - 1] * 2 >= rows[row]:
        top -= 1
    while bottom < min(row + band, len(rows) - 1) and rows[bottom + 1] * 2 >= rows[row]:
        bottom += 1
    rest = mask.copy()
    rest[top:bottom + 1] = False
    ys, xs = np.nonzero(rest)
    if not len(xs):
        raise Failure("no label beside the line")
    return int(xs.max() - xs.min() + 1), int(ys.max() - ys.min() + 1), int(rows[row])


def thickness(mask, band):
    """Red rows across the line's middle column, within band rows of it."""
    ys, _ = np.nonzero(mask)
    row = int(np.argmax(np.bincount(ys)))
    xs = np.nonzero(mask[row])[0]
    column = mask[max(row - band, 0):row + band + 1, (int(xs.min()) + int(xs.max())) // 2]
    return int(column.sum())


def line_columns(mask, band):
    """(row, columns) of the line: its row and the columns it spans."""
    ys, _ = np.nonzero(mask)
    row = int(np.argmax(np.bincount(ys)))
    xs = np.nonzero(mask[row])[0]
    return row, int(xs.min()), int(xs.max())


def whole_line(mask, row, first, last, band):
    """Whether every column from first to last has red within band rows of row."""
    return bool(np.all(np.any(mask[max(row - band, 0):row + band + 1, first:last + 1], axis=0)))


def print_page(s, path, landscape):
    s.choose("File", "Print...")
    x, y, _, _ = poll("the Print dialog", scenario.STEP_SECONDS,
                      lambda: xscreen.window_rect(s.display, PRINT_DIALOG), 0.05)
    if landscape:
        xscreen.click(s.display, x + LANDSCAPE[0], y + LANDSCAPE[1])
    s.key("Return")
    poll("the Save As dialog", scenario.STEP_SECONDS,
         lambda: xscreen.window_rect(s.display, SAVE_AS), 0.05)
    s.key(*[KEY_NAMES.get(c, c) for c in path])
    s.key("Return")
    poll("the page written", scenario.STEP_SECONDS, lambda: os.path.exists(path), 0.1)
    # Whole once the program lets it go (written under another name first).
    time.sleep(marked.SETTLE_SECONDS)
    if path.endswith(".pdf"):
        return None
    return np.array(Image.open(path).convert("RGB"))


def check_raster(s, line, dpi):
    """The same view as a portrait PDF, rasterised by ghostscript at half
    the printer's resolution: the line is there along its whole length,
    with the page where it is and one printer dot higher (the other rows
    that the half resolution samples)."""
    pdf = os.path.join(s.work, "print_label.pdf")
    if os.path.exists(pdf):
        os.remove(pdf)
    print_page(s, pdf, False)  # the dialog keeps the last orientation
    for dots in (0, 1):
        raster = os.path.join(s.work, "print_label-gs%d.png" % dots)
        offset = "<</PageOffset [0 %.4f]>> setpagedevice" % (dots * POINTS_PER_INCH / dpi)
        subprocess.run(["gs", "-q", "-dNOPAUSE", "-dBATCH", "-dSAFER", "-r%d" % RASTER_DPI,
                        "-sDEVICE=png16m", "-sOutputFile=" + raster, "-c", offset, "-f", pdf],
                       check=True, stdout=subprocess.DEVNULL, timeout=scenario.STEP_SECONDS)
        mask = red(np.array(Image.open(raster).convert("RGB")))
        _, _, length = label_and_line(mask, LINE_BAND * 2)
        row, first, last = line_columns(mask, LINE_BAND * 2)
        print("ghostscript at %d dpi, page %d dot(s) up: line %d pixels long on row %d, %d "
              "pixels thick" % (RASTER_DPI, dots, length, row, thickness(mask, LINE_BAND * 2)))
        if not whole_line(mask, row, first + 1, last - 1, LINE_BAND * 2) or length < line * 0.5:
            raise Failure("ghostscript's %d dpi page, %d dot(s) up, loses the printed line"
                          % (RASTER_DPI, dots))


def body(s):
    s.first_patient()  # on a large screen the splash lies over the image until clicked
    marked.open_marked(s)
    m = s.markers
    marked.tool(s, LENGTH)
    texts = marked.labels_of(s, lambda: s.drag(m[START], m[END], hold=0.1, steps=5))
    # The new line is selected: its handles show on the screen, not on paper.
    selected_path = os.path.join(s.work, "print_label-selected.png")
    if os.path.exists(selected_path):
        os.remove(selected_path)
    selected = print_page(s, selected_path, False)
    s.key("Escape")  # no handles
    shot = marked.settled(s)  # the label may reach past the image
    width, height, line = label_and_line(red(shot), 1)
    screen_thickness = thickness(red(shot), 1)
    ratio = width / line
    print("screen: label %r %d x %d pixels, line %d pixels: label/line %.3f"
          % (texts[-1], width, height, line, ratio))
    for landscape in (False, True):
        path = os.path.join(s.work, "print_label-%s.png" % ("landscape" if landscape
                                                              else "portrait"))
        if os.path.exists(path):
            os.remove(path)
        page = print_page(s, path, landscape)
        w, h, length = label_and_line(red(page), LINE_BAND * 4)
        scale = length / line
        print("%s page %dx%d: label %d x %d, line %d (x%.2f): label/line %.3f, height/width "
              "%.3f (screen %.3f)" % ("landscape" if landscape else "portrait", page.shape[1],
                                      page.shape[0], w, h, length, scale, w / length, h / w,
                                      height / width))
        printed = thickness(red(page), LINE_BAND * 4)
        dpi = page.shape[1] * MM_PER_INCH / A4_MM[1 if landscape else 0]
        least = math.ceil(PRINTED_LINE_MM * dpi / MM_PER_INCH)
        # The pen's view width, widened to the least that rounds to those dots.
        expected = round(max(screen_thickness, math.ceil((least - 0.5) / scale)) * scale)
        print("%s page (%.0f dpi): line %d dots thick, the screen's %d pixels x%.2f, at least "
              "%d dots" % ("landscape" if landscape else "portrait", dpi, printed,
                           screen_thickness, scale, least))
        if printed < least or abs(printed - expected) > 1:
            raise Failure("the printed line is %d dots thick, not %d (%d screen pixels at x%.2f, "
                          "at least %.2f mm)" % (printed, expected, screen_thickness, scale,
                                                 PRINTED_LINE_MM))
        mask = red(page)
        row, first, last = line_columns(mask, LINE_BAND * 4)
        for phase in (0, 1):
            half = mask[phase::2, ::2]
            if not whole_line(half, row // 2, first // 2 + 1, last // 2 - 1, LINE_BAND * 2):
                raise Failure("every other row from row %d loses the printed line" % phase)
        if not landscape:
            check_raster(s, line, dpi)
        if not landscape and not np.array_equal(page, selected):
            changed = np.argwhere(np.any(page != selected, axis=2))
            raise Failure("the page printed with the line selected differs at %d dots (%s ..): "
                          "its handles were printed" % (len(changed), changed[:3].tolist()))
        if abs(w / length - ratio) > RATIO_TOLERANCE * ratio:
            raise Failure("the printed label is %.3f of the line, the screen's %.3f: its text "
                          "is not the screen's %r" % (w / length, ratio, texts[-1]))
        if abs(h / w - height / width) > RATIO_TOLERANCE * 2 * height / width:
            raise Failure("the printed label's lines differ from the screen's: height/width "
                          "%.3f, the screen's %.3f" % (h / w, height / width))
    # The page's wider pens stay on the page: the screen's line is as before.
    after = thickness(red(marked.settled(s)), 1)
    if after != screen_thickness:
        raise Failure("after printing the screen's line is %d pixels thick, not %d"
                      % (after, screen_thickness))

if __name__ == "__main__":
    scenario.main("print_label", body, medium="square")
