"""The program started on what it cannot show or read whole: a DICOMDIR cut
inside a record, one whose images have no series, a folder without a
DICOMDIR, an image given instead of a DICOMDIR, an empty DICOMDIR. Each start
tells the user once, in a box on the screen (its text read back through the
menu trace), lists what is sound, answers the box's Return and closes at
once when asked."""
import os
import re
import subprocess
import sys
import time

import scenario
from scenario import Failure, Session, poll, xscreen

GENERATOR = os.path.join(scenario.ROOT, "tests", "support", "make_hostile_media.py")
CLOSE_SECONDS = 5
BOX_CAPTION = "Study list"
QUIET_SECONDS = 1.5

# (the path given, relative to the media; the box's text with {path} for
# the folder or file it names and {byte} for a number; whether a patient is
# listed)
CASES = [
    ("dd-cut-record", "The DICOMDIR of {path} is damaged after byte {byte}: the records from there on "
                      "are not shown.", True),
    ("dd-no-series", "The DICOMDIR of {path} holds 4 records outside the patient, study and series "
                     "they belong to: they are not shown.", True),
    ("nodicomdir", "The DICOMDIR of {path} cannot be read: it does not exist.", False),
    ("nodicomdir/I1", "The file {path} cannot be opened: it is not a DICOMDIR.", False),
    ("emptydir", "The DICOMDIR of {path} cannot be read: the file is empty.", False),
]


class TimedSession(Session):
    """A session whose closing click must end the program within CLOSE_SECONDS."""

    def close(self):
        start = time.monotonic()
        super().close()
        if time.monotonic() - start > CLOSE_SECONDS:
            raise Failure("the close took %.1f s" % (time.monotonic() - start))


def run_case(program, work, media, given, text, listed):
    name = "refused_media-" + given.replace("/", "-")
    session = TimedSession(program, work, name)
    path = os.path.join(media, given)
    session.start(path)

    def body(s):
        told = s.wait_trace("qyvu-box: ", seconds=scenario.START_SECONDS)
        expected = BOX_CAPTION + ": " + text.format(path=path, byte="{byte}")
        pattern = re.escape(expected).replace(re.escape("{byte}"), r"\d+")
        if not re.fullmatch(pattern, told):
            raise Failure("the box says %r, not %r" % (told, expected))
        # The box is on the screen (a window of its caption): Return
        # answers it and its window goes.
        x11 = xscreen.connection(s.display)
        poll("the box on the screen", scenario.STEP_SECONDS,
             lambda: any(True for _ in x11.windows(BOX_CAPTION)), 0.05)
        s.key("Return")
        poll("the box answered", scenario.STEP_SECONDS,
             lambda: not any(True for _ in x11.windows(BOX_CAPTION)), 0.05)
        if listed:
            s.list.wait_patient(scenario.STEP_SECONDS)
        # Told once.
        time.sleep(QUIET_SECONDS)
        again = [line for line in s._new_lines() if line.startswith("qyvu-box: ")]
        if again:
            raise Failure("told again: %s" % again)

    session.run(body)


def main():
    if len(sys.argv) != 3:
        sys.exit("usage: refused_media.py PROGRAM WORK")
    program, work = sys.argv[1], os.path.abspath(sys.argv[2])
    media = os.path.join(work, "refused_media")
    subprocess.run([sys.executable, GENERATOR, media, "dd-cut-record", "dd-no-series", "nodicomdir",
                    "emptydir"], check=True)
    for given, text, listed in CASES:
        run_case(program, work, media, given, text, listed)


if __name__ == "__main__":
    main()
