#!/usr/bin/python3
"""Writes the concrete-frame fixtures of the viewer tests: a small CT slice
with a rescale, two file windows, pixel spacing, position and orientation,
and nine overlay planes (separate overlay data, one bit per pixel); and two
X-ray fluoroscopy slices with a Modality LUT Sequence (an inverting table),
one of them a Hitachi one (private creator of group 0009).

Run from this folder with the system Python (python3-pydicom):
    /usr/bin/python3 make_frame_fixtures.py
"""
import numpy as np
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian

CT = "1.2.840.10008.5.1.4.1.1.2"
XRF = "1.2.840.10008.5.1.4.1.1.12.2"
ROWS, COLS = 6, 8
PLANES = 9


def overlay_bits(plane):
    # Plane k marks pixel k and the last pixel; bits packed LSB first.
    bits = np.zeros(ROWS * COLS, dtype=np.uint8)
    bits[plane] = 1
    bits[-1] = 1
    return np.packbits(bits, bitorder="little").tobytes()


def base(sop_class, uid, modality):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop_class
    meta.MediaStorageSOPInstanceUID = uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = sop_class
    ds.SOPInstanceUID = uid
    ds.StudyInstanceUID = "1.2.826.0.1.3680043.9.7133.42.2"
    ds.SeriesInstanceUID = uid + ".1"
    ds.PatientID = "FRAME42"
    ds.PatientName = "Frame^Fixture"
    ds.Modality = modality
    return ds


def grey16(ds):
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


def xrf_modality_lut(path, hitachi):
    uid = "1.2.826.0.1.3680043.9.7133.42.%d" % (5 if hitachi else 4)
    ds = base(XRF, uid, "RF")
    if hitachi:
        ds.add_new((0x0009, 0x0010), "LO", "Hitachi Medical Corporation X-RAY")
    item = Dataset()
    item.LUTDescriptor = [4096, 0, 16]
    item.ModalityLUTType = "US"
    item.add_new((0x0028, 0x3006), "US", [4095 - i for i in range(4096)])
    ds.ModalityLUTSequence = Sequence([item])
    grey16(ds)
    ds.save_as(path, write_like_original=False)


def ct_overlays(path):
    ds = base(CT, "1.2.826.0.1.3680043.9.7133.42.1", "CT")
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
    grey16(ds)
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
    xrf_modality_lut("xrf_modality_lut.dcm", False)
    xrf_modality_lut("xrf_hitachi.dcm", True)
