#!/usr/bin/python3
"""The status bar tells the truth about the keyboard and the menus.

The program started (Caps Lock on) on a folder without a DICOMDIR shows its
box at once: while the box is up the CAP, NUM and SCRL panes light as the
keyboard's lock indicators on the X server say, Num Lock pressed (XTest)
while the box is up included; after the box Caps Lock and Num Lock pressed
put their panes out, and Scroll Lock pressed (which lights no indicator of
the server's) leaves its pane dark; the server's Scroll Lock indicator set
on and off by another client lights the pane and puts it out with no input
of the program's (the panes' texts as the bar draws them, read from the
trace). A menu item's prompt shows while the pointer is on the item;
when the menu closes (Escape, or a click beside it) the bar says "Ready"
again.
"""
import os
import ctypes
import sys
import time

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402
from scenario import Failure, poll, xscreen  # noqa: E402

PANE = "qyvu-pane: "
BOX_PREFIX = "qyvu-box: "
STATUS = "qyvu-status: "
LOCKS = ("CAP", "NUM", "SCRL")
IDLE = "Ready"
ITEM, PROMPT = "Scan Media for DICOMDIR", "Look for DICOMDIR files on removable media"
BOX = "Study list: The DICOMDIR of {path} cannot be read: it does not exist."
QUIET_SECONDS = 0.5


def server_locks(display):
    """The lock indicators the X server shows on (XKB's named indicators)."""
    x11 = xscreen.connection(display)
    xlib = xscreen._xlib
    xlib.XInternAtom.restype = ctypes.c_ulong
    xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
    xlib.XkbGetNamedIndicator.argtypes = [ctypes.c_void_p, ctypes.c_ulong,
                                          ctypes.POINTER(ctypes.c_int),
                                          ctypes.POINTER(ctypes.c_int), ctypes.c_void_p,
                                          ctypes.c_void_p]
    on = {}
    for name, key in (("Caps Lock", "CAP"), ("Num Lock", "NUM"), ("Scroll Lock", "SCRL")):
        index, state = ctypes.c_int(-1), ctypes.c_int(0)
        atom = xlib.XInternAtom(x11.dpy, name.encode(), 0)
        found = xlib.XkbGetNamedIndicator(x11.dpy, atom, ctypes.byref(index),
                                          ctypes.byref(state), None, None)
        on[key] = bool(found and state.value)
    return on


def set_indicator(display, name, on):
    """Sets a named indicator of the server's keyboard as another client
    does (XKB's XkbSetNamedIndicator, what xset led uses)."""
    x11 = xscreen.connection(display)
    xlib = xscreen._xlib
    xlib.XkbSetNamedIndicator.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int,
                                          ctypes.c_int, ctypes.c_int, ctypes.c_void_p]
    atom = xlib.XInternAtom(x11.dpy, name.encode(), 0)
    if not xlib.XkbSetNamedIndicator(x11.dpy, atom, 1, int(on), 0, None):
        raise Failure("the server has no indicator %r" % name)
    xlib.XSync(x11.dpy, 0)


class Panes:
    """The indicator panes' texts as the bar last drew them."""

    def __init__(self, s):
        self.s, self.texts, self.box = s, {}, None

    def read(self):
        for line in self.s._new_lines():
            if line.startswith(BOX_PREFIX):
                self.box = line[len(BOX_PREFIX):]
            elif line.startswith(PANE):
                index, _, text = line[len(PANE):].partition(" ")
                self.texts[int(index)] = text
            elif line.startswith(STATUS):
                self.s.statuses.append(line[len(STATUS):])
        return {text for text in self.texts.values() if text in LOCKS}

    def wait(self, lit, what):
        poll(what, scenario.STEP_SECONDS, lambda: self.read() == lit, 0.05)


def body(s):
    s.statuses = []
    panes = Panes(s)
    # The box at the start, before any idle moment of the program.
    poll("the start-up box", scenario.START_SECONDS,
         lambda: panes.read() is not None and panes.box, 0.05)
    told = panes.box
    expected = BOX.format(path=s.folder)
    if told != expected:
        raise Failure("the start-up box says %r, not %r" % (told, expected))
    # Caps Lock was on before the start; Num Lock is pressed while the box
    # is up; after the box both are put out.
    for when, key in (("start-up box up", None), ("box up", "Num_Lock"), ("after the box", None),
                      ("after the box", "Caps_Lock"), ("after the box", "Num_Lock")):
        if key:
            s.key(key)
        elif when == "after the box":
            s.key("Return")
        server = server_locks(s.display)
        want = {k for k, v in server.items() if v}
        try:
            panes.wait(want, "the panes lit as the keyboard's locks %s" % sorted(want))
        finally:
            print("%-15s %-9s: the server's locks on %s, the panes lit %s"
                  % (when, key or "", sorted(want), sorted(panes.read())))
    if want:
        raise Failure("the locks still on: %s" % sorted(want))
    # Scroll Lock drives no indicator of the server's keymap; pressed alone
    # (a change of another lock puts every pane right) its pane stays dark:
    # a quiet moment shows what the bar's next idle update draws.
    s.key("Scroll_Lock")
    time.sleep(QUIET_SECONDS)
    lit, server = panes.read(), server_locks(s.display)
    print("after Scroll Lock: the server's locks on %s, the panes lit %s"
          % (sorted(k for k, v in server.items() if v), sorted(lit)))
    if lit != {k for k, v in server.items() if v}:
        raise Failure("after Scroll Lock the panes lit %s" % sorted(lit))
    # Another client lights the server's Scroll Lock indicator and puts it
    # out again (as `xset led named "Scroll Lock"` does): the pane follows
    # with no input of ours.
    for on in (True, False):
        set_indicator(s.display, "Scroll Lock", on)
        want = {"SCRL"} if on else set()
        panes.wait(want, "the panes lit as the server's indicators %s" % sorted(want))
        print("the server's Scroll Lock indicator set %s by another client: the panes lit %s"
              % ("on" if on else "off", sorted(panes.read())))
    # A menu's prompt goes with the menu.
    for close in ("Escape", "click beside"):
        items = s.open_menu("File")
        it = s.item(items, ITEM)
        s.statuses = []
        xscreen.connection(s.display).move(*it.centre())
        poll("the item's prompt", scenario.STEP_SECONDS,
             lambda: panes.read() is not None and PROMPT in s.statuses, 0.05)
        shown = len(s.statuses)
        if close == "Escape":
            s.close_menus()
        else:
            x, y, w, h = it.x, it.y, it.w, it.h
            xscreen.click(s.display, x + w + 200, y + 200)

        def idle():
            panes.read()
            return IDLE in s.statuses[shown:]

        # The close is handled when the program gets to it; then the bar
        # says "Ready" and the item's prompt does not come back. The pointer,
        # left where the item was, may rest on a toolbar button, whose own
        # prompt may follow as the program's hover.
        poll("the bar idle after the menu closed by %s" % close, scenario.STEP_SECONDS, idle,
             0.05)
        time.sleep(QUIET_SECONDS)
        panes.read()
        since = s.statuses[shown + s.statuses[shown:].index(IDLE):]
        print("prompt %r, menu closed by %s: the bar says %s" % (PROMPT, close, " then ".join(
            repr(text) for text in since)))
        if PROMPT in since:
            raise Failure("after the menu closed by %s the bar said %r again" % (close, PROMPT))


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: status_bar.py PROGRAM WORK")
    session = scenario.Session(sys.argv[1], sys.argv[2], "status_bar")
    session.folder = os.path.join(session.work, "status_bar-nodicomdir")
    os.makedirs(session.folder, exist_ok=True)
    xscreen.key(session.display, "Caps_Lock")  # on before the program starts
    session.start(session.folder)
    session.run(body)


if __name__ == "__main__":
    main()
