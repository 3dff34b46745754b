# Palette colour fixtures and their independent reading.
#   make DIR   writes 8-bit palette images in explicit VR little endian: the
#              public hot-iron (plain 8-bit entries packed in OW), spring and
#              fall (8-bit segments) palettes; pixel data OB and OW.
#   FILE...    per file: the file made native little-endian by DCMTK, its
#              palette applied by pydicom; one line "rows columns frames
#              size" ("-" when it cannot be read), then the red, green, blue
#              bytes of every pixel (high bytes of 16-bit entries).
import os, subprocess, sys, tempfile

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.pixel_data_handlers.util import apply_color_lut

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


def oracle(paths):
    for src in paths:
        fd, tmp = tempfile.mkstemp(suffix=".dcm")
        os.close(fd)
        try:
            subprocess.run(["dcmconv", "+te", src, tmp], check=True, stdout=subprocess.DEVNULL,
                           stderr=subprocess.DEVNULL)
            ds = pydicom.dcmread(tmp)
            rgb = apply_color_lut(ds.pixel_array, ds)
            if rgb.dtype != np.uint8:
                rgb = (rgb >> 8).astype(np.uint8)
            data = rgb.tobytes()
            frames = int(getattr(ds, "NumberOfFrames", 1) or 1)
            head = "%d %d %d %d\n" % (ds.Rows, ds.Columns, frames, len(data))
        except Exception:
            head, data = "-\n", b""
        finally:
            os.unlink(tmp)
        sys.stdout.buffer.write(head.encode())
        sys.stdout.buffer.write(data)
        sys.stdout.flush()


if sys.argv[1:2] == ["make"]:
    make(sys.argv[2])
else:
    oracle(sys.argv[1:])
