#!/usr/bin/python3
"""Chinese, Japanese and Korean patient names read as their characters in the
study list, not as boxes.

The medium's names are UTF-8 (ISO_IR 192); the list's face (DejaVu Sans)
has none of their characters, so each must come from the installed face
fontconfig chooses for it. Every such character of the names pydicom
decodes is drawn by Pillow (FreeType, bilevel) from the face fc-match names
for it, and that exact glyph must be found in the study list's patient
rows. Skipped (77) when no installed face has one of the characters."""
import os
import subprocess
import sys

import numpy as np
import pydicom
from PIL import Image, ImageDraw, ImageFont

import scenario
from xscreen import Failure, poll

SKIPPED = 77
LIST_FACE = "DejaVu Sans"  # the face the list's font maps to
SIZES = range(8, 21)  # pixel sizes tried for the list's font
DARK, LIGHT = 64, 192  # text on a plain row, text on a highlighted row


def names(folder):
    """The patient names of the medium's files as pydicom decodes them."""
    out = set()
    for name in sorted(os.listdir(folder)):
        if name != "DICOMDIR":
            out.add(str(pydicom.dcmread(os.path.join(folder, name)).PatientName))
    return sorted(out)


def face_for(char):
    """(file, index) of the face fontconfig chooses for char, or None when no
    installed face has it."""
    code = "%x" % ord(char)
    if not subprocess.run(["fc-list", ":charset=" + code, "file"], capture_output=True,
                          text=True).stdout.strip():
        return None
    found = subprocess.run(["fc-match", "-f", "%{file}\t%{index}",
                            "%s:charset=%s" % (LIST_FACE, code)],
                           capture_output=True, text=True, check=True).stdout
    path, index = found.rsplit("\t", 1)
    return path, int(index or 0)


def glyph(char, face, size):
    """The character's ink, bilevel, cropped to its ink."""
    font = ImageFont.truetype(face[0], size, index=face[1])
    picture = Image.new("1", (3 * size, 3 * size), 0)
    draw = ImageDraw.Draw(picture)
    draw.fontmode = "1"
    draw.text((size, size), char, font=font, fill=1)
    ink = np.array(picture)
    rows, cols = np.nonzero(ink)
    return ink[rows.min():rows.max() + 1, cols.min():cols.max() + 1]


def found(ink, mask):
    """Whether mask appears in ink exactly (ink and no ink alike)."""
    h, w = mask.shape
    H, W = ink.shape
    if H < h or W < w:
        return False
    places = np.ones((H - h + 1, W - w + 1), dtype=bool)
    for y in range(h):
        for x in range(w):
            places &= ink[y:y + H - h + 1, x:x + W - w + 1] == mask[y, x]
            if not places.any():
                return False
    return True


def body(s):
    folder = os.path.join(s.media, "names")
    chars = sorted({c for name in names(folder) for c in name if ord(c) > 0x7F})
    faces = {c: face_for(c) for c in chars}
    missing = [c for c, f in faces.items() if f is None]
    if missing:
        print("SKIP: no installed face has %s" % " ".join("U+%04X" % ord(c) for c in missing))
        s.kill()
        sys.exit(SKIPPED)
    s.first_patient()
    size = []

    def all_found():
        area, _, _ = s.list.lists()
        inks = (np.all(area < DARK, axis=2), np.all(area > LIGHT, axis=2))
        if not size:
            first = chars[0]
            for px in SIZES:
                if any(found(ink, glyph(first, faces[first], px)) for ink in inks):
                    size.append(px)
                    break
            if not size:
                return False
        return all(any(found(ink, glyph(c, faces[c], size[0])) for ink in inks) for c in chars)
    try:
        poll("every character of the names drawn from its face", scenario.STEP_SECONDS,
             all_found, 0.2)
    except Failure:
        area, _, _ = s.list.lists()
        inks = (np.all(area < DARK, axis=2), np.all(area > LIGHT, axis=2))
        absent = [c for c in chars if not size or
                  not any(found(ink, glyph(c, faces[c], size[0])) for ink in inks)]
        raise Failure("not drawn as their faces draw them: %s" % " ".join(absent))
    used = sorted({os.path.basename(f[0]) for f in faces.values()})
    print("%d characters of %d names drawn as %s draws them at %d px" % (
        len(chars), len(names(folder)), ", ".join(used), size[0]))


if __name__ == "__main__":
    scenario.main("study_list_names", body, medium="names")
