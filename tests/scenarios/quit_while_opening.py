#!/usr/bin/python3
"""File > Exit chosen while a series is still opening ends the program at once.

The CT series is opened from the study list, and at one moment of its open,
known from the program's own time marks (QY_TRACE_TIMES), File > Exit is
chosen with its keys (Alt+F, then X once the menu shows): as the series
window is made, as its document opens, as its first image is painted. Each
time the program must end within QUIT_SECONDS with status 0 and no
sanitizer's report (a quit during an open was seen to hide the window and
leave the process running for 15 s more).
"""
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import scenario  # noqa: E402

QUIT_SECONDS = 5
TIME_MARK = "qy-time "
# The open's marks at which Exit is chosen.
MOMENTS = ["series window made", "series document open", "view painted"]


def quit_at(moment):
    def body(s):
        patient = s.list.wait_patient(scenario.START_SECONDS)
        s.mark()
        s.list.open_first_series(patient, scenario.START_SECONDS)
        s.wait_trace(TIME_MARK, lambda rest: rest.split(" ", 1)[-1] == moment)
        s.mark()
        s.key("alt+f")
        items = s.wait_level(0)
        s.item(items, "Exit")  # the File menu's, whichever frame's it is
        s.key("x")
        s.ended(QUIT_SECONDS)
    return body


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: quit_while_opening.py PROGRAM WORK")
    os.environ["QY_TRACE_TIMES"] = "1"
    for k, moment in enumerate(MOMENTS):
        session = scenario.Session(sys.argv[1], sys.argv[2], "quit_while_opening%d" % k)
        session.media = scenario.media(sys.argv[2])
        session.start(os.path.join(session.media, "ct"))
        session.run(quit_at(moment))


if __name__ == "__main__":
    main()
