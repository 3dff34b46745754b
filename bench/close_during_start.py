#!/usr/bin/python3
"""Closes the main window while the start reads and lists a huge medium, N
times, and counts the closes that were lost (run by hand).

usage: QY_XVFB_WM="openbox --config-file /etc/xdg/openbox/rc.xml --sm-disable" \\
       tests/platform-x11/xvfb.sh 24 python3 bench/close_during_start.py PROGRAM WORK
           [--runs N] [--seed K] [--delays LOW HIGH] [--shape ...]

The medium (made once in WORK by tests/support/make_big_dicomdir.py, by
default "tree 2 1 1 1000000": 2,000,006 records) is past the editable size,
so a start that is let run ends in the box saying that it is opened read
only. Each run starts PROGRAM on it with fresh settings and, a random LOW to
HIGH s (--delays) after its main window shows, asks the main window to close
as a desktop's close button does (_NET_CLOSE_WINDOW to the window manager, or
the window's own WM_DELETE_WINDOW without one). A box that shows afterwards
is answered with Return. Each run is one of:

  ended      the program ended without a box
  answered   a box showed, was answered, and the program ended
  lost       the program was still running 20 s after the close (or after
             the box was answered): the close was lost
  late       the box was up before the close was asked (a close under the
             box, dropped by design; not counted)
"""
import argparse
import ctypes
import os
import random
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
sys.path.insert(0, os.path.join(ROOT, "tests", "scenarios"))
import scenario  # noqa: E402
import xscreen  # noqa: E402

END_SECONDS = 20
BOX_TRACE = "qyvu-box: "
CLIENT_MESSAGE = 33
SUBSTRUCTURE_MASKS = (1 << 19) | (1 << 20)  # SubstructureNotify | SubstructureRedirect
SOURCE_USER = 2  # _NET_CLOSE_WINDOW's source indication: a pager or the user


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                ("l", ctypes.c_long * 5), ("pad", ctypes.c_long * 16)]


def ask_close(display, title):
    """The desktop's close of the first visible window whose name holds title."""
    x = xscreen.connection(display)
    window = next(iter(x.windows(title)), None)
    if window is None:
        return False
    lib = xscreen._xlib
    lib.XInternAtom.restype, lib.XInternAtom.argtypes = ctypes.c_ulong, [ctypes.c_void_p,
                                                                        ctypes.c_char_p,
                                                                        ctypes.c_int]
    lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                               ctypes.c_void_p]
    event = ClientMessage()
    event.type, event.format, event.window = CLIENT_MESSAGE, 32, window
    event.message_type = lib.XInternAtom(x.dpy, b"_NET_CLOSE_WINDOW", 0)
    event.l[0], event.l[1] = 0, SOURCE_USER
    lib.XSendEvent(x.dpy, x.root, 0, SUBSTRUCTURE_MASKS, ctypes.byref(event))
    if os.environ.get("QY_XVFB_WM", "none") in ("", "none"):
        # No manager to ask: the request it would send the window.
        event.message_type = lib.XInternAtom(x.dpy, b"WM_PROTOCOLS", 0)
        event.l[0] = lib.XInternAtom(x.dpy, b"WM_DELETE_WINDOW", 0)
        event.l[1] = 0
        lib.XSendEvent(x.dpy, window, 0, 0, ctypes.byref(event))
    lib.XSync(x.dpy, 0)
    return True


def boxes(session):
    return [line for line in session._new_lines() if line.startswith(BOX_TRACE)]


def one_run(program, work, medium, delay):
    session = scenario.Session(program, work, "close")
    session.start(medium)
    try:
        xscreen.poll("the main window", scenario.START_SECONDS,
                     lambda: xscreen.window_rect(session.display, xscreen.MAIN_TITLE), 0.05)
        shown = time.monotonic()
        while time.monotonic() < shown + delay:
            if boxes(session):
                return "late (the box showed %.2f s after the main window)" % (
                    time.monotonic() - shown)
            time.sleep(0.02)
        if not ask_close(session.display, xscreen.MAIN_TITLE):
            return "late"
        end = time.monotonic() + END_SECONDS
        answered = False
        while time.monotonic() < end:
            if session.proc.poll() is not None:
                return "answered" if answered else "ended"
            if not answered and boxes(session):
                time.sleep(0.3)  # the box takes the keys
                xscreen.key(session.display, "Return")
                answered = True
                end = time.monotonic() + END_SECONDS
            time.sleep(0.05)
        return "lost"
    finally:
        session.kill()


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("program")
    parser.add_argument("work")
    parser.add_argument("--runs", type=int, default=8)
    parser.add_argument("--seed", type=int, default=1)
    parser.add_argument("--delays", type=float, nargs=2, default=(0.2, 3.0))
    parser.add_argument("--shape", nargs="+", default=["tree", "2", "1", "1", "1000000"])
    args = parser.parse_args()
    random.seed(args.seed)
    medium = scenario.big_medium(args.work, "close-during-start", *args.shape)
    counts = {}
    for run in range(args.runs):
        delay = random.uniform(*args.delays)
        outcome = one_run(args.program, args.work, medium, delay)
        kind = outcome.split(" ")[0]
        counts[kind] = counts.get(kind, 0) + 1
        print("run %d: close %.2f s after the main window showed: %s" % (run + 1, delay, outcome),
              flush=True)
    print(", ".join("%s %d" % kv for kv in sorted(counts.items())))
    return 1 if counts.get("lost") else 0


if __name__ == "__main__":
    sys.exit(main())
