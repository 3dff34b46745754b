#!/usr/bin/python3
"""A series of 100,000 images (each file its record's own 8x8 image): opening
it leaves the window live. The first image shows while the others are still
read (the read goes on in steps under a count); a second start meanwhile is
answered at once, told that the running program still reads images (the
medium it hands over is not opened under the read);
and a close during the read stops it and ends the program with status 0
instead of waiting for the 100,000 files. Skipped (77) without dcmdump.

Then, on a series of a few thousand images: Close > Close Window chosen
from the image's context menu during the read stops the read at once (the
status line says how far it came) and the study list stays; the series opened again from it shows its
first image first and every image, all counted within the time of a first
open of the series (timed in a program of its own just before, from the
double click to the whole count on the screen): End shows "Im N/N #N", N
the image records DCMTK (dcmdump) counts in the DICOMDIR."""
import os
import re
import shutil
import subprocess
import sys
import time

import scenario
import xscreen
from xscreen import Failure, poll

IMAGES = 100000
FIRST_FRAME = "view first frame"
ALL_READ = "series images read"
# The second start's answer while the images are read.
STILL_READING = ("but did not take %s: it is still reading; start again when the read "
                 "has ended")
# ctest takes this status for a skip.
SKIPPED = 77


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
    handed = os.path.realpath(os.path.join(s.media, "ct"))
    second = subprocess.run([s.program, handed], env=s.proc_env,
                            capture_output=True, text=True, timeout=scenario.EXIT_SECONDS)
    if second.returncode != 0 or STILL_READING % handed not in second.stdout:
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


# The close must land while the series is still read; on a machine so fast or
# so loaded that the read ends first, the case starts again on a series four
# times as long.
CLOSED_IMAGES = (2000, 8000, 32000)
READ_STOPPED = re.compile(r"^qyvu-status: The read of the series was stopped: (\d+) of (\d+) ")
TILE_NUMBER = re.compile(r"^qyvu-text: item .*\bIm (\d+)/(\d+) +#(\d+)")
# The context menu's Close Window (its Close popup's first item).
CLOSE_WINDOW = 6440
# From the main window's left edge into the view: past the frame's border.
VIEW_MARGIN = 40
# However slow the machine: the sanitized program reads a few hundred images
# a second on a loaded core.
READ_SECONDS = 240
# The reopen shows the whole series as fast as a first open of it, timed in
# a program of its own just before: within twice its time and a second of
# the machine's jitter (the hand-over it checks took minutes).
REOPEN_FACTOR = 2
REOPEN_JITTER = 1.0


def closed_medium(work, images):
    return scenario.big_medium(work, "big_series-closed-%d" % images, "tree", 1, 1, 1, images,
                               "files")


def dcmtk_images(folder):
    out = subprocess.run(["dcmdump", "-q", "+P", "0004,1430", os.path.join(folder, "DICOMDIR")],
                         capture_output=True, text=True, check=True).stdout
    return out.count("[IMAGE")


class Watch:
    """The program's log from a place on: each line once, scanned for the
    first that a pattern matches."""

    def __init__(self, s):
        self.tail = scenario.LogTail(s)

    def wait(self, what, test, seconds):
        def probe():
            for line in self.tail.lines():
                got = test(line)
                if got:
                    return got
            return None
        return poll(what, seconds, probe, 0.02)


def view_point(s):
    """A one-pixel tile on the series view beside the study list, which lies
    over the view's middle until the read ends: the session's pointer goes
    back there, and right clicks land on the view."""
    main = poll("the main window", scenario.STEP_SECONDS,
                lambda: xscreen.window_rect(s.display, xscreen.MAIN_TITLE))
    shown = xscreen.window_rect(s.display, xscreen.STUDY_LIST_TITLE)
    x, y, w, h = shown or (main[0] + main[2] // 2, main[1] + main[3] // 2, 0, 0)
    if x - main[0] < VIEW_MARGIN * 2:
        raise Failure("no view beside the study list at %s in %s" % (shown, main))
    return main[0] + VIEW_MARGIN, y + h // 2, 1, 1


def close_from_context_menu(s):
    """The image's context menu, its last popup (Close), its Close Window."""
    items = s.context_menu()
    closes = [it for it in items if it.popup]
    if not closes:
        raise Failure("no Close popup in the image's context menu: %s" % items)
    s.mark()
    xscreen.click(s.display, *closes[-1].centre())
    close = [it for it in s.wait_level(1) if it.id == CLOSE_WINDOW]
    if not close:
        raise Failure("no Close Window in the context menu's last popup")
    xscreen.click(s.display, *close[0].centre())


def tile_number(line):
    match = TILE_NUMBER.match(line)
    return tuple(int(v) for v in match.groups()) if match else None


def open_at_first_image(s, patient, what):
    """Double-clicks the patient's series; the watch of the log from the
    click, the click's time and the seconds until the first tile is
    painted, which must show the series' first image."""
    watch = Watch(s)
    clicked = time.monotonic()
    s.list.open_first_series(patient, scenario.STEP_SECONDS)
    shown = watch.wait("the first image of " + what, tile_number, scenario.START_SECONDS)
    if shown[0] != 1 or shown[2] != 1:
        raise Failure("%s showed Im %d/%d #%d first, not the series' first image"
                      % ((what,) + shown))
    return watch, clicked, time.monotonic() - clicked


def close_during_read(s, images):
    """Opens the series and closes its window from the image's context menu
    once its first image shows; the count read when the read stopped (None
    when it ended first) and the time to the first image."""
    patient = s.list.wait_patient(scenario.START_SECONDS)
    watch, clicked, first = open_at_first_image(s, patient, "the open")
    # The context menu, not the bar's File: a title clicked again when its
    # menu comes late (a loaded machine) closes the menu it opened.
    s.tile = view_point(s)
    close_from_context_menu(s)
    closed = time.monotonic()
    end = watch.wait("the read's end", lambda line: READ_STOPPED.match(line) or (
        line.startswith("qy-time ") and line.endswith(ALL_READ)), READ_SECONDS)
    if not isinstance(end, re.Match):
        return None, first
    read, total = int(end.group(1)), int(end.group(2))
    if total != images or read >= total:
        raise Failure("the stopped read said %d of %d images" % (read, total))
    stopped = time.monotonic()
    print("first open: the first image %.2f s after the double click; Close Window chosen %.2f s "
          "after it stopped the read at %d of %d images within %.2f s"
          % (first, closed - clicked, read, total, stopped - closed))
    return read, first


def count_whole(watch, images):
    watch.wait("the whole series counted",
               lambda line: (tile_number(line) or (0, 0, 0))[1] == images, READ_SECONDS)


def first_open_body(images, times):
    """The reference: a first open, timed from the double click to the
    whole count on the screen."""
    def body(s):
        patient = s.list.wait_patient(scenario.START_SECONDS)
        watch, clicked, _ = open_at_first_image(s, patient, "the first open")
        count_whole(watch, images)
        times.append(time.monotonic() - clicked)
    return body


def reopen(s, images, read, first, whole):
    """Opens the series again from the study list that stayed: its first
    image first, then every image within the time of a first open (whole),
    End showing the last."""
    # The list stays: the series is opened from it again.
    try:
        patient = s.list.wait_patient(scenario.STEP_SECONDS)
    except Failure:
        raise Failure("the study list did not stay after the close")
    watch, clicked, again = open_at_first_image(s, patient, "the reopen")
    count_whole(watch, images)
    counted = time.monotonic() - clicked
    if counted > REOPEN_FACTOR * whole + REOPEN_JITTER:
        raise Failure("the reopen counted all %d images after %.2f s, a first open after %.2f s"
                      % (images, counted, whole))
    s.tile = view_point(s)
    s.move_to_tile()
    s.key("End")
    last = watch.wait("the last image after End", lambda line: (
        (tile_number(line) or (0, 0, 0))[0] == images and tile_number(line)), scenario.STEP_SECONDS)
    if last != (images, images, images):
        raise Failure("End shows Im %d/%d #%d of %d images" % (last + (images,)))
    print("reopen (%d images read before the close): the first image %.2f s after the double "
          "click (the first open's: %.2f s), all %d counted after %.2f s (a first open's: %.2f "
          "s); End shows Im %d/%d #%d"
          % ((read, again, first, images, counted, whole) + last))


def closed_body(images, whole):
    def body(s):
        read, first = close_during_read(s, images)
        if read is None:
            raise Retry()
        reopen(s, images, read, first, whole)
    return body


class Retry(Exception):
    pass


def close_and_reopen(program, work):
    for attempt, images in enumerate(CLOSED_IMAGES):
        folder = closed_medium(work, images)
        expected = dcmtk_images(folder)
        if expected != images:
            raise SystemExit("DCMTK reads %d images in the medium, not %d" % (expected, images))
        whole = []
        session = scenario.Session(program, work, "big_series-first-%d" % images)
        session.start(folder)
        session.run(first_open_body(images, whole))
        print("a first open counted all %d images after %.2f s" % (images, whole[0]))
        session = scenario.Session(program, work, "big_series-closed-%d" % images)
        session.start(folder)
        try:
            session.run(closed_body(images, whole[0]))
            return
        except Retry:
            session.kill()
            if attempt + 1 == len(CLOSED_IMAGES):
                raise SystemExit("FAIL: the read of %d images went on to its end after "
                                 "Close Series" % images)
            print("the read of %d images ended without a stop (before the close?): once more "
                  "on %d" % (images, CLOSED_IMAGES[attempt + 1]))


if __name__ == "__main__":
    os.environ["QY_TRACE_TIMES"] = "1"
    if len(sys.argv) != 3:
        sys.exit("usage: big_series.py PROGRAM WORK")
    if not shutil.which("dcmdump"):
        print("SKIP: dcmdump (DCMTK) is not installed")
        sys.exit(SKIPPED)
    close_and_reopen(sys.argv[1], sys.argv[2])
    big = medium(sys.argv[2])
    scenario.main("big_series", body, medium=big)
