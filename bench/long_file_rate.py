#!/usr/bin/python3
"""The cost of each frame of a long multi-frame file (run by hand).

usage: tests/platform-x11/xvfb.sh 24 /usr/bin/python3 bench/long_file_rate.py WORK PROGRAM...
           [--frames N ...] [--runs R]

For each frame count (default 16,000 and 100,000; each one file of 8x8
frames made once in WORK as tests/scenarios/long_multiframe.py makes it) and each
program, R times (default 3) in turn (so that a busy machine weighs on all
alike): the double click on the file's series in the study list, timed to
the first paint of the view after its last frame was decoded (the
program's trace), and that time per frame. Prints each run, then the
median and minimum per frame count and program, with the load average.
"""
import argparse
import os
import statistics
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "scenarios"))
import long_multiframe  # noqa: E402
import scenario  # noqa: E402
from xscreen import poll  # noqa: E402

DECODED = "frame decoded"
PAINTED = "view painted"
WAIT_SECONDS = 1200


def one_run(program, work, frames):
    s = scenario.Session(program, work, "long_file_rate")
    s.start(long_multiframe.medium(work, frames), traces=False)
    try:
        patient = s.list.wait_patient(scenario.START_SECONDS)
        time.sleep(1.0)  # the list settled: the open alone is timed
        tail = scenario.LogTail(s)
        clicked = time.monotonic()
        s.list.open_first_series(patient, scenario.START_SECONDS)
        state = {"decoded": 0}

        def probe():
            for line in tail.lines():
                if not line.startswith("qy-time "):
                    continue
                if line.endswith(DECODED):
                    state["decoded"] += 1
                elif line.endswith(PAINTED) and state["decoded"] >= frames:
                    return True
            return None
        poll("the last frame read and painted", WAIT_SECONDS, probe, 0.005)
        return time.monotonic() - clicked
    finally:
        s.kill()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("work")
    parser.add_argument("programs", nargs="+")
    parser.add_argument("--frames", type=int, nargs="+", default=[16000, 100000])
    parser.add_argument("--runs", type=int, default=3)
    args = parser.parse_args()
    os.environ["QY_TRACE_TIMES"] = "1"
    load = os.getloadavg()
    times = {}
    for run in range(args.runs):
        for frames in args.frames:
            for program in args.programs:
                seconds = one_run(program, args.work, frames)
                times.setdefault((frames, program), []).append(seconds)
                print("run %d  %7d frames  %-50s %7.2f s  %6.1f us/frame"
                      % (run, frames, program, seconds, seconds / frames * 1e6), flush=True)
    for (frames, program), values in times.items():
        print("%7d frames  %-50s median %7.2f s (%6.1f us/frame)  min %7.2f s (%6.1f us/frame)"
              % (frames, program, statistics.median(values),
                 statistics.median(values) / frames * 1e6, min(values), min(values) / frames * 1e6))
    print("load average before %.2f %.2f %.2f, after %.2f %.2f %.2f" % (load + os.getloadavg()))
    return 0


if __name__ == "__main__":
    sys.exit(main())
