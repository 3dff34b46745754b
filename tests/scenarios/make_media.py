#!/usr/bin/python3
"""Writes the scenarios' media, each a folder with a DICOMDIR made by dcmmkdir:

  OUT/ct   a CT series of SLICES images (make_ct_medium.py: a ramp, and a
           bright square that moves down the diagonal with the slice, so the
           shown slice can be told from a screenshot), each carrying a second
           window (CT_SECOND_WINDOW) besides its first and a bright block off
           the diagonal (TURN_MARK), so that no turn or flip leaves it as it was
  OUT/mf   one multi-frame image of FRAMES frames, frame k holding a bright
           square at its own place on a dark ramp
  OUT/nonsquare, OUT/square, OUT/nospacing, OUT/overlays
           one MEASURE_COLUMNS x MEASURE_ROWS image each (pixel spacing
           0.5\\1.0, 0.5\\0.5, none, 0.5\\0.5) on a flat ground with one-pixel
           markers of their own grey at MARKERS; the last carries two overlay
           planes (overlay_bits)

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
    write_measure_media(tmp)
    try:
        os.rename(tmp, out)  # whole or not at all: another run may race this one
    except OSError:
        subprocess.run(["rm", "-rf", tmp], check=True)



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
        sop_uid = generate_uid()
        meta = FileMetaDataset()
        meta.MediaStorageSOPClassUID = SECONDARY_CAPTURE
        meta.MediaStorageSOPInstanceUID = sop_uid
        meta.TransferSyntaxUID = ExplicitVRLittleEndian
        ds = Dataset()
        ds.file_meta = meta
        ds.is_little_endian, ds.is_implicit_VR = True, False
        ds.SOPClassUID, ds.SOPInstanceUID = SECONDARY_CAPTURE, sop_uid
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


if __name__ == "__main__":
    main()
