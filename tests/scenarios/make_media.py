#!/usr/bin/python3
"""Writes the scenarios' media, each a folder with a DICOMDIR made by dcmmkdir:

  OUT/ct   a CT series of SLICES images (make_ct_medium.py: a ramp, and a
           bright square that moves down the diagonal with the slice, so the
           shown slice can be told from a screenshot), each carrying a second
           window (CT_SECOND_WINDOW) besides its first and a bright block off
           the diagonal (TURN_MARK), so that no turn or flip leaves it as it was
  OUT/mf   one multi-frame image of FRAMES frames, frame k holding a bright
           square at its own place on a dark ramp
  OUT/ps   one image of smooth ramps with markers and two dcmpsmk presentation
           states for it: its own window, a turn of 90 degrees and a
           horizontal flip; a VOI LUT (tests/support/make_presentation_medium.py)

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
MF_PATIENT = "SCENARIO^MULTIFRAME"
MF_WINDOW = (1000, 2000)
CT_FIRST_WINDOW = (40, 400)  # make_ct_medium.py's
CT_SECOND_WINDOW = (300, 1500)
TURN_MARK = (slice(32, 44), slice(92, 112))  # rows, columns
TURN_MARK_VALUE = 2000


def frame_pixels(index):
    """A dark ramp with the frame's square on the anti-diagonal."""
    y, x = np.mgrid[0:SIZE, 0:SIZE]
    pixels = ((x + y) * 400 // (2 * SIZE - 2)).astype(np.uint16)
    at = index * SQUARE
    pixels[at:at + SQUARE, SIZE - SQUARE - at:SIZE - at] = 1800
    return pixels


def write_multiframe(folder):
    os.makedirs(folder)
    sop_uid = generate_uid()
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = SECONDARY_CAPTURE_MULTIFRAME
    meta.MediaStorageSOPInstanceUID = sop_uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SOPClassUID, ds.SOPInstanceUID = SECONDARY_CAPTURE_MULTIFRAME, sop_uid
    ds.PatientName, ds.PatientID = MF_PATIENT, "SCEN0002"
    ds.PatientBirthDate, ds.PatientSex = "19700101", "F"
    ds.StudyInstanceUID, ds.SeriesInstanceUID = generate_uid(), generate_uid()
    ds.StudyDate, ds.StudyTime, ds.StudyID, ds.AccessionNumber = "20261215", "120000", "2", "A2"
    ds.ReferringPhysicianName, ds.StudyDescription = "", "SCENARIO MF"
    ds.Modality, ds.SeriesNumber, ds.InstanceNumber = "OT", 1, 1
    ds.ConversionType = "WSD"
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
    ds.Rows = ds.Columns = SIZE
    ds.NumberOfFrames = FRAMES
    ds.FrameIncrementPointer = 0x00181063  # Frame Time
    ds.FrameTime = 100
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.RescaleIntercept, ds.RescaleSlope, ds.RescaleType = 0, 1, "US"
    ds.WindowCenter, ds.WindowWidth = MF_WINDOW
    ds.PixelData = b"".join(frame_pixels(k).tobytes() for k in range(FRAMES))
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
    write_presentation_state(os.path.join(tmp, "ps"))
    try:
        os.rename(tmp, out)  # whole or not at all: another run may race this one
    except OSError:
        subprocess.run(["rm", "-rf", tmp], check=True)


def write_presentation_state(folder):
    sys.path.insert(0, os.path.join(os.path.dirname(HERE), "support"))
    import make_presentation_medium
    make_presentation_medium.make_medium(folder, lut_state=True)


if __name__ == "__main__":
    main()
