#!/usr/bin/python3
"""Writes the scenarios' media, each a folder with a DICOMDIR made by dcmmkdir:

  OUT/ct   a CT series of SLICES images (make_ct_medium.py: a ramp, and a
           bright square that moves down the diagonal with the slice, so the
           shown slice can be told from a screenshot), each carrying a second
           window (CT_SECOND_WINDOW) besides its first and a bright block off
           the diagonal (TURN_MARK), so that no turn or flip leaves it as it was
  OUT/mf   one multi-frame image of FRAMES frames, frame k holding a bright
           square at its own place on a dark ramp
  OUT/names  NAMED_PATIENTS patients in UTF-8 (ISO_IR 192): Chinese, Japanese and
           Korean names first, then Latin ones; each with one series of
           IMAGES_PER_SERIES small images
  OUT/rtl  two patients whose names are written right to left: the Hebrew
           (ISO_IR 138) and the Arabic (ISO_IR 127) names of pydicom's
           character set files (RTL_SOURCES), each with one series of
           IMAGES_PER_SERIES small images
  OUT/loc  one study in one frame of reference: an axial series of
           LOC_AXIAL_SLICES images (series 1) and a coronal localizer turned
           LOC_TILT_DEGREES about the patient's z axis (series 2), geometry in
           LOC_AXIAL and LOC_CORONAL
  OUT/ps   one image of smooth ramps with markers and two dcmpsmk presentation
           states for it: its own window, a turn of 90 degrees and a
           horizontal flip; a VOI LUT (tests/support/make_presentation_medium.py)
  OUT/nonsquare, OUT/square, OUT/nospacing, OUT/overlays
           one MEASURE_COLUMNS x MEASURE_ROWS image each (pixel spacing
           0.5\\1.0, 0.5\\0.5, none, 0.5\\0.5) on a flat ground with one-pixel
           markers of their own grey at MARKERS; the last carries two overlay
           planes (overlay_bits)
  OUT/shell  one patient of a one-part name, sex O, with three series of one
           image each (SHELL_FILES); OUT/links the same DICOMDIR beside
           symbolic links to copies of those files inside it
  OUT/crowd  CROWD_PATIENTS patients of one image each, the first of a name
           wider than its cell
  OUT/mono1  one MONOCHROME1 radiograph (CR) with a window of its own
  OUT/scout  the same study as OUT/loc, its axial images naming the coronal
           image as their localizer (Referenced Image Sequence)
  OUT/sync   one study in one frame of reference: two axial series, the
           second's slices (SYNC_Z[1]) a stretch of the first's (SYNC_Z[0]),
           each image its own picture
  OUT/xa     one angiographic image (XA) with Imager Pixel Spacing only;
           OUT/xacal the same with Pixel Spacing too (calibrated)
  OUT/area   one AREA_SIDE-pixel image and a dcmpsmk presentation state whose
           displayed area is the whole image, SCALE TO FIT

usage: make_media.py [--fresh] OUT
  OUT is made; an existing OUT is left as it is, or made again with --fresh
"""
import os
import subprocess
import sys
import warnings

warnings.simplefilter("ignore")

import numpy as np  # noqa: E402
from pydicom.dataset import Dataset, FileMetaDataset  # noqa: E402
from pydicom.uid import ExplicitVRLittleEndian, generate_uid  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.join(os.path.dirname(HERE), "e2e")

SLICES, SIZE = 6, 128
FRAMES = 4
SQUARE = SIZE // 8  # the marker's side
SECONDARY_CAPTURE_MULTIFRAME = "1.2.840.10008.5.1.4.1.1.7.3"  # grey-scale word
SECONDARY_CAPTURE = "1.2.840.10008.5.1.4.1.1.7"
MF_PATIENT = "SCENARIO^MULTIFRAME"
MF_WINDOW = (1000, 2000)
CT_FIRST_WINDOW = (40, 400)  # make_ct_medium.py's
CT_SECOND_WINDOW = (300, 1500)
TURN_MARK = (slice(32, 44), slice(92, 112))  # rows, columns
TURN_MARK_VALUE = 2000


def new_dataset(sop_class):
    """An empty dataset of sop_class with a fresh instance UID, written as
    explicit VR little endian."""
    sop_uid = generate_uid()
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop_class
    meta.MediaStorageSOPInstanceUID = sop_uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SOPClassUID, ds.SOPInstanceUID = sop_class, sop_uid
    return ds


def frame_pixels(index):
    """A dark ramp with the frame's square on the anti-diagonal."""
    y, x = np.mgrid[0:SIZE, 0:SIZE]
    pixels = ((x + y) * 400 // (2 * SIZE - 2)).astype(np.uint16)
    at = index * SQUARE
    pixels[at:at + SQUARE, SIZE - SQUARE - at:SIZE - at] = 1800
    return pixels


def write_multiframe(folder, frames=FRAMES, size=SIZE, pixels=None):
    """One multi-frame image, MF0001, of frames frames of size x size pixels
    (pixels(k): frame k's; by default frame_pixels), and its DICOMDIR."""
    os.makedirs(folder, exist_ok=True)
    ds = new_dataset(SECONDARY_CAPTURE_MULTIFRAME)
    ds.PatientName, ds.PatientID = MF_PATIENT, "SCEN0002"
    ds.PatientBirthDate, ds.PatientSex = "19700101", "F"
    ds.StudyInstanceUID, ds.SeriesInstanceUID = generate_uid(), generate_uid()
    ds.StudyDate, ds.StudyTime, ds.StudyID, ds.AccessionNumber = "20261215", "120000", "2", "A2"
    ds.ReferringPhysicianName, ds.StudyDescription = "", "SCENARIO MF"
    ds.Modality, ds.SeriesNumber, ds.InstanceNumber = "OT", 1, 1
    ds.ConversionType = "WSD"
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
    ds.Rows = ds.Columns = size
    ds.NumberOfFrames = frames
    ds.FrameIncrementPointer = 0x00181063  # Frame Time
    ds.FrameTime = 100
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.RescaleIntercept, ds.RescaleSlope, ds.RescaleType = 0, 1, "US"
    ds.WindowCenter, ds.WindowWidth = MF_WINDOW
    ds.PixelData = b"".join((pixels or frame_pixels)(k).tobytes() for k in range(frames))
    ds.save_as(os.path.join(folder, "MF0001"), write_like_original=False)
    subprocess.run(["dcmmkdir", "--recurse", "--quiet", "MF0001"], cwd=folder, check=True)


def add_window_and_mark(folder):
    import pydicom
    for name in sorted(os.listdir(folder)):
        if not name.startswith("IM"):
            continue
        path = os.path.join(folder, name)
        ds = pydicom.dcmread(path)
        ds.WindowCenter = [CT_FIRST_WINDOW[0], CT_SECOND_WINDOW[0]]
        ds.WindowWidth = [CT_FIRST_WINDOW[1], CT_SECOND_WINDOW[1]]
        pixels = ds.pixel_array.copy()
        pixels[TURN_MARK] = TURN_MARK_VALUE
        ds.PixelData = pixels.tobytes()
        ds.save_as(path, write_like_original=False)


def main():
    args = sys.argv[1:]
    fresh = args[:1] == ["--fresh"]
    if fresh:
        args = args[1:]
    if len(args) != 1:
        sys.exit(__doc__)
    out = args[0]
    if fresh:
        subprocess.run(["rm", "-rf", out], check=True)
    if os.path.isdir(out):
        return
    tmp = out + ".tmp%d" % os.getpid()
    os.makedirs(tmp)
    subprocess.run([sys.executable, os.path.join(E2E, "make_ct_medium.py"), os.path.join(tmp, "ct"),
                    str(SLICES), str(SIZE)], check=True, capture_output=True)
    add_window_and_mark(os.path.join(tmp, "ct"))
    write_multiframe(os.path.join(tmp, "mf"))
    write_names(os.path.join(tmp, "names"))
    write_rtl_names(os.path.join(tmp, "rtl"))
    write_localizer_study(os.path.join(tmp, "loc"))
    write_presentation_state(os.path.join(tmp, "ps"))
    write_measure_media(tmp)
    write_shell(os.path.join(tmp, "shell"), os.path.join(tmp, "links"))
    write_crowd(os.path.join(tmp, "crowd"))
    write_monochrome1(os.path.join(tmp, "mono1"))
    write_scout_study(os.path.join(tmp, "scout"))
    write_sync_study(os.path.join(tmp, "sync"))
    write_xa(os.path.join(tmp, "xa"))
    write_xa(os.path.join(tmp, "xacal"), calibrated=True)
    write_area(os.path.join(tmp, "area"))
    try:
        os.rename(tmp, out)  # whole or not at all: another run may race this one
    except OSError:
        subprocess.run(["rm", "-rf", tmp], check=True)


CJK_NAMES = ["山田^太郎", "김^민준", "王^小明"]
NAMED_PATIENTS = 12
IMAGES_PER_SERIES = 5
SECONDARY_CAPTURE = "1.2.840.10008.5.1.4.1.1.7"
NAME_SIDE = 16


def write_names(folder):
    """Patients whose names need a face fallback, and enough of them to
    fill more than a few rows of the patient pane."""
    names = CJK_NAMES + ["ROWS^PATIENT%02d" % k for k in range(NAMED_PATIENTS - len(CJK_NAMES))]
    write_named_patients(folder, [("ISO_IR 192", name) for name in names], "NAME", "N", "P",
                         "20261215")


RTL_SOURCES = ["chrHbrw.dcm", "chrArab.dcm"]  # pydicom's files: (character set, name)


def rtl_names():
    """(character set, patient name) of each of RTL_SOURCES, as pydicom decodes them."""
    import pydicom
    from pydicom.data import get_charset_files
    out = []
    for source in RTL_SOURCES:
        ds = pydicom.dcmread(get_charset_files(source)[0])
        out.append((ds.SpecificCharacterSet, str(ds.PatientName)))
    return out


def write_rtl_names(folder):
    """One patient of each right-to-left name, in that name's own character set."""
    write_named_patients(folder, rtl_names(), "RTL", "R", "R", "20261216")


def write_named_patients(folder, patients, id_prefix, accession_prefix, file_prefix, date):
    """One patient of each (character set, name), each with one series of
    IMAGES_PER_SERIES small images, and their DICOMDIR."""
    os.makedirs(folder)
    files = []
    for p, (charset, name) in enumerate(patients):
        study, series = generate_uid(), generate_uid()
        for i in range(IMAGES_PER_SERIES):
            ds = new_dataset(SECONDARY_CAPTURE)
            ds.SpecificCharacterSet = charset
            ds.PatientName, ds.PatientID = name, "%s%04d" % (id_prefix, p)
            ds.PatientBirthDate, ds.PatientSex = "19700101", "O"
            ds.StudyInstanceUID, ds.SeriesInstanceUID = study, series
            ds.StudyDate, ds.StudyTime, ds.StudyID = date, "120000", "1"
            ds.AccessionNumber, ds.ReferringPhysicianName = "%s%d" % (accession_prefix, p), ""
            ds.Modality, ds.SeriesNumber, ds.InstanceNumber = "OT", 1, i + 1
            ds.ConversionType = "WSD"
            ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
            ds.Rows = ds.Columns = NAME_SIDE
            ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 8, 8, 7, 0
            ds.PixelData = np.full((NAME_SIDE, NAME_SIDE), 16 * i, np.uint8).tobytes()
            files.append("%s%02dI%02d" % (file_prefix, p, i))
            ds.save_as(os.path.join(folder, files[-1]), write_like_original=False)
    subprocess.run(["dcmmkdir", "--quiet"] + files, cwd=folder, check=True)


# --- axial series and coronal localizer -------------------------------------------------------
LOC_PATIENT = "SCENARIO^LOCALIZER"
LOC_AXIAL_SLICES = 4
LOC_TILT_DEGREES = 10.0
# Each: rows, columns, pixel spacing (between rows, between columns, mm),
# image position of the first pixel, row and column direction cosines.
LOC_AXIAL = dict(rows=200, columns=240, spacing=(0.8, 0.9), position=(-100.0, -80.0, 0.0),
                 row=(1.0, 0.0, 0.0), column=(0.0, 1.0, 0.0))
LOC_AXIAL_Z = [-27.5 + 14.0 * k for k in range(LOC_AXIAL_SLICES)]
_tilt = np.radians(LOC_TILT_DEGREES)
# Cosines rounded so that they fit a DS value (16 characters).
LOC_CORONAL = dict(rows=180, columns=230, spacing=(1.0, 1.0), position=(-115.0, -2.0, 90.0),
                   row=(round(float(np.cos(_tilt)), 8), round(float(np.sin(_tilt)), 8), 0.0),
                   column=(0.0, 0.0, -1.0))
CT_IMAGE_STORAGE = "1.2.840.10008.5.1.4.1.1.2"


def localizer_pixels(rows, columns, seed):
    """A ramp with a few blocks, so that the image is found on the screen."""
    y, x = np.mgrid[0:rows, 0:columns]
    pixels = (200 + (x * 3 + y * 5 + seed * 37) % 600).astype(np.uint16)
    pixels[rows // 4:rows // 4 + 8, columns // 5:columns // 5 + 12] = 1400
    pixels[rows // 2:rows // 2 + 6, columns // 2 + seed * 4:columns // 2 + seed * 4 + 10] = 100
    return pixels


def write_localizer_image(path, geometry, position, uids, series, instance, description):
    study_uid, series_uid, frame_uid = uids
    ds = new_dataset(CT_IMAGE_STORAGE)
    ds.PatientName, ds.PatientID = LOC_PATIENT, "SCEN0003"
    ds.PatientBirthDate, ds.PatientSex = "19650101", "M"
    ds.StudyInstanceUID, ds.SeriesInstanceUID = study_uid, series_uid
    ds.FrameOfReferenceUID = frame_uid
    ds.StudyDate, ds.StudyTime, ds.StudyID, ds.AccessionNumber = "20261216", "090000", "3", "A3"
    ds.ReferringPhysicianName, ds.StudyDescription = "", "SCENARIO LOCALIZER"
    ds.Modality, ds.SeriesNumber, ds.InstanceNumber = "CT", series, instance
    ds.SeriesDescription = description
    ds.ImageType = ["ORIGINAL", "PRIMARY", description]
    ds.ImagePositionPatient = [float(v) for v in position]
    ds.ImageOrientationPatient = [float(v) for v in geometry["row"] + geometry["column"]]
    ds.PixelSpacing = [float(v) for v in geometry["spacing"]]
    ds.SliceThickness = 2.0
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
    ds.Rows, ds.Columns = geometry["rows"], geometry["columns"]
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.RescaleIntercept, ds.RescaleSlope = 0, 1
    ds.WindowCenter, ds.WindowWidth = 700, 1400
    ds.PixelData = localizer_pixels(ds.Rows, ds.Columns, instance + 3 * series).tobytes()
    ds.save_as(path, write_like_original=False)


def write_localizer_study(folder):
    """The axial series AX0001.. and the coronal localizer LOC0001, one
    study, one frame of reference, one DICOMDIR."""
    os.makedirs(folder)
    uids = generate_uid(), generate_uid(), generate_uid()
    names = []
    for k, z in enumerate(LOC_AXIAL_Z):
        names.append("AX%04d" % (k + 1))
        position = LOC_AXIAL["position"][:2] + (z,)
        write_localizer_image(os.path.join(folder, names[-1]), LOC_AXIAL, position, uids, 1, k + 1,
                              "AXIAL")
    names.append("LOC0001")
    write_localizer_image(os.path.join(folder, names[-1]), LOC_CORONAL, LOC_CORONAL["position"],
                          (uids[0], generate_uid(), uids[2]), 2, 1, "LOCALIZER")
    subprocess.run(["dcmmkdir", "--recurse", "--quiet"] + names, cwd=folder, check=True)


def write_presentation_state(folder):
    sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
    import make_presentation_medium
    make_presentation_medium.make_medium(folder, lut_state=True)


# --- measurements --------------------------------------------------------------------------
MEASURE_COLUMNS, MEASURE_ROWS = 300, 200
MEASURE_SPACINGS = {"nonsquare": (0.5, 1.0), "square": (0.5, 0.5), "nospacing": None,
                    "overlays": (0.5, 0.5)}
MEASURE_GROUND = 40
# (column, row): stored value (= its grey in the window below).
MARKERS = {(50, 50): 90, (250, 50): 120, (50, 150): 150, (250, 150): 180, (150, 100): 210,
           (150, 150): 240, (120, 80): 70}
MEASURE_WINDOW = (128, 256)
OVERLAY_GROUPS = (0x6000, 0x6002)
SECOND_PLANE_AREA = (slice(165, 195), slice(230, 290))


def overlay_bits():
    """The two planes' bits (rows x columns, bool): the first a checkerboard
    over the whole image, off the markers (as many runs as half the image's
    pixels); the second, on the other squares of one area, in bars two
    pixels wide every four."""
    y, x = np.mgrid[0:MEASURE_ROWS, 0:MEASURE_COLUMNS]
    assert all((c + r) % 2 == 0 for c, r in MARKERS)
    second = np.zeros((MEASURE_ROWS, MEASURE_COLUMNS), dtype=bool)
    second[SECOND_PLANE_AREA] = True
    return [(x + y) % 2 == 1, second & ((x + y) % 2 == 0) & (x % 4 < 2)]


def measure_pixels():
    pixels = np.full((MEASURE_ROWS, MEASURE_COLUMNS), MEASURE_GROUND, dtype=np.uint16)
    for (column, row), value in MARKERS.items():
        pixels[row, column] = value
    return pixels


def write_measure_media(out):
    from pydicom.pixel_data_handlers.numpy_handler import pack_bits
    for index, (name, spacing) in enumerate(MEASURE_SPACINGS.items()):
        folder = os.path.join(out, name)
        os.makedirs(folder)
        ds = new_dataset(SECONDARY_CAPTURE)
        ds.PatientName, ds.PatientID = "SCENARIO^" + name.upper(), "SCEN01%02d" % index
        ds.PatientBirthDate, ds.PatientSex = "19700101", "O"
        ds.StudyInstanceUID, ds.SeriesInstanceUID = generate_uid(), generate_uid()
        ds.StudyDate, ds.StudyTime, ds.StudyID, ds.AccessionNumber = "20261216", "080000", "3", "A3"
        ds.ReferringPhysicianName, ds.StudyDescription = "", "SCENARIO MEASURE"
        ds.Modality, ds.SeriesNumber, ds.InstanceNumber = "OT", 1, 1
        ds.ConversionType = "WSD"
        if spacing:
            ds.PixelSpacing = list(spacing)
        ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
        ds.Rows, ds.Columns = MEASURE_ROWS, MEASURE_COLUMNS
        ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 8, 7, 0
        ds.WindowCenter, ds.WindowWidth = MEASURE_WINDOW
        ds.PixelData = measure_pixels().tobytes()
        if name == "overlays":
            for group, bits in zip(OVERLAY_GROUPS, overlay_bits()):
                ds.add_new((group, 0x0010), "US", MEASURE_ROWS)
                ds.add_new((group, 0x0011), "US", MEASURE_COLUMNS)
                ds.add_new((group, 0x0040), "CS", "G")
                ds.add_new((group, 0x0050), "SS", [1, 1])
                ds.add_new((group, 0x0100), "US", 1)
                ds.add_new((group, 0x0102), "US", 0)
                ds.add_new((group, 0x3000), "OW", pack_bits(bits.ravel()))
        ds.save_as(os.path.join(folder, "IM0001"), write_like_original=False)
        subprocess.run(["dcmmkdir", "--recurse", "--quiet", "IM0001"], cwd=folder, check=True)


# --- the shell's medium: one patient, three series; a folder of links to it ----------------
SHELL_PATIENT = "SOLO"  # a one-part name: shown without a comma
SHELL_SEX = "O"
SHELL_BIRTH_DATE = "19451231"
SHELL_SERIES = 3
SHELL_SIDE = (120, 100)  # rows, columns of each series' one image
SHELL_FILES = ["SH%04d" % (k + 1) for k in range(SHELL_SERIES)]


def add_patient_keys(path, **keys):
    """Adds keys to every PATIENT record of the DICOMDIR at path (dcmmkdir's
    general-purpose profile writes name and ID only); pydicom's file set
    writes it again with the records' offsets renewed, the files left where
    they are."""
    import pydicom
    from pydicom.fileset import FileSet
    ds = pydicom.dcmread(path)
    for record in ds.DirectoryRecordSequence:
        if record.DirectoryRecordType == "PATIENT":
            for key, value in keys.items():
                setattr(record, key, value)
    file_set = FileSet(ds)
    file_set._stage["^"] = True  # the DICOMDIR changed: pydicom writes only a staged set
    file_set.write(use_existing=True)


def write_shell(folder, links):
    """folder: the patient SHELL_PATIENT with one study of SHELL_SERIES
    series of one image each (SHELL_FILES, each its own picture). links: a
    copy of its DICOMDIR beside relative symbolic links to copies of its
    files in its folder FILES."""
    os.makedirs(folder)
    study = generate_uid()
    for k, name in enumerate(SHELL_FILES):
        ds = new_dataset(CT_IMAGE_STORAGE)
        ds.PatientName, ds.PatientID = SHELL_PATIENT, "SHELL0001"
        ds.PatientBirthDate, ds.PatientSex = SHELL_BIRTH_DATE, SHELL_SEX
        ds.StudyInstanceUID, ds.SeriesInstanceUID = study, generate_uid()
        ds.StudyDate, ds.StudyTime, ds.StudyID, ds.AccessionNumber = "20261214", "080000", "4", "A4"
        ds.ReferringPhysicianName, ds.StudyDescription = "", "SCENARIO SHELL"
        ds.Modality, ds.SeriesNumber, ds.InstanceNumber = "CT", k + 1, 1
        ds.SeriesDescription = "SHELL %d" % (k + 1)
        ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
        ds.Rows, ds.Columns = SHELL_SIDE
        ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
        ds.RescaleIntercept, ds.RescaleSlope = 0, 1
        ds.WindowCenter, ds.WindowWidth = 700, 1400
        ds.PixelData = localizer_pixels(ds.Rows, ds.Columns, 5 * k + 1).tobytes()
        ds.save_as(os.path.join(folder, name), write_like_original=False)
    subprocess.run(["dcmmkdir", "--quiet"] + SHELL_FILES, cwd=folder, check=True)
    add_patient_keys(os.path.join(folder, "DICOMDIR"), PatientBirthDate=SHELL_BIRTH_DATE,
                     PatientSex=SHELL_SEX)
    # The links stay inside the file set: a link leading out of it is refused.
    os.makedirs(os.path.join(links, "FILES"))
    subprocess.run(["cp", os.path.join(folder, "DICOMDIR"), links], check=True)
    for name in SHELL_FILES:
        subprocess.run(["cp", os.path.join(folder, name), os.path.join(links, "FILES", name)], check=True)
        os.symlink(os.path.join("FILES", name), os.path.join(links, name))


# --- a crowd of patients, the first with a name longer than its cell -------------------------
CROWD_PATIENTS = 40
CROWD_LONG_NAME = "ABERCROMBIE-FOTHERINGHAM^MAXIMILIANA WILHELMINA JOSEPHINE"
CROWD_SIDE = 8


def write_crowd(folder):
    """CROWD_PATIENTS patients of one small image each: more rows than the
    patient pane shows; the first's name is wider than the Name column."""
    os.makedirs(folder)
    files = []
    for p in range(CROWD_PATIENTS):
        ds = new_dataset(SECONDARY_CAPTURE)
        ds.PatientName = CROWD_LONG_NAME if p == 0 else "CROWD^PATIENT%02d" % p
        ds.PatientID = "CROWD%04d" % p
        ds.StudyInstanceUID, ds.SeriesInstanceUID = generate_uid(), generate_uid()
        ds.StudyDate, ds.StudyTime, ds.StudyID = "20261215", "120000", "1"
        ds.AccessionNumber, ds.ReferringPhysicianName = "C%d" % p, ""
        ds.Modality, ds.SeriesNumber, ds.InstanceNumber = "OT", 1, 1
        ds.ConversionType = "WSD"
        ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
        ds.Rows = ds.Columns = CROWD_SIDE
        ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 8, 8, 7, 0
        ds.PixelData = np.full((CROWD_SIDE, CROWD_SIDE), 4 * p, np.uint8).tobytes()
        files.append("CR%04d" % p)
        ds.save_as(os.path.join(folder, files[-1]), write_like_original=False)
    subprocess.run(["dcmmkdir", "--quiet"] + files, cwd=folder, check=True)


# --- a MONOCHROME1 radiograph ------------------------------------------------------------------
MONO1_PATIENT = "SCENARIO^MONOCHROME1"
MONO1_ROWS, MONO1_COLUMNS = 120, 160
MONO1_WINDOW = (1500, 2400)
COMPUTED_RADIOGRAPHY = "1.2.840.10008.5.1.4.1.1.1"


def mono1_pixels():
    """A ramp over most of the window with a dark and a bright block: high
    values are shown dark."""
    y, x = np.mgrid[0:MONO1_ROWS, 0:MONO1_COLUMNS]
    pixels = (300 + x * 2400 // MONO1_COLUMNS + y * 4).astype(np.uint16)
    pixels[20:40, 20:50] = 3000
    pixels[70:95, 100:140] = 100
    return pixels


def write_monochrome1(folder):
    """OUT/mono1: one CR image, MONOCHROME1, with a window of its own."""
    os.makedirs(folder)
    ds = new_dataset(COMPUTED_RADIOGRAPHY)
    ds.PatientName, ds.PatientID = MONO1_PATIENT, "SCEN0004"
    ds.PatientBirthDate, ds.PatientSex = "19800101", "F"
    ds.StudyInstanceUID, ds.SeriesInstanceUID = generate_uid(), generate_uid()
    ds.StudyDate, ds.StudyTime, ds.StudyID, ds.AccessionNumber = "20261216", "100000", "4", "A4"
    ds.ReferringPhysicianName, ds.StudyDescription = "", "SCENARIO CR"
    ds.Modality, ds.SeriesNumber, ds.InstanceNumber = "CR", 1, 1
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME1"
    ds.Rows, ds.Columns = MONO1_ROWS, MONO1_COLUMNS
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.WindowCenter, ds.WindowWidth = MONO1_WINDOW
    ds.PixelData = mono1_pixels().tobytes()
    ds.save_as(os.path.join(folder, "CR0001"), write_like_original=False)
    subprocess.run(["dcmmkdir", "--recurse", "--quiet", "CR0001"], cwd=folder, check=True)


# --- an axial series that names its localizer ---------------------------------------------------
def write_scout_study(folder):
    """The localizer study of write_localizer_study, each axial image
    referring to LOC0001 as its localizer."""
    import pydicom
    write_localizer_study(folder)
    scout = pydicom.dcmread(os.path.join(folder, "LOC0001"), stop_before_pixels=True)
    names = sorted(n for n in os.listdir(folder) if n.startswith("AX")) + ["LOC0001"]
    for name in names[:-1]:
        path = os.path.join(folder, name)
        ds = pydicom.dcmread(path)
        item = Dataset()
        item.ReferencedSOPClassUID = scout.SOPClassUID
        item.ReferencedSOPInstanceUID = scout.SOPInstanceUID
        ds.ReferencedImageSequence = [item]
        ds.save_as(path, write_like_original=False)
    os.remove(os.path.join(folder, "DICOMDIR"))
    subprocess.run(["dcmmkdir", "--recurse", "--quiet"] + names, cwd=folder, check=True)


# --- two axial series of one frame of reference -------------------------------------------------
SYNC_AXIAL = dict(rows=128, columns=128, spacing=(1.0, 1.0), position=(-64.0, -64.0, 0.0),
                  row=(1.0, 0.0, 0.0), column=(0.0, 1.0, 0.0))
# Slice positions (mm) of series 1 and 2: by position the second's first and
# last slices meet the first's third and sixth, not its first and last.
SYNC_Z = ([5.0 * k for k in range(10)], [10.0 + 5.0 * k for k in range(4)])


def sync_name(series, k):
    return "S%dIM%04d" % (series + 1, k + 1)


def write_sync_study(folder):
    os.makedirs(folder)
    study, frame = generate_uid(), generate_uid()
    names = []
    for series, positions in enumerate(SYNC_Z):
        uids = study, generate_uid(), frame
        for k, z in enumerate(positions):
            names.append(sync_name(series, k))
            write_localizer_image(os.path.join(folder, names[-1]), SYNC_AXIAL,
                                  SYNC_AXIAL["position"][:2] + (z,), uids, series + 1, k + 1,
                                  "AXIAL %s" % "AB"[series])
    subprocess.run(["dcmmkdir", "--recurse", "--quiet"] + names, cwd=folder, check=True)


# --- an angiographic image without a calibrated pixel size ---------------------------------------
XA_IMAGE_STORAGE = "1.2.840.10008.5.1.4.1.1.12.1"
XA_SIDE = 256
XA_IMAGER_SPACING = (0.3, 0.3)


def write_xa(folder, calibrated=False):
    os.makedirs(folder)
    ds = new_dataset(XA_IMAGE_STORAGE)
    ds.PatientName, ds.PatientID = "SCENARIO^ANGIO", "SCEN0005"
    ds.PatientBirthDate, ds.PatientSex = "19600101", "M"
    ds.StudyInstanceUID, ds.SeriesInstanceUID = generate_uid(), generate_uid()
    ds.StudyDate, ds.StudyTime, ds.StudyID, ds.AccessionNumber = "20261216", "110000", "5", "A5"
    ds.ReferringPhysicianName, ds.StudyDescription = "", "SCENARIO XA"
    ds.Modality, ds.SeriesNumber, ds.InstanceNumber = "XA", 1, 1
    ds.ImagerPixelSpacing = list(XA_IMAGER_SPACING)
    if calibrated:
        ds.PixelSpacing = list(XA_IMAGER_SPACING)
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
    ds.Rows = ds.Columns = XA_SIDE
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.WindowCenter, ds.WindowWidth = 700, 1400
    ds.PixelData = localizer_pixels(XA_SIDE, XA_SIDE, 2).tobytes()
    ds.save_as(os.path.join(folder, "XA0001"), write_like_original=False)
    subprocess.run(["dcmmkdir", "--recurse", "--quiet", "XA0001"], cwd=folder, check=True)


# --- a presentation state's displayed area --------------------------------------------------------
AREA_SIDE = 200


def write_area(folder):
    """IM0001 (the presentation medium's ramps at AREA_SIDE pixels) and
    dcmpsmk's state for it, whose displayed area is (1,1)-(AREA_SIDE,AREA_SIDE)."""
    sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
    import make_presentation_medium
    import pydicom
    os.makedirs(folder)
    path = os.path.join(folder, "IM0001")
    ds = make_presentation_medium.write_image(path, "SCENARIO^AREA", "SCEN0006")
    ds.Rows = ds.Columns = AREA_SIDE
    ds.PixelData = make_presentation_medium.image_pixels(AREA_SIDE).tobytes()
    ds.save_as(path, write_like_original=False)
    subprocess.run(["dcmpsmk", "--quiet", path, os.path.join(folder, "PS0001")], check=True)
    area = pydicom.dcmread(os.path.join(folder, "PS0001")).DisplayedAreaSelectionSequence[0]
    assert (list(area.DisplayedAreaTopLeftHandCorner), list(
        area.DisplayedAreaBottomRightHandCorner), area.PresentationSizeMode) == (
        [1, 1], [AREA_SIDE, AREA_SIDE], "SCALE TO FIT"), area
    subprocess.run(["dcmmkdir", "--quiet", "IM0001", "PS0001"], cwd=folder, check=True)


if __name__ == "__main__":
    main()
