#!/usr/bin/python3
"""Regenerates the seed files of every fuzz target (seeds/<target>/): the
test build replays them, scripts/fuzz.sh starts from them. Small valid inputs
of each layout the targets' first bytes choose, built from the codec fixtures
(tests/data) and from DCMTK (dcmcjpeg, dcmcrle) over images made with pydicom.
Run from anywhere; needs python3-pydicom and dcmtk."""
import os
import shutil
import struct
import subprocess
import sys
import tempfile

from pydicom.uid import ExplicitVRLittleEndian, ExplicitVRBigEndian

HERE = os.path.dirname(os.path.abspath(__file__))
SEEDS = os.path.join(HERE, "seeds")
DATA = os.path.join(HERE, "..", "data")
FIXTURES = os.path.join(DATA, "imagefile")
sys.path.insert(0, FIXTURES)
from make_fixtures import image as fixture_image  # noqa: E402

ITEM = b"\xfe\xff\x00\xe0"
SEQ_END = b"\xfe\xff\xdd\xe0\x00\x00\x00\x00"
PIXEL_DATA_OB_UNDEFINED = b"\xe0\x7f\x10\x00OB\x00\x00\xff\xff\xff\xff"


def put(target, name, data):
    folder = os.path.join(SEEDS, target)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def fixture(name):
    with open(os.path.join(FIXTURES, name), "rb") as f:
        return f.read()


def item(data):
    return ITEM + struct.pack("<I", len(data)) + data


def rle_frame(planes):
    """One RLE frame: a segment per byte plane, every row a literal run."""
    segments = []
    for plane in planes:
        seg = bytearray()
        for row in plane:
            for at in range(0, len(row), 128):
                chunk = bytes(row[at:at + 128])
                seg += bytes([len(chunk) - 1]) + chunk
        if len(seg) % 2:
            seg.append(0)
        segments.append(bytes(seg))
    header = [len(segments)] + [0] * 15
    offset = 64
    for i, seg in enumerate(segments):
        header[i + 1] = offset
        offset += len(seg)
    return struct.pack("<16I", *header) + b"".join(segments)


def image(rows, cols, bits, frames, seed):
    return fixture_image(rows, cols, 1, bits, bits, frames, "MONOCHROME2", seed)


def pixel_value(dicom):
    """The encapsulated Pixel Data value of a file: its items and delimiter."""
    at = dicom.rindex(PIXEL_DATA_OB_UNDEFINED) + len(PIXEL_DATA_OB_UNDEFINED)
    return dicom[at:]


def dicom_seeds(tmp):
    for name in ("jpeg8_grey_2frames.dcm", "jpeg12_grey.dcm", "ls16_grey.dcm", "rle8_rgb.dcm",
                 "rle16_grey_2frames.dcm"):
        put("dicom_reader", name, fixture(name))
    with open(os.path.join(DATA, "presentation", "ps_min.dcm"), "rb") as f:
        put("dicom_reader", "ps_min.dcm", f.read())
    # Frames of several fragments, with and without an offset table.
    native = os.path.join(tmp, "native.dcm")
    image(48, 40, 16, 2, 1).save_as(native, write_like_original=False)
    made = {}
    for name, tool, opts in (("ls16_fs1.dcm", "dcmcjpeg", ["+e1", "+fs", "1"]),
                             ("ls16_fs1_no_table.dcm", "dcmcjpeg", ["+e1", "+fs", "1", "-ot"]),
                             ("rle16_fs1_no_table.dcm", "dcmcrle", ["+fs", "1", "-ot"])):
        out = os.path.join(tmp, name)
        subprocess.run([tool] + opts + [native, out], check=True)
        with open(out, "rb") as f:
            made[name] = f.read()
        put("dicom_reader", name, made[name])
    # Trailing padding after Pixel Data.
    put("dicom_reader", "rle8_rgb_padding.dcm",
        fixture("rle8_rgb.dcm") + b"\xfc\xff\xfc\xffOB\x00\x00\x04\x00\x00\x00\x00\x00\x00\x00")
    # No File Meta: explicit VR little and big endian.
    ds = image(4, 4, 16, 1, 2)
    for name, syntax, little in (("explicit_le_no_meta.dcm", ExplicitVRLittleEndian, True),
                                 ("explicit_be_no_meta.dcm", ExplicitVRBigEndian, False)):
        ds.is_little_endian, ds.is_implicit_VR = little, False
        ds.file_meta.TransferSyntaxUID = syntax
        path = os.path.join(tmp, name)
        ds.save_as(path, write_like_original=True)
        with open(path, "rb") as f:
            data = f.read()
        # pydicom still writes the meta group (little endian): cut it away.
        at = 132 if data[128:132] == b"DICM" else 0
        while data[at:at + 2] == b"\x02\x00":
            length = struct.unpack("<H", data[at + 6:at + 8])[0]
            if data[at + 4:at + 6] in (b"OB", b"UN", b"SQ", b"UT"):
                length = struct.unpack("<I", data[at + 8:at + 12])[0] + 4
            at += 8 + length
        data = data[at:]
        put("dicom_reader", name, data)
    return made


def ifreader_seeds(made):
    # The target's image: 4 x 4, 8 bits, 3 frames. First byte: syntax (bits
    # 0-1: RLE, baseline JPEG, lossless JPEG, native), length past the end
    # (bit 2), 16 bits of 12 (bit 3).
    rle = rle_frame([[[(r * 4 + c) * 9 % 256 for c in range(4)] for r in range(4)]])
    frames = [rle_frame([[[(r + c + f) % 7 for c in range(4)] for r in range(4)]]) for f in range(3)]
    put("ifreader", "rle_table", b"\x00" + item(struct.pack("<3I", 0, len(rle) + 8, 2 * len(rle) + 16))
        + item(rle) * 3 + SEQ_END)
    put("ifreader", "rle_no_table", b"\x04" + item(b"") + b"".join(item(f) for f in frames) + SEQ_END)
    split = b"".join(item(f[:40]) + item(f[40:]) for f in frames)
    put("ifreader", "rle_split", b"\x00" + item(b"") + split + SEQ_END)
    put("ifreader", "native", b"\x03" + bytes(range(48)))
    put("ifreader", "native16", b"\x0b" + bytes(range(96)))
    put("ifreader", "jpeg_baseline", b"\x01" + pixel_value(fixture("jpeg8_grey_2frames.dcm")))
    put("ifreader", "lossless_split", b"\x02" + pixel_value(made["ls16_fs1_no_table.dcm"]))


def codec_seeds():
    # codec_jpeg: pick (bit 0: 16 bits, bit 1: lossless, bit 2: 16 stored,
    # bit 3: lent block), geometry (bit 0 announced), then the stream.
    for name, pick in (("jpeg8_grey_f1.bin", 0), ("jpeg8_rgb_f1.bin", 0), ("jpeg12_grey_f1.bin", 1),
                       ("ls8_grey_f1.bin", 2), ("ls8_rgb_f1.bin", 2), ("ls12_grey_f1.bin", 3),
                       ("ls16_grey_f1.bin", 7)):
        put("codec_jpeg", name, bytes([pick, 0]) + fixture(name))
    # codec_rle: shape (width 1 + low nibble, height 1 + high nibble), mode
    # (bits 0-1: 8/16/32 bits, bit 2: three samples, bit 3: stream, bit 4:
    # known size, bit 5: lent block), then the frame.
    w, h = 16, 12
    shape = (w - 1) | (h - 1) << 4
    grey = [[(r * 3 + c) % 256 for c in range(w)] for r in range(h)]
    put("codec_rle", "grey8", bytes([shape, 0]) + rle_frame([grey]))
    put("codec_rle", "grey8_stream", bytes([shape, 8 | 16]) + rle_frame([grey]))
    put("codec_rle", "grey16_lent", bytes([shape, 1 | 32]) + rle_frame([grey, grey[::-1]]))
    put("codec_rle", "rgb8_stream", bytes([shape, 4 | 8]) + rle_frame([grey, grey[::-1], grey]))
    put("codec_rle", "grey32", bytes([shape, 2]) + rle_frame([grey] * 4))
    # codec_bmp: packed DIBs (info header, palette, rows padded to 4 bytes).
    for name, bits, palette in (("grey8.bmp", 8, 256), ("rgb24.bmp", 24, 0), ("mono1.bmp", 1, 2)):
        w, h = 5, 3
        stride = (w * bits + 31) // 32 * 4
        header = struct.pack("<IiiHHIIiiII", 40, w, h, 1, bits, 0, stride * h, 2835, 2835, palette, 0)
        pal = b"".join(bytes([i, i, i, 0]) for i in range(palette))
        pixels = bytes((i * 37) % 256 for i in range(stride * h))
        put("codec_bmp", name, header + pal + pixels)


def text_seeds():
    put("basevalues", "date", b"\x01" + b"20240229")
    put("basevalues", "time", b"\x05" + b"235959.123456")
    put("basevalues", "month", b"\x03" + b"01 FEB 1999")
    put("db_keys", "object_id", b"1.2.3.4.5/0001")
    put("db_keys", "date", b"29-FEB-2024")
    put("db_keys", "net_path", b"//host:104/share/file")
    put("settings", "reg", b"\x00Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n"
        b"\"v\"=dword:00000001\r\n\"s\"=\"text\"\r\n")
    put("settings", "xml", b"\x01<?xml version=\"1.0\"?><settings><key name=\"a\"><key name=\"b\">"
        b"<value name=\"c\" type=\"dword\">7</value></key></key></settings>")
    put("settings", "ini", b"\x02[GRAPHIC]\nGraphicWidth0=3\n; note\n[other]\nkey = 2\n")


# Structural tags of a DICOMDIR, as little endian bytes: the first and last
# record offsets, the record sequence, a record's next and lower offsets and
# its type, an item and the sequence delimiter.
STRUCTURAL = {"first": (0x0004, 0x1200), "last": (0x0004, 0x1202), "sequence": (0x0004, 0x1220),
              "next": (0x0004, 0x1400), "lower": (0x0004, 0x1420), "type": (0x0004, 0x1430),
              "item": (0xFFFE, 0xE000), "end": (0xFFFE, 0xE0DD)}
# (the tag whose first occurrence becomes another, the other) of each seed
RETAGGED = [("first", "sequence"), ("last", "sequence"), ("sequence", "first"), ("next", "lower"),
            ("lower", "next"), ("type", "sequence"), ("item", "end"), ("lower", "sequence")]


def two_byte_damages(dicomdir):
    """Damage of two bytes as a bad copy leaves it: the element (tag) of the
    first occurrence of one structural tag turned into another's (one byte
    where they share a group), and the last record's file ID claiming more
    bytes than its record holds (one byte of its length): the records before
    it are read whole."""
    id_at = dicomdir.rindex(struct.pack("<HH", 0x0004, 0x1500) + b"CS")
    for old, new in RETAGGED:
        data = bytearray(dicomdir)
        at = data.index(struct.pack("<HH", *STRUCTURAL[old]), 132)
        data[at:at + 4] = struct.pack("<HH", *STRUCTURAL[new])
        data[id_at + 7] = 0x7F
        yield "%s-as-%s" % (old, new), bytes(data)


def dicomdir_seed(tmp):
    folder = os.path.join(tmp, "dir")
    os.makedirs(folder)
    ds = image(4, 4, 8, 1, 3)
    ds.PatientName, ds.PatientID, ds.Modality = "Seed^A", "P1", "CT"
    ds.StudyInstanceUID, ds.SeriesInstanceUID = "1.2.3.1", "1.2.3.2"
    ds.save_as(os.path.join(folder, "IMG1"), write_like_original=False)
    subprocess.run(["dcmmkdir", "--general-purpose", "--invent", "--recurse", "--input-directory",
                    folder, "--output-file", os.path.join(folder, "DICOMDIR"), "IMG1"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with open(os.path.join(folder, "DICOMDIR"), "rb") as f:
        dicomdir = f.read()
    put("dicomdir", "DICOMDIR", dicomdir)
    for name, damaged in two_byte_damages(dicomdir):
        put("dicomdir", "DICOMDIR-" + name, damaged)
    # A presentation state filed by dcmmkdir, naming frames of its image.
    sys.path.insert(0, os.path.join(HERE, "..", "support"))
    import make_presentation_medium
    states = os.path.join(tmp, "states")
    make_presentation_medium.make_medium(states, "frames")
    with open(os.path.join(states, "DICOMDIR"), "rb") as f:
        put("dicomdir", "DICOMDIR-presentation", f.read())


def resource_seeds(tmp):
    # Bundles compiled from the resource tests' own sources: every kind of
    # resource, and the small program bundle.
    sources = os.path.join(DATA, "platform-res")
    root = os.path.join(HERE, "..", "..")
    for name in ("fixture", "program"):
        out = os.path.join(tmp, name + ".res")
        subprocess.run([sys.executable, os.path.join(root, "tools", "rescomp.py"), "-I", sources,
                        "-I", root, "-o", out, os.path.join(sources, name + ".rsrc")], check=True)
        with open(out, "rb") as f:
            put("resources", name, f.read())


def main():
    if os.path.isdir(SEEDS):
        shutil.rmtree(SEEDS)
    with tempfile.TemporaryDirectory() as tmp:
        made = dicom_seeds(tmp)
        ifreader_seeds(made)
        codec_seeds()
        text_seeds()
        dicomdir_seed(tmp)
        resource_seeds(tmp)
    return 0


if __name__ == "__main__":
    sys.exit(main())
