#!/usr/bin/python3
"""What a user waits for, measured from outside the program (run by hand).

usage: bench/user_waits.py [--runs N] [--work DIR] [--no-large] [--program PATH]

Builds the program with the README's run command (scripts/run.sh, started
once without a display so that it builds and stops), makes its media with
pydicom and DCMTK's dcmmkdir, then for each medium runs the program on its
own Xvfb screen N times (default 5) with fresh settings, and takes from a
second X connection (screenshots every 10 ms or less, XTest input):

  list      launch to the first screenshot whose study list shows the patient
  other     a second start with another DICOMDIR (handed to the first
            instance) to the first screenshot showing its two patients
  image     the double click on the series to the first screenshot holding
            its first image equal to DCMTK dcm2pnm's rendering
  peak MB   the peak resident size (VmHWM) once every frame is read
            (resident size steady for 2 s) and after paging through them
  decoded   seconds from the program's open of the series (its mark) to
            its last frame decoded
  dropped   of 119 wheel notches over the image sent 20 ms apart (the cine
            period) once every frame is read, at zoom 1 (one frame a page),
            those after which no frame was painted before the next notch;
            counted from the program's own marks (its QY_TRACE_TIMES switch
            is on in runs)
  step ms   the slowest notch-to-painted-frame time of those notches

Media: "ct120" a 120-slice 512 x 512 CT series; "other" two patients of
small images; with --no-large left out: "set2000" 2,000 images over 20
patients, "dir10000" a 10,000-record DICOMDIR of small images. Prints one
table of medians (and each run's figures with --verbose).
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
E2E = os.path.join(ROOT, "tests", "e2e")
sys.path.insert(0, E2E)
import xscreen  # noqa: E402

SCREEN = "1280x1024x24"
LEVEL_TOLERANCE = 1
WAIT_SECONDS = 120
STEADY_SECONDS = 2.0
WHEEL_DOWN = 5  # the X button of a wheel notch down: the next frame or page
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
    import numpy as np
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
                    name = "%s/I%d%d%03d" % (folder, s, r, i)  # 8-character components
                    ds.save_as(os.path.join(out, name), write_like_original=False)
                    names.append(name)
    subprocess.run(["dcmmkdir", "--quiet", "--recurse", "--invent"] + sorted({n.split("/")[0] for n in names}),
                   cwd=out, check=True)


def make_media(work, large):
    media = {}
    ct = os.path.join(work, "ct120")
    if not os.path.exists(ct):
        log("writing the 120-slice CT series")
        subprocess.run([sys.executable, os.path.join(E2E, "make_ct_medium.py"), ct, str(CT_SLICES), "512"],
                       check=True, capture_output=True)
    media["ct120"] = ct
    other = os.path.join(work, "other")
    if not os.path.exists(other):
        make_many(other, 2, 1, 1, 2)
    media["other"] = other
    if large:
        for name, shape in (("set2000", (20, 5, 4, 5)), ("dir10000", (50, 10, 4, 5))):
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
    import numpy as np
    area, _, _ = session.lists()
    if area is None:
        return 0
    hits = np.all(area == np.array(xscreen.PATIENT_ICON, dtype=np.uint8), axis=2).any(axis=1)
    return int(np.count_nonzero(hits[1:] & ~hits[:-1]) + (1 if hits[0] else 0))


def image_shown(session):
    """Whether the slice's ramp shows below the toolbars: more than 100
    distinct grey levels (the windows around it have a few)."""
    import numpy as np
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
            if line.startswith(TRACE_PREFIX):
                _, ms, what = line.rstrip("\n").split(" ", 2)
                marks.append((float(ms), what))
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


def one_run(program, media, work, reference):
    """The figures of one run on the CT medium: list, other, image, peak MB."""
    display = os.environ["DISPLAY"]
    env = fresh_env(work)
    figures = {}
    out = open(os.path.join(work, "program.log"), "w")
    start = time.monotonic()
    proc = subprocess.Popen([program, media["ct120"]], env=env, stdout=out, stderr=subprocess.STDOUT)
    session = xscreen.StudyListSession(display)
    try:
        patient = session.wait_patient(WAIT_SECONDS)
        figures["list"] = time.monotonic() - start
        session.open_first_series(patient, WAIT_SECONDS)
        clicked = time.monotonic()
        # The window shows the image fitted to it: timed until its ramp
        # shows; then zoom 1 is chosen and the image checked against
        # dcm2pnm's (not timed).
        xscreen.poll("the first image", WAIT_SECONDS, lambda: image_shown(session), 0.005)
        figures["image"] = time.monotonic() - clicked
        figures.update(decoding(out))
        session.set_native_zoom(WAIT_SECONDS)
        shown = session.wait_image(reference, LEVEL_TOLERANCE, WAIT_SECONDS)
        wait_steady(proc.pid, STEADY_SECONDS)
        out.flush()
        marks_from = os.path.getsize(out.name)
        # One frame a page at zoom 1: the wheel over the image steps frame
        # by frame, its notches sent at the cine period.
        xscreen.xdotool(display, "mousemove", "--sync", shown[0] + 10, shown[1] + 10)
        xscreen.xdotool(display, "click", "--repeat", STEP_NOTCHES, "--delay", CINE_PERIOD_MS,
                        WHEEL_DOWN)
        wait_steady(proc.pid, STEADY_SECONDS)
        figures.update(stepping(out.name, marks_from))
        figures["peak MB"] = vm(proc.pid, "VmHWM")
        asked = time.monotonic()
        subprocess.Popen([program, media["other"]], env=env, stdout=out, stderr=subprocess.STDOUT)
        xscreen.poll("the other DICOMDIR's two patients", WAIT_SECONDS,
                     lambda: count_patient_rows(session) == 2, 0.01)
        figures["other"] = time.monotonic() - asked
    except (xscreen.Failure, subprocess.CalledProcessError, RuntimeError) as error:
        session.save_shot(os.path.join(work, "failure.png"))
        log("run failed:", error, "(screenshot in %s)" % work)
    finally:
        proc.kill()
        proc.wait()
    return figures


def list_only(program, medium, work):
    """Launch to the patient list of a large medium."""
    display = os.environ["DISPLAY"]
    env = fresh_env(work)
    start = time.monotonic()
    proc = subprocess.Popen([program, medium], env=env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        xscreen.StudyListSession(display).wait_patient(WAIT_SECONDS)
        return {"list": time.monotonic() - start}
    except (xscreen.Failure, subprocess.CalledProcessError, RuntimeError) as error:
        log("run failed:", error)
        return {}
    finally:
        proc.kill()
        proc.wait()


def main():
    global WAIT_SECONDS
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--work", default="/tmp/qyvu-user-waits")
    parser.add_argument("--no-large", action="store_true")
    parser.add_argument("--program", help="a built qyvu (default: build through scripts/run.sh)")
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--wait", type=float, default=WAIT_SECONDS, help="seconds before a step fails")
    args = parser.parse_args()
    WAIT_SECONDS = args.wait
    if "DISPLAY" not in os.environ:
        os.execvp("xvfb-run", ["xvfb-run", "-a", "-s", "-screen 0 " + SCREEN, sys.executable]
                  + sys.argv)
    os.makedirs(args.work, exist_ok=True)
    program = args.program or build_program()
    media = make_media(args.work, not args.no_large)
    reference = xscreen.reference_rendering(os.path.join(media["ct120"], "IM0001"),
                                            os.path.join(args.work, "reference.pgm"))
    rows = []
    runs = [one_run(program, media, args.work, reference) for _ in range(args.runs)]
    rows.append(("ct120", runs))
    for name in ("set2000", "dir10000"):
        if name in media:
            rows.append((name, [list_only(program, media[name], args.work) for _ in range(args.runs)]))
    columns = ["list", "other", "image", "decoded", "peak MB", "dropped", "step ms"]
    print("%-10s" % "medium" + "".join("%12s" % c for c in columns))
    for name, runs in rows:
        cells = []
        for c in columns:
            values = [r[c] for r in runs if r.get(c) is not None]
            cells.append("%12s" % ("%.3f" % statistics.median(values) if values else "-"))
        print("%-10s" % name + "".join(cells))
        if args.verbose:
            for r in runs:
                print("  ", {k: round(v, 3) for k, v in r.items()})


if __name__ == "__main__":
    main()
