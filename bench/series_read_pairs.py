#!/usr/bin/python3
"""A long series read by two or more builds in turn (run by hand).

usage: tests/platform-x11/xvfb.sh 24 python3 bench/series_read_pairs.py WORK
           NAME=PROGRAM NAME=PROGRAM... [--images N] [--rounds R]

Each round opens the one series of N images (default 100,000; each its own
8x8 file, the medium bench/series_read_rate.py reads, made once in WORK)
from the study list of each program in turn, and times from the double
click to the first image's tile on the screen and to the tile that counts
all N images (the traced text of the series window's tiles). Prints each
run, then the median and minimum per program, with the load average before
and after: builds compared in one run, alternating, see the same load.
"""
import argparse
import os
import re
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "scenarios"))
import scenario  # noqa: E402
from xscreen import poll  # noqa: E402

# A tile's traced text: "Im <shown>/<count> #<number>".
TILE = re.compile(r"^qyvu-text: item .*\bIm (\d+)/(\d+) +#(\d+)")


def read_series(program, work, medium, images):
    os.environ["QY_TRACE_TIMES"] = "1"
    s = scenario.Session(program, work, "series_read_pairs")
    s.start(medium)
    try:
        patient = s.list.wait_patient(scenario.START_SECONDS * 5)
        time.sleep(1.0)  # the list settles before the click
        tail = scenario.LogTail(s)
        clicked = time.monotonic()
        s.list.open_first_series(patient, scenario.START_SECONDS)
        first = None

        def counted():
            nonlocal first
            for line in tail.lines():
                m = TILE.match(line)
                if not m:
                    continue
                if first is None:
                    first = time.monotonic() - clicked
                if int(m.group(2)) == images:
                    return True
            return None

        poll("the whole count", 600, counted, 0.01)
        return {"first": first, "counted": time.monotonic() - clicked}
    finally:
        s.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work")
    parser.add_argument("programs", nargs="+", help="NAME=PROGRAM")
    parser.add_argument("--images", type=int, default=100000)
    parser.add_argument("--rounds", type=int, default=3)
    args = parser.parse_args()
    programs = dict(p.split("=", 1) for p in args.programs)
    medium = scenario.big_medium(args.work, "read_rate", "tree", 1, 1, 1, args.images, "files")
    print("load before %.1f %.1f %.1f" % os.getloadavg(), flush=True)
    runs = {}
    for r in range(args.rounds):
        for name, program in programs.items():
            f = read_series(program, args.work, medium, args.images)
            runs.setdefault(name, []).append(f)
            print(r, name, {k: round(v, 3) for k, v in f.items()}, flush=True)
    for name, rs in runs.items():
        for key in ("first", "counted"):
            v = [x[key] for x in rs]
            print("%-12s %-8s median %7.3f  min %7.3f  (%s)" % (
                name, key, statistics.median(v), min(v), " ".join("%.3f" % x for x in v)))
    print("load after %.1f %.1f %.1f" % os.getloadavg())
    return 0


if __name__ == "__main__":
    sys.exit(main())
