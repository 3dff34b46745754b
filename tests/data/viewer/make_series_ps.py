#!/usr/bin/python3
# Writes the presentation states of the series tests (run with the system
# Python, python3-pydicom):
#   ps_frames.dcm  frames 2 and 3 of the multi-frame image 1.2.43.1.7 of
#                  series 1.2.43.1, and an image of another series;
#   ps_plain.dcm   the single-frame image 1.2.43.1.8 without frame numbers,
#                  frames 0 and 9 of the multi-frame image (no such frames);
#   ps_cut.dcm     ps_frames.dcm cut short inside its first sequence.
import os

from pydicom.dataset import Dataset, FileMetaDataset
from pydicom.sequence import Sequence
from pydicom.uid import ExplicitVRLittleEndian

GSPS = "1.2.840.10008.5.1.4.1.1.11.1"
HERE = os.path.dirname(os.path.abspath(__file__))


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
    ds.ContentLabel = uid.split(".")[-1]
    return ds


def image(uid, frames=None):
    r = Dataset()
    r.ReferencedSOPClassUID = "1.2.840.10008.5.1.4.1.1.20"
    r.ReferencedSOPInstanceUID = uid
    if frames is not None:
        r.ReferencedFrameNumber = frames
    return r


def series(uid, images):
    s = Dataset()
    s.SeriesInstanceUID = uid
    s.ReferencedImageSequence = Sequence(images)
    return s


def save(ds, name):
    path = os.path.join(HERE, name)
    ds.save_as(path, write_like_original=False)
    return path


frames = base("1.2.43.9.1")
frames.ReferencedSeriesSequence = Sequence([
    series("1.2.43.1", [image("1.2.43.1.7", [2, 3])]),
    series("1.2.43.2", [image("1.2.43.2.1")]),
])
path = save(frames, "ps_frames.dcm")

plain = base("1.2.43.9.2")
plain.ReferencedSeriesSequence = Sequence([
    series("1.2.43.1", [image("1.2.43.1.8"), image("1.2.43.1.7", [0, 9])]),
])
save(plain, "ps_plain.dcm")

with open(path, "rb") as f:
    data = f.read()
with open(os.path.join(HERE, "ps_cut.dcm"), "wb") as f:
    f.write(data[: len(data) - 40])
