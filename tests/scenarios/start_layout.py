#!/usr/bin/python3
"""A start as a user sees it: the same layout every time, the study list's
texts, images reached through symbolic links, and a quiet standard error.

1. The links medium (a DICOMDIR beside symbolic links to the shell medium's
   files, make_media.py): its first series opens from the study list and
   shows its image as DCMTK dcm2pnm renders the link's target (zoom 1,
   within one grey level).
2. Two plain starts on it (fresh settings, no traces): the screens once the
   study list shows its patient are equal above the status bar, whose
   memory pane may differ (it shows the free memory); the study list is
   centred across the screen (it came up at the top left at times).
3. The texts of the first such screen, each found glyph by glyph as FreeType
   (Pillow) draws them in the list's face: the one-part name "SOLO" with no
   comma after it; sex "O" under the Sex header; the birth date's and the
   study date's four-digit years; the status bar's "Images", "memory" and
   "free", and no "Memory" (it read "Memory 0K free").
4. Standard and error output of each plain start and close hold nothing but
   the memory layer's "MemoryMutex: ..." line; those of the start that
   opened the series besides that the study list's line for the double
   click and the link layer's four warnings for the image read."""
import os
import re
import subprocess

import numpy as np
from PIL import Image, ImageDraw, ImageFont

import make_media
import scenario
import xscreen
from reference_lines import settled_shot
from xscreen import Failure, poll

LIST_FACE = "DejaVu Sans"  # the face the list's font maps to
LIST_SIZE, STATUS_SIZE = 10, 11  # pixel sizes of the list's and the status bar's text
DARK = 64  # text ink
SLACK = (2, 1)  # how far (x, y) a glyph may lie from where the last one's advance puts it
CENTRED = 2  # pixels the study list's centre may lie off the screen's middle
STATUS_BAR = 24  # rows at the screen's bottom: the status bar
ROW = 8  # pixels above and below a row's glyph centre that its text takes
SEX_COLUMN = (-12, 40)  # the Sex column's text, from its header's left edge
# The driver's traces (menus, toolbars, measurements, status bar, boxes...).
TRACE = re.compile(r"qyvu-[a-z]+: ")
QUIET = re.compile(r"MemoryMutex: [0-9a-f]+$")
# What the program writes by its own rules: the memory layer at the start,
# the study list at a double click, and the link layer each time an image
# read links again the records the list made (four keys).
ORDERED = {"memory": QUIET, "double click": re.compile(r"OnDoubleClickTree at: \d\d:\d\d:\d\d$"),
           "link": re.compile(r"OBcreateLink : WARNING : Foreign key already assigned$")}
LINK_LINES_PER_IMAGE = 4


def face_file():
    """The file of the list's face, as fontconfig finds it."""
    if not hasattr(face_file, "path"):
        face_file.path = subprocess.run(["fc-match", "-f", "%{file}", LIST_FACE],
                                        capture_output=True, text=True, check=True).stdout
    return face_file.path


def places(ink, mask):
    """Top-left corners (x, y) where mask's ink and no-ink match ink exactly."""
    h, w = mask.shape
    H, W = ink.shape
    if H < h or W < w:
        return []
    hit = np.ones((H - h + 1, W - w + 1), dtype=bool)
    for y in range(h):
        for x in range(w):
            hit &= ink[y:y + H - h + 1, x:x + W - w + 1] == mask[y, x]
            if not hit.any():
                return []
    return [(int(x), int(y)) for y, x in zip(*np.nonzero(hit))]


def glyph(font, char):
    """The character's bilevel ink cropped to its box, and the box's offset
    from the pen (left, top)."""
    left, top, right, bottom = font.getbbox(char)
    picture = Image.new("1", (right - left, bottom - top), 0)
    draw = ImageDraw.Draw(picture)
    draw.fontmode = "1"
    draw.text((-left, -top), char, font=font, fill=1)
    return np.array(picture), left, top


def find_text(ink, text, size):
    """Where text is written in ink: the pen's (x, y) of its first
    character for every place found. Glyph by glyph: each within SLACK of
    where the previous one's advance leaves the pen (the program's advances
    round otherwise than Pillow's)."""
    font = ImageFont.truetype(face_file(), size)
    chars = list(text)
    first = next(k for k, c in enumerate(chars) if not c.isspace())
    first_mask, first_left, first_top = glyph(font, chars[first])
    found = []
    for x, y in places(ink, first_mask):
        pen_x, pen_y = x - first_left, y - first_top
        start = (pen_x - font.getlength(text[:first]), pen_y)
        ok = True
        for k in range(first + 1, len(chars)):
            pen_x += font.getlength(chars[k - 1])
            if chars[k].isspace():
                continue
            mask, left, top = glyph(font, chars[k])
            ex, ey = int(round(pen_x + left)), pen_y + top
            h, w = mask.shape
            x0, y0 = ex - SLACK[0], ey - SLACK[1]
            area = ink[max(y0, 0):ey + h + SLACK[1], max(x0, 0):ex + w + SLACK[0]]
            hits = places(area, mask)
            if not hits:
                ok = False
                break
            pen_x = max(x0, 0) + hits[0][0] - left
        if ok:
            found.append((int(start[0]), int(start[1])))
    return found


def plain_start(s, medium):
    """A start without traces: the settled screen once the study list shows
    its patient, and the patient glyph's place; then closed, its output
    checked."""
    s.start(medium, traces=False)
    poll("the study list window", scenario.START_SECONDS,
         lambda: xscreen.window_rect(s.display, xscreen.STUDY_LIST_TITLE), 0.05)
    height, width = xscreen.screenshot(s.display).shape[:2]
    xscreen.click(s.display, width // 2, height // 2)  # the splash goes
    patient = s.list.wait_patient(scenario.START_SECONDS)
    shot = settled_shot(s)
    x, _, w, _ = s.list.study_list
    if abs(2 * x + w - width) > 2 * CENTRED:
        raise Failure("the study list %s is not centred on the screen's width %d"
                      % (s.list.study_list, width))
    s.close()
    with open(s.log_path, errors="replace") as log:
        lines = log.read().splitlines()
    noisy = [line for line in lines if not QUIET.match(line)]
    if noisy:
        raise Failure("a plain start and close wrote %d lines beside MemoryMutex, first %r"
                      % (len(noisy), noisy[0]))
    return shot, patient


def check_texts(shot, patient):
    ink = np.all(shot < DARK, axis=2)
    row = ink[patient[1] - ROW:patient[1] + ROW]
    right_of_glyph = row[:, patient[0]:]

    def there(text, area, size=LIST_SIZE):
        return bool(find_text(area, text, size))
    name = make_media.SHELL_PATIENT
    if not there(name, right_of_glyph) or there(name + ",", right_of_glyph):
        raise Failure("the patient row does not show %r alone" % name)
    birth_year = make_media.SHELL_BIRTH_DATE[:4]
    if not there(birth_year, right_of_glyph):
        raise Failure("the patient row shows no birth year %s" % birth_year)
    header = find_text(ink[:patient[1]], "Sex", LIST_SIZE)
    if not header:
        raise Failure("no Sex header above the patient row")
    sx = header[-1][0]
    if not there(make_media.SHELL_SEX, row[:, sx + SEX_COLUMN[0]:sx + SEX_COLUMN[1]]):
        raise Failure("no sex %r under the Sex header" % make_media.SHELL_SEX)
    if not there("2026", ink[patient[1] + ROW:]):
        raise Failure("the study's date shows no four-digit year")
    status = ink[-STATUS_BAR:]
    words = {w: there(w, status, STATUS_SIZE) for w in ("Images", "memory", "free", "Memory")}
    if not (words["Images"] and words["memory"] and words["free"]) or words["Memory"]:
        raise Failure("the status bar's memory pane: words found %s" % words)
    print("texts: %r without a comma, born %s, sex %r, study of 2026, status bar %s"
          % (name, birth_year, make_media.SHELL_SEX, sorted(w for w, v in words.items() if v)))


def body(s):
    links = os.path.join(s.media, "links")
    target = os.path.realpath(os.path.join(links, make_media.SHELL_FILES[0]))
    reference = scenario.render(target, os.path.join(s.work, "start_layout.pgm"))
    s.open_series(reference)
    print("the first series through its link shows %s as dcm2pnm renders it"
          % os.path.relpath(target, s.media))
    s.close()
    with open(s.log_path, errors="replace") as log:
        told = [line for line in log.read().splitlines() if not TRACE.match(line)]
    kinds = {name: [line for line in told if pattern.match(line)]
             for name, pattern in ORDERED.items()}
    others = [line for line in told if not any(p.match(line) for p in ORDERED.values())]
    counts = {name: len(lines) for name, lines in kinds.items()}
    if others or counts != {"memory": 1, "double click": 1, "link": LINK_LINES_PER_IMAGE}:
        raise Failure("opening one image wrote %s and %d other lines (first %r)"
                      % (counts, len(others), others[:1]))
    print("output of a start that opened one image: %s" % counts)

    first, patient = plain_start(s, links)
    second, _ = plain_start(s, links)
    differ = np.any(first[:-STATUS_BAR] != second[:-STATUS_BAR], axis=2)
    if differ.any():
        ys, xs = np.nonzero(differ)
        Image.fromarray(first).save(os.path.join(s.work, "start_layout-first.png"))
        Image.fromarray(second).save(os.path.join(s.work, "start_layout-second.png"))
        raise Failure("two starts differ in %d pixels within x %d..%d, y %d..%d"
                      % (differ.sum(), xs.min(), xs.max(), ys.min(), ys.max()))
    print("two plain starts: equal screens above the status bar, output only MemoryMutex")
    check_texts(first, patient)


if __name__ == "__main__":
    scenario.main("start_layout", body, medium="links")
