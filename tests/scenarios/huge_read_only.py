#!/usr/bin/python3
"""A DICOMDIR past the editable size (300,018 records, about 70 MB, written
by tests/support/make_big_dicomdir.py) is read without keeping its records'
items, each record made straight from its item's bytes: the study list
shows as many patients as DCMTK (dcmdump) finds Patient IDs in the file.
Skipped (77) without dcmdump."""
import os
import re
import shutil
import subprocess
import sys

import scenario
from study_list_rows import patient_rows
from xscreen import Failure, poll

SKIPPED = 77
PATIENTS, IMAGES = 6, 50000
FOLDER = []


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
    print("the study list shows the %d patients DCMTK reads in the %.0f MB DICOMDIR"
          % (expected, os.path.getsize(os.path.join(FOLDER[0], "DICOMDIR")) / 1e6))


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: huge_read_only.py PROGRAM WORK")
    if not shutil.which("dcmdump"):
        print("SKIP: dcmdump (DCMTK) is not installed")
        sys.exit(SKIPPED)
    FOLDER.append(medium(sys.argv[2]))
    scenario.main("huge_read_only", body, medium=FOLDER[0])
