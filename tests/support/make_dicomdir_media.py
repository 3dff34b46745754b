#!/usr/bin/python3
"""Makes the DICOMDIR media of the study-list tests in an output folder.

usage: make_dicomdir_media.py OUT REPORT [EXTRA]
  OUT     folder to fill (made; must not hold media yet)
  REPORT  a DICOM report file of this system, referenced by INTERPRETATION records
  EXTRA   optional folder of further image files to index (copied as they are)

Media (each a folder holding "DICOMDIR"):
  main      dcmmkdir over pydicom's sample files, the EXTRA files and generated
            files; then, added with pydicom: RESULTS and INTERPRETATION records,
            two anonymous patients, two PATIENT records sharing a key and
            records with malformed dates, times and numbers
  many      1,100 studies (11 patients of 100), indexed by dcmmkdir
  empty     a DICOMDIR without records
  readonly  a copy of main, files 0444 and folders 0555
  lower     a copy of main with every name lower-cased and ";1" after file names
Prints nothing; exits non-zero on failure.
"""
import copy
import io
import os
import shutil
import stat
import subprocess
import sys
import warnings

warnings.simplefilter("ignore")

import pydicom  # noqa: E402
import pydicom.data  # noqa: E402
from pydicom.dataset import Dataset, FileMetaDataset  # noqa: E402
from pydicom.sequence import Sequence  # noqa: E402
from pydicom.uid import ExplicitVRLittleEndian, generate_uid  # noqa: E402

SAMPLES = os.path.join(os.path.dirname(pydicom.data.__file__), "test_files")
# Explicit little endian samples that dcmmkdir's general-purpose profile takes.
SAMPLE_FILES = ["CT_small.dcm", "MR_small.dcm", "rtplan.dcm", "rtstruct.dcm", "test-SR.dcm",
                "SC_rgb_small_odd.dcm", "waveform_ecg.dcm", "liver_1frame.dcm"]
SC_CLASS = "1.2.840.10008.5.1.4.1.1.7"
ROOT = "1.2.826.0.1.3680043.10.511.48."
# UID components of the added patients.
UID_OF = {"A1": "21", "A2": "22", "K1": "31", "K2": "32", "M1": "41"}


def image(path, patient_id, name, study_uid, series_uid, sop_uid, number, **extra):
    """A small 8x8 secondary capture file written by pydicom."""
    meta = FileMetaDataset()
    meta.MediaStorageSOPClassUID = SC_CLASS
    meta.MediaStorageSOPInstanceUID = sop_uid
    meta.TransferSyntaxUID = ExplicitVRLittleEndian
    ds = Dataset()
    ds.file_meta = meta
    ds.is_little_endian = True
    ds.is_implicit_VR = False
    ds.SOPClassUID = SC_CLASS
    ds.SOPInstanceUID = sop_uid
    ds.PatientName = name
    ds.PatientID = patient_id
    ds.StudyInstanceUID = study_uid
    ds.SeriesInstanceUID = series_uid
    ds.StudyDate = "20200102"
    ds.StudyTime = "101112"
    ds.StudyID = "1"
    ds.AccessionNumber = ""
    ds.Modality = "OT"
    ds.SeriesNumber = 1
    ds.InstanceNumber = number
    ds.ConversionType = "WSD"
    ds.SamplesPerPixel = 1
    ds.PhotometricInterpretation = "MONOCHROME2"
    ds.Rows = 8
    ds.Columns = 8
    ds.BitsAllocated = 8
    ds.BitsStored = 8
    ds.HighBit = 7
    ds.PixelRepresentation = 0
    ds.PixelData = bytes((i * 7 + number) & 0xFF for i in range(64))
    for key, value in extra.items():
        setattr(ds, key, value)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    ds.save_as(path, write_like_original=False)


def run(args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


# ---- writing a DICOMDIR with its offsets ------------------------------------------

class Node:
    def __init__(self, ds, children=None):
        self.ds = ds
        self.children = children or []


def tree_of(records):
    return [Node(r, tree_of(r.children)) for r in records]


def flatten(nodes, out):
    for n in nodes:
        out.append(n)
        flatten(n.children, out)
    return out


def item_offsets(fileds):
    """File offsets of the items of the record sequence, in order."""
    buffer = io.BytesIO()
    fileds.save_as(buffer, write_like_original=False)
    buffer.seek(0)
    back = pydicom.dcmread(buffer)
    return [item.seq_item_tell for item in back.DirectoryRecordSequence]


def write_dicomdir(fileds, roots, path):
    """Writes fileds with the record tree roots, every offset computed."""
    order = flatten(roots, [])
    for n in order:
        n.ds.OffsetOfTheNextDirectoryRecord = 0
        n.ds.OffsetOfReferencedLowerLevelDirectoryEntity = 0
    fileds.OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity = 0
    fileds.OffsetOfTheLastDirectoryRecordOfTheRootDirectoryEntity = 0
    fileds.DirectoryRecordSequence = Sequence([n.ds for n in order])
    offsets = item_offsets(fileds)
    at = {id(n): offsets[i] for i, n in enumerate(order)}

    def link(nodes):
        for i, n in enumerate(nodes):
            n.ds.OffsetOfTheNextDirectoryRecord = at[id(nodes[i + 1])] if i + 1 < len(nodes) else 0
            n.ds.OffsetOfReferencedLowerLevelDirectoryEntity = at[id(n.children[0])] if n.children else 0
            link(n.children)

    link(roots)
    fileds.OffsetOfTheFirstDirectoryRecordOfTheRootDirectoryEntity = at[id(roots[0])] if roots else 0
    fileds.OffsetOfTheLastDirectoryRecordOfTheRootDirectoryEntity = at[id(roots[-1])] if roots else 0
    fileds.DirectoryRecordSequence = Sequence([n.ds for n in order])
    if item_offsets(fileds) != offsets:
        raise RuntimeError("record offsets moved")
    fileds.save_as(path, write_like_original=False)


def record(kind, **values):
    ds = Dataset()
    ds.OffsetOfTheNextDirectoryRecord = 0
    ds.RecordInUseFlag = 0xFFFF
    ds.OffsetOfReferencedLowerLevelDirectoryEntity = 0
    ds.DirectoryRecordType = kind
    for key, value in values.items():
        if key.startswith("x"):  # private keys of this system: (4009,xxxx)
            ds.add_new(0x40090000 | int(key[1:], 16), "LO", value)
        else:
            setattr(ds, key, value)
    return ds


def image_record(file_id, sop_uid, number, **values):
    return record("IMAGE", ReferencedFileID=file_id, ReferencedSOPClassUIDInFile=SC_CLASS,
                  ReferencedSOPInstanceUIDInFile=sop_uid,
                  ReferencedTransferSyntaxUIDInFile=ExplicitVRLittleEndian, InstanceNumber=number, **values)


def patient_chain(medium, tag, patient_values, study_values=None, series_values=None, image_values=None,
                  files=1):
    """A PATIENT record with one study, one series and `files` generated images."""
    uid = ROOT + UID_OF[tag]
    study_uid, series_uid = uid + ".1", uid + ".1.1"
    images = []
    for n in range(1, files + 1):
        sop = series_uid + "." + str(n)
        file_id = ["ADDED", tag, "I" + str(n)]
        image(os.path.join(medium, *file_id), patient_values.get("PatientID", ""),
              patient_values.get("PatientName", ""), study_uid, series_uid, sop, n)
        images.append(Node(image_record(file_id, sop, n, **(image_values or {}))))
    series = Node(record("SERIES", **dict(dict(Modality="OT", SeriesInstanceUID=series_uid, SeriesNumber=1),
                                          **(series_values or {}))), images)
    study = Node(record("STUDY", **dict(dict(StudyDate="20200102", StudyTime="101112", StudyDescription="",
                                             StudyInstanceUID=study_uid, StudyID="1", AccessionNumber=""),
                                        **(study_values or {}))), [series])
    return Node(record("PATIENT", **patient_values), [study])


def results_chain(report_id, uid, interpretations):
    """A RESULTS record with INTERPRETATION records (file ID, values)."""
    children = []
    for file_id, values in interpretations:
        children.append(Node(record("INTERPRETATION", ReferencedFileID=file_id,
                                    ReferencedSOPClassUIDInFile="1.2.840.10008.5.1.4.1.1.88.11",
                                    ReferencedSOPInstanceUIDInFile=values.pop("uid"),
                                    ReferencedTransferSyntaxUIDInFile=ExplicitVRLittleEndian, **values)))
    return Node(record("RESULTS", x1005=uid, ResultsID=report_id, ResultsIDIssuer="QY"), children)


# ---- the media ----------------------------------------------------------------------

def make_main(out, report, extra):
    medium = os.path.join(out, "main")
    os.makedirs(os.path.join(medium, "SAMPLES"))
    for i, name in enumerate(SAMPLE_FILES):
        shutil.copy(os.path.join(SAMPLES, name), os.path.join(medium, "SAMPLES", "S%02d" % i))
    if extra:
        shutil.copytree(extra, os.path.join(medium, "CHARSET"))
    gen = os.path.join(medium, "GEN")
    # Keys of every kind with values, two series of one study, multi-frame.
    image(os.path.join(gen, "F1"), "FULL1", "Full^Values^Middle^Dr^Jr", ROOT + "9.1", ROOT + "9.1.1",
          ROOT + "9.1.1.1", 3, StudyDescription="Chest survey", AccessionNumber="ACC-0042",
          SeriesDescription="Axial 5mm", InstitutionName="General Hospital",
          InstitutionAddress="1 Main Street, Springfield", PerformingPhysicianName="House^Gregory",
          PatientBirthDate="19450508", PatientSex="F", SeriesDate="20200103", SeriesTime="0930",
          StudyTime="101112.123456", NumberOfFrames=1)
    image(os.path.join(gen, "F2"), "FULL1", "Full^Values^Middle^Dr^Jr", ROOT + "9.1", ROOT + "9.1.2",
          ROOT + "9.1.2.1", 1, SeriesNumber=2, SeriesDescription="Coronal", SeriesDate="19991231",
          SeriesTime="23")
    image(os.path.join(gen, "F3"), "OLD1", "Old^Times", ROOT + "9.2", ROOT + "9.2.1", ROOT + "9.2.1.1", 1,
          StudyDate="19491231", PatientBirthDate="18991231")
    run(["dcmmkdir", "-q", "+I", "+r", "SAMPLES", "GEN"] + (["CHARSET"] if extra else []), medium)

    path = os.path.join(medium, "DICOMDIR")
    fileds = pydicom.dcmread(path)
    roots = tree_of(fileds.patient_records)
    fileds.patient_records = None
    del fileds.DirectoryRecordSequence

    shutil.copy(report, os.path.join(medium, "REPORT1"))
    shutil.copy(report, os.path.join(medium, "REPORT2"))
    shutil.copy(report, os.path.join(medium, "REPORT3"))
    # Texts under the first generated study: recorded (lower case), transcribed, created.
    full = next(n for n in roots if n.ds.get("PatientID") == "FULL1")
    full.children[0].children.append(results_chain("R1", ROOT + "9.1.7", [
        (["REPORT1"], dict(uid=ROOT + "9.1.7.1", InterpretationID="I1", InterpretationIDIssuer="QY",
                           InterpretationTypeID="REPORT", InterpretationStatusID="recorded",
                           InterpretationRecordedDate="20200104", InterpretationRecordedTime="080910",
                           InterpretationTranscriptionDate="20200105", InterpretationTranscriptionTime="1112",
                           x1010="First report", x1030="RTF", x1040=ROOT + "9.1.7.1.9")),
        (["REPORT2"], dict(uid=ROOT + "9.1.7.2", InterpretationID="I2", InterpretationIDIssuer="QY",
                           InterpretationTypeID="REPORT", InterpretationStatusID="TRANSCRIBED",
                           InterpretationRecordedDate="20200106", InterpretationRecordedTime="0607",
                           InterpretationTranscriptionDate="20200107", InterpretationTranscriptionTime="070809",
                           x1010="Second report", x1030="TXT", x1040=ROOT + "9.1.7.2.9")),
    ]))
    full.children[0].children.append(results_chain("R2", ROOT + "9.1.8", [
        (["REPORT3"], dict(uid=ROOT + "9.1.8.1", InterpretationID="I3", InterpretationIDIssuer="",
                           InterpretationTypeID="AUDIO", InterpretationStatusID="CREATED",
                           InterpretationRecordedDate="20200108", InterpretationRecordedTime="0809",
                           x1010="", x1030="WAVE", x1040=ROOT + "9.1.8.1.9")),
    ]))
    # Two anonymous patients (neither ID nor name), two records sharing a key.
    roots.append(patient_chain(medium, "A1", {}))
    roots.append(patient_chain(medium, "A2", {}, files=2))
    roots.append(patient_chain(
        medium, "K1", {"PatientID": "SHARED", "PatientName": "Twice^Listed"},
        series_values={"InstitutionName": "St. Elsewhere", "SeriesDescription": "Sagittal T2",
                       "InstitutionAddress": "Ward " + "9" * 120 + ", Boston",
                       "PerformingPhysicianName": "Westphall^Donald", "SeriesDate": "20200102",
                       "SeriesTime": "1011"}))
    roots.append(patient_chain(medium, "K2", {"PatientID": "SHARED", "PatientName": "Twice^Listed"},
                               study_values={"StudyDescription": "second record"}))
    # Malformed values: dates and times that are no dates and times,
    # negative and missing numbers, an unreachable file.
    roots.append(patient_chain(
        medium, "M1", {"PatientID": "MALFORMED", "PatientName": "Bad^Values", "PatientBirthDate": "19990231",
                       "PatientSex": "X"},
        study_values={"StudyDate": "20201301", "StudyTime": "2561"},
        series_values={"SeriesDate": "abcdefgh", "SeriesTime": "1a30", "SeriesNumber": -3},
        image_values={"NumberOfFrames": -2, "Rows": 0, "Columns": 512}))
    bad = roots[-1].children[0]
    bad.children.append(Node(record("SERIES", Modality="", SeriesInstanceUID=ROOT + "41.1.2", SeriesDate="2020011",
                                    SeriesTime="246000"),
                             [Node(record("IMAGE", ReferencedFileID=["..", "OUTSIDE"],
                                          ReferencedSOPInstanceUIDInFile=ROOT + "41.1.2.1", InstanceNumber=-5))]))
    bad.children[0].children[0].ds.InstanceNumber = -7
    roots[-1].children.append(Node(record("STUDY", StudyDate="2020.02.03", StudyTime="10:20:30",
                                          StudyInstanceUID=ROOT + "41.2", StudyID="", AccessionNumber="")))
    write_dicomdir(fileds, roots, path)
    return medium


def make_many(out):
    medium = os.path.join(out, "many")
    for p in range(11):
        for s in range(100):
            tag = "%d.%d" % (p, s)
            image(os.path.join(medium, "P%02d" % p, "S%03d" % s), "MANY%02d" % p, "Many^Patient%02d" % p,
                  ROOT + "7." + tag, ROOT + "7." + tag + ".1", ROOT + "7." + tag + ".1.1", 1,
                  StudyDate="2019%02d%02d" % (s % 12 + 1, s % 28 + 1))
    run(["dcmmkdir", "-q", "+r"] + ["P%02d" % p for p in range(11)], medium)


def make_empty(out, main):
    medium = os.path.join(out, "empty")
    os.makedirs(medium)
    fileds = pydicom.dcmread(os.path.join(main, "DICOMDIR"))
    fileds.patient_records = None
    del fileds.DirectoryRecordSequence
    write_dicomdir(fileds, [], os.path.join(medium, "DICOMDIR"))


def make_readonly(out, main):
    medium = os.path.join(out, "readonly")
    shutil.copytree(main, medium)
    for folder, dirs, files in os.walk(medium, topdown=False):
        for f in files:
            os.chmod(os.path.join(folder, f), stat.S_IRUSR | stat.S_IRGRP | stat.S_IROTH)
        os.chmod(folder, stat.S_IRUSR | stat.S_IXUSR | stat.S_IRGRP | stat.S_IXGRP | stat.S_IROTH | stat.S_IXOTH)


def copy_lower(src, dst):
    os.makedirs(dst)
    for name in os.listdir(src):
        lower = name.lower()
        if os.path.isdir(os.path.join(src, name)):
            copy_lower(os.path.join(src, name), os.path.join(dst, lower))
        else:
            shutil.copy(os.path.join(src, name), os.path.join(dst, lower if lower == "dicomdir" else lower + ";1"))


def main():
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    out, report = sys.argv[1], sys.argv[2]
    extra = sys.argv[3] if len(sys.argv) > 3 else None
    os.makedirs(out, exist_ok=True)
    main_medium = make_main(out, report, extra)
    make_many(out)
    make_empty(out, main_medium)
    copy_lower(main_medium, os.path.join(out, "lower"))
    make_readonly(out, main_medium)


if __name__ == "__main__":
    main()
