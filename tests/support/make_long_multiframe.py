#!/usr/bin/python3
"""Writes one multi-frame image of many small frames and its DICOMDIR.

usage: make_long_multiframe.py OUT FRAMES [SIZE]

OUT/LONG0001 is a grey-scale secondary capture of FRAMES frames of SIZE x
SIZE 16-bit pixels (default 8), frame k flat at k modulo 4096 (so that its
tile tells which frame it shows); OUT/DICOMDIR lists it (dcmmkdir).
"""
import os
import subprocess
import sys
import warnings

warnings.simplefilter("ignore")

import numpy as np  # noqa: E402
from pydicom.dataset import Dataset, FileMetaDataset  # noqa: E402
from pydicom.uid import ExplicitVRLittleEndian, generate_uid  # noqa: E402

MULTIFRAME_WORD_CAPTURE = "1.2.840.10008.5.1.4.1.1.7.3"
FILE_NAME = "LONG0001"
VALUES = 4096  # 12 bits stored
DEFAULT_SIZE = 8


def write(out, frames, size=DEFAULT_SIZE):
    os.makedirs(out, exist_ok=True)
    uid = generate_uid()
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = MULTIFRAME_WORD_CAPTURE
    meta.MediaStorageSOPInstanceUID = uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SOPClassUID, ds.SOPInstanceUID = MULTIFRAME_WORD_CAPTURE, uid
    ds.PatientName, ds.PatientID = "LONG^MULTIFRAME", "LONG0001"
    ds.PatientBirthDate, ds.PatientSex = "19700101", "M"
    ds.StudyInstanceUID, ds.SeriesInstanceUID = generate_uid(), generate_uid()
    ds.StudyDate, ds.StudyTime, ds.StudyID, ds.AccessionNumber = "20261218", "120000", "1", "L1"
    ds.ReferringPhysicianName, ds.StudyDescription = "", "LONG MULTIFRAME"
    ds.Modality, ds.SeriesNumber, ds.InstanceNumber = "OT", 1, 1
    ds.ConversionType = "WSD"
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
    ds.Rows = ds.Columns = size
    ds.NumberOfFrames = frames
    ds.FrameIncrementPointer = 0x00181063  # Frame Time
    ds.FrameTime = 40
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.WindowCenter, ds.WindowWidth = VALUES // 2, VALUES
    values = (np.arange(frames, dtype=np.uint32) % VALUES).astype(np.uint16)
    ds.PixelData = np.repeat(values, size * size).tobytes()
    ds.save_as(os.path.join(out, FILE_NAME), write_like_original=False)
    subprocess.run(["dcmmkdir", "--recurse", "--quiet", FILE_NAME], cwd=out, check=True)
    return os.path.join(out, FILE_NAME)


if __name__ == "__main__":
    if len(sys.argv) not in (3, 4):
        sys.exit(__doc__)
    write(sys.argv[1], int(sys.argv[2]), int(sys.argv[3]) if len(sys.argv) == 4 else DEFAULT_SIZE)
