#!/usr/bin/python3
"""A series whose images differ in size, opened as a user does.

usage: split_series.py PROGRAM WORK   (under xvfb-run: DISPLAY names the server)

Writes a CT series of three images of 64, 96 and 64 pixels (make_ct_medium.py),
starts PROGRAM on it, opens the series from the study list and waits for its
window. The study list splits the series by image size: both groups must get
a window of their own, so the next window (Ctrl+F6) shows another picture.
Screenshots of a failure are left in WORK.
"""
import os
import shutil
import subprocess
import sys
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import xscreen  # noqa: E402
from xscreen import Failure  # noqa: E402

SIZES = "64,96,64"
# Generous: the program under test is built with the sanitizers.
START_SECONDS, OPEN_SECONDS, EXIT_SECONDS = 90, 120, 60
# The MDI area below the toolbars, above the status bar.
VIEW_AREA = (10, 130, 1260, 850)
STILL_SHOTS = 5


def still_view(display, seconds):
    """The view area once two grabs in a row are equal."""
    end = time.monotonic() + seconds
    last, same = None, 0
    while time.monotonic() < end:
        area = xscreen.grab(display, VIEW_AREA)
        same = same + 1 if last is not None and np.array_equal(area, last) else 0
        if same >= STILL_SHOTS:
            return area
        last = area
        time.sleep(0.2)
    raise Failure("the series windows did not settle in %d s" % seconds)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, work = sys.argv[1], sys.argv[2]
    display = os.environ["DISPLAY"]
    os.makedirs(work, exist_ok=True)
    medium = os.path.join(work, "split")
    if not os.path.exists(medium):
        subprocess.run([sys.executable, os.path.join(HERE, "make_ct_medium.py"), medium, "3",
                        SIZES], check=True, capture_output=True)
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
               HOME=os.path.join(work, "home"), XDG_RUNTIME_DIR=xscreen.runtime_folder())
    for folder in (env["XDG_CONFIG_HOME"], env["HOME"]):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder, mode=0o700)
    log = open(os.path.join(work, "program.log"), "w")
    proc = subprocess.Popen([program, medium], env=env, stdout=log, stderr=subprocess.STDOUT)
    session = xscreen.StudyListSession(display)
    try:
        patient = session.wait_patient(START_SECONDS)
        before = xscreen.grab(display, VIEW_AREA)
        session.open_first_series(patient, START_SECONDS)
        xscreen.poll("a series window", OPEN_SECONDS,
                     lambda: not np.array_equal(xscreen.grab(display, VIEW_AREA), before), 0.2)
        first = still_view(display, OPEN_SECONDS)
        xscreen.key(display, "ctrl+F6")
        second = still_view(display, OPEN_SECONDS)
        if np.array_equal(first, second):
            raise Failure("one series window: the images of the other size are out of reach")
        session.close_main_window()
        status = proc.wait(timeout=EXIT_SECONDS)
        if status != 0:
            raise Failure("the program exited with status %d (log: %s)" % (status, log.name))
    except (Failure, subprocess.TimeoutExpired) as error:
        session.save_shot(os.path.join(work, "failure.png"))
        proc.kill()
        proc.wait()
        sys.exit("FAIL: %s; last screenshot %s" % (error, os.path.join(work, "failure.png")))
    print("PASS")


if __name__ == "__main__":
    main()
