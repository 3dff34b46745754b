"""Files of a listed series that go away and come back, the series opened
from the study list between (a disc pulled and put in again, a copy not
finished yet):

- two of its three files gone at the open: the box names them, the series
  shows the one left and says on the status line that it shows 1 of its 3;
  closed, the files put back and opened again, it reads them again: no
  word of images left out, and End shows the last image as DCMTK renders it;
- closed again and every file gone: its images, read before, fail in the
  viewer; the window goes with the box that says so, and the study list is
  shown again where the open left it: Return on its series, the files back,
  opens it;
- a medium whose every file is gone before its series is first opened: the
  box names them, and no empty window takes the study list's place.
"""
import os
import shutil
import subprocess
import sys
import time

import scenario
import xscreen
from refused_media import TimedSession, open_series, rendered, shows_first_image
from scenario import Failure, poll

GENERATOR = os.path.join(scenario.ROOT, "tests", "support", "make_hostile_media.py")
MEDIUM = "comeback"
FILES = ("I0", "I1", "I2")
QUIET_SECONDS = 1.5
STATUS = "qyvu-status: "
BOX = "qyvu-box: "
SHOWN_SHORT = STATUS + "The series shows 1 of its 3 images: the others could not be read."
UNREAD = "Error: No image of the series could be read, so its window was closed."


def take_away(path, names):
    for name in names:
        os.rename(os.path.join(path, name), os.path.join(path, name + ".away"))


def put_back(path, names):
    for name in names:
        os.rename(os.path.join(path, name + ".away"), os.path.join(path, name))


def answer_box(s, tail, accept, what, seconds=scenario.STEP_SECONDS):
    """Waits for a box whose trace line ("caption: text", from tail) accept
    takes, answers it with Return and waits for its window to go: the lines
    seen on the way."""
    said = []

    def told():
        said.extend(tail.lines())
        return next((line for line in said if line.startswith(BOX) and accept(line[len(BOX):])), None)
    try:
        poll(what, seconds, told, 0.05)
    except Failure:
        raise Failure("%s: the boxes told are %r" % (what, [line for line in said if line.startswith(BOX)]))
    caption = told()[len(BOX):].split(":", 1)[0]
    x11 = xscreen.connection(s.display)
    poll("the box on the screen", scenario.STEP_SECONDS,
         lambda: any(True for _ in x11.windows(caption)), 0.05)
    s.key("Return")
    poll("the box answered", scenario.STEP_SECONDS,
         lambda: not any(True for _ in x11.windows(caption)), 0.05)
    return said


def list_shown(s):
    return xscreen.window_rect(s.display, xscreen.STUDY_LIST_TITLE) is not None


def list_stays(s, what):
    """The study list is shown, and stays so for a while (nothing that comes
    late hides it)."""
    poll("the study list shown " + what, scenario.STEP_SECONDS, lambda: list_shown(s), 0.05)
    end = time.monotonic() + QUIET_SECONDS
    while time.monotonic() < end:
        if not list_shown(s):
            raise Failure("the study list gave way to a window %s" % what)
        time.sleep(0.05)


def reopen(s):
    """File > Study List, and Return on the series still chosen there."""
    s.choose("File", "Study List")
    poll("the study list", scenario.STEP_SECONDS, lambda: list_shown(s), 0.05)
    s.mark()
    s.key("Return")


def run_come_back(program, work, path):
    session = TimedSession(program, work, "files_come_back")
    session.start(path)

    def body(s):
        tail = scenario.LogTail(s)
        take_away(path, FILES[1:])
        open_series(s, 0)
        answer_box(s, tail, lambda text: all(path + "/" + n in text for n in FILES[1:]),
                   "the box naming the files gone")
        shows_first_image(s, path)
        poll("the series said short", scenario.STEP_SECONDS,
             lambda: SHOWN_SHORT in tail.lines() or None, 0.05)
        # Put back while closed: the reopen reads them again, without a word.
        s.choose("File", "Close Series")
        put_back(path, FILES[1:])
        tail = scenario.LogTail(s)
        reopen(s)
        shows_first_image(s, path)
        x11 = xscreen.connection(s.display)
        x11.move(*s.tile_centre())
        s.key("End")
        s.wait_tile(rendered(s, path, FILES[-1]), "the last image after End")
        said = [line for line in tail.lines() if line.startswith((BOX, STATUS + "The series shows"))]
        if said:
            raise Failure("the reopen told %r" % said)
        # Every file gone while closed: the images read before fail in the
        # viewer, and the user is back at the list, where Return opens the
        # series again once its files are back.
        s.choose("File", "Close Series")
        take_away(path, FILES)
        tail = scenario.LogTail(s)
        reopen(s)
        answer_box(s, tail, lambda text: text.startswith(UNREAD), "the box of a series unread")
        list_stays(s, "after the series unread")
        put_back(path, FILES)
        s.mark()
        s.key("Return")
        shows_first_image(s, path)

    session.run(body)


def run_gone_before(program, work, path):
    session = TimedSession(program, work, "files_come_back-gone")
    session.start(path)

    def body(s):
        tail = scenario.LogTail(s)
        s.list.wait_patient(scenario.START_SECONDS)
        take_away(path, FILES)
        open_series(s, 0)
        answer_box(s, tail, lambda text: all(path + "/" + n in text for n in FILES),
                   "the box naming the files gone")
        list_stays(s, "after a series of which nothing could be read")

    session.run(body)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: files_come_back.py PROGRAM WORK")
    program, work = sys.argv[1], os.path.abspath(sys.argv[2])
    media = os.path.join(work, "files_come_back")
    subprocess.run([sys.executable, GENERATOR, media, MEDIUM], check=True)
    made = os.path.join(media, MEDIUM)
    for case, run in (("back", run_come_back), ("gone", run_gone_before)):
        path = os.path.join(media, case)
        shutil.rmtree(path, ignore_errors=True)
        shutil.copytree(made, path)
        run(program, work, path)


if __name__ == "__main__":
    main()
