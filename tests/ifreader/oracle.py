# Independent reader for the image-file reader tests: each file's pixel data
# made native little-endian by DCMTK; per file one layout line ("-" when the
# file could not be read), then the raw pixel bytes.
import os, subprocess, sys, tempfile
import pydicom

for src in sys.argv[1:]:
    fd, tmp = tempfile.mkstemp(suffix=".dcm")
    os.close(fd)
    try:
        ts = str(pydicom.dcmread(src, stop_before_pixels=True).file_meta.TransferSyntaxUID)
        if ts == "1.2.840.10008.1.2.5":
            cmd = ["dcmdrle", src, tmp]
        elif ts.startswith("1.2.840.10008.1.2.4."):
            cmd = ["dcmdjpeg", src, tmp]
        else:
            cmd = ["dcmconv", "+te", src, tmp]
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        d = pydicom.dcmread(tmp)
        data = d.PixelData
        head = "%d %d %d %d %d %d %d %d %d %s %d\n" % (
            d.Rows, d.Columns, d.BitsAllocated, d.BitsStored, d.HighBit, d.PixelRepresentation,
            d.SamplesPerPixel, int(getattr(d, "NumberOfFrames", 1) or 1),
            int(getattr(d, "PlanarConfiguration", 0) or 0), d.PhotometricInterpretation, len(data))
    except Exception:
        head, data = "-\n", b""
    finally:
        os.unlink(tmp)
    sys.stdout.buffer.write(head.encode())
    sys.stdout.buffer.write(data)
    sys.stdout.flush()
