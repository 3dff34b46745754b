"""The program started on what it cannot show or read whole: a DICOMDIR cut
inside a record, one damaged in two bytes, one whose images have no series, a folder without a
DICOMDIR, an image given instead of a DICOMDIR, an empty DICOMDIR. Each start
tells the user once, in a box on the screen (its text read back through the
menu trace), lists what is sound, answers the box's Return and closes at
once when asked. A series of an RT Plan or an RT Dose without images, opened
from the study list, says it holds no image and leaves the list up; an MR
image record on an RT Dose file is refused for the file's own class; a
listed file that holds another patient's image (also one listed by a record
without its instance UID, beside the listed patient's own, which is shown),
and links leading out of the medium, are left out and told; a medium
folder swapped for a forged copy after the listing is never read. A series
shown short (one file of two refused) says so on the status line, and again,
without a box, when File > Close Series closed it and it opens again from
the study list. A family name
of 60 Arabic letters stands whole in the study list's tip and the corner
text, and its cut row ends in the ellipsis. A series of 65,000-character values is
listed and opens. A medium whose two patients list one study UID shows the
second patient's own image, and closes with no sanitizer report.

Nothing of a refused file stays behind: under an anonymised record (ID 1CT1,
no name) another patient's file is refused and the listed patient's own
image beside it shows no value of the refused one, in its corner texts or
in the study list's row; a file whose name has a middle name more than the
record's (the listed ID) is refused with both whole names, and the listed
patient's own file read after it shows without a word. CT_small listed
under its own identity but another birth date, sex, study, series and
modality opens with one box naming both birth dates and sexes, and its
texts say what its file says, as pydicom reads it; a family name of 60 CJK
letters on a copy of it is cut before the orientation letter on top, and
no text runs under a letter."""
import os
import re
import shutil
import subprocess
import sys
import time
import warnings

import numpy as np
import pydicom
import scenario
from PIL import Image
from rtl_names import corner_line, face_file
from scenario import Failure, Session, poll, xscreen
from start_layout import LIST_SIZE, ROW
from study_list_names import DARK, LIGHT, found

import shape_oracle  # noqa: E402 (tests/support, on the path rtl_names sets)

GENERATOR = os.path.join(scenario.ROOT, "tests", "support", "make_hostile_media.py")
CLOSE_SECONDS = 5
BOX_CAPTION = "Study list"
QUIET_SECONDS = 1.5
ELLIPSIS = "..."  # what the list puts where its column cuts a text
ROW_HALF = 9  # rows of a list row above and below its glyph's middle
ROW_INK = 100  # a row's text, also the dark grey of a list not focused
ROW_GLYPH = 12  # from a row's glyph centre to the text beside it
ID_WIDTH = 40  # the ink of "1CT1" in the list's font
CUT_MARK = "..."  # what ends a corner text's line cut before an orientation letter
# A series shown short says so on the status line, at every open: this
# case's series (I0 shown, I1 refused) is closed by File > Close Series and
# opened again from the study list.
REOPENED = "j2k"
# A series with some images shown and others refused: its page glyph
# filled black, SOLID_GLYPH (rows, columns) pixels.
SERIES_SOME_READ_ICON = (0, 0, 0)
SOLID_GLYPH = (14, 12)
SHOWN_SHORT = "qyvu-status: The series shows 1 of its 2 images: the others could not be read."

# (the path given, relative to the media; the box's text with {path} for
# the folder or file it names and {byte} for a number; whether a patient is
# listed)
CASES = [
    ("dd-cut-record", "The DICOMDIR of {path} is damaged after byte {byte}: the records from there on "
                      "are not shown.", True),
    # Two bytes: the first record's offset given the record sequence's tag,
    # the second patient's name over-long; the first patient is listed.
    ("dd-first-is-sequence-long", "The DICOMDIR of {path} is damaged after byte {byte}: the records "
                                  "from there on are not shown.", True),
    ("dd-no-series", "The DICOMDIR of {path} holds 4 records outside the patient, study and series "
                     "they belong to: they are not shown.", True),
    ("nodicomdir", "The DICOMDIR of {path} cannot be read: it does not exist.", False),
    ("nodicomdir/I1", "The file {path} cannot be opened: it is not a DICOMDIR.", False),
    ("emptydir", "The DICOMDIR of {path} cannot be read: the file is empty.", False),
    ("devdir", "The DICOMDIR of {path} cannot be read: it is not a regular file.", False),
]


def answer_box(s, expected, seconds=scenario.STEP_SECONDS):
    """Waits for the box the trace shows saying expected ({byte}: any
    number), on the screen as a window of its caption; Return answers it
    and its window goes."""
    told = s.wait_trace("qyvu-box: ", seconds=seconds)
    pattern = re.escape(expected).replace(re.escape("{byte}"), r"\d+")
    if not re.fullmatch(pattern, told):
        raise Failure("the box says %r, not %r" % (told, expected))
    x11 = xscreen.connection(s.display)
    poll("the box on the screen", scenario.STEP_SECONDS,
         lambda: any(True for _ in x11.windows(BOX_CAPTION)), 0.05)
    s.key("Return")
    poll("the box answered", scenario.STEP_SECONDS,
         lambda: not any(True for _ in x11.windows(BOX_CAPTION)), 0.05)


class TimedSession(Session):
    """A session whose closing click must end the program within CLOSE_SECONDS."""

    def close(self):
        start = time.monotonic()
        super().close()
        if time.monotonic() - start > CLOSE_SECONDS:
            raise Failure("the close took %.1f s" % (time.monotonic() - start))


def run_case(program, work, media, given, text, listed):
    name = "refused_media-" + given.replace("/", "-")
    session = TimedSession(program, work, name)
    path = os.path.join(media, given)
    session.start(path)

    def body(s):
        answer_box(s, BOX_CAPTION + ": " + text.format(path=path, byte="{byte}"),
                   scenario.START_SECONDS)
        if listed:
            s.list.wait_patient(scenario.STEP_SECONDS)
        # Told once.
        time.sleep(QUIET_SECONDS)
        again = [line for line in s._new_lines() if line.startswith("qyvu-box: ")]
        if again:
            raise Failure("told again: %s" % again)

    session.run(body)


# A series opened from the study list (the first, or the second with
# Down): one that holds an object without images tells so and leaves the
# list up; one with an image in a syntax the program does not decode names
# the file and the syntax, and the readable image beside it is shown; one
# whose only image is refused leaves the list up, no empty window.
SERIES_CASES = [
    ("rtplan", 1, "The RTPLAN series holds no image to show: its objects are listed only.", True),
    ("rtdose", 1, "The RTDOSE series holds no image to show: its objects are listed only.", True),
    # An MR image record whose file is an RT Dose of the record's own UIDs:
    # refused for the file's own class, never decoded by the record's layout.
    ("mrdose", 0, "The file {path}/I1 cannot be shown: its class (RT Dose Storage) is not one of the "
                  "images this program shows.", False),
    ("j2k", 0, "The file {path}/I1 cannot be shown: its transfer syntax 1.2.840.10008.1.2.4.90 "
               "(JPEG 2000 Image Compression (Lossless Only)) is not decoded.", False),
    # The listed I1 is a link to another patient's image: never shown under
    # the listed patient, both named.
    ("otherpatient", 0, "The file {path}/I1 holds an image of HOSTILE, OTHER (ID H-other), not the one "
                        "listed for HOSTILE, OTHERPATIENT (ID H-otherpatient): it is not shown.", False),
    # Links leading out of the medium are refused by their file IDs, never
    # opened (the trace shows the box's lines joined by "|").
    ("linkout", 0, "Not every file could be read:" + "".join(
        "|The file ID %s of the DICOMDIR is refused: it names no file inside the DICOMDIR's folder." % i
        for i in ("I1", "I2", "D\\I3")), False),
    # File IDs that name no one file: one cut by a NUL, one that two entries
    # name but for case (a link planted beside the file), each told so.
    ("fileids", 0, "Not every file could be read:|The file ID NUL of the DICOMDIR is refused: it is "
                   "cut by a NUL byte, which no file name holds.|The file ID CT000001 of the DICOMDIR "
                   "is refused: 2 files match it but for case, none exactly (Ct000001, ct000001).", False),
    # A file without a patient ID, of another name, is never shown under the
    # record's name and ID; the series' only image, so the list stays.
    ("id-noid", 0, "The file {path}/I1 holds an image of CompressedSamples, CT1 (ID none), not the one "
                   "listed for TEST, HOSTILE (ID H1): it is not shown.", True),
    # Records without their instance UID: the file of another patient is
    # never shown under the record's name and ID; the listed patient's own
    # (I0) is.
    ("id-nouid", 0, "The file {path}/I1 holds an image of CompressedSamples, CT1 (ID 1CT1), not the one "
                    "listed for TEST, HOSTILE (ID H1): it is not shown.", False),
]


def told_short(s, tail, what):
    """The status line says the series is shown short; no box (the refused
    file is not read again)."""
    said = []

    def probe():
        said.extend(tail.lines())
        return SHOWN_SHORT in said
    poll("the series shown short said at " + what, scenario.STEP_SECONDS, probe, 0.05)
    boxes = [line for line in said if line.startswith("qyvu-box: ")]
    if what != "the open" and boxes:
        raise Failure("told again at %s: %s" % (what, boxes))


def run_series_case(program, work, media, medium, down, text, list_stays):
    session = TimedSession(program, work, "refused_media-series-" + medium)
    path = os.path.join(media, medium)
    session.start(path)

    def body(s):
        tail = scenario.LogTail(s)
        open_series(s, down)
        answer_box(s, BOX_CAPTION + ": " + text.format(path=path))

        def listed():
            return xscreen.window_rect(s.display, xscreen.STUDY_LIST_TITLE) is not None

        if list_stays:
            # The refusal ends the open: nothing after the box hides the list.
            time.sleep(QUIET_SECONDS)
            if not listed():
                raise Failure("the study list gave way to an empty view")
        else:
            # The list gives way once the series' other images are read,
            # which goes on after the box is answered.
            poll("the study list giving way to the series", scenario.STEP_SECONDS,
                 lambda: not listed(), 0.05)
        if not list_stays and os.path.exists(os.path.join(path, "I0")):
            # The readable image of the series is shown, as DCMTK renders it
            # (it has no window of its own: its pixels' range).
            shows_first_image(s, path)
        if medium != REOPENED:
            return
        told_short(s, tail, "the open")
        s.choose("File", "Close Series")
        s.choose("File", "Study List")
        # Closed, the series shows what its window showed: some images, not
        # all; never the face of a series of which none could be shown.
        sx, sy = poll("the series in the study list again", scenario.STEP_SECONDS,
                      lambda: solid_glyph(s, SERIES_SOME_READ_ICON), 0.02)
        if s.list.glyph(xscreen.SERIES_FAILED_ICON):
            raise Failure("the closed series shows none of its images shown")
        xscreen.click(s.display, sx + xscreen.TEXT_AFTER_ICON, sy)
        tail = scenario.LogTail(s)
        s.key("Return")
        shows_first_image(s, path)
        told_short(s, tail, "the reopen")

    session.run(body)


def solid_glyph(s, colour):
    """Left edge and vertical centre of the topmost glyph filled with colour:
    a block of SOLID_GLYPH pixels with none of that colour around it (text
    has no such block, the viewer's black background no such edge), or None."""
    area, x, top = s.list.lists()
    hits = np.all(area == np.array(colour, dtype=area.dtype), axis=2).astype(np.int32)
    sums = np.pad(hits.cumsum(axis=0).cumsum(axis=1), ((1, 0), (1, 0)))

    def blocks(h, w):
        return sums[h:, w:] - sums[:-h, w:] - sums[h:, :-w] + sums[:-h, :-w]

    h, w = SOLID_GLYPH
    inner = blocks(h, w)[1:, 1:]
    ring = blocks(h + 2, w + 2)
    rows, cols = min(inner.shape[0], ring.shape[0]), min(inner.shape[1], ring.shape[1])
    glyph = (inner[:rows, :cols] == h * w) & (ring[:rows, :cols] == h * w)
    found_at = np.argwhere(glyph)
    if found_at.size == 0:
        return None
    row, col = found_at[0]
    return x + int(col) + 1, top + int(row) + 1 + h // 2


def open_series(s, down):
    """Chooses the patient, then the series down rows below the first (the
    image series first, the object's series next): Return opens it."""
    px, py = s.list.wait_patient(scenario.START_SECONDS)
    xscreen.click(s.display, px + xscreen.TEXT_AFTER_ICON, py)
    sx, sy = poll("the series in the study list", scenario.STEP_SECONDS,
                  lambda: s.list.glyph(xscreen.SERIES_ICON), 0.02)
    xscreen.click(s.display, sx + xscreen.TEXT_AFTER_ICON, sy)
    # The keys go where the click put them once the row shows it: under a
    # window manager busy elsewhere, the focus comes after the click.
    poll("the series chosen in the list that has the keys", scenario.STEP_SECONDS,
         lambda: row_chosen(s, sx, sy), 0.02)
    s.mark()
    s.key(*(["Down"] * down + ["Return"]))


def row_chosen(s, x, y):
    """Whether the row of the glyph at (x, y) wears the chosen face of the
    window that has the keys."""
    row = xscreen.screenshot(s.display)[y - ROW_HALF:y + ROW_HALF, x + ROW_GLYPH:x + ROW_GLYPH + ID_WIDTH]
    return bool(np.all(row == np.array(xscreen.ROW_CHOSEN, dtype=np.uint8), axis=2).any())


def rendered(s, path, name):
    """DCMTK's rendering of the image file name (its pixels' range)."""
    out = os.path.join(s.work, "refused_media-%s.pgm" % name)
    subprocess.run(["dcm2pnm", "--min-max-window", "--write-raw-pnm", os.path.join(path, name), out],
                   check=True, capture_output=True)
    return np.array(Image.open(out).convert("L"))


def shows_first_image(s, path, name="I0"):
    """The series' image (I0) is shown as DCMTK renders it (its pixels' range);
    it is the session's tile."""
    reference = rendered(s, path, name)
    s.list.set_native_zoom(scenario.STEP_SECONDS)
    x, y = s.list.wait_image(reference, scenario.LEVEL_TOLERANCE, scenario.STEP_SECONDS, 0.05)
    s.tile = (x, y, reference.shape[1], reference.shape[0])


def run_long_series(program, work, media):
    """A series whose UID, modality and number are 65,000 characters long is
    listed and opens its first image without a word."""
    session = TimedSession(program, work, "refused_media-longseries")
    path = os.path.join(media, "longseries")
    session.start(path)

    def body(s):
        open_series(s, 0)
        shows_first_image(s, path)
        told = [line for line in s._new_lines() if line.startswith("qyvu-box: ")]
        if told:
            raise Failure("told: %s" % told)

    session.run(body)


def replace_in_place(path, patient_name):
    """Writes into path, in place, the same file under another patient's name
    of as many characters, and gives it back its times (as cp -p does)."""
    before = os.stat(path)
    ds = pydicom.dcmread(path)
    if len(patient_name) != len(str(ds.PatientName)):
        raise Failure("the new name must be as long as %r" % str(ds.PatientName))
    ds.PatientName = patient_name
    other = path + ".other"
    ds.save_as(other)
    with open(other, "rb") as f:
        data = f.read()
    os.remove(other)
    if len(data) != before.st_size:
        raise Failure("the replacement is %d bytes, not %d" % (len(data), before.st_size))
    with open(path, "r+b") as f:
        f.write(data)
    os.utime(path, ns=(before.st_atime_ns, before.st_mtime_ns))


def run_replaced(program, work, media):
    """A series opened, closed, then its file overwritten in place by another
    patient's of the same size and time: the reopen refuses it with the box."""
    session = TimedSession(program, work, "refused_media-replaced")
    path = os.path.join(media, "id-samename")
    session.start(path)

    def body(s):
        open_series(s, 0)
        s.show_native(rendered(s, path, "I1"))
        s.choose("File", "Close Series")
        replace_in_place(os.path.join(path, "I1"), "OTHER^PATIENT^^^")
        s.choose("File", "Study List")
        sx, sy = poll("the series in the study list again", scenario.STEP_SECONDS,
                      lambda: s.list.glyph(xscreen.SERIES_ICON), 0.02)
        xscreen.click(s.display, sx + xscreen.TEXT_AFTER_ICON, sy)
        s.mark()
        s.key("Return")
        answer_box(s, BOX_CAPTION + ": The file %s/I1 holds an image of OTHER, PATIENT (ID none), not the "
                   "one listed for TEST, HOSTILE (ID H1): it is not shown." % path)

    session.run(body)


def run_swapped(program, work, media):
    """The medium's folder renamed away after the listing, and a copy put in
    its place whose image has the same patient and UIDs but its pixels
    inverted (another local user who may rename in the medium's parent): the
    series opened shows the listed folder's image, as DCMTK renders it."""
    path = os.path.join(media, "swapped")
    away = path + "-away"
    session = TimedSession(program, work, "refused_media-swapped")
    session.start(path)

    def body(s):
        s.list.wait_patient(scenario.START_SECONDS)
        os.rename(path, away)
        shutil.copytree(away, path, symlinks=True)
        forged = pydicom.dcmread(os.path.join(path, "I1"))
        forged.PixelData = bytes(255 - b for b in forged.PixelData)
        forged.save_as(os.path.join(path, "I1"))
        open_series(s, 0)
        out = os.path.join(s.work, "refused_media-swapped.pgm")
        subprocess.run(["dcm2pnm", "--min-max-window", "--write-raw-pnm", os.path.join(away, "I1"), out],
                       check=True, capture_output=True)
        s.show_native(np.array(Image.open(out).convert("L")))

    session.run(body)


def cut_with_ellipsis(s, text, patient):
    """The patient's row, right of its glyph, shows the first letters of text
    and the ellipsis, as raqm lays them out and FreeType draws them in the
    list's face at its size: the number of letters shown (fewer than text's)."""
    px, py = patient
    face = face_file()
    cuts = [(n, shape_oracle.ink(face, LIST_SIZE, text[:n] + ELLIPSIS))
            for n in range(len(text) - 1, 0, -1)]

    def shown():
        screen = xscreen.screenshot(s.display)
        row = screen[py - ROW_HALF:py + ROW_HALF + 1, px + xscreen.TEXT_AFTER_ICON - ROW_HALF:]
        inks = np.all(row < DARK, axis=2), np.all(row > LIGHT, axis=2)
        return next((n for n, cut in cuts if any(found(ink, cut) for ink in inks)), None)
    return poll("the name cut with an ellipsis in its row", scenario.STEP_SECONDS, shown, 0.2)


def run_long_name(program, work, media):
    """A family name of 60 Arabic letters (120 bytes of UTF-8) stands whole in
    the study list and in the series window's corner text, as pydicom reads
    it: the Name column, too narrow for it, shows its first letters and the
    ellipsis, and the tip over the cell holds it whole."""
    session = TimedSession(program, work, "refused_media-longname")
    path = os.path.join(media, "id-longname")
    session.start(path)

    def body(s):
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")  # a component over 64 characters is what is tried
            name = pydicom.dcmread(os.path.join(path, "I1")).PatientName
        expected = "%s, %s" % (name.family_name, name.given_name)
        patient = s.first_patient()
        letters = cut_with_ellipsis(s, expected, patient)
        s.mark()
        xscreen.click(s.display, patient[0] + xscreen.TEXT_AFTER_ICON, patient[1])
        tip = s.wait_trace("qyvu-tip: ")
        if tip != expected:
            raise Failure("the tip over the name says %r, not %r" % (tip, expected))
        print("study list: %d of %d letters and the ellipsis in the row, the tip whole"
              % (letters, len(expected)))
        open_series(s, 0)
        line = corner_line(s)
        if line != expected:
            raise Failure("the corner text says %r, not %r" % (line, expected))

    session.run(body)


def run_twins(program, work, media):
    """Two patients of one ID listing one study UID, each its own series: the
    second patient (Down from the first) opens its own image, I1, as DCMTK
    renders it, not the first patient's; the close finds no freed record."""
    session = TimedSession(program, work, "refused_media-tw-names")
    path = os.path.join(media, "tw-names")
    session.start(path)

    def body(s):
        px, py = s.list.wait_patient(scenario.START_SECONDS)
        xscreen.click(s.display, px + xscreen.TEXT_AFTER_ICON, py)
        s.key("Down")
        sx, sy = poll("the second patient's series", scenario.STEP_SECONDS,
                      lambda: s.list.glyph(xscreen.SERIES_ICON), 0.02)
        xscreen.click(s.display, sx + xscreen.TEXT_AFTER_ICON, sy)
        s.key("Return")
        shows_first_image(s, path, "I1")

    session.run(body)


TEXT_ITEM, LETTERS_ITEM = 1, 2  # kinds of the text trace's items


def drawn_items(s, accept, what):
    """The items a paint drew, from the text trace, once accept takes them:
    (kind, (left, top, right, bottom), lines)."""
    state = {"items": None, "last": None}

    def probe():
        for line in s._new_lines():
            if line == "qyvu-text: begin":
                state["items"] = []
            elif line.startswith("qyvu-text: item ") and state["items"] is not None:
                fields = line[len("qyvu-text: item "):].split(" ", 5)
                lines = [part.strip() for part in fields[5].split(" | ")] if len(fields) > 5 else []
                state["items"].append((int(fields[0]), tuple(int(v) for v in fields[1:5]), lines))
            elif line == "qyvu-text: end" and state["items"] is not None:
                state["last"], state["items"] = state["items"], None
        return state["last"] is not None and accept(state["last"])
    try:
        poll(what, scenario.STEP_SECONDS, probe, 0.05)
    except Failure:
        raise Failure("%s: the items drawn are %r" % (what, state["last"]))
    return state["last"]


def drawn_lines(s, accept, what):
    """The lines of the texts a paint drew (every item's) once accept takes them."""
    def lines_of(items):
        return [line for _, _, lines in items for line in lines]
    return lines_of(drawn_items(s, lambda items: accept(lines_of(items)), what))


def row_ink(s):
    """The first and last columns of ink of the first patient's row, right
    of its glyph."""
    px, py = s.list.wait_patient(scenario.STEP_SECONDS)
    x, _, w, _ = s.list.study_list

    def written():
        shot = xscreen.screenshot(s.display)[py - ROW:py + ROW, px + ROW_GLYPH:x + w - ROW_GLYPH]
        # Dark text on a plain or grey row, light text on a highlighted one.
        light_row = np.median(shot) > ROW_INK
        ink = np.all(shot < ROW_INK, axis=2) if light_row else np.all(shot > LIGHT, axis=2)
        ink[ink.mean(axis=1) > 0.5] = False  # the lines between rows
        ink[:, ink.mean(axis=0) > 0.5] = False  # and beside the cells
        columns = list(np.nonzero(ink.any(axis=0))[0])
        return (columns[0], columns[-1]) if columns else None
    return poll("the patient's row written", scenario.STEP_SECONDS, written, 0.05)


def run_anonymised(program, work, media):
    """An anonymised record over another patient's file, refused, and the
    listed patient's own: its image, texts and row show nothing of the
    refused patient."""
    session = TimedSession(program, work, "refused_media-anon-listed")
    path = os.path.join(media, "anon-listed")
    session.start(path)
    other = ("OTHER", "PAT", "9ZZ9", "1911")

    def body(s):
        open_series(s, 0)
        answer_box(s, BOX_CAPTION + ": The file %s/I1 holds an image of OTHER, PAT (ID 9ZZ9), not the "
                   "one listed for no name (ID 1CT1): it is not shown." % path)
        s.show_native(rendered(s, path, "I0"))
        lines = drawn_lines(s, lambda lines: "ID 1CT1" in lines, "the listed patient's ID drawn")
        left = [line for line in lines if any(value in line for value in other)]
        if left:
            raise Failure("the refused patient's values are drawn: %r" % left)
        # The row holds its ID alone: no name, birth date or sex of the
        # refused patient beside it.
        s.choose("File", "Study List")
        first, last = row_ink(s)
        if last - first > ID_WIDTH:
            raise Failure("the patient's row holds more than its ID: ink from %d to %d" % (first, last))

    session.run(body)


def run_middle(program, work, media):
    """A file of the listed ID with a middle name more than the record's,
    refused with both whole names; the listed patient's own file after it
    is shown without a word (the middle name is not left behind)."""
    session = TimedSession(program, work, "refused_media-anon-middle")
    path = os.path.join(media, "anon-middle")
    session.start(path)

    def body(s):
        open_series(s, 0)
        answer_box(s, BOX_CAPTION + ": The file %s/I1 holds an image of TEST^HOSTILE^ZMIDDLE (ID H1), "
                   "not the one listed for TEST^HOSTILE (ID H1): it is not shown." % path)
        s.show_native(rendered(s, path, "I0"))
        told = [line for line in s._new_lines() if line.startswith("qyvu-box: ")]
        if told:
            raise Failure("the listed patient's own file was told: %s" % told)

    session.run(body)


def run_at_odds(program, work, media):
    """CT_small under a record of other birth date, sex, study, series and
    modality: one box names both birth dates and sexes; the texts drawn are
    the file's own, as pydicom reads them, none of the record's."""
    session = TimedSession(program, work, "refused_media-anon-record")
    path = os.path.join(media, "anon-record")
    session.start(path)
    ds = pydicom.dcmread(os.path.join(path, "I1"))
    date = "%s-%s-%s" % (ds.StudyDate[:4], ds.StudyDate[4:6], ds.StudyDate[6:])
    own = [ds.PatientSex, ds.StudyDescription, date, "Se %d" % ds.SeriesNumber,
           "%s %dx%d" % (ds.Modality, ds.Columns, ds.Rows)]
    recorded = ("1900", "FAKE", "1999", "Se 77", "MR 128")

    def body(s):
        open_series(s, 0)
        answer_box(s, BOX_CAPTION + ": CompressedSamples, CT1 (ID 1CT1) is listed as born 1900-01-01, sex "
                   "M, and the image's file says born none, sex %s: the image shows what its file says."
                   % ds.PatientSex)
        lines = drawn_lines(s, lambda lines: all(any(value == line or line.startswith(value + " ")
                                                     for line in lines) for value in own),
                            "the file's own values drawn (%s)" % ", ".join(own))
        left = [line for line in lines if any(value in line for value in recorded)]
        if left:
            raise Failure("the record's values are drawn: %r" % left)

    session.run(body)


def run_long_cjk_name(program, work, media):
    """A family name of 60 CJK letters on an oriented image (CT_small) is cut
    before the orientation letter on top; no text runs under a letter."""
    session = TimedSession(program, work, "refused_media-anon-cjk")
    path = os.path.join(media, "anon-cjk")
    session.start(path)
    name = str(pydicom.dcmread(os.path.join(path, "I1")).PatientName.family_name)

    def body(s):
        open_series(s, 0)

        def first_lines(items):
            return [lines[0] for kind, _, lines in items if kind == TEXT_ITEM and lines]
        items = drawn_items(s, lambda items: any(line.startswith(name[:3]) for line in first_lines(items)),
                            "the long name drawn")
        first = next(line for line in first_lines(items) if line.startswith(name[:3]))
        if not first.endswith(CUT_MARK) or not name.startswith(first[:-len(CUT_MARK)]):
            raise Failure("the long name is drawn as %r, not cut with %r" % (first, CUT_MARK))
        letters = [rect for kind, rect, _ in items if kind == LETTERS_ITEM]
        under = [(lines, letter) for kind, rect, lines in items if kind == TEXT_ITEM for letter in letters
                 if rect[0] < letter[2] and letter[0] < rect[2] and rect[1] < letter[3] and letter[1] < rect[3]]
        if not letters or under:
            raise Failure("texts under the orientation letters %r: %r" % (letters, under))

    session.run(body)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: refused_media.py PROGRAM WORK")
    program, work = sys.argv[1], os.path.abspath(sys.argv[2])
    media = os.path.join(work, "refused_media")
    subprocess.run([sys.executable, GENERATOR, media, "dd-cut-record", "dd-first-is-sequence-long", "dd-no-series", "nodicomdir",
                    "emptydir", "rtplan", "rtdose", "mrdose", "j2k", "otherpatient", "linkout", "fileids", "devdir",
                    "longseries", "tw-names", "id-noid", "id-nouid", "id-samename", "id-longname",
                    "anon-listed", "anon-middle", "anon-record", "anon-cjk"],
                   check=True)
    # The swapped medium: a copy of one as made, before a case changes it.
    for folder in ("swapped", "swapped-away"):
        shutil.rmtree(os.path.join(media, folder), ignore_errors=True)
    shutil.copytree(os.path.join(media, "id-samename"), os.path.join(media, "swapped"), symlinks=True)
    for given, text, listed in CASES:
        run_case(program, work, media, given, text, listed)
    for medium, down, text, list_stays in SERIES_CASES:
        run_series_case(program, work, media, medium, down, text, list_stays)
    run_long_series(program, work, media)
    run_replaced(program, work, media)
    run_swapped(program, work, media)
    run_long_name(program, work, media)
    run_twins(program, work, media)
    run_anonymised(program, work, media)
    run_middle(program, work, media)
    run_at_odds(program, work, media)
    run_long_cjk_name(program, work, media)


if __name__ == "__main__":
    main()
