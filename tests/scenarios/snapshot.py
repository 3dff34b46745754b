#!/usr/bin/python3
"""A snapshot goes where the user asked and says so.

A user with fresh settings opens the CT series and clicks the Snapshot button:
with the dialog's settings untouched (whole screen, clipboard) OK puts the
picture on the clipboard and the status bar says so. Then the destination
File: in the
save dialog, with its filter left at Bitmap, names typed with an extension
of an offered format give that format (Pillow reads PNG and JPEG back, the
screen's size, and the file's first bytes are the format's own), a name
with another extension gets the filter's added; each time the status bar
names the file written. A bare name whose file with the filter's extension
is there is asked about, naming it: No keeps the file, Yes replaces it.
So is a name of another extension whose file with the filter's extension
after it is there (the dialog itself does not ask: the export does).
A FIFO under the name (as another user may leave one in a shared folder),
replaced on Yes, is refused at once with a box naming the file and why: no
wait for a reader, the program alive after it (and after the signals a
broken pipe or the file size limit raise) and the FIFO still a FIFO.
"""
import os
import signal
import stat
import sys

from PIL import Image

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from scenario import Failure, poll, xscreen  # noqa: E402

STATUS = "qyvu-status: "
ON_CLIPBOARD = "The snapshot is on the clipboard."
SAVED = "The snapshot was saved as %s."
DIALOG, SAVE_AS, QUALITY = "Snapshot", "Save As", "JPEG Quality"
SNAPSHOT = 38077  # its toolbar button
# The destination File's label in the dialog, from its top-left corner (its
# template's layout).
FILE_BUTTON = (279, 116)
# (the name typed, the file written, Pillow's format, the file's first bytes)
FILES = [
    ("snap.png", "snap.png", "PNG", b"\x89PNG"),
    ("snap.jpg", "snap.jpg", "JPEG", b"\xff\xd8\xff"),
    ("snap.tif", "snap.tif.bmp", "BMP", b"BM"),
]
# A bare name typed while a file of it with the filter's extension is there;
# a name of another extension, which gets the filter's after it.
REPLACED, OTHER_EXTENSION, KEPT = "noext", "noext.txt", b"kept"
ASKED = "%s: %%s already exists.|Do you want to replace it?" % SAVE_AS
REFUSED = "Warning: The snapshot file %s could not be written: it is not a regular file."
FIFO = "pipe"
YES, NO = ("Return",), ("Tab", "Return")  # the question's keys: Yes has the focus
# xdotool's names of the characters a typed path may hold.
KEY_NAMES = {"/": "slash", ".": "period", "-": "minus", "_": "shift+minus"}


def type_text(s, text):
    s.key(*[KEY_NAMES.get(c, c) for c in text])


def window_shown(s, title):
    return poll("the %r window" % title, scenario.STEP_SECONDS,
                lambda: xscreen.window_rect(s.display, title), 0.05)


def window_gone(s, title):
    poll("the %r window closed" % title, scenario.STEP_SECONDS,
         lambda: xscreen.window_rect(s.display, title) is None, 0.05)


def snapshot_dialog(s):
    s.click_button(SNAPSHOT)
    window_shown(s, DIALOG)


def save_as_dialog(s):
    """The snapshot's Save As box: the destination File, then OK."""
    snapshot_dialog(s)
    x, y, _, _ = xscreen.window_rect(s.display, DIALOG)
    xscreen.click(s.display, x + FILE_BUTTON[0], y + FILE_BUTTON[1])
    s.key("Return")  # OK
    window_gone(s, DIALOG)
    window_shown(s, SAVE_AS)


def body(s):
    folder = os.path.join(s.media, "ct")
    first = sorted(f for f in os.listdir(folder) if f.startswith("IM"))[0]
    s.open_series(scenario.render(os.path.join(folder, first),
                                  os.path.join(s.work, "snapshot.pgm")))
    snapshot_dialog(s)
    s.mark()
    s.key("Return")  # OK with the settings as they came
    window_gone(s, DIALOG)
    told = s.wait_trace(STATUS, lambda text: "snapshot" in text)
    print("default snapshot -> status %r" % told)
    if told != ON_CLIPBOARD:
        raise Failure("after a snapshot to the clipboard the status bar says %r" % told)

    out = os.path.join(s.work, "snapshot-files")
    os.makedirs(out, exist_ok=True)
    screen = xscreen.screenshot(s.display).shape
    for typed, written, kind, magic in FILES:
        path = os.path.join(out, written)
        if os.path.exists(path):
            os.remove(path)
        save_as_dialog(s)
        s.mark()
        type_text(s, os.path.join(out, typed))
        s.key("Return")
        if kind == "JPEG":  # the quality's slider, as it starts
            # Return once the dialog is up: a slow start would take it elsewhere.
            window_gone(s, SAVE_AS)
            window_shown(s, QUALITY)
            s.key("Return")
            window_gone(s, QUALITY)
        told = s.wait_trace(STATUS, lambda text: "snapshot" in text)
        with open(path, "rb") as f:
            head = f.read(len(magic))
        with Image.open(path) as image:
            got = (image.format, image.size)
        print("typed %-9s -> %s: %s %dx%d, starts %r; status %r"
              % (typed, written, got[0], got[1][0], got[1][1], head, told))
        if got != (kind, (screen[1], screen[0])) or head != magic:
            raise Failure("%s typed: %s holds %s %s, not %s of the screen" % (
                typed, written, got[0], got[1], kind))
        if told != SAVED % path:
            raise Failure("after saving %s the status bar says %r" % (path, told))

    # A bare name gets the filter's extension; a file of that name is not
    # replaced unasked: No keeps it (the dialog stays), Yes replaces it.
    path = os.path.join(out, REPLACED + ".bmp")
    with open(path, "wb") as f:
        f.write(KEPT)
    save_as_dialog(s)
    x11 = xscreen.connection(s.display)
    type_text(s, os.path.join(out, REPLACED))
    for answer in (NO, YES):
        s.mark()
        s.key("Return")
        poll("the question before %s is replaced" % path, scenario.STEP_SECONDS,
             lambda: len(list(x11.windows(SAVE_AS))) == 2, 0.05)
        s.key(*answer)
        if answer == NO:
            poll("the question answered", scenario.STEP_SECONDS,
                 lambda: len(list(x11.windows(SAVE_AS))) == 1, 0.05)
            still_kept(path)
    replaced_on_yes(s, path, REPLACED, "asked")

    # "noext.txt" becomes "noext.txt.bmp" after the dialog closed: the export
    # asks itself, naming that file; No brings the dialog back, Yes replaces.
    path = os.path.join(out, OTHER_EXTENSION + ".bmp")
    with open(path, "wb") as f:
        f.write(KEPT)
    save_as_dialog(s)
    for answer in (NO, YES):
        shown = set(x11.windows(SAVE_AS))
        type_text(s, os.path.join(out, OTHER_EXTENSION))
        s.mark()
        s.key("Return")
        told = s.wait_trace("qyvu-box: ")
        if told != ASKED % os.path.basename(path):
            raise Failure("typed %s with %s there, the box says %r"
                          % (OTHER_EXTENSION, os.path.basename(path), told))
        box = poll("the question before %s is replaced" % path, scenario.STEP_SECONDS,
                   lambda: set(x11.windows(SAVE_AS)) - shown, 0.05)
        s.key(*answer)
        if answer == NO:
            poll("the dialog back after No", scenario.STEP_SECONDS,
                 lambda: not set(x11.windows(SAVE_AS)) & box and set(x11.windows(SAVE_AS)), 0.05)
            still_kept(path)
    replaced_on_yes(s, path, OTHER_EXTENSION, "asked by the export")
    refused_fifo(s, out)


def refused_fifo(s, out):
    """Yes to replacing a FIFO: a box names it and why, nothing waits for a
    reader, and the program goes on (a snapshot to the clipboard after it)."""
    path = os.path.join(out, FIFO + ".bmp")
    if os.path.lexists(path):
        os.remove(path)
    os.mkfifo(path)
    save_as_dialog(s)
    type_text(s, os.path.join(out, FIFO))
    s.mark()
    s.key("Return")
    s.wait_trace("qyvu-box: ", lambda text: text == ASKED % os.path.basename(path))
    s.mark()
    s.key(*YES)
    told = s.wait_trace("qyvu-box: ", lambda text: text.startswith("Warning: "))
    print("a FIFO as %s: the box says %r" % (os.path.basename(path), told))
    if told != REFUSED % path:
        raise Failure("after Yes to replacing the FIFO %s the box says %r" % (path, told))
    window_shown(s, "Warning")
    s.key("Return")
    window_gone(s, "Warning")
    # A write to a pipe whose reader left, or past the file size limit, is a
    # failed write wherever in the program it happens: the signals it raises
    # end nothing.
    os.kill(s.proc.pid, signal.SIGPIPE)
    os.kill(s.proc.pid, signal.SIGXFSZ)
    if s.proc.poll() is not None:
        raise Failure("the program ended after refusing the FIFO (status %s)" % s.proc.returncode)
    if not stat.S_ISFIFO(os.stat(path).st_mode):
        raise Failure("%s is no longer a FIFO" % path)
    snapshot_dialog(s)
    s.mark()
    s.key("Return")
    window_gone(s, DIALOG)
    told = s.wait_trace(STATUS, lambda text: "snapshot" in text)
    if told != ON_CLIPBOARD:
        raise Failure("after the refused FIFO a snapshot to the clipboard says %r" % told)


def still_kept(path):
    """The file the user said No about holds what it held."""
    with open(path, "rb") as f:
        if f.read() != KEPT:
            raise Failure("%s was replaced although the user said No" % path)


def replaced_on_yes(s, path, typed, asked):
    """After Yes the dialog is gone, path holds the snapshot as BMP and the
    status bar names it."""
    window_gone(s, SAVE_AS)
    told = s.wait_trace(STATUS, lambda text: "snapshot" in text)
    with Image.open(path) as image:
        got = image.format
    print("typed %s with %s there: %s, kept on No, replaced on Yes (%s); status %r"
          % (typed, os.path.basename(path), asked, got, told))
    if got != "BMP" or told != SAVED % path:
        raise Failure("after Yes %s holds %s and the status bar says %r" % (path, got, told))


if __name__ == "__main__":
    scenario.main("snapshot", body)
