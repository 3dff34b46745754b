#!/usr/bin/env python3
"""Independent reading of DICOM files for the import tests: one line per
top-level element of each file given, "index<TAB>gggg,eeee<TAB>value
offset<TAB>value length<TAB>text", where the offset is where the value starts
in the file and the length runs to the end of the element (through the
sequence delimiter of undefined-length data). Texts are the first value as
pydicom shows it."""
import sys

import pydicom
from pydicom.filereader import _read_file_meta_info, data_element_generator, read_preamble


def dump(index, path):
    ds = pydicom.dcmread(path, force=True)
    with open(path, "rb") as fp:
        read_preamble(fp, True)
        _read_file_meta_info(fp)
        ts = ds.file_meta.get("TransferSyntaxUID", "1.2.840.10008.1.2")
        implicit = ts == "1.2.840.10008.1.2"
        little = ts != "1.2.840.10008.1.2.2"
        for raw in data_element_generator(fp, implicit, little):
            end = fp.tell()
            tag = raw.tag
            text = ""
            if tag in ds and ds[tag].VR not in ("SQ", "OB", "OW", "UN", "OF"):
                v = ds[tag].value
                if isinstance(v, (list, pydicom.multival.MultiValue)):
                    v = v[0] if len(v) else ""
                text = str(v)
            tell = getattr(raw, "value_tell", None)
            if tell is None:  # sequences come parsed, without their position
                tell, end = -1, -1
            print(f"{index}\t{tag.group:04X},{tag.element:04X}\t{tell}\t{end - tell}\t{text}")


for i, p in enumerate(sys.argv[1:]):
    try:
        dump(i, p)
    except Exception:  # an unreadable file has no lines
        pass
