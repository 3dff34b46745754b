#!/usr/bin/python3
"""Writes the pseudo-colour catalogue the viewer offers out of the box.

usage: make_luts.py OUT
  OUT/lut.ini  the catalogue (section "PseudoColors": "NbLuts", "Lut.N.Name",
               "Lut.N.File")
  OUT/*.lut    one colour file per table: the entry count, then one
               "red<TAB>green<TAB>blue" line per entry (256 entries)
"""
import colorsys
import os
import sys

ENTRIES = 256


def grey(i):
    return i, i, i


def inverse_grey(i):
    return 255 - i, 255 - i, 255 - i


def hot_iron(i):
    # The DICOM standard's Hot Iron palette: red rises over the first half,
    # green over the second, blue over the last quarter.
    red = min(2 * i, 255)
    green = 0 if i < 128 else 2 * (i - 128)
    blue = 0 if i < 192 else 4 * (i - 192)
    return red, green, blue


def rainbow(i):
    # Hue from blue (low values) through cyan, green and yellow to red.
    hue = (1.0 - i / (ENTRIES - 1)) * 240.0 / 360.0
    return tuple(int(round(c * 255)) for c in colorsys.hsv_to_rgb(hue, 1.0, 1.0))


TABLES = [
    ("Grey", "grey.lut", grey),
    ("Inverse Grey", "inverse_grey.lut", inverse_grey),
    ("Hot Iron", "hot_iron.lut", hot_iron),
    ("Rainbow", "rainbow.lut", rainbow),
]


def write(path, text):
    # Written whole or not at all: a build stopped half-way leaves no torn file.
    with open(path + ".tmp", "w", newline="\n") as f:
        f.write(text)
    os.replace(path + ".tmp", path)


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    out = sys.argv[1]
    os.makedirs(out, exist_ok=True)
    ini = ["[PseudoColors]", "NbLuts=%d" % len(TABLES)]
    for n, (name, file_name, colour) in enumerate(TABLES):
        ini += ["Lut.%d.Name=%s" % (n, name), "Lut.%d.File=%s" % (n, file_name)]
        lines = [str(ENTRIES)] + ["%d\t%d\t%d" % colour(i) for i in range(ENTRIES)]
        write(os.path.join(out, file_name), "\n".join(lines) + "\n")
    write(os.path.join(out, "lut.ini"), "\r\n".join(ini) + "\r\n")


if __name__ == "__main__":
    main()
