#!/usr/bin/python3
"""pydicom's reading of a DICOMDIR's records, after the study list's
conversions: one line per PATIENT, STUDY, SERIES, IMAGE, RESULTS and
INTERPRETATION record (an INTERPRETATION also gives its text's line), in
directory order; records of other types are passed over with what is below.

usage: list_dicomdir_records.py FOLDER
Dates become "DD-MON-YY" (years 1950-2049) or "DD-MON-YYYY", times
"hh:mm:ss", missing keys empty or 0; a value that is no date or time is
empty. Texts are cut to their record slot (whole UTF-8 characters).
"""
import os
import sys
import warnings

warnings.simplefilter("ignore")

import pydicom  # noqa: E402
from pydicom.multival import MultiValue  # noqa: E402
from pydicom.valuerep import DA, TM  # noqa: E402

MONTHS = ["JAN", "FEB", "MAR", "APR", "MAY", "JUN", "JUL", "AUG", "SEP", "OCT", "NOV", "DEC"]


def fit(text, width):
    data = text.encode("utf-8")
    if len(data) <= width:
        return text
    data = data[:width]
    while True:
        try:
            return data.decode("utf-8")
        except UnicodeDecodeError:
            data = data[:-1]


def value(r, key, default=""):
    v = r.get(key, default) if isinstance(key, str) else (r[key].value if key in r else default)
    if v is None:
        return default
    if isinstance(v, MultiValue):
        v = v[0] if len(v) else default
    return v


def text(r, key, width=64):
    return fit(str(value(r, key)), width)


def number(r, key, clamp=False):
    v = value(r, key, 0)
    try:
        n = int(v)
    except (TypeError, ValueError):
        return 0
    return max(n, 0) if clamp else n


def date(r, key):
    raw = str(value(r, key))
    try:
        d = DA(raw) if raw else None
    except (ValueError, TypeError):
        return ""
    if d is None:
        return ""
    year = "%02d" % (d.year % 100) if 1950 <= d.year <= 2049 else "%04d" % d.year
    return "%02d-%s-%s" % (d.day, MONTHS[d.month - 1], year)


def time(r, key):
    raw = str(value(r, key))
    try:
        t = TM(raw) if raw else None
    except (ValueError, TypeError):
        # pydicom 2.3 refuses the retired ACR-NEMA form "hh:mm:ss.frac",
        # which the study list reads as the import does.
        try:
            t = TM(raw.replace(":", "")) if len(raw) >= 5 and raw[2] == ":" and raw[5:6] in (":", "") else None
        except (ValueError, TypeError):
            return ""
    if t is None:
        return ""
    return "%02d:%02d:%02d" % (t.hour, t.minute, t.second)


def sex(r):
    """The record keeps "M", "F", or "O" for any other value."""
    s = str(value(r, "PatientSex"))
    return s if s in ("", "M", "F") else "O"


def name_parts(r):
    groups = str(value(r, "PatientName")).split("=")[:3]
    comps = [g.split("^", 4) + [""] * 5 for g in groups]
    parts = []
    for k in range(5):
        part = "=".join(c[k] for c in comps) if len(comps) > 1 else comps[0][k]
        parts.append("" if part in ("=", "==") else fit(part, 64))
    return parts


def reach(folder, file_id):
    """The file a referenced file ID names, found as the medium's reader does."""
    parts = [str(file_id)] if not isinstance(file_id, MultiValue) else [str(p) for p in file_id]
    if not parts or any(p in ("", ".", "..") for p in parts):
        return ""
    path = folder
    for c in parts:
        try:
            names = os.listdir(path)
        except OSError:
            names = []
        found = c if c in names else None
        for n in names if found is None else []:
            bare = n[:-2] if n.endswith(";1") else n
            bare = bare[:-1] if bare.endswith(".") else bare
            if n.lower() == c.lower() or bare.lower() == c.lower():
                found = n
                break
        path = os.path.join(path, found if found is not None else c)
    return path


def syntax(r):
    return [text(r, "ReferencedSOPClassUIDInFile"), text(r, "ReferencedTransferSyntaxUIDInFile")]


def walk(records, folder, keys, out):
    for r in records:
        kind = r.DirectoryRecordType.strip()
        if kind == "PATIENT":
            pid = str(value(r, "PatientID")).encode("utf-8")[:32].decode("utf-8", "ignore")
            key = pid + "."
            anonymous = not pid and not str(value(r, "PatientName"))
            ordinal = keys.count(key) if anonymous else -1
            keys.append(key)
            out.append(["PATIENT"] + name_parts(r) + [pid, date(r, "PatientBirthDate"), sex(r),
                                                      key, str(ordinal)])
        elif kind == "STUDY":
            uid = text(r, "StudyInstanceUID")
            out.append(["STUDY", date(r, "StudyDate"), time(r, "StudyTime"), text(r, "StudyDescription"), uid, uid,
                        text(r, "StudyID", 16), text(r, "AccessionNumber")])
        elif kind == "SERIES":
            physician = text(r, "PerformingPhysicianName")
            out.append(["SERIES", date(r, "SeriesDate"), time(r, "SeriesTime"), text(r, "SeriesInstanceUID"),
                        text(r, "InstitutionAddress", 96), text(r, "InstitutionName"), text(r, "Modality", 32),
                        str(number(r, "SeriesNumber")), text(r, "SeriesDescription"), "1" if physician else "0",
                        physician])
        elif kind == "IMAGE":
            out.append(["IMAGE", str(number(r, "Columns", True)), str(number(r, "Rows", True)),
                        str(number(r, "InstanceNumber", True)), str(number(r, "NumberOfFrames", True)),
                        text(r, "ReferencedSOPInstanceUIDInFile"), "EXTERN"] + syntax(r) +
                       [reach(folder, r.get("ReferencedFileID", ""))])
        elif kind == "RESULTS":
            out.append(["RESULTS", text(r, 0x40091005), text(r, "ResultsID", 32), text(r, "ResultsIDIssuer")])
        elif kind == "INTERPRETATION":
            status = text(r, "InterpretationStatusID", 16)
            out.append(["INTERPRETATION", text(r, "ReferencedSOPInstanceUIDInFile"), text(r, "InterpretationID", 32),
                        text(r, "InterpretationIDIssuer"), text(r, "InterpretationTypeID", 16), status or "CREATED",
                        date(r, "InterpretationRecordedDate"), time(r, "InterpretationRecordedTime"),
                        date(r, "InterpretationTranscriptionDate"), time(r, "InterpretationTranscriptionTime")])
            when = {"RECORDED": "Recorded", "TRANSCRIBED": "Transcription"}.get(status.upper())
            moment = [date(r, "Interpretation%sDate" % when), time(r, "Interpretation%sTime" % when)] if when \
                else ["", ""]
            out.append(["TEXT", text(r, 0x40091010, 254), text(r, 0x40091030), text(r, "InterpretationTypeID", 16),
                        status, text(r, 0x40091040), "EXTERN"] + moment + syntax(r) +
                       [reach(folder, r.get("ReferencedFileID", ""))])
        else:
            continue
        walk(r.children, folder, keys, out)


def main():
    folder = sys.argv[1]
    ds = pydicom.dcmread(os.path.join(folder, "DICOMDIR") if os.path.exists(os.path.join(folder, "DICOMDIR"))
                         else os.path.join(folder, "dicomdir"))
    out = []
    walk(ds.patient_records, folder, [], out)
    for line in out:
        print("|".join(line))


if __name__ == "__main__":
    main()
