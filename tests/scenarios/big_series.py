#!/usr/bin/python3
"""A series of 100,000 images (each file its record's own 8x8 image): opening
it leaves the window live. The first image shows while the others are still
read (the read goes on in steps under a count); a second start meanwhile is
answered at once (the medium it hands over is not opened under the read);
and a close during the read stops it and ends the program with status 0
instead of waiting for the 100,000 files."""
import os
import subprocess
import sys
import time

import scenario
from xscreen import Failure

IMAGES = 100000
FIRST_FRAME = "view first frame"
ALL_READ = "series images read"


def medium(work):
    return scenario.big_medium(work, "big_series", "tree", 1, 1, 1, IMAGES, "files")


def body(s):
    patient = s.list.wait_patient(scenario.START_SECONDS)
    s.mark()
    opened = time.monotonic()
    s.list.open_first_series(patient, scenario.STEP_SECONDS)
    first = s.wait_trace("qy-time ", lambda rest: rest.endswith(FIRST_FRAME) or
                         rest.endswith(ALL_READ), scenario.START_SECONDS)
    if first.endswith(ALL_READ):
        raise Failure("the first image showed only once all %d were read" % IMAGES)
    print("the first image shows %.1f s after the double click, the rest still being read"
          % (time.monotonic() - opened))
    # A second start on this display while the images are read.
    started = time.monotonic()
    second = subprocess.run([s.program, os.path.join(s.media, "ct")], env=s.proc_env,
                            capture_output=True, text=True, timeout=scenario.EXIT_SECONDS)
    if second.returncode != 0 or "qyvu: another instance is running" not in second.stdout:
        raise Failure("a second start during the read: status %d, %r" %
                      (second.returncode, second.stdout + second.stderr))
    print("a second start during the read was answered in %.1f s: %s"
          % (time.monotonic() - started, second.stdout.strip()))
    s.mark()
    closing = time.monotonic()
    s.close()
    # The read ended because of the close, not because it was done.
    with open(s.log_path, "rb") as log:
        text = log.read().decode("utf-8", "replace")
    if ALL_READ not in text:
        raise Failure("the read did not end before the program did")
    print("closed during the read: the program ended %.1f s after the click"
          % (time.monotonic() - closing))


if __name__ == "__main__":
    os.environ["QY_TRACE_TIMES"] = "1"
    if len(sys.argv) == 3:
        big = medium(sys.argv[2])
        scenario.main("big_series", body, medium=big)
    else:
        sys.exit("usage: big_series.py PROGRAM WORK")
