/*
 * Reads the same dataset node into two records of one type, once with ReadFromDataset and once key
 * by key through the record's key table, and expects equal dumps. The tests therefore state that
 * both ways agree, not which value is right. The nodes are items built by hand with awkward
 * contents, then the items and root dataset of a sample DICOMDIR. Items are read as each type in
 * kTypes, whether or not their keys suit it.
 */
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "Ob_db/Db/DBcontext.h"
#include "dcd_fixture.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"

using namespace dcdtest;

namespace {

// A record's dump and key, as a text.
std::string dumped(DCDrecord *r) {
  char *text = nullptr;
  size_t size = 0;
  FILE *f = open_memstream(&text, &size);
  r->Dump(f);
  // open_memstream sets text and size for good only when the stream is closed or flushed, so the
  // string is built after this. The buffer is the caller's to free.
  fclose(f);
  std::string out(text, size);
  free(text);
  // The marker keeps a missing key apart from an empty one.
  const char *key = r->GetKeyText();
  return out + "key: " + (key ? key : "(none)") + "\n";
}

// DCDnewRecord returns null for PRESENTATION, so that class is constructed directly.
DCDrecord *newRecord(const char *type) {
  return strcmp(type, "PRESENTATION") == 0 ? new DCDpresentationRecord() : DCDnewRecord(type);
}

// The record read from the node in one pass, and the same read key by key
// with a search of the node per key (the reading as it was): equal dumps.
void expectSameReading(void *node, const char *type) {
  SCOPED_TRACE(type);
  DCDrecord *once = newRecord(type), *byKey = newRecord(type);
  ASSERT_EQ(once->ReadFromDataset(node), DCOD_OK);
  // Walks the keys in the order of the table, which ends at the DCD_TABLE_END entry, while the
  // elements in the node may stand in another order or be repeated.
  for (const DCDkeyDef *k = byKey->GetKeyTable(); k->tag != DCD_TABLE_END; ++k) {
    if (k->type == DCD_KEY_INT)
      byKey->ReadIntKey(node, k->tag);
    else
      byKey->ReadTextKey(node, k->tag);
  }
  EXPECT_EQ(dumped(once), dumped(byKey));
  once->Release();
  byKey->Release();
}

const char *const kTypes[] = {"PATIENT", "STUDY",          "SERIES",      "IMAGE",
                              "RESULTS", "INTERPRETATION", "PRESENTATION"};

}  // namespace

// Items as hostile media hold them: keys twice, empty, given only under
// their alternative tag (or both, the alternative first), a file ID of
// more than 512 characters, several character sets, no element at all.
TEST(DCDreadKeys, OnePassReadsAsTheSearchPerKey) {
  // The patient key mode is process-wide, so it is put back at the end for the tests that follow.
  const int savedMode = DBgetDicomDirPatientPK();
  std::vector<std::string> longId;  // 70 components, 630 characters joined
  // The suffix runs from 10 to 79, which gives every component the same eight characters.
  for (int i = 0; i < 70; ++i) longId.push_back("COMPNT" + std::to_string(10 + i));
  using Elements = std::vector<std::pair<uint32_t, std::vector<std::string>>>;
  // The elements are a list, not a map, so that a tag can come twice and the order is kept. An
  // empty list makes an element without a value; a list with "" adds one empty text.
  const struct Case {
    const char *name;
    Elements elements;
  } cases[] = {
      {"every key",
       {{DCM_RecordInUseFlag, {"65535"}},
        {DCM_ReferencedFileID, {"A", "B", "C"}},
        {DCM_ReferencedSOPClassUIDInFile, {"1.2.3"}},
        {DCM_ReferencedSOPInstanceUIDInFile, {"1.2.3.4"}},
        {DCM_ReferencedTransferSyntaxUIDInFile, {"1.2.840.10008.1.2.1"}},
        {DCM_InstanceNumber, {"17"}},
        {DCM_PatientName, {"DOE^JOHN"}},
        {DCM_PatientID, {"123"}},
        {DCM_StudyInstanceUID, {"1.9"}},
        {DCM_SeriesInstanceUID, {"1.9.1"}},
        {DCM_SeriesNumber, {"4"}},
        {DCM_Modality, {"CT"}},
        {DCP_ResultInstanceUID, {"1.8"}},
        {DCM_InterpretationID, {"R1"}},
        {DCM_ContentLabel, {"LABEL"}}}},
      {"twice, the first counts",
       {{DCM_ReferencedFileID, {"FIRST"}},
        {DCM_PatientID, {"1"}},
        {DCM_ReferencedFileID, {"SECOND"}},
        {DCM_PatientID, {"2"}},
        {DCM_InstanceNumber, {"1"}},
        {DCM_InstanceNumber, {"2"}}}},
      {"empty elements",
       {{DCM_ReferencedFileID, {}},
        {DCM_InstanceNumber, {}},
        {DCM_PatientName, {}},
        {DCM_PatientID, {""}},
        {DCM_StudyDate, {""}}}},
      {"alternative tags",
       {{DCM_SOPClassUID, {"9.8"}},
        {DCM_SOPInstanceUID, {"9.8.7"}},
        {DCM_TransferSyntaxUID, {"1.2.840.10008.1.2"}},  // before its own
        {DCM_ReferencedTransferSyntaxUIDInFile, {"1.2.840.10008.1.2.1"}}}},
      {"a file ID cut at 512 characters", {{DCM_ReferencedFileID, longId}}},
      {"character sets and a converted name",
       {{DCM_SpecificCharacterSet, {"", "ISO 2022 IR 87"}},
        {DCM_PatientName, {"YAMADA^TAROU"}},
        {DCM_PatientID, {"1234567890123456789012345678901234567890"}}}},
      {"a name and no ID",
       {{DCM_PatientName, {"SOLO^HAN"}}, {DCM_OtherPatientIDs, {"given from outside"}}}},
      {"no element", {}},
  };
  // The mode decides how a patient's key is composed from ID and name, and the dumps include that
  // key, so all items are compared under each mode.
  for (int mode = 1; mode <= 3; ++mode) {
    DBsetDicomDirPatientPK(mode);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      DCdata *data = nullptr;
      ASSERT_EQ(DCODnewData(&data), DCOD_OK);
      // The item hangs in a directory record sequence, as it would in a real DICOMDIR, and is
      // passed on as the node to read.
      DCelement *item = DCODnewItem(DCODnewElement(data, DCM_DirectoryRecordSequence));
      for (const auto &element : c.elements) {
        DCelement *e = DCODnewElement(item, element.first);
        for (const std::string &v : element.second) DCODaddText(e, v.c_str());
      }
      for (const char *type : kTypes) expectSameReading(item, type);
      DCODdeleteData(&data);
    }
  }
  DBsetDicomDirPatientPK(savedMode);
}

// Every item of the sample DICOMDIR, and its root dataset.
TEST(DCDreadKeys, OnePassReadsSampleItemsAsTheSearchPerKey) {
  if (!haveSamples()) GTEST_SKIP() << "pydicom's sample DICOMDIR is not installed";
  DCdata *data = nullptr;
  ASSERT_EQ(DCODnewData(&data), DCOD_OK);
  const std::string path = std::string(kSamples) + "/DICOMDIR";
  DCODsetPath(data, path.c_str());
  ASSERT_EQ(DCODreadFile(data), DCOD_OK);
  DCelement *sequence = DCODfindElement(data, nullptr, DCM_DirectoryRecordSequence, 0);
  ASSERT_NE(sequence, nullptr);
  int items = 0;
  for (DCelement *item = DCODfirstChild(sequence); item; item = DCODnextSibling(item), ++items)
    for (const char *type : kTypes) expectSameReading(item, type);
  // Without this, a sequence with no items would pass with nothing compared.
  EXPECT_GT(items, 30);
  // The dataset itself is also accepted as a node, in place of an item.
  expectSameReading(data, "PATIENT");
  DCODdeleteData(&data);
}
