#!/usr/bin/python3
"""One instance per user and display: a start hands its path over to the
instance on its own display only.

With one runtime folder (one user) and two X servers (this scenario's and a
second Xvfb it starts): the program runs on the shell medium on the first
display; a start on the second display on the CT medium, without a runtime
folder and with a home folder of another user (no folder of its own for the
socket), says in a box that every start runs on its own, and must come up
there with its own study list showing the CT patient, and leave the first
instance's list as it was; a start on the first display on the CT medium
must end at once with status 0, handing its path over: the first instance's
study list then changes. Both instances close with status 0."""
import os
import subprocess
import time

import numpy as np

import scenario
import xscreen
from xscreen import Failure, poll

SECOND_SCREEN = "1280x1024x24"
OWN_START = 3.0  # seconds a start that does not hand over keeps running at least
HANDED_OVER = 20  # seconds a handing start has to end
BOX_CAPTION = "Study list"
NO_PRIVATE_FOLDER = "no folder of yours alone could be had"
OTHER_USER = 65534  # the tests run as root, who can give a folder away


def second_display():
    """A second Xvfb on a free display: (process, display name)."""
    read, write = os.pipe()
    server = subprocess.Popen(["Xvfb", "-displayfd", str(write), "-screen", "0", SECOND_SCREEN,
                               "-nolisten", "tcp"], pass_fds=(write,),
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(write)
    with os.fdopen(read) as pipe:
        number = pipe.readline().strip()
    if not number:
        server.kill()
        raise Failure("the second Xvfb told no display")
    return server, ":" + number


def lists_now(study_list):
    area, _, _ = study_list.lists()
    return area.copy()


def body(s):
    shell_rows = s.list.wait_patient(scenario.START_SECONDS)
    time.sleep(0.5)
    before = lists_now(s.list)
    env = dict(s.proc_env)
    ct = os.path.join(s.media, "ct")
    server, display = second_display()
    other = None
    try:
        # Another display: its own instance there. It runs without a runtime
        # folder, and the home folder it would keep the socket under is
        # another user's: it says in a box that every start runs on its own.
        home = os.path.join(s.work, "hand_over-foreign-home")
        os.makedirs(home, exist_ok=True)
        os.chown(home, OTHER_USER, OTHER_USER)
        other_env = dict(env, DISPLAY=display, HOME=home)
        other_env.pop("XDG_RUNTIME_DIR", None)
        log_path = os.path.join(s.work, "hand_over-second.log")
        log = open(log_path, "w")
        other = subprocess.Popen([s.program, ct], env=other_env, stdout=log,
                                 stderr=subprocess.STDOUT)
        x11 = xscreen.connection(display)
        poll("the box that the single instance is off", scenario.START_SECONDS,
             lambda: any(True for _ in x11.windows(BOX_CAPTION)), 0.05)
        with open(log_path) as said:
            text = said.read()
        if NO_PRIVATE_FOLDER not in text:
            raise Failure("the box's start did not say why: %r" % text)
        print("a start whose home folder is another user's says so in a box")
        xscreen.key(display, "Return")
        there = xscreen.StudyListSession(display)
        there.wait_patient(scenario.START_SECONDS)
        time.sleep(OWN_START)
        if other.poll() is not None:
            raise Failure("the start on %s ended (status %d)" % (display, other.returncode))
        if not np.array_equal(lists_now(s.list), before):
            raise Failure("the first instance's study list changed")
        print("a start on %s runs on its own display; the first's list unchanged" % display)
        there.close_main_window()
        status = other.wait(timeout=scenario.EXIT_SECONDS)
        if status != 0:
            raise Failure("the instance on %s exited with status %d" % (display, status))

        # This display: handed over.
        started = time.monotonic()
        status = subprocess.run([s.program, ct], env=env, capture_output=True,
                                timeout=HANDED_OVER).returncode
        if status != 0:
            raise Failure("the start handing over exited with status %d" % status)
        print("a start on %s handed over and ended in %.1f s" % (s.display,
                                                                  time.monotonic() - started))
        poll("the first instance's study list to change", scenario.STEP_SECONDS,
             lambda: not np.array_equal(lists_now(s.list), before), 0.1)
        print("the first instance lists the path handed over (the shell patient was at %s)"
              % (shell_rows,))
    finally:
        if other and other.poll() is None:
            other.kill()
            other.wait()
        if display in xscreen._connections:  # closed first: Xlib ends a process whose server goes
            xscreen._connections.pop(display).close()
        server.kill()
        server.wait()


if __name__ == "__main__":
    scenario.main("hand_over", body, medium="shell")
