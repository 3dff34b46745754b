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
# The listing must still run when the menu opens, or the scenario proves
# nothing; on a machine loaded enough that it ends first, the scenario starts
# again on a medium four times as large.
PATIENTS = (4000, 16000, 64000)
FIRST_LISTED = "first patient listed"
ALL_LISTED = "patients listed"
# However slow the machine: the largest listing alone takes a minute.
LISTING_SECONDS = 240


def medium(work, patients):
    return scenario.big_medium(work, "menu_while_listing-%d" % patients, "tree", patients, 1, 1, 1)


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
    for attempt, patients in enumerate(PATIENTS):
        folder = medium(s.work, patients)
        expected = dcmtk_patients(folder)
        if expected != patients:
            raise Failure("DCMTK reads %d patients in the medium, not %d" % (expected, patients))
        if attempt:
            s.start(folder)
        s.first_patient()
        s.open_menu("File")
        if ALL_LISTED not in timed(s.log_path):
            break
        if attempt + 1 == len(PATIENTS):
            raise Failure("the listing of %d patients ended before the menu opened" % patients)
        print("the listing of %d patients ended before the menu opened: once more on %d"
              % (patients, PATIENTS[attempt + 1]))
        s.close()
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
    scenario.main("menu_while_listing", body,
                  medium=medium(sys.argv[2], PATIENTS[0]))
