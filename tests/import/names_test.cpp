// Names written in other character sets reach the records decoded, the
// same text in the imported records, in the DICOMDIR records and in an
// independent reader.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "dicom/DCDdicomdir.h"
#include "dicom/DCODtags.h"
#include "import_util.h"
#include "objects/OBfullName.h"
#include "support/pydicom_names.h"

using namespace importtest;

namespace {

using testsupport::kCharsetDir;

// A person name without its insignificant trailing "^" in each group.
std::string trimmedName(const char *name) {
  std::string out, group;
  for (const char *c = name ? name : "";; ++c) {
    if (*c == '=' || !*c) {
      while (!group.empty() && group.back() == '^') group.pop_back();
      out += group;
      if (!*c) break;
      out += '=';
      group.clear();
      continue;
    }
    group += *c;
  }
  return out;
}

}  // namespace

TEST(OBimportNames, EveryCharacterSetDecodesAlikeInBothLayers) {
  // The image files among the samples (the others have no image class).
  const char *files[] = {"chrArab.dcm",       "chrFren.dcm", "chrGerm.dcm", "chrGreek.dcm",
                         "chrH31.dcm",        "chrH32.dcm",  "chrHbrw.dcm", "chrI2.dcm",
                         "chrRuss.dcm",       "chrX1.dcm",   "chrX2.dcm",   "chrJapMulti.dcm",
                         "chrKoreanMulti.dcm"};
  std::vector<std::string> paths;
  for (const char *f : files) paths.push_back(std::string(kCharsetDir) + f);
  if (!exists(paths[0])) GTEST_SKIP() << "python3-pydicom sample files not installed";
  const std::vector<std::string> want = testsupport::pydicomPatientNames(paths);
  if (want.empty()) GTEST_SKIP() << "pydicom not usable";

  for (size_t i = 0; i < want.size(); ++i) {
    const std::string &path = paths[i];
    SCOPED_TRACE(files[i]);
    DBobject *record = nullptr;
    ASSERT_EQ(importPath(path, &record), 0);
    imageOB *image = static_cast<imageOB *>(record);
    char *imported = nullptr;
    EXPECT_EQ(
        OBpatientFullNameGet(image->series->study->patient, &imported, "%FAM^%FIR^%MID^%PRE^%SUF"),
        0);
    EXPECT_EQ(trimmedName(imported), want[i]);
    free(imported);
    releaseImageChain(image);

    DCDdicomdir *dd = new DCDdicomdir();
    DCDrecord *lowest = nullptr;
    ASSERT_EQ(dd->MakeRecordsFromFile(path.c_str(), &lowest), DCOD_OK);
    DCDrecord *patient = lowest->GetPatient();
    ASSERT_NE(patient, nullptr);
    EXPECT_EQ(patient->GetString(DCM_PatientName), want[i]);
    patient->Destroy();
    dd->Destroy();
  }
}
