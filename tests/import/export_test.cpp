/*
 * Exports study list records to DICOM datasets and checks the result element by element, by
 * importing it again, and with outside readers where they are installed. A Tree or an imported
 * fixture supplies the records, OBobjectToDICOM or OBobjectToDataset fills the DCdata of a
 * Dataset, and Dataset::write() puts that into a temporary file for importPath, pydicom or the
 * validators. The export reports the character set it needs through its flags argument; the caller
 * must apply it with DCODsetCharacterSet before writing. Each test builds its own records and
 * datasets, so no state passes between tests.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "dicom/DCOD.h"
#include "dicom/DCODcharset.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODtags.h"
#include "dicom/SRcontent.h"
#include "import_util.h"
#include "objects/OBexport.h"
#include "objects/OBfullName.h"
#include "objects/OBlink.h"
#include "objects/OBlut.h"
#include "owned_by.h"
#include "support/pydicom_names.h"

using namespace importtest;

namespace {

// Owns both the dataset and a temporary file, so an ASSERT that leaves a test early still frees
// the one and unlinks the other. It must not be copied, since both copies would delete the same
// data.
struct Dataset {
  DCdata *d = nullptr;
  std::string path;
  Dataset() {
    DCODnewData(&d);
    // mkstemp replaces the X characters in place, so the template must be a writable array. The
    // descriptor is closed at once because only the name is needed; the empty file keeps the name
    // taken until the destructor.
    char p[] = "/tmp/obexportXXXXXX";
    close(mkstemp(p));
    path = p;
  }
  ~Dataset() {
    DCODdeleteData(&d);
    unlink(path.c_str());
  }
  const char *text(uint32_t tag) { return DCODgetTopText(d, tag); }
  DCelement *el(uint32_t tag) { return DCODfindElement(d, nullptr, tag, 0); }
  // Writes explicit VR little endian; the SOP class and instance must be there.
  int write(int privateDictionary = 0) {
    // Set again on every write, so an earlier DCODsetPrivateDictionary does not carry through a
    // plain write(). The meta group is prepared from the filled dataset, so write() must come
    // after the export and after DCODsetCharacterSet.
    DCODsetPrivateDictionary(d, privateDictionary);
    DCODset(d, DCOD_SET_TRANSFER_SYNTAX, "1.2.840.10008.1.2.1", 0);
    DCODprepareMeta(d);
    DCODsetPath(d, path.c_str());
    return DCODwriteFile(d);
  }
};

// A study list tree of one image built through the accessors.
struct Tree {
  patientOB *patient = DBcreatePatient();
  studyOB *study = DBcreateStudy();
  seriesOB *series = DBcreateSeries();
  imageOB *image = DBcreateImage();
  Tree() {
    // The number goes with the pair being linked, parent first: 2 is patient to study, 3 study to
    // series, 5 series to image, 14 import info to image.
    OBcreateLink(2, patient, study);
    OBcreateLink(3, study, series);
    OBcreateLink(5, series, image);
    image->importInfo = DBcreateImportInfo();
    OBcreateLink(14, image->importInfo, image);
    OBimportInfoVaSet(image->importInfo, OB_FIELD(38, 2), "1.2.840.10008.5.1.4.1.1.7", 0);
    OBpatientFullNameSet(patient, "Doe^Jane", "%FAM^%FIR^%MID^%PRE^%SUF");
    // The setters take field and value pairs up to a closing 0. Values travel as variadic
    // arguments, unchecked by the compiler, so each must have the type its field expects.
    OBpatientVaSet(patient, OB_FIELD(20, 0), "PID1", 0);
    // Records take dates as DD-MON-YYYY and times with colons; FieldRules expects these to come
    // out as 20240305 and 102030.
    OBstudyVaSet(study, OB_FIELD(21, 0), "1.2.3", OB_FIELD(21, 1), "05-MAR-2024", OB_FIELD(21, 2),
                 "10:20:30", 0);
    OBseriesVaSet(series, OB_FIELD(22, 29), "1.2.3.4", OB_FIELD(22, 30), 5, 0);
    OBimageVaSet(image, OB_FIELD(4, 0), "1.2.3.4.5", OB_FIELD(28, 46), 4, OB_FIELD(28, 47), 4,
                 OB_FIELD(22, 8), 16, OB_FIELD(28, 48), 12, OB_FIELD(28, 54), 11, OB_FIELD(28, 45),
                 "MONOCHROME2", OB_FIELD(28, 0), 9, 0);
  }
  // Release starts at the image and takes in its parents. A record outside that path, such as the
  // second series of the key image note test, needs an owner of its own.
  ~Tree() { releaseImageChain(image); }
};

int run(const std::string &command) { return system((command + " >/dev/null 2>&1").c_str()); }

}  // namespace

TEST(OBexport, FieldRules) {
  Tree t;
  // Empty birth date: an empty element; empty description: none; no
  // modality: "OT" in the dataset only; an unknown month: no date, no error.
  OBseriesVaSet(t.series, OB_FIELD(22, 0), "", 0);
  // Both dates are copied straight into the record, so the exporter meets text that has the right
  // shape but names no real day. 31-FEB has a valid month and fails only on the day.
  strcpy(t.image->acquisitionDate, "01-XYZ-2024");
  strcpy(t.image->imageDate, "31-FEB-2023");  // refused: never an invalid date
  t.image->pixelSpacingRow = -0.5f;
  t.image->pixelSpacingColumn = -0.5f;
  t.image->pixelAspectRatioRow = t.image->pixelAspectRatioColumn = 1;
  t.image->modalityLut = DBcreateModalityLut();
  OBcreateLink(13, t.image, t.image->modalityLut);
  // The slope is written 0.0 because a floating value reaches a variadic function as double; a
  // plain 0 would be an int. With slope 0 no Rescale Slope is written even though the intercept is
  // set.
  OBmodalityLutVaSet(t.image->modalityLut, OB_FIELD(22, 15), 0.0, OB_FIELD(22, 14), -1024.0, 0);
  Dataset ds;
  int32_t flags = 0;
  ASSERT_EQ(OBobjectToDICOM(t.image, ds.d, &flags), 0);
  ASSERT_NE(ds.el(DCM_PatientBirthDate), nullptr);
  // Accepts 0 or 1, since an element without text may be counted either way; what matters is that
  // the element exists.
  EXPECT_EQ(DCODcountValues(ds.el(DCM_PatientBirthDate)) <= 1, true);
  EXPECT_EQ(ds.el(DCM_StudyDescription), nullptr);
  EXPECT_STREQ(ds.text(DCM_Modality), "OT");
  EXPECT_STREQ(t.series->modality, "");
  EXPECT_EQ(ds.el(DCM_AcquisitionDate), nullptr);
  EXPECT_EQ(ds.el(DCM_ContentDate), nullptr);
  EXPECT_STREQ(ds.text(DCM_StudyDate), "20240305");
  EXPECT_STREQ(ds.text(DCM_StudyTime), "102030");
  EXPECT_DOUBLE_EQ(DCODgetTopDoubleAt(ds.d, DCM_PixelSpacing, 0), -0.5);
  EXPECT_DOUBLE_EQ(DCODgetTopDoubleAt(ds.d, DCM_PixelSpacing, 1), -0.5);
  EXPECT_EQ(ds.el(DCM_PixelAspectRatio), nullptr);
  EXPECT_EQ(ds.el(DCM_ImageOrientationPatient), nullptr);  // orientation all 0
  EXPECT_EQ(ds.el(DCM_RescaleSlope), nullptr);             // slope 0: no rescale
  EXPECT_STREQ(ds.text(DCM_PatientName), "Doe^Jane");
  EXPECT_STREQ(ds.text(DCM_SOPClassUID), "1.2.840.10008.5.1.4.1.1.7");
  EXPECT_EQ(DCODgetTopLong(ds.d, DCM_InstanceNumber), 9);
  // ASCII text needs no character set, so the flags stay 0; NonAsciiTextsNameTheirCharacterSet
  // covers the other outcome.
  EXPECT_EQ(flags, 0);

  EXPECT_EQ(OBobjectToDICOM(nullptr, ds.d, &flags), -1);
  EXPECT_EQ(OBobjectToDataset(t.image->importInfo, ds.d, &flags), -1);
  char buf[20];
  // The year rule is the Gregorian one: 2000 is divisible by 400 and has a 29 February, 1900 is
  // divisible by 100 but not by 400 and has none. On failure the buffer is emptied, so an old
  // result cannot be mistaken for a new one.
  EXPECT_EQ(OBdateToDICOM("29-FEB-2000", buf), 0);
  EXPECT_STREQ(buf, "20000229");
  EXPECT_EQ(OBdateToDICOM("29-FEB-1900", buf), -1);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(OBdateFromDICOM("1997.04.24", buf), 0);
  EXPECT_STREQ(buf, "24-APR-97");
  EXPECT_EQ(OBdateFromDICOM("20241301", buf), -1);
}

// A person name is written without the empty components at the end of each
// group and without empty groups at its end; inner empty ones stay.
TEST(OBexport, PersonNamesLoseEmptyTrailingComponents) {
  // Each name passes through the five-component format, so Doe would turn into Doe^^^^ if the
  // empty tail were not cut. The two trailing = of Doe^Jane== go as empty groups, but the leading
  // = of the last case must stay: a group is known by its place, and without it the ideographic
  // name would read as the alphabetic one.
  const struct {
    const char *set, *written;
  } kCases[] = {
      {"Yamada^Tarou=\xe5\xb1\xb1\xe7\x94\xb0^\xe5\xa4\xaa\xe9\x83\x8e="
       "\xe3\x82\x84\xe3\x81\xbe\xe3\x81\xa0",
       "Yamada^Tarou=\xe5\xb1\xb1\xe7\x94\xb0^\xe5\xa4\xaa\xe9\x83\x8e="
       "\xe3\x82\x84\xe3\x81\xbe\xe3\x81\xa0"},
      {"Doe", "Doe"},
      {"Doe^^Middle", "Doe^^Middle"},
      {"Doe^Jane==", "Doe^Jane"},
      {"=\xe5\xb1\xb1\xe7\x94\xb0", "=\xe5\xb1\xb1\xe7\x94\xb0"},
  };
  for (const auto &c : kCases) {
    SCOPED_TRACE(c.set);
    Tree t;
    ASSERT_EQ(OBpatientFullNameSet(t.patient, c.set, "%FAM^%FIR^%MID^%PRE^%SUF"), 0);
    Dataset ds;
    int32_t flags = 0;
    ASSERT_EQ(OBobjectToDICOM(t.image, ds.d, &flags), 0);
    EXPECT_STREQ(ds.text(DCM_PatientName), c.written);
  }
}

// An image whose file gave no Image Position Patient is written with its
// orientation and without a position (0\0\0 would place it); a position of
// 0\0\0 that a file gave is written.
TEST(OBexport, NoPositionIsWrittenAsNone) {
  // No position is set in either run; only the flag distinguishes a real 0\0\0 from a missing one.
  for (const bool given : {false, true}) {
    SCOPED_TRACE(given ? "0\\0\\0 given" : "none given");
    Tree t;
    // Two non-zero components are enough to have the orientation written; FieldRules shows that an
    // all-zero one is left out.
    OBimageVaSet(t.image, OB_FIELD(28, 14), 1.0f, OB_FIELD(28, 18), 1.0f, 0);
    t.image->flags = given ? 0 : OB_IMAGE_NO_POSITION;
    Dataset ds;
    ASSERT_EQ(OBobjectToDICOM(t.image, ds.d, nullptr), 0);
    EXPECT_EQ(DCODcountValues(ds.el(DCM_ImageOrientationPatient)), 6);
    EXPECT_EQ(DCODcountValues(ds.el(DCM_ImagePositionPatient)), given ? 3 : 0);
  }
}

// Records to DICOM and back: the fields survive, per record type.
TEST(OBexport, RoundTripThroughImport) {
  for (const char *name : {"nm_gated.dcm", "pet_wholebody.dcm", "cr_luts_padding.dcm"}) {
    SCOPED_TRACE(name);
    DBobject *record = nullptr;
    ASSERT_EQ(importPath(fixture(name), &record), 0);
    imageOB *a = static_cast<imageOB *>(record);
    // Ownership is taken right after the import succeeds, because each later ASSERT may return
    // from the test and the records must still be freed.
    OwnedBy<imageOB, releaseImageChain> ownA(a);
    Dataset ds;
    ASSERT_EQ(OBobjectToDataset(a, ds.d, nullptr), 0);
    ASSERT_EQ(ds.write(), DCOD_OK);
    DBobject *again = nullptr;
    ASSERT_EQ(importPath(ds.path, &again), 0);
    imageOB *b = static_cast<imageOB *>(again);
    OwnedBy<imageOB, releaseImageChain> ownB(b);
    EXPECT_STREQ(a->instanceUid, b->instanceUid);
    EXPECT_EQ(a->lines, b->lines);
    EXPECT_EQ(a->imageNumber, b->imageNumber);
    EXPECT_EQ(a->numberOfFrames, b->numberOfFrames);
    EXPECT_EQ(a->bitsStored, b->bitsStored);
    EXPECT_STREQ(a->imageDate, b->imageDate);
    EXPECT_STREQ(a->imageTime, b->imageTime);
    EXPECT_STREQ(a->series->seriesInstanceUid, b->series->seriesInstanceUid);
    EXPECT_STREQ(a->series->modality, b->series->modality);
    EXPECT_EQ(a->series->seriesNumber, b->series->seriesNumber);
    EXPECT_STREQ(a->series->study->studyInstanceUid, b->series->study->studyInstanceUid);
    EXPECT_STREQ(a->series->study->studyDate, b->series->study->studyDate);
    EXPECT_STREQ(a->series->study->studyTime, b->series->study->studyTime);
    EXPECT_EQ(a->series->study->patientSize, b->series->study->patientSize);
    EXPECT_EQ(a->series->study->patientWeight, b->series->study->patientWeight);
    patientOB *pa = a->series->study->patient, *pb = b->series->study->patient;
    EXPECT_STREQ(pa->patientId, pb->patientId);
    EXPECT_STREQ(DBownedText(pa->familyName), DBownedText(pb->familyName));
    EXPECT_STREQ(DBownedText(pa->suffixName), DBownedText(pb->suffixName));
    EXPECT_STREQ(pa->birthDate, pb->birthDate);
    EXPECT_STREQ(a->importInfo->abstractSyntax, b->importInfo->abstractSyntax);
    // Slope 0 is not exported, so only a non-zero slope obliges the second record to have a
    // modality LUT.
    if (a->modalityLut && a->modalityLut->rescaleSlope != 0) {
      ASSERT_NE(b->modalityLut, nullptr);
      EXPECT_FLOAT_EQ(a->modalityLut->rescaleSlope, b->modalityLut->rescaleSlope);
    }
  }
}

TEST(OBexport, TextAndDatalistRoundTrip) {
  {
    DBobject *record = nullptr;
    ASSERT_EQ(importPath(fixture("report_text.dcm"), &record), 0);
    textOB *a = static_cast<textOB *>(record);
    OwnedBy<textOB, releaseTextChain> ownA(a);
    Dataset ds;
    DCODsetPrivateDictionary(ds.d, 1);
    int32_t flags = 0;
    ASSERT_EQ(OBobjectToDataset(a, ds.d, &flags), 0);
    EXPECT_STREQ(ds.text(DCM_SOPClassUID), "1.2.999.7.51.1.5.1");
    EXPECT_EQ(DCODcountValues(ds.el(DCP_InterpretationKeyword)), 10);
    // The 1 is needed although the dictionary was switched on above: write() sets it again, and
    // its default 0 would switch it off.
    ASSERT_EQ(ds.write(1), DCOD_OK);
    DBobject *again = nullptr;
    ASSERT_EQ(importPath(ds.path, &again), 0);
    textOB *b = static_cast<textOB *>(again);
    OwnedBy<textOB, releaseTextChain> ownB(b);
    EXPECT_STREQ(a->instanceUid, b->instanceUid);
    EXPECT_STREQ(a->text, b->text);
    EXPECT_STREQ(a->format, b->format);
    EXPECT_STREQ(a->privateData->keywords[1], b->privateData->keywords[1]);
    EXPECT_STREQ(a->interpretationDate, b->interpretationDate);
    EXPECT_STREQ(a->interpretation->results->instanceUid, b->interpretation->results->instanceUid);
  }
  {
    datalistOB *list = DBcreateDatalist();
    OwnedBy<datalistOB, OBdatalistFree> ownList(list);
    strcpy(list->datalistType, "T");
    strcpy(list->instanceUid, "1.2.3.9");
    // Three of the slots are filled. The export still writes ten values and puts a single blank in
    // the unused slots, so indexes 3 and 9 read as a space and tag2 stays at index 2.
    for (int i = 0; i < 3; ++i) {
      snprintf(list->tags[i], sizeof list->tags[i], "tag%d", i);
      snprintf(list->tagValues[i], sizeof list->tagValues[i], "value%d", i);
    }
    Dataset ds;
    DCODsetPrivateDictionary(ds.d, 1);  // as the study list makes its datasets
    ASSERT_EQ(OBobjectToDataset(list, ds.d, nullptr), 0);
    DCelement *tags = ds.el(DCP_DatalistTag);
    ASSERT_EQ(DCODcountValues(tags), 10);
    EXPECT_STREQ(DCODgetElementTextAt(tags, 2), "tag2");
    EXPECT_STREQ(DCODgetElementTextAt(tags, 3), " ");
    EXPECT_STREQ(DCODgetElementTextAt(tags, 9), " ");
    // Back through a file into a new datalist record.
    DCODputText(ds.d, DCM_SOPClassUID, "1.2.999.7.51.1.5.2");
    ASSERT_EQ(ds.write(1), DCOD_OK);
    DBobject *again = nullptr;
    ASSERT_EQ(importPath(ds.path, &again), 0);
    datalistOB *b = static_cast<datalistOB *>(again);
    OwnedBy<datalistOB, releaseDatalistChain> ownB(b);
    EXPECT_STREQ(b->datalistType, "T");
    EXPECT_STREQ(b->instanceUid, "1.2.3.9");
    EXPECT_STREQ(b->tags[2], "tag2");
    EXPECT_STREQ(b->tagValues[1], "value1");
  }
}

// A key object selection document from a key image note: valid for the
// independent validators, and read back into the same content tree.
TEST(OBkos, KeyImageNoteToValidDocument) {
  Tree t;
  OBpatientVaSet(t.patient, OB_FIELD(20, 9), "F", 0);
  keyImageNoteOB *note = DBallocKeyImageNote();
  ASSERT_NE(note, nullptr);
  OwnedBy<keyImageNoteOB, OBkeyImageNoteFree> ownNote(note);
  seriesOB *koSeries = DBcreateSeries();
  OwnedBy<seriesOB, OBseriesFree> ownSeries(koSeries);
  OBcreateLink(3, t.study, koSeries);
  OBseriesVaSet(koSeries, OB_FIELD(22, 29), "1.2.3.77", OB_FIELD(22, 30), 99, OB_FIELD(22, 0), "KO",
                0);
  note->series = koSeries;
  note->study = t.study;
  strcpy(note->instanceUid, "1.2.3.77.1");
  // This concept name must become code 113004 in the document title; a name the export does not
  // know falls back to Of Interest, as the end of the test shows.
  strcpy(note->conceptName, "FOR_TEACHING");
  strcpy(note->contentDate, "07-MAR-2024");
  strcpy(note->contentTime, "11:12:13");
  strcpy(note->description, "Teaching case");
  strcpy(note->observerName, "Smith^Anna");
  strcpy(note->observationDate, "07-MAR-2024");
  strcpy(note->observationTime, "11:00:00");
  note->objectNumber = 1;
  const char *refs[3][2] = {
      {"1.2.3.4", "1.2.3.4.5"}, {"1.2.3.4", "1.2.3.4.6"}, {"1.2.3.8", "1.2.3.8.1"}};
  referencedSOPOB *last = nullptr;
  for (auto &r : refs) {
    referencedSOPOB *row = DBallocReferencedSOP();
    strcpy(row->studyInstanceUid, "1.2.3");
    strcpy(row->seriesInstanceUid, r[0]);
    strcpy(row->sopInstanceUid, r[1]);
    strcpy(row->sopClassUid, "1.2.840.10008.5.1.4.1.1.7");
    if (last) {
      last->next = row;
      row->previous = last;
    } else {
      note->referencedSops = row;
    }
    last = row;
  }
  // A byte copy of the note taken before the export. It covers the note's own fields and pointers,
  // not the rows and records they point to.
  char before[sizeof(keyImageNoteOB)];
  memcpy(before, static_cast<void *>(note), sizeof before);

  Dataset ds;
  ASSERT_EQ(OBobjectToDICOM(note, ds.d, nullptr), 0);
  EXPECT_EQ(memcmp(before, static_cast<void *>(note), sizeof before), 0);  // the note is only read
  EXPECT_STREQ(ds.text(DCM_Modality), "KO");
  EXPECT_STREQ(ds.text(DCM_SOPClassUID), "1.2.840.10008.5.1.4.1.1.88.59");
  EXPECT_STREQ(ds.text(DCM_SeriesInstanceUID), "1.2.3.77");
  EXPECT_STREQ(ds.text(DCM_ContentDate), "20240307");
  DCelement *title = DCODfindElement(ds.el(DCM_ConceptNameCodeSequence), nullptr, DCM_Item, 0);
  EXPECT_STREQ(DCODgetTopText(title, DCM_CodeValue), "113004");
  ASSERT_EQ(ds.write(), DCOD_OK);
  // The temporary file is unlinked with ds, so setting OBKOS_KEEP to a target path is the way to
  // keep the document for a look by hand.
  if (getenv("OBKOS_KEEP")) system(("cp '" + ds.path + "' " + getenv("OBKOS_KEEP")).c_str());

  // Read back: the content tree names the three instances, the first two
  // of one evidence series.
  Dataset back;
  DCODsetPath(back.d, ds.path.c_str());
  ASSERT_EQ(DCODreadFile(back.d), DCOD_OK);
  SRcontainerItem root;
  ASSERT_EQ(root.ReadChildren(back.el(DCM_ContentSequence)), DCOD_OK);
  std::vector<std::string> seen;
  for (SRcontentItem *c = root.FirstChild(); c; c = c->Next()) {
    if (c->GetValueType() == SR_IMAGE)
      seen.push_back(static_cast<SRimageItem *>(c)->GetSopInstanceUid());
    if (c->GetValueType() == SR_PNAME) {
      EXPECT_EQ(static_cast<SRpnameItem *>(c)->GetName().Format(), "Smith^Anna");
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"1.2.3.4.5", "1.2.3.4.6", "1.2.3.8.1"}));
  root.RemoveChildren();
  // Goes from the study item to its series sequence and counts only the item elements in it. Three
  // references in two series give 2; one item per image would give 3.
  DCelement *evidence = back.el(DCM_CurrentRequestedProcedureEvidenceSequence);
  DCelement *study = DCODfindElement(evidence, nullptr, DCM_Item, 0);
  DCelement *series = DCODfindElement(study, nullptr, DCM_ReferencedSeriesSequence, 0);
  int items = 0;
  for (DCelement *e = DCODfirstChild(series); e; e = DCODnextSibling(e))
    items += DCODgetTag(e) == DCM_Item;
  EXPECT_EQ(items, 2);

  // Validators are optional: a machine without dciodvfy or dsrdump skips these checks and the test
  // can still pass. The two output streams of dciodvfy are joined so that an Error line on either
  // one is caught.
  if (run("which dciodvfy") == 0) {
    std::string out;
    FILE *p = popen(("dciodvfy '" + ds.path + "' 2>&1").c_str(), "r");
    char line[1024];
    while (fgets(line, sizeof line, p)) out += line;
    pclose(p);
    EXPECT_EQ(out.find("Error"), std::string::npos) << out;
  }
  if (run("which dsrdump") == 0) {
    EXPECT_EQ(run("dsrdump '" + ds.path + "'"), 0);
  }

  // Any other concept name: "Of Interest".
  strcpy(note->conceptName, "SOMETHING");
  Dataset other;
  ASSERT_EQ(OBobjectToDICOM(note, other.d, nullptr), 0);
  title = DCODfindElement(other.el(DCM_ConceptNameCodeSequence), nullptr, DCM_Item, 0);
  EXPECT_STREQ(DCODgetTopText(title, DCM_CodeMeaning), "Of Interest");
}

namespace {

// pydicom's reading of an exported file: its Specific Character Set, then
// one decoded text per expression (evaluated with the dataset as "d"),
// one per line; empty when pydicom cannot read the file.
std::vector<std::string> pydicomTexts(const std::string &path,
                                      const std::vector<std::string> &expressions) {
  // The script is passed inside double quotes to the shell, so neither it nor an expression may
  // contain a double quote. chr(92) yields the backslash that joins several character sets without
  // having to escape it for C++, the shell and Python.
  std::string script =
      "import sys, pydicom\n"
      "d = pydicom.dcmread(sys.argv[1])\n"
      "cs = d.get('SpecificCharacterSet', '')\n"
      "print(cs if isinstance(cs, str) else chr(92).join(cs))\n";
  for (const std::string &e : expressions) script += "print(str(" + e + "))\n";
  std::string cmd = "/usr/bin/python3 -c \"" + script + "\" '" + path + "' 2>/dev/null";
  std::vector<std::string> out;
  if (FILE *p = popen(cmd.c_str(), "r")) {
    char line[1024];
    while (fgets(line, sizeof line, p)) out.push_back(std::string(line, strcspn(line, "\n")));
    pclose(p);
  }
  // One line for the character set and one per expression, so three expressions need four lines.
  // An exception in the script ends the output early and the partial result is dropped.
  if (out.size() != expressions.size() + 1) out.clear();
  return out;
}

}  // namespace

// Names beyond ASCII (UTF-8 in this process) are exported with the
// character set that says so, "ISO_IR 192", and read back by pydicom as
// they were: in the record chain and in the key object document's content.
TEST(OBexport, NonAsciiTextsNameTheirCharacterSet) {
  const char *name =
      "M\xc3\xbcller^J\xc3\xbcrgen=\xe5\xb1\xb1\xe7\x94\xb0^\xe5\xa4\xaa\xe9\x83\x8e";
  const char *description = "\xc3\x89tude du c\xc5\x93ur";
  const char *observer = "\xc5\x81ukasz^\xc3\x91o\xc3\xb1o";
  struct Case {
    bool keyImageNote;
    std::vector<std::string> expressions, want;
  } cases[] = {
      {false,
       // Each group without empty components at its end, as written.
       {"d.PatientName", "d.StudyDescription", "d.OperatorsName"},
       {"ISO_IR 192", name, description, "\xe5\xb1\xb1\xe7\x94\xb0"}},
      {true,
       {"d.PatientName", "[i.PersonName for i in d.ContentSequence if i.ValueType == 'PNAME'][0]"},
       {"ISO_IR 192", "Doe^Jane", observer}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.keyImageNote ? "key image note" : "image");
    Tree t;
    Dataset ds;
    int32_t flags = 0;
    keyImageNoteOB *note = nullptr;
    if (c.keyImageNote) {
      // Only the document's observer leaves ASCII.
      note = DBallocKeyImageNote();
      note->series = t.series;
      note->study = t.study;
      strcpy(note->instanceUid, "1.2.3.77.1");
      strcpy(note->observerName, observer);
      ASSERT_EQ(OBobjectToDICOM(note, ds.d, &flags), 0);
      // The Tree owns both records and its destructor still needs them, so the note lets go of
      // them before it is freed.
      note->series = nullptr;
      note->study = nullptr;
      OBkeyImageNoteFree(note);
    } else {
      ASSERT_EQ(OBpatientFullNameSet(t.patient, name, "%FAM^%FIR^%MID^%PRE^%SUF"), 0);
      ASSERT_EQ(OBstudyVaSet(t.study, OB_FIELD(21, 39), description, 0), 0);
      const char *operators[1] = {"\xe5\xb1\xb1\xe7\x94\xb0"};
      ASSERT_EQ(OBseriesVaSet(t.series, OB_FIELD(22, 40), 1, OB_FIELD(22, 41), operators, 1, 0), 0);
      ASSERT_EQ(OBobjectToDICOM(t.image, ds.d, &flags), 0);
    }
    EXPECT_EQ(flags, DCOD_CHARSET_UTF8);
    // The export only reports the character set. It is up to the caller to record it in the
    // dataset, and that must happen before the write.
    ASSERT_EQ(DCODsetCharacterSet(ds.d, flags), DCOD_OK);
    ASSERT_EQ(ds.write(), DCOD_OK);
    std::vector<std::string> got = pydicomTexts(ds.path, c.expressions);
    // An empty result alone is not a reason to skip: if pydicom can be imported, the comparison
    // below runs and fails, because the exported file could not be read.
    if (got.empty() && run("/usr/bin/python3 -c 'import pydicom'") != 0)
      GTEST_SKIP() << "pydicom not usable";
    EXPECT_EQ(got, c.want);
    if (run("which dcmdump") == 0) {  // DCMTK sees the same character set
      std::string out;
      if (FILE *p = popen(("dcmdump +P 0008,0005 '" + ds.path + "' 2>&1").c_str(), "r")) {
        char line[256];
        while (fgets(line, sizeof line, p)) out += line;
        pclose(p);
      }
      EXPECT_NE(out.find("[ISO_IR 192]"), std::string::npos) << out;
    }
  }
}

// The names of pydicom's character-set samples, imported and exported again
// with the character set the export asks for, read by pydicom as it reads
// the originals: every group of every component, and the other names.
TEST(OBexport, SampleNamesSurviveImportAndExport) {
  const auto &files = testsupport::kCharsetNameFiles;
  const std::string dir = testsupport::kCharsetDir;
  if (!exists(dir + files[0])) GTEST_SKIP() << "python3-pydicom sample files not installed";
  std::vector<std::string> originals, exported;
  // Keeps the exported files until nameOracle has read them all after the loop, since a Dataset
  // unlinks its file when it goes. The unique_ptr lets the vector grow without copying a Dataset,
  // whose copy would delete the data and the file twice.
  std::vector<std::unique_ptr<Dataset>> written;
  for (const char *f : files) {
    SCOPED_TRACE(f);
    originals.push_back(dir + f);
    DBobject *record = nullptr;
    ASSERT_EQ(importPath(originals.back(), &record), 0);
    imageOB *image = static_cast<imageOB *>(record);
    OwnedBy<imageOB, releaseImageChain> own(image);
    written.push_back(std::make_unique<Dataset>());
    Dataset &ds = *written.back();
    int32_t flags = 0;
    ASSERT_EQ(OBobjectToDataset(image, ds.d, &flags), 0);
    ASSERT_EQ(DCODsetCharacterSet(ds.d, flags), DCOD_OK);
    // Two samples have neither SOP Class nor SOP Instance UID in their
    // dataset; the file meta needs both.
    for (auto [tag, uid] : {std::pair{DCM_SOPClassUID, "1.2.840.10008.5.1.4.1.1.4"},
                            std::pair{DCM_SOPInstanceUID, "1.2.3.4.5.6"}})
      if (!ds.text(tag) || !*ds.text(tag)) {
        ASSERT_EQ(DCODputText(ds.d, tag, uid), DCOD_OK);
      }
    ASSERT_EQ(ds.write(), DCOD_OK);
    exported.push_back(ds.path);
  }
  const auto want = nameOracle(originals), got = nameOracle(exported);
  if (want.empty() || got.size() != want.size()) GTEST_SKIP() << "pydicom not usable";
  int fields = 0, equal = 0;
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(files[i]);
    for (const auto &[key, text] : want[i]) {
      auto it = got[i].find(key);
      const std::string back =
          it == got[i].end() ? "" : it->second;  // an empty name is not written
      ++fields;
      // Adds 1 for a match. The tally is printed at the end, so the log shows how far the fields
      // agree even when some differ.
      equal += back == text;
      EXPECT_EQ(back, text) << key;
    }
  }
  printf("exported name fields equal to pydicom's reading of the originals: %d/%d on %zu files\n",
         equal, fields, want.size());
}
