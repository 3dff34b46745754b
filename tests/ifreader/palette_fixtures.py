# Palette colour fixtures: writes into the folder given 8-bit palette images
# in explicit VR little endian with the public hot-iron (plain 8-bit entries
# packed in OW), spring and fall (8-bit segments) palettes, pixel data OB and
# OW. Their independent reading is oracle.py --palette.
import os, sys

import pydicom
from pydicom.dataset import Dataset, FileMetaDataset

PALETTES = "/usr/lib/python3/dist-packages/pydicom/data/palettes/"


def make(folder):
    for name in ("hotiron", "spring", "fall"):
        palette = pydicom.dcmread(PALETTES + name + ".dcm")
        for vr in ("OB", "OW"):
            ds = Dataset()
            ds.file_meta = FileMetaDataset()
            ds.file_meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
            ds.file_meta.MediaStorageSOPInstanceUID = "1.2.826.0.1.3680043.2.1125.67.1"
            ds.file_meta.TransferSyntaxUID = "1.2.840.10008.1.2.1"
            ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
            ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
            ds.PatientName, ds.PatientID, ds.Modality = "Palette^Test", "P67", "OT"
            ds.StudyInstanceUID = "1.2.826.0.1.3680043.2.1125.67.2"
            ds.SeriesInstanceUID = "1.2.826.0.1.3680043.2.1125.67.3"
            ds.SamplesPerPixel, ds.PhotometricInterpretation = 1, "PALETTE COLOR"
            ds.Rows, ds.Columns = 17, 17  # odd: OW words cross the rows
            ds.BitsAllocated, ds.BitsStored, ds.HighBit, ds.PixelRepresentation = 8, 8, 7, 0
            for e in palette:
                if "PaletteColorLookupTable" in e.keyword and "UID" not in e.keyword:
                    ds.add(e)
            # A ramp, then a permutation: swapped neighbours show in both.
            n = ds.Rows * ds.Columns
            px = [i if i < 256 else (i * 37) % 256 for i in range(n)]
            ds.PixelData = bytes(px) + b"\0" * (n % 2)
            ds["PixelData"].VR = vr
            ds.is_little_endian, ds.is_implicit_VR = True, False
            ds.save_as(os.path.join(folder, "%s_%s.dcm" % (name, vr)), write_like_original=False)


make(sys.argv[1])
