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
  comeback    three readable images of one series, I0's pixels moved round
              in I1 and I2 (a scenario takes files away and puts them back)
  emptydir    a DICOMDIR of 0 bytes
  notdir      a DICOMDIR that is an image file, not a DICOMDIR
  j2k         a JPEG 2000 image (a transfer syntax the program does not decode)
  longvalues  DICOMDIR records of values 65,000 characters long (name, IDs
              and descriptions), over the readable image
  rtplan      an RT Plan object (no pixel data) in a series of its own
              beside the readable image's
  rtdose      an RT Dose object without pixel data (a dose-volume histogram
              only) in a series of its own beside the readable image's
  mrdose      an MR image record (I1) whose file, rewritten after the
              DICOMDIR, is an RT Dose of two 8x8 frames of 32-bit doses
              under the record's own patient and UIDs
  jpegls      a JPEG-LS image (refused like JPEG 2000)
  deflate     a deflated explicit VR little endian image (refused)
  badsyntax   an image whose transfer syntax UID is corrupted (bytes that
              are no UID)
  nodicomdir  a folder of images without a DICOMDIR
  otherpatient  the listed file I1 replaced by a link to another patient's
              image on the medium (OTHER/I9: patient H-other, its own UIDs)
  linkout     files reached through links that leave the medium: I1 to
              /etc/passwd, I2 to /proc/self/mem, D/I3 through a linked
              folder D leading to a copy of I3 outside (linkout-outside)
  devdir      a DICOMDIR that is a link to /dev/zero
  fileids     two files whose file IDs name no one file: NULID001, its ID
              in the DICOMDIR "NUL\\0D001" (a NUL inside), and CT000001,
              renamed Ct000001 with a link ct000001 to /etc/passwd planted
              beside it (two names the ID names but for case, neither
              exactly)
  longseries  a series whose UID, modality and number are 65,000 characters
              long, in its DICOMDIR record and its three images
  spp65535    SamplesPerPixel 65535
  frames12    NumberOfFrames 999999999999 (more than any count holds)
  zeronopix   Rows and Columns 0 and no pixel data
  zeroempty   Rows and Columns 0 and pixel data of no bytes
  cut1000     a 64x64x16 image with a long header cut to 1,000 bytes
  opensq      an image whose sequence and item of undefined length are
              never closed (everything after them, pixel data too, inside)
  tw-CASE     a DICOMDIR at odds with itself (CASE in TWINS): records of
              two patients, studies, series or images naming one object
  id-CASE     one image listed under a patient, study, series or instance
              other than the file's own (CASE in IDENTITIES)
  anon-listed  an anonymised PATIENT record (ID 1CT1, no name) over a series
              of another patient's file (I1: OTHER^PAT, ID 9ZZ9, born
              1911-11-11, F) listed first, then the listed patient's own
              (I0: no name, ID 1CT1)
  anon-middle  the record TEST^HOSTILE (ID H1) over a file of the listed ID
              whose name has a middle name more (I1, listed first), then the
              listed patient's own (I0)
  anon-dcmmkdir  dcmmkdir's PATIENT record (name and ID only) over I0 and
              I1, then I1 replaced by another patient's file (OTHER^PAT, ID
              9ZZ9, born 1911-11-11, F)
  anon-births  dcmmkdir's PATIENT record (name and ID only) over I0, born
              1950-05-05, M, and I1 of the same patient, born 1960-06-06, F
  anon-record  pydicom's CT_small (I1) listed under a record of its own name,
              ID and UIDs but born 1900-01-01, sex M, the study "FAKE STUDY
              OF RECORD" of 1999-09-09 and the MR series 77 "FAKE SERIES"
  anon-cjk    a copy of CT_small (I1, an oriented image) of a patient (ID
              CJK60) whose family name is 60 CJK letters, under its own
              record
  anon-latin  the same of a patient (ID LATIN1400) whose family name is
              1,400 Latin letters
  nm-CASE     a PATIENT record over files whose patient values say the same
              or another patient in ways that are hard to see (CASE in
              NAMES): I0, and I1 where a case has two files
  dd-CASE     a DICOMDIR damaged or written unusually (CASE in DAMAGES) over
              two patients of two images each (I0, I1 and I2, I3)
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
    elif medium == "comeback":
        # I0's values, moved round: the range, and with it the window, alike.
        values = [(i * 3) & 0xFF for i in range(64)]
        for n in (1, 2):
            save(dataset(n, 8, 8, 8, bytes(values[n * 21:] + values[:n * 21]), medium),
                 os.path.join(folder, "I%d" % n))
    elif medium == "j2k":
        ds = dataset(1, 8, 8, 8, encapsulate([b"\xff\x4f\xff\x51" + bytes(60)]), medium,
                     syntax="1.2.840.10008.1.2.4.90")
        ds["PixelData"].is_undefined_length = True
        ds["PixelData"].VR = "OB"
        save(ds, hostile)
    elif medium == "longvalues":
        long_values(folder, medium)
        return
    elif medium == "longseries":
        long_series(folder, medium)
        return
    elif medium in ("jpegls", "deflate"):
        syntax = "1.2.840.10008.1.2.4.80" if medium == "jpegls" else "1.2.840.10008.1.2.1.99"
        ds = dataset(1, 8, 8, 8, encapsulate([b"\xff\xd8\xff\xf7" + bytes(60)]), medium, syntax=syntax)
        ds["PixelData"].is_undefined_length = True
        ds["PixelData"].VR = "OB"
        save(ds, hostile)
    elif medium in ("badsyntax", "otherpatient", "devdir"):
        save(dataset(1, 8, 8, 8, bytes(64), medium), hostile)
    elif medium == "spp65535":
        save(dataset(1, 8, 8, 8, bytes(64), medium, SamplesPerPixel=65535), hostile)
    elif medium == "frames12":
        save(dataset(1, 8, 8, 8, bytes(64), medium, NumberOfFrames="999999999999"), hostile)
    elif medium == "zeronopix":
        ds = dataset(1, 0, 0, 16, b"", medium)
        del ds.PixelData
        save(ds, hostile)
    elif medium == "zeroempty":
        save(dataset(1, 0, 0, 16, b"", medium), hostile)
    elif medium == "cut1000":
        save(dataset(1, 64, 64, 16, bytes(64 * 64 * 2), medium, ImageComments="C" * 2000), hostile)
    elif medium == "opensq":
        save(open_sequence(dataset(1, 8, 8, 8, bytes(64), medium)), hostile)
    elif medium == "linkout":
        link_out(out, folder, medium)
        return
    elif medium == "fileids":
        file_ids(folder, medium)
        return
    elif medium in ("rtplan", "rtdose"):
        rt_object(hostile, medium)
    elif medium == "mrdose":
        save(dataset(1, 8, 8, 8, bytes(64), medium, Modality="MR", SOPClassUID=MR_CLASS), hostile)
    elif medium == "nodicomdir":
        save(dataset(1, 8, 8, 8, bytes(64), medium), hostile)
        return
    elif medium.startswith("dd-"):
        damaged(folder, medium)
        return
    elif medium.startswith("tw-"):
        twins(folder, medium)
        return
    elif medium.startswith("id-"):
        identity(folder, medium)
        return
    elif medium in ("anon-listed", "anon-middle", "anon-dcmmkdir", "anon-births"):
        os.remove(os.path.join(folder, GOOD))
        anonymised(folder, medium)
        return
    elif medium == "anon-record":
        os.remove(os.path.join(folder, GOOD))
        record_at_odds(folder, medium)
        return
    elif medium.startswith("nm-"):
        os.remove(os.path.join(folder, GOOD))
        names(folder, medium)
        return
    elif medium in ("anon-cjk", "anon-latin"):
        os.remove(os.path.join(folder, GOOD))
        long_cjk_name(folder, medium)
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
    elif medium == "cut1000":
        cut(hostile, 1000)
    elif medium == "mrdose":
        dose_under_image_record(hostile, medium)
    elif medium == "otherpatient":
        os.makedirs(os.path.join(folder, "OTHER"))
        save(dataset(9, 8, 8, 8, bytes(range(64)), "other"), os.path.join(folder, "OTHER", "I9"))
        os.remove(hostile)
        os.symlink(os.path.join("OTHER", "I9"), hostile)
    elif medium == "devdir":
        os.remove(os.path.join(folder, "DICOMDIR"))
        os.symlink("/dev/zero", os.path.join(folder, "DICOMDIR"))
    elif medium == "badsyntax":
        # The UID's bytes in the file meta become control characters (the
        # length kept): no reader knows the syntax.
        data = bytearray(open(hostile, "rb").read())
        at = data.find(ExplicitVRLittleEndian.encode(), 132)
        data[at:at + len(ExplicitVRLittleEndian)] = b"\x01\x7f" * (len(ExplicitVRLittleEndian) // 2)
        open(hostile, "wb").write(bytes(data))


def open_sequence(ds):
    """ds as bytes whose sequence of undefined length, and its item, are never
    closed: written before the pixel module, their delimiters left out."""
    import io
    from pydicom.sequence import Sequence
    item = Dataset()
    item.CodeValue = "1"
    ds.ProcedureCodeSequence = Sequence([item])
    buffer = io.BytesIO()
    ds.save_as(buffer, write_like_original=False)
    data = buffer.getvalue()
    tag = struct.pack("<HH", 0x0008, 0x1032)
    at = data.find(tag + b"SQ")
    length = struct.unpack_from("<I", data, at + 8)[0]
    body = data[at + 12:at + 12 + length]  # the item, of defined length
    item_value = body[8:]
    opened = tag + b"SQ\0\0" + struct.pack("<I", 0xFFFFFFFF) + struct.pack("<HHI", 0xFFFE, 0xE000, 0xFFFFFFFF) + item_value
    return RawFile(data[:at] + opened + data[at + 12 + length:])


class RawFile:
    """Bytes that save() writes as they are."""

    def __init__(self, data):
        self.data = data

    def save_as(self, path, write_like_original=False):
        with open(path, "wb") as f:
            f.write(self.data)


def link_out(out, folder, medium):
    """Indexed files that become links out of the medium afterwards."""
    for n in (1, 2):
        save(dataset(n, 8, 8, 8, bytes(64), medium), os.path.join(folder, "I%d" % n))
    os.makedirs(os.path.join(folder, "D"))
    save(dataset(3, 8, 8, 8, bytes(64), medium), os.path.join(folder, "D", "I3"))
    subprocess.run(["dcmmkdir", "-q", "+I", "-Nxc", "-Nec", "-Nrc", GOOD, "I1", "I2", "D/I3"], cwd=folder,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    outside = os.path.join(out, medium + "-outside")
    shutil.rmtree(outside, ignore_errors=True)
    shutil.move(os.path.join(folder, "D"), outside)
    os.symlink(os.path.join("..", medium + "-outside"), os.path.join(folder, "D"))
    for n, target in ((1, "/etc/passwd"), (2, "/proc/self/mem")):
        os.remove(os.path.join(folder, "I%d" % n))
        os.symlink(target, os.path.join(folder, "I%d" % n))


def file_ids(folder, medium):
    """NULID001 and CT000001 indexed after the readable image, then the
    first's ID given a NUL in the DICOMDIR and the second's file renamed,
    a link planted beside it."""
    for number, name in enumerate(("NULID001", "CT000001"), 1):
        save(dataset(number, 8, 8, 8, bytes(64), medium), os.path.join(folder, name))
    subprocess.run(["dcmmkdir", "-q", "+I", "-Nxc", "-Nec", "-Nrc", GOOD, "NULID001", "CT000001"], cwd=folder,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    path = os.path.join(folder, "DICOMDIR")
    data = open(path, "rb").read()
    if data.count(b"NULID001") != 1:
        raise SystemExit("the file ID is not found once")
    open(path, "wb").write(data.replace(b"NULID001", b"NUL\0D001"))
    os.rename(os.path.join(folder, "CT000001"), os.path.join(folder, "Ct000001"))
    os.symlink("/etc/passwd", os.path.join(folder, "ct000001"))


LONG = 65000


def write_records(dd, folder, roots, instance_uid, set_id):
    """The DICOMDIR of folder holding the record trees roots (offsets computed)."""
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = "1.2.840.10008.1.3.10"
    meta.MediaStorageSOPInstanceUID = instance_uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    fileds = pydicom.dataset.FileDataset(os.path.join(folder, "DICOMDIR"), Dataset(), file_meta=meta,
                                         preamble=b"\0" * 128)
    fileds.is_little_endian = True
    fileds.is_implicit_VR = False
    fileds.FileSetID = set_id
    fileds.FileSetConsistencyFlag = 0
    dd.write_dicomdir(fileds, roots, os.path.join(folder, "DICOMDIR"))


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
    write_records(dd, folder, [patient], ROOT + "9.9", "LONG")


def long_series(folder, medium):
    """Three images of a series of values LONG characters long, and a DICOMDIR
    written record by record whose series record holds them too."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_dicomdir_media as dd  # noqa: E402
    pydicom.config.settings.writing_validation_mode = pydicom.config.IGNORE
    uid = ROOT + "7." + "1" * (LONG - len(ROOT) - 2)
    modality, number = "M" * LONG, "7" * LONG
    images = []
    for n in range(3):
        ds = dataset(n, 8, 8, 8, bytes((i * 3) & 0xFF for i in range(64)), medium)  # one window for all
        ds.SeriesInstanceUID = uid
        ds.Modality = modality
        ds.add_new(0x00200011, "LO", number)  # no IS type holds it
        save(ds, os.path.join(folder, "I%d" % n))
        images.append(dd.Node(dd.record("IMAGE", ReferencedFileID=["I%d" % n], ReferencedSOPClassUIDInFile=SC_CLASS,
                                        ReferencedSOPInstanceUIDInFile=ds.SOPInstanceUID,
                                        ReferencedTransferSyntaxUIDInFile=ExplicitVRLittleEndian,
                                        InstanceNumber=n + 1)))
    series = dd.record("SERIES", Modality="OT", SeriesInstanceUID=uid, SeriesNumber=1)
    series.Modality = modality
    series.add_new(0x00200011, "LO", number)
    study = dd.Node(dd.record("STUDY", StudyDate="20200102", StudyTime="101112", StudyDescription="LONG SERIES",
                              StudyInstanceUID=ds.StudyInstanceUID, StudyID="1", AccessionNumber=""),
                    [dd.Node(series, images)])
    patient = dd.Node(dd.record("PATIENT", PatientID=ds.PatientID, PatientName=ds.PatientName), [study])
    write_records(dd, folder, [patient], ROOT + "9.8", "LONGSERIES")


RT_PLAN_CLASS = "1.2.840.10008.5.1.4.1.1.481.5"
RT_DOSE_CLASS = "1.2.840.10008.5.1.4.1.1.481.2"
MR_CLASS = "1.2.840.10008.5.1.4.1.1.4"


def rt_object(path, medium):
    """An RT Plan, or an RT Dose holding a dose-volume histogram only: no
    image in either."""
    ds = dataset(1, 8, 8, 8, b"", medium)
    for key in ("Rows", "Columns", "BitsAllocated", "BitsStored", "HighBit", "PixelRepresentation",
                "SamplesPerPixel", "PhotometricInterpretation", "PixelData", "ConversionType"):
        delattr(ds, key)
    ds.Modality = "RTPLAN" if medium == "rtplan" else "RTDOSE"
    # A series of its own, as RT objects come.
    ds.SeriesInstanceUID = ROOT + "%d.2.9" % len(medium)
    ds.SeriesNumber = 9
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID = \
        RT_PLAN_CLASS if medium == "rtplan" else RT_DOSE_CLASS
    if medium == "rtplan":
        ds.RTPlanLabel = "PLAN1"
        ds.RTPlanDate = "20200102"
        ds.RTPlanTime = "101112"
        ds.RTPlanGeometry = "PATIENT"
    else:
        ds.DoseUnits = "GY"
        ds.DoseType = "PHYSICAL"
        ds.DoseSummationType = "PLAN"
    save(ds, path)


def dose_under_image_record(path, medium):
    """Rewrites the image listed at path as an RT Dose grid of the same
    patient, study, series and instance: only the file's own header says
    it is no image the record's layout may decode."""
    ds = dataset(1, 8, 8, 32, bytes(range(256)) * 2, medium, NumberOfFrames=2,
                 GridFrameOffsetVector=[0, 5], DoseGridScaling="0.001", DoseUnits="GY",
                 DoseType="PHYSICAL", DoseSummationType="PLAN", Modality="RTDOSE")
    del ds.ConversionType
    ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID = RT_DOSE_CLASS
    save(ds, path)


# ---- damaged and unusual DICOMDIRs -----------------------------------------------------

DAMAGES = ["cut-record", "cut-meta", "cut-sequence", "first-outside", "next-outside", "lower-outside",
           "next-self", "next-back", "lower-up", "item-long", "item-short", "sequence-short",
           "sequence-long", "no-series", "no-patient", "vr-offset", "vr-unknown", "big-endian",
           "implicit", "says-implicit", "says-explicit", "no-preamble", "zeros", "trailing",
           "bad-syntax", "not-media-class", "no-sequence", "empty-sequence", "first-is-sequence",
           "first-is-sequence-long", "pydicom-first-is-sequence-long", "sequence-tag-after"]


def damaged_images(folder):
    """Two patients of one study, one series and two images each."""
    for n in range(4):
        save(dataset(n, 8, 8, 8, bytes((i * (n + 1)) & 0xFF for i in range(64)), "dd" + "ab"[n // 2]),
             os.path.join(folder, "I%d" % n))


def record_items(path):
    """(offset, length of the item's value, dataset) of each record, as pydicom finds them."""
    ds = pydicom.dcmread(path)
    data = open(path, "rb").read()
    out = []
    for r in ds.DirectoryRecordSequence:
        at = r.seq_item_tell
        out.append((at, struct.unpack_from("<I", data, at + 4)[0], r))
    return out


def element_at(data, start, end, tag):
    """The offset of an explicit little endian element's tag within [start, end)."""
    needle = struct.pack("<HH", tag >> 16, tag & 0xFFFF)
    at = data.find(needle, start, end)
    if at < 0:
        raise RuntimeError("no element %08x" % tag)
    return at


def put32(data, at, value, endian="<"):
    data[at:at + 4] = struct.pack(endian + "I", value)


def rewrite(folder, build):
    """A DICOMDIR of the images written through pydicom with offsets computed,
    its tree made by build(roots) from dcmmkdir's own records."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_dicomdir_media as dd  # noqa: E402
    path = os.path.join(folder, "DICOMDIR")
    fileds = pydicom.dcmread(path)
    roots = dd.tree_of(fileds.patient_records)
    fileds.patient_records = None
    del fileds.DirectoryRecordSequence
    roots = build(dd, fileds, roots)
    dd.write_dicomdir(fileds, roots, path)


def damaged(folder, medium):
    damage = medium[len("dd-"):]
    damaged_images(folder)
    subprocess.run(["dcmmkdir", "-q", "+I", "I0", "I1", "I2", "I3"], cwd=folder, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    path = os.path.join(folder, "DICOMDIR")
    if damage.startswith("pydicom-"):  # the same records as pydicom writes them, then damaged alike
        rewrite(folder, lambda dd, fileds, roots: roots)
        damage = damage[len("pydicom-"):]
    items = record_items(path)
    data = bytearray(open(path, "rb").read())
    seq = element_at(data, 132, len(data), 0x00041220)
    p1, study1, series1, image1, image2, p2 = (items[k][0] for k in range(6))

    def item_end(k):
        return items[k][0] + 8 + items[k][1]

    def field(k, tag):
        return element_at(data, items[k][0], item_end(k), tag) + 8

    if damage == "cut-record":  # the copy stopped inside the second patient's study
        del data[items[6][0] + 40:]
    elif damage == "cut-meta":
        del data[200:]
    elif damage == "cut-sequence":  # nothing after the sequence's header
        del data[seq + 12:]
    elif damage == "first-outside":
        put32(data, element_at(data, 132, seq, 0x00041200) + 8, len(data) + 4096)
    elif damage == "next-outside":
        put32(data, field(0, 0x00041400), 0x7FFFFFF0)
    elif damage == "lower-outside":
        put32(data, field(1, 0x00041420), len(data) + 2)
    elif damage == "next-self":
        put32(data, field(0, 0x00041400), p1)
    elif damage == "next-back":
        put32(data, field(5, 0x00041400), p1)
    elif damage == "lower-up":  # the series' images are its patient
        put32(data, field(2, 0x00041420), p1)
    elif damage == "item-long":
        put32(data, items[3][0] + 4, items[3][1] + 24)
    elif damage == "item-short":
        put32(data, items[3][0] + 4, items[3][1] - 10)
    elif damage == "sequence-short":  # the sequence ends inside the second patient's records
        put32(data, seq + 8, items[6][0] - (seq + 12))
    elif damage == "sequence-long":
        put32(data, seq + 8, len(data) * 4)
    elif damage == "vr-offset":  # offsets typed SS (the length field's size is the same)
        for k in range(len(items)):
            at = field(k, 0x00041400) - 8
            data[at + 4:at + 6] = b"SS"
    elif damage == "vr-unknown":  # a VR no version of the standard has
        at = field(0, 0x00100010) - 8
        data[at + 4:at + 6] = b"QQ"
    elif damage == "zeros":  # a block of zeros where the first image's record was
        data[image1:item_end(3)] = bytes(item_end(3) - image1)
    elif damage in ("first-is-sequence", "first-is-sequence-long"):
        # One byte turns the first record's offset into a second record
        # sequence (its own VR and length kept); with a second, the second
        # patient's name claims more bytes than its record holds.
        data[element_at(data, 132, seq, 0x00041200) + 2] = 0x20
        if damage == "first-is-sequence-long":
            data[element_at(data, p2, item_end(5), 0x00100010) + 7] = 0x7F
    elif damage == "sequence-tag-after":  # an element of the sequence's tag after it, then 3 stray bytes
        data += struct.pack("<HH2sHI", 0x0004, 0x1220, b"UL", 4, 0) + b"\x5a\xa5\x5a"
    elif damage == "trailing":
        data += b"\x5a\xa5" * 300
    elif damage == "bad-syntax":
        at = data.find(ExplicitVRLittleEndian.encode(), 132, seq)
        data[at:at + len(ExplicitVRLittleEndian)] = b"\x01\x7f" * (len(ExplicitVRLittleEndian) // 2)
    elif damage == "not-media-class":
        at = data.find(b"1.2.840.10008.1.3.10", 132, seq)
        data[at:at + 20] = b"1.2.840.10008.1.20.1"  # storage commitment: the same length, no storage
    elif damage == "no-preamble":  # as some writers leave it: the meta first, offsets from there
        for k in range(len(items)):
            for tag in (0x00041400, 0x00041420):
                at = field(k, tag)
                value = struct.unpack_from("<I", data, at)[0]
                if value:
                    put32(data, at, value - 132)
        for tag in (0x00041200, 0x00041202):
            at = element_at(data, 132, seq, tag) + 8
            put32(data, at, struct.unpack_from("<I", data, at)[0] - 132)
        del data[:132]
    elif damage == "says-implicit":  # the meta names implicit VR; the body is explicit
        at = data.find(ExplicitVRLittleEndian.encode(), 132, seq)
        data[at:at + 20] = b"1.2.840.10008.1.2\0\0\0"
    elif damage in ("no-series", "no-patient", "big-endian", "implicit", "says-explicit", "no-sequence",
                    "empty-sequence"):
        open(path, "wb").write(bytes(data))
        rewritten(folder, damage)
        return
    else:
        raise SystemExit("unknown damage " + damage)
    open(path, "wb").write(bytes(data))


def rewritten(folder, damage):
    path = os.path.join(folder, "DICOMDIR")
    if damage == "no-series":  # the images hang under their studies
        def build(dd, fileds, roots):
            for p in roots:
                for st in p.children:
                    st.children = [i for se in st.children for i in se.children]
            return roots
        rewrite(folder, build)
    elif damage == "no-patient":  # the studies stand at the top
        rewrite(folder, lambda dd, fileds, roots: [st for p in roots for st in p.children])
    elif damage in ("no-sequence", "empty-sequence"):
        def build(dd, fileds, roots):
            return []
        rewrite(folder, build)
        if damage == "no-sequence":
            ds = pydicom.dcmread(path)
            del ds.DirectoryRecordSequence
            ds.save_as(path, write_like_original=False)
    elif damage in ("big-endian", "implicit", "says-explicit"):
        # The body written in another encoding, offsets computed for it.
        def build(dd, fileds, roots):
            big = damage == "big-endian"
            fileds.is_little_endian = not big
            fileds.is_implicit_VR = damage != "big-endian"
            fileds.file_meta.TransferSyntaxUID = ("1.2.840.10008.1.2.2" if big else "1.2.840.10008.1.2")
            return roots
        rewrite(folder, build)
        if damage == "says-explicit":
            # The meta's syntax becomes explicit VR (two bytes longer): the
            # group length and every offset move with it.
            data = bytearray(open(path, "rb").read())
            at = data.find(b"\x02\x00\x10\x00UI\x12\x001.2.840.10008.1.2\0", 132)
            data[at:at + 26] = b"\x02\x00\x10\x00UI\x14\x00" + ExplicitVRLittleEndian.encode() + b"\0"
            put32(data, 140, struct.unpack_from("<I", data, 140)[0] + 2)
            for tag in (0x00041200, 0x00041202, 0x00041400, 0x00041420):
                needle = struct.pack("<HHI", tag >> 16, tag & 0xFFFF, 4)
                at = data.find(needle)
                while at >= 0:
                    value = struct.unpack_from("<I", data, at + 8)[0]
                    if value:
                        put32(data, at + 8, value + 2)
                    at = data.find(needle, at + 12)
            open(path, "wb").write(bytes(data))


# ---- media at odds with themselves ------------------------------------------------------

# CASE: the PATIENT records (ID, name) and, per patient, its studies as
# (study UID, [(series UID, [image files])]).
TWINS = {
    # one ID, two names, one study UID under both
    "names": [("TWIN", "Doe^Anna", [("1", [("1.1", ["I0"])])]),
              ("TWIN", "Roe^Bert", [("1", [("1.2", ["I1"])])])],
    # one ID, one name, two records, one study UID under both
    "same": [("TWIN", "Doe^Anna", [("1", [("1.1", ["I0"])])]),
             ("TWIN", "Doe^Anna", [("1", [("1.2", ["I1"])])])],
    # two IDs sharing a study UID
    "ids": [("TWIN-A", "Doe^Anna", [("1", [("1.1", ["I0"])])]),
            ("TWIN-B", "Roe^Bert", [("1", [("1.2", ["I1"])])])],
    # two names, one study UID and one series UID under both
    "names-series": [("TWIN", "Doe^Anna", [("1", [("1.1", ["I0"])])]),
                     ("TWIN", "Roe^Bert", [("1", [("1.1", ["I1"])])])],
    # two studies of one patient sharing a series UID
    "series": [("TWIN", "Doe^Anna", [("1", [("9.1", ["I0"])]), ("2", [("9.1", ["I1"])])])],
    # two studies of two patients sharing a series UID
    "ids-series": [("TWIN-A", "Doe^Anna", [("1", [("9.1", ["I0"])])]),
                   ("TWIN-B", "Roe^Bert", [("2", [("9.1", ["I1"])])])],
    # an image listed twice in its series, and once more in a second series
    "image": [("TWIN", "Doe^Anna", [("1", [("1.1", ["I0", "I0", "I1"]), ("1.2", ["I0"])])])],
}


def twins(folder, medium):
    """Images written as the records name them, then a DICOMDIR written
    record by record (offsets computed) that says what TWINS says."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_dicomdir_media as dd  # noqa: E402
    root = ROOT + "8.%d." % len(medium)
    roots, written = [], {}
    for patient_id, name, studies in TWINS[medium[len("tw-"):]]:
        study_nodes = []
        for study, series_list in studies:
            series_nodes = []
            for series, files in series_list:
                images = []
                for n, file_id in enumerate(files):
                    if file_id not in written:
                        number = int(file_id[1:])  # pixels of their own, told apart on the screen
                        ds = dataset(number, 8, 8, 8, bytes((i * (3 + 2 * number)) & 0xFF for i in range(64)),
                                     medium, PatientID=patient_id, PatientName=name,
                                     StudyInstanceUID=root + study, SeriesInstanceUID=root + series)
                        save(ds, os.path.join(folder, file_id))
                        written[file_id] = ds.SOPInstanceUID
                    images.append(dd.Node(dd.record(
                        "IMAGE", ReferencedFileID=[file_id], ReferencedSOPClassUIDInFile=SC_CLASS,
                        ReferencedSOPInstanceUIDInFile=written[file_id],
                        ReferencedTransferSyntaxUIDInFile=ExplicitVRLittleEndian, InstanceNumber=n + 1)))
                series_nodes.append(dd.Node(dd.record("SERIES", Modality="OT", SeriesInstanceUID=root + series,
                                                      SeriesNumber=1), images))
            study_nodes.append(dd.Node(dd.record(
                "STUDY", StudyDate="20200102", StudyTime="101112", StudyDescription=name + " " + study,
                StudyInstanceUID=root + study, StudyID=study, AccessionNumber=""), series_nodes))
        roots.append(dd.Node(dd.record("PATIENT", PatientID=patient_id, PatientName=name), study_nodes))
    write_records(dd, folder, roots, root + "9", "TWINS")


# ---- a file listed as another ---------------------------------------------------------

# CASE: the file's values changed from the listing's (None deletes one). The
# listing names the patient TEST^HOSTILE, ID H1, the study, series and
# instance of the file as written; RECORD changes the listing's own.
LISTED = dict(PatientName="TEST^HOSTILE", PatientID="H1")
LONG_NAME = "".join(chr(0x0627 + i % 20) for i in range(60))  # Arabic letters alef to ghain
LONG_CJK = "".join(chr(0x5C71 + i % 30) for i in range(60))  # CJK ideographs from U+5C71
LONG_LATIN = "WILLIAM" * 200  # 1,400 Latin letters
IDENTITIES = {
    # the file has no ID and another name
    "noid": (dict(PatientName="CompressedSamples^CT1", PatientID=None), {}),
    # the file has the listed ID and another name
    "sameid": (dict(PatientName="CompressedSamples^CT1"), {}),
    # the listing has no ID, the file another name
    "norecid": (dict(PatientName="CompressedSamples^CT1", PatientID="1CT1"), dict(PatientID=None)),
    # the file has neither name nor ID
    "bare": (dict(PatientName=None, PatientID=None), {}),
    # the file has the listed name in other case and padding, and no ID: the same patient
    "samename": (dict(PatientName="test ^Hostile^^^", PatientID=None), {}),
    # the file's name in Latin-1, the listing's in UTF-8: the same patient
    "charset": (dict(SpecificCharacterSet="ISO_IR 100", PatientName="M\u00fcller^J\u00fcrgen", PatientID=None),
                dict(SpecificCharacterSet="ISO_IR 192", PatientName="M\u00fcller^J\u00fcrgen")),
    # the file's name in Latin-1, the listing's the same in UTF-8 capitals: the same patient
    "upper": (dict(SpecificCharacterSet="ISO_IR 100", PatientName="M\u00fcller^J\u00fcrgen", PatientID=None),
              dict(SpecificCharacterSet="ISO_IR 192", PatientName="M\u00dcLLER^J\u00dcRGEN")),
    # one letter of the given name differs beyond ASCII (o and u with diaeresis): another patient
    "umlaut": (dict(SpecificCharacterSet="ISO_IR 100", PatientName="M\u00fcller^J\u00f6rgen", PatientID=None),
               dict(SpecificCharacterSet="ISO_IR 192", PatientName="M\u00dcLLER^J\u00dcRGEN")),
    # a family name of 60 Arabic letters (120 bytes) in UTF-8, on both sides: kept whole
    "longname": (dict(SpecificCharacterSet="ISO_IR 192", PatientName=LONG_NAME + "^HOSTILE"),
                 dict(SpecificCharacterSet="ISO_IR 192", PatientName=LONG_NAME + "^HOSTILE")),
    # the file is of another study, another series, another instance
    "study": (dict(StudyInstanceUID=ROOT + "9.9.1"), {}),
    "series": (dict(SeriesInstanceUID=ROOT + "9.9.2"), {}),
    "instance": (dict(SOPInstanceUID=ROOT + "9.9.3"), {}),
    # the listing has no instance UID, the file is another patient's
    "nouid": (dict(PatientName="CompressedSamples^CT1", PatientID="1CT1"), dict(SOPInstanceUID=None)),
    # the file's name has one more component (a middle name), the ID is the listed one
    "middle": (dict(PatientName="TEST^HOSTILE^ZMIDDLE"), {}),
    # the same, with a space after its family name that tells nothing apart
    "middlespace": (dict(PatientName="TEST ^HOSTILE^ZMIDDLE"), {}),
}
# CASEs whose series lists first, also without instance UID, the listed
# patient's own image I0 (shown beside the one refused)
WITH_OWN_IMAGE = {"nouid"}
# CASEs that also hold, outside the DICOMDIR, the listed patient's own file
# of I1's UIDs ("I2") and a copy of I1 ("I3"): what a test puts in I1's place
WITH_SPARES = {"middle"}


def identity(folder, medium):
    """One image I1 and a DICOMDIR, written record by record, that lists it as
    IDENTITIES says."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_dicomdir_media as dd  # noqa: E402
    changed, listing = IDENTITIES[medium[len("id-"):]]
    ds = dataset(1, 8, 8, 8, bytes(range(64)), medium, **LISTED)
    study, series, sop = ds.StudyInstanceUID, ds.SeriesInstanceUID, ds.SOPInstanceUID
    for key, value in changed.items():
        if value is None:
            delattr(ds, key)
        else:
            setattr(ds, key, value)
    if "SOPInstanceUID" in changed:
        ds.file_meta.MediaStorageSOPInstanceUID = ds.SOPInstanceUID
    save(ds, os.path.join(folder, HOSTILE))
    if medium[len("id-"):] in WITH_SPARES:
        save(ds, os.path.join(folder, "I3"))
        for key, value in LISTED.items():
            setattr(ds, key, value)
        save(ds, os.path.join(folder, "I2"))
    image = dd.record("IMAGE", ReferencedFileID=[HOSTILE], ReferencedSOPClassUIDInFile=SC_CLASS,
                      ReferencedSOPInstanceUIDInFile=sop,
                      ReferencedTransferSyntaxUIDInFile=ExplicitVRLittleEndian, InstanceNumber=1)
    if "SOPInstanceUID" in listing:
        del image.ReferencedSOPInstanceUIDInFile
    images = [dd.Node(image)]
    own = medium[len("id-"):] in WITH_OWN_IMAGE
    if own:
        save(dataset(0, 8, 8, 8, bytes((i * 3) & 0xFF for i in range(64)), medium, **LISTED),
             os.path.join(folder, GOOD))
        mine = dd.record("IMAGE", ReferencedFileID=[GOOD], ReferencedSOPClassUIDInFile=SC_CLASS,
                         ReferencedTransferSyntaxUIDInFile=ExplicitVRLittleEndian, InstanceNumber=0)
        images.insert(0, dd.Node(mine))
    patient = dict(LISTED)
    for key, value in listing.items():
        if value is None:
            patient.pop(key, None)
        elif key != "SOPInstanceUID":
            patient[key] = value
    series_node = dd.Node(dd.record("SERIES", Modality="OT", SeriesInstanceUID=series, SeriesNumber=1),
                          images)
    study_node = dd.Node(dd.record("STUDY", StudyDate="20200102", StudyTime="101112", StudyDescription="",
                                   StudyInstanceUID=study, StudyID="1", AccessionNumber=""), [series_node])
    write_records(dd, folder, [dd.Node(dd.record("PATIENT", **patient), [study_node])], ROOT + "9.9.9",
                  "IDENTITY")
    if not own:
        os.remove(os.path.join(folder, GOOD))


# ---- what a refused file must not leave behind ----------------------------------------

OTHER_PATIENT = dict(PatientName="OTHER^PAT", PatientID="9ZZ9", PatientBirthDate="19111111", PatientSex="F")


def anonymised(folder, medium):
    """An anonymised record over another patient's file and its own; or
    dcmmkdir's records with one file replaced by another patient's."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_dicomdir_media as dd  # noqa: E402
    if medium == "anon-births":
        for n, (name, born, sex) in enumerate(((GOOD, "19500505", "M"), (HOSTILE, "19600606", "F"))):
            save(dataset(n, 8, 8, 8, bytes(64), medium, PatientBirthDate=born, PatientSex=sex),
                 os.path.join(folder, name))
        index(folder)
        return
    if medium == "anon-dcmmkdir":
        for n, name in ((0, GOOD), (1, HOSTILE)):
            save(dataset(n, 8, 8, 8, bytes((i * (3 + 2 * n)) & 0xFF for i in range(64)), medium),
                 os.path.join(folder, name))
        index(folder)
        other = dataset(9, 8, 8, 8, bytes(range(64)), "other", **OTHER_PATIENT)
        save(other, os.path.join(folder, HOSTILE))
        return
    listed = dict(PatientName="", PatientID="1CT1")
    other_patient = OTHER_PATIENT
    if medium == "anon-middle":
        listed = LISTED
        other_patient = dict(LISTED, PatientName="TEST^HOSTILE^ZMIDDLE")
    own = dataset(0, 8, 8, 8, bytes((i * 3) & 0xFF for i in range(64)), medium, **listed)
    other = dataset(1, 8, 8, 8, bytes(range(64)), medium, **other_patient)
    list_one_series(dd, folder, ((HOSTILE, other), (GOOD, own)), listed, ROOT + "9.9.8", "ANONYMISED")


def list_one_series(dd, folder, files, patient, uid, label):
    """Saves the (name, dataset) files and lists them in their order as one
    series of one study under a PATIENT record of the patient's values; the
    series and study UIDs are the last file's."""
    images = []
    for number, (name, ds) in enumerate(files):
        save(ds, os.path.join(folder, name))
        images.append(dd.Node(dd.record(
            "IMAGE", ReferencedFileID=[name], ReferencedSOPClassUIDInFile=SC_CLASS,
            ReferencedSOPInstanceUIDInFile=ds.SOPInstanceUID,
            ReferencedTransferSyntaxUIDInFile=ExplicitVRLittleEndian, InstanceNumber=number + 1)))
    series = dd.Node(dd.record("SERIES", Modality="OT", SeriesInstanceUID=ds.SeriesInstanceUID,
                               SeriesNumber=1), images)
    study = dd.Node(dd.record("STUDY", StudyDate="20200102", StudyTime="101112", StudyDescription="",
                              StudyInstanceUID=ds.StudyInstanceUID, StudyID="1", AccessionNumber=""),
                    [series])
    write_records(dd, folder, [dd.Node(dd.record("PATIENT", **patient), [study])], uid, label)


def record_at_odds(folder, medium):
    """CT_small under a record of its own identity and UIDs but of other
    birth date, sex, study, series and modality."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_dicomdir_media as dd  # noqa: E402
    source = os.path.join(dd.SAMPLES, "CT_small.dcm")
    shutil.copyfile(source, os.path.join(folder, HOSTILE))
    ds = pydicom.dcmread(source)
    image = dd.Node(dd.record("IMAGE", ReferencedFileID=[HOSTILE], ReferencedSOPClassUIDInFile=ds.SOPClassUID,
                              ReferencedSOPInstanceUIDInFile=ds.SOPInstanceUID,
                              ReferencedTransferSyntaxUIDInFile=ds.file_meta.TransferSyntaxUID,
                              InstanceNumber=1))
    series = dd.Node(dd.record("SERIES", Modality="MR", SeriesInstanceUID=ds.SeriesInstanceUID,
                               SeriesNumber=77, SeriesDescription="FAKE SERIES"), [image])
    study = dd.Node(dd.record("STUDY", StudyDate="19990909", StudyTime="090909",
                              StudyDescription="FAKE STUDY OF RECORD", StudyInstanceUID=ds.StudyInstanceUID,
                              StudyID="1", AccessionNumber=""), [series])
    patient = dd.record("PATIENT", SpecificCharacterSet=ds.SpecificCharacterSet, PatientName=ds.PatientName,
                        PatientID=ds.PatientID, PatientBirthDate="19000101", PatientSex="M")
    write_records(dd, folder, [dd.Node(patient, [study])], ROOT + "9.9.7", "AT ODDS")


def long_cjk_name(folder, medium):
    """An oriented image (CT_small) whose patient's name reaches past the
    middle of a series window, under its own record."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_dicomdir_media as dd  # noqa: E402
    ds = pydicom.dcmread(os.path.join(dd.SAMPLES, "CT_small.dcm"))
    family, patient_id = (LONG_LATIN, "LATIN1400") if medium == "anon-latin" else (LONG_CJK, "CJK60")
    listed = dict(SpecificCharacterSet="ISO_IR 192", PatientName=family + "^HOSTILE", PatientID=patient_id)
    for key, value in listed.items():
        setattr(ds, key, value)
    ds.save_as(os.path.join(folder, HOSTILE))
    image = dd.Node(dd.record("IMAGE", ReferencedFileID=[HOSTILE], ReferencedSOPClassUIDInFile=ds.SOPClassUID,
                              ReferencedSOPInstanceUIDInFile=ds.SOPInstanceUID,
                              ReferencedTransferSyntaxUIDInFile=ds.file_meta.TransferSyntaxUID,
                              InstanceNumber=1))
    series = dd.Node(dd.record("SERIES", Modality=ds.Modality, SeriesInstanceUID=ds.SeriesInstanceUID,
                               SeriesNumber=1), [image])
    study = dd.Node(dd.record("STUDY", StudyDate=ds.StudyDate, StudyTime=ds.StudyTime, StudyDescription="",
                              StudyInstanceUID=ds.StudyInstanceUID, StudyID="1", AccessionNumber=""), [series])
    write_records(dd, folder, [dd.Node(dd.record("PATIENT", **listed), [study])], ROOT + "9.9.6", "LONG NAME")


def item(**values):
    """A sequence item holding the values given."""
    ds = Dataset()
    for key, value in values.items():
        setattr(ds, key, value)
    return ds


JOHN = dict(PatientName="DOE^JOHN", PatientID="1CT1", PatientBirthDate="19500505", PatientSex="F")
UTF8 = dict(SpecificCharacterSet="ISO_IR 192")
# (the record's values, each file's values); the records as dcmmkdir writes
# them: one name group.
NAMES = {
    # the same person in another script: no box
    "kana": (JOHN, [dict(JOHN, PatientName="DOE^JOHN=\u30c9\u30a6^\u30b8\u30e7\u30f3", **UTF8)]),
    "kanji": (JOHN, [dict(JOHN, PatientName="DOE^JOHN=\u7530\u4e2d^\u82b1\u5b50", **UTF8)]),
    # another person in the group the record lacks
    "smith": (JOHN, [dict(JOHN, PatientName="DOE^JOHN=SMITH^ANNA")]),
    # a Cyrillic capital O in the family name
    "cyrillic": (JOHN, [dict(JOHN, PatientName="D\u041eE^JOHN", **UTF8)]),
    # the older dotted date and a lower-case sex
    "dotted": (JOHN, [dict(JOHN, PatientBirthDate="1950.05.05", PatientSex="f")]),
    # the accent a letter of its own in the file, one with its letter in the
    # record (Latin-1): they read alike
    "combining": (dict(JOHN, PatientName="DO\u00c9^JOHN", SpecificCharacterSet="ISO_IR 100"),
                  [dict(JOHN, PatientName="DOE\u0301^JOHN", **UTF8)]),
    # a NUL inside the ID, inside the name
    "nulid": (JOHN, [dict(JOHN, PatientID="1CT1\0ZZ9")]),
    "nulname": (JOHN, [dict(JOHN, PatientName="DOE^JOHN\0OTHER^PAT")]),
    # NULs that only pad the ID's end cut nothing
    "nulpad": (JOHN, [dict(JOHN, PatientID="1CT1\0\0")]),
    # an ISO 2022 escape cut before its final byte at the name's end
    "cutescape": (JOHN, [dict(JOHN, PatientName=b"DOE^JOHN=\x1b$", SpecificCharacterSet="\\ISO 2022 IR 87")]),
    # a space inside the family name's component
    "space": (dict(JOHN, PatientName="DOE ^JOHN"), [dict(JOHN, PatientName="DOE ^JOHN")]),
    # another patient's name in an item before the file's own, or in place
    # of a name the file lacks
    "nested": (JOHN, [dict(JOHN, PatientName="SMITH^ANNA", ReferencedImageSequence=[item(PatientName="DOE^JOHN")])]),
    "nestedonly": (JOHN, [dict(JOHN, PatientName="", ReferencedImageSequence=[item(PatientName="SMITH^ANNA")])]),
    # a record of an ID alone over two files of two patients of that ID
    "twofiles": (dict(PatientName="", PatientID="1CT1"),
                 [dict(PatientName="ALPHA^ONE", PatientID="1CT1", PatientBirthDate="19500505", PatientSex="F"),
                  dict(PatientName="BETA^TWO", PatientID="1CT1", PatientBirthDate="19600606", PatientSex="M")]),
}


def names(folder, medium):
    """A record over files whose names, IDs, dates or sexes are written in
    ways that are hard to tell apart."""
    sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
    import make_dicomdir_media as dd  # noqa: E402
    listed, files = NAMES[medium[len("nm-"):]]
    # Each file's pixels a shuffle of the same values: one window shows both.
    made = [("I%d" % number, dataset(number, 8, 8, 8, bytes((i * (1 + 2 * number)) % 64 * 3 for i in range(64)),
                                     medium, **values))
            for number, values in enumerate(files)]
    list_one_series(dd, folder, made, listed, ROOT + "9.9.5", "NAMES")


MEDIA = ["frames100k", "framesmax", "rlemax", "short", "huge", "zero", "bits0", "bits64", "highbit99",
         "fifo", "missing", "comeback", "emptydir", "notdir", "longvalues", "j2k", "jpegls", "deflate", "badsyntax",
         "rtplan", "rtdose", "mrdose", "nodicomdir", "otherpatient", "linkout", "devdir", "longseries", "spp65535", "frames12", "zeronopix", "zeroempty", "cut1000",
         "opensq"] + ["dd-" + d for d in DAMAGES] + ["tw-" + t for t in TWINS] + ["id-" + i for i in IDENTITIES] + ["anon-listed", "anon-middle", "anon-dcmmkdir", "anon-births", "anon-record", "anon-cjk", "anon-latin"]
MEDIA += ["fileids"] + ["nm-" + n for n in NAMES]


def main():
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    for medium in sys.argv[2:] or MEDIA:
        make(out, medium)


if __name__ == "__main__":
    main()
