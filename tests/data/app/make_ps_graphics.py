#!/usr/bin/python3
"""Writes ps_graphics.dcm, the presentation state of the view's annotation
tests: graphic annotations of image 1.2.63.1.1 (two frames) keyed by frame 2,
by the image and for all images, in three coloured layers, with malformed
objects beside them.

Run from this folder with the system Python (python3-pydicom):
    /usr/bin/python3 make_ps_graphics.py
"""
import math
import os

from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian

GSPS = "1.2.840.10008.5.1.4.1.1.11.1"
IMAGE = "1.2.63.1.1"
HERE = os.path.dirname(os.path.abspath(__file__))


def ref(frames=None):
    r = Dataset()
    r.ReferencedSOPClassUID = "1.2.840.10008.5.1.4.1.1.2"
    r.ReferencedSOPInstanceUID = IMAGE
    if frames is not None:
        r.ReferencedFrameNumber = frames
    return r


def layer(name, order, grey, rgb):
    l = Dataset()
    l.GraphicLayer = name
    l.GraphicLayerOrder = order
    l.GraphicLayerRecommendedDisplayGrayscaleValue = grey
    l.GraphicLayerRecommendedDisplayRGBValue = rgb
    return l


def text(value, box=None, box_units="PIXEL", justify="LEFT", anchor=None,
         anchor_units="PIXEL", visible="Y"):
    t = Dataset()
    t.UnformattedTextValue = value
    if box is not None:
        t.BoundingBoxAnnotationUnits = box_units
        t.BoundingBoxTopLeftHandCorner = list(box[0])
        t.BoundingBoxBottomRightHandCorner = list(box[1])
        t.BoundingBoxTextHorizontalJustification = justify
    if anchor is not None:
        t.AnchorPointAnnotationUnits = anchor_units
        t.AnchorPoint = list(anchor)
        t.AnchorPointVisibility = visible
    return t


def graphic(kind, points, units="PIXEL", filled="N", count=None):
    g = Dataset()
    g.GraphicAnnotationUnits = units
    g.GraphicDimensions = 2
    g.NumberOfGraphicPoints = len(points) if count is None else count
    g.GraphicData = [v for p in points for v in p]
    g.GraphicType = kind
    g.GraphicFilled = filled
    return g


def annotation(name, refs, texts=(), graphics=()):
    a = Dataset()
    if refs is not None:
        a.ReferencedImageSequence = Sequence(refs)
    a.GraphicLayer = name
    if texts:
        a.TextObjectSequence = Sequence(list(texts))
    if graphics:
        a.GraphicObjectSequence = Sequence(list(graphics))
    return a


meta = FileMetaDataset()
meta.MediaStorageSOPClassUID = GSPS
meta.MediaStorageSOPInstanceUID = "1.2.63.9.1"
meta.TransferSyntaxUID = ExplicitVRLittleEndian
ds = Dataset()
ds.file_meta = meta
ds.is_little_endian = True
ds.is_implicit_VR = False
ds.SOPClassUID = GSPS
ds.SOPInstanceUID = "1.2.63.9.1"
ds.Modality = "PR"
ds.ContentLabel = "GRAPHICS"

area = Dataset()
area.DisplayedAreaTopLeftHandCorner = [0, 0]
area.DisplayedAreaBottomRightHandCorner = [512, 512]
area.PresentationSizeMode = "SCALE TO FIT"
ds.DisplayedAreaSelectionSequence = Sequence([area])

ds.GraphicLayerSequence = Sequence([
    layer("ORANGE", 1, 0xFFFF, [0xFFFF, 0x8000, 0]),
    layer("GREY", 2, 0xC000, [0, 0, 0]),
    layer("BLUE", 3, 0, [0, 0, 0xFFFF]),
])

ds.GraphicAnnotationSequence = Sequence([
    # Frame 2 only.
    annotation("ORANGE", [ref([2])], graphics=[
        graphic("POINT", [(10, 20)]),
        graphic("CIRCLE", [(0.25, 0.5), (0.25, 0.625)], units="DISPLAY"),
    ]),
    # The image, every frame.
    annotation("GREY", [ref()], texts=[
        text("Lesion", box=((10, 10), (110, 40)), justify="CENTER",
             anchor=(200, 200)),
        text("hidden", anchor=(0.333, 0.5), anchor_units="DISPLAY", visible="N"),
    ], graphics=[
        graphic("CIRCLE", [(100, 100), (130, 140)], filled="Y"),
        graphic("ELLIPSE", [(200, 100), (300, 100), (250, 80), (250, 120)]),
        graphic("POLYLINE", [(0.1, 0.1), (0.2, 0.25), (0.333, 0.1)], units="DISPLAY"),
        graphic("INTERPOLATED", [(300, 300), (400, 300), (400, 400), (300, 400)],
                filled="Y"),
    ]),
    # Every image.
    annotation("BLUE", None, texts=[
        text("Everywhere", box=((0.25, 0.75), (0.5, 0.875)), box_units="DISPLAY",
             justify="RIGHT"),
    ]),
    # No such layer: nothing of it is drawn.
    annotation("MISSING", None, graphics=[graphic("POINT", [(5, 5)])]),
    # Malformed objects: none of them is drawn.
    annotation("BLUE", None, texts=[
        text("nan box", box=((math.nan, 1), (20, 30))),
        text("huge anchor", anchor=(3.0e7, 0.5), anchor_units="DISPLAY"),
    ], graphics=[
        graphic("POLYLINE", [], count=0),
        graphic("POINT", [(math.nan, 4)]),
        graphic("CIRCLE", [(0.5, 0.5), (3.0e7, 0.5)], units="DISPLAY"),
        graphic("POLYLINE", [(1, 1), (math.inf, 2)]),
        graphic("CURVE", [(1, 1), (2, 2)]),
    ]),
])

ds.save_as(os.path.join(HERE, "ps_graphics.dcm"), write_like_original=False)
