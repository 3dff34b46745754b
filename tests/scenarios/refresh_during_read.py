#!/usr/bin/python3
"""The study list stays live while a patient's Refresh reads its medium
again (a DICOMDIR of 200,006 records, written by
tests/support/make_big_dicomdir.py), and nothing the user does meanwhile
reaches what the read fills.

1. The patient row's context menu > Refresh, then File > Close All Series
   answered with Return at once, during the read: the program goes on, the
   listing waits for that read (it ends once), and the study list is listed again with as many patients
   as DCMTK (dcmdump) finds Patient IDs in the file.
2. The same with Close All's question left up: the read's end does not wait
   for the question (its mark comes while the question is still up), and
   Return then lists the medium again without reading it again.
3. The program ends with status 0 (no sanitizer's report).

A read that ended before the question was answered proves nothing for 1
(a fast machine): it is said, not failed. Skipped (77) without dcmdump."""
import os
import shutil
import sys
import time

import scenario
import xscreen
from huge_read_only import dcmtk_patients
from study_list_rows import patient_rows
from xscreen import Failure, poll

SKIPPED = 77
PATIENTS, IMAGES = 2, 100000
CLOSE_ALL_QUESTION = "Close every series window?"
PATIENT_REFRESH = 35048  # the patient row's context menu > Refresh (drawn by its owner: no label)
QUESTION_CAPTION = "Warning"
READ_BEGUN, READ_ENDED, LISTED = "DICOMDIR read begun", "DICOMDIR read ended", "patients listed"
# However slow the machine, a read of the medium ends within this.
WORK_SECONDS = 120
FOLDER = []


def medium(work):
    return scenario.big_medium(work, "refresh_during_read", "tree", PATIENTS, 1, 1, IMAGES)


class Watch:
    """The program's lines as they come, apart from the session's own reads."""

    def __init__(self, s):
        self.tail = scenario.LogTail(s, 0)
        self.lines = []

    def since(self):
        self.lines.extend(self.tail.lines())
        return len(self.lines)

    def find(self, accept, since):
        self.since()
        return next((line for line in self.lines[since:] if accept(line)), None)

    def wait(self, what, accept, since, seconds=scenario.STEP_SECONDS):
        return poll(what, seconds, lambda: self.find(accept, since), 0.02)

    def count(self, accept, since):
        self.since()
        return sum(1 for line in self.lines[since:] if accept(line))


def mark(name):
    return lambda line: line.startswith("qy-time ") and line.endswith(" " + name)


def refresh_patient(s, watch):
    """The patient row's context menu > Refresh: the line where its read begins."""
    row = s.list.wait_patient(scenario.STEP_SECONDS)
    at = (row[0] + xscreen.TEXT_AFTER_ICON, row[1])
    xscreen.click(s.display, *at)
    s.mark()
    x11 = xscreen.connection(s.display)
    x11.move(*at)
    x11.click(scenario.RIGHT_BUTTON)
    items = s.wait_level(0)
    since = watch.since()
    refresh = next((it for it in items if it.id == PATIENT_REFRESH), None)
    if refresh is None or not refresh.enabled:
        raise Failure("no Refresh in the patient's context menu: %s" % items)
    xscreen.click(s.display, *refresh.centre())
    watch.wait("the Refresh's read begun", mark(READ_BEGUN), since)
    return since


def ask_close_all(s, watch):
    """File > Close All Series; waits for its question."""
    items = s.open_menu("File")
    asked = watch.since()
    xscreen.click(s.display, *s.item(items, "Close All Series").centre())
    watch.wait("the question", lambda line: CLOSE_ALL_QUESTION in line, asked)
    poll("the question on the screen", scenario.STEP_SECONDS,
         lambda: xscreen.window_rect(s.display, QUESTION_CAPTION) is not None, 0.05)


def answer(s, watch, expected):
    """Return to the question: the medium listed again, every patient shown."""
    answered = watch.since()
    s.key("Return")
    # The key waits for what the box's loop is running: the end of a read
    # that ended under the box (the patient listed again) comes first.
    poll("the question gone", WORK_SECONDS,
         lambda: xscreen.window_rect(s.display, QUESTION_CAPTION) is None, 0.05)
    watch.wait("the medium listed again", mark(LISTED), answered, WORK_SECONDS)
    poll("%d patient rows" % expected, scenario.STEP_SECONDS,
         lambda: patient_rows(s) == expected, 0.2)
    return answered


def reads(watch, since):
    """The Refresh's read is the only one: Close All's listing waits for it
    or finds the medium read."""
    begun, ended = watch.count(mark(READ_BEGUN), since), watch.count(mark(READ_ENDED), since)
    if (begun, ended) != (1, 1):
        raise Failure("%d reads begun and %d ended after the Refresh, not one" % (begun, ended))


def body(s):
    expected = dcmtk_patients(FOLDER[0])
    if expected != PATIENTS:
        raise Failure("DCMTK reads %d patients in the medium, not %d" % (expected, PATIENTS))
    watch = Watch(s)
    s.first_patient()
    watch.wait("the start's listing", mark(LISTED), 0, WORK_SECONDS)

    # 1. Close All answered at once during the Refresh's read.
    begun = refresh_patient(s, watch)
    ask_close_all(s, watch)
    during = watch.find(mark(READ_ENDED), begun) is None
    answer(s, watch, expected)
    watch.wait("the Refresh's read ended", mark(READ_ENDED), begun, WORK_SECONDS)
    reads(watch, begun)
    print("Close All answered during a Refresh's read: %d patients listed again, as DCMTK reads%s"
          % (expected, "" if during else " (the read had ended: this proves nothing)"))

    # 2. The question left up: the read ends under it.
    begun = refresh_patient(s, watch)
    ask_close_all(s, watch)
    question_up = time.monotonic()
    watch.wait("the Refresh's read ended under the question", mark(READ_ENDED), begun,
               WORK_SECONDS)
    if xscreen.window_rect(s.display, QUESTION_CAPTION) is None:
        raise Failure("the question went before the read ended")
    print("the Refresh's read ended %.1f s after Close All's question came, the question still up"
          % (time.monotonic() - question_up))
    answer(s, watch, expected)
    reads(watch, begun)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: refresh_during_read.py PROGRAM WORK")
    if not shutil.which("dcmdump"):
        print("SKIP: dcmdump (DCMTK) is not installed")
        sys.exit(SKIPPED)
    os.environ["QY_TRACE_TIMES"] = "1"
    FOLDER.append(medium(sys.argv[2]))
    scenario.main("refresh_during_read", body, medium=FOLDER[0])
