#!/usr/bin/python3
"""Writes a CT series with pydicom and indexes it with DCMTK's dcmmkdir.

usage: make_ct_medium.py OUT [SLICES [SIZE]]
  OUT     folder to make (must not exist): OUT/DICOMDIR and OUT/IM0001 ...
  SLICES  number of images (default 4), SIZE their rows and columns (default 256);
          SIZE may list one size per image ("64,96,64"), the last one repeated
The pixels are a ramp with a bright square that moves with the slice, in a
window (40, 400) narrower than their range, so a rendering that ignores the
window or the rescale shows. Prints the patient's name; exits non-zero on
failure.
"""
import os
import subprocess
import sys
import warnings

warnings.simplefilter("ignore")

import numpy as np  # noqa: E402
from pydicom.dataset import Dataset, FileMetaDataset  # noqa: E402
from pydicom.uid import ExplicitVRLittleEndian, generate_uid  # noqa: E402

CT_IMAGE_STORAGE = "1.2.840.10008.5.1.4.1.1.2"
PATIENT_NAME = "NEWCOMER^CT"
PATIENT_ID = "E2E0001"
RESCALE_INTERCEPT = -1024
WINDOW_CENTER, WINDOW_WIDTH = 40, 400


def slice_pixels(index, size):
    """Stored values: a diagonal ramp over 0..2047 and a 1/8-size square at 1800."""
    y, x = np.mgrid[0:size, 0:size]
    pixels = ((x + y) * 2047 // (2 * size - 2)).astype(np.uint16)
    side = max(size // 8, 1)
    at = (index * side) % max(size - side, 1)
    pixels[at:at + side, at:at + side] = 1800
    return pixels


def write_slice(path, index, size, study_uid, series_uid, frame_uid):
    sop_uid = generate_uid()
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = CT_IMAGE_STORAGE
    meta.MediaStorageSOPInstanceUID = sop_uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = CT_IMAGE_STORAGE
    ds.SOPInstanceUID = sop_uid
    ds.PatientName = PATIENT_NAME
    ds.PatientID = PATIENT_ID
    ds.PatientBirthDate = "19600101"
    ds.PatientSex = "O"
    ds.StudyInstanceUID = study_uid
    ds.SeriesInstanceUID = series_uid
    ds.FrameOfReferenceUID = frame_uid
    ds.StudyDate = "20261215"
    ds.StudyTime = "120000"
    ds.StudyID = "1"
    ds.AccessionNumber = "A1"
    ds.ReferringPhysicianName = ""
    ds.StudyDescription = "E2E CT"
    ds.Modality = "CT"
    ds.SeriesNumber = 1
    ds.SeriesDescription = "AXIAL"
    ds.InstanceNumber = index + 1
    ds.ImageType = ["ORIGINAL", "PRIMARY", "AXIAL"]
    ds.ImagePositionPatient = [0.0, 0.0, float(index) * 5.0]
    ds.ImageOrientationPatient = [1.0, 0.0, 0.0, 0.0, 1.0, 0.0]
    ds.SliceThickness = 5.0
    ds.PixelSpacing = [0.7, 0.7]
    ds.SliceLocation = float(index) * 5.0
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows = size
    ds.Columns = size
    ds.BitsAllocated = 16
    ds.BitsStored = 12
    ds.HighBit = 11
    ds.PixelRepresentation = 0
    ds.RescaleIntercept = RESCALE_INTERCEPT
    ds.RescaleSlope = 1
    ds.WindowCenter = WINDOW_CENTER
    ds.WindowWidth = WINDOW_WIDTH
    ds.PixelData = slice_pixels(index, size).tobytes()
    ds.save_as(path, write_like_original=False)


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    slices = int(sys.argv[2]) if len(sys.argv) > 2 else 4
    sizes = [int(s) for s in sys.argv[3].split(",")] if len(sys.argv) > 3 else [256]
    os.makedirs(out)
    study_uid, series_uid, frame_uid = generate_uid(), generate_uid(), generate_uid()
    names = []
    for index in range(slices):
        name = "IM%04d" % (index + 1)
        size = sizes[min(index, len(sizes) - 1)]
        write_slice(os.path.join(out, name), index, size, study_uid, series_uid, frame_uid)
        names.append(name)
    subprocess.run(["dcmmkdir", "--recurse", "--quiet"] + names, cwd=out, check=True)
    print(PATIENT_NAME)


if __name__ == "__main__":
    main()
