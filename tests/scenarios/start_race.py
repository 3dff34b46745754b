#!/usr/bin/python3
"""Starts that race one another keep one instance: a second start while the
first is still starting (as it begins, once it is up) waits for it and hands
its path over, whichever of the two comes up (one that comes while the first
reads its medium is told at once that it is still reading);
neither becomes a second instance, the one that came up keeps taking later
starts, and a start that has to wait says so within a second. Rounds:
QY_RACE_ROUNDS (default 6), the second start's delays spread over the
first's start-up. Last, a start while the first shows a box at start-up
is answered at once (its path waits there), and the first opens that path
once the box is answered."""
import os
import subprocess
import sys
import time

import scenario
import xscreen
from xscreen import Failure, poll

GENERATOR = os.path.join(scenario.ROOT, "tests", "support", "make_hostile_media.py")
BOX_CAPTION = "Study list"

HANDED_OVER = 30  # seconds a handing start has to end once the other is up
SAID = "qyvu: another instance is"
WAITS = "qyvu: another instance is starting on this display; this start waits for it"
WAITED = 2.0  # seconds after which a start surely waited, and must have said so
DELAYS = (0.0, 0.05, 0.2, 0.5, 1.0, 2.0)
# A start that found the first's window (it is published as soon as it
# exists) is told at once that its path waits there while the first is still
# starting or shows a box.
HANDED = "it was handed"
BUSY = "another instance is running but busy"
# A start whose answer did not come in time (a box left up) says what
# becomes of its path.
NOT_ANSWERED = "has not answered yet; it takes up %s when it is free"
# and one whose instance has ended meanwhile, that it was not taken.
NOT_TAKEN = "did not take %s: it did not answer"
# The program's own step times (on standard error under this switch).
TIMES, TIME_LINE = "QY_TRACE_TIMES", "qy-time "
SETTINGS_READ, HANDED_TIME = "settings read", "handed over"
# Seconds from the spawn: the start's own half-second word after its
# request was taken, and its own start under the sanitizers on a busy machine.
ANSWERED = 3.0


def started(s, args, name):
    log = open(os.path.join(s.work, "start_race-%s.log" % name), "w+")
    return subprocess.Popen([s.program] + args, env=dict(s.proc_env, **{TIMES: "1"}), stdout=log,
                            stderr=subprocess.STDOUT), log


def silent_wait(text, took):
    """How long a start that ended waited on the other: until its hand-over,
    from its start (the first stage) or its settings read (the workstation's
    own start-up before is no wait), else all it took."""
    times = {}
    for line in text.splitlines():
        if line.startswith(TIME_LINE):
            ms, _, what = line[len(TIME_LINE):].partition(" ")
            times.setdefault(what, float(ms) / 1000)
    if HANDED_TIME not in times:
        return took
    return times[HANDED_TIME] - times.get(SETTINGS_READ, 0.0)


def said(log):
    """What a start wrote so far, read through a file of its own: a seek on
    the start's own file would move the offset the start writes at, and its
    next line would overwrite the first."""
    with open(log.name, encoding="utf-8", errors="replace") as text:
        return text.read()


def round_of(s, delay, ct, shell):
    """One round; the seconds until the start that handed over first said
    something (that it waits, or where its path went)."""
    first, first_log = started(s, [shell], "first")
    time.sleep(delay)
    begun = time.monotonic()
    second, second_log = started(s, [ct], "second")
    starts = ((first, first_log), (second, second_log))
    try:
        told = {}

        def one_ended():
            for p, log in starts:
                if p not in told and SAID in said(log):
                    told[p] = time.monotonic() - begun
            return next((p for p, _ in starts if p.poll() is not None), None)

        ended = poll("one of the two starts to end", scenario.START_SECONDS + HANDED_OVER,
                     one_ended, 0.01)
        took = time.monotonic() - begun
        running = second if ended is first else first
        ended_log = first_log if ended is first else second_log
        text = said(ended_log)
        if ended.returncode != 0 or SAID not in text:
            raise Failure("a start ended with status %d saying %r" % (ended.returncode, text))
        waited = silent_wait(text, took)
        if waited > WAITED and WAITS not in text and BUSY not in text:
            raise Failure("a start waited %.1f s without a word: %r" % (waited, text))
        s.list.wait_patient(scenario.START_SECONDS)
        time.sleep(0.5)
        if running.poll() is not None:
            raise Failure("both starts ended")
        # The instance that came up keeps the hand-over.
        later = subprocess.run([s.program, ct], env=s.proc_env, capture_output=True, text=True,
                               timeout=HANDED_OVER)
        if later.returncode != 0 or SAID not in later.stdout:
            raise Failure("a later start was not handed over: status %d, %r" %
                          (later.returncode, later.stdout + later.stderr))
        s.list.close_main_window()
        status = running.wait(timeout=scenario.EXIT_SECONDS)
        if status != 0:
            raise Failure("the instance exited with status %d" % status)
        return told.get(ended, took)
    finally:
        for p, log in starts:
            if p.poll() is None:
                p.kill()
                p.wait()
            log.close()


def behind_a_box(s, ct, then="answered"):
    """A start while the first instance waits on its start-up box; the
    seconds until it was answered (told its path waits there). Then the box
    is answered at once; or "left" up until the start has given up waiting
    for its answer: it must have said what becomes of its path, which the
    first opens once the box is answered; or the first is "killed" while the
    start waits: the start must say its path was not taken."""
    media = os.path.join(s.work, "start_race-media")
    subprocess.run([sys.executable, GENERATOR, media, "nodicomdir"], check=True,
                   stdout=subprocess.DEVNULL)
    first, first_log = started(s, [os.path.join(media, "nodicomdir")], "boxed")
    second = second_log = None
    try:
        x11 = xscreen.connection(s.display)
        poll("the start-up box", scenario.START_SECONDS,
             lambda: any(True for _ in x11.windows(BOX_CAPTION)), 0.05)
        begun = time.monotonic()
        second, second_log = started(s, [ct], "behind-box")
        poll("the start's answer", scenario.STEP_SECONDS, lambda: HANDED in said(second_log),
             0.01)
        told = time.monotonic() - begun
        if told > ANSWERED:
            raise Failure("the start behind the box was answered after %.1f s" % told)
        if second.poll() is not None and "opens" in said(second_log):
            raise Failure("the path was opened while the box was up: %r" % said(second_log))
        if then == "killed":
            first.kill()
            first.wait()
            ended = second.wait(timeout=HANDED_OVER)
            if ended != 0 or NOT_TAKEN % os.path.realpath(ct) not in said(second_log):
                raise Failure("the start whose instance was killed ended with status %d saying %r"
                              % (ended, said(second_log)))
            return told
        if then == "left":
            told_later = NOT_ANSWERED % os.path.realpath(ct)
            if second.wait(timeout=HANDED_OVER) != 0 or told_later not in said(second_log):
                raise Failure("the start left behind the box ended with status %s saying %r"
                              % (second.returncode, said(second_log)))
            s.key("Return")
        else:
            s.key("Return")
            if second.wait(timeout=HANDED_OVER) != 0 or "opens" not in said(second_log):
                raise Failure("the start behind the box was not handed over: %r"
                              % said(second_log))
        # The path handed over is what the first instance lists now.
        s.list.wait_patient(scenario.START_SECONDS)
        s.list.close_main_window()
        if first.wait(timeout=scenario.EXIT_SECONDS) != 0:
            raise Failure("the instance behind the box exited with status %d" % first.returncode)
        return told
    finally:
        for p, log in ((first, first_log), (second, second_log)):
            if p and p.poll() is None:
                p.kill()
                p.wait()
            if log:
                log.close()


def body(s):
    s.list.wait_patient(scenario.START_SECONDS)
    s.close()
    ct, shell = os.path.join(s.media, "ct"), os.path.join(s.media, "shell")
    rounds = int(os.environ.get("QY_RACE_ROUNDS", len(DELAYS)))
    for n in range(rounds):
        delay = DELAYS[n % len(DELAYS)]
        told = round_of(s, delay, ct, shell)
        print("round %d: a second start %.2f s after the first: one instance; the start "
              "handing over said so after %.2f s" % (n + 1, delay, told))
    print("0 of %d rounds lost the single instance" % rounds)
    print("a start behind the first's start-up box was answered after %.2f s and its path "
          "opened once the box was answered" % behind_a_box(s, ct))
    behind_a_box(s, ct, then="left")
    print("a start behind a box left up said what becomes of its path, which opened once the "
          "box was answered")
    behind_a_box(s, ct, then="killed")
    print("a start behind a box whose instance was killed said its path was not taken")


if __name__ == "__main__":
    scenario.main("start_race", body, medium="shell")
