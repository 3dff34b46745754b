#!/usr/bin/python3
"""The read rate of a long series over time (run by hand).

usage: tests/platform-x11/xvfb.sh 24 python3 bench/series_read_rate.py PROGRAM WORK
           [--images N] [--seconds S] [--window W]

Opens the one series of N images (default 100,000; each its own 8x8 file,
made once in WORK by tests/support/make_big_dicomdir.py) from the study
list and reads the program's timed trace of the read's progress for S
seconds (default 120): the images read per second in each W-second window
(default 10) from the double click. A read that keeps its pace shows the
same rate in every window. bench/series_read_pairs.py reads the same
medium with several builds in turn, to the first image and the whole count.
"""
import argparse
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "scenarios"))
import scenario  # noqa: E402

PROGRESS = "series entries read "


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("work")
    parser.add_argument("--images", type=int, default=100000)
    parser.add_argument("--seconds", type=float, default=120)
    parser.add_argument("--window", type=float, default=10)
    args = parser.parse_args()
    os.environ["QY_TRACE_TIMES"] = "1"
    medium = scenario.big_medium(args.work, "read_rate", "tree", 1, 1, 1, args.images, "files")
    s = scenario.Session(args.program, args.work, "read_rate")
    s.start(medium, traces=False)
    try:
        patient = s.list.wait_patient(scenario.START_SECONDS * 5)
        s.mark()
        s.list.open_first_series(patient, scenario.START_SECONDS)
        opened = time.monotonic()
        points = []  # (seconds after the double click, images read)
        while time.monotonic() - opened < args.seconds:
            for line in s._new_lines():
                if PROGRESS in line:
                    points.append((time.monotonic() - opened, int(line.split(PROGRESS)[1])))
            if points and points[-1][1] >= args.images - args.images % 4096:
                break
            time.sleep(0.2)
    finally:
        s.kill()
    def read_by(t):
        return max([n for at, n in points if at <= t], default=0)
    edge = args.window
    while points and edge - args.window < points[-1][0]:
        before, now = read_by(edge - args.window), read_by(edge)
        print("%5.0f-%5.0f s: %6.0f images/s (%d read)" % (edge - args.window, edge,
                                                          (now - before) / args.window, now))
        edge += args.window
    if points:
        print("%d images read in %.1f s" % (points[-1][1], points[-1][0]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
