#!/usr/bin/python3
"""Compares DICOM files rewritten by the project's writer with their
originals through pydicom, element by element.

Usage: rewrite_oracle.py LIST
Each line of LIST: ORIGINAL REWRITTEN MODE [untrailed], MODE "same" (written
in the original's transfer syntax, fragments copied) or "native" (explicit VR
little endian, compressed frames decoded); "untrailed" when the project's
reader did not hold the elements after Pixel Data, whose loss is then no
difference. Prints one line per difference, "name: what", and nothing when
the files agree.

Where dciodvfy (dicom3tools) is installed, each rewrite must give no error
line that its original does not give, and must not stop it where the
original did not.

Differences that are no loss: trailing spaces of each text value (the reader
trims them, the standard calls them padding), the pad byte after an odd-length
value, the meta group length that the writer computes, and, for decoded
frames, the colour labels that now say what the codec delivered (YBR
converted to RGB is compared after pydicom's own conversion).
"""
import os
import shutil
import subprocess
import sys
import warnings
from concurrent.futures import ThreadPoolExecutor

warnings.simplefilter("ignore")

import pydicom
from pydicom.encaps import generate_pixel_data_fragment
from pydicom.filebase import DicomBytesIO
from pydicom.multival import MultiValue
from pydicom.pixel_data_handlers.util import convert_color_space

TRAILING_PADDING = 0xFFFCFFFC
YBR = ("YBR_FULL", "YBR_FULL_422", "YBR_PARTIAL_422")

# Attributes that a decoded rewrite changes on purpose.
RELABELLED = {0x00280004, 0x00280006}


def fragments(value):
    # The basic offset table, and the bytes of every fragment joined: frames
    # cut into several fragments compare equal to the same frames written
    # as one.
    fp = DicomBytesIO(value)
    fp.is_little_endian = True
    table = next(generate_pixel_data_fragment(fp))
    return table, b"".join(generate_pixel_data_fragment(fp))


def decoded(ds):
    try:
        ds.decompress() if ds.file_meta.TransferSyntaxUID.is_compressed else None
        return ds.pixel_array
    except Exception as exc:  # no decoder for it here
        return exc


def same_value(x, y):
    if x == y:
        return True
    if isinstance(x, str) and isinstance(y, str):
        return x.rstrip(" ") == y.rstrip(" ")
    if isinstance(x, MultiValue) and isinstance(y, MultiValue) and len(x) == len(y):
        return all(same_value(p, q) for p, q in zip(x, y))
    if isinstance(x, bytes) and isinstance(y, bytes):
        return len(x) % 2 == 1 and y == x + b"\0"
    return False


def compare(a, b, where, out, mode, top, untrailed=False):
    # Group lengths outside the meta group are retired: the writer keeps
    # those it read and adds none. The meta group's own length is computed.
    keys_a = [t for t in a.keys() if t != 0x00020000]
    keys_b = [t for t in b.keys() if t != 0x00020000]
    if top and untrailed:
        keys_a = [t for t in keys_a if t != TRAILING_PADDING]
    if keys_a != keys_b:
        out.append(f"{where}tags {[str(t) for t in keys_a if t not in keys_b]} lost, "
                   f"{[str(t) for t in keys_b if t not in keys_a]} added")
    for tag in keys_a:
        if tag not in b:
            continue
        x, y = a[tag], b[tag]
        if tag == 0x00020010 or tag.element == 0:
            continue  # the syntax is the one asked for; lengths follow the encoding
        if top and tag == 0x7FE00010:
            continue  # pixel data: compared below
        if mode == "native" and top and tag in RELABELLED:
            continue
        if x.VR != y.VR and not (x.VR in ("OB or OW", "US or SS") or y.VR in ("OB or OW", "US or SS")):
            out.append(f"{where}{tag} VR {x.VR} became {y.VR}")
        if x.VR == "SQ":
            if len(x.value) != len(y.value):
                out.append(f"{where}{tag} {len(x.value)} items became {len(y.value)}")
            for i, (p, q) in enumerate(zip(x.value, y.value)):
                compare(p, q, f"{where}{tag}[{i}].", out, mode, False)
        elif not same_value(x.value, y.value):
            out.append(f"{where}{tag} value {x.value!r:.60} became {y.value!r:.60}")


def check(original, rewritten, mode, flag=""):
    out = []
    a = pydicom.dcmread(original, force=True)
    b = pydicom.dcmread(rewritten, force=True)
    compare(a.file_meta, b.file_meta, "meta ", out, mode, False)
    compare(a, b, "", out, mode, True, flag == "untrailed")
    if "PixelData" in a:
        if "PixelData" not in b:
            out.append("pixel data lost")
        elif mode == "same":
            pa, pb = a.PixelData, b.PixelData
            if a.file_meta.TransferSyntaxUID.is_compressed:
                (ta, pa), (tb, pb) = fragments(pa), fragments(pb)
                if ta != tb:
                    out.append(f"offset table {ta.hex()} became {tb.hex()}")
            if pa != pb:
                out.append(f"pixel bytes differ ({len(pa)} and {len(pb)} bytes)")
        else:
            if b.PixelData[: len(a.PixelData)] != a.PixelData and not a.file_meta.TransferSyntaxUID.is_compressed \
               and a.file_meta.TransferSyntaxUID.is_little_endian:
                out.append(f"pixel bytes differ ({len(a.PixelData)} and {len(b.PixelData)} bytes)")
            x, y = decoded(a), decoded(b)
            before, after = a.get("PhotometricInterpretation"), b.get("PhotometricInterpretation")
            if not isinstance(x, Exception) and before in YBR and after == "RGB":
                x = convert_color_space(x, before, "RGB")
            if isinstance(x, Exception) or isinstance(y, Exception):
                if not isinstance(x, Exception):
                    out.append(f"rewrite not decodable: {y}")
            elif x.shape != y.shape or (x != y).any():
                out.append(f"decoded pixels differ ({x.shape} and {y.shape})")
    return out


def verify(path):
    """dciodvfy's error lines for path, and whether it ran to its end."""
    run = subprocess.run(["dciodvfy", path], capture_output=True, text=True, errors="replace")
    errors = {l for l in (run.stdout + run.stderr).splitlines() if l.startswith("Error")}
    return errors, run.returncode >= 0 and run.returncode < 128 and "Assertion" not in run.stderr


def main():
    rows = [l.split() for l in open(sys.argv[1]) if len(l.split()) in (3, 4)]
    verdicts = {}
    if shutil.which("dciodvfy"):
        paths = sorted({r[0] for r in rows} | {r[1] for r in rows})
        with ThreadPoolExecutor(max_workers=min(4, os.cpu_count() or 1)) as pool:
            verdicts = dict(zip(paths, pool.map(verify, paths)))
    for parts in rows:
        name = parts[0].rsplit("/", 1)[-1] + " " + parts[2]
        try:
            problems = check(*parts)
        except Exception as exc:
            problems = [f"pydicom failed: {exc}"]
        if verdicts:
            (before, ran_before), (after, ran_after) = verdicts[parts[0]], verdicts[parts[1]]
            problems += [f"dciodvfy: new {e}" for e in sorted(after - before)]
            if ran_before and not ran_after:
                problems.append("dciodvfy stops on the rewrite")
        for p in problems:
            print(f"{name}: {p}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
