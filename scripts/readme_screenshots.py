#!/usr/bin/python3
"""Takes the README's pictures of the running program: the study list after
a start on a small CT medium, and a series window with its first image.

usage: xvfb-run -s "-screen 0 1280x1024x24" scripts/readme_screenshots.py PROGRAM OUTDIR

Uses the scenario suite's media and driver (tests/scenarios); writes
OUTDIR/study-list.png and OUTDIR/series-window.png at half size."""
import os
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "scenarios"))
import scenario  # noqa: E402
import xscreen  # noqa: E402
from PIL import Image  # noqa: E402

SCALE = 2  # the pictures are stored at half the screen's size


def save(session, path):
    full = path + ".full.png"
    session.list.save_shot(full)
    picture = Image.open(full)
    picture.resize((picture.width // SCALE, picture.height // SCALE), Image.LANCZOS).save(
        path, optimize=True)
    os.remove(full)


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, out = sys.argv[1], os.path.abspath(sys.argv[2])
    work = os.path.join("/tmp", "qyvu-readme-shots")
    os.makedirs(out, exist_ok=True)
    session = scenario.Session(program, work, "readme")
    session.media = scenario.media(work)
    session.start(os.path.join(session.media, "ct"))

    def body(s):
        patient = s.list.wait_patient(scenario.START_SECONDS)
        # The patient chosen (the splash goes at the first click): its studies show.
        xscreen.click(s.display, patient[0] + xscreen.TEXT_AFTER_ICON, patient[1])
        xscreen.poll("the series in the study list", scenario.START_SECONDS,
                     lambda: s.list.glyph(xscreen.SERIES_ICON), 0.05)
        save(s, os.path.join(out, "study-list.png"))
        path = os.path.join(s.media, "ct", "IM0001")
        s.open_series(scenario.render(path, os.path.join(work, "first.pgm")))
        save(s, os.path.join(out, "series-window.png"))

    session.run(body)


if __name__ == "__main__":
    main()
