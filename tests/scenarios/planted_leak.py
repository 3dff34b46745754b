#!/usr/bin/python3
"""A leak of the program's own fails a scenario; a library's leak at its own
start does not, however deep the folder the suite runs from and whatever
environment starts the program.

The program runs from a work folder over 100 characters deeper than the
suite's (HOME and XDG_CONFIG_HOME as deep: fontconfig's start leaks then).
1. On the shell medium, its study list shows the patient.
2. Second starts with an environment built anew (display, cookie, HOME and
   the folders only) hand their path over: with QY_PLANTED_LEAK (a block of
   the program's own dropped, in a sanitized build) it ends with a non-zero
   status and LeakSanitizer's report naming the block; without, with 0 and
   no report.
3. The first instance closes with status 0 and no report.
4. A start with QY_PLANTED_LEAK=fontconfig (a fontconfig pattern of the
   program's own never destroyed): its close fails the way a scenario fails,
   on the exit status and the report naming the function that dropped it;
   only the library's own start is kept out of the leak check.
A program built without the sanitizers is skipped (status 77)."""
import os
import subprocess
import sys

import scenario
from xscreen import Failure

DEEP = os.path.join("deep-" + "d" * 50, "e" * 60)
PLANT = {"QY_PLANTED_LEAK": "1"}
PLANT_FONTCONFIG = {"QY_PLANTED_LEAK": "fontconfig"}
HANDED_OVER = 20  # seconds a handing start has to end
REPORT = "ERROR: LeakSanitizer"
PLANTED = "qyPlantedLeak"
PLANTED_FONTCONFIG = "in FcPatternCreate"


def sanitized(program):
    with open(program, "rb") as f:
        return b"__lsan_default_suppressions" in f.read()


def hand_over(s, medium, extra):
    """A second start with an environment built anew: (status, output)."""
    env = {name: s.proc_env[name] for name in
           ("DISPLAY", "XAUTHORITY", "HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR")
           if name in s.proc_env}
    env.update(extra)
    try:
        done = subprocess.run([s.program, medium], env=env, capture_output=True,
                              timeout=HANDED_OVER)
    except subprocess.TimeoutExpired as late:
        raise Failure("a second start did not end in %d s:\n%s" % (
            HANDED_OVER, ((late.stdout or b"") + (late.stderr or b"")).decode("utf-8", "replace")))
    return done.returncode, (done.stdout + done.stderr).decode("utf-8", "replace")


def body(s):
    s.list.wait_patient(scenario.START_SECONDS)
    status, output = hand_over(s, s.medium, PLANT)
    if status == 0 or REPORT not in output or PLANTED not in output:
        raise Failure("a second start with a leak of ours ended with %d:\n%s" % (status, output))
    print("a second start with a leak of ours fails (status %d) with the report" % status)
    status, output = hand_over(s, s.medium, {})
    if status != 0 or REPORT in output:
        raise Failure("a second start ended with %d:\n%s" % (status, output))
    print("a second start without it ends with 0 and no report")


def planted(s):
    s.list.wait_patient(scenario.START_SECONDS)
    try:
        s.close()
    except Failure as error:
        with open(s.log_path, "rb") as log:
            text = log.read().decode("utf-8", "replace")
        if REPORT not in text or PLANTED_FONTCONFIG not in text:
            raise Failure("the close failed (%s) without the report of the pattern" % error)
        print("a start with a fontconfig pattern of ours dropped fails its close: %s" % error)
        s.closed = True
        return
    raise Failure("a start with a leak of ours closed as if nothing leaked")


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: planted_leak.py PROGRAM WORK")
    program, work = sys.argv[1], sys.argv[2]
    if not sanitized(program):
        print("SKIP: %s is not a sanitized build" % program)
        sys.exit(77)
    deep = os.path.join(os.path.abspath(work), DEEP)
    medium = os.path.join(scenario.media(work), "shell")
    first = scenario.Session(program, deep, "planted_leak")
    first.medium = medium
    first.start(medium)
    first.run(body)
    second = scenario.Session(program, deep, "planted_leak-planted")
    second.start(medium, env=PLANT_FONTCONFIG)
    second.run(planted)
