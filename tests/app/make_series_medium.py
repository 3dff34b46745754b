#!/usr/bin/python3
"""Writes the series suites' medium with pydicom and indexes it with dcmmkdir.

usage: make_series_medium.py OUT
  OUT/DICOMDIR and, in one study and one frame of reference:
  AX01..AX06  axial CT slices of 256 x 256 (the end-to-end test's ramp and
              moving square, window 40/400), each naming the scout in its
              Referenced Image Sequence
  SC01        the scout: a coronal CT localizer of 128 x 96
  MX01..MX03  a series whose slices differ in size (64, 96, 64 pixels)
  CR01..CR02  MONOCHROME1 CR images of 160 x 120 (no rescale, window 1500/2400):
              bright stored values are dark on the screen
Exits non-zero on failure.
"""
import os
import subprocess
import sys
import warnings

warnings.simplefilter("ignore")
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "e2e"))

from pydicom import dcmread  # noqa: E402
from pydicom.dataset import Dataset  # noqa: E402
from pydicom.uid import generate_uid  # noqa: E402

import make_ct_medium as ct  # noqa: E402

AXIAL_SLICES, AXIAL_SIZE = 6, 256
MIXED_SIZES = (64, 96, 64)
SCOUT_ROWS, SCOUT_COLUMNS = 96, 128
CR_IMAGES, CR_ROWS, CR_COLUMNS = 2, 120, 160
CR_IMAGE_STORAGE = "1.2.840.10008.5.1.4.1.1.1"
CR_WINDOW_CENTER, CR_WINDOW_WIDTH = 1500, 2400


def rewrite(path, change):
    ds = dcmread(path)
    change(ds)
    ds.save_as(path, write_like_original=False)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out)
    study, frame = generate_uid(), generate_uid()
    axial, scout, mixed = generate_uid(), generate_uid(), generate_uid()
    scout_sop = None

    def as_scout(ds):
        nonlocal scout_sop
        scout_sop = ds.SOPInstanceUID
        ds.SeriesNumber = 2
        ds.SeriesDescription = "SCOUT"
        ds.ImageType = ["ORIGINAL", "PRIMARY", "LOCALIZER"]
        ds.ImageOrientationPatient = [1.0, 0.0, 0.0, 0.0, 0.0, -1.0]
        ds.ImagePositionPatient = [0.0, 90.0, 60.0]
        ds.Rows, ds.Columns = SCOUT_ROWS, SCOUT_COLUMNS
        ds.PixelData = ct.slice_pixels(0, max(SCOUT_ROWS, SCOUT_COLUMNS))[:SCOUT_ROWS, :SCOUT_COLUMNS].tobytes()

    path = os.path.join(out, "SC01")
    ct.write_slice(path, 0, AXIAL_SIZE, study, scout, frame)
    rewrite(path, as_scout)

    def naming_scout(ds):
        item = Dataset()
        item.ReferencedSOPClassUID = ct.CT_IMAGE_STORAGE
        item.ReferencedSOPInstanceUID = scout_sop
        ds.ReferencedImageSequence = [item]

    names = ["SC01"]
    for k in range(AXIAL_SLICES):
        name = "AX%02d" % (k + 1)
        ct.write_slice(os.path.join(out, name), k, AXIAL_SIZE, study, axial, frame)
        rewrite(os.path.join(out, name), naming_scout)
        names.append(name)

    def as_mixed(ds):
        ds.SeriesNumber = 3
        ds.SeriesDescription = "MIXED"

    for k, size in enumerate(MIXED_SIZES):
        name = "MX%02d" % (k + 1)
        ct.write_slice(os.path.join(out, name), k, size, study, mixed, frame)
        rewrite(os.path.join(out, name), as_mixed)
        names.append(name)
    radiographs = generate_uid()

    def as_radiograph(ds):
        ds.SOPClassUID = ds.file_meta.MediaStorageSOPClassUID = CR_IMAGE_STORAGE
        ds.Modality = "CR"
        ds.SeriesNumber = 4
        ds.SeriesDescription = "CHEST PA"
        ds.PhotometricInterpretation = "MONOCHROME1"
        ds.ImageType = ["ORIGINAL", "PRIMARY"]
        for name in ("ImagePositionPatient", "ImageOrientationPatient", "SliceLocation",
                     "SliceThickness", "RescaleIntercept", "RescaleSlope"):
            delattr(ds, name)
        ds.WindowCenter, ds.WindowWidth = CR_WINDOW_CENTER, CR_WINDOW_WIDTH
        ds.Rows, ds.Columns = CR_ROWS, CR_COLUMNS
        # The ramp over 0..4094: the window clips both ends.
        ds.PixelData = (ct.slice_pixels(ds.InstanceNumber, CR_COLUMNS)[:CR_ROWS, :] * 2).tobytes()

    for k in range(CR_IMAGES):
        name = "CR%02d" % (k + 1)
        ct.write_slice(os.path.join(out, name), k, AXIAL_SIZE, study, radiographs, frame)
        rewrite(os.path.join(out, name), as_radiograph)
        names.append(name)
    subprocess.run(["dcmmkdir", "--recurse", "--quiet"] + names, cwd=out, check=True)


if __name__ == "__main__":
    main()
