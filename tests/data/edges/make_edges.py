#!/usr/bin/python3
"""Writes the fixtures of the LUT, overlay and presentation-state edge tests:
a signed CT whose modality LUT descriptor is written as US, an unsigned CT
rescaled below 0 whose VOI LUT descriptor is written as US, an image whose
overlay data is shorter than its plane, an image with three overlay planes
of their own patterns (checked against pydicom's overlay_array), and a
presentation state whose graphic declares more points than its data holds.

Run from this folder with the system Python (python3-pydicom):
    /usr/bin/python3 make_edges.py
The outputs are committed."""
import struct

from pydicom.dataset import Dataset, FileDataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian

ROOT = "1.2.826.0.1.3680043.2.1125.72"
CT = "1.2.840.10008.5.1.4.1.1.2"
OT = "1.2.840.10008.5.1.4.1.1.7"
GSPS = "1.2.840.10008.5.1.4.1.1.11.1"


def base(sop_class, modality, number):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = sop_class
    meta.MediaStorageSOPInstanceUID = f"{ROOT}.{number}"
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    meta.ImplementationClassUID = ROOT
    ds = FileDataset(None, {}, file_meta=meta, preamble=b"\0" * 128)
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = sop_class
    ds.SOPInstanceUID = meta.MediaStorageSOPInstanceUID
    ds.Modality = modality
    ds.StudyInstanceUID = f"{ROOT}.100"
    ds.SeriesInstanceUID = f"{ROOT}.100.{number}"
    ds.PatientName = "Edge^Cases"
    ds.PatientID = "EDGE-72"
    return ds


def grey(ds, rows, cols, signed, values):
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows, ds.Columns = rows, cols
    ds.BitsAllocated = 16
    ds.BitsStored = 16
    ds.HighBit = 15
    ds.PixelRepresentation = 1 if signed else 0
    ds.PixelData = struct.pack("<%d%s" % (len(values), "h" if signed else "H"), *values)


# A 4096-entry table from -1024 whose entry i holds i, its descriptor written
# as US (4096\64512\16), as many writers write all three values.
def identity_from_minus_1024():
    item = Dataset()
    item.add_new((0x0028, 0x3002), "US", [4096, 64512, 16])
    item.add_new((0x0028, 0x3006), "US", list(range(4096)))
    return item


# CT numbers -1024 .. 3071 through a 4096-entry table: entry i holds i, so a
# stored value v maps to v + 1024 once the first mapped value is taken as
# -1024. Written as US, the descriptor's 64512 means -1024 on this image.
def signed_ct():
    ds = base(CT, "CT", 1)
    values = [-1024, -1000, -1, 0, 1, 100, 1000, 3071, -2000, 4000, -1024, 0, 512, -512, 2048, 3000]
    grey(ds, 4, 4, True, values)
    item = identity_from_minus_1024()
    item.ModalityLUTType = "HU"
    ds.ModalityLUTSequence = Sequence([item])
    ds.save_as("ct_signed_lut.dcm", write_like_original=False)


# An unsigned CT whose rescale gives CT numbers below 0: its VOI LUT maps
# those, so the descriptor's US 64512 means -1024 here too, and the stored
# value v (CT number v - 1024) maps to entry v.
def unsigned_ct_voi():
    ds = base(CT, "CT", 4)
    grey(ds, 2, 4, False, [0, 24, 1000, 1024, 2000, 3000, 4095, 5])
    ds.BitsStored = 12
    ds.HighBit = 11
    ds.RescaleIntercept = "-1024"
    ds.RescaleSlope = "1"
    item = identity_from_minus_1024()
    item.LUTExplanation = "IDENTITY FROM -1024"
    ds.VOILUTSequence = Sequence([item])
    ds.save_as("ct_unsigned_voi.dcm", write_like_original=False)


# A 64 x 64 plane needs 512 bytes of overlay data; this one has 100.
def short_overlay():
    ds = base(OT, "OT", 2)
    grey(ds, 64, 64, False, [(i * 37) & 0xFFF for i in range(64 * 64)])
    ds.add_new((0x6000, 0x0010), "US", 64)
    ds.add_new((0x6000, 0x0011), "US", 64)
    ds.add_new((0x6000, 0x0040), "CS", "G")
    ds.add_new((0x6000, 0x0050), "SS", [1, 1])
    ds.add_new((0x6000, 0x0100), "US", 1)
    ds.add_new((0x6000, 0x0102), "US", 0)
    ds.add_new((0x6000, 0x3000), "OW", b"\xff" * 100)
    ds.save_as("overlay_short.dcm", write_like_original=False)


# Plane k of a 16 x 8 image is set where (i * (k + 3) + k) % 7 < 2 (i the
# pixel index, row by row): three overlapping patterns in groups 6000, 6002
# and 6004, so that a reader merging the planes is seen.
PLANES_COLUMNS, PLANES_ROWS, PLANES = 16, 8, 3


def plane_set(k, i):
    return (i * (k + 3) + k) % 7 < 2


def overlay_planes():
    import numpy
    from pydicom.pixel_data_handlers.numpy_handler import pack_bits
    ds = base(OT, "OT", 4)
    n = PLANES_COLUMNS * PLANES_ROWS
    grey(ds, PLANES_ROWS, PLANES_COLUMNS, False, [i * 16 for i in range(n)])
    for k in range(PLANES):
        group = 0x6000 + 2 * k
        bits = numpy.array([1 if plane_set(k, i) else 0 for i in range(n)], dtype=numpy.uint8)
        ds.add_new((group, 0x0010), "US", PLANES_ROWS)
        ds.add_new((group, 0x0011), "US", PLANES_COLUMNS)
        ds.add_new((group, 0x0040), "CS", "G")
        ds.add_new((group, 0x0050), "SS", [1, 1])
        ds.add_new((group, 0x0100), "US", 1)
        ds.add_new((group, 0x0102), "US", 0)
        ds.add_new((group, 0x3000), "OW", pack_bits(bits))
        # The oracle: pydicom reads back the pattern of this plane.
        got = ds.overlay_array(group).reshape(-1)
        assert (got == bits).all(), group
    ds.save_as("overlay_planes.dcm", write_like_original=False)


def graphic(kind, declared, data):
    g = Dataset()
    g.GraphicAnnotationUnits = "PIXEL"
    g.GraphicDimensions = 2
    g.NumberOfGraphicPoints = declared
    g.GraphicData = data
    g.GraphicType = kind
    g.GraphicFilled = "N"
    return g


# One annotation: a polyline declaring 65535 points over 3 values between two
# sound graphics; an empty second shutter shape; a 7 x 7 overlay one byte short.
def ps_edges():
    ds = base(GSPS, "PR", 3)
    ds.ContentLabel = "EDGES"
    ds.ShutterShape = ["RECTANGULAR", ""]
    ds.ShutterLeftVerticalEdge = 1
    ds.ShutterRightVerticalEdge = 64
    ds.ShutterUpperHorizontalEdge = 1
    ds.ShutterLowerHorizontalEdge = 64
    ds.ShutterPresentationValue = 77
    layer = Dataset()
    layer.GraphicLayer = "L"
    layer.GraphicLayerOrder = 1
    ds.GraphicLayerSequence = Sequence([layer])
    a = Dataset()
    a.GraphicLayer = "L"
    a.GraphicObjectSequence = Sequence([
        graphic("POLYLINE", 2, [1.0, 2.0, 3.0, 4.0]),
        graphic("POLYLINE", 65535, [5.0, 6.0, 7.0]),
        graphic("POINT", 1, [8.0, 9.0]),
    ])
    ds.GraphicAnnotationSequence = Sequence([a])
    for group, data in ((0x6000, b"\xff" * 6), (0x6002, b"\xff" * 8)):
        ds.add_new((group, 0x0010), "US", 7)
        ds.add_new((group, 0x0011), "US", 7)
        ds.add_new((group, 0x0040), "CS", "G")
        ds.add_new((group, 0x0050), "SS", [1, 1])
        ds.add_new((group, 0x0100), "US", 1)
        ds.add_new((group, 0x0102), "US", 0)
        ds.add_new((group, 0x1001), "CS", "L")
        ds.add_new((group, 0x3000), "OW", data)
    ds.save_as("ps_edges.dcm", write_like_original=False)


signed_ct()
unsigned_ct_voi()
short_overlay()
overlay_planes()
ps_edges()
