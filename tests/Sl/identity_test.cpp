// Person names compared as one rule: the answer for a pair is the same
// whichever pairs were compared before it (answers are kept for the pairs
// a series compares again and again).
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "Sl/SLidentity.h"
#include "Sl/SLrecords.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "objects/OBfullName.h"
#include "sl_fixture.h"

namespace {

struct NameCase {
  const char *a, *b;
  bool same;
};

// UTF-8 katakana of "DOE^JOHN" in a second group.
const NameCase kNames[] = {
    {"DOE^JOHN", "DOE^JOHN", true},
    {"DOE^JOHN", "DOE^JANE", false},
    {"DOE^JOHN", "doe^ john ", true},
    {"DOE^JOHN", "DOE^JOHN^^^", true},
    {"DOE^JOHN=\xE3\x83\x89\xE3\x82\xA6^\xE3\x82\xB8\xE3\x83\xA7\xE3\x83\xB3", "DOE^JOHN", true},
    {"DOE^JOHN=SMITH^ANNA", "DOE^JOHN", false},
    {"", "DOE^JOHN", false},
    {"DOE^JOHN", "", false},
    {"SMITH^ANNA", "DOE^JOHN", false},
    {"DOE^JOHN", "DOE^JOHN=SMITH^ANNA", false},
};

TEST(SLsamePersonName, AnswersEachPairWhateverWasComparedBefore) {
  // In order, backwards and each pair twice running: the same answers.
  for (int pass = 0; pass < 3; ++pass) {
    const size_t n = std::size(kNames);
    for (size_t k = 0; k < n; ++k) {
      const NameCase &c = kNames[pass == 1 ? n - 1 - k : k];
      SCOPED_TRACE(std::string(c.a) + " / " + c.b);
      EXPECT_EQ(SLsamePersonName(c.a, c.b), c.same);
      if (pass == 2) EXPECT_EQ(SLsamePersonName(c.a, c.b), c.same);
    }
  }
  EXPECT_FALSE(SLsamePersonName(nullptr, "DOE"));
  EXPECT_FALSE(SLsamePersonName(nullptr, nullptr));
}

}  // namespace

namespace {

struct ListedNameCase {
  const char *written;  // as a listing sets it
  const char *name, *shown;
};

const ListedNameCase kListedNames[] = {
    {"DOE^JOHN", "DOE^JOHN^^^", "DOE, JOHN"},        {"DOE^JANE", "DOE^JANE^^^", "DOE, JANE"},
    {"DOE^JOHN^Q", "DOE^JOHN^Q^^", "DOE, JOHN"},     {"DOE^JOHN^^DR", "DOE^JOHN^^DR^", "DOE, JOHN"},
    {"DOE^JOHN^^^JR", "DOE^JOHN^^^JR", "DOE, JOHN"}, {"ROE^JOHN", "ROE^JOHN^^^", "ROE, JOHN"},
};

// Each listed patient is named by every part of its name, whichever
// patients were named before it (names are kept for the parts they were
// made of).
TEST(SLlistedIdentity, NamesEachPatientByEveryPartOfItsName) {
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = 0; k < std::size(kListedNames); ++k) {
      const ListedNameCase &c = kListedNames[pass ? std::size(kListedNames) - 1 - k : k];
      SCOPED_TRACE(c.written);
      imageOB *im = sltest::chain("P", "1", "1.1", "1.1.1");
      OBpatientFullNameSet(im->series->study->patient, c.written, "%FAM^%FIR^%MID^%PRE^%SUF");
      for (int twice = 0; twice < 2; ++twice) {
        const SLimageIdentity id = SLlistedIdentity(im);
        EXPECT_EQ(id.name, c.name);
        EXPECT_EQ(id.shown, c.shown);
        EXPECT_EQ(id.patientId, "P");
      }
      SLreleaseImageChain(im);
    }
}

}  // namespace

namespace {

// A file's UIDs as the listing's records keep them: cut to the 64
// characters a UID field holds, and nothing of the file read before.
struct FileUidCase {
  const char *study, *series, *instance;  // null: the file has none
};

const std::string kLongUid = "1.2." + std::string(70, '9');

const FileUidCase kFileUids[] = {
    {"1.2.3", "1.2.3.4", "1.2.3.4.5"},
    {nullptr, nullptr, nullptr},
    {kLongUid.c_str(), "1.2", nullptr},
    {nullptr, "1.2.3.4", "1.2.3.4.6"},
};

std::string expectedUid(const char *uid) { return uid ? std::string(uid).substr(0, 64) : ""; }

TEST(SLfileIdentity, TakesEachFilesUidsAsTheListingKeepsThem) {
  for (int pass = 0; pass < 2; ++pass)
    for (size_t k = 0; k < std::size(kFileUids); ++k) {
      const FileUidCase &c = kFileUids[pass ? std::size(kFileUids) - 1 - k : k];
      SCOPED_TRACE(k);
      DCdata *data = nullptr;
      ASSERT_EQ(DCODnewData(&data), DCOD_OK);
      const std::pair<uint32_t, const char *> uids[] = {{DCM_StudyInstanceUID, c.study},
                                                        {DCM_SeriesInstanceUID, c.series},
                                                        {DCM_SOPInstanceUID, c.instance}};
      for (const auto &[tag, uid] : uids)
        if (uid) DCODputText(data, tag, uid);
      const SLimageIdentity id = SLfileIdentity(data, nullptr);
      EXPECT_EQ(std::string(id.study), expectedUid(c.study));
      EXPECT_EQ(std::string(id.series), expectedUid(c.series));
      EXPECT_EQ(std::string(id.instance), expectedUid(c.instance));
      DCODdeleteData(&data);
    }
}

}  // namespace
