#!/usr/bin/python3
"""Large and deep DICOMDIRs against the release program, seen from a second
X connection.

usage: big_dicomdir.py PROGRAM WORK [SCENARIO...]   (under xvfb-run)

Each scenario writes its medium with tests/support/make_big_dicomdir.py in
WORK (made once), starts PROGRAM on it under `prlimit --as` and samples the
process's peak memory, notes when the study list first shows a patient,
then sends Alt+F4 to the main window (at a given moment, or once the
program has gone idle) and measures until the process ends; a box that
shows meanwhile is closed with a second Alt+F4 a second later. Prints one line per scenario:
  name | peak MB | first patient s | close requested s | ended s after | status
and fails when the peak passes the bound, the program does not end within
CLOSE_SECONDS of the request, or ends with a status other than 0.

Scenarios (all when none is named):
  images1m     1,000 patients x 10 series x 100 images (1,012,000 records),
               closed when idle
  patients250k 250,000 patients of one image each, closed when idle
  chain100k    a chain of 100,000 records below one patient, closed when idle
  closeread    the million-image medium, closed 2 s in, while it is read
  series1m     one series of 1,000,000 images (listed up to the bound, and
               told), closed when idle
"""
import os
import subprocess
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import xscreen  # noqa: E402

GENERATOR = os.path.join(os.path.dirname(HERE), "support", "make_big_dicomdir.py")
LIMIT_MB = 3000      # address space the program gets (prlimit --as)
PEAK_BOUND_MB = 2000  # "well under 2 GB" for a million records
CLOSE_SECONDS = 5.0   # ending includes freeing a million records
IDLE_TICKS = 10       # samples of 0.1 s without CPU time: the program waits

SCENARIOS = {
    # name: (generator arguments, close after seconds (None: when idle))
    "images1m": (["tree", "1000", "1", "10", "100"], None),
    "patients250k": (["tree", "250000", "1", "1", "1"], None),
    "chain100k": (["chain", "100000"], None),
    "closeread": (["tree", "1000", "1", "10", "100"], 2.0),
    "series1m": (["tree", "1", "1", "1", "1000000"], None),
}


def medium(work, args):
    folder = os.path.join(work, "_".join(args))
    if not os.path.exists(os.path.join(folder, "DICOMDIR")):
        os.makedirs(folder, exist_ok=True)
        subprocess.run([sys.executable, GENERATOR, os.path.join(folder, "DICOMDIR")] + args,
                       check=True, capture_output=True)
    return folder


class Process:
    def __init__(self, cmd, log):
        self.proc = subprocess.Popen(cmd, stdout=log, stderr=subprocess.STDOUT)
        self.peak_mb = 0
        self.cpu = 0.0

    def sample(self):
        """Updates the peak and answers the CPU seconds used so far (None when gone)."""
        try:
            # prlimit execs the program: the pid stays the program's.
            with open("/proc/%d/status" % self.proc.pid) as f:
                for line in f:
                    if line.startswith("VmHWM"):
                        self.peak_mb = max(self.peak_mb, int(line.split()[1]) // 1024)
            with open("/proc/%d/stat" % self.proc.pid) as f:
                fields = f.read().rsplit(")", 1)[1].split()
            return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
        except (OSError, IndexError, ValueError):
            return None


def first_patient(display, state):
    try:
        if state.get("list") is None:
            state["list"] = xscreen.window_rect(display, xscreen.STUDY_LIST_TITLE)
        if state["list"] is not None:
            area = xscreen.grab(display, xscreen.lists_rect(state["list"]))
            return xscreen.icon_row_in(area, 0, 0, xscreen.PATIENT_ICON) is not None
    except Exception:  # noqa: BLE001 - the window may go while it is read
        return False
    return False


def close_main_window(display):
    """Alt+F4 on the main window (its caption clicked first, so that it has the focus)."""
    rect = xscreen.window_rect(display, xscreen.MAIN_TITLE)
    if rect is not None:
        x, y, w, _ = rect
        xscreen.click(display, x + w // 2, y + 5)
    xscreen.key(display, "alt+F4")


def run(program, work, name):
    args, close_after = SCENARIOS[name]
    folder = medium(work, args)
    display = os.environ["DISPLAY"]
    log = open(os.path.join(work, name + ".log"), "w")
    cmd = ["prlimit", "--as=%d" % (LIMIT_MB << 20), "--", program, folder]
    start = time.time()
    p = Process(cmd, log)
    first, idle, previous, state = None, 0, 0.0, {}
    while p.proc.poll() is None:
        cpu = p.sample()
        now = time.time() - start
        if first is None and first_patient(display, state):
            first = now
        if cpu is not None:
            idle = idle + 1 if cpu - previous < 0.02 else 0
            previous = cpu
        if (close_after is not None and now >= close_after) or (close_after is None and idle >= IDLE_TICKS):
            break
        if now > 900:
            break
        time.sleep(0.1)
    requested = time.time() - start
    close_main_window(display)
    answered = False
    while p.proc.poll() is None and time.time() - start - requested < 30:
        p.sample()
        time.sleep(0.05)
        if not answered and time.time() - start - requested > 1.0:
            # A box of the study list is up: it holds the close until answered.
            xscreen.key(display, "alt+F4")
            answered = True
    ended = time.time() - start - requested
    status = p.proc.poll()
    if status is None:
        p.proc.kill()
        p.proc.wait()
    line = "%s | %d MB | %s | %.1f s | %.2f s | %s" % (
        name, p.peak_mb, "%.1f s" % first if first is not None else "-", requested, ended, status)
    ok = status == 0 and ended <= CLOSE_SECONDS and p.peak_mb <= PEAK_BOUND_MB
    return line, ok


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    program, work = sys.argv[1], sys.argv[2]
    os.makedirs(work, exist_ok=True)
    failed = False
    for name in sys.argv[3:] or list(SCENARIOS):
        line, ok = run(program, work, name)
        print(line + ("" if ok else "  FAIL"), flush=True)
        failed |= not ok
    sys.exit(1 if failed else 0)


if __name__ == "__main__":
    main()
