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
  fclose(f);
  std::string out(text, size);
  free(text);
  const char *key = r->GetKeyText();
  return out + "key: " + (key ? key : "(none)") + "\n";
}

DCDrecord *newRecord(const char *type) {
  return strcmp(type, "PRESENTATION") == 0 ? new DCDpresentationRecord() : DCDnewRecord(type);
}

// The record read from the node in one pass, and the same read key by key
// with a search of the node per key (the reading as it was): equal dumps.
void expectSameReading(void *node, const char *type) {
  SCOPED_TRACE(type);
  DCDrecord *once = newRecord(type), *byKey = newRecord(type);
  ASSERT_EQ(once->ReadFromDataset(node), DCOD_OK);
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

// An element with the values given (none: an element without value).
void add(DCelement *item, uint32_t tag, std::initializer_list<const char *> values) {
  DCelement *e = DCODnewElement(item, tag);
  for (const char *v : values) DCODaddText(e, v);
}

}  // namespace

// Items as hostile media hold them: keys twice, empty, given only under
// their alternative tag (or both, the alternative first), a file ID of
// more than 512 characters, several character sets, no element at all.
TEST(DCDreadKeys, OnePassReadsAsTheSearchPerKey) {
  const int savedMode = DBgetDicomDirPatientPK();
  std::string longId;
  for (int i = 0; i < 70; ++i) longId += "COMPNT" + std::to_string(10 + i) + "\\";
  std::vector<std::string> parts;
  for (size_t at = 0; at < longId.size();) {
    const size_t end = longId.find('\\', at);
    parts.push_back(longId.substr(at, end - at));
    at = end + 1;
  }
  struct Case {
    const char *name;
    void (*fill)(DCelement *item, const std::vector<std::string> &parts);
  } cases[] = {
      {"every key",
       [](DCelement *item, const std::vector<std::string> &) {
         add(item, DCM_RecordInUseFlag, {"65535"});
         add(item, DCM_ReferencedFileID, {"A", "B", "C"});
         add(item, DCM_ReferencedSOPClassUIDInFile, {"1.2.3"});
         add(item, DCM_ReferencedSOPInstanceUIDInFile, {"1.2.3.4"});
         add(item, DCM_ReferencedTransferSyntaxUIDInFile, {"1.2.840.10008.1.2.1"});
         add(item, DCM_InstanceNumber, {"17"});
         add(item, DCM_PatientName, {"DOE^JOHN"});
         add(item, DCM_PatientID, {"123"});
         add(item, DCM_StudyInstanceUID, {"1.9"});
         add(item, DCM_SeriesInstanceUID, {"1.9.1"});
         add(item, DCM_SeriesNumber, {"4"});
         add(item, DCM_Modality, {"CT"});
         add(item, DCP_ResultInstanceUID, {"1.8"});
         add(item, DCM_InterpretationID, {"R1"});
         add(item, DCM_ContentLabel, {"LABEL"});
       }},
      {"twice, the first counts",
       [](DCelement *item, const std::vector<std::string> &) {
         add(item, DCM_ReferencedFileID, {"FIRST"});
         add(item, DCM_PatientID, {"1"});
         add(item, DCM_ReferencedFileID, {"SECOND"});
         add(item, DCM_PatientID, {"2"});
         add(item, DCM_InstanceNumber, {"1"});
         add(item, DCM_InstanceNumber, {"2"});
       }},
      {"empty elements",
       [](DCelement *item, const std::vector<std::string> &) {
         add(item, DCM_ReferencedFileID, {});
         add(item, DCM_InstanceNumber, {});
         add(item, DCM_PatientName, {});
         add(item, DCM_PatientID, {""});
         add(item, DCM_StudyDate, {""});
       }},
      {"alternative tags",
       [](DCelement *item, const std::vector<std::string> &) {
         add(item, DCM_SOPClassUID, {"9.8"});
         add(item, DCM_SOPInstanceUID, {"9.8.7"});
         add(item, DCM_TransferSyntaxUID, {"1.2.840.10008.1.2"});  // before its own
         add(item, DCM_ReferencedTransferSyntaxUIDInFile, {"1.2.840.10008.1.2.1"});
       }},
      {"a file ID cut at 512 characters",
       [](DCelement *item, const std::vector<std::string> &parts) {
         DCelement *e = DCODnewElement(item, DCM_ReferencedFileID);
         for (const std::string &p : parts) DCODaddText(e, p.c_str());
       }},
      {"character sets and a converted name",
       [](DCelement *item, const std::vector<std::string> &) {
         add(item, DCM_SpecificCharacterSet, {"", "ISO 2022 IR 87"});
         add(item, DCM_PatientName, {"YAMADA^TAROU"});
         add(item, DCM_PatientID, {"1234567890123456789012345678901234567890"});
       }},
      {"a name and no ID",
       [](DCelement *item, const std::vector<std::string> &) {
         add(item, DCM_PatientName, {"SOLO^HAN"});
         add(item, DCM_OtherPatientIDs, {"given from outside"});
       }},
      {"no element", [](DCelement *, const std::vector<std::string> &) {}},
  };
  for (int mode = 1; mode <= 3; ++mode) {
    DBsetDicomDirPatientPK(mode);
    for (const Case &c : cases) {
      SCOPED_TRACE(c.name);
      DCdata *data = nullptr;
      ASSERT_EQ(DCODnewData(&data), DCOD_OK);
      DCelement *sequence = DCODnewElement(data, DCM_DirectoryRecordSequence);
      DCelement *item = DCODnewItem(sequence);
      c.fill(item, parts);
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
  EXPECT_GT(items, 30);
  expectSameReading(data, "PATIENT");
  DCODdeleteData(&data);
}
