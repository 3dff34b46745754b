#!/usr/bin/python3
"""Makes small hostile media: what a damaged CD, a stick pulled out too early
or a broken modality leaves behind.

usage: make_hostile_media.py OUT [MEDIUM...]
  OUT     folder to fill (made); each medium is a folder in it holding a
          DICOMDIR made by dcmmkdir, with one readable 8x8 image ("I0") in the
          same series as the hostile files, unless said otherwise
  MEDIUM  the media to make (all when none is named)

Media:
  frames100k  a 512 KB image (512x512x16) claiming NumberOfFrames 100000
  framesmax   an 8 KB image (64x64x16) claiming NumberOfFrames 2147483647
  rlemax      an RLE image of one fragment claiming NumberOfFrames 2147483647
  short       pixel data of 64x64x16 declared, 100 bytes present (file cut)
  huge        Rows and Columns 65535 with 8 KB of pixel data
  zero        Rows and Columns 0
  bits0       BitsAllocated 0
  bits64      BitsAllocated 64
  highbit99   HighBit 99
  fifo        the hostile file is a FIFO (made after the DICOMDIR)
  missing     three images whose files are removed after the DICOMDIR
  emptydir    a DICOMDIR of 0 bytes
  notdir      a DICOMDIR that is an image file, not a DICOMDIR
  j2k         a JPEG 2000 image (a transfer syntax the program does not decode)
  longvalues  DICOMDIR records of values 65,000 characters long (name, IDs
              and descriptions), over the readable image
Sparse files are used where size matters. Prints nothing; exits non-zero on
failure.
"""
import os
import shutil
import struct
import subprocess
import sys
import warnings

warnings.simplefilter("ignore")

import pydicom  # noqa: E402
from pydicom.dataset import Dataset, FileMetaDataset  # noqa: E402
from pydicom.uid import ExplicitVRLittleEndian, RLELossless  # noqa: E402

SC_CLASS = "1.2.840.10008.5.1.4.1.1.7"
ROOT = "1.2.826.0.1.3680043.10.511.94."
GOOD = "I0"
HOSTILE = "I1"


def dataset(number, rows, columns, bits, pixels, medium, syntax=ExplicitVRLittleEndian, **extra):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = SC_CLASS
    meta.MediaStorageSOPInstanceUID = ROOT + "%d.3.%d" % (len(medium), number)
    meta.TransferSyntaxUID = syntax
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = SC_CLASS
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.PatientName = "HOSTILE^" + medium.upper()
    ds.PatientID = "H-" + medium
    ds.StudyInstanceUID = ROOT + "%d.1" % len(medium)
    ds.SeriesInstanceUID = ROOT + "%d.2" % len(medium)
    ds.StudyDate = "20200102"
    ds.StudyTime = "101112"
    ds.StudyID = "1"
    ds.AccessionNumber = ""
    ds.Modality = "OT"
    ds.SeriesNumber = 1
    ds.InstanceNumber = number + 1
    ds.ConversionType = "WSD"
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows = rows
    ds.Columns = columns
    ds.BitsAllocated = bits
    ds.BitsStored = bits
    ds.HighBit = max(bits - 1, 0)
    ds.PixelRepresentation = 0
    ds.PixelData = pixels
    for key, value in extra.items():
        setattr(ds, key, value)
    return ds


def save(ds, path):
    ds.save_as(path, write_like_original=False)


def good(folder, medium):
    save(dataset(0, 8, 8, 8, bytes((i * 3) & 0xFF for i in range(64)), medium),
         os.path.join(folder, GOOD))


def cut(path, keep):
    """Cuts the file at `keep` bytes (a transfer that stopped)."""
    with open(path, "r+b") as f:
        f.truncate(keep)


def index(folder):
    subprocess.run(["dcmmkdir", "-q", "+I", "-Nxc", "-Nec", "-Nrc", GOOD, HOSTILE] +
                   [n for n in sorted(os.listdir(folder)) if n.startswith("I") and n not in (GOOD, HOSTILE)],
                   cwd=folder, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def rle_one_fragment(pixels):
    """RLE bytes of one frame: a header of one segment, then literal runs."""
    out = bytearray(struct.pack("<16I", 1, 64, *([0] * 14)))
    for start in range(0, len(pixels), 128):
        run = pixels[start:start + 128]
        out.append(len(run) - 1)
        out += run
    if len(out) % 2:
        out.append(0)
    return bytes(out)


def encapsulate(fragments):
    out = bytearray(struct.pack("<HHI", 0xFFFE, 0xE000, 0))
    for f in fragments:
        out += struct.pack("<HHI", 0xFFFE, 0xE000, len(f)) + f
    return bytes(out)


def make(out, medium):
    folder = os.path.join(out, medium)
    shutil.rmtree(folder, ignore_errors=True)
    os.makedirs(folder)
    good(folder, medium)
    hostile = os.path.join(folder, HOSTILE)
    if medium == "frames100k":
        save(dataset(1, 512, 512, 16, bytes(512 * 512 * 2), medium, NumberOfFrames=100000), hostile)
    elif medium == "framesmax":
        save(dataset(1, 64, 64, 16, bytes(64 * 64 * 2), medium, NumberOfFrames=2147483647), hostile)
    elif medium == "rlemax":
        ds = dataset(1, 8, 8, 8, encapsulate([rle_one_fragment(bytes(range(64)))]), medium,
                     syntax=RLELossless, NumberOfFrames=2147483647)
        ds["PixelData"].is_undefined_length = True
        ds["PixelData"].VR = "OB"
        ds.is_implicit_VR = False
        save(ds, hostile)
    elif medium == "short":
        save(dataset(1, 64, 64, 16, bytes(64 * 64 * 2), medium), hostile)
    elif medium == "huge":
        save(dataset(1, 65535, 65535, 16, bytes(8192), medium), hostile)
    elif medium == "zero":
        save(dataset(1, 0, 0, 16, bytes(8), medium), hostile)
    elif medium == "bits0":
        save(dataset(1, 8, 8, 0, bytes(64), medium), hostile)
    elif medium == "bits64":
        save(dataset(1, 8, 8, 64, bytes(8 * 8 * 8), medium), hostile)
    elif medium == "highbit99":
        save(dataset(1, 8, 8, 16, bytes(128), medium, HighBit=99), hostile)
    elif medium in ("fifo", "emptydir", "notdir"):
        save(dataset(1, 8, 8, 8, bytes(64), medium), hostile)
    elif medium == "missing":
        for n in (1, 2, 3):
            save(dataset(n, 8, 8, 8, bytes(64), medium), os.path.join(folder, "I%d" % n))
    elif medium == "j2k":
        ds = dataset(1, 8, 8, 8, encapsulate([b"\xff\x4f\xff\x51" + bytes(60)]), medium,
                     syntax="1.2.840.10008.1.2.4.90")
        ds["PixelData"].is_undefined_length = True
        ds["PixelData"].VR = "OB"
        save(ds, hostile)
    elif medium == "longvalues":
        long_values(folder, medium)
        return
    else:
        raise SystemExit("unknown medium " + medium)
    index(folder)
    if medium == "short":
        cut(hostile, os.path.getsize(hostile) - 64 * 64 * 2 + 100)
    elif medium == "fifo":
        os.remove(hostile)
        os.mkfifo(hostile)
    elif medium == "missing":
        for n in (1, 2, 3):
            os.remove(os.path.join(folder, "I%d" % n))
    elif medium == "emptydir":
        open(os.path.join(folder, "DICOMDIR"), "wb").close()
    elif medium == "notdir":
        shutil.copyfile(hostile, os.path.join(folder, "DICOMDIR"))


LONG = 65000


def long_values(folder, medium):
    """A DICOMDIR written record by record (offsets computed) whose texts are long."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_dicomdir_media as dd  # noqa: E402
    good_ds = pydicom.dcmread(os.path.join(folder, GOOD))
    image = dd.Node(dd.record("IMAGE", ReferencedFileID=[GOOD], ReferencedSOPClassUIDInFile=SC_CLASS,
                              ReferencedSOPInstanceUIDInFile=good_ds.SOPInstanceUID,
                              ReferencedTransferSyntaxUIDInFile=ExplicitVRLittleEndian, InstanceNumber=1))
    series = dd.Node(dd.record("SERIES", Modality="OT", SeriesInstanceUID=good_ds.SeriesInstanceUID, SeriesNumber=1,
                               SeriesDescription="S" * LONG), [image])
    study = dd.Node(dd.record("STUDY", StudyDate="20200102", StudyTime="101112", StudyDescription="D" * LONG,
                              StudyInstanceUID=good_ds.StudyInstanceUID, StudyID="1", AccessionNumber="A" * LONG),
                    [series])
    patient = dd.Node(dd.record("PATIENT", PatientID="H-long", PatientName="Long^" + "N" * LONG), [study])
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.1.3.10"
    meta.MediaStorageSOPInstanceUID = ROOT + "9.9"
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    fileds = pydicom.dataset.FileDataset(os.path.join(folder, "DICOMDIR"), Dataset(), file_meta=meta,
                                         preamble=b"\0" * 128)
    fileds.is_little_endian = True
    fileds.is_implicit_VR = False
    fileds.FileSetID = "LONG"
    fileds.FileSetConsistencyFlag = 0
    dd.write_dicomdir(fileds, [patient], os.path.join(folder, "DICOMDIR"))


MEDIA = ["frames100k", "framesmax", "rlemax", "short", "huge", "zero", "bits0", "bits64", "highbit99",
         "fifo", "missing", "emptydir", "notdir", "longvalues", "j2k"]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for medium in sys.argv[2:] or MEDIA:
        make(out, medium)


if __name__ == "__main__":
    main()
