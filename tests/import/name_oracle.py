#!/usr/bin/env python3
"""pydicom's decoding of the person names that the import stores, one line
per field of each file given: "index<TAB>key<TAB>text". The Patient's Name
is the first one in a depth-first walk (inside a sequence item it is read
under the item's own Specific Character Set); its key is "name G C" for
group G (0 alphabetic, 1 ideographic, 2 phonetic) and component C (0 family
.. 4 suffix, the suffix taking the rest). Other person names are the
top-level ones, keyed "gggg,eeee", with their first value."""
import sys

import pydicom

OTHERS = (0x00080090, 0x00081050, 0x00081060, 0x00081070, 0x00321032)


def dump(index, path):
    ds = pydicom.dcmread(path)
    name = next((e for e in ds.iterall() if e.tag == 0x00100010), None)
    if name is not None and name.value is not None:
        groups = list(name.value.components) + [""] * 3
        for g in range(3):
            parts = groups[g].split("^")
            parts = parts[:4] + ["^".join(parts[4:])] + [""] * 5
            for c in range(5):
                print(f"{index}\tname {g} {c}\t{parts[c]}")
    for tag in OTHERS:
        if tag in ds:
            v = ds[tag].value
            if isinstance(v, pydicom.multival.MultiValue):
                v = v[0] if len(v) else ""
            print(f"{index}\t{tag >> 16:04x},{tag & 0xFFFF:04x}\t{'' if v is None else v}")


for i, p in enumerate(sys.argv[1:]):
    dump(i, p)
