# Independent reader for the image-file reader tests: each file's pixel data
# made native little-endian by DCMTK (big-endian samples of 32 and 64 bits by
# pydicom, sample by sample); per file one layout line ("-" when the file could
# not be read), then the raw pixel bytes.
#
# With --palette first: each palette colour file's palette applied by
# pydicom; the line is "rows columns frames size", then the red, green and
# blue bytes of every pixel (the high bytes of 16-bit entries).
import os, subprocess, sys, tempfile

import numpy as np
import pydicom
from pydicom.pixel_data_handlers.util import apply_color_lut


def stored(d):
    data = d.PixelData
    head = "%d %d %d %d %d %d %d %d %d %s %d\n" % (
        d.Rows, d.Columns, d.BitsAllocated, d.BitsStored, d.HighBit, d.PixelRepresentation,
        d.SamplesPerPixel, int(getattr(d, "NumberOfFrames", 1) or 1),
        int(getattr(d, "PlanarConfiguration", 0) or 0), d.PhotometricInterpretation, len(data))
    return head, data


def coloured(d):
    rgb = apply_color_lut(d.pixel_array, d)
    if rgb.dtype != np.uint8:
        rgb = (rgb >> 8).astype(np.uint8)
    data = rgb.tobytes()
    frames = int(getattr(d, "NumberOfFrames", 1) or 1)
    return "%d %d %d %d\n" % (d.Rows, d.Columns, frames, len(data)), data


args = sys.argv[1:]
read = stored
if args[:1] == ["--palette"]:
    read, args = coloured, args[1:]
for src in args:
    fd, tmp = tempfile.mkstemp(suffix=".dcm")
    os.close(fd)
    try:
        ts = str(pydicom.dcmread(src, stop_before_pixels=True).file_meta.TransferSyntaxUID)
        original = pydicom.dcmread(src)
        if ts == "1.2.840.10008.1.2.2" and read is stored and original.BitsAllocated in (32, 64):
            # DCMTK swaps these OW values as 16-bit words; each sample is
            # reversed by its own width, as pydicom reads it.
            size = original.BitsAllocated // 8
            original.PixelData = np.frombuffer(original.PixelData[: len(original.PixelData) // size * size],
                                               dtype=">u%d" % size).astype("<u%d" % size).tobytes()
            head, data = read(original)
            sys.stdout.buffer.write(head.encode())
            sys.stdout.buffer.write(data)
            sys.stdout.flush()
            continue
        if ts == "1.2.840.10008.1.2.5":
            cmd = ["dcmdrle", src, tmp]
        elif ts.startswith("1.2.840.10008.1.2.4."):
            cmd = ["dcmdjpeg", src, tmp]
        else:
            cmd = ["dcmconv", "+te", src, tmp]
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        head, data = read(pydicom.dcmread(tmp))
    except Exception:
        head, data = "-\n", b""
    finally:
        os.unlink(tmp)
    sys.stdout.buffer.write(head.encode())
    sys.stdout.buffer.write(data)
    sys.stdout.flush()
