#!/usr/bin/python3
"""A DICOMDIR past the editable size (300,018 records, about 70 MB, written
by tests/support/make_big_dicomdir.py) is read without keeping its records'
items, each record made straight from its item's bytes: the study list
shows as many patients as DCMTK (dcmdump) finds Patient IDs in the file,
and its title says nothing is left out.

A medium of more patients than the list takes: the start's box says the
list holds only the first 25,000 of the patients DCMTK counts, and once it
is answered the study list's title (its WM_NAME) still says so, with the
same count. Skipped (77) without dcmdump."""
import os
import re
import shutil
import subprocess
import sys

import scenario
import xscreen
from files_come_back import answer_box
from study_list_rows import patient_rows
from xscreen import Failure, poll

SKIPPED = 77
PATIENTS, IMAGES = 6, 50000
FOLDER = []
# The study list's title on its desktop tab, and what it adds while the
# list leaves patients out.
LIST_TITLE = xscreen.STUDY_LIST_TITLE + " - Desktop"
LISTED_AT_MOST = 25000
CUT_NOTE = "Only the first %d patients of this medium are listed (%d in all)."
CUT_PATIENTS = LISTED_AT_MOST + 12


def list_title(s):
    """The WM_NAME of the study list's window, None while it is not shown."""
    x11 = xscreen.connection(s.display)
    return next((x11.window_name(w) for w in x11.windows(xscreen.STUDY_LIST_TITLE)), None)


def medium(work):
    return scenario.big_medium(work, "huge_read_only", "tree", PATIENTS, 1, 1, IMAGES)


def dcmtk_patients(folder):
    """The patients of the DICOMDIR as dcmdump reads them: its Patient IDs
    (only PATIENT records hold one; asking for the record types instead
    makes dcmdump search for a long time)."""
    out = subprocess.run(["dcmdump", "-q", "+P", "0010,0020", os.path.join(folder, "DICOMDIR")],
                         capture_output=True, text=True, check=True).stdout
    return len(set(re.findall(r"\(0010,0020\) LO \[([^]]*)\]", out)))


def body(s):
    expected = dcmtk_patients(FOLDER[0])
    if os.path.getsize(os.path.join(FOLDER[0], "DICOMDIR")) <= 64 << 20:
        raise Failure("the medium is not past the editable size")
    s.first_patient()
    shown = []

    def all_shown():
        shown[:] = [patient_rows(s)]
        return shown[0] == expected
    try:
        poll("%d patient rows" % expected, scenario.STEP_SECONDS, all_shown, 0.2)
    except Failure:
        raise Failure("the study list shows %d patients, DCMTK reads %d" % (shown[0], expected))
    title = list_title(s)
    if title != LIST_TITLE:
        raise Failure("the study list's title is %r, not %r" % (title, LIST_TITLE))
    print("the study list shows the %d patients DCMTK reads in the %.0f MB DICOMDIR"
          % (expected, os.path.getsize(os.path.join(FOLDER[0], "DICOMDIR")) / 1e6))


def cut_body(s):
    """The list cut: the box says it once, and the title keeps saying it."""
    folder = s.medium_folder
    note = CUT_NOTE % (LISTED_AT_MOST, dcmtk_patients(folder))
    answer_box(s, scenario.LogTail(s, 0), lambda told: told.endswith(": " + note),
               "the box saying %r" % note, scenario.START_SECONDS * 3)
    s.first_patient()
    want = LIST_TITLE + " - " + note
    title = list_title(s)
    if title != want:
        raise Failure("the study list's title is %r, not %r" % (title, want))
    print("after the box, the study list's title: %r" % title)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: huge_read_only.py PROGRAM WORK")
    if not shutil.which("dcmdump"):
        print("SKIP: dcmdump (DCMTK) is not installed")
        sys.exit(SKIPPED)
    FOLDER.append(medium(sys.argv[2]))
    scenario.main("huge_read_only", body, medium=FOLDER[0])
    cut = scenario.big_medium(sys.argv[2], "huge_read_only-cut", "tree", CUT_PATIENTS, 0, 0, 0)
    session = scenario.Session(sys.argv[1], sys.argv[2], "huge_read_only-cut")
    session.medium_folder = cut
    session.start(cut)
    session.run(cut_body)
