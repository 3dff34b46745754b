#!/usr/bin/python3
"""Work the program has started ends by itself whatever the user opens
meanwhile, and the keys go to the window the user works in.

1. A menu at each phase of the work. File is opened with the mouse and left
   with one Escape, which leaves the menu bar selected (as on Windows) until
   a second Escape or a click; the scenario gives neither until the work has
   ended. The phases: the DICOMDIR read of a start and of a hand-over (a
   chain of 12,000 records; File opened as the main window shows, and as
   the hand-over begins), a hand-over's patient search and its listing
   (500 patients, as many as DCMTK's dcmdump finds, the DICOMDIR's last
   bytes cut off), a series read (1,500 one-image files) and its end (File
   clicked right after the double click that opens the series: it opens at
   the read's first pause, and the read's last step and all that follows
   run under it). Both media end their listing with the read-only box,
   which must come by itself and take Return; one that comes over Help >
   About, opened as a hand-over begins, gives About the keys back when it
   goes (Escape closes it, the study list staying).
   Each must end by itself within the time the same work takes without the
   menu plus a second, plus that time again (a loaded machine varies it; a
   hand-over's phase past it is held to the same work without the menu
   measured again right after, when that took longer):
   its mark, its box, the study list giving way to the series, the series
   wait box gone and the final count "Im n/1500" on the screen; Help >
   About opened during a read holds none of that either, and Escape
   closes it.
2. Keys during the work: PageDown pages the series being read; File > Close
   All Series chosen during a read asks its question above the wait box and
   takes Return: the study list comes back, rebuilt with every series
   closed, and the series whose read it stopped, opened again, has all its
   images (End shows the last); File > Print chosen during that read
   opens its box above the wait box, where it stays and keeps the keys
   while the read counts on, and Escape closes it; Ctrl+T during a read
   tiles the two series windows (the active window's red frame on the
   screen shrinks from the whole client to half of it); Alt+F4 during a
   hand-over's listing (the main window clicked first: over the study list
   it closes the list) and during a series read ends the program with
   status 0.

A phase that ended before its menu opened proves nothing (a fast machine):
it is said, not failed. Skipped (77) without dcmdump."""
import os
import re
import shutil
import subprocess
import sys
import time

import numpy as np

import scenario
import xscreen
from xscreen import Failure, poll

SKIPPED = 77
CHAIN_RECORDS = 12000
PATIENTS = 500
# The cut medium lists long enough after its first patient that File,
# opened there, is open well before the listing's box comes.
CUT_PATIENTS = 3000
# A read of this many images lasts several of its steps on a release build
# too, so that what the user opens meanwhile opens during the read.
SERIES, IMAGES = 5, 1500
# However slow the machine, a phase ends within this.
WORK_SECONDS = 120
CUT_BYTES = 8  # inside the last image record
MENU_SLACK = 1.0  # seconds the menu may add to a phase
# and this share of the phase's own time: on a loaded machine the same work
# took up to half as long again from one run to the next
LOAD_SLACK = 1.0
READ_ONLY_BOX = "qyvu-box: Study list: "
CLOSE_ALL_QUESTION = "Close every series window?"
GLYPH_ROWS = 16  # a study list glyph's height
STATUS_ROW = 10  # from the main window's bottom to the middle of its status bar
SETTLE_SECONDS = 3.0  # a box that takes Alt+F4 goes within this
BOX_CAPTION = "Study list"
NO_MENU_SECONDS = 1.0  # a menu clicked open shows its items well within this
MENU_TRIES = 3  # a click that came while the program still left a menu opens nothing
FINAL_COUNT = re.compile(r"\bIm \d+/%d\b" % IMAGES)
SECOND_PAGE = re.compile(r"\bIm 2/\d+")
COUNT = re.compile(r"\bIm \d+/(\d+)\b")
TILE_AT_COUNT = IMAGES // 5
LAST_IMAGE = re.compile(r"\bIm %d/%d\b" % (IMAGES, IMAGES))
MENU_SHOWN = "qyvu-menu: level 0 "
READ_STOPPED = "qyvu-status: The read of the series was stopped: "
PRINT_BOX = "Print"
# How long a box watches the read's wait box counting on under it (many
# counts of a read): longer only when the read ends first.
BOX_WATCH_SECONDS = 1.0
ACTIVE_FRAME_RED = (255, 0, 0)  # the active series window's frame
FRAME_RUN = 100  # red pixels in a line of the frame's edges
# Two windows tiled: the active one's frame takes about half the area it
# took maximised.
HALF_TILE_MIN, HALF_TILE_MAX = 0.35, 0.65


def media(work):
    """The media: the chain, the patients (whole, and with the DICOMDIR's
    last bytes cut off, which a listing tells in its read-only box at its
    end) and the series."""
    chain = scenario.big_medium(work, "menu_during_work-chain", "chain", CHAIN_RECORDS, "IMAGE")
    patients = scenario.big_medium(work, "menu_during_work-patients", "tree", PATIENTS, 1, 1, 1)
    cut = os.path.join(os.path.abspath(work), "menu_during_work-cut-medium")
    os.makedirs(cut, exist_ok=True)
    source = scenario.big_medium(work, "menu_during_work-cut-source", "tree", CUT_PATIENTS, 1, 1, 1)
    with open(os.path.join(source, "DICOMDIR"), "rb") as whole:
        data = whole.read()
    with open(os.path.join(cut, "DICOMDIR"), "wb") as out:
        out.write(data[:-CUT_BYTES])
    series = scenario.big_medium(work, "menu_during_work-series", "tree", 1, 1, SERIES, IMAGES,
                                 "files")
    return chain, patients, cut, series


def dcmtk_patients(folder):
    out = subprocess.run(["dcmdump", "-q", "+P", "0010,0020", os.path.join(folder, "DICOMDIR")],
                         capture_output=True, text=True, check=True).stdout
    return len(set(re.findall(r"\(0010,0020\) LO \[([^]]*)\]", out)))


class Watch:
    """The program's output as it comes, each line with the moment it was
    first seen; the session's own reads (menus, the bar) take theirs apart."""

    def __init__(self, s):
        self.tail = scenario.LogTail(s, 0)
        self.seen = []  # (time, line)

    def mark(self):
        """Where the next action's lines begin."""
        now = time.monotonic()
        self.seen.extend((now, line) for line in self.tail.lines())
        return len(self.seen)

    def find(self, accept, since):
        self.mark()
        return next(((t, line) for t, line in self.seen[since:] if accept(line)), None)

    def wait(self, what, accept, since, seconds=WORK_SECONDS):
        """The first line from `since` on that accept takes: (time seen, line)."""
        return poll(what, seconds, lambda: self.find(accept, since), 0.02)

    def mark_at(self, name, since):
        return self.wait("the mark %r" % name, lambda line: trace_is(line, name), since)


def trace_is(line, name):
    return line.startswith("qy-time ") and line.endswith(" " + name)


def unnamed_windows(s):
    """The program's visible windows with an empty name: menus, tips, the
    wait box (a desktop's frames, which carry no name, are not)."""
    x11 = xscreen.connection(s.display)
    return {w for w in x11.windows() if x11.named_by_client(w) and not x11.window_name(w)}


def list_shown(s):
    return xscreen.window_rect(s.display, xscreen.STUDY_LIST_TITLE) is not None


def open_file_menu(s):
    """File opened with the mouse (its items shown), left with one Escape."""
    s.open_menu("File")
    s.key("Escape")


def open_menu_before_box(s, watch, since, title):
    """The menu `title` opened with the mouse, unless the listing's box has
    come first (a fast machine): the main window is disabled under the box
    and the menu does not open. Its items, or None."""
    x, y, w, h = s.bar_title(title)
    for attempt in range(MENU_TRIES):
        s.mark()
        xscreen.click(s.display, x + w // 2, y + h // 2)
        try:
            return s.wait_level(0, NO_MENU_SECONDS)
        except Failure:
            if watch.find(lambda line: line.startswith(READ_ONLY_BOX), since):
                return None
    raise Failure("%s did not open in %d clicks" % (title, MENU_TRIES))


def open_file_menu_before_box(s, watch, since):
    """open_file_menu, unless the listing's box has come first. Whether it
    opened."""
    if open_menu_before_box(s, watch, since, "File") is None:
        return False
    s.key("Escape")
    return True


def leave_bar(s):
    """The second Escape: the bar the first one left selected lets go."""
    s.key("Escape")
    time.sleep(0.1)


def bound(reference):
    return reference * (1 + LOAD_SLACK) + MENU_SLACK


def check_row(what, took, reference, running, under="the menu bar"):
    """A phase with its menu (or box) against the same phase without it."""
    if not running:
        print("%s: the work ended before its menu opened (%.2f s): proves nothing here"
              % (what, took))
        return
    if took > bound(reference):
        raise Failure("%s: under %s it ended %.2f s after it began, %.2f s without"
                      % (what, under, took, reference))
    print("%s: ends by itself under %s in %.2f s (%.2f s without)"
          % (what, under, took, reference))


def click_status_bar(s):
    """The main window made the active one, as a user does: a click on its
    status bar's first pane (the study list lies over its middle)."""
    x, y, w, h = xscreen.window_rect(s.display, xscreen.MAIN_TITLE)
    xscreen.click(s.display, x + w // 4, y + h - STATUS_ROW)


def hand_over(s, medium):
    """A second start on the medium, which hands it over and ends."""
    return subprocess.Popen([s.program, medium], env=s.proc_env, stdout=subprocess.PIPE,
                            stderr=subprocess.STDOUT, text=True)


def handed(second):
    out, _ = second.communicate(timeout=scenario.EXIT_SECONDS)
    if second.returncode != 0 or "another instance is running" not in out:
        raise Failure("the second start: status %d, %r" % (second.returncode, out))


def hand_over_listing(s, watch, medium, menu_at=None, phase_end=None, alt_f4_at=None):
    """Hands a medium over whose listing ends with the read-only box; with
    menu_at, File is opened and left at that mark (and the bar left once
    the box is answered). Seconds from the second start to the box, which
    Return answers, and whether the phase (up to the mark phase_end, or
    the box) still ran when the menu opened."""
    since = watch.mark()
    began = time.monotonic()
    second = hand_over(s, medium)
    running = True
    if menu_at or alt_f4_at:
        watch.mark_at(menu_at or alt_f4_at, since)
        if alt_f4_at:
            click_status_bar(s)
            s.key("alt+F4")
            handed(second)
            return alt_f4_settled(s, watch, since), None
        running = open_file_menu_before_box(s, watch, since) and watch.find(
            lambda line: trace_is(line, phase_end) if phase_end
            else line.startswith(READ_ONLY_BOX), since) is None
    seen, _ = watch.wait("the read-only box", lambda line: line.startswith(READ_ONLY_BOX), since)
    handed(second)
    # The hand-over's command may have returned already: a listing that
    # ended under the menu bar tells its box from the bar's loop.
    s.key("Return")
    poll("the box answered by Return", scenario.STEP_SECONDS,
         lambda: xscreen.window_rect(s.display, BOX_CAPTION) is None, 0.05)
    watch.mark_at("patients listed", since)
    watch.mark_at("dde command run", since)
    return seen - began, running


def about_under_listing_box(s, watch, medium):
    """Help > About opened as a hand-over begins: the listing's box
    comes over About and takes Return, and then About has the keys again
    (not the study list About keeps disabled): Escape closes it. Whether
    About opened before the box."""
    since = watch.mark()
    second = hand_over(s, medium)
    watch.mark_at("dde command", since)
    box = lambda line: line.startswith(READ_ONLY_BOX)
    items = open_menu_before_box(s, watch, since, "Help")
    if items is not None:
        about = next(it for it in items if it.label.startswith("About"))
        xscreen.click(s.display, *about.centre())
        # The box may come between the menu and the click on its item.
        poll("the About box or the listing's box", scenario.STEP_SECONDS,
             lambda: xscreen.window_rect(s.display, "About") is not None
             or watch.find(box, since) is not None, 0.05)
    watch.wait("the read-only box", box, since)
    handed(second)
    poll("the box on the screen", scenario.STEP_SECONDS,
         lambda: xscreen.window_rect(s.display, BOX_CAPTION) is not None, 0.05)
    s.key("Return")
    poll("the box answered by Return", scenario.STEP_SECONDS,
         lambda: xscreen.window_rect(s.display, BOX_CAPTION) is None, 0.05)
    watch.mark_at("patients listed", since)
    opened = items is not None and xscreen.window_rect(s.display, "About") is not None
    if opened:
        s.key("Escape")
        poll("About closed by Escape after the box over it", scenario.STEP_SECONDS,
             lambda: xscreen.window_rect(s.display, "About") is None, 0.05)
        if not list_shown(s):
            raise Failure("the study list went with About")
    # The command that began the listing returns once About's loop, run
    # inside it, has ended; all it did at its end was done already.
    watch.mark_at("dde command run", since)
    return opened


def alt_f4_settled(s, watch, since):
    """Alt+F4 given during a listing: whether it came during the listing.
    On a fast machine the key may be taken in only after the listing's last
    step, when its box shows: the box takes it and closes, the program
    runs on, and the main window clicked again takes Alt+F4."""
    box = lambda line: line.startswith(READ_ONLY_BOX)
    poll("the program's end or the listing's box", scenario.EXIT_SECONDS,
         lambda: s.proc.poll() is not None or watch.find(box, since) is not None, 0.05)
    if watch.find(box, since) is None:
        return True
    try:
        poll("the box closed by Alt+F4", SETTLE_SECONDS,
             lambda: xscreen.window_rect(s.display, BOX_CAPTION) is None, 0.05)
    except Failure:
        s.key("Return")
    click_status_bar(s)
    s.key("alt+F4")
    return False


def series_rows(s):
    """The glyphs of the series not read yet in the study list, top down:
    (x, y) each."""
    area, x, top = s.list.lists()
    hits = np.all(area == np.array(xscreen.SERIES_ICON, dtype=np.uint8), axis=2)
    rows = list(np.nonzero(hits.any(axis=1))[0])
    found = []
    while rows:
        band = [r for r in rows if r < rows[0] + GLYPH_ROWS]
        rows = rows[len(band):]
        cols = np.nonzero(hits[band].any(axis=0))[0]
        found.append((x + int(cols[0]), top + int(np.mean(band))))
    return found


def open_series(s, watch, number, left=None, row=0):
    """The study list shown (Ctrl+L) and, once `left` series show as not
    read (a series read shows another glyph; by default the `number`th is
    the first of them), the `row`th of these opened; the watch's place
    before the double click."""
    if not list_shown(s):
        s.key("ctrl+l")
    s.list.wait_patient(scenario.START_SECONDS)
    if left is None:
        left = SERIES - number + 1
    rows = poll("%d series not read" % left, scenario.STEP_SECONDS,
                lambda: (lambda r: r if len(r) == left else None)(series_rows(s)), 0.05)
    since = watch.mark()
    x, y = rows[row]
    xscreen.click(s.display, x + xscreen.TEXT_AFTER_ICON, y, count=2)
    return since


def read_ended(s, watch, since, waiting):
    """Waits for all a series read does at its end: its mark, the study list
    gone, its wait box gone, the final count on the screen; meanwhile the X
    input focus must never lie on the wait box (the keys would go to it).
    When the last of them was seen."""
    x11 = xscreen.connection(s.display)
    ends = {}

    def probe():
        focus = x11.input_focus()
        if focus in waiting and x11.window_rect(focus) and focus in unnamed_windows(s):
            raise Failure("the X input focus lies on the read's wait box")
        now = time.monotonic()
        if "mark" not in ends:
            found = watch.find(lambda line: trace_is(line, "series images read"), since)
            if found:
                ends["mark"] = found[0]
        if "count" not in ends:
            found = watch.find(lambda line: line.startswith("qyvu-text: item ")
                               and FINAL_COUNT.search(line), since)
            if found:
                ends["count"] = found[0]
        if "gone" not in ends and not list_shown(s) and not waiting & unnamed_windows(s):
            ends["gone"] = now
        return len(ends) == 3
    poll("the read's end: its mark, the final count, the study list and wait box gone",
         WORK_SECONDS, probe, 0.02)
    return max(ends.values())


def series_read(s, watch, number, menu=False):
    """Opens series `number`; with menu, File is clicked right after the
    double click: it opens at the read's first pause, and the read's steps,
    its last one and all that follows run under the menu bar. Seconds from
    the double click to the read's end, from the read's mark to its end, and
    whether the menu opened before the read's mark."""
    before = unnamed_windows(s)
    since = open_series(s, watch, number)
    clicked = time.monotonic()
    if menu:
        open_file_menu(s)
    watch.mark_at("view first frame", since)
    ended = read_ended(s, watch, since, unnamed_windows(s) - before)
    mark, _ = watch.mark_at("series images read", since)
    if menu:
        leave_bar(s)
    return ended - clicked, ended - mark, menu and came_before(
        watch, since, lambda line: line.startswith(MENU_SHOWN), read_mark)


def read_mark(line):
    return trace_is(line, "series images read")


def reading(watch, since):
    """Whether the read begun at `since` has not reached its end yet."""
    return watch.find(read_mark, since) is None


def came_before(watch, since, first, then):
    """Whether the program wrote a line that first takes before any that
    then takes (its output's order, not when the lines were seen)."""
    watch.mark()
    for _, line in watch.seen[since:]:
        if then(line):
            return False
        if first(line):
            return True
    return False


def read_end_seen(s, watch, since):
    """When the read's final count was seen, or never (infinity)."""
    found = watch.find(lambda line: line.startswith("qyvu-text: item ")
                       and FINAL_COUNT.search(line), since)
    return found[0] if found else float("inf")


def no_menu_under_box(s):
    """File clicked while the box shows: no menu opens under the box, which
    keeps the keys."""
    s.mark()
    x, y, w, h = s.bar_title("File")
    xscreen.click(s.display, x + w // 2, y + h // 2)
    try:
        s.wait_level(0, NO_MENU_SECONDS)
    except Failure:
        return
    raise Failure("File opened under the read-only box")


def start(s, medium, menu, press_under_box=False):
    """Starts on the chain medium; with menu, File is opened as the main
    window shows and left with one Escape. Seconds from the start to the
    read-only box, which Return answers; whether the read still ran when
    the menu opened."""
    began = time.monotonic()
    s.start(medium)
    watch = Watch(s)
    running = True
    if menu:
        watch.mark_at("main frame shown", 0)
        open_file_menu(s)
        running = watch.find(lambda line: line.startswith(READ_ONLY_BOX), 0) is None
    seen, _ = watch.wait("the read-only box", lambda line: line.startswith(READ_ONLY_BOX), 0)
    if press_under_box:
        no_menu_under_box(s)
    since = watch.mark()
    s.key("Return")
    watch.mark_at("DICOMDIR opened", since)
    return watch, seen - began, running


def about_during_read(s, watch, number, whole):
    """Help > About during the read of series `number` (Help clicked right
    after the double click, as File in series_read): the read ends behind
    the box as it does without it, and Escape closes the box."""
    before = unnamed_windows(s)
    since = open_series(s, watch, number)
    clicked = time.monotonic()
    items = s.open_menu("Help")
    about = next(it for it in items if it.label.startswith("About"))
    xscreen.click(s.display, *about.centre())
    poll("the About box", scenario.STEP_SECONDS,
         lambda: xscreen.window_rect(s.display, "About") is not None, 0.05)
    waiting = unnamed_windows(s) - before
    running = time.monotonic() < read_end_seen(s, watch, since)
    took = read_ended(s, watch, since, waiting) - clicked
    check_row("a series read", took, whole, running, under="Help > About")
    s.key("Escape")
    poll("the About box closed by Escape", scenario.STEP_SECONDS,
         lambda: xscreen.window_rect(s.display, "About") is None, 0.05)


def close_all_during_read(s, watch, number):
    """File > Close All Series during the read of series `number`: its
    question takes Return and the study list comes back, rebuilt, every
    series in it closed; opened again, the series shows all its images."""
    since = open_series(s, watch, number)
    items = s.open_menu("File")  # at the read's first pause, as in series_read
    asked = watch.mark()
    xscreen.click(s.display, *s.item(items, "Close All Series").centre())
    watch.wait("the question", lambda line: CLOSE_ALL_QUESTION in line, asked,
               scenario.STEP_SECONDS)
    answered = watch.mark()
    s.key("Return")
    poll("the question gone", scenario.STEP_SECONDS,
         lambda: xscreen.window_rect(s.display, "Warning") is None, 0.05)
    watch.mark_at("patients listed", answered)
    watch.mark_at("series images read", since)
    # The answer stopped the read, which says so.
    during = watch.find(lambda line: line.startswith(READ_STOPPED), answered) is not None
    poll("the study list back", scenario.STEP_SECONDS, lambda: list_shown(s), 0.05)
    print("Close All Series during the read of series %d: its question took Return%s" % (
        number, "" if during else " (the read had ended: this proves nothing)"))
    before = unnamed_windows(s)
    again = open_series(s, watch, number, left=SERIES, row=number - 1)
    watch.mark_at("view first frame", again)
    print_during_read(s, watch, again, before)
    read_ended(s, watch, again, unnamed_windows(s) - before)
    s.key("End")
    watch.wait("the last image after End", lambda line: line.startswith("qyvu-text: item ")
               and LAST_IMAGE.search(line), again, scenario.STEP_SECONDS)
    print("Series %d opened again after Close All shows its %d images" % (number, IMAGES))


def print_during_read(s, watch, since, before):
    """File > Print during the read begun at `since`: its box has the keys
    and stays above the read's wait box (no unnamed window above it covers
    it) while the read counts on, and Escape closes it."""
    x11 = xscreen.connection(s.display)
    shown = set(x11.windows())
    items = s.open_menu("File")  # at the read's first pause, as in series_read
    xscreen.click(s.display, *s.item(items, "Print...").centre())
    box = poll("the Print box", scenario.STEP_SECONDS, lambda: next(
        (w for w in x11.windows() if w not in shown and x11.window_name(w) == PRINT_BOX), None),
        0.05)
    poll("the keys on the Print box", scenario.STEP_SECONDS, lambda: x11.input_focus() == box,
         0.02)
    rect = x11.window_rect(box)
    running = False
    watched = time.monotonic() + BOX_WATCH_SECONDS
    while time.monotonic() < watched:
        waiting = unnamed_windows(s) - before
        if not waiting or not reading(watch, since):
            break
        running = True
        stack = list(x11.windows())  # the root's children bottom up
        over = [w for w in stack[stack.index(box) + 1:] if w in waiting
                and overlaps(rect, x11.window_rect(w))]
        if over:
            raise Failure("the Print box lies under the read's wait box %s"
                          % (x11.window_rect(over[0]),))
        if x11.input_focus() != box:
            raise Failure("the Print box lost the keys to %#x" % x11.input_focus())
        time.sleep(0.02)
    s.key("Escape")
    poll("the Print box closed by Escape", scenario.STEP_SECONDS,
         lambda: box not in set(x11.windows()), 0.05)
    print("File > Print during a read: its box kept the keys above the wait box and Escape"
          " closed it%s" % ("" if running else " (the read had ended: this proves nothing)"))


def overlaps(a, b):
    return b is not None and a[0] < b[0] + b[2] and b[0] < a[0] + a[2] and \
        a[1] < b[1] + b[3] and b[1] < a[1] + a[3]


def longest_run(mask):
    """The longest run of True along a row of mask."""
    flat = np.pad(mask, ((0, 0), (0, 1))).ravel().astype(np.int8)
    edges = np.diff(np.concatenate(([0], flat)))
    starts, ends = np.nonzero(edges == 1)[0], np.nonzero(edges == -1)[0]
    return int((ends - starts).max()) if len(starts) else 0


def active_frame(s):
    """The active series window's red frame on the screen as (width,
    height): its longest red lines across and down (an inactive window's
    frame has but a thin red line inside, and no icon as long a run), or
    None."""
    shot = xscreen.screenshot(s.display)
    red = np.all(shot == np.array(ACTIVE_FRAME_RED, dtype=np.uint8), axis=2)
    frame = longest_run(red), longest_run(red.T)
    return frame if min(frame) >= FRAME_RUN else None


def read_count(line):
    """The number of images a text line counts ("Im n/N": N), or 0."""
    found = COUNT.search(line)
    return int(found.group(1)) if found else 0


def tile_during_read(s, watch, number):
    """Ctrl+T during the read of series `number`, read beside the one window
    open: the active window's frame, the whole client's while it was
    maximised, shrinks to a tile of about half of it."""
    whole = poll("the maximised window's frame", scenario.STEP_SECONDS,
                 lambda: active_frame(s), 0.05)
    before = unnamed_windows(s)
    # Since Close All only series 4 shows as read.
    since = open_series(s, watch, number, left=SERIES - 1, row=number - 1)
    # Pressed once the window counts a share of the series read, after
    # several of the wait box's counts: a wait box that took the keys
    # would have them by then.
    watch.wait("the count past %d" % TILE_AT_COUNT, lambda line: line.startswith(
        "qyvu-text: item ") and read_count(line) >= TILE_AT_COUNT, since)
    s.key("ctrl+t")
    running = reading(watch, since)

    def tiled():
        frame = active_frame(s)
        return frame if frame and frame[0] * frame[1] <= whole[0] * whole[1] * HALF_TILE_MAX \
            else None
    try:
        frame = poll("the two windows tiled", scenario.STEP_SECONDS, tiled, 0.02)
    except Failure:
        raise Failure("Ctrl+T during a read: the active window's frame stayed %s" % (whole,))
    if frame[0] * frame[1] < whole[0] * whole[1] * HALF_TILE_MIN:
        raise Failure("Ctrl+T: the active window's frame went from %s to %s" % (whole, frame))
    read_ended(s, watch, since, unnamed_windows(s) - before)
    print("Ctrl+T during the read of series %d tiled the two windows: the active frame %dx%d,"
          " %dx%d maximised%s" % ((number,) + frame + whole + (
              "" if running else " (the read had ended: this proves nothing)",)))


def keys_during_read(s, watch, number=SERIES):
    """PageDown at the first frame of the last series pages it, and Alt+F4
    after it ends the program with status 0, both during the read."""
    # Since Close All only the series read again show as read; the last
    # series is the last of the others.
    since = open_series(s, watch, number, left=SERIES - 2, row=SERIES - 3)
    watch.mark_at("view first frame", since)
    s.key("Next")
    watch.wait("the second image after PageDown",
               lambda line: line.startswith("qyvu-text: item ") and SECOND_PAGE.search(line),
               since, scenario.STEP_SECONDS)
    paged = reading(watch, since)
    s.key("alt+F4")
    s.ended()
    quit_reading = watch.find(lambda line: line.startswith(READ_STOPPED), since) is not None
    print("During the read of series %d PageDown paged it%s, and Alt+F4 ended the program with"
          " status 0%s" % (number, "" if paged else " (its read had ended: this proves nothing)",
                          "" if quit_reading else " (its read had ended: this proves nothing)"))


def body(s):
    chain, patients, cut, series = media(s.work)
    expected = dcmtk_patients(patients)
    if expected != PATIENTS:
        raise Failure("DCMTK reads %d patients in the medium, not %d" % (expected, PATIENTS))

    # The start's read without, then with File opened as the main window shows.
    watch, reference, _ = start(s, chain, menu=False, press_under_box=True)
    print("File clicked under the read-only box opened nothing, and the box took Return")
    references = {chain: hand_over_listing(s, watch, chain)[0],
                  cut: hand_over_listing(s, watch, cut)[0]}
    for phase, medium, mark, phase_end in (
            ("a hand-over's DICOMDIR read", chain, "dde command", "DICOMDIR read"),
            # The search answers no one: File clicked as it begins opens at
            # the listing's first pause.
            ("a hand-over's patient search", cut, "DICOMDIR read", None),
            ("a hand-over's listing", cut, "first patient listed", None)):
        took, running = hand_over_listing(s, watch, medium, menu_at=mark, phase_end=phase_end)
        if running and took > bound(references[medium]):
            # A machine loaded since the reference was taken: the same work
            # without the menu, again now, is the reference.
            references[medium] = max(references[medium], hand_over_listing(s, watch, medium)[0])
        check_row(phase, took, references[medium], running)
    if about_under_listing_box(s, watch, cut):
        print("the listing's box over About took Return, and then Escape closed About")
    else:
        print("the listing's box came before About opened: proves nothing here")
    during, _ = hand_over_listing(s, watch, cut, alt_f4_at="first patient listed")
    s.ended()
    print("Alt+F4 during a hand-over's listing ended the program with status 0%s"
          % ("" if during else " (the listing had ended: this proves nothing)"))

    watch, took, running = start(s, chain, menu=True)
    check_row("the DICOMDIR read of a start", took, reference, running)
    second = hand_over(s, series)
    s.list.wait_patient(scenario.START_SECONDS)
    handed(second)
    patient = s.list.wait_patient(scenario.START_SECONDS)
    xscreen.click(s.display, patient[0] + xscreen.TEXT_AFTER_ICON, patient[1])
    whole, end, _ = series_read(s, watch, 1)
    took, after_mark, running = series_read(s, watch, 2, menu=True)
    check_row("a series read", took, whole, running)
    check_row("a read's end", after_mark, end, running)
    about_during_read(s, watch, 3, whole)
    close_all_during_read(s, watch, 4)
    tile_during_read(s, watch, 3)
    keys_during_read(s, watch)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit("usage: menu_during_work.py PROGRAM WORK")
    if not shutil.which("dcmdump"):
        print("SKIP: dcmdump (DCMTK) is not installed")
        sys.exit(SKIPPED)
    os.environ["QY_TRACE_TIMES"] = "1"
    session = scenario.Session(sys.argv[1], sys.argv[2], "menu_during_work")
    session.media = scenario.media(sys.argv[2])
    session.closed = True  # each start below is ended by the body itself
    session.run(body)
