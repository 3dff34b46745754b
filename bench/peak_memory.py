#!/usr/bin/python3
"""Peak memory of the program paging a 120-slice CT at full HD (run by hand).

usage: bench/peak_memory.py [--runs N] [--work DIR] [--program PATH]... [--env NAME=VALUE]
                            [--wait S] [--maps] [--verbose]

On its own 1920x1080 Xvfb screen, N times (default 5) with fresh settings:
the program opens the 120-slice 512 x 512 16-bit CT of bench/user_waits.py
(the pixels alone are 63 MB), the series is double-clicked in the study
list, and once every frame is read the start-up picture is clicked away,
zoom 1 is chosen and the wheel pages through every slice (a notch every
20 ms). "read MB" is the high-water mark before the paging. Once the resident size is
steady it reports the peak resident size two ways: the kernel's high-water
mark (VmHWM of /proc/PID/status) and /usr/bin/time -v's "Maximum resident
set size" after the program is ended; MB are decimal (10^6 bytes). Prints
the median, min and max of the runs, and the share of the peak above the
pixels. Several --program options are run in turn, run by run (a busy
machine weighs on all alike), each with its own table.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import user_waits as uw  # noqa: E402
import xscreen  # noqa: E402

SCREEN = "1920x1080x24"
PIXEL_BYTES = uw.CT_SLICES * uw.CT_SIZE * uw.CT_SIZE * 2
MB = 1e6


def child_of(pid, seconds=10.0):
    """The one child of pid (the program under /usr/bin/time)."""
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        try:
            with open("/proc/%d/task/%d/children" % (pid, pid)) as children:
                found = children.read().split()
            if found:
                return int(found[0])
        except OSError:
            pass
        time.sleep(0.01)
    raise RuntimeError("the program did not start under /usr/bin/time")


def status_kb(pid, field):
    value = uw.vm(pid, field)  # MiB
    return None if value is None else value * 1024.0


def one_run(program, media, work, reference, extra_env, keep_maps=False):
    display = os.environ["DISPLAY"]
    env = uw.fresh_env(work)
    env.update(extra_env)
    timing = os.path.join(work, "time.txt")
    out = open(os.path.join(work, "program.log"), "w")
    proc = subprocess.Popen(["/usr/bin/time", "-v", "-o", timing, program, media["ct120"]], env=env,
                            stdout=out, stderr=subprocess.STDOUT)
    figures = {}
    pid = None
    session = xscreen.StudyListSession(display)
    try:
        pid = child_of(proc.pid)
        patient = session.wait_patient(uw.WAIT_SECONDS)
        session.open_first_series(patient, uw.WAIT_SECONDS)
        xscreen.poll("the first image", uw.WAIT_SECONDS, lambda: uw.image_shown(session), uw.IMAGE_POLL)
        uw.wait_steady_log(out)
        uw.dismiss_splash(display)  # a user clicks the start-up picture away; it covers the image
        session.set_native_zoom(uw.WAIT_SECONDS)
        shown = session.wait_image(reference, uw.LEVEL_TOLERANCE, uw.WAIT_SECONDS)
        uw.wait_steady(pid, uw.STEADY_SECONDS)
        figures["read MB"] = status_kb(pid, "VmHWM") * 1024 / MB
        xscreen.click(display, shown[0] + 10, shown[1] + 10, uw.STEP_NOTCHES, uw.WHEEL_DOWN, uw.CINE_PERIOD_MS)
        uw.wait_steady(pid, uw.STEADY_SECONDS)
        figures["VmHWM MB"] = status_kb(pid, "VmHWM") * 1024 / MB
        figures["RSS MB"] = status_kb(pid, "VmRSS") * 1024 / MB
        if keep_maps:  # where the resident pages are, mapping by mapping
            shutil.copy("/proc/%d/smaps" % pid, os.path.join(work, "smaps.txt"))
    except (xscreen.Failure, subprocess.CalledProcessError, RuntimeError) as error:
        session.save_shot(os.path.join(work, "failure.png"))
        uw.log("run failed:", error, "(screenshot in %s)" % work)
    finally:
        if pid is not None:
            try:
                os.kill(pid, 9)
            except OSError:
                pass
        proc.wait()
    if figures and os.path.exists(timing):
        with open(timing) as report:
            for line in report:
                if "Maximum resident set size" in line:
                    figures["time -v MB"] = int(line.rsplit(":", 1)[1]) * 1024 / MB
    return figures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", default="/tmp/qyvu-peak-memory")
    parser.add_argument("--program", action="append",
                        help="a built qyvu (default: build through scripts/run.sh); repeatable")
    parser.add_argument("--env", action="append", default=[], help="NAME=VALUE for the program (repeatable)")
    parser.add_argument("--wait", type=float, default=uw.WAIT_SECONDS, help="seconds before a step fails")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--maps", action="store_true", help="keep the last run's /proc/PID/smaps in WORK/smaps.txt")
    args = parser.parse_args()
    uw.WAIT_SECONDS = args.wait
    if "DISPLAY" not in os.environ:
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 " + SCREEN, sys.executable] + sys.argv)
    os.makedirs(args.work, exist_ok=True)
    programs = args.program or [uw.build_program()]
    media = uw.make_media(args.work, False)
    reference = xscreen.reference_rendering(os.path.join(media["ct120"], "IM0001"),
                                            os.path.join(args.work, "reference.pgm"))
    extra_env = dict(item.split("=", 1) for item in args.env)
    results = {p: [] for p in programs}
    for _ in range(args.runs):
        for program in programs:
            results[program].append(one_run(program, media, args.work, reference, extra_env, args.maps))
    failed = 0
    for program, runs in results.items():
        print("peak memory paging the 120-slice CT at %s, %d runs (MB = 10^6 bytes; pixels %.1f MB)%s"
              % (SCREEN, len(runs), PIXEL_BYTES / MB, "" if len(programs) == 1 else ": " + program))
        for column in ("read MB", "VmHWM MB", "time -v MB", "RSS MB"):
            values = [r[column] for r in runs if r.get(column) is not None]
            if values:
                print("  %-11s median %6.1f  min %6.1f  max %6.1f" % (column, statistics.median(values),
                                                                     min(values), max(values)))
        if args.verbose:
            for r in runs:
                print("  ", {k: round(v, 1) for k, v in r.items()})
        failed += len([r for r in runs if not r])
    if failed:
        sys.exit("%d of %d runs failed" % (failed, args.runs * len(programs)))


if __name__ == "__main__":
    main()
