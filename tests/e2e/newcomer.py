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

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import xscreen  # noqa: E402
from xscreen import Failure, reference_rendering  # noqa: E402

LEVEL_TOLERANCE = 1
# Generous: the program under test is built with the sanitizers.
START_SECONDS, OPEN_SECONDS, EXIT_SECONDS = 90, 120, 60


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
    reference = reference_rendering(os.path.join(medium, "IM0001"), os.path.join(work, "reference.pgm"))
    log = open(os.path.join(work, "program.log"), "w")
    proc = subprocess.Popen([program, medium], env=env, stdout=log, stderr=subprocess.STDOUT)
    session = xscreen.StudyListSession(display)
    try:
        patient = session.wait_patient(START_SECONDS)
        session.open_first_series(patient, START_SECONDS)
        session.set_native_zoom(OPEN_SECONDS)
        print("first image at", session.wait_image(reference, LEVEL_TOLERANCE, OPEN_SECONDS, 0.25))
        session.close_main_window()
        status = proc.wait(timeout=EXIT_SECONDS)
        if status != 0:
            raise Failure("the program exited with status %d (log: %s)" % (status, log.name))
    except (Failure, subprocess.TimeoutExpired) as error:
        session.save_shot(os.path.join(work, "failure.png"))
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
