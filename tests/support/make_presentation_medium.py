#!/usr/bin/python3
"""Writes a medium with one image and a presentation state for it, made as
a user's tools make them: the image with pydicom, the state with DCMTK's
dcmpsmk (then edited with pydicom: a window, a rotation, a flip, a label),
the DICOMDIR with dcmmkdir (which files the state under a series of its own).

usage: make_presentation_medium.py FOLDER [SHAPE]
  FOLDER is made (it must not exist); it gets IM0001, PS0001 and DICOMDIR
  (make_medium(..., lut_state=True) adds PS0002, a state with a VOI LUT).
  SHAPE changes the DICOMDIR's PRESENTATION record afterwards:
    plain     as dcmmkdir writes it (the default)
    norefs    without its Referenced Series Sequence
    dangling  naming a series and an image the medium does not hold
    frames    naming frames 0, 2 and 3 of the image
    hostile   a UID longer than any UID, 5000 image references of 20 frames
    nulfileid a file ID with a NUL inside
  Every change is made to the record itself, the last one of the file, so
  that no other record moves.

Prints the image's series and instance UIDs and the state's instance UID.
"""
import os
import subprocess
import sys
import warnings

warnings.simplefilter("ignore")

import numpy as np  # noqa: E402
import pydicom  # noqa: E402
from pydicom.dataset import Dataset, FileMetaDataset  # noqa: E402
from pydicom.sequence import Sequence  # noqa: E402
from pydicom.uid import ExplicitVRLittleEndian, generate_uid  # noqa: E402

SECONDARY_CAPTURE = "1.2.840.10008.5.1.4.1.1.7"
SIZE = 128
# What the state shows: (centre, width), degrees clockwise, horizontal flip.
STATE_WINDOW = (1500, 2000)
STATE_ROTATION = 90
STATE_FLIP = "Y"
STATE_LABEL = "TURNED"
STATE_DESCRIPTION = "Window, turn and flip"
LUT_STATE_LABEL = "ROOT"
LUT_STATE_DESCRIPTION = "Square root curve"
# The markers: bright blocks off every axis and diagonal, so that no turn
# or flip leaves them where they were.
MARKERS = [((12, 28), (20, 44), 4000), ((80, 92), (96, 120), 300)]


def image_pixels(size=SIZE):
    """Smooth ramps across both axes (12 bits), with the markers."""
    y, x = np.mgrid[0:size, 0:size]
    pixels = (x * 3000 // (size - 1) + y * 1000 // (size - 1)).astype(np.uint16)
    for rows, columns, value in MARKERS:
        pixels[rows[0]:rows[1], columns[0]:columns[1]] = value
    return pixels


def write_image(path, name="SCENARIO^PSTATE", patient_id="SCEN0003"):
    uid = generate_uid()
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID, meta.MediaStorageSOPInstanceUID = SECONDARY_CAPTURE, uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SOPClassUID, ds.SOPInstanceUID = SECONDARY_CAPTURE, uid
    ds.PatientName, ds.PatientID = name, patient_id
    ds.PatientBirthDate, ds.PatientSex = "19700101", "O"
    ds.StudyInstanceUID, ds.SeriesInstanceUID = generate_uid(), generate_uid()
    ds.StudyDate, ds.StudyTime, ds.StudyID, ds.AccessionNumber = "20261216", "120000", "3", "A3"
    ds.ReferringPhysicianName, ds.StudyDescription = "", "SCENARIO PSTATE"
    ds.Modality, ds.SeriesNumber, ds.InstanceNumber = "OT", 1, 1
    ds.ConversionType = "WSD"
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
    ds.Rows = ds.Columns = SIZE
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.WindowCenter, ds.WindowWidth = 2048, 4096
    ds.PixelData = image_pixels().tobytes()
    ds.save_as(path, write_like_original=False)
    return ds


def write_state(image_path, path):
    """dcmpsmk's state for the image, with the state's window, turn, flip and
    label; it goes in a series numbered after the image's."""
    subprocess.run(["dcmpsmk", "--quiet", image_path, path], check=True)
    ps = pydicom.dcmread(path)
    voi = ps.SoftcopyVOILUTSequence[0]
    voi.WindowCenter, voi.WindowWidth = STATE_WINDOW
    ps.ImageRotation = STATE_ROTATION
    ps.ImageHorizontalFlip = STATE_FLIP
    ps.ContentLabel, ps.ContentDescription = STATE_LABEL, STATE_DESCRIPTION
    ps.SeriesNumber = 2
    ps.save_as(path)
    return ps


def write_lut_state(image_path, path):
    """A second state for the image: dcmpsmk's, its window replaced by a VOI
    LUT (the square root of the stored value over the 12 bits), no turn."""
    subprocess.run(["dcmpsmk", "--quiet", image_path, path], check=True)
    ps = pydicom.dcmread(path)
    voi = ps.SoftcopyVOILUTSequence[0]
    del voi.WindowCenter, voi.WindowWidth
    lut = Dataset()
    entries = 4096
    lut.LUTDescriptor = [entries, 0, 16]
    curve = np.sqrt(np.arange(entries) / (entries - 1)) * 65535
    lut.add_new(0x00283006, "US", curve.astype(np.uint16).tolist())  # LUT Data
    lut.LUTExplanation = "SQUARE ROOT"
    voi.VOILUTSequence = Sequence([lut])
    ps.ContentLabel, ps.ContentDescription = LUT_STATE_LABEL, LUT_STATE_DESCRIPTION
    ps.SeriesNumber = 2
    ps.save_as(path)
    return ps


def reshape(dicomdir, shape, image):
    if shape == "plain":
        return
    ds = pydicom.dcmread(dicomdir)
    record = ds.DirectoryRecordSequence[-1]
    assert record.DirectoryRecordType == "PRESENTATION"
    if shape == "norefs":
        del record.ReferencedSeriesSequence
    elif shape == "dangling":
        series = record.ReferencedSeriesSequence[0]
        series.SeriesInstanceUID = "1.2.3.999"
        series.ReferencedImageSequence[0].ReferencedSOPInstanceUID = "1.2.3.999.1"
    elif shape == "frames":
        record.ReferencedSeriesSequence[0].ReferencedImageSequence[0].ReferencedFrameNumber = \
            ["0", "2", "3"]
    elif shape == "hostile":
        series = record.ReferencedSeriesSequence[0]
        first = series.ReferencedImageSequence[0]
        first.ReferencedSOPInstanceUID = "1." + "9" * 68
        items = []
        for k in range(5000):
            item = Dataset()
            item.ReferencedSOPClassUID = SECONDARY_CAPTURE
            item.ReferencedSOPInstanceUID = "%s.%d" % (image.SOPInstanceUID[:54], k)
            item.ReferencedFrameNumber = [str(1 + f) for f in range(20)]
            items.append(item)
        series.ReferencedImageSequence = Sequence([first] + items)
    elif shape == "nulfileid":
        record.ReferencedFileID = "PS0001\0X"
    else:
        sys.exit("unknown shape %s" % shape)
    ds.save_as(dicomdir)


def make_medium(folder, shape="plain", lut_state=False):
    """With lut_state, PS0002 (write_lut_state) is listed after PS0001."""
    os.makedirs(folder)
    image = write_image(os.path.join(folder, "IM0001"))
    state = write_state(os.path.join(folder, "IM0001"), os.path.join(folder, "PS0001"))
    files = ["IM0001", "PS0001"]
    if lut_state:
        write_lut_state(os.path.join(folder, "IM0001"), os.path.join(folder, "PS0002"))
        files.append("PS0002")
    subprocess.run(["dcmmkdir", "--quiet"] + files, cwd=folder, check=True)
    reshape(os.path.join(folder, "DICOMDIR"), shape, image)
    return image, state


def main():
    if len(sys.argv) not in (2, 3):
        sys.exit(__doc__)
    image, state = make_medium(sys.argv[1], sys.argv[2] if len(sys.argv) == 3 else "plain")
    print(image.SeriesInstanceUID, image.SOPInstanceUID, state.SOPInstanceUID)


if __name__ == "__main__":
    main()
