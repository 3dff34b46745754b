#!/usr/bin/python3
"""Writes the presentation-state fixtures of the presentation tests.

Run from this folder with the system Python (python3-pydicom):
    /usr/bin/python3 make_ps.py
"""
import struct

from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian

GSPS = "1.2.840.10008.5.1.4.1.1.11.1"


def base(uid):
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = GSPS
    meta.MediaStorageSOPInstanceUID = uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = GSPS
    ds.SOPInstanceUID = uid
    ds.Modality = "PR"
    return ds


def ref(uid, frames=None):
    r = Dataset()
    r.ReferencedSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
    r.ReferencedSOPInstanceUID = uid
    if frames is not None:
        r.ReferencedFrameNumber = frames
    return r


def overlay(ds, group, rows, cols, origin, bits, layer, data):
    ds.add_new((group, 0x0010), "US", rows)
    ds.add_new((group, 0x0011), "US", cols)
    ds.add_new((group, 0x0040), "CS", "G")
    ds.add_new((group, 0x0050), "SS", origin)
    ds.add_new((group, 0x0100), "US", bits)
    ds.add_new((group, 0x0102), "US", 0)
    if layer is not None:
        ds.add_new((group, 0x1001), "CS", layer)
    ds.add_new((group, 0x3000), "OW", data)


def full():
    ds = base("1.2.3.100")
    ds.ContentLabel = "LABEL"
    ds.ContentDescription = "D" * 60 + "0123456789"  # 70 characters
    ds.ShutterShape = ["RECTANGULAR", "CIRCULAR", "POLYGONAL"]
    ds.ShutterLeftVerticalEdge = 10
    ds.ShutterRightVerticalEdge = 200
    ds.ShutterUpperHorizontalEdge = 20
    ds.ShutterLowerHorizontalEdge = 100
    ds.CenterOfCircularShutter = [50, 60]
    ds.RadiusOfCircularShutter = 30
    ds.VerticesOfThePolygonalShutter = [1, 2, 3, 4, 5, 6, 7]
    ds.ShutterPresentationValue = 1234
    ds.ImageRotation = 90
    ds.ImageHorizontalFlip = "Y"

    a1 = Dataset()
    a1.DisplayedAreaTopLeftHandCorner = [1, 2]
    a1.DisplayedAreaBottomRightHandCorner = [512, 256]
    a1.PresentationSizeMode = "MAGNIFY"
    a1.PresentationPixelSpacing = ["0.5", "0.25"]
    a1.PresentationPixelMagnificationRatio = 2.5
    a2 = Dataset()
    a2.ReferencedImageSequence = Sequence([ref("1.2.3.4", [0, 2]), ref("1.2.3.5")])
    a2.DisplayedAreaTopLeftHandCorner = [3, 4]
    a2.DisplayedAreaBottomRightHandCorner = [30, 40]
    a2.PresentationSizeMode = "TRUE SIZE"
    a2.PresentationPixelAspectRatio = [1, 2]
    a3 = Dataset()
    a3.ReferencedImageSequence = Sequence([ref("1.2.3.4", 2)])
    a3.DisplayedAreaTopLeftHandCorner = [9, 9]
    a3.DisplayedAreaBottomRightHandCorner = [99, 99]
    a3.PresentationSizeMode = "SCALE TO FIT"
    ds.DisplayedAreaSelectionSequence = Sequence([a1, a2, a3])

    l1 = Dataset()
    l1.GraphicLayer = "L1"
    l1.GraphicLayerOrder = 3
    l1.GraphicLayerRecommendedDisplayGrayscaleValue = 100
    l1.GraphicLayerRecommendedDisplayRGBValue = [1, 2, 3]
    l2 = Dataset()
    l2.GraphicLayer = "L2"
    l3 = Dataset()
    l3.GraphicLayerOrder = 7
    ds.GraphicLayerSequence = Sequence([l1, l2, l3])

    t = Dataset()
    t.BoundingBoxAnnotationUnits = "DISPLAY"
    t.AnchorPointAnnotationUnits = "PIXEL"
    t.UnformattedTextValue = "Lesion 1"
    t.BoundingBoxTopLeftHandCorner = [0.125, 0.25]
    t.BoundingBoxBottomRightHandCorner = [0.5, 0.75]
    t.BoundingBoxTextHorizontalJustification = "CENTER"
    t.AnchorPoint = [5.5, 6.5]
    t.AnchorPointVisibility = "Y"

    def graphic(kind, n, data, filled="N"):
        g = Dataset()
        g.GraphicAnnotationUnits = "PIXEL"
        g.GraphicDimensions = 2
        g.NumberOfGraphicPoints = n
        g.GraphicData = data
        g.GraphicType = kind
        g.GraphicFilled = filled
        return g

    ga1 = Dataset()
    ga1.ReferencedImageSequence = Sequence([ref("1.2.3.4")])
    ga1.GraphicLayer = "L1"
    ga1.TextObjectSequence = Sequence([t])
    disp = graphic("POLYLINE", 3, [1.0, 2.0, 3.0, 4.0, 5.0, 6.0], "Y")
    disp.GraphicAnnotationUnits = "DISPLAY"
    ga1.GraphicObjectSequence = Sequence([
        disp,
        graphic("CIRCLE", 7, [10.0, 11.0, 12.0, 13.0, 14.0, 15.0, 16.0, 17.0]),
        graphic("ELLIPSE", 1, [1.0, 2.0, 3.0, 4.0, 5.0, 6.0]),
        graphic("POINT", 5, [7.0, 8.0]),
        graphic("SPLINE", 2, [1.0, 1.0, 2.0, 2.0]),
    ])
    ga2 = Dataset()
    ga2.GraphicLayer = "L2"
    t2 = Dataset()
    t2.UnformattedTextValue = "everywhere"
    t2.BoundingBoxTextHorizontalJustification = "LEFT"
    ga2.TextObjectSequence = Sequence([t2])
    ds.GraphicAnnotationSequence = Sequence([ga1, ga2])

    v1 = Dataset()
    v1.ReferencedImageSequence = Sequence([ref("1.2.3.4")])
    v1.WindowCenter = "40"
    v1.WindowWidth = "400"
    v2 = Dataset()
    lut = Dataset()
    lut.LUTDescriptor = [4, 0, 16]
    lut.LUTExplanation = "VOI4"
    lut.add_new((0x0028, 0x3006), "US", [100, 200, 300, 65535])
    v2.VOILUTSequence = Sequence([lut])
    ds.SoftcopyVOILUTSequence = Sequence([v1, v2])

    ds.PresentationLUTShape = "INVERSE"
    ds.RescaleSlope = "2"
    ds.RescaleIntercept = "-1024"
    overlay(ds, 0x6000, 4, 4, [1, 1], 1, "L1", b"\xA5\x5A")
    overlay(ds, 0x6004, 4, 4, [1, 1], 1, "L2", b"\xFF\xFF")
    ds.save_as("ps_full.dcm", write_like_original=False)


def luts():
    ds = base("1.2.3.101")
    ds.ContentLabel = "LUTS"
    m = Dataset()
    m.LUTDescriptor = [3, 5, 12]
    m.ModalityLUTType = "HU"
    m.add_new((0x0028, 0x3006), "OW", struct.pack("<3H", 7, 8, 4095))
    ds.ModalityLUTSequence = Sequence([m])
    p = Dataset()
    p.LUTDescriptor = [2, 0, 10]
    p.add_new((0x0028, 0x3006), "US", [0, 1023])
    ds.PresentationLUTSequence = Sequence([p])
    # Origin 2\1 is refused; the next group, with its activation layer, is read.
    overlay(ds, 0x6000, 2, 8, [2, 1], 1, "L", b"\x01\x02")
    overlay(ds, 0x6002, 2, 8, [1, 1], 1, "L", b"\x03\x04")
    ds.save_as("ps_luts.dcm", write_like_original=False)


def minimal():
    ds = base("1.2.3.102")
    # A group 6000 without activation layer stops the overlay scan at once.
    overlay(ds, 0x6000, 2, 8, [1, 1], 1, None, b"\x01\x02")
    ds.save_as("ps_min.dcm", write_like_original=False)


full()
luts()
minimal()
