// Record utilities: lists, links, caching with merge and reference counts,
// the image chain's release, key texts, and the record order under an audit.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "Ob_db/Db/DBcache.h"
#include "Sl/SLrecords.h"
#include "objects/OBlut.h"
#include "objects/OBshared.h"
#include "sl_fixture.h"

using namespace sltest;

TEST(Records, ListsAndLinkKinds) {
  imageOB *a = image("1.1"), *b = image("1.2");
  EXPECT_EQ(OBlistCount(nullptr), 0);
  EXPECT_EQ(OBlistCount(a), 1);
  DBobject *array[] = {nullptr, a, nullptr, b};
  DBobject *head = reinterpret_cast<DBobject *>(1);
  SLmakeRecordList(&head, array, 4);
  EXPECT_EQ(head, a);
  EXPECT_EQ(a->next, b);
  EXPECT_EQ(b->previous, a);
  EXPECT_EQ(a->previous, nullptr);
  EXPECT_EQ(b->next, nullptr);
  EXPECT_EQ(OBlistCount(head), 2);
  SLmakeRecordList(&head, array, 0);
  EXPECT_EQ(head, nullptr);
  SLmakeRecordList(&head, array, 4);
  imageOB *c = image("1.2");
  EXPECT_EQ(SLfindEqualRecord(head, c), b);
  OBimageVaSet(c, IoNimageInstanceUID, "", 0);  // no key
  EXPECT_EQ(SLfindEqualRecord(head, c), nullptr);
  OBobjectFree(c);
  SLfreeRecordList(&head);
  EXPECT_EQ(head, nullptr);

  struct Row {
    int32_t parent, child;
    int kind;
  } rows[] = {{8, 53, 0}, {8, 9, 2},  {9, 5, 3},   {5, 48, 5},  {69, 48, 14}, {2, 48, 23},
              {9, 7, 24}, {9, 6, 25}, {5, 90, 30}, {48, 5, -1}, {-1, -1, -1}, {7, 33, -1}};
  for (const Row &r : rows)
    EXPECT_EQ(SLgetLinkKind(r.parent, r.child), r.kind) << r.parent << "," << r.child;

  studyOB *st = study("9.9");
  EXPECT_EQ(SLgetChildListHead(st, SL_SERIES), reinterpret_cast<DBobject **>(&st->series));
  EXPECT_EQ(SLgetChildListHead(st, SL_TEXT), reinterpret_cast<DBobject **>(&st->texts));
  EXPECT_EQ(SLgetChildListHead(st, SL_SOUND), reinterpret_cast<DBobject **>(&st->sounds));
  EXPECT_EQ(SLgetChildListHead(st, SL_IMAGE), nullptr);
  EXPECT_EQ(SLgetChildListHead(nullptr, SL_IMAGE), nullptr);
  OBobjectFree(st);
}

TEST(Records, ChainLinksCopyKeysAndParents) {
  imageOB *im = chain("P1", "1.2", "1.2.3", "1.2.3.4");
  EXPECT_EQ(SLlinkImageChain(im), 0);
  EXPECT_EQ(im->seriesRef.number, 3);
  EXPECT_EQ(im->series->studyRef.number, 2);
  EXPECT_EQ(im->series->study->patientRef.number, 1);
  patientOB *p = SLsetImageChildLists(im);
  ASSERT_EQ(p, im->series->study->patient);
  EXPECT_EQ(p->studies, im->series->study);
  EXPECT_EQ(im->series->images, im);
  // The lists hold a reference each: the patient's release frees the chain.
  DBaddReference(im->series->study);
  DBaddReference(im->series);
  DBaddReference(im);
  SLreleaseImageChain(im);  // the patient goes; its list frees the rest (ASan)

  imageOB *lone = image("5.5");
  EXPECT_EQ(SLsetImageChildLists(lone), nullptr);
  EXPECT_EQ(SLlinkImageChain(lone), 0);
  OBobjectFree(lone);
}

TEST(Records, CachingMergesStudiesAndSeries) {
  // Cached: patient P with study 1.1 holding series 1.1.1.
  patientOB *p0 = patient("MERGE-P");
  studyOB *s0 = study("1.1");
  seriesOB *se0 = series("1.1.1");
  p0->studies = s0;
  s0->patient = p0;
  s0->series = se0;
  se0->study = s0;
  ASSERT_EQ(SLcachePatient(p0), p0);
  EXPECT_EQ(p0->studies, s0);  // kept its list
  EXPECT_EQ(refs(p0), 1);

  // New: the same patient and study with a new series 1.1.2.
  patientOB *p1 = patient("MERGE-P");
  studyOB *s1 = study("1.1");
  seriesOB *se1 = series("1.1.2");
  p1->studies = s1;
  s1->patient = p1;
  s1->series = se1;
  se1->study = s1;
  patientOB *got = SLcachePatient(p1);  // p1 and s1 are freed here
  ASSERT_EQ(got, p0);
  EXPECT_EQ(refs(p0), 2);
  EXPECT_EQ(OBlistCount(p0->studies), 1);
  ASSERT_EQ(p0->studies, s0);
  ASSERT_EQ(OBlistCount(s0->series), 2);
  EXPECT_EQ(s0->series, se0);
  EXPECT_EQ(se0->next, se1);
  EXPECT_EQ(se1->study, s0);
  EXPECT_EQ(refs(se1), 1);
  EXPECT_EQ(refs(s0), 1);

  OBobjectFree(p0);
  OBobjectFree(p0);  // its list releases the study, the study its series
}

TEST(Records, CachedImageTakesOnlyTheParts_itLacks) {
  imageOB *old = image("2.2.2.1");
  {
    SourceScope s;
    old->voiLuts = DBcreateVoiLut();
  }
  ASSERT_EQ(SLcacheImage(old), old);
  EXPECT_NE(old->voiLuts, nullptr);

  imageOB *fresh = image("2.2.2.1");
  voiLutOB *extraVoi;
  importInfoOB *info;
  {
    SourceScope s;
    fresh->voiLuts = extraVoi = DBcreateVoiLut();
    fresh->importInfo = info = DBcreateImportInfo();
    key(info, 9);
  }
  voiLutOB *oldVoi = old->voiLuts;
  imageOB *got = SLcacheImage(fresh);
  ASSERT_EQ(got, old);
  EXPECT_EQ(refs(old), 2);
  EXPECT_EQ(old->voiLuts, oldVoi);   // kept; the new list was released (ASan)
  EXPECT_EQ(old->importInfo, info);  // it had none: handed over, linked
  EXPECT_EQ(old->importInfoRef.number, 9);
  (void)extraVoi;
  OBobjectFree(old);
  OBobjectFree(old);
}

TEST(Records, CachedSeriesMergesImagesAndKeepsItsEquipment) {
  seriesOB *old = series("3.3.3");
  old->images = image("3.3.3.1", 1);
  old->images->series = old;
  ASSERT_EQ(SLcacheSeries(old), old);
  seriesOB *fresh = series("3.3.3");
  imageOB *dup = image("3.3.3.1", 1), *add = image("3.3.3.2", 2);
  fresh->images = dup;
  dup->next = add;
  add->previous = dup;
  dup->series = add->series = fresh;
  seriesOB *got = SLcacheSeries(fresh);
  ASSERT_EQ(got, old);
  ASSERT_EQ(OBlistCount(old->images), 2);
  EXPECT_EQ(old->images->next, add);
  EXPECT_EQ(add->series, old);
  OBobjectFree(old);
  OBobjectFree(old);
}

// A series listed again with the presentation states of its medium: the
// cached series takes them when it had none (the states go with their
// series to the viewer), else keeps its own.
TEST(Records, CachedSeriesTakesPresentationStatesWhenItHadNone) {
  seriesOB *old = series("3.3.4");
  ASSERT_EQ(SLcacheSeries(old), old);
  auto listedWithState = [](presentationStateOB **state) {
    seriesOB *fresh = series("3.3.4");
    SourceScope s;
    *state = DBallocPresentationState();
    (*state)->series = fresh;
    fresh->presentationStates = *state;
    return fresh;
  };
  presentationStateOB *first = nullptr, *second = nullptr;
  ASSERT_EQ(SLcacheSeries(listedWithState(&first)), old);
  EXPECT_EQ(old->presentationStates, first);
  EXPECT_EQ(first->series, old);
  ASSERT_EQ(SLcacheSeries(listedWithState(&second)), old);
  EXPECT_EQ(old->presentationStates, first);  // the second was released (ASan)
  EXPECT_EQ(OBlistCount(old->presentationStates), 1);
  OBobjectFree(old);
  OBobjectFree(old);
}

TEST(Records, CachingWithoutKeyReleasesTheRecord) {
  imageOB *im = image("");  // no UID: no cache key
  EXPECT_EQ(SLcacheImage(im), nullptr);
  EXPECT_EQ(SLcachePatient(nullptr), nullptr);
}

TEST(Records, ReleaseChainClearsTheParentOfSurvivors) {
  imageOB *im = chain("R1", "4.1", "4.1.1", "4.1.1.1");
  seriesOB *se = im->series;
  DBaddReference(im);  // someone else holds the image
  SLreleaseImageChain(im);
  EXPECT_EQ(refs(im), 1);
  EXPECT_EQ(im->series, nullptr);  // its series went for good
  (void)se;
  OBobjectFree(im);

  imageOB *im2 = chain("R2", "4.2", "4.2.1", "4.2.1.1");
  SLretainImageChain(im2);
  EXPECT_EQ(refs(im2), 2);
  EXPECT_EQ(refs(im2->series), 2);
  EXPECT_EQ(refs(im2->series->study), 2);
  EXPECT_EQ(refs(im2->series->study->patient), 2);
  SLreleaseImageChain(im2);
  EXPECT_EQ(refs(im2->series->study->patient), 1);
  SLreleaseImageChain(im2);
}

TEST(Records, DropIncompleteImage) {
  EXPECT_EQ(SLdropIncompleteImage(nullptr), nullptr);
  imageOB *whole = chain("D1", "5.1", "5.1.1", "5.1.1.1");
  EXPECT_EQ(SLdropIncompleteImage(whole), whole);
  SLreleaseImageChain(whole);
  // Study without patient: image, series and study released (ASan: no leak).
  imageOB *im = chain("D2", "5.2", "5.2.1", "5.2.1.1");
  patientOB *p = im->series->study->patient;
  im->series->study->patient = nullptr;
  SLsetImageFilePath(im, "/tmp/x.dcm");
  EXPECT_EQ(SLdropIncompleteImage(im), nullptr);
  OBobjectFree(p);
  imageOB *orphan = image("5.3.1.1");
  EXPECT_EQ(SLdropIncompleteImage(orphan), nullptr);
}

TEST(Records, PathsAreKeptWhole) {
  imageOB *im = chain("K1", "6.1", "6.1.1", "6.1.1.1");
  std::string longPath = "/media/cd/" + std::string(400, 'a') + "/IM0";
  ASSERT_EQ(SLsetImageFilePath(im, longPath.c_str()), 0);
  EXPECT_EQ(std::string(SLgetObjectKeyText(im)), longPath);
  ASSERT_EQ(SLsetImageFilePathIn(im, "/media/cd/", "IM1"), 0);
  EXPECT_EQ(std::string(SLgetObjectKeyText(im)), "/media/cd/IM1");
  ASSERT_EQ(SLsetImageFilePathIn(im, "/media/cd", "IM2"), 0);
  EXPECT_EQ(std::string(SLgetObjectKeyText(im)), "/media/cd/IM2");
  EXPECT_EQ(std::string(SLgetObjectKeyText(im->series)), "");

  textOB *t;
  {
    SourceScope s;
    t = DBcreateText();
  }
  EXPECT_EQ(std::string(SLgetTextKeyText(t)), "");
  ASSERT_EQ(SLsetTextFilePathIn(t, "/media/cd", "SR1"), 0);
  EXPECT_EQ(std::string(SLgetTextKeyText(t)), "/media/cd/SR1");
  EXPECT_EQ(t->importInfoRef.number, t->importInfo->number);
  OBobjectFree(t);
  SLreleaseImageChain(im);
}

TEST(Records, EnsureUids) {
  imageOB *im = chain("U1", "", "", "");
  ASSERT_EQ(SLensureUids(im), 0);
  EXPECT_FALSE(SLgetTextField(im, IoNimageInstanceUID).IsEmpty());
  EXPECT_FALSE(SLgetTextField(im->series, IoNseriesInstanceUID).IsEmpty());
  EXPECT_FALSE(SLgetTextField(im->series->study, IoNstudyInstanceUID).IsEmpty());
  EXPECT_EQ(std::string(SLgetTextField(im, IoNimageInstanceUID)).find_first_not_of("0123456789."),
            std::string::npos);
  SLreleaseImageChain(im);
  imageOB *lone = image("");
  EXPECT_EQ(SLensureUids(lone), -1);
  EXPECT_FALSE(SLgetTextField(lone, IoNimageInstanceUID).IsEmpty());  // done so far stays
  OBobjectFree(lone);
}

TEST(Records, DottedNumbers) {
  struct Row {
    const char *a, *b;
    int expect;
  } rows[] = {
      {"1.2.9", "1.2.10", -1},
      {"1.2.10", "1.2.9", 1},
      {"1.2.3", "1.2.3", 0},
      {"1.2", "1.2.3", -1},  // a missing component first
      {"1.2.3", "1.2", 1},
      {"1.2.x", "1.2.3", 1},  // not a number after numbers
      {"1.2.3", "1.2.x", -1},
      {"1.2.a", "1.2.b", -1},
      {"1.2.99999999999999999999", "1.2.99999999999999999998", 1},  // beyond int
      {"1.2.0010", "1.2.9", 1},
      {"1.2.010", "1.2.10", 0},
      {"", "", 0},
      {"", "1", 1},  // an empty component is not a number
      {"1..2", "1.0.2", 1},
  };
  for (const Row &r : rows) {
    EXPECT_EQ(SLcompareDottedNumbers(r.a, r.b), r.expect) << r.a << " vs " << r.b;
    EXPECT_EQ(SLcompareDottedNumbers(r.b, r.a), -r.expect) << r.b << " vs " << r.a;
  }
}

TEST(Records, RecordOrderCases) {
  SLsetRecordOrder(true, 0);
  seriesOB *ko = series("7.1", "KO"), *ct = series("7.2", "CT");
  OBseriesVaSet(ko, IoNseriesDate, "01-JAN-1990", 0);
  OBseriesVaSet(ct, IoNseriesDate, "01-JAN-2020", 0);
  DBobject *a = ko, *b = ct;
  EXPECT_EQ(SLcompareRecords(&a, &b), 1);  // key objects after every other series
  EXPECT_EQ(SLcompareRecords(&b, &a), -1);
  imageOB *i2 = image("1.2.10", 2), *i10 = image("1.2.9", 10), *u10 = image("1.2.10", 10);
  a = i2, b = i10;
  EXPECT_EQ(SLcompareRecords(&a, &b), -1);
  a = i10, b = u10;
  EXPECT_EQ(SLcompareRecords(&a, &b), -1);  // 1.2.9 before 1.2.10
  studyOB *older = study("8.1", "01-JAN-2000"), *newer = study("8.2", "01-JAN-2010");
  a = older, b = newer;
  EXPECT_EQ(SLcompareRecords(&a, &b), 1);  // newest first
  SLsetRecordOrder(false, 0);
  EXPECT_EQ(SLcompareRecords(&a, &b), -1);
  SLsetRecordOrder(true, 0);
  a = nullptr;
  EXPECT_EQ(SLcompareRecords(&a, &b), -1);
  EXPECT_EQ(SLcompareRecords(&b, &a), 1);
  a = ko;  // other types order by object type, both ways
  EXPECT_EQ(SLcompareRecords(&a, &b), -SLcompareRecords(&b, &a));
  for (DBobject *r : std::initializer_list<DBobject *>{ko, ct, i2, i10, u10, older, newer})
    OBobjectFree(r);
}

// Patients sort by family name, first name and ID, case aside; equal ones
// keep their order.
TEST(Records, PatientsSortByNameThenIdStably) {
  struct Row {
    const char *id, *family, *first;
  };
  const Row rows[] = {{"P5", "smith", "ann"}, {"P1", "Smith", "Ann"}, {"P2", "DOE", "Zed"},
                      {"P3", "doe", "zed"},   {"P0", "Doe", ""},      {"P4", "SMITH", "ann"},
                      {"P4", "Smith", "ANN"}};
  std::vector<DBobject *> records;
  for (const Row &r : rows) records.push_back(patient(r.id, r.family, r.first));
  std::vector<DBobject *> sorted = records;
  SLsortRecords(sorted);
  const std::vector<DBobject *> expected = {records[4], records[2], records[3], records[1],
                                            records[5], records[6], records[0]};
  EXPECT_EQ(sorted, expected);
  for (DBobject *r : records) OBobjectFree(r);
}

namespace {

// SLsortRecords (which reads each record's keys once) orders records as a
// stable sort by the record order does; frees them.
void expectSortedAsTheRecordOrder(const std::vector<DBobject *> &records) {
  std::vector<DBobject *> sorted = records, expected = records;
  SLsortRecords(sorted);
  std::stable_sort(expected.begin(), expected.end(),
                   [](DBobject *a, DBobject *b) { return SLcompareRecords(&a, &b) < 0; });
  EXPECT_EQ(sorted, expected);
  for (DBobject *r : records) OBobjectFree(r);
}

}  // namespace

// Many patients with equal and case-different names: the sort of patients
// (which reads each one's fields once) orders as a stable sort by the
// record order does.
TEST(Records, PatientsSortAsTheRecordOrderSortsThem) {
  std::mt19937 rng(41);
  const char *names[] = {"",      "doe",    "DOE",          "Doe^",  "smith",
                         "Smith", "smith ", "\xc3\xa9mile", "O'Neil"};
  const char *ids[] = {"", "1", "01", "P1", "p1", "P10"};
  std::vector<DBobject *> records;
  for (int i = 0; i < 1000; ++i)
    records.push_back(patient(ids[rng() % std::size(ids)], names[rng() % std::size(names)],
                              names[rng() % std::size(names)]));
  expectSortedAsTheRecordOrder(records);
}

// Images too are keyed once each: equal numbers, UIDs that are prefixes of
// each other and equal records order as a stable sort by the record order.
TEST(Records, ImagesSortAsTheRecordOrderSortsThem) {
  std::mt19937 rng(43);
  const char *uids[] = {"", "1.2", "1.2.9", "1.2.10", "1.2.010", "1.2.a", "1.10"};
  const int32_t numbers[] = {0, 1, 2, 10, -1};
  std::vector<DBobject *> records;
  for (int i = 0; i < 1000; ++i)
    records.push_back(image(uids[rng() % std::size(uids)], numbers[rng() % std::size(numbers)]));
  expectSortedAsTheRecordOrder(records);
}

// 1,000 random records of mixed types with many equal keys and prefix UIDs:
// the order must be antisymmetric and transitive for a sort to be defined.
TEST(Records, RecordOrderIsAStrictWeakOrder) {
  std::mt19937 rng(39);
  auto pick = [&](int n) { return (int)(rng() % n); };
  const char *dates[] = {"",           "01-JAN-2000", "01-JAN-00", "15-FEB-1999", "31-DEC-2049",
                         "29-FEB-2000"};
  const char *times[] = {"", "10:00", "10:00:01", "09:59"};
  const char *names[] = {"", "doe", "DOE", "Smith", "smith "};
  const char *uids[] = {
      "1.2", "1.2.3", "1.2.3.4", "1.2.30", "1.2.x", "", "1.2.99999999999999999999"};
  const char *modalities[] = {"CT", "KO", "MR"};
  std::vector<DBobject *> records;
  for (int i = 0; i < 1000; ++i) {
    switch (pick(7)) {
      case 0:
        records.push_back(patient(uids[pick(7)], names[pick(5)], names[pick(5)]));
        break;
      case 1:
        records.push_back(study(uids[pick(7)], dates[pick(6)], times[pick(4)]));
        break;
      case 2: {
        seriesOB *s = series(uids[pick(7)], modalities[pick(3)]);
        OBseriesVaSet(s, IoNseriesDate, dates[pick(6)], IoNseriesTime, times[pick(4)], 0);
        records.push_back(s);
        break;
      }
      case 3:
        records.push_back(image(uids[pick(7)], pick(4) - 1));
        break;
      case 4: {
        SourceScope s;
        textOB *t = DBcreateText();
        OBtextVaSet(t, IoNtextDate, dates[pick(6)], IoNtextTime, times[pick(4)], 0);
        records.push_back(t);
        break;
      }
      case 5:
        records.push_back(nullptr);
        break;
      default: {
        SourceScope s;
        records.push_back(DBcreateInterpretation());
      }
    }
  }
  for (int mode = 0; mode < 2; ++mode) {
    SLsetRecordOrder(mode == 0, mode);
    const size_t n = 160;  // every triple of a sample; every pair of all
    for (size_t i = 0; i < records.size(); ++i)
      for (size_t j = 0; j < records.size(); ++j) {
        int ab = SLcompareRecords(&records[i], &records[j]);
        int ba = SLcompareRecords(&records[j], &records[i]);
        ASSERT_EQ(ab, -ba) << i << "," << j;
      }
    for (size_t i = 0; i < n; ++i)
      for (size_t j = 0; j < n; ++j) {
        int ij = SLcompareRecords(&records[i], &records[j]);
        for (size_t k = 0; k < n; ++k) {
          int jk = SLcompareRecords(&records[j], &records[k]);
          int ik = SLcompareRecords(&records[i], &records[k]);
          if (ij <= 0 && jk <= 0) {
            ASSERT_LE(ik, 0) << i << "," << j << "," << k;
          }
          if (ij == 0 && jk == 0) {
            ASSERT_EQ(ik, 0) << i << "," << j << "," << k;
          }
        }
      }
    std::vector<DBobject *> sorted = records;
    std::sort(sorted.begin(), sorted.end(),
              [](DBobject *x, DBobject *y) { return SLcompareRecords(&x, &y) < 0; });
    for (size_t i = 1; i < sorted.size(); ++i)
      ASSERT_LE(SLcompareRecords(&sorted[i - 1], &sorted[i]), 0);
  }
  SLsetRecordOrder(true, 0);
  for (DBobject *r : records) OBobjectFree(r);
}

// Every file-based source names an image by its file, the DICOM kind too
// (its image nodes open their files through this text); the SRA kind has
// no file to name.
TEST(Records, KeyTextOfEachSourceKind) {
  struct Case {
    int16_t source;
    int kind;
    bool named;
  } cases[] = {{-1, DB_SOURCE_DICOM, true},       {-1025, DB_SOURCE_DICOMDIR, true},
               {-2049, DB_SOURCE_FILEOPEN, true}, {-3073, DB_SOURCE_HPSONOS, true},
               {-4097, DB_SOURCE_ATL, true},      {-5121, DB_SOURCE_SRA, false}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.kind);
    ASSERT_EQ(DBgetSourceKind(c.source), c.kind);
    const int16_t previous = DBsetCurrentDatabase(c.source);
    imageOB *im = DBcreateImage();
    DBsetCurrentDatabase(previous);
    ASSERT_NE(im, nullptr);
    ASSERT_EQ(SLsetImageFilePath(im, "/media/cd/IM1"), 0);
    EXPECT_EQ(std::string(SLgetObjectKeyText(im)), c.named ? "/media/cd/IM1" : "");
    EXPECT_EQ(SLdropIncompleteImage(im), nullptr);  // image and import info released (ASan)
  }
}

// A field read into the caller's buffer, whatever that buffer held before:
// a text at its field's full width, or in another character set, comes
// whole and ended; a number reads as the bytes it spells, as into a
// cleared buffer; what a record lacks reads as "".
TEST(Records, AFieldReadIntoABufferIsWhatItHolds) {
  constexpr char kStale = 'X';  // what the stack held before
  constexpr int32_t kNumberSpellingText = 0x41414141;
  const std::string latin1Name(DB_PERSON_NAME_PART_SIZE + 10, '\xE9');  // longer than its field
  constexpr size_t kLongStringMost = 64;  // a description's most characters
  const std::string fullDescription(kLongStringMost, 'D');
  patientOB *p = patient("ID1", latin1Name.c_str());
  seriesOB *s = series("1.2");
  OBseriesVaSet(s, IoNseriesDescription, fullDescription.c_str(), IoNseriesNumber,
                kNumberSpellingText, 0);
  studyOB *st = study("1.3", "29-FEB-2024");
  struct Row {
    const char *what;
    DBobject *record;
    int32_t field;
    std::string expected;
  };
  const Row rows[] = {
      {"a name cut to its field, another set's bytes", p, IoNfamilyName,
       DBownedText(p->familyName)},
      {"a text filling its field", s, IoNseriesDescription, fullDescription},
      {"a date", st, IoNstudyDate, "29-FEB-2024"},
      {"a number read as a text", s, IoNseriesNumber, "AAAA"},
      {"a field of another kind of record", p, IoNseriesDescription, ""},
      {"no record", nullptr, IoNfamilyName, ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<char> buffer(SL_FIELD_BUFFER, kStale);
    EXPECT_EQ(std::string(SLreadTextField(r.record, r.field, buffer.data())), r.expected);
    EXPECT_EQ(std::string(SLgetTextField(r.record, r.field)), r.expected);
  }
  OBobjectFree(p);
  OBobjectFree(s);
  OBobjectFree(st);
}
