#!/usr/bin/python3
"""A long series closed during its read and opened again (run by hand).

usage: tests/platform-x11/xvfb.sh 24 /usr/bin/python3 bench/series_reopen.py PROGRAM WORK
           [--images N] [--close-at K ...]

On the one series of N images (default 100,000; each its own 8x8 file, made
once in WORK by tests/support/make_big_dicomdir.py), in one program each:
a first open, timed from the double click to the whole count on the screen
("Im 1/N" painted), at the start and once more at the end; between them,
for each K (default 8,192, 16,384 and 32,768) and each way to close (the
image's context menu, File > Close Series), an open closed once K images
are read (timed from the click on the item to the status line's stop), and
the series opened again from the study list, timed as a first open and
checked with End ("Im N/N #N"). Prints each time beside the first open's.
"""
import argparse
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "scenarios"))
import big_series  # noqa: E402
import scenario  # noqa: E402
from xscreen import Failure, poll  # noqa: E402

PROGRESS = "series entries read "
TILE_NUMBER = re.compile(r"^qyvu-text: item .*\bIm (\d+)/(\d+) +#(\d+)")
STOPPED = "qyvu-status: The read of the series was stopped"
LONG_SECONDS = 1200


def tile_number(line):
    match = TILE_NUMBER.match(line)
    return tuple(int(v) for v in match.groups()) if match else None


def wait(tail, what, test, seconds=LONG_SECONDS):
    def probe():
        for line in tail.lines():
            got = test(line)
            if got:
                return got
        return None
    return poll(what, seconds, probe, 0.02)


def open_counted(s, images):
    """Double click on the series; seconds to the whole count on the screen."""
    patient = s.list.wait_patient(scenario.START_SECONDS * 5)
    tail = scenario.LogTail(s)
    clicked = time.monotonic()
    s.list.open_first_series(patient, scenario.START_SECONDS)
    wait(tail, "the whole count", lambda line: (tile_number(line) or (0, 0, 0))[1] == images)
    return time.monotonic() - clicked, tail


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("work")
    parser.add_argument("--images", type=int, default=100000)
    parser.add_argument("--close-at", type=int, nargs="*", default=[8192, 16384, 32768])
    args = parser.parse_args()
    os.environ["QY_TRACE_TIMES"] = "1"
    medium = scenario.big_medium(args.work, "read_rate", "tree", 1, 1, 1, args.images, "files")

    def first_open(when):
        s = scenario.Session(args.program, args.work, "reopen-first")
        s.start(medium)
        try:
            first, _ = open_counted(s, args.images)
        finally:
            s.kill()
        print("first open (%s): %d images counted on the screen %.1f s after the double click"
              % (when, args.images, first))
        return first

    first = first_open("before the closes")
    ways = {"context menu": big_series.close_from_context_menu,
            "File > Close Series": lambda s: s.choose("File", "Close Series")}
    for k, (way, close) in ((k, w) for k in args.close_at for w in ways.items()):
        s = scenario.Session(args.program, args.work, "reopen-%d" % k)
        s.start(medium)
        try:
            patient = s.list.wait_patient(scenario.START_SECONDS * 5)
            tail = scenario.LogTail(s)
            s.list.open_first_series(patient, scenario.START_SECONDS)
            wait(tail, "%d images read" % k,
                 lambda line: PROGRESS in line and int(line.split(PROGRESS)[1]) >= k)
            s.tile = big_series.view_point(s)
            close(s)
            chosen = time.monotonic()  # the click on the menu's item
            stopped = wait(tail, "the read stopped", lambda line: STOPPED in line and line)
            stop = time.monotonic() - chosen
            again, tail = open_counted(s, args.images)
            s.move_to_tile()
            s.key("End")
            last = wait(tail, "End", lambda line: (tile_number(line) or (0,))[0] == args.images
                        and tile_number(line), scenario.START_SECONDS)
            print("closed at %d by %s: %s (%.2f s after the click); reopened: %d images counted "
                  "%.1f s after the double click (first open %.1f s); End: Im %d/%d #%d"
                  % ((k, way, stopped.split(": ", 1)[1], stop, args.images, again, first) + last))
        except Failure as error:
            print("closed at %d by %s: %s" % (k, way, error))
        finally:
            s.kill()
    first_open("after them: the machine's drift meanwhile")
    return 0


if __name__ == "__main__":
    sys.exit(main())
