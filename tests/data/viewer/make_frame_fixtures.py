#!/usr/bin/python3
"""Writes the concrete-frame fixture of the viewer tests: a small CT slice
with a rescale, two file windows, pixel spacing, position and orientation,
and nine overlay planes (separate overlay data, one bit per pixel).

Run from this folder with the system Python (python3-pydicom):
    /usr/bin/python3 make_frame_fixtures.py
"""
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian

CT = "1.2.840.10008.5.1.4.1.1.2"
ROWS, COLS = 6, 8
PLANES = 9


def overlay_bits(plane):
    # Plane k marks pixel k and the last pixel; bits packed LSB first.
    bits = np.zeros(ROWS * COLS, dtype=np.uint8)
    bits[plane] = 1
    bits[-1] = 1
    return np.packbits(bits, bitorder="little").tobytes()


def ct_overlays(path):
    uid = "1.2.826.0.1.3680043.9.7133.42.1"
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = CT
    meta.MediaStorageSOPInstanceUID = uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = CT
    ds.SOPInstanceUID = uid
    ds.StudyInstanceUID = "1.2.826.0.1.3680043.9.7133.42.2"
    ds.SeriesInstanceUID = "1.2.826.0.1.3680043.9.7133.42.3"
    ds.PatientID = "FRAME42"
    ds.PatientName = "Frame^Fixture"
    ds.Modality = "CT"
    ds.InstanceNumber = 7
    ds.ImagePositionPatient = [-100, -120.5, 35.25]
    ds.ImageOrientationPatient = [1, 0, 0, 0, 1, 0]
    ds.PixelSpacing = [0.7, 0.7]
    ds.SliceThickness = 1.25
    ds.RescaleIntercept = -1024
    ds.RescaleSlope = 1
    ds.RescaleType = "HU"
    ds.WindowCenter = [40, -600]
    ds.WindowWidth = [400, 1500]
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows = ROWS
    ds.Columns = COLS
    ds.BitsAllocated = 16
    ds.BitsStored = 12
    ds.HighBit = 11
    ds.PixelRepresentation = 0
    pixels = (np.arange(ROWS * COLS, dtype=np.uint16) * 80 + 20).reshape(ROWS, COLS)
    ds.PixelData = pixels.tobytes()
    for k in range(PLANES):
        g = 0x6000 + 2 * k
        ds.add_new((g, 0x0010), "US", ROWS)
        ds.add_new((g, 0x0011), "US", COLS)
        ds.add_new((g, 0x0040), "CS", "G")
        ds.add_new((g, 0x0050), "SS", [1, 1])
        ds.add_new((g, 0x0100), "US", 1)
        ds.add_new((g, 0x0102), "US", 0)
        ds.add_new((g, 0x3000), "OW", overlay_bits(k))
    ds.save_as(path, write_like_original=False)


if __name__ == "__main__":
    ct_overlays("ct_overlays.dcm")
