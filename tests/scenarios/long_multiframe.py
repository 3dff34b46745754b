#!/usr/bin/python3
"""One multi-frame file of more than 65,536 small frames: the window answers
while its frames are read. Opened from the study list, its first frame
shows; End then shows the last frame, Home the first again, and the close
box ends the program with status 0, each while frames are still being read
(the program's own count of decoded frames, from its trace, is short of the
file's when the answer comes) and each key before a tenth of the file's
frames more were decoded. On a machine so fast that the
read ends first, the case starts again on a file four times as long.
"""
import os
import re
import sys

import numpy as np

import make_media
import scenario
import xscreen
from xscreen import Failure, poll

FRAMES = (70000, 280000)
SIZE = 8
VALUES = 4096  # 12 bits stored
TILE_NUMBER = re.compile(r"^qyvu-text: item .*\bIm (\d+)/(\d+) +#(\d+)")
DECODED = "frame decoded"
# However slow the machine: a key waits behind one turn of results at most.
ANSWER_SECONDS = 60
# The share of the file's frames a key may find decoded before its answer:
# a turn of results is a few per cent of them even on a fast machine.
MOST_BEHIND_KEY = 0.1


def flat_frame(index):
    """Frame index flat at its own value (modulo the values stored)."""
    return np.full((SIZE, SIZE), index % VALUES, dtype=np.uint16)


def medium(work, frames):
    """One file of frames SIZE x SIZE frames and its DICOMDIR, made once."""
    folder = os.path.join(os.path.abspath(work), "long_multiframe-%d" % frames)
    done = os.path.join(folder, "made")
    if not os.path.exists(done):
        make_media.write_multiframe(folder, frames, SIZE, flat_frame)
        open(done, "w").close()
    return folder


class ReadEnded(Exception):
    pass


class Watch:
    """The log from a place on: the tile numbers shown and the frames
    decoded before each."""

    def __init__(self, s):
        self.tail = scenario.LogTail(s)
        self.decoded = 0

    def lines(self):
        for line in self.tail.lines():
            if line.startswith("qy-time ") and line.endswith(DECODED):
                self.decoded += 1
            yield line

    def wait_lines(self):
        """Reads what the log holds now."""
        for _ in self.lines():
            pass

    def wait(self, what, test):
        def probe():
            for line in self.lines():
                match = TILE_NUMBER.match(line)
                if match:
                    shown = tuple(int(v) for v in match.groups())
                    if test(shown):
                        return shown
            return None
        return poll(what, ANSWER_SECONDS, probe, 0.02)


def body(frames):
    def run(s):
        patient = s.list.wait_patient(scenario.START_SECONDS)
        watch = Watch(s)
        s.list.open_first_series(patient, scenario.STEP_SECONDS)
        first = watch.wait("the first frame", lambda shown: True)
        if first[0] != 1 or first[1] != frames:
            raise Failure("the open showed Im %d/%d #%d first, not Im 1/%d" % (first + (frames,)))
        s.tile = poll("the main window", scenario.STEP_SECONDS,
                      lambda: xscreen.window_rect(s.display, xscreen.MAIN_TITLE))
        s.move_to_tile()
        for key, test, what in (("End", lambda n: n[0] > 1, "a later frame"),
                                ("Home", lambda n: n[0] == 1, "the first frame")):
            watch.wait_lines()
            pressed = watch.decoded
            s.key(key)
            shown = watch.wait("%s after %s" % (what, key), test)
            if watch.decoded >= frames:
                raise ReadEnded()
            # Counted, not timed: a key waits for one turn of results, never
            # for a good part of the file.
            if watch.decoded - pressed > frames * MOST_BEHIND_KEY:
                raise Failure("%s answered only after %d more frames were decoded (of %d)"
                              % (key, watch.decoded - pressed, frames))
            print("%s during the read: Im %d/%d #%d, %d frames decoded meanwhile, %d of %d in all"
                  % ((key,) + shown + (watch.decoded - pressed, watch.decoded, frames)))
        s.close()
        with open(s.log_path, "rb") as log:
            decoded = log.read().decode("utf-8", "replace").count(DECODED)
        if decoded >= frames:
            raise ReadEnded()
        print("the close box ended the program with %d of %d frames decoded" % (decoded, frames))
    return run


if __name__ == "__main__":
    os.environ["QY_TRACE_TIMES"] = "1"
    if len(sys.argv) != 3:
        sys.exit("usage: long_multiframe.py PROGRAM WORK")
    for attempt, frames in enumerate(FRAMES):
        session = scenario.Session(sys.argv[1], sys.argv[2], "long_multiframe-%d" % frames)
        session.start(medium(sys.argv[2], frames))
        try:
            session.run(body(frames))
            break
        except ReadEnded:
            session.kill()
            if attempt + 1 == len(FRAMES):
                sys.exit("FAIL: the read of %d frames ended before the keys were answered" % frames)
            print("the read of %d frames ended before the keys were answered: once more on %d"
                  % (frames, FRAMES[attempt + 1]))
