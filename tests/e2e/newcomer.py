#!/usr/bin/python3
"""A newcomer's first run, seen from a second X connection.

usage: newcomer.py PROGRAM WORK   (under xvfb-run: DISPLAY names the server)

Writes a CT series with pydicom and indexes it with dcmmkdir, starts PROGRAM
on its folder and, through screenshots and XTest input only: waits for the
study list to show the patient, clicks the patient, double-clicks its series,
waits for the first image to appear at zoom 1 equal to DCMTK dcm2pnm's 8-bit
rendering in the file's window (within 1 level, the tile's corner texts
aside), then closes the main window with its close button and expects exit
status 0. Then runs PROGRAM without a display and with one naming no server:
one line on standard error and a non-zero status. Screenshots of a failure
are left in WORK.
"""
import os
import shutil
import subprocess
import sys
import time

import numpy as np
from PIL import Image

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import xscreen  # noqa: E402

STUDY_LIST_TITLE = "Selection Window"
MAIN_TITLE = "CD-ROM Viewer"
PATIENT_ICON = (0, 128, 128)  # the study list's patient glyph
SERIES_ICON = (0, 0, 128)  # the study list's series glyph
CAPTION_AND_TABS = 48  # pixels of the study-list window above its lists
TEXT_AFTER_ICON = 30  # from an icon's left edge to its row's text
LEVEL_TOLERANCE = 1
# Generous: the program under test is built with the sanitizers.
START_SECONDS, OPEN_SECONDS, EXIT_SECONDS = 90, int(os.environ.get("QY_E2E_OPEN_SECONDS", "120")), 60


class Failure(Exception):
    pass


def poll(what, seconds, probe, interval=0.1):
    end = time.monotonic() + seconds
    while time.monotonic() < end:
        got = probe()
        if got:
            return got
        time.sleep(interval)
    raise Failure("timed out after %d s waiting for %s" % (seconds, what))


def window_rect(display, title):
    """(x, y, width, height) of the first window whose name holds title, or None."""
    try:
        ids = xscreen.xdotool(display, "search", "--onlyvisible", "--name", title).split()
    except subprocess.CalledProcessError:
        return None
    if not ids:
        return None
    out = xscreen.xdotool(display, "getwindowgeometry", "--shell", ids[0])
    geometry = dict(line.split("=", 1) for line in out.split())
    return tuple(int(geometry[k]) for k in ("X", "Y", "WIDTH", "HEIGHT"))


def icon_row(screen, rect, colour):
    """Left edge and vertical centre of the topmost glyph of that colour in
    the lists of the study-list window, or None."""
    x, y, w, h = rect
    top = y + CAPTION_AND_TABS
    area = screen[top:y + h, x:x + w]
    hits = np.all(area == np.array(colour, dtype=np.uint8), axis=2)
    rows = np.nonzero(hits.any(axis=1))[0]
    if rows.size == 0:
        return None
    first = rows[0]
    band = rows[rows < first + 16]  # one glyph
    cols = np.nonzero(hits[band].any(axis=0))[0]
    return x + int(cols[0]), top + int(band.mean())


def reference_rendering(work, image_file):
    """dcm2pnm's 8-bit rendering of the file in its first VOI window."""
    out = os.path.join(work, "reference.pgm")
    subprocess.run(["dcm2pnm", "--use-window", "1", "--write-raw-pnm", image_file, out],
                   check=True, capture_output=True)
    return np.array(Image.open(out).convert("L"))


def corner_free_mask(shape):
    """The tile without the bands its corner texts may take."""
    h, w = shape
    mask = np.zeros(shape, dtype=bool)
    mask[h // 5:h - h // 5, :] = True
    mask[:, w // 3:w - w // 3] = True
    return mask


def run_without_server(program, medium, env, display):
    """(status, stderr lines) of a start with that DISPLAY (None: unset)."""
    env = dict(env)
    env.pop("DISPLAY", None)
    if display is not None:
        env["DISPLAY"] = display
    done = subprocess.run([program, medium], env=env, capture_output=True, text=True,
                          timeout=EXIT_SECONDS)
    lines = [line for line in done.stderr.splitlines() if line.startswith("qyvu:")]
    return done.returncode, lines


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    program, work = sys.argv[1], sys.argv[2]
    display = os.environ["DISPLAY"]
    os.makedirs(work, exist_ok=True)
    medium = os.path.join(work, "medium")
    if not os.path.exists(medium):
        subprocess.run([sys.executable, os.path.join(HERE, "make_ct_medium.py"), medium],
                       check=True, capture_output=True)
    # A newcomer: no settings of an earlier run.
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"),
               HOME=os.path.join(work, "home"))
    for folder in (env["XDG_CONFIG_HOME"], env["HOME"]):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)
    reference = reference_rendering(work, os.path.join(medium, "IM0001"))
    log = open(os.path.join(work, "program.log"), "w")
    proc = subprocess.Popen([program, medium], env=env, stdout=log, stderr=subprocess.STDOUT)
    shot = None
    try:
        study_list = poll("the study list window", START_SECONDS,
                          lambda: window_rect(display, STUDY_LIST_TITLE))

        def patient_shown():
            nonlocal shot
            shot = xscreen.screenshot(display)
            return icon_row(shot, study_list, PATIENT_ICON)

        px, py = poll("the patient in the study list", START_SECONDS, patient_shown)
        xscreen.click(display, px + TEXT_AFTER_ICON, py)
        sx, sy = poll("the series in the study list", START_SECONDS,
                      lambda: icon_row(xscreen.screenshot(display), study_list, SERIES_ICON))
        xscreen.click(display, sx + TEXT_AFTER_ICON, sy, count=2)
        mask = corner_free_mask(reference.shape)

        def image_shown():
            nonlocal shot
            shot = xscreen.screenshot(display)
            return xscreen.find_subimage(shot, reference, mask, LEVEL_TOLERANCE)

        found = poll("the first image equal to dcm2pnm's", OPEN_SECONDS, image_shown, 0.25)
        print("first image at", found[0])
        main_rect = poll("the main window", 5, lambda: window_rect(display, MAIN_TITLE))
        x, y, w, _ = main_rect
        xscreen.click(display, x + w - 12, y + 12)  # the caption's close button
        status = proc.wait(timeout=EXIT_SECONDS)
        if status != 0:
            raise Failure("the program exited with status %d (log: %s)" % (status, log.name))
    except (Failure, subprocess.TimeoutExpired) as error:
        if shot is not None:
            Image.fromarray(shot).save(os.path.join(work, "failure.png"))
        proc.kill()
        proc.wait()
        sys.exit("FAIL: %s; last screenshot %s" % (error, os.path.join(work, "failure.png")))
    for name, value in (("DISPLAY unset", None), ("DISPLAY naming no server", ":987")):
        status, lines = run_without_server(program, medium, env, value)
        if status == 0 or len(lines) != 1:
            sys.exit("FAIL: %s: status %d, %d 'qyvu:' lines %s" % (name, status, len(lines), lines))
    print("PASS")


if __name__ == "__main__":
    main()
