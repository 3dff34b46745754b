#!/usr/bin/python3
"""Writes a small many-series medium with pydicom and indexes it with dcmmkdir.

usage: make_series_set.py OUT PATIENTS STUDIES SERIES IMAGES
  OUT/DICOMDIR and OUT/Pppp/Isrnnn: PATIENTS x STUDIES x SERIES x IMAGES
  secondary captures of 16 x 16 12-bit pixels, image i of a series holding
  the ramp shifted by i, series numbered from 1 in each study.
Exits non-zero on failure.
"""
import os
import subprocess
import sys
import warnings

warnings.simplefilter("ignore")

import numpy as np  # noqa: E402
from pydicom.dataset import Dataset, FileMetaDataset  # noqa: E402
from pydicom.uid import ExplicitVRLittleEndian, generate_uid  # noqa: E402

SIDE = 16
SECONDARY_CAPTURE = "1.2.840.10008.5.1.4.1.1.7"


def write(path, patient, study, study_uid, series, series_uid, image):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = SECONDARY_CAPTURE
    meta.MediaStorageSOPInstanceUID = generate_uid()
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.SOPClassUID, ds.SOPInstanceUID = SECONDARY_CAPTURE, meta.MediaStorageSOPInstanceUID
    ds.PatientName, ds.PatientID = "SET^%03d" % patient, "SET%03d" % patient
    ds.StudyInstanceUID, ds.SeriesInstanceUID = study_uid, series_uid
    ds.StudyDate, ds.StudyTime, ds.StudyID = "20261215", "120000", str(study + 1)
    ds.AccessionNumber, ds.ReferringPhysicianName = "A%d" % study, ""
    ds.Modality, ds.SeriesNumber, ds.InstanceNumber = "OT", series + 1, image + 1
    ds.ConversionType = "WSD"
    ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "MONOCHROME2"
    ds.Rows = ds.Columns = SIDE
    ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 16, 12, 11, 0
    ds.PixelData = ((np.arange(SIDE * SIDE, dtype=np.uint16) * 16 + image) % 4096).tobytes()
    ds.save_as(path, write_like_original=False)


def main():
    if len(sys.argv) != 6:
        sys.exit(__doc__)
    out = sys.argv[1]
    patients, studies, series, images = (int(a) for a in sys.argv[2:])
    os.makedirs(out)
    folders = []
    for p in range(patients):
        folder = "P%03d" % p
        folders.append(folder)
        os.makedirs(os.path.join(out, folder))
        for s in range(studies):
            study_uid = generate_uid()
            for r in range(series):
                series_uid = generate_uid()
                for i in range(images):
                    name = os.path.join(out, folder, "I%d%d%03d" % (s, r, i))  # 8-character components
                    write(name, p, s, study_uid, r, series_uid, i)
    subprocess.run(["dcmmkdir", "--quiet", "--recurse", "--invent"] + folders, cwd=out, check=True)


if __name__ == "__main__":
    main()
