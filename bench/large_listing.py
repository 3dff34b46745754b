#!/usr/bin/python3
"""Large DICOMDIRs listed, programs alternating (run by hand).

usage: bench/large_listing.py [--runs N] [--work DIR] [--media NAMES] [--cpus LIST]
                              [--wait S] [--verbose] PROGRAM...
       scripts/bench.sh listing [the same options]

Writes once, in WORK (default /tmp/qyvu-large-listing), the media of
tests/support/make_big_dicomdir.py that bench/user_waits.py --huge runs:
"huge250k" (250,000 patients of one study, series and image record; the
program lists the first 25,000) and "huge1000x1000" (1,000 patients of
1,000 image records). Then N times (default 3) for each medium, the
programs in turn (so that a busy machine weighs on all alike), each on its
own 1920 x 1080 Xvfb screen with fresh settings and the program's trace
switch on, pinned to the cores --cpus names (taskset; default any):

  first     launch to the first grab of the study list showing a patient
  listed    launch to the program's "patients listed" mark seen in its log,
            past the last patient's row
  mark1     the program's own "first patient listed" mark (ms from its start)
  markall   its "patients listed" mark
  usable    launch to the start of the first second without CPU use after
            the listing: the program waiting for the user
  peak MB   the peak resident size then (VmHWM, 10^6 bytes)
  faults    minor and major page faults then
  cpu s     user and system CPU seconds then

Prints each run with --verbose, then for each medium and program the
median, min and max, and the load average before and after.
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

SCREEN = "1920x1080x24"
FIRST_MARK = "first patient listed"
LISTED_MARK = "patients listed"
POLL = 0.02
BUSY_CPU, IDLE_SECONDS = 0.01, 1.0  # CPU seconds a poll that count as busy; idle span
MB = 1e6
COLUMNS = (("first", "s"), ("listed", "s"), ("mark1", "ms"), ("markall", "ms"), ("usable", "s"),
           ("peak MB", "MB"), ("faults", ""), ("cpu s", "s"))


def proc_stat(pid):
    """(minor + major faults, CPU seconds) of a live process, or None."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
    except OSError:
        return None
    faults = int(fields[7]) + int(fields[9])
    return faults, (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def one_run(program, medium, work, pin):
    display = os.environ["DISPLAY"]
    env = uw.fresh_env(work)
    log_path = os.path.join(work, "listing.log")
    out = open(log_path, "w")
    start = time.monotonic()
    proc = subprocess.Popen(pin + [program, medium], env=env, stdout=out, stderr=subprocess.STDOUT)
    session = xscreen.StudyListSession(display)
    figures, idle_since, previous = {}, None, 0.0
    try:
        while time.monotonic() - start < uw.WAIT_SECONDS:
            now = time.monotonic()
            if "first" not in figures:
                if session.study_list is None:
                    session.study_list = xscreen.window_rect(display, xscreen.STUDY_LIST_TITLE)
                if session.study_list is not None and session.glyph(xscreen.PATIENT_ICON) is not None:
                    figures["first"] = now - start
            if "listed" not in figures:
                marks = dict((what, t) for t, what in reversed(uw.trace_marks(log_path, 0)))
                if LISTED_MARK in marks:
                    figures["listed"] = now - start
                    figures["markall"] = marks[LISTED_MARK]
                    if FIRST_MARK in marks:
                        figures["mark1"] = marks[FIRST_MARK]
            stat = proc_stat(proc.pid)
            if stat is None:
                break
            if stat[1] - previous >= BUSY_CPU:
                idle_since = None
            elif idle_since is None:
                idle_since = now
            previous = stat[1]
            if "listed" in figures and "first" in figures and idle_since is not None \
                    and now - idle_since >= IDLE_SECONDS:
                figures["usable"] = idle_since - start
                figures["faults"], figures["cpu s"] = stat
                break
            time.sleep(POLL)
        figures["peak MB"] = (uw.vm(proc.pid, "VmHWM") or 0.0) * 1024 * 1024 / MB
        return figures
    finally:
        proc.kill()
        proc.wait()
        out.close()


def make_medium(work, name, shape):
    folder = os.path.join(work, name)
    if not os.path.exists(os.path.join(folder, "DICOMDIR")):
        uw.log("writing", name)
        os.makedirs(folder, exist_ok=True)
        subprocess.run([sys.executable, os.path.join(uw.ROOT, "tests", "support", "make_big_dicomdir.py"),
                        os.path.join(folder, "DICOMDIR")] + shape, check=True, capture_output=True)
    return folder


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--work", default="/tmp/qyvu-large-listing")
    parser.add_argument("--media", default="", help="only these media (names, commas; default all)")
    parser.add_argument("--cpus", default="", help="cores the programs run on (taskset -c; default any)")
    parser.add_argument("--wait", type=float, default=uw.WAIT_SECONDS, help="seconds before a run is given up")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("programs", nargs="+")
    args = parser.parse_args()
    uw.WAIT_SECONDS = args.wait
    if "DISPLAY" not in os.environ:
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 " + SCREEN, sys.executable] + sys.argv)
    os.makedirs(args.work, exist_ok=True)
    pin = ["taskset", "-c", args.cpus] if args.cpus else []
    chosen = [m for m in uw.HUGE_MEDIA if not args.media or m[0] in args.media.split(",")]
    print("load before: %.2f, %d cores, programs on cores %s" % (os.getloadavg()[0], os.cpu_count(),
                                                                 args.cpus or "any"))
    for name, shape in chosen:
        medium = make_medium(args.work, name, shape)
        results = {p: [] for p in args.programs}
        for run in range(args.runs):
            for program in args.programs:
                figures = one_run(program, medium, args.work, pin)
                results[program].append(figures)
                if args.verbose:
                    print(name, run, program, {k: round(v, 3) for k, v in figures.items()}, flush=True)
        print("%s (load after %.2f)" % (name, os.getloadavg()[0]))
        for program in args.programs:
            print("  " + program)
            for column, unit in COLUMNS:
                values = [r[column] for r in results[program] if r.get(column) is not None]
                if values:
                    print("    %-8s median %10.3f  min %10.3f  max %10.3f %-2s (%d runs)"
                          % (column, statistics.median(values), min(values), max(values), unit, len(values)))


if __name__ == "__main__":
    main()
