#!/usr/bin/python3
"""Writes a large DICOMDIR fast, byte by byte (no toolkit per record).

usage: make_big_dicomdir.py OUT tree PATIENTS STUDIES SERIES IMAGES [files]
       make_big_dicomdir.py OUT chain DEPTH [TYPE]

  tree   PATIENTS patients, each with STUDIES studies of SERIES series of
         IMAGES image records (explicit VR little endian, defined-length
         items, the standard's pre-order layout with every offset set).
         The referenced files are not made (a listing never reads them)
         unless "files" is given: then each is an 8x8 image of its record's
         patient, study, series and instance.
  chain  one patient whose lower-level offset starts a chain of DEPTH
         records of TYPE ("PRIVATE" unless given), each the only record
         below the one before.

OUT is the DICOMDIR file written. Prints the number of records.
"""
import os
import struct
import sys

ROOT_UID = "1.2.826.0.1.3680043.10.511.94.5."
SC_CLASS = b"1.2.840.10008.5.1.4.1.1.7\0"
EXPLICIT = b"1.2.840.10008.1.2.1\0"
MEDIA_CLASS = b"1.2.840.10008.1.3.10"
SHORT_VR = {b"AE", b"AS", b"AT", b"CS", b"DA", b"DS", b"DT", b"FL", b"FD", b"IS", b"LO", b"LT", b"PN",
            b"SH", b"SL", b"SS", b"ST", b"TM", b"UI", b"UL", b"US"}
ITEM_HEADER = 8


def element(group, number, vr, value):
    if len(value) % 2:
        value += b"\0" if vr in (b"UI", b"OB") else b" "
    if vr in SHORT_VR:
        return struct.pack("<HH2sH", group, number, vr, len(value)) + value
    return struct.pack("<HH2sHI", group, number, vr, 0, len(value)) + value


def ul(group, number, v):
    return element(group, number, b"UL", struct.pack("<I", v))


def text(group, number, vr, s):
    return element(group, number, vr, s.encode("ascii"))


class Record:
    """The bytes of one item: `head` (next, in-use, lower) is made at write
    time, `body` (type and keys) now; both have fixed sizes."""

    HEAD = 12 + 10 + 12  # UL next, US in-use, UL lower

    def __init__(self, kind, body):
        self.body = text(0x0004, 0x1430, b"CS", kind) + body
        self.size = ITEM_HEADER + self.HEAD + len(self.body)

    def bytes(self, next_offset, lower_offset):
        head = (ul(0x0004, 0x1400, next_offset) + element(0x0004, 0x1410, b"US", struct.pack("<H", 0xFFFF)) +
                ul(0x0004, 0x1420, lower_offset))
        return struct.pack("<HHI", 0xFFFE, 0xE000, self.HEAD + len(self.body)) + head + self.body


def patient(p):
    return Record("PATIENT", text(0x0010, 0x0010, b"PN", "BIG^P%07d" % p) + text(0x0010, 0x0020, b"LO", "P%07d" % p))


def study(p, s):
    uid = ROOT_UID + "1%07d.1%03d" % (p, s)
    return Record("STUDY", text(0x0008, 0x0020, b"DA", "20200102") + text(0x0008, 0x0030, b"TM", "101112") +
                  text(0x0008, 0x0050, b"SH", "") + text(0x0020, 0x000D, b"UI", uid) +
                  text(0x0020, 0x0010, b"SH", "%04d" % s))


def series(p, s, r):
    uid = ROOT_UID + "1%07d.1%03d.1%03d" % (p, s, r)
    return Record("SERIES", text(0x0008, 0x0060, b"CS", "OT") + text(0x0020, 0x000E, b"UI", uid) +
                  text(0x0020, 0x0011, b"IS", "%04d" % (r + 1)))


def image(p, s, r, i):
    uid = ROOT_UID + "1%07d.1%03d.1%03d.1%05d" % (p, s, r, i)
    file_id = "P%07d\\S%03d\\R%03d\\I%05d" % (p, s, r, i)
    return Record("IMAGE", text(0x0004, 0x1500, b"CS", file_id) +
                  element(0x0004, 0x1510, b"UI", SC_CLASS) + text(0x0004, 0x1511, b"UI", uid) +
                  element(0x0004, 0x1512, b"UI", EXPLICIT) + text(0x0020, 0x0013, b"IS", "%05d" % (i + 1)))


def image_file(p, s, r, i):
    """The bytes of the file an image record names."""
    sop = (ROOT_UID + "1%07d.1%03d.1%03d.1%05d" % (p, s, r, i)).encode("ascii")
    meta = (element(0x0002, 0x0001, b"OB", b"\0\1") + element(0x0002, 0x0002, b"UI", SC_CLASS) +
            element(0x0002, 0x0003, b"UI", sop) + element(0x0002, 0x0010, b"UI", EXPLICIT) +
            text(0x0002, 0x0012, b"UI", ROOT_UID + "8"))
    us = lambda g, n, v: element(g, n, b"US", struct.pack("<H", v))  # noqa: E731
    data = (element(0x0008, 0x0016, b"UI", SC_CLASS) + element(0x0008, 0x0018, b"UI", sop) +
            text(0x0008, 0x0060, b"CS", "OT") + text(0x0010, 0x0010, b"PN", "BIG^P%07d" % p) +
            text(0x0010, 0x0020, b"LO", "P%07d" % p) +
            text(0x0020, 0x000D, b"UI", ROOT_UID + "1%07d.1%03d" % (p, s)) +
            text(0x0020, 0x000E, b"UI", ROOT_UID + "1%07d.1%03d.1%03d" % (p, s, r)) +
            text(0x0020, 0x0013, b"IS", "%05d" % (i + 1)) + us(0x0028, 0x0002, 1) +
            text(0x0028, 0x0004, b"CS", "MONOCHROME2") + us(0x0028, 0x0010, 8) +
            us(0x0028, 0x0011, 8) + us(0x0028, 0x0100, 16) + us(0x0028, 0x0101, 12) +
            us(0x0028, 0x0102, 11) + us(0x0028, 0x0103, 0) +
            element(0x7FE0, 0x0010, b"OW", struct.pack("<64H", *((i * 7 + k * 61) % 4096
                                                                  for k in range(64)))))
    return bytes(128) + b"DICM" + ul(0x0002, 0x0000, len(meta)) + meta + data


def write_files(out, patients, studies, series_n, images):
    folder = os.path.dirname(os.path.abspath(out))
    for p in range(patients):
        for s in range(studies):
            for r in range(series_n):
                where = os.path.join(folder, "P%07d" % p, "S%03d" % s, "R%03d" % r)
                os.makedirs(where, exist_ok=True)
                for i in range(images):
                    with open(os.path.join(where, "I%05d" % i), "wb") as f:
                        f.write(image_file(p, s, r, i))


def header(first, last):
    meta = (element(0x0002, 0x0001, b"OB", b"\0\1") + element(0x0002, 0x0002, b"UI", MEDIA_CLASS) +
            text(0x0002, 0x0003, b"UI", ROOT_UID + "9") + element(0x0002, 0x0010, b"UI", EXPLICIT) +
            text(0x0002, 0x0012, b"UI", ROOT_UID + "8"))
    out = bytes(128) + b"DICM" + ul(0x0002, 0x0000, len(meta)) + meta
    out += (text(0x0004, 0x1130, b"CS", "BIG") + ul(0x0004, 0x1200, first) + ul(0x0004, 0x1202, last) +
            element(0x0004, 0x1212, b"US", struct.pack("<H", 0)))
    return out


def sequence_header():
    return struct.pack("<HH2sHI", 0x0004, 0x1220, b"SQ", 0, 0xFFFFFFFF)


def sequence_end():
    return struct.pack("<HHI", 0xFFFE, 0xE0DD, 0)


def sizes(patients, studies, series_n, images):
    """Fixed sizes of a record of each level and of each subtree."""
    si = image(0, 0, 0, 0).size
    sr = series(0, 0, 0).size + images * si
    ss = study(0, 0).size + series_n * sr
    sp = patient(0).size + studies * ss
    return si, sr, ss, sp


def write_tree(out, patients, studies, series_n, images):
    si, sr, ss, sp = sizes(patients, studies, series_n, images)
    start = len(header(0, 0)) + len(sequence_header())
    last = start + (patients - 1) * sp
    count = 0
    with open(out, "wb") as f:
        f.write(header(start, last) + sequence_header())
        at = start
        buf = []
        for p in range(patients):
            rec = patient(p)
            nxt = at + sp if p + 1 < patients else 0
            buf.append(rec.bytes(nxt, at + rec.size if studies else 0))
            at += rec.size
            for s in range(studies):
                rec = study(p, s)
                nxt = at + ss if s + 1 < studies else 0
                buf.append(rec.bytes(nxt, at + rec.size if series_n else 0))
                at += rec.size
                for r in range(series_n):
                    rec = series(p, s, r)
                    nxt = at + sr if r + 1 < series_n else 0
                    buf.append(rec.bytes(nxt, at + rec.size if images else 0))
                    at += rec.size
                    for i in range(images):
                        rec = image(p, s, r, i)
                        buf.append(rec.bytes(at + si if i + 1 < images else 0, 0))
                        at += si
                    count += 1 + images
                    if len(buf) > 4096:
                        f.write(b"".join(buf))
                        buf = []
                count += 1
            count += 1
        f.write(b"".join(buf) + sequence_end())
    return count


def write_chain(out, depth, kind):
    start = len(header(0, 0)) + len(sequence_header())
    with open(out, "wb") as f:
        f.write(header(start, start) + sequence_header())
        rec = patient(0)
        at = start + rec.size
        f.write(rec.bytes(0, at))
        buf = []
        for n in range(depth):
            rec = Record(kind, text(0x0020, 0x0013, b"IS", "%08d" % n))
            buf.append(rec.bytes(0, at + rec.size if n + 1 < depth else 0))
            at += rec.size
            if len(buf) > 4096:
                f.write(b"".join(buf))
                buf = []
        f.write(b"".join(buf) + sequence_end())
    return depth + 1


def main():
    args = sys.argv[1:]
    if len(args) in (6, 7) and args[1] == "tree" and args[6:] in ([], ["files"]):
        n = write_tree(args[0], *(int(a) for a in args[2:6]))
        if args[6:]:
            write_files(args[0], *(int(a) for a in args[2:6]))
    elif len(args) in (3, 4) and args[1] == "chain":
        n = write_chain(args[0], int(args[2]), args[3] if len(args) == 4 else "PRIVATE")
    else:
        sys.exit(__doc__)
    print(n)


if __name__ == "__main__":
    main()
