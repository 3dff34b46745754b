/*
 * Checks that importing a DICOM text object or datalist fills the expected records, and that the
 * document inside a file can be extracted again. The fixtures go through importPath, and the
 * resulting record is checked together with its study and patient before the chain is released.
 * Extraction copies from a source path into a temporary file, judged by its return code and mostly
 * by reading the bytes back. The failure cases write their own inputs: an overlong declared
 * length, a plain text file and a DICOM file cut off after its mark.
 */
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "Ob_db/Db/DBalloc.h"
#include "base/BAstream.h"
#include "dicom/DCOD.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODtags.h"
#include "import_util.h"
#include "owned_by.h"

using namespace importtest;

namespace {


// The study and patient pointers are read before anything is freed, because each is stored in a
// record that is about to go. Either may be null.
void releaseText(textOB *text) {
  studyOB *study = static_cast<studyOB *>(text->parent);
  patientOB *patient = study ? study->patient : nullptr;
  OBtextFree(text);
  if (study) OBstudyFree(study);
  if (patient) OBpatientFree(patient);
}

// A file that cannot be opened gives the same empty string as an empty file.
std::string readAll(const std::string &path) {
  FILE *f = fopen(path.c_str(), "rb");
  std::string s;
  char buf[4096];
  size_t n;
  while (f && (n = fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, n);
  if (f) fclose(f);
  return s;
}

// Owns one temporary file for a scope. Pass it by reference: a copy would unlink the same path
// when it is destroyed.
struct TempPath {
  std::string path;
  TempPath() {
    // A writable array, since mkstemp replaces the X's in place; it also creates the file, so the
    // path exists from here on.
    char p[] = "/tmp/obtextXXXXXX";
    close(mkstemp(p));
    path = p;
  }
  ~TempPath() { unlink(path.c_str()); }
};

// Copies the document of the file at path with the text record given.
int extractTo(textOB *text, const std::string &path, const TempPath &out) {
  BAstream *in = BAstreamOpen(path.c_str(), "rb");
  BAstream *o = BAstreamOpen(out.path.c_str(), "wb");
  // A null text selects the extraction that works from the file alone. Both streams are closed
  // before returning, so callers can read the output at once.
  int r = text ? DCODextractTextDocument(text, in, o) : DCODextractEmbeddedDocument(in, o);
  in->close(in);
  o->close(o);
  return r;
}

}  // namespace

TEST(OBimportText, TextObjectFillsItsRecords) {
  DBobject *record = nullptr;
  ASSERT_EQ(importPath(fixture("report_text.dcm"), &record), 0);
  ASSERT_NE(record, nullptr);
  ASSERT_EQ(record->objectType, DB_Text);
  textOB *text = static_cast<textOB *>(record);
  EXPECT_STREQ(text->instanceUid, "1.2.826.0.1.3680043.2.1125.9.1.72");
  EXPECT_STREQ(text->text, "Chest report");
  EXPECT_STREQ(text->format, "ASCII");
  ASSERT_NE(text->privateData, nullptr);
  EXPECT_STREQ(text->privateData->keywords[0], "lung");
  EXPECT_STREQ(text->privateData->keywords[2], "follow-up");
  EXPECT_STREQ(text->privateData->keywords[3], "");
  EXPECT_EQ(text->privateData->parentObjectType, DB_Text);
  ASSERT_NE(text->interpretation, nullptr);
  ASSERT_NE(text->interpretation->results, nullptr);
  EXPECT_STREQ(text->interpretation->results->instanceUid, "1.2.826.0.1.3680043.2.1125.9.1.71");
  EXPECT_STREQ(text->interpretation->instanceUid, "1.2.826.0.1.3680043.2.1125.9.1.7.1");
  // Status "transcribed" in any letter case: the transcription date and time.
  EXPECT_STREQ(text->interpretationTypeId, "REPORT");
  EXPECT_STREQ(text->interpretationDate, "02-FEB-24");
  EXPECT_STREQ(text->interpretationTime, "09:30:15");
  studyOB *study = static_cast<studyOB *>(text->parent);
  ASSERT_NE(study, nullptr);
  EXPECT_STREQ(study->studyInstanceUid, "1.2.826.0.1.3680043.2.1125.9.1");
  ASSERT_NE(study->patient, nullptr);
  EXPECT_STREQ(study->patient->patientId, "IMP-text");
  EXPECT_STREQ(DBownedText(study->patient->familyName), "Test");

  // The document: exactly its declared bytes, with and without the record.
  TempPath out;
  EXPECT_EQ(extractTo(text, fixture("report_text.dcm"), out), 0);
  EXPECT_EQ(readAll(out.path), "No acute findings.\r\n");
  TempPath out2;
  EXPECT_EQ(extractTo(nullptr, fixture("report_text.dcm"), out2), 0);
  EXPECT_EQ(readAll(out2.path), "No acute findings.\r\n");
  releaseText(text);
}

TEST(OBimportText, DocumentFailuresAndPlainDocuments) {
  // A declared length beyond the data: nothing written.
  TempPath bad;
  {
    DCdata *d = nullptr;
    DCODnewData(&d);
    OwnedBy<DCdata, DCODdeleteData> owner(d);
    DCODsetPrivateDictionary(d, 1);
    DCODset(d, DCOD_SET_TRANSFER_SYNTAX, "1.2.840.10008.1.2.1", 0);
    DCODputText(d, DCM_SOPClassUID, "1.2.999.7.51.1.5.1");
    DCODputText(d, DCM_SOPInstanceUID, "1.2.3.4");
    // Private creator element: it reserves block 10 of group 4009, that is elements 1000 to 10FF.
    DCODputText(d, 0x40090010, "KVT");
    const uint32_t length = 100;
    DCODputULArray(d, DCP_InterpretationDataLength, &length, 1);
    // Six bytes, counting the terminating NUL, against the 100 declared above.
    DCODputBinary(d, DCP_InterpretationData, "short", 6);
    DCODprepareMeta(d);
    DCODsetPath(d, bad.path.c_str());
    ASSERT_EQ(DCODwriteFile(d), DCOD_OK);
  }
  TempPath out;
  EXPECT_EQ(extractTo(nullptr, bad.path, out), -1);
  EXPECT_EQ(readAll(out.path), "");

  // A plain document is copied whole only for a text from a database source.
  TempPath plain;
  {
    FILE *f = fopen(plain.path.c_str(), "wb");
    fputs("plain report text\n", f);
    fclose(f);
  }
  textOB *text = DBallocText();
  ASSERT_NE(text, nullptr);
  text->sourceId = 0;
  TempPath copied;
  EXPECT_EQ(extractTo(text, plain.path, copied), 0);
  EXPECT_EQ(readAll(copied.path), "plain report text\n");
  // Only the source id changes from the successful copy above, so the refusal depends on it.
  text->sourceId = -1;
  TempPath refused;
  EXPECT_EQ(extractTo(text, plain.path, refused), -1);
  // A DICOM file that cannot be read is no plain document.
  TempPath broken;
  {
    // A preamble of 128 zero bytes and the DICM mark, with no complete element after it.
    std::string bytes(128, '\0');
    bytes += "DICM\x02\x00";
    FILE *f = fopen(broken.path.c_str(), "wb");
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
  }
  // Back to the id that let the plain document through, so this refusal comes from the file's
  // content.
  text->sourceId = 0;
  EXPECT_EQ(extractTo(text, broken.path, refused), -1);
  DBfreeText(text);
}

TEST(OBimportText, DatalistFillsSlotsAndEmptiesTheRest) {
  datalistOB *list = DBcreateDatalist();
  ASSERT_NE(list, nullptr);
  // The import attaches a study and patient to the list, so the owner gets the chain release
  // rather than a plain free.
  OwnedBy<datalistOB, releaseDatalistChain> owner(list);
  // Fills all ten slots beforehand, so a slot the import leaves untouched would still read "old"
  // below.
  for (int i = 0; i < 10; ++i) {
    strcpy(list->tags[i], "old");
    strcpy(list->tagValues[i], "old");
  }
  DBobject *record = list;
  ASSERT_EQ(importPath(fixture("datalist.dcm"), &record), 0);
  // A record passed in is filled in place, not replaced by a new one.
  EXPECT_EQ(record, list);
  EXPECT_STREQ(list->datalistType, "MEASURES");
  EXPECT_STREQ(list->version, "2");
  EXPECT_STREQ(list->datalistFormat, "TEXT");
  EXPECT_STREQ(list->tags[0], "LVEF");
  EXPECT_STREQ(list->tagValues[1], "72");
  EXPECT_STREQ(list->tags[2], "");
  EXPECT_STREQ(list->tagValues[9], "");
  ASSERT_NE(list->study, nullptr);
  EXPECT_STREQ(list->study->patient->patientId, "IMP-datalist");
}
