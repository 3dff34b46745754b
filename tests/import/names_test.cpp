// Names written in other character sets reach the records decoded, the
// same text in the imported records, in the DICOMDIR records and in an
// independent reader.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <map>
#include <string>
#include <vector>

#include "dicom/DCDdicomdir.h"
#include "dicom/DCODtags.h"
#include "import_util.h"
#include "objects/OBfullName.h"
#include "objects/OBshared.h"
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

namespace {

// Group k (0..2) of a stored name part, its groups split at "=".
std::string groupOf(const char *part, int k) {
  std::string s = part;
  for (; k > 0; --k) {
    size_t at = s.find('=');
    if (at == std::string::npos) return "";
    s.erase(0, at + 1);
  }
  return s.substr(0, s.find('='));
}

}  // namespace

// Every name field the import fills, group by group, equals pydicom's
// decoding, also for a name inside a sequence item whose own (0008,0005)
// differs from the dataset's.
TEST(OBimportNames, EveryFieldEqualsPydicom) {
  const auto &files = testsupport::kCharsetNameFiles;
  std::vector<std::string> paths;
  for (const char *f : files) paths.push_back(std::string(kCharsetDir) + f);
  if (!exists(paths[0])) GTEST_SKIP() << "python3-pydicom sample files not installed";
  const auto want = nameOracle(paths);
  if (want.empty()) GTEST_SKIP() << "pydicom not usable";

  struct Other {
    const char *key;
    int32_t field;
    bool series;  // an operator's name, kept by the series
  } others[] = {{"0008,0090", OB_FIELD(21, 34), false},
                {"0008,1050", OB_FIELD(21, 41), false},
                {"0008,1060", OB_FIELD(21, 42), false},
                {"0008,1070", OB_FIELD(22, 41), true},
                {"0032,1032", OB_FIELD(21, 16), false}};
  int fields = 0, equal = 0;
  for (size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(files[i]);
    DBobject *record = nullptr;
    ASSERT_EQ(importPath(paths[i], &record), 0);
    imageOB *image = static_cast<imageOB *>(record);
    seriesOB *series = image->series;
    patientOB *patient = series->study->patient;
    for (int c = 0; c < 5; ++c) {
      char part[66] = "";
      ASSERT_EQ(OBpatientVaGet(patient, OB_FIELD(20, 1 + c), part, 0), 0);
      for (int g = 0; g < 3; ++g) {
        auto it = want[i].find("name " + std::to_string(g) + " " + std::to_string(c));
        ASSERT_NE(it, want[i].end());
        ++fields;
        equal += groupOf(part, g) == it->second;
        EXPECT_EQ(groupOf(part, g), it->second)
            << "group " << g << " of part " << c << " [" << part << "]";
      }
    }
    for (const Other &o : others) {
      auto it = want[i].find(o.key);
      if (it == want[i].end()) continue;
      std::string text;
      if (o.series) {  // the operators' names: an array whose first text is the element's first
                       // value
        int32_t count = 0;
        char **names = nullptr;
        ASSERT_EQ(OBseriesVaGet(series, OB_FIELD(22, 40), &count, o.field, &names, 0), 0);
        if (names && count > 0) text = names[0];
        OBfreeTextArray(names, count);
      } else {
        char buffer[66] = "";
        ASSERT_EQ(OBstudyVaGet(series->study, o.field, buffer, 0), 0);
        text = buffer;
      }
      ++fields;
      equal += it->second == text;
      EXPECT_EQ(text, it->second) << o.key;
    }
    releaseImageChain(image);
  }
  printf("name fields equal to pydicom: %d/%d on %zu files\n", equal, fields, paths.size());
}
