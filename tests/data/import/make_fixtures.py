#!/usr/bin/env python3
"""Writes the small import fixtures the public test files lack: palette
colour (word, packed and segmented tables) with overlays, a CR with modality
and VOI LUT sequences and trailing padding, NM with two energy windows, PET,
and the system's private report text and datalist objects.

Run from this folder with Debian's python3-pydicom; the outputs are committed."""
import struct

from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian, ImplicitVRLittleEndian

STUDY = "1.2.826.0.1.3680043.2.1125.9.1"


NUMBERS = {"pal": 1, "pal8": 2, "seg": 3, "cr": 4, "nm": 5, "pt": 6, "text": 7, "datalist": 8}


def base(sop_class, modality, name, instance="1", ts=ExplicitVRLittleEndian):
    number = NUMBERS[name]
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop_class
    meta.MediaStorageSOPInstanceUID = f"{STUDY}.{number}.{instance}"
    meta.TransferSyntaxUID = ts
    meta.ImplementationClassUID = "1.2.826.0.1.3680043.2.1125.9"
    ds = FileDataset(None, {}, file_meta=meta, preamble=b"\0" * 128)
    ds.is_little_endian = True
    ds.is_implicit_VR = ts == ImplicitVRLittleEndian
    ds.SOPClassUID = sop_class
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = modality
    ds.StudyInstanceUID = STUDY
    ds.SeriesInstanceUID = f"{STUDY}.{number}"
    ds.PatientName = "Test^Import^Middle^Dr^Jr"
    ds.PatientID = "IMP-" + name
    ds.PatientBirthDate = "19600229"
    ds.PatientSex = "F"
    ds.StudyDate = "20240131"
    ds.StudyTime = "101530"
    ds.SeriesDate = "20240131"
    ds.SeriesTime = "1016"
    ds.ContentDate = "20240131"
    ds.ContentTime = "101700.123"
    ds.AccessionNumber = "ACC" + name
    ds.StudyID = "S1"
    ds.SeriesNumber = "7"
    ds.InstanceNumber = "3"
    ds.Manufacturer = "Fixture Maker"
    ds.InstitutionName = "Test Hospital"
    ds.PatientSize = "1.62"
    ds.PatientWeight = "61.5"
    return ds


def mono(ds, rows, cols, bits=16, frames=None):
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows, ds.Columns = rows, cols
    ds.BitsAllocated = bits
    ds.BitsStored = bits
    ds.HighBit = bits - 1
    ds.PixelRepresentation = 0
    n = frames or 1
    if frames:
        ds.NumberOfFrames = frames
    ds.PixelData = bytes((i * 7) & 0xFF for i in range(rows * cols * (bits // 8) * n))


def overlay(ds, group, rows, cols, own, label):
    ds.add_new((group, 0x0010), "US", rows)
    ds.add_new((group, 0x0011), "US", cols)
    ds.add_new((group, 0x0040), "CS", "G")
    ds.add_new((group, 0x0050), "SS", [1, 1])
    if own:
        ds.add_new((group, 0x0100), "US", 1)
        ds.add_new((group, 0x0102), "US", 0)
        ds.add_new((group, 0x3000), "OW", bytes(((rows * cols + 15) // 16) * 2))
    else:
        ds.add_new((group, 0x0100), "US", 16)
        ds.add_new((group, 0x0102), "US", 12)
    ds.add_new((group, 0x1500), "LO", label)


# Palette colour, 16-bit pixels, tables of one entry per word, and overlays in
# groups 6000 (own data), 6002 (in the pixel data) and 6006 (own data).
ds = base("1.2.840.10008.5.1.4.1.1.7", "OT", "pal")
ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = "PALETTE COLOR"
ds.Rows = ds.Columns = 8
ds.BitsAllocated = 16
ds.BitsStored = 12
ds.HighBit = 11
ds.PixelRepresentation = 0
for n, tag in enumerate((0x1101, 0x1102, 0x1103)):
    ds.add_new((0x0028, tag), "US", [256, 0, 8])
    ds.add_new((0x0028, 0x1201 + n), "OW", bytes(range(256)) * 2)
overlay(ds, 0x6000, 8, 8, True, "first")
overlay(ds, 0x6002, 8, 8, False, "in pixels")
overlay(ds, 0x6006, 8, 8, True, "after a gap")
ds.PixelData = bytes(8 * 8 * 2)
ds.save_as("palette_overlays.dcm", write_like_original=False)

# 8-bit palette packed one entry per byte.
ds = base("1.2.840.10008.5.1.4.1.1.7", "OT", "pal8")
ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = "PALETTE COLOR"
ds.Rows = ds.Columns = 4
ds.BitsAllocated = ds.BitsStored = 8
ds.HighBit = 7
ds.PixelRepresentation = 0
for n, tag in enumerate((0x1101, 0x1102, 0x1103)):
    ds.add_new((0x0028, tag), "US", [16, 0, 8])
    ds.add_new((0x0028, 0x1201 + n), "OB", bytes(range(16)))
ds.PixelData = bytes(16)
ds.save_as("palette_packed.dcm", write_like_original=False)

# Segmented palette whose descriptor counts 65536 entries (first value 0).
ds = base("1.2.840.10008.5.1.4.1.1.7", "OT", "seg")
ds.SamplesPerPixel = 1
ds.PhotometricInterpretation = "PALETTE COLOR"
ds.Rows = ds.Columns = 4
ds.BitsAllocated = ds.BitsStored = 16
ds.HighBit = 15
ds.PixelRepresentation = 0
for n, tag in enumerate((0x1101, 0x1102, 0x1103)):
    ds.add_new((0x0028, tag), "US", [0, 0, 16])
    seg = struct.pack("<" + "H" * (6 + 2 * n), 0, 1, 0, 1, 255, 65535, *([0] * (2 * n)))
    ds.add_new((0x0028, 0x1221 + n), "OW", seg)
ds.PixelData = bytes(32)
ds.save_as("palette_segmented.dcm", write_like_original=False)

# CR: modality LUT sequence, VOI LUT sequence, two centres and one width,
# a localizer reference, and padding after the pixel data.
ds = base("1.2.840.10008.5.1.4.1.1.1", "CR", "cr")
mono(ds, 8, 8, 16)
ds.BitsStored = 12
ds.HighBit = 11
ds.ImageType = ["ORIGINAL", "PRIMARY", "", "RIGHT"]
ds.WindowCenter = ["2048", "1000"]
ds.WindowWidth = ["4096"]
lut = Dataset()
lut.LUTDescriptor = [4, 0, 12]
lut.ModalityLUTType = "OD"
lut.add_new((0x0028, 0x3006), "US", [0, 1, 2, 3])
ds.ModalityLUTSequence = Sequence([lut])
voi = Dataset()
voi.LUTDescriptor = [4, 0, 12]
voi.add_new((0x0028, 0x3006), "US", [0, 100, 200, 4095])
ds.VOILUTSequence = Sequence([voi])
refs = []
for uid, frame in (("1.2.3.9.1", None), ("1.2.3.9.1", None), ("1.2.3.9.2", 1), ("1.2.3.9.2", 2)):
    r = Dataset()
    r.ReferencedSOPClassUID = "1.2.840.10008.5.1.4.1.1.1"
    r.ReferencedSOPInstanceUID = uid
    if frame:
        r.ReferencedFrameNumber = frame
    refs.append(r)
ds.ReferencedImageSequence = Sequence(refs)
ds.add_new((0xFFFC, 0xFFFC), "OB", bytes(64))
ds.save_as("cr_luts_padding.dcm", write_like_original=False)

# NM: gated tomography, two frames, two energy windows, radiopharmaceutical.
ds = base("1.2.840.10008.5.1.4.1.1.20", "NM", "nm", ts=ImplicitVRLittleEndian)
mono(ds, 4, 4, 16, frames=2)
ds.ImageType = ["ORIGINAL", "PRIMARY", "GATED TOMO", "EMISSION"]
ds.NumberOfEnergyWindows = 2
windows = []
for lower, upper in ((126.0, 154.0), (60.5, 80.5)):
    w = Dataset()
    r = Dataset()
    r.EnergyWindowLowerLimit = lower
    r.EnergyWindowUpperLimit = upper
    w.EnergyWindowRangeSequence = Sequence([r])
    windows.append(w)
ds.EnergyWindowInformationSequence = Sequence(windows)
ds.NumberOfTimeSlots = 8
ds.NumberOfPhases = 1
ds.FrameTime = "50.7"
rp = Dataset()
rp.Radiopharmaceutical = "Tc99m MIBI"
rp.RadiopharmaceuticalVolume = "2.5"
rp.RadiopharmaceuticalStartTime = "093000"
rp.RadionuclideTotalDose = "740"
rp.RadionuclideHalfLife = "21636.5"
ds.RadiopharmaceuticalInformationSequence = Sequence([rp])
ds.save_as("nm_gated.dcm", write_like_original=False)

# PET whole body, reconstructed image.
ds = base("1.2.840.10008.5.1.4.1.1.128", "PT", "pt")
mono(ds, 4, 4, 16)
ds.SeriesType = ["WHOLE BODY", "IMAGE"]
ds.CountsSource = "EMISSION"
ds.Units = "BQML"
ds.FrameTime = "120"
ds.ActualFrameDuration = "180000"
ds.RescaleIntercept = "0"
ds.RescaleSlope = "2.5"
rp = Dataset()
rp.Radiopharmaceutical = "FDG"
rp.RadionuclideHalfLife = "6586.2"
rp.RadionuclideTotalDose = "370000000"
ds.RadiopharmaceuticalInformationSequence = Sequence([rp])
ds.save_as("pet_wholebody.dcm", write_like_original=False)


def private_object(cls, name):
    ds = base(cls, "OT", name)
    del ds.Modality
    return ds


# The report text object.
ds = private_object("1.2.999.7.51.1.5.1", "text")
ds.add_new((0x4008, 0x0210), "CS", "REPORT")
ds.add_new((0x4008, 0x0212), "CS", "transcribed")
ds.add_new((0x4008, 0x0100), "DA", "20240201")
ds.add_new((0x4008, 0x0101), "TM", "080000")
ds.add_new((0x4008, 0x0108), "DA", "20240202")
ds.add_new((0x4008, 0x0109), "TM", "093015")
ds.add_new((0x4009, 0x0010), "LO", "KVT")
ds.add_new((0x4009, 0x1005), "UI", STUDY + ".71")
ds.add_new((0x4009, 0x1010), "LO", "Chest report")
ds.add_new((0x4009, 0x1020), "LO", ["lung", "nodule", "follow-up"])
ds.add_new((0x4009, 0x1030), "CS", "ASCII")
ds.add_new((0x4009, 0x1040), "UI", STUDY + ".72")
doc = b"No acute findings.\r\n"
ds.add_new((0x4009, 0x104F), "UL", len(doc))
ds.add_new((0x4009, 0x1050), "OB", doc)
ds.save_as("report_text.dcm", write_like_original=False)

# The datalist object.
ds = private_object("1.2.999.7.51.1.5.2", "datalist")
ds.add_new((0x0019, 0x0010), "LO", "KORVENT")
ds.add_new((0x0019, 0x4000), "LO", "MEASURES")
ds.add_new((0x0019, 0x4010), "LO", "2")
ds.add_new((0x0019, 0x4020), "LO", ["LVEF", "HR"])
ds.add_new((0x0019, 0x4030), "LO", ["55", "72"])
ds.add_new((0x0019, 0x4040), "LO", "TEXT")
ds.save_as("datalist.dcm", write_like_original=False)
