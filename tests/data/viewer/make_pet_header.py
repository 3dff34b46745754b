#!/usr/bin/python3
# Writes pet_suv.dcm: a PET image header (8 x 8 zero pixels) whose values give
# hand-computable standardised uptake values: 70.9 kg, 1.75 m, 370 MBq of
# F-18 (half-life 6586.2 s) injected at 23:50:00, acquired at 00:20:00 the
# next day, units BQML. Run with /usr/bin/python3 (pydicom).
import os
import sys

from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian

PET_IMAGE_STORAGE = "1.2.840.10008.5.1.4.1.1.128"


def build():
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = PET_IMAGE_STORAGE
    meta.MediaStorageSOPInstanceUID = "1.2.826.0.1.3680043.43.1.3.1"
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    meta.ImplementationClassUID = "1.2.826.0.1.3680043.43.9"

    ds = Dataset()
    ds.file_meta = meta
    ds.SOPClassUID = PET_IMAGE_STORAGE
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.PatientName = "SUV^PET"
    ds.PatientID = "PET43"
    ds.PatientSex = "M"
    ds.PatientSize = "1.75"
    ds.PatientWeight = "70.9"
    ds.StudyInstanceUID = "1.2.826.0.1.3680043.43.1"
    ds.StudyDate = "20260101"
    ds.AccessionNumber = "ACC43"
    ds.SeriesInstanceUID = "1.2.826.0.1.3680043.43.1.2"
    ds.SeriesDescription = "WB FDG"
    ds.Modality = "PT"
    ds.SeriesNumber = "1"
    ds.InstanceNumber = "1"
    ds.AcquisitionTime = "002000"
    ds.Units = "BQML"
    ds.DecayCorrection = "START"
    info = Dataset()
    info.RadiopharmaceuticalStartTime = "235000"
    info.RadionuclideTotalDose = "370000000"
    info.RadionuclideHalfLife = "6586.2"
    ds.RadiopharmaceuticalInformationSequence = [info]
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows = 8
    ds.Columns = 8
    ds.BitsAllocated = 16
    ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 0
    ds.RescaleSlope = "1"
    ds.RescaleIntercept = "0"
    ds.PixelData = bytes(8 * 8 * 2)
    return ds


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "pet_suv.dcm")
    ds = build()
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.save_as(out, write_like_original=False)
