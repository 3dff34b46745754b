#!/usr/bin/python3
"""A menu opened while a medium of many patients is still being listed, and
closed with Escape, leaves the listing going: "patients listed" comes with
no further input (the wait box and cursor go with it). The medium holds as
many patients as DCMTK (dcmdump) finds in its DICOMDIR. Skipped (77)
without dcmdump."""
import os
import re
import shutil
import subprocess
import sys

import scenario
from xscreen import Failure

SKIPPED = 77
PATIENTS = 4000
FIRST_LISTED = "first patient listed"
ALL_LISTED = "patients listed"
# However slow the machine: the listing alone takes a few seconds.
LISTING_SECONDS = 120
FOLDER = []


def medium(work):
    return scenario.big_medium(work, "menu_while_listing", "tree", PATIENTS, 1, 1, 1)


def dcmtk_patients(folder):
    out = subprocess.run(["dcmdump", "-q", "+P", "0010,0020", os.path.join(folder, "DICOMDIR")],
                         capture_output=True, text=True, check=True).stdout
    return len(set(re.findall(r"\(0010,0020\) LO \[([^]]*)\]", out)))


def timed(log_path):
    """The program's timed trace lines so far, in order (their names)."""
    with open(log_path, "rb") as log:
        text = log.read().decode("utf-8", "replace")
    return [line.split(" ", 2)[2] for line in text.splitlines()
            if line.startswith("qy-time ") and len(line.split(" ", 2)) == 3]


def body(s):
    expected = dcmtk_patients(FOLDER[0])
    if expected != PATIENTS:
        raise Failure("DCMTK reads %d patients in the medium, not %d" % (expected, PATIENTS))
    s.first_patient()
    s.open_menu("File")
    # The menu came while the listing still ran, or this proves nothing.
    if ALL_LISTED in timed(s.log_path):
        raise Failure("the listing of %d patients ended before the menu opened" % PATIENTS)
    s.mark()
    s.key("Escape")
    # No further input: the listing must end by itself.
    s.wait_trace("qy-time ", lambda rest: rest.endswith(" " + ALL_LISTED), LISTING_SECONDS)
    names = timed(s.log_path)
    if FIRST_LISTED not in names:
        raise Failure("no first patient listed before the end of the listing")
    print("with File opened and closed at the first patient the listing of %d patients ended "
          "by itself" % expected)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: menu_while_listing.py PROGRAM WORK")
    if not shutil.which("dcmdump"):
        print("SKIP: dcmdump (DCMTK) is not installed")
        sys.exit(SKIPPED)
    os.environ["QY_TRACE_TIMES"] = "1"
    FOLDER.append(medium(sys.argv[2]))
    scenario.main("menu_while_listing", body, medium=FOLDER[0])
