#!/usr/bin/python3
"""The double click on a series, split by the program's own marks (run by hand).

usage: bench/open_marks.py [--runs N] [--work DIR] [--medium NAME] [--steps] PROGRAM...

Runs each program N times in turn (alternating, so that a busy machine
weighs on all alike) on the medium NAME of bench/user_waits.py's --work
folder (made there first; default ct120), on the current X display with
the program's trace switch on: waits for the patient list, double-clicks
the first series and reads the marks of its log (ms):

  open>win     the series open to its empty window
  open>read    to the series' image files read
  open>doc     to the series document open (the first frame delivered)
  doc>first    to the view's first frame laid out and rendered
  first>paint  to that frame painted
  open>paint   the open to the first painted view
  open>alldec  the open to the last frame decoded
  hwm          the peak resident size (MB) once every frame is read

With --steps: 10 times 4 wheel notches down and 4 up over the series
window, 20 ms apart (the cine period): "dropped" notches with no painted
frame before the next and the slowest notch-to-paint ("step ms"). Prints
each run and the medians.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import user_waits as uw  # noqa: E402
import xscreen  # noqa: E402  (user_waits puts tests/e2e on the path)

WHEEL_UP = 4
STEP_ROUNDS, STEP_NOTCHES = 10, 4


def first_mark(marks, what, after=0.0):
    return next((t for t, w in marks if w == what and t >= after), None)


def one_run(program, medium, work, steps, frames):
    env = uw.fresh_env(work)
    log_path = os.path.join(work, "open_marks.log")
    out = open(log_path, "w")
    proc = subprocess.Popen([program, medium], env=env, stdout=out, stderr=subprocess.STDOUT)
    display = os.environ["DISPLAY"]
    session = xscreen.StudyListSession(display)
    figures = {}
    try:
        patient = session.wait_patient(uw.WAIT_SECONDS)
        time.sleep(1.0)  # the list settled: the open alone is timed
        session.open_first_series(patient, uw.WAIT_SECONDS)
        xscreen.poll("the series read and painted", uw.WAIT_SECONDS, lambda: (
            sum(1 for _, w in uw.trace_marks(log_path, 0) if w == uw.DECODED_MARK) >= frames
            and first_mark(uw.trace_marks(log_path, 0), uw.PAINT_MARK) is not None), 0.1)
        uw.wait_steady_log(out)
        figures["hwm"] = uw.vm(proc.pid, "VmHWM")
        marks = uw.trace_marks(log_path, 0)
        opened = first_mark(marks, uw.OPEN_MARK)
        points = {"win": "series window made", "read": "series images read",
                  "doc": "series document open", "first": "view first frame", "paint": uw.PAINT_MARK}
        at = {k: first_mark(marks, v, opened) for k, v in points.items()}
        decoded = [t for t, w in marks if w == uw.DECODED_MARK]
        for name, (a, b) in {"open>win": (opened, at["win"]), "open>read": (opened, at["read"]),
                             "open>doc": (opened, at["doc"]), "doc>first": (at["doc"], at["first"]),
                             "first>paint": (at["first"], at["paint"]),
                             "open>paint": (opened, at["paint"]),
                             "open>alldec": (opened, decoded[-1] if decoded else None)}.items():
            if a is not None and b is not None:
                figures[name] = b - a
        if steps:
            x, y, w, h = xscreen.window_rect(display, xscreen.MAIN_TITLE)
            out.flush()
            offset = os.path.getsize(log_path)
            xscreen.xdotool(display, "mousemove", "--sync", x + w // 2, y + h // 2)
            for _ in range(STEP_ROUNDS):
                for button in (uw.WHEEL_DOWN, WHEEL_UP):
                    xscreen.xdotool(display, "click", "--repeat", STEP_NOTCHES, "--delay",
                                    uw.CINE_PERIOD_MS, button)
            uw.wait_steady_log(out)
            figures.update(uw.stepping(log_path, offset))
    finally:
        proc.kill()
        proc.wait()
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", default="/tmp/qyvu-user-waits")
    parser.add_argument("--medium", default="ct120")
    parser.add_argument("--steps", action="store_true")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    medium = os.path.join(args.work, args.medium)
    if not os.path.isdir(medium):
        sys.exit("no %s: run bench/user_waits.py --work %s first" % (medium, args.work))
    results = {p: [] for p in args.programs}
    for run in range(args.runs):
        for program in args.programs:
            frames = uw.CT_SLICES if args.medium == "ct120" else 1  # waited for
            figures = one_run(program, medium, args.work, args.steps, frames)
            results[program].append(figures)
            print(run, program, {k: round(v, 1) for k, v in figures.items()}, flush=True)
    for program, runs in results.items():
        print(program)
        for key in sorted({k for r in runs for k in r}):
            values = [r[key] for r in runs if key in r]
            print("  %-12s %8.1f  (%s)" % (key, statistics.median(values),
                                          " ".join("%.1f" % v for v in values)))


if __name__ == "__main__":
    main()
