// The accessor engine: field tables, list walking, value kinds, dates.
#include <cstring>
#include <set>
#include <thread>
#include <vector>

#include "objects/OBdate.h"
#include "objects/OBdocument.h"
#include "objects/OBlut.h"
#include "objects/OBmodality.h"
#include "objects/OBprotocol.h"
#include "objects/OBstatus.h"
#include "OBtestUtil.h"

using namespace obtest;

// Every accepted id travels as the global table says, so that a record that
// refuses it skips the right kind of value; the known exceptions are the
// integers that the PET record and the series keep under ids that other
// records hold as floats or arrays.
TEST(OBaccess, RecordTablesAgreeWithTheGlobalKinds) {
  const std::set<std::pair<int32_t, int32_t>> integers = {
      {DB_ImagePT, OB_FIELD(28, 33)}, {DB_ImagePT, OB_FIELD(29, 14)}, {DB_ImagePT, OB_FIELD(30, 2)},
      {DB_Series, OB_FIELD(22, 14)},  {DB_Series, OB_FIELD(22, 15)},  {DB_Series, OB_FIELD(36, 2)},
      {DB_Series, OB_FIELD(36, 3)}};
  for (size_t s = 0; s < OBallLayoutsCount; ++s) {
    const OBrecordLayout &rtab = *OBallLayouts[s];
    std::set<std::pair<int32_t, int>> seen;
    for (size_t i = 0; i < rtab.count; ++i) {
      const OBfieldDef &f = rtab.fields[i];
      EXPECT_TRUE(seen.insert({f.id, f.access}).second) << rtab.recordName << " lists " << f.id << " twice";
      OBkind global = OBfieldKind(f.id);
      if (integers.count({rtab.type, f.id})) {
        EXPECT_EQ(f.kind, OB_K_INT);
        continue;
      }
      EXPECT_EQ(f.kind, global) << rtab.recordName << " field " << OB_FIELD_GROUP(f.id) << "." << OB_FIELD_INDEX(f.id);
    }
  }
  EXPECT_EQ(OBfieldKind(OB_FIELD(1, 6)), OB_K_NONE);
  EXPECT_EQ(OBfieldKind(0), OB_K_NONE);
  EXPECT_EQ(OBfieldKind(OB_FIELD(99, 0)), OB_K_NONE);
}

// The reference: the first field of the table with the id and the access.
const OBfieldDef *fieldByWalk(const OBrecordLayout &rtab, int32_t id, bool set) {
  const uint8_t bit = set ? OB_SET : OB_GET;
  for (size_t i = 0; i < rtab.count; ++i)
    if (rtab.fields[i].id == id && (rtab.fields[i].access & bit)) return &rtab.fields[i];
  return nullptr;
}

// Every id of the table, its neighbours and ids no table holds, both ways.
void expectFieldsAsWalk(const OBrecordLayout &rtab) {
  std::vector<int32_t> ids = {0, -1, OB_FIELD(99, 0), INT32_MAX, INT32_MIN};
  for (size_t i = 0; i < rtab.count; ++i)
    for (int32_t id : {rtab.fields[i].id - 1, rtab.fields[i].id, rtab.fields[i].id + 1})
      ids.push_back(id);
  for (int32_t id : ids)
    for (bool set : {false, true})
      EXPECT_EQ(OBfindField(rtab, id, set), fieldByWalk(rtab, id, set))
          << rtab.recordName << " field " << id << (set ? " set" : " get");
}

// An id served by two fields, one for each access; one listed again after a
// field serving both; one no access reaches; enough ids to fill the index.
#define OWN_FIELD(id, access, offset) \
  { id, OB_K_INT, access, 0, OB_SP_NONE, 0, offset, 0, 0 }
// clang-format off
const OBfieldDef kOwnFields[] = {
    OWN_FIELD(OB_FIELD(1, 1), OB_GET, 8),  OWN_FIELD(OB_FIELD(1, 1), OB_SET, 12),
    OWN_FIELD(OB_FIELD(1, 2), OB_GS, 16),  OWN_FIELD(OB_FIELD(1, 2), OB_SET, 20),
    OWN_FIELD(OB_FIELD(1, 2), OB_GET, 24), OWN_FIELD(OB_FIELD(1, 3), 0, 28),
    OWN_FIELD(OB_FIELD(1, 3), OB_SET, 32), OWN_FIELD(OB_FIELD(2, 1), OB_GS, 36),
    OWN_FIELD(OB_FIELD(3, 1), OB_GS, 40),  OWN_FIELD(OB_FIELD(4, 1), OB_GET, 44),
    OWN_FIELD(OB_FIELD(5, 1), OB_GS, 48),  OWN_FIELD(OB_FIELD(6, 1), OB_GS, 52),
    OWN_FIELD(OB_FIELD(7, 1), OB_SET, 56), OWN_FIELD(OB_FIELD(8, 1), OB_GS, 60),
    OWN_FIELD(OB_FIELD(8, 1), OB_GS, 64),  OWN_FIELD(OB_FIELD(9, 1), OB_GS, 68),
};
// clang-format on
#undef OWN_FIELD
const OBrecordLayout kOwnLayout = {
    1, 0, "ownVaSet", "ownVaGet", "ownOB", nullptr, kOwnFields, std::size(kOwnFields), nullptr};
const OBrecordLayout kRacedLayout = {
    1, 0, "ownVaSet", "ownVaGet", "ownOB", nullptr, kOwnFields, std::size(kOwnFields), nullptr};
const OBrecordLayout kEmptyLayout = {1,       0,       "ownVaSet", "ownVaGet", "ownOB",
                                     nullptr, nullptr, 0,          nullptr};

TEST(OBaccess, FieldLookupChoosesAsTheTableWalk) {
  for (size_t s = 0; s < OBallLayoutsCount; ++s) expectFieldsAsWalk(*OBallLayouts[s]);
  expectFieldsAsWalk(kOwnLayout);
  expectFieldsAsWalk(kEmptyLayout);
  EXPECT_EQ(OBfindField(kOwnLayout, OB_FIELD(1, 1), true)->offset, 12u);
  EXPECT_EQ(OBfindField(kOwnLayout, OB_FIELD(1, 2), true)->offset, 16u);
  EXPECT_EQ(OBfindField(kOwnLayout, OB_FIELD(1, 3), false), nullptr);
}

// Threads that look a table up for the first time at once (the pixel reader
// beside the window) all get the table's own fields.
TEST(OBaccess, FieldLookupOfThreadsAtOnce) {
  constexpr int kThreads = 4;
  std::vector<std::thread> threads;
  std::vector<const OBfieldDef *> found(kThreads);
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back(
        [&found, t] { found[size_t(t)] = OBfindField(kRacedLayout, OB_FIELD(1, 2), true); });
  for (std::thread &t : threads) t.join();
  for (const OBfieldDef *f : found) EXPECT_EQ(f, &kOwnFields[2]);
  expectFieldsAsWalk(kRacedLayout);
}

// A list mixing integers, doubles and pointers with refused ids of every kind
// in the middle: each refused id prints one message and every later pair is
// still read in step.
TEST(OBaccess, RefusedIdsInTheMiddleKeepTheListInStep) {
  Owned<imageCTOB> ct(DBallocImageCT());
  Stderr err;
  int status = OBimageCTVaSet(ct.get(),                        //
                              OB_FIELD(29, 4), 11,             // int
                              OB_FIELD(31, 1), 7.5,            // MR float: refused
                              OB_FIELD(29, 0), 120.5,          // double
                              OB_FIELD(29, 1), "PLATE",        // CR text: refused
                              OB_FIELD(30, 3), "CW",           // text
                              OB_FIELD(29, 12), 99,            // CR int: refused
                              OB_FIELD(30, 1), -12.25,         // double
                              OB_FIELD(31, 31), (void *)ct.get(),  // MR array: refused
                              OB_FIELD(29, 5), 250,            // int
                              0);
  EXPECT_EQ(status, OB_ERR);
  std::string text = err.text();
  EXPECT_EQ(ct->exposureTime, 11);
  EXPECT_EQ(ct->kvp, 120.5f);
  EXPECT_STREQ(ct->rotationDirection, "CW");
  EXPECT_EQ(ct->gantryDetectorTilt, -12.25f);
  EXPECT_EQ(ct->xrayTubeCurrent, 250);
  for (int id : {OB_FIELD(31, 1), OB_FIELD(29, 1), OB_FIELD(29, 12), OB_FIELD(31, 31)})
    EXPECT_NE(text.find("OBimageCTVaSet: invalid imageCTOB field: " + std::to_string(id) + "\n"), std::string::npos)
        << id;

  // The getter side: destinations after a refused id are all written.
  int32_t exposure = 0, current = 0;
  float kvp = 0, junk = 0;
  Stderr err2;
  EXPECT_EQ(OBimageCTVaGet(ct.get(), OB_FIELD(29, 4), &exposure, OB_FIELD(31, 1), &junk, OB_FIELD(29, 0), &kvp,
                           OB_FIELD(29, 5), &current, 0),
            OB_ERR);
  err2.text();
  EXPECT_EQ(exposure, 11);
  EXPECT_EQ(kvp, 120.5f);
  EXPECT_EQ(current, 250);
  EXPECT_EQ(junk, 0.0f);
}

// An id that no table knows cannot be skipped safely: the walk stops there.
TEST(OBaccess, UnknownIdStopsTheWalk) {
  Owned<imageCTOB> ct(DBallocImageCT());
  Stderr err;
  EXPECT_EQ(OBimageCTVaSet(ct.get(), OB_FIELD(29, 4), 1, OB_FIELD(1, 6), 2.0, OB_FIELD(29, 5), 3, 0), OB_ERR);
  EXPECT_NE(err.text().find("invalid imageCTOB field: 2054"), std::string::npos);
  EXPECT_EQ(ct->exposureTime, 1);
  EXPECT_EQ(ct->xrayTubeCurrent, 0);
}

TEST(OBaccess, EmptyListsNullDestinationsAndHeaderFields) {
  Owned<imageCROB> cr(DBallocImageCR());
  cr->exposureTime = 5;
  EXPECT_EQ(OBimageCRVaGet(cr.get(), 0), 0);
  EXPECT_EQ(OBimageCRVaGet(cr.get(), OB_FIELD(29, 4), nullptr, OB_FIELD(29, 1), nullptr, 0), 0);
  EXPECT_EQ(cr->exposureTime, 5);

  // Layout number: 16 bits kept, read sign-extended.
  int32_t layout = 0;
  EXPECT_EQ(OBimageCRVaGet(cr.get(), OB_FIELD(1, 1), &layout, 0), 0);
  EXPECT_EQ(layout, 783);
  EXPECT_EQ(OBimageCRVaSet(cr.get(), OB_FIELD(1, 1), 0x1FFFF, 0), 0);
  EXPECT_EQ(OBimageCRVaGet(cr.get(), OB_FIELD(1, 1), &layout, 0), 0);
  EXPECT_EQ(layout, -1);

  // Key text: built from the key when empty.
  std::strcpy(cr->systemId, "SYS");
  std::strcpy(cr->creationDate, "NULL");
  cr->number = 12;
  char key[98];
  EXPECT_EQ(OBimageCRVaGet(cr.get(), OB_FIELD(1, 3), key, 0), 0);
  EXPECT_STREQ(key, "I1.SYS.NULL.12");

  // The object type cannot be changed through a setter: the record would be
  // read with another layout.
  Stderr err;
  EXPECT_EQ(OBimageCRVaSet(cr.get(), OB_FIELD(1, 0), DB_ImageMR, 0), OB_ERR);
  err.text();
  EXPECT_EQ(cr->objectType, DB_ImageCR);
  EXPECT_EQ(OBimageCRVaSet(cr.get(), OB_FIELD(1, 0), DB_ImageCR, 0), 0);

  // Next and previous are record pointers.
  DBobject *next = nullptr;
  cr->next = cr.get();
  EXPECT_EQ(OBimageCRVaGet(cr.get(), OB_FIELD(1, 4), &next, 0), 0);
  EXPECT_EQ(next, cr.get());
  EXPECT_EQ(OBimageCRVaSet(cr.get(), OB_FIELD(1, 4), nullptr, 0), 0);
  EXPECT_EQ(cr->next, nullptr);
}

// Texts and sounds share their accessors; any other record is refused, not
// written into.
TEST(OBaccess, TextAccessorsServeSoundsAndRefuseOtherTypes) {
  Owned<soundOB> sound(DBallocSound());
  Owned<studyOB> study(DBallocStudy());
  Owned<interpretationOB> in(DBallocInterpretation());
  EXPECT_EQ(OBtextVaSet(sound.get(), OB_FIELD(49, 0), "WAVE", 0), 0);
  EXPECT_STREQ(sound->format, "WAVE");
  Stderr err;
  EXPECT_EQ(OBtextVaSet(reinterpret_cast<textOB *>(study.get()), OB_FIELD(49, 0), "WAVE", 0), OB_ERR);
  EXPECT_EQ(OBresultsVaSet(reinterpret_cast<resultsOB *>(in.get()), OB_FIELD(47, 3), "X", 0), OB_ERR);
  std::string text = err.text();
  EXPECT_NE(text.find("OBtextVaSet: bad object type\n"), std::string::npos);
  EXPECT_NE(text.find("OBresultsVaSet: bad object type\n"), std::string::npos);
  EXPECT_EQ(study->studyTime[0], 0);
}

TEST(OBaccess, DateTexts) {
  struct Case {
    const char *text;
    int status, day, month, year;
  } cases[] = {
      {"29-FEB-2000", 0, 29, 2, 2000}, {"01-JAN-50", 0, 1, 1, 1950},   {"31-DEC-49", 0, 31, 12, 2049},
      {"31-FEB-2001", 0, 31, 2, 2001},  // stored texts are read as they are
      {"15-Jan-2001", OB_ERR, 15, 0, 0}, {"32-JAN-2001", OB_ERR, 0, 0, 0}, {"01-JAN-1499", OB_ERR, 1, 1, 1499},
      {"1-JAN-2001", OB_ERR, 0, 0, 0},   {"", OB_ERR, 0, 0, 0},
  };
  for (const Case &c : cases) {
    int d = -1, m = -1, y = -1;
    EXPECT_EQ(OBparseDate(c.text, &d, &m, &y), c.status) << c.text;
    EXPECT_EQ(d, c.day) << c.text;
    EXPECT_EQ(m, c.month) << c.text;
    EXPECT_EQ(y, c.year) << c.text;
  }
  EXPECT_EQ(OBgetMonthNumber("DEC"), 12);
  EXPECT_EQ(OBgetMonthNumber("DECEMBER"), -1);

  char buf[12];
  EXPECT_EQ(OBformatDate(29, 2, 2000, buf), 0);
  EXPECT_STREQ(buf, "29-FEB-00");
  EXPECT_EQ(OBformatDate(3, 4, 1950, buf), 0);
  EXPECT_STREQ(buf, "03-APR-50");
  EXPECT_EQ(OBformatDate(3, 4, 2050, buf), 0);
  EXPECT_STREQ(buf, "03-APR-2050");
  std::strcpy(buf, "keep");
  EXPECT_EQ(OBformatDate(29, 2, 1900, buf), OB_ERR);
  EXPECT_EQ(OBformatDate(31, 2, 2001, buf), OB_ERR);
  EXPECT_EQ(OBformatDate(31, 4, 2001, buf), OB_ERR);
  EXPECT_EQ(OBformatDate(1, 13, 2001, buf), OB_ERR);
  EXPECT_STREQ(buf, "keep");

  struct TimeCase {
    const char *text;
    int status, h, m, s;
  } times[] = {
      {"10:20", 0, 10, 20, 0}, {"10:20:", 0, 10, 20, 0}, {"10:20:5", 0, 10, 20, 5}, {"23:59:59", 0, 23, 59, 59},
      {"24:00", OB_ERR, 0, 0, 0}, {"10:61:00", OB_ERR, 10, 0, 0}, {"10-20", OB_ERR, 0, 0, 0},
      {"10:20:300", OB_ERR, 0, 0, 0},
  };
  for (const TimeCase &c : times) {
    int h = -1, m = -1, s = -1;
    EXPECT_EQ(OBparseTime(c.text, &h, &m, &s), c.status) << c.text;
    EXPECT_EQ(h, c.h) << c.text;
    EXPECT_EQ(m, c.m) << c.text;
    EXPECT_EQ(s, c.s) << c.text;
  }
}

// Date fields take only real calendar days (or nothing).
TEST(OBaccess, DateSettersRefuseDaysTheMonthDoesNotHave) {
  Owned<resultsOB> results(DBallocResults());
  struct Case {
    const char *text;
    int status;
  } cases[] = {{"29-FEB-2000", 0}, {"29-FEB-1900", OB_ERR}, {"31-FEB-2001", OB_ERR},
               {"28-FEB-01", 0},   {"garbage", OB_ERR},     {"", 0}};
  for (const Case &c : cases) {
    std::strcpy(results->resultDate, "01-JAN-2001");
    Stderr err;
    EXPECT_EQ(OBresultsVaSet(results.get(), OB_FIELD(47, 0), c.text, 0), c.status) << c.text;
    err.text();
    EXPECT_STREQ(results->resultDate, c.status == 0 ? c.text : "01-JAN-2001") << c.text;
  }
}

// Text setters cut at a character boundary: never half a multibyte character
// or half an escape sequence.
TEST(OBaccess, TextsAreCutAtCharacterBoundaries) {
  Owned<imageCROB> cr(DBallocImageCR());
  struct Case {
    std::string value, stored;
  } cases[] = {
      {"ABCDEFGHIJKLMNO\xc3\xa9", "ABCDEFGHIJKLMNO"},           // a two-byte UTF-8 character at the cut
      {"ABCDEFGHIJKLMN\xc3\xa9Z", "ABCDEFGHIJKLMN\xc3\xa9"},    // fits whole
      {"ABCDEFGHIJKLMNO\x1b$B", "ABCDEFGHIJKLMNO"},             // an escape at the cut
      {"ABCDEFGHIJKLMNOPQRST", "ABCDEFGHIJKLMNOP"},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(OBimageCRVaSet(cr.get(), OB_FIELD(29, 11), c.value.c_str(), 0), 0);
    EXPECT_EQ(std::string(cr->cassetteSize), c.stored);
  }
}
