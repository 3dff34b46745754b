#!/usr/bin/python3
"""Quits while a series opens, N times, and counts the quits that linger (run by hand).

usage: tests/platform-x11/xvfb.sh 24 python3 bench/quit_during_open.py PROGRAM WORK
           [--runs N] [--seed K] [--delays LOW HIGH] [--linger SECONDS] [--dump]
           [--slices S] [--size PIXELS] [--medium FOLDER]
           [--way menu|keys|plain-keys|touch|alt-f4] [--keep-settings]
           [--restart LOW HIGH]

Each run starts PROGRAM with fresh settings on a CT series of S slices of
PIXELS square (default 120 of 512: tests/e2e/make_ct_medium.py, made once
in WORK; --medium names another folder with a DICOMDIR), opens the series
from the study list and, a random 0.3 to 2.5 s (--delays) after the double
click, chooses File > Exit: by clicking the title and the item (menu; the
title is clicked once only: a second click on it closes the menu, as it
should), by Alt+F and X (keys; plain-keys without the program's traces),
or by clicking the image first (touch); or by Alt+F4 alone (alt-f4: the
window manager's close of the active window, or the program's own when no
manager takes the key; give --delays 0 0.05 for a quit right at the
double click). --keep-settings starts each run on
the settings the last one left. --restart starts the program again LOW to
HIGH s after the choice, as a user who quits and starts again does: that
start may find the first still ending and ask it to come forward; what it
printed is shown (a start that found none and runs on is ended).

A quit lingers when the process is still there --linger seconds (default 3)
after the choice; then whether its main window still shows is printed and,
with --dump, a screenshot and gdb's dump of its threads are kept beside its
log. Each run's time from the choice to the end and its status are printed,
then the count of lingering quits and of failures (a status other than 0, a
sanitizer's report, a process still there 20 s later).
"""
import argparse
import os
import random
import shutil
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "scenarios"))
import scenario  # noqa: E402

END_SECONDS = 20


class KeptSettings(scenario.Session):
    """A session that starts on the settings the last run left, as a user's
    start does (the other folders are fresh)."""

    def start(self, medium, **options):
        config = os.path.join(self.work, self.name + "-config")
        rmtree, makedirs = shutil.rmtree, os.makedirs

        def keep_rmtree(path, *args, **kwargs):
            if path != config:
                rmtree(path, *args, **kwargs)

        def keep_makedirs(path, *args, **kwargs):
            if path != config or not os.path.isdir(path):
                makedirs(path, *args, **kwargs)
        shutil.rmtree, os.makedirs = keep_rmtree, keep_makedirs
        try:
            super().start(medium, **options)
        finally:
            shutil.rmtree, os.makedirs = rmtree, makedirs


def one_quit(program, work, medium, delay, linger, dump, way, keep, restart=None):
    """(seconds from the Exit click to the end, status, the log's sanitizer line or '')."""
    session = (KeptSettings if keep else scenario.Session)(program, work, "quit")
    # Without the traces the program runs as for a user; the menu is then
    # driven by its keys.
    session.start(medium, traces=way != "plain-keys")
    try:
        patient = session.list.wait_patient(scenario.START_SECONDS)
        session.mark()
        session.list.open_first_series(patient, scenario.START_SECONDS)
        time.sleep(delay)
        if way == "alt-f4":
            session.key("alt+F4")
        elif way in ("keys", "plain-keys"):
            session.key("alt+f")
            if way == "keys":
                session.wait_level(0)
            else:
                time.sleep(0.3)
            session.key("x")
        else:
            if way == "touch":  # a click in the middle of the screen first: the image
                x11 = scenario.xscreen.connection(session.display)
                scenario.xscreen.click(session.display, *(v // 2 for v in x11.screenshot().shape[1::-1]))
            items = session.open_menu("File")
            it = session.item(items, "Exit")
            scenario.xscreen.click(session.display, *it.centre())
        clicked = time.monotonic()
        second = None
        if restart is not None:
            # A start again soon after: it may find this instance still ending.
            time.sleep(restart)
            second = subprocess.Popen([program, medium], env=session.proc_env,
                                      stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        try:
            status = session.proc.wait(timeout=linger)
        except subprocess.TimeoutExpired:
            shown = scenario.xscreen.window_rect(session.display, scenario.xscreen.MAIN_TITLE)
            print("  still running, its main window %s" % ("shown" if shown else "gone"), flush=True)
            if dump:
                session.list.save_shot(session.log_path + ".png")
                with open(session.log_path + ".threads", "w") as out:
                    subprocess.run(["gdb", "-p", str(session.proc.pid), "-batch", "-ex",
                                    "thread apply all bt"], stdout=out, stderr=subprocess.STDOUT)
            status = None
        try:
            status = session.proc.wait(timeout=END_SECONDS)
        except subprocess.TimeoutExpired:
            status = None
        took = time.monotonic() - clicked
    finally:
        session.kill()
        if second:
            try:
                # A start that found none runs on: it is ended here.
                said = second.communicate(timeout=8)[0].decode("utf-8", "replace")
            except subprocess.TimeoutExpired:
                second.kill()
                said = second.communicate()[0].decode("utf-8", "replace")
            said = " ".join(line for line in said.splitlines() if line.startswith("qyvu:"))
            print("  the second start (%s): %s" % (second.returncode, said or "-"), flush=True)
    with open(session.log_path, "rb") as log:
        text = log.read().decode("utf-8", "replace")
    marks = [line for line in text.splitlines() if any(m in line for m in scenario.SANITIZER_MARKS)]
    if took > linger:
        stamp = int(time.time() * 1000)
        for suffix in ("", ".threads", ".png"):
            if os.path.exists(session.log_path + suffix):
                os.replace(session.log_path + suffix, "%s.lingered.%d%s" % (session.log_path, stamp,
                                                                           suffix))
    return took, status, marks[0] if marks else ""


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=100)
    parser.add_argument("--slices", type=int, default=120)
    parser.add_argument("--size", type=int, default=512)
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--linger", type=float, default=3.0)
    parser.add_argument("--keep-settings", action="store_true",
                        help="each run on the settings the last one left")
    parser.add_argument("--medium", help="a folder with a DICOMDIR of one series instead")
    parser.add_argument("--way", choices=("menu", "keys", "plain-keys", "touch", "alt-f4"), default="menu")
    parser.add_argument("--delays", type=float, nargs=2, default=(0.3, 2.5))
    parser.add_argument("--restart", type=float, nargs=2, default=None,
                        help="start again LOW..HIGH s after the choice (a second start)")
    parser.add_argument("--dump", action="store_true", help="a lingering quit's threads (gdb)")
    args = parser.parse_args()
    work = os.path.abspath(args.work)
    os.makedirs(work, exist_ok=True)
    medium = args.medium or os.path.join(work, "ct%d" % args.slices)
    if not os.path.exists(medium):
        subprocess.run([sys.executable, os.path.join(ROOT, "tests", "e2e", "make_ct_medium.py"),
                        medium, str(args.slices), str(args.size)], check=True, capture_output=True)
    rng = random.Random(args.seed)
    lingered = failed = 0
    times = []
    for run in range(args.runs):
        delay = rng.uniform(*args.delays)
        try:
            took, status, mark = one_quit(args.program, work, medium, delay, args.linger, args.dump, args.way,
                                          args.keep_settings,
                                          rng.uniform(*args.restart) if args.restart else None)
        except scenario.Failure as error:
            print("run %3d: delay %.2f s: %s" % (run + 1, delay, error), flush=True)
            failed += 1
            continue
        bad = status != 0 or mark
        lingered += took > args.linger
        times.append(took)
        failed += bool(bad)
        print("run %3d: delay %.2f s, ended %.2f s after Exit, status %s%s%s" % (
            run + 1, delay, took, status, " LINGERED" if took > args.linger else "",
            " " + mark if mark else ""), flush=True)
    print("%d of %d quits lingered over %.1f s; %d failed" % (lingered, args.runs, args.linger,
                                                                 failed))
    if times:
        times.sort()
        print("exit after the quit: median %.2f s, slowest %.2f s" % (times[len(times) // 2],
                                                                   times[-1]))
    return 1 if lingered or failed else 0


if __name__ == "__main__":
    sys.exit(main())
