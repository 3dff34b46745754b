#!/usr/bin/python3
"""Splits an encapsulated DICOM file into its frames and writes, beside each
frame, the pixels an independent decoder (DCMTK's dcmdjpeg/dcmdrle) makes of
it. Used by the codec tests as an oracle and by make_fixtures.py.

usage: codec_oracle.py <file.dcm> <outdir> <prefix>
       codec_oracle.py --wrap <frame> <out.dcm> <syntax uid> <rows> <cols> <samples>
                       <bits allocated> <bits stored> <photometric>
       codec_oracle.py --batch <list> <outdir>
The second form wraps one compressed frame into an encapsulated file; the
third reads lines "<wrap arguments> <prefix>" (or "<file.dcm> <prefix>")
from a file, wraps each frame
and splits it again into <outdir> as the first form does (one start-up for
many frames).
Appends one line per frame to <outdir>/manifest.txt:
  <frame file> <reference file> <kind> <width> <height> <samples>
  <bits allocated> <bits stored> <photometric code> <pixel representation>
Exit 3 when the file has a syntax the codecs do not handle."""
import os
import subprocess
import sys
import tempfile

import pydicom
from pydicom.encaps import generate_pixel_data_frame

KINDS = {
    "1.2.840.10008.1.2.4.50": ("jpeg", "dcmdjpeg"),
    "1.2.840.10008.1.2.4.51": ("jpeg", "dcmdjpeg"),
    "1.2.840.10008.1.2.4.57": ("ls", "dcmdjpeg"),
    "1.2.840.10008.1.2.4.70": ("ls", "dcmdjpeg"),
    "1.2.840.10008.1.2.5": ("rle", "dcmdrle"),
}
PHOTOMETRIC = {"MONOCHROME1": 1, "MONOCHROME2": 2, "PALETTE COLOR": 3, "RGB": 4, "HSV": 5,
               "ARGB": 6, "CMYK": 7, "YBR_FULL": 8, "YBR_FULL_422": 9, "YBR_PARTIAL_422": 10}


def wrap(args):
    from pydicom.dataset import Dataset, FileMetaDataset
    from pydicom.encaps import encapsulate
    frame, out, syntax, rows, cols, spp, ba, bs, photometric = args
    ds = Dataset()
    ds.file_meta = FileMetaDataset()
    ds.file_meta.TransferSyntaxUID = syntax
    ds.file_meta.MediaStorageSOPClassUID = "1.2.840.10008.5.1.4.1.1.7"
    ds.file_meta.MediaStorageSOPInstanceUID = pydicom.uid.generate_uid()
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID
    ds.SOPInstanceUID = ds.file_meta.MediaStorageSOPInstanceUID
    ds.Rows, ds.Columns, ds.SamplesPerPixel = int(rows), int(cols), int(spp)
    ds.PhotometricInterpretation = photometric
    if int(spp) > 1:
        ds.PlanarConfiguration = 0
    ds.BitsAllocated, ds.BitsStored, ds.HighBit = int(ba), int(bs), int(bs) - 1
    ds.PixelRepresentation = 0
    with open(frame, "rb") as f:
        ds.PixelData = encapsulate([f.read()])
    ds["PixelData"].VR = "OB"
    ds["PixelData"].is_undefined_length = True
    ds.is_little_endian, ds.is_implicit_VR = True, False
    ds.save_as(out, write_like_original=False)
    return 0


def batch(listfile, outdir):
    with open(listfile) as f:
        for line in f:
            args = line.split()
            if not args:
                continue
            if len(args) == 2:  # an existing file and its prefix
                rc = oracle(args[0], outdir, args[1])
                if rc not in (0, 3):
                    return 1
                continue
            if wrap(args[:9]) != 0 or oracle(args[1], outdir, args[9]) != 0:
                return 1
    return 0


def main():
    if sys.argv[1] == "--wrap":
        return wrap(sys.argv[2:])
    if sys.argv[1] == "--batch":
        return batch(sys.argv[2], sys.argv[3])
    return oracle(*sys.argv[1:4])


def oracle(src, outdir, prefix):
    ds = pydicom.dcmread(src)
    ts = str(ds.file_meta.TransferSyntaxUID)
    if ts not in KINDS:
        return 3
    kind, tool = KINDS[ts]
    nframes = int(getattr(ds, "NumberOfFrames", 1) or 1)
    with tempfile.TemporaryDirectory() as tmp:
        native = os.path.join(tmp, "native.dcm")
        subprocess.run([tool, src, native], check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        ref = pydicom.dcmread(native)
        data = ref.PixelData
    rows, cols = int(ds.Rows), int(ds.Columns)
    spp = int(ds.SamplesPerPixel)
    ba = int(ds.BitsAllocated)
    fsize = rows * cols * spp * (ba // 8)
    planar = int(getattr(ref, "PlanarConfiguration", 0) or 0)
    frames = generate_pixel_data_frame(ds.PixelData, nframes)
    with open(os.path.join(outdir, "manifest.txt"), "a") as manifest:
        for i, frame in enumerate(frames):
            expected = data[i * fsize:(i + 1) * fsize]
            if planar and spp > 1:
                # Reference rows interleaved, sample by sample.
                bps = ba // 8
                plane = rows * cols * bps
                out = bytearray(fsize)
                for p in range(rows * cols):
                    for s in range(spp):
                        out[(p * spp + s) * bps:(p * spp + s + 1) * bps] = \
                            expected[s * plane + p * bps:s * plane + (p + 1) * bps]
                expected = bytes(out)
            fname = "%s_f%d.bin" % (prefix, i + 1)
            rname = "%s_f%d.ref" % (prefix, i + 1)
            with open(os.path.join(outdir, fname), "wb") as f:
                f.write(frame)
            with open(os.path.join(outdir, rname), "wb") as f:
                f.write(expected)
            manifest.write("%s %s %s %d %d %d %d %d %d %d\n" % (
                fname, rname, kind, cols, rows, spp, ba, int(ds.BitsStored),
                PHOTOMETRIC.get(str(ds.PhotometricInterpretation), 0), int(ds.PixelRepresentation)))
    return 0


if __name__ == "__main__":
    sys.exit(main())
