"""A patient's name on an image is one compared with the listing, and a box
names the difference it tells.

Each medium lists a record DOE^JOHN (ID 1CT1, born 1950-05-05, F), as
dcmmkdir writes it (one name group), over files that say the same patient
or another in ways hard to tell apart. The file of DOE^JOHN=ドウ^ジョン (the
same person in katakana) or DOE^JOHN=田中^花子 opens without a box, its
corner text showing the compared group first and the other beside it;
DOE^JOHN=SMITH^ANNA is refused with a box naming both names, each group
whole. A Cyrillic О in the family name is marked with its code point in
the box; a birth date written 1950.05.05 and sex f open without a box, the
corner text showing the sex as the file writes it; a NUL inside the ID or
the name is told as damage, the whole value shown. A record of an ID alone
over two files of two patients: both images open, one box names both
patients, and the patient's row is the same before and after. A name
component padded with a space is drawn without it, and an ISO 2022 escape
cut before its final byte is dropped. Every expected text is
built from pydicom's reading of the file. A family name of 1,400 Latin
letters, cut before the orientation letter on top, ends on the printed page
(File > Print to a PNG file, Pillow reading it) as on the screen: in three
whole dots of one size, with no sliver of a letter after them."""
import os
import subprocess
import sys

import numpy as np
import pydicom
from refused_media import (BOX_CAPTION, GENERATOR, TimedSession, answer_box, drawn_lines, open_series,
                           rendered, row_ink)
from print_label import print_page
from scenario import Failure

NO_NAME = "no name"  # what a box says for a missing name
MARK = "[%s]"  # around a marked character and its code point


def file_of(path, name="I0"):
    return pydicom.dcmread(os.path.join(path, name))


def groups(pn):
    """Each name group of a pydicom person name as "family, given"."""
    out = []
    for group in pn.components:
        parts = [part.strip() for part in group.split("^")] + [""]
        shown = ", ".join(part for part in parts[:2] if part)
        if shown:
            out.append(shown)
    return out


def beside(pn):
    """The corner text's name line of a file compared with a one-group
    record: each component's alphabetic group, the others beside it."""
    components = [[], []]
    for group in pn.components:
        parts = group.split("^") + ["", ""]
        for k in range(2):
            if parts[k].strip():
                components[k].append(parts[k].strip())
    return ", ".join(c[0] + "".join(" (%s)" % other for other in c[1:]) for c in components if c)


def marked(text, other):
    """text with each letter marked (with its code point) where it stands in
    place of other's letter of another alphabet."""
    return "".join(MARK % ("%s U+%04X" % (a, ord(a))) if a != b and (ord(a) > 0x7F or ord(b) > 0x7F) else a
                   for a, b in zip(text, other))


def whole(value):
    """A value as a damage box shows it whole, its NUL bytes marked."""
    return value.replace("\0", MARK % "U+0000")


def name_line(s, expected):
    lines = drawn_lines(s, lambda lines: any(line.startswith(expected[:3]) for line in lines),
                        "the patient's name drawn")
    line = next(line for line in lines if line.startswith(expected[:3]))
    if line != expected:
        raise Failure("the name is drawn as %r, not %r" % (line, expected))
    return lines


def no_box(s):
    told = [line for line in s._new_lines() if line.startswith("qyvu-box: ")]
    if told:
        raise Failure("a box was shown: %s" % told)


def run(program, work, media, medium, body):
    session = TimedSession(program, work, "compared_names-" + medium)
    path = os.path.join(media, medium)
    session.start(path)
    session.run(lambda s: body(s, path))


def opens_beside(s, path):
    """The same person in another script: no box, the compared group first."""
    open_series(s, 0)
    name_line(s, beside(file_of(path).PatientName))
    no_box(s)


def refused_smith(s, path):
    """Another person in the group the record lacks: refused, both named."""
    ds = file_of(path)
    open_series(s, 0)
    answer_box(s, BOX_CAPTION + ": The file %s/I0 holds an image of %s (ID %s), not the one listed for "
               "DOE, JOHN (ID 1CT1): it is not shown." % (path, " = ".join(groups(ds.PatientName)),
                                                          ds.PatientID))


def refused_look_alike(s, path):
    """A Cyrillic letter among Latin ones: both names marked where they differ."""
    ds = file_of(path)
    own, listed = groups(ds.PatientName)[0], "DOE, JOHN"
    open_series(s, 0)
    answer_box(s, BOX_CAPTION + ": The file %s/I0 holds an image of %s (ID %s), not the one listed for "
               "%s (ID 1CT1): it is not shown." % (path, marked(own, listed), ds.PatientID,
                                                   marked(listed, own)))


def opens_dotted(s, path):
    """A dotted birth date and a lower-case sex mean the record's: no box,
    and the texts say the sex as the file writes it."""
    ds = file_of(path)
    born = ds.PatientBirthDate.replace(".", "")
    date = "%s-%s-%s" % (born[:4], born[4:6], born[6:])
    open_series(s, 0)
    lines = drawn_lines(s, lambda lines: any(date in line for line in lines), "the birth date %s drawn" % date)
    line = next(line for line in lines if date in line)
    if line.split()[-1] != ds.PatientSex:
        raise Failure("the sex is drawn as in %r, not as the file writes it (%s)" % (line, ds.PatientSex))
    no_box(s)


def refused_cut(keyword):
    def body(s, path):
        """A NUL inside the value: told as damage, the value whole."""
        value = str(file_of(path).data_element(keyword).value)
        open_series(s, 0)
        answer_box(s, BOX_CAPTION + ": The file %s/I0 holds a patient's name or ID cut short by a NUL "
                   "byte (%s): it is damaged and not shown." % (path, whole(value)))
    return body


def two_patients(s, path):
    """A record of an ID alone over two patients' files: both open, one box
    names both, the row as it was listed."""
    named = ["%s (ID %s)" % (groups(ds.PatientName)[0], ds.PatientID)
             for ds in (file_of(path, "I0"), file_of(path, "I1"))]
    s.first_patient()
    before = row_ink(s)
    open_series(s, 0)
    answer_box(s, BOX_CAPTION + ": The files %s/I0 and %s/I1, both listed for %s (ID 1CT1), hold images "
               "of two patients, %s and %s: each image shows what its file says."
               % (path, path, NO_NAME, named[0], named[1]))
    s.show_native(rendered(s, path, "I0"))
    s.choose("File", "Study List")
    after = row_ink(s)
    if after != before:
        raise Failure("the patient's row changed: ink from %d to %d, listed from %d to %d"
                      % (after + before))


def padded(s, path):
    """A component padded with a space is drawn without it."""
    pn = file_of(path).PatientName
    open_series(s, 0)
    name_line(s, "%s, %s" % (pn.family_name.strip(), pn.given_name.strip()))
    no_box(s)


def cut_escape(s, path):
    """An ISO 2022 escape cut before its final byte at the name's end is
    dropped: the name is drawn as its alphabetic group alone, no box."""
    group = file_of(path).PatientName.components[0].split("^")
    open_series(s, 0)
    name_line(s, "%s, %s" % (group[0], group[1]))
    no_box(s)


PAGE_DARK, PAGE_LIGHT = 40, 200  # the page's picture, and its texts' letters
DOT_TOLERANCE = 1  # page pixels two printed dots of one cut mark may differ by


def runs(flags):
    """(first, last) of each run of True in a 1-D array."""
    edges = np.diff(np.concatenate(([0], flags.astype(np.int8), [0])))
    return list(zip(np.nonzero(edges == 1)[0], np.nonzero(edges == -1)[0] - 1))


def printed_cut(s, path):
    """The long name's line on the printed page ends in three whole dots of
    one size before the orientation letter, as the screen's ends in "..."."""
    family = str(file_of(path, "I1").PatientName.family_name)
    open_series(s, 0)
    lines = drawn_lines(s, lambda lines: any(line.startswith(family[:7]) for line in lines), "the long name drawn")
    shown = next(line for line in lines if line.startswith(family[:7]))
    if not shown.endswith("...") or not family.startswith(shown[:-3]):
        raise Failure("the screen draws the long name as %r, not cut with a whole ..." % shown)
    s.show_native(rendered(s, path, "I1"))
    page_path = os.path.join(s.work, "compared_names-page.png")
    if os.path.exists(page_path):
        os.remove(page_path)
    page = print_page(s, page_path, False).min(axis=2)
    rows, cols = np.nonzero(page < PAGE_DARK)
    top, left, right = rows.min(), cols.min(), cols.max()
    picture = page[top:, left:right + 1]
    light = picture > PAGE_LIGHT
    # The first line of the top-left text: the first run of rows with letters
    # in the picture's left third.
    first, last = runs(light[:, :picture.shape[1] // 3].any(axis=1))[0]
    band = light[first:last + 1]
    pieces = [(a, b, np.nonzero(band[:, a:b + 1].any(axis=1))[0]) for a, b in runs(band.any(axis=0))]
    heights = [ys[-1] - ys[0] + 1 for _, _, ys in pieces]
    # The dots: the first three pieces no taller than a third of the line.
    small = [k for k, h in enumerate(heights) if h <= (last - first + 1) // 3]
    if len(small) < 3 or small[:3] != list(range(small[0], small[0] + 3)):
        raise Failure("the printed name line ends in no three dots: pieces %r" % [(a, b) for a, b, _ in pieces])
    dots = [pieces[k] for k in small[:3]]
    widths = [b - a + 1 for a, b, _ in dots]
    tall = [heights[k] for k in small[:3]]
    if max(widths) - min(widths) > DOT_TOLERANCE or max(tall) - min(tall) > DOT_TOLERANCE:
        raise Failure("the printed cut mark's dots differ: widths %r, heights %r" % (widths, tall))
    after = [pieces[k] for k in range(small[2] + 1, len(pieces)) if pieces[k][0] < dots[2][1] + (dots[2][1] - dots[0][0])]
    if after:
        raise Failure("ink follows the printed cut mark: %r" % [(a, b) for a, b, _ in after])
    print("printed page: the name line ends in three dots %r pixels wide" % widths)


CASES = [("nm-kana", opens_beside), ("nm-kanji", opens_beside), ("nm-smith", refused_smith),
         ("nm-cyrillic", refused_look_alike), ("nm-dotted", opens_dotted),
         ("nm-nulid", refused_cut("PatientID")), ("nm-nulname", refused_cut("PatientName")),
         ("nm-twofiles", two_patients), ("nm-space", padded), ("nm-cutescape", cut_escape),
         ("anon-latin", printed_cut)]


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: compared_names.py PROGRAM WORK")
    program, work = sys.argv[1], os.path.abspath(sys.argv[2])
    media = os.path.join(work, "compared_names")
    subprocess.run([sys.executable, GENERATOR, media] + [medium for medium, _ in CASES], check=True)
    for medium, body in CASES:
        run(program, work, media, medium, body)


if __name__ == "__main__":
    main()
