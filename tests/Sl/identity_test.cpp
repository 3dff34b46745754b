// Person names compared as one rule: the answer for a pair is the same
// whichever pairs were compared before it (answers are kept for the pairs
// a series compares again and again).
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>
#include <utility>

#include "Sl/SLidentity.h"
#include "Sl/SLrecords.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODtags.h"
#include "dicom/DCODtree.h"
#include "Ob_db/Db/DBalloc.h"
#include "objects/OBhub.h"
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

namespace {

// A file's UIDs as records made for the file alone keep them: what the kept
// records give must never differ, whatever file came before.
std::string freshUid(DCdata *data, uint32_t tag) {
  DCelement *e = DCODfindElement(data, nullptr, tag, 0);
  const char *text = e ? DCODgetElementText(e) : nullptr;
  std::string out;
  if (tag == DCM_StudyInstanceUID) {
    studyOB *r = DBallocStudy();
    OBstudyVaSet(r, IoNstudyInstanceUID, text ? text : "", 0);
    out = std::string(SLgetTextField(r, IoNstudyInstanceUID));
    DBfreeStudy(r);
  } else if (tag == DCM_SeriesInstanceUID) {
    seriesOB *r = DBallocSeries();
    OBseriesVaSet(r, IoNseriesInstanceUID, text ? text : "", 0);
    out = std::string(SLgetTextField(r, IoNseriesInstanceUID));
    DBfreeSeries(r);
  } else {
    imageOB *r = DBallocImage();
    OBimageVaSet(r, IoNimageInstanceUID, text ? text : "", 0);
    out = std::string(SLgetTextField(r, IoNimageInstanceUID));
    DBfreeImage(r);
  }
  return out;
}

const std::string kOdd[] = {
    "",
    " ",
    "1.2.840.10008.5.1.4.1.1.2",
    std::string(64, '1'),
    std::string(65, '2'),
    "1.2." + std::string(300, '3'),
    std::string(63, '4') + "\xC3\xA9" + "5",       // a two-byte letter across the cut
    std::string(62, '6') + "\x1B$B\x30\x21\x30\x21",  // an escape across the cut
    "\xFF\xFE\x80 1.2 \\ 3.4",
    "1.2.3\x01\x02\x7F",
};

TEST(SLfileIdentity, KeptRecordsGiveWhatRecordsOfTheFileAloneGive) {
  // Every value after every other one, each tag alone or with the others.
  for (size_t a = 0; a < std::size(kOdd); ++a)
    for (size_t b = 0; b < std::size(kOdd) + 1; ++b) {
      SCOPED_TRACE(testing::Message() << a << " then " << b);
      for (size_t which : {a, b}) {
        DCdata *data = nullptr;
        ASSERT_EQ(DCODnewData(&data), DCOD_OK);
        if (which < std::size(kOdd)) {
          DCODputText(data, DCM_StudyInstanceUID, kOdd[which].c_str());
          DCODputText(data, DCM_SOPInstanceUID, kOdd[which].c_str());
        }
        const SLimageIdentity id = SLfileIdentity(data, nullptr);
        EXPECT_EQ(std::string(id.study), freshUid(data, DCM_StudyInstanceUID));
        EXPECT_EQ(std::string(id.series), freshUid(data, DCM_SeriesInstanceUID));
        EXPECT_EQ(std::string(id.instance), freshUid(data, DCM_SOPInstanceUID));
        DCODdeleteData(&data);
      }
    }
}

// Threads that read files at once each keep their own records, and give
// them back when they end (the leak check at exit sees none).
TEST(SLfileIdentity, ThreadsReadingAtOnceKeepTheirOwnRecords) {
  constexpr int kThreads = 6, kFiles = 2000;
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t, &wrong] {
      for (int i = 0; i < kFiles; ++i) {
        const std::string uid = "1.2." + std::to_string(t) + "." + std::to_string(i);
        DCdata *data = nullptr;
        if (DCODnewData(&data) != DCOD_OK) continue;
        if (i % 3) DCODputText(data, DCM_SeriesInstanceUID, uid.c_str());
        const SLimageIdentity id = SLfileIdentity(data, nullptr);
        if (std::string(id.series) != (i % 3 ? uid : "")) ++wrong;
        DCODdeleteData(&data);
      }
    });
  for (std::thread &th : threads) th.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
