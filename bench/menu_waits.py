#!/usr/bin/python3
"""What a menu left with one Escape costs the work under way on large media
(run by hand, best on the release program).

usage: tests/platform-x11/xvfb.sh 24 python3 bench/menu_waits.py PROGRAM WORK
           [--records N] [--patients P] [--images I]

Each case runs twice in one session, without and with File opened by the
mouse and left with one Escape (the bar stays selected, nothing more is
done until the work has ended), and prints the seconds from the user's
action to what shows its end on the screen:

- a start on a chain of N IMAGE records (default 100,000), File opened as
  the main window shows: from the launch to the read-only box;
- a start on P patients (default 30,000; more than the 25,000 listed, so
  the listing ends with its box), File opened at the first patient: from
  the launch to the box;
- the one series of I images (default 100,000, each its own 8x8 file),
  File clicked right after the double click (it opens at the read's
  first pause): from the double click to the read's end (the study list
  gone, the wait box gone, the final count on the screen), and from the
  read's last step to the final count (the last refresh).

The media are made once in WORK by tests/support/make_big_dicomdir.py.
"""
import argparse
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "scenarios"))
import menu_during_work as work  # noqa: E402
import scenario  # noqa: E402
import xscreen  # noqa: E402

BOX_CAPTION = work.READ_ONLY_BOX.split(": ")[1]  # "Study list"


def listing_start(s, medium, menu_at):
    """Seconds from the launch to the listing's box (then answered)."""
    began = time.monotonic()
    s.start(medium, traces=True)
    watch = work.Watch(s)
    if menu_at:
        watch.mark_at(menu_at, 0)
        work.open_file_menu(s)
    watch.wait("the box", lambda line: line.startswith(work.READ_ONLY_BOX), 0,
               work.WORK_SECONDS * 10)
    # On the screen: its window mapped.
    xscreen.poll("the box on the screen", scenario.STEP_SECONDS,
                 lambda: xscreen.window_rect(s.display, BOX_CAPTION) is not None, 0.005)
    seen = time.monotonic()
    s.key("Return")
    s.close()
    return seen - began


def series_start(s, medium, menu):
    """Seconds from the double click to the read's end, and from its last
    step to the final count."""
    s.start(medium, traces=True)
    watch = work.Watch(s)
    patient = s.list.wait_patient(scenario.START_SECONDS * 5)
    xscreen.click(s.display, patient[0] + xscreen.TEXT_AFTER_ICON, patient[1])
    work.SERIES = 1
    whole, end, _ = work.series_read(s, watch, 1, menu=menu)
    s.close()
    return whole, end


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("program")
    parser.add_argument("work")
    parser.add_argument("--records", type=int, default=100000)
    parser.add_argument("--patients", type=int, default=30000)
    parser.add_argument("--images", type=int, default=100000)
    args = parser.parse_args()
    os.environ["QY_TRACE_TIMES"] = "1"
    work.WORK_SECONDS *= 10
    work.FINAL_COUNT = re.compile(r"\bIm \d+/%d\b" % args.images)
    chain = scenario.big_medium(args.work, "waits-chain-%d" % args.records, "chain",
                                args.records, "IMAGE")
    patients = scenario.big_medium(args.work, "waits-patients-%d" % args.patients, "tree",
                                   args.patients, 1, 1, 1)
    series = scenario.big_medium(args.work, "waits-series-%d" % args.images, "tree", 1, 1, 1,
                                 args.images, "files")
    s = scenario.Session(args.program, args.work, "menu_waits")
    try:
        for name, medium, mark in (("a chain of %d records" % args.records, chain,
                                    "main frame shown"),
                                   ("%d patients" % args.patients, patients,
                                    "first patient listed")):
            alone = listing_start(s, medium, None)
            menu = listing_start(s, medium, mark)
            print("start on %s: the box %.2f s after the launch without a menu, %.2f s with "
                  "File left by one Escape at \"%s\"" % (name, alone, menu, mark))
        alone, alone_end = series_start(s, series, False)
        menu, menu_end = series_start(s, series, True)
        print("series of %d images: read and shown %.2f s after the double click without a "
              "menu, %.2f s with File left by one Escape at its first pause" % (args.images,
                                                                                 alone, menu))
        print("  the final count on the screen %.2f s after the read's last step without a "
              "menu, %.2f s with it" % (alone_end, menu_end))
    finally:
        s.kill()
    return 0


if __name__ == "__main__":
    sys.exit(main())
