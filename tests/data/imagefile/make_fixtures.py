#!/usr/bin/python3
"""Regenerates the codec fixtures of this folder: small synthetic images made
native with pydicom, compressed with DCMTK (dcmcjpeg, dcmcrle), split into
frames with the reference pixels of DCMTK's decoders (tests/imagefile/codec_oracle.py).
Run from anywhere; needs python3-pydicom and dcmtk."""
import os
import subprocess
import sys
import tempfile

import numpy as np
import pydicom
from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.uid import ExplicitVRLittleEndian, generate_uid

HERE = os.path.dirname(os.path.abspath(__file__))
ORACLE = os.path.join(HERE, "..", "..", "imagefile", "codec_oracle.py")


def image(rows, cols, spp, bits_alloc, bits_stored, frames, photometric, seed):
    rng = np.random.default_rng(seed)
    y, x = np.mgrid[0:rows, 0:cols]
    top = (1 << bits_stored) - 1
    planes = []
    for f in range(frames):
        for s in range(spp):
            base = (x * (s + 1) * 7 + y * 5 + f * 40) % (top + 1)
            noise = rng.integers(0, max(2, top // 16), size=(rows, cols))
            v = np.clip(base + noise, 0, top)
            v[rows // 3:rows // 2, cols // 4:cols // 2] = top // 2  # a flat patch: RLE runs
            planes.append(v)
    dtype = {8: np.uint8, 16: np.uint16, 32: np.uint32}[bits_alloc]
    arr = np.array(planes, dtype=dtype).reshape(frames, spp, rows, cols)
    arr = np.moveaxis(arr, 1, -1)  # interleaved samples
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds.file_meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    ds.file_meta.MediaStorageSOPInstanceUID = generate_uid()
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Modality = "OT"
    ds.PatientName = "Codec^Fixture"
    ds.Rows, ds.Columns = rows, cols
    ds.SamplesPerPixel = spp
    ds.PhotometricInterpretation = photometric
    if spp > 1:
        ds.PlanarConfiguration = 0
    if frames > 1:
        ds.NumberOfFrames = frames
    ds.BitsAllocated, ds.BitsStored, ds.HighBit = bits_alloc, bits_stored, bits_stored - 1
    ds.PixelRepresentation = 0
    ds.PixelData = arr.tobytes()
    ds.is_little_endian, ds.is_implicit_VR = True, False
    return ds


CASES = [
    # name, (rows, cols, spp, ba, bs, frames, photometric), tool, options
    ("jpeg8_grey", (24, 32, 1, 8, 8, 1, "MONOCHROME2"), "dcmcjpeg", ["+eb"]),
    ("jpeg8_rgb", (24, 32, 3, 8, 8, 1, "RGB"), "dcmcjpeg", ["+eb"]),
    ("jpeg8_grey_2frames", (16, 20, 1, 8, 8, 2, "MONOCHROME2"), "dcmcjpeg", ["+eb"]),
    ("jpeg12_grey", (24, 32, 1, 16, 12, 1, "MONOCHROME2"), "dcmcjpeg", ["+ee"]),
    ("ls8_grey", (24, 32, 1, 8, 8, 1, "MONOCHROME2"), "dcmcjpeg", ["+e1"]),
    ("ls8_rgb", (24, 32, 3, 8, 8, 1, "RGB"), "dcmcjpeg", ["+e1"]),
    ("ls16_grey", (24, 32, 1, 16, 16, 1, "MONOCHROME2"), "dcmcjpeg", ["+e1"]),
    ("ls12_grey", (24, 32, 1, 16, 12, 1, "MONOCHROME2"), "dcmcjpeg", ["+el"]),
    ("rle8_grey", (24, 32, 1, 8, 8, 1, "MONOCHROME2"), "dcmcrle", []),
    ("rle8_rgb", (24, 32, 3, 8, 8, 1, "RGB"), "dcmcrle", []),
    ("rle16_grey_2frames", (16, 20, 1, 16, 16, 2, "MONOCHROME2"), "dcmcrle", []),
    ("rle32_grey", (12, 10, 1, 32, 32, 1, "MONOCHROME2"), "dcmcrle", []),
]


# Whole files kept for the tests of the DICOM frame hooks.
KEEP = {"jpeg8_rgb", "jpeg8_grey_2frames", "jpeg12_grey", "ls16_grey", "rle8_rgb", "rle16_grey_2frames"}


def main():
    manifest = os.path.join(HERE, "manifest.txt")
    if os.path.exists(manifest):
        os.remove(manifest)
    with tempfile.TemporaryDirectory() as tmp:
        for i, (name, geom, tool, opts) in enumerate(CASES):
            native = os.path.join(tmp, name + "_native.dcm")
            packed = os.path.join(tmp, name + ".dcm")
            image(*geom, seed=i).save_as(native, write_like_original=False)
            subprocess.run([tool] + opts + [native, packed], check=True)
            subprocess.run([sys.executable, ORACLE, packed, HERE, name], check=True)
            if name in KEEP:
                with open(packed, "rb") as src, open(os.path.join(HERE, name + ".dcm"), "wb") as dst:
                    dst.write(src.read())
    return 0


if __name__ == "__main__":
    sys.exit(main())
