#!/usr/bin/python3
"""What a user waits for, measured from outside the program (run by hand).

usage: bench/user_waits.py [--runs N] [--work DIR] [--no-large] [--program PATH]
                           [--no-uncached] [--uncached-runs N] [--no-walk] [--walk-patients N]
                           [--cpus LIST] [--no-wm] [--steps N] [--huge] [--media NAMES]
                           [--verbose]
       scripts/bench.sh screen [the same options]

Builds the program with the README's run command (scripts/run.sh, started
once without a display so that it builds and stops), makes its media with
pydicom and DCMTK's dcmmkdir, then for each medium runs the program on its
own 1920 x 1080 Xvfb screen (with openbox when installed; --no-wm: none)
N times (default 5) with fresh settings, pinned to the cores --cpus names
(taskset; default 0,1), and takes from a second X connection (grabs of the
region that decides through shared memory, about 1-2 ms each, polled every
10 ms or less; XTest input):

  list      launch to the first grab whose study list shows the patient
  complete  (large media) launch to the last change of the study list's
            grabs before it stays the same for 1.5 s: the whole list shown,
            the last patient's study and series in the lower list
  handover  a second start with another DICOMDIR (handed to the first
            instance, its study list idle) to the first grab showing its
            two patients
  hand+ser  the same with the first instance's series window open
  image     the double click on the series to the first grab showing the
            image fitted to the window (more than 100 grey levels below the
            toolbars); then, not timed, zoom 1 is chosen and the image must
            equal DCMTK dcm2pnm's rendering (within 1 level, corners aside)
  peak MB   the peak resident size (VmHWM, decimal megabytes) once every
            frame is read (resident size steady for 2 s) and after paging
            through them
  decoded   seconds from the program's open of the series (its mark) to
            its last frame decoded
  dropped   of the wheel notches over the image sent 20 ms apart (the cine
            period) once every frame is read, at zoom 1 (one frame a page),
            from the first frame to the last and back (119 each way, the
            passes of all warm runs making --steps, default 1,600), those
            after which no frame was painted before the next notch; counted
            from the program's own marks (its QY_TRACE_TIMES switch is on
            in runs)
  step ms   the slowest notch-to-painted-frame time of those notches
  first     (--huge) launch to the first grab showing a patient
  usable    (--huge) launch to the start of the first second without CPU
            use: the listing done, the program waiting for the user

Media: "ct120" a 120-slice 512 x 512 CT series; "other" two patients of
small images; with --no-large left out: "set2000" 2,000 images over 20
patients, "dir10000" 10,000 small images of 100 patients (one study of
one series of 100 images each), "dir10000one" 10,000 small images of one
patient (one series); with --huge: "huge1000x1000" a DICOMDIR of 1,000
patients of 1,000 image records each and "huge250k" one of 250,000
patients (records only, no image files). --media names those run.

Each medium is first run with its files dropped from the page cache
(vmtouch -e of the medium's folder: program and libraries stay cached;
--no-uncached leaves it out), --uncached-runs times (default N), each
after its own drop, then N times warm. The table gives for each figure the
median, min and max of the uncached runs as their own "uncached" row and
of the warm runs (each run's figures with --verbose), and the load
average (1 minute) after the runs. The patient list and the screen with
the first image at zoom 1 of the first warm run and of the uncached run
are saved in WORK/shots and compared pixel for pixel.

The set2000 walk (--no-walk leaves it out): once, every series of the set
opened from the study list as a user does (each patient chosen, each of its
series rows double-clicked, the study list called back with Ctrl+L), an
image on the screen and the program's open and paint marks for each, then
4 wheel notches at the cine period over it (dropped, slowest step).
A full run took 5 minutes on two busy cores (the walk 3 of them).
"""
import argparse
import atexit
import os
import shutil
import statistics
import subprocess
import sys
import time
import traceback

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
E2E = os.path.join(ROOT, "tests", "e2e")
sys.path.insert(0, E2E)
import xscreen  # noqa: E402
import numpy as np  # noqa: E402
from PIL import Image  # noqa: E402

SCREEN = "1920x1080x24"
LEVEL_TOLERANCE = 1
WAIT_SECONDS = 120
STEADY_SECONDS = 2.0
WHEEL_DOWN = 5  # the X button of a wheel notch down: the next frame or page
WHEEL_UP = 4
STEP_PASSES = 3  # passes of the wheel over the CT a run (--steps sets it)
CT_SLICES = 120
STEP_NOTCHES = CT_SLICES - 1  # from the first frame to the last: each one changes the frame
CINE_PERIOD_MS = 20
# The program's time marks on standard error under its trace switch.
TRACE_SWITCH = "QY_TRACE_TIMES"
TRACE_PREFIX = "qy-time "
STEP_MARK = "view wheel"
PAINT_MARK = "view painted"
OPEN_MARK = "open series"
DECODED_MARK = "frame decoded"
SMALL_SIZE = 16
CT_SIZE = 512
HANDOVER_POLL = 0.002
SETTLE_SECONDS, SETTLE_INTERVAL = 2.0, 0.1
SET2000 = (20, 5, 4, 5)  # patients, studies a patient, series a study, images a series
SERIES_STEPS = SET2000[3] - 1  # from a series' first image to its last
STEP_WAIT = 5.0  # seconds for a series' steps to be painted
ROWS_WAIT = 10.0  # seconds for a chosen patient's series rows
CHANGE_WAIT = 2.0  # seconds for the study list to answer the choice of a patient
PATIENT_ATTEMPTS = 2  # choices of a patient before its series are given up
MARK_POLL = 0.005
IMAGE_POLL = 0.002  # the image's check takes 5-10 ms itself: a poll every 10 ms or less
SPLASH_MIN_SIDE = 300
COMPLETE_STEADY = 1.5  # seconds of an unchanged study list that end its listing
COMPLETE_POLL = 0.01
# Large media (--huge): tests/support/make_big_dicomdir.py's trees of 1,000
# patients x 1,000 image records and 250,000 patients of one (cut to 25,000
# by the program). Idle: under HUGE_BUSY_CPU seconds of CPU a poll, HUGE_IDLE s.
HUGE_MEDIA = (("huge1000x1000", ["tree", "1000", "1", "1", "1000"]),
              ("huge250k", ["tree", "250000", "1", "1", "1"]))
HUGE_POLL, HUGE_BUSY_CPU, HUGE_IDLE = 0.05, 0.01, 1.0


# The program runs on these cores (taskset), set from --cpus.
PIN = []


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def build_program():
    """scripts/run.sh without a display: it sets up, builds and the program stops at once."""
    env = dict(os.environ)
    env.pop("DISPLAY", None)
    subprocess.run([os.path.join(ROOT, "scripts", "run.sh")], env=env, capture_output=True)
    build = os.environ.get("QY_RUN_BUILD", os.path.join(ROOT, "build-release"))
    program = os.path.join(build, "app", "qyvu")
    if not os.access(program, os.X_OK):
        sys.exit("scripts/run.sh built no %s" % program)
    return program


def make_many(out, patients, studies, series, images):
    """patients x studies x series x images small secondary captures, indexed by dcmmkdir."""
    from pydicom.dataset import Dataset, FileMetaDataset
    from pydicom.uid import ExplicitVRLittleEndian, generate_uid
    sc = "1.2.840.10008.5.1.4.1.1.7"
    os.makedirs(out)
    names = []
    pixels = (np.arange(SMALL_SIZE * SMALL_SIZE, dtype=np.uint16) % 4096).tobytes()
    for p in range(patients):
        folder = "P%03d" % p
        os.makedirs(os.path.join(out, folder))
        for s in range(studies):
            study_uid = generate_uid()
            for r in range(series):
                series_uid = generate_uid()
                for i in range(images):
                    meta = FileMetaDataset()
                    meta.MediaStorageSOPClassUID = sc
                    meta.MediaStorageSOPInstanceUID = generate_uid()
                    meta.TransferSyntaxUID = ExplicitVRLittleEndian
                    ds = Dataset()
                    ds.file_meta = meta
                    ds.is_little_endian, ds.is_implicit_VR = True, False
                    ds.SOPClassUID = sc
                    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
                    ds.PatientName = "PATIENT^%03d" % p
                    ds.PatientID = "ID%03d" % p
                    ds.StudyInstanceUID, ds.SeriesInstanceUID = study_uid, series_uid
                    ds.StudyDate, ds.StudyTime, ds.StudyID = "20261215", "120000", str(s + 1)
                    ds.AccessionNumber, ds.ReferringPhysicianName = "A%d" % s, ""
                    ds.Modality, ds.SeriesNumber, ds.InstanceNumber = "OT", r + 1, i + 1
                    ds.ConversionType = "WSD"
                    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
                    ds.Rows = ds.Columns = SMALL_SIZE
                    ds.BitsAllocated, ds.BitsStored, ds.HighBit = 16, 12, 11
                    ds.PixelRepresentation = 0
                    ds.PixelData = pixels
                    name = "%s/I%d%d%04d" % (folder, s, r, i)  # 8-character components
                    ds.save_as(os.path.join(out, name), write_like_original=False)
                    names.append(name)
    subprocess.run(["dcmmkdir", "--quiet", "--recurse", "--invent"] + sorted({n.split("/")[0] for n in names}),
                   cwd=out, check=True)


def make_media(work, large):
    media = {}
    ct = os.path.join(work, "ct120")
    if not os.path.exists(ct):
        log("writing the 120-slice CT series")
        subprocess.run([sys.executable, os.path.join(E2E, "make_ct_medium.py"), ct, str(CT_SLICES), str(CT_SIZE)],
                       check=True, capture_output=True)
    media["ct120"] = ct
    other = os.path.join(work, "other")
    if not os.path.exists(other):
        make_many(other, 2, 1, 1, 2)
    media["other"] = other
    if large:
        for name, shape in (("set2000", SET2000), ("dir10000", (100, 1, 1, 100)),
                            ("dir10000one", (1, 1, 1, 10000))):
            path = os.path.join(work, name)
            if not os.path.exists(path):
                log("writing", name)
                make_many(path, *shape)
            media[name] = path
    return media


def vm(pid, field):
    """A VmXXX figure of /proc/pid/status in MB, or None."""
    try:
        with open("/proc/%d/status" % pid) as status:
            for line in status:
                if line.startswith(field + ":"):
                    return int(line.split()[1]) / 1024.0
    except OSError:
        return None
    return None


def wait_steady(pid, seconds):
    """Waits until the resident size changed by less than 1 MB for seconds."""
    last, since = vm(pid, "VmRSS"), time.monotonic()
    end = since + WAIT_SECONDS
    while time.monotonic() < end:
        time.sleep(0.1)
        now = vm(pid, "VmRSS")
        if now is None or last is None or abs(now - last) >= 1.0:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= seconds:
            return


def count_patient_rows(session):
    """Patient glyph rows in the study list's upper list."""
    area, _, _ = session.lists()
    if area is None:
        return 0
    hits = np.all(area == np.array(xscreen.PATIENT_ICON, dtype=np.uint8), axis=2).any(axis=1)
    return int(np.count_nonzero(hits[1:] & ~hits[:-1]) + (1 if hits[0] else 0))


def image_shown(session):
    """Whether the slice's ramp shows below the toolbars: more than 100
    distinct grey levels (the windows around it have a few)."""
    x = xscreen.connection(session.display)
    shot = x.grab(0, xscreen.TOOLBAR_ROWS, x.width, x.height - xscreen.TOOLBAR_ROWS)
    session.shot = shot
    grey = (shot[:, :, 0] == shot[:, :, 1]) & (shot[:, :, 1] == shot[:, :, 2])
    return np.count_nonzero(np.bincount(shot[:, :, 0][grey], minlength=256)) > 100


def fresh_env(work):
    """Fresh settings, and a private runtime folder: the single-instance
    socket lives there, so runs of other users of this script on the same
    machine are not found as "another instance"."""
    env = dict(os.environ, XDG_CONFIG_HOME=os.path.join(work, "config"), HOME=os.path.join(work, "home"),
               XDG_RUNTIME_DIR=os.path.join(work, "runtime"), **{TRACE_SWITCH: "1"})
    for folder in (env["XDG_CONFIG_HOME"], env["HOME"], env["XDG_RUNTIME_DIR"]):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder, mode=0o700)
    return env


def trace_marks(path, offset):
    """The program's time marks (ms, what) written after offset of its log."""
    marks = []
    with open(path, errors="replace") as log_file:
        log_file.seek(offset)
        for line in log_file:
            # A line still being written (no end yet) is read on the next poll.
            if line.startswith(TRACE_PREFIX) and line.endswith("\n"):
                fields = line.rstrip("\n").split(" ", 2)
                if len(fields) == 3:
                    marks.append((float(fields[1]), fields[2]))
    return marks


def stepping(path, offset):
    """Frames shown while stepping, from the program's own marks: each wheel
    notch should be followed by one painted frame before the next notch; a
    notch without a paint before the next is a frame never shown (dropped).
    "step ms" is the slowest notch-to-paint time."""
    marks = trace_marks(path, offset)
    keys = [t for t, what in marks if what == STEP_MARK]
    if not keys:
        return {}
    dropped, slowest = 0, 0.0
    for k, key in enumerate(keys):
        end = keys[k + 1] if k + 1 < len(keys) else float("inf")
        painted = [t for t, what in marks if what == PAINT_MARK and key <= t < end]
        if painted:
            slowest = max(slowest, painted[0] - key)
        else:
            dropped += 1
    return {"dropped": float(dropped), "step ms": slowest}


def decoding(out):
    """Seconds from the program's open of the series to its last frame
    decoded, once the resident size is steady (every frame read)."""
    wait_steady_log(out)
    marks = trace_marks(out.name, 0)
    opened = [t for t, what in marks if what == OPEN_MARK]
    decoded = [t for t, what in marks if what == DECODED_MARK]
    if not opened or len(decoded) < CT_SLICES:
        return {}
    return {"decoded": (decoded[-1] - opened[0]) / 1000.0}


def wait_steady_log(out):
    """Waits until the program's log stops growing for STEADY_SECONDS."""
    out.flush()
    last, since = os.path.getsize(out.name), time.monotonic()
    end = since + WAIT_SECONDS
    while time.monotonic() < end and time.monotonic() - since < STEADY_SECONDS:
        time.sleep(0.1)
        size = os.path.getsize(out.name)
        if size != last:
            last, since = size, time.monotonic()


def drop_page_cache(folder):
    """Drops the folder's files from the page cache (the next launch reads
    the medium from the disk; program and libraries stay cached); None, or
    why not."""
    if shutil.which("vmtouch") is None:
        return "no vmtouch (apt-get install vmtouch)"
    os.sync()
    done = subprocess.run(["vmtouch", "-q", "-e", folder], capture_output=True, text=True)
    return None if done.returncode == 0 else "vmtouch -e: " + done.stderr.strip()


def settled(take, seconds=SETTLE_SECONDS):
    """The first of two grabs SETTLE_INTERVAL apart that are equal (what the
    screen shows once painting stopped), or the last one after seconds."""
    end = time.monotonic() + seconds
    last = take()
    while time.monotonic() < end:
        time.sleep(SETTLE_INTERVAL)
        now = take()
        if last is not None and now is not None and np.array_equal(last, now):
            break
        last = now
    return last


def save_png(pixels, path):
    if path is not None and pixels is not None:
        Image.fromarray(pixels).save(path)


def one_run(program, media, work, reference, shots=None):
    """The figures of one run on the CT medium: list, other, image, peak MB.
    With shots (a path prefix): the patient list once painted and the screen
    with the first image at zoom 1 are saved as <shots>list.png and
    <shots>image.png, the image's top-left corner in <shots>image.txt."""
    display = os.environ["DISPLAY"]
    env = fresh_env(work)
    figures = {}
    out = open(os.path.join(work, "program.log"), "w")
    start = time.monotonic()
    proc = subprocess.Popen(PIN + [program, media["ct120"]], env=env, stdout=out, stderr=subprocess.STDOUT)
    session = xscreen.StudyListSession(display)
    try:
        patient = session.wait_patient(WAIT_SECONDS)
        figures["list"] = time.monotonic() - start
        if shots:
            save_png(settled(lambda: session.lists()[0]), shots + "list.png")
        dismiss_splash(display)  # it would cover the image
        session.open_first_series(patient, WAIT_SECONDS)
        clicked = time.monotonic()
        # The window shows the image fitted to it: timed until its ramp
        # shows; then zoom 1 is chosen and the image checked against
        # dcm2pnm's (not timed).
        xscreen.poll("the first image", WAIT_SECONDS, lambda: image_shown(session), IMAGE_POLL)
        figures["image"] = time.monotonic() - clicked
        figures.update(decoding(out))
        session.set_native_zoom(WAIT_SECONDS)
        shown = session.wait_image(reference, LEVEL_TOLERANCE, WAIT_SECONDS)
        wait_steady(proc.pid, STEADY_SECONDS)
        if shots:
            save_png(settled(lambda: xscreen.screenshot(display)), shots + "image.png")
            with open(shots + "image.txt", "w") as corner:
                corner.write("%d %d\n" % shown)
        # One frame a page at zoom 1: the wheel over the image steps frame
        # by frame, its notches sent at the cine period, down to the last
        # frame and back up, STEP_PASSES times.
        figures.update({"dropped": 0.0, "step ms": 0.0, "steps": 0.0})
        for k in range(STEP_PASSES):
            out.flush()
            marks_from = os.path.getsize(out.name)
            xscreen.click(display, shown[0] + 10, shown[1] + 10, STEP_NOTCHES,
                          WHEEL_DOWN if k % 2 == 0 else WHEEL_UP, CINE_PERIOD_MS)
            wait_marks(out.name, marks_from, [STEP_MARK] * STEP_NOTCHES + [PAINT_MARK], STEP_WAIT)
            steps = stepping(out.name, marks_from)
            figures["dropped"] += steps.get("dropped", 0.0) + STEP_NOTCHES - len(
                [1 for _, what in trace_marks(out.name, marks_from) if what == STEP_MARK])
            figures["step ms"] = max(figures["step ms"], steps.get("step ms", 0.0))
            figures["steps"] += STEP_NOTCHES
        wait_steady(proc.pid, STEADY_SECONDS)
        figures["peak MB"] = vm(proc.pid, "VmHWM") * 1.024 * 1.024  # decimal
        asked = time.monotonic()
        subprocess.Popen(PIN + [program, media["other"]], env=env, stdout=out, stderr=subprocess.STDOUT)
        xscreen.poll("the other DICOMDIR's two patients", WAIT_SECONDS,
                     lambda: count_patient_rows(session) == 2, HANDOVER_POLL)
        figures["hand+ser"] = time.monotonic() - asked
    except (xscreen.Failure, subprocess.CalledProcessError, RuntimeError) as error:
        session.save_shot(os.path.join(work, "failure.png"))
        log("run failed:", error, "(screenshot in %s)" % work)
    finally:
        proc.kill()
        proc.wait()
    return figures


def handover(program, media, work):
    """A second start with the other DICOMDIR while the first instance shows
    the CT's list, idle: to the first grab showing the other's two patients."""
    display = os.environ["DISPLAY"]
    env = fresh_env(work)
    out = open(os.path.join(work, "handover.log"), "w")
    proc = subprocess.Popen(PIN + [program, media["ct120"]], env=env, stdout=out, stderr=subprocess.STDOUT)
    session = xscreen.StudyListSession(display)
    try:
        session.wait_patient(WAIT_SECONDS)
        settled(lambda: session.lists()[0])
        asked = time.monotonic()
        second = subprocess.Popen(PIN + [program, media["other"]], env=env, stdout=out,
                                  stderr=subprocess.STDOUT)
        xscreen.poll("the other DICOMDIR's two patients", WAIT_SECONDS,
                     lambda: count_patient_rows(session) == 2, HANDOVER_POLL)
        shown = time.monotonic() - asked
        second.wait(WAIT_SECONDS)
        return {"handover": shown}
    except (xscreen.Failure, subprocess.CalledProcessError, subprocess.TimeoutExpired,
            RuntimeError) as error:
        session.save_shot(os.path.join(work, "failure.png"))
        log("handover failed:", error, "(screenshot in %s)" % work)
        return {}
    finally:
        proc.kill()
        proc.wait()


def list_only(program, medium, work, shots=None):
    """Launch to the patient list of a large medium (with shots, the list
    once painted saved as <shots>list.png). The list is complete when it
    stopped changing: the last patient chosen, its studies and series in
    the lower list (checked: a series glyph shows)."""
    display = os.environ["DISPLAY"]
    env = fresh_env(work)
    start = time.monotonic()
    proc = subprocess.Popen(PIN + [program, medium], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        session = xscreen.StudyListSession(display)
        session.wait_patient(WAIT_SECONDS)
        figures = {"list": time.monotonic() - start}
        figures["complete"] = list_complete(session) - start
        if session.glyph(xscreen.SERIES_ICON) is None:
            session.save_shot(os.path.join(work, "incomplete.png"))
            log("run failed: the list stopped changing with no series row (screenshot in %s)" % work)
            return {}
        if shots:
            save_png(settled(lambda: session.lists()[0]), shots + "list.png")
        return figures
    except (xscreen.Failure, subprocess.CalledProcessError, RuntimeError) as error:
        log("run failed:", error)
        return {}
    finally:
        proc.kill()
        proc.wait()


def cpu_seconds(pid):
    """CPU seconds the process used so far, or None once it is gone."""
    try:
        with open("/proc/%d/stat" % pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")
    except (OSError, IndexError, ValueError):
        return None


def huge_run(program, medium, work):
    """A large medium: launch to the first patient on the screen ("first"),
    and to the start of the first second in which the program used no CPU
    ("usable": listing done, waiting for the user); its peak memory."""
    display = os.environ["DISPLAY"]
    env = fresh_env(work)
    start = time.monotonic()
    proc = subprocess.Popen(PIN + [program, medium], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    session = xscreen.StudyListSession(display)
    figures, idle_since, previous = {}, None, 0.0
    try:
        while time.monotonic() - start < WAIT_SECONDS:
            now = time.monotonic()
            if "first" not in figures:
                if session.study_list is None:
                    session.study_list = xscreen.window_rect(display, xscreen.STUDY_LIST_TITLE)
                if session.study_list is not None and session.glyph(xscreen.PATIENT_ICON) is not None:
                    figures["first"] = time.monotonic() - start
            cpu = cpu_seconds(proc.pid)
            if cpu is None:
                break
            if cpu - previous >= HUGE_BUSY_CPU:
                idle_since = None
            elif idle_since is None:
                idle_since = now
            previous = cpu
            if "first" in figures and idle_since is not None and now - idle_since >= HUGE_IDLE:
                figures["usable"] = idle_since - start
                break
            time.sleep(HUGE_POLL)
        figures["peak MB"] = (vm(proc.pid, "VmHWM") or 0.0) * 1.024 * 1.024
        return figures
    finally:
        proc.kill()
        proc.wait()


def list_complete(session):
    """When the study list last changed (monotonic seconds) before it stayed
    the same for COMPLETE_STEADY seconds: the whole list shown, not only its
    first patients (it grows and scrolls while the rest are listed)."""
    last = session.lists()[0]
    changed = time.monotonic()
    end = changed + WAIT_SECONDS
    while time.monotonic() < end and time.monotonic() - changed < COMPLETE_STEADY:
        time.sleep(COMPLETE_POLL)
        now = session.lists()[0]
        if not np.array_equal(now, last):
            last, changed = now, time.monotonic()
    return changed


def glyph_rows(area, top, colour):
    """Vertical centres of the rows holding a glyph of that colour in a grab
    of the lists whose top edge is at top (one band of rows a glyph)."""
    hits = np.all(area == np.array(colour, dtype=np.uint8), axis=2).any(axis=1)
    edges = np.diff(np.concatenate(([0], hits.astype(np.int8), [0])))
    starts, ends = np.nonzero(edges == 1)[0], np.nonzero(edges == -1)[0]
    return [top + int(a + b - 1) // 2 for a, b in zip(starts, ends)]


def wait_marks(path, offset, wanted, seconds):
    """Polls the program's log from offset until each mark of wanted appeared
    in that order; the marks so far and whether all came."""
    end = time.monotonic() + seconds
    while True:
        marks = trace_marks(path, offset)
        k = 0
        for _, what in marks:
            if k < len(wanted) and what == wanted[k]:
                k += 1
        if k == len(wanted):
            return marks, True
        if time.monotonic() >= end:
            return marks, False
        time.sleep(MARK_POLL)


def dismiss_splash(display):
    """Clicks the start-up picture away (it stays until clicked) if it shows:
    an unnamed visible window at least SPLASH_MIN_SIDE on each side."""
    x = xscreen.connection(display)
    for window in list(x.windows()):
        rect = x.window_rect(window)
        if rect and not x.window_name(window) and min(rect[2:]) >= SPLASH_MIN_SIDE \
                and rect[2:] != (x.width, x.height):
            xscreen.click(display, rect[0] + rect[2] // 2, rect[1] + rect[3] // 2)


def walk_series(program, medium, work, patients, series_per_patient, first=0):
    """Every series of the medium opened from the study list, as a user does:
    each patient chosen in the patient list (Home, then Down), each of its
    series rows double-clicked, the study list called back with Ctrl+L.
    A series opens when the program marks its open and then a paint and the
    screen shows an image; over each, SERIES_STEPS wheel notches at the cine
    period (dropped and slowest step from the program's marks, as ct120's)."""
    display = os.environ["DISPLAY"]
    env = fresh_env(work)
    log_path = os.path.join(work, "walk.log")
    out = open(log_path, "w")
    proc = subprocess.Popen(PIN + [program, medium], env=env, stdout=out, stderr=subprocess.STDOUT)
    session = xscreen.StudyListSession(display)
    result = {"series": (patients - first) * series_per_patient, "opened": 0, "open s": [], "dropped": 0, "step ms": 0.0, "failures": []}
    started = time.monotonic()
    layout = {}
    try:
        patient = session.wait_patient(WAIT_SECONDS)
        dismiss_splash(display)
        for p in range(first, patients):
            if xscreen.window_rect(display, xscreen.STUDY_LIST_TITLE) is None:
                xscreen.key(display, "ctrl+l")
            session.study_list = xscreen.poll("the study list", WAIT_SECONDS, lambda: xscreen.window_rect(
                display, xscreen.STUDY_LIST_TITLE), 0.005)
            def series_rows():
                """The series rows once the list shows them all (it is
                emptied and filled again for a new patient). Every patient's
                tree is laid out alike: the rows and the glyphs' columns are
                those of the first patient, whose series are all unread. A
                series read before shows the read glyph instead: the walk
                reads each patient's series once, so rows showing it are
                still the previous patient's (a pane not refilled yet, whose
                series, stepped to their last image, would step no more)."""
                area, x, top = settled(session.lists)
                if not layout:
                    rows = glyph_rows(area, top, xscreen.SERIES_ICON)
                    if len(rows) != series_per_patient:
                        return None
                    cols = np.nonzero(np.all(area == np.array(xscreen.SERIES_ICON, dtype=np.uint8),
                                             axis=2).any(axis=0))[0]
                    layout.update(rows=rows, cols=(int(cols[0]), int(cols[-1]) + 1), x=x + int(cols[0]))
                    return layout
                band = area[:, layout["cols"][0]:layout["cols"][1]]
                glyph = np.all(band == np.array(xscreen.SERIES_ICON, dtype=np.uint8), axis=2)
                return layout if all(glyph[y - top].any() for y in layout["rows"]) else None
            for attempt in range(PATIENT_ATTEMPTS):
                px, py = session.glyph(xscreen.PATIENT_ICON) or patient
                before = session.lists()[0]
                xscreen.click(display, px + xscreen.TEXT_AFTER_ICON, py)
                xscreen.key(display, "Home", *(["Down"] * p))
                try:  # the list changes (the chosen patient's row at least) ...
                    xscreen.poll("the list to change", CHANGE_WAIT,
                                 lambda: not np.array_equal(session.lists()[0], before), 0.01)
                except xscreen.Failure:
                    pass
                try:  # ... and shows the patient's series
                    xscreen.poll("the patient's series rows", ROWS_WAIT, series_rows, 0.05)
                    rows, sx = layout["rows"], layout["x"]
                    break
                except xscreen.Failure as error:
                    shot = os.path.join(work, "patient%d-%d.png" % (p, attempt))
                    session.save_shot(shot)
                    result["failures"].append("patient %d: %s (screenshot %s)" % (p, error, shot))
            else:
                continue
            for k, y in enumerate(rows):
                if xscreen.window_rect(display, xscreen.STUDY_LIST_TITLE) is None:
                    xscreen.key(display, "ctrl+l")
                    xscreen.poll("the study list", WAIT_SECONDS, lambda: xscreen.window_rect(
                        display, xscreen.STUDY_LIST_TITLE), 0.005)
                out.flush()
                offset = os.path.getsize(log_path)
                xscreen.click(display, sx + xscreen.TEXT_AFTER_ICON, y, count=2)
                clicked = time.monotonic()
                _, opened = wait_marks(log_path, offset, [OPEN_MARK, PAINT_MARK], WAIT_SECONDS)
                try:
                    opened = opened and xscreen.poll("an image", WAIT_SECONDS,
                                                     lambda: image_shown(session), IMAGE_POLL)
                except xscreen.Failure:
                    opened = False
                if not opened:
                    result["failures"].append("patient %d series %d: not opened" % (p, k))
                    continue
                result["opened"] += 1
                result["open s"].append(time.monotonic() - clicked)
                x = xscreen.connection(display)
                offset = os.path.getsize(log_path)
                xscreen.click(display, x.width // 2, x.height // 2, SERIES_STEPS, WHEEL_DOWN,
                              CINE_PERIOD_MS)
                wait_marks(log_path, offset, [STEP_MARK] * SERIES_STEPS + [PAINT_MARK], STEP_WAIT)
                steps = stepping(log_path, offset)
                if not steps:
                    result["failures"].append("patient %d series %d: no step" % (p, k))
                    continue
                result["dropped"] += int(steps["dropped"])
                result["step ms"] = max(result["step ms"], steps["step ms"])
    except (xscreen.Failure, subprocess.CalledProcessError, RuntimeError) as error:
        session.save_shot(os.path.join(work, "failure.png"))
        result["failures"].append("walk failed: %s (screenshot in %s)" % (error, work))
    finally:
        proc.kill()
        proc.wait()
    result["seconds"] = time.monotonic() - started
    return result


def compare_shots(warm, cold):
    """Pixel for pixel, the screenshots of a warm run (prefix warm) and of the
    uncached run (prefix cold): a line each, equal or how many pixels differ;
    the first image's screen also within the image's own 512 x 512."""
    lines = []
    for kind in ("list", "image"):
        a, b = warm + kind + ".png", cold + kind + ".png"
        if not (os.path.exists(a) and os.path.exists(b)):
            continue
        pa, pb = np.array(Image.open(a)), np.array(Image.open(b))
        if pa.shape != pb.shape:
            lines.append("%s: sizes differ %s %s" % (kind, pa.shape, pb.shape))
            continue
        differ = np.any(pa != pb, axis=2)
        text = "equal"
        if differ.any():
            ys, xs = np.nonzero(differ)
            text = "%d pixels differ, within x %d-%d, y %d-%d" % (
                np.count_nonzero(differ), xs.min(), xs.max(), ys.min(), ys.max())
        if kind == "image":
            with open(warm + "image.txt") as f:
                wx, wy = (int(v) for v in f.read().split())
            with open(cold + "image.txt") as f:
                cx, cy = (int(v) for v in f.read().split())
            if (wx, wy) != (cx, cy):
                text += "; the image at (%d, %d) and (%d, %d)" % (wx, wy, cx, cy)
            else:
                tile = differ[wy:wy + CT_SIZE, wx:wx + CT_SIZE]
                text += "; the image itself %s" % (
                    "equal" if not tile.any() else "%d pixels differ" % np.count_nonzero(tile))
        lines.append("%s: %s (%s, %s)" % (kind, text, a, b))
    return lines


def main():
    global WAIT_SECONDS
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", default="/tmp/qyvu-user-waits")
    parser.add_argument("--no-large", action="store_true")
    parser.add_argument("--program", help="a built qyvu (default: build through scripts/run.sh)")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--wait", type=float, default=WAIT_SECONDS, help="seconds before a step fails")
    parser.add_argument("--no-walk", action="store_true", help="no walk through every series of set2000")
    parser.add_argument("--walk-patients", type=int, default=SET2000[0],
                        help="patients of set2000 walked (default all)")
    parser.add_argument("--uncached-runs", type=int, default=None,
                        help="runs after dropping the medium's page cache, each after its own drop "
                             "(default --runs)")
    parser.add_argument("--cpus", default="0,1", help="cores the program runs on (taskset -c; '' for any)")
    parser.add_argument("--no-wm", action="store_true", help="no window manager (default openbox if installed)")
    parser.add_argument("--media", default="", help="only these media (names, commas; default all)")
    parser.add_argument("--huge", action="store_true",
                        help="also the large DICOMDIRs (written once, 400 MB; 'first' and 'usable')")
    parser.add_argument("--steps", type=int, default=1600, help="wheel notches over the CT in all warm runs")
    parser.add_argument("--no-uncached", action="store_true",
                        help="no run after dropping the page cache (it slows everything else the machine runs)")
    args = parser.parse_args()
    WAIT_SECONDS = args.wait
    global PIN, STEP_PASSES
    PIN = ["taskset", "-c", args.cpus] if args.cpus else []
    STEP_PASSES = max(1, -(-args.steps // (max(1, args.runs) * STEP_NOTCHES)))
    if args.uncached_runs is None:
        args.uncached_runs = args.runs
    if "DISPLAY" not in os.environ:
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 " + SCREEN, sys.executable]
                  + sys.argv)
    os.makedirs(args.work, exist_ok=True)
    program = args.program or build_program()
    if not args.no_wm and shutil.which("openbox"):
        wm = subprocess.Popen(["openbox"], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        atexit.register(wm.kill)
        time.sleep(1)
    media = make_media(args.work, not args.no_large)
    reference = xscreen.reference_rendering(os.path.join(media["ct120"], "IM0001"),
                                            os.path.join(args.work, "reference.pgm"))
    shots = os.path.join(args.work, "shots")
    os.makedirs(shots, exist_ok=True)
    uncached = "--no-uncached given" if args.no_uncached else None
    rows, comparisons, loads = [], [], {}
    print("load before: %.2f, %d cores, program on cores %s" % (os.getloadavg()[0], os.cpu_count(),
                                                                 args.cpus or "any"))

    def medium(name, run, folder):
        if args.media and name not in args.media.split(","):
            return
        """The uncached run first (it warms the cache for the others), then
        the warm runs; the first warm run's screenshots against the uncached one's."""
        nonlocal uncached
        cold = os.path.join(shots, name + "-uncached-")
        warm = os.path.join(shots, name + "-warm-")
        started = os.getloadavg()[0]
        if uncached is None:
            cold_runs = []
            for k in range(max(1, args.uncached_runs)):
                why = drop_page_cache(folder)
                if why is not None:
                    if k == 0:
                        uncached = why
                    break
                cold_runs.append(run(cold if k == 0 else None))
            if cold_runs:
                rows.append((name + " uncached", cold_runs))
                loads[name + " uncached"] = started
        runs = [run(warm if k == 0 else None) for k in range(args.runs)]
        rows.append((name, runs))
        loads[name] = os.getloadavg()[0]
        if uncached is None:
            comparisons.extend("%s %s" % (name, line) for line in compare_shots(warm, cold))

    def ct_run(shots):
        figures = one_run(program, media, args.work, reference, shots)
        figures.update(handover(program, media, args.work))
        return figures

    medium("ct120", ct_run, media["ct120"])
    for name in ("set2000", "dir10000", "dir10000one"):
        if name in media:
            medium(name, lambda shots, name=name: list_only(program, media[name], args.work, shots),
                   media[name])
    if args.huge:
        for name, shape in HUGE_MEDIA:
            folder = os.path.join(args.work, name)
            if not os.path.exists(os.path.join(folder, "DICOMDIR")):
                log("writing", name)
                os.makedirs(folder, exist_ok=True)
                subprocess.run([sys.executable, os.path.join(ROOT, "tests", "support", "make_big_dicomdir.py"),
                                os.path.join(folder, "DICOMDIR")] + shape, check=True, capture_output=True)
            medium(name, lambda shots, folder=folder: huge_run(program, folder, args.work), folder)
    walk = None
    if "set2000" in media and not args.no_walk:
        try:
            walk = walk_series(program, media["set2000"], args.work, args.walk_patients,
                               SET2000[1] * SET2000[2])
        except Exception:  # the table of the runs above still prints
            traceback.print_exc()
    columns = ["first", "usable", "list", "complete", "handover", "hand+ser", "image", "decoded", "peak MB", "dropped",
               "steps", "step ms"]
    # Seconds but for the counts and megabytes; summed: counts over all runs.
    units = {"peak MB": "MB", "dropped": "", "steps": "", "step ms": "ms"}
    summed = ("dropped", "steps")
    print("%-18s %-9s %9s %9s %9s %5s" % ("medium", "figure", "median", "min", "max", "runs"))
    for name, runs in rows:
        for c in columns:
            values = [r[c] for r in runs if r.get(c) is not None]
            if not values:
                continue
            unit = units.get(c, "s")
            cells = (statistics.median(values), min(values), max(values))
            text = " ".join("%9.1f" % v if unit in ("MB", "ms", "") else "%9.3f" % v for v in cells)
            note = "  (all runs: %d)" % sum(values) if c in summed else ""
            print("%-18s %-9s %s %5d %s%s" % (name, c, text, len(values), unit, note))
        print("%-18s load %.2f (1-minute average after its runs)" % (name, loads.get(name, 0.0)))
        if args.verbose:
            for r in runs:
                print("  ", {k: round(v, 3) for k, v in r.items()})
    if walk is not None:
        opens = walk["open s"]
        print("set2000 walk: %d of %d series opened (%d patients), double click to image median %s s, "
              "max %s s; %d wheel steps at %d ms: %d dropped, slowest step %.1f ms; took %.0f s"
              % (walk["opened"], walk["series"], args.walk_patients,
                 "%.3f" % statistics.median(opens) if opens else "-",
                 "%.3f" % max(opens) if opens else "-", walk["opened"] * SERIES_STEPS,
                 CINE_PERIOD_MS, walk["dropped"], walk["step ms"], walk["seconds"]))
        for failure in walk["failures"]:
            print("  " + failure)
    if uncached is not None:
        print("uncached rows not taken:", uncached)
    print("screenshots, first warm run against the uncached run:")
    for line in comparisons or ["none compared"]:
        print("  " + line)


if __name__ == "__main__":
    main()
