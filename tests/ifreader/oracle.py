# Independent reader for the image-file reader tests: the file's pixel data
# made native little-endian by DCMTK, its layout, then the raw pixel bytes.
import os, subprocess, sys, tempfile
import pydicom

src = sys.argv[1]
ts = str(pydicom.dcmread(src, stop_before_pixels=True).file_meta.TransferSyntaxUID)
fd, tmp = tempfile.mkstemp(suffix=".dcm")
os.close(fd)
try:
    if ts == "1.2.840.10008.1.2.5":
        cmd = ["dcmdrle", src, tmp]
    elif ts.startswith("1.2.840.10008.1.2.4."):
        cmd = ["dcmdjpeg", src, tmp]
    else:
        cmd = ["dcmconv", "+te", src, tmp]
    subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    d = pydicom.dcmread(tmp)
    head = "%d %d %d %d %d %d %d %d %d %s\n" % (
        d.Rows, d.Columns, d.BitsAllocated, d.BitsStored, d.HighBit, d.PixelRepresentation,
        d.SamplesPerPixel, int(getattr(d, "NumberOfFrames", 1) or 1), int(getattr(d, "PlanarConfiguration", 0) or 0),
        d.PhotometricInterpretation)
    sys.stdout.buffer.write(head.encode())
    sys.stdout.buffer.write(d.PixelData)
finally:
    os.unlink(tmp)
