/*
 * Checks the image variables from name to value: a name gives a code, a code gives a descriptor
 * with type, length, table and field, and IOobjectVaGet uses the code to read a value out of the
 * records held by an IOobject. The tests follow that path in order, then try it with records
 * filled to their limits, with known values and with empty slots. Records and Value tie allocation
 * and release to a scope, so a test that stops early still frees what it took.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <string.h>

#include <string>

#include "Ob_db/Db/DBalloc.h"
#include "objects/IOcatalogue.h"
#include "objects/IOvariables.h"
#include "objects/OBaccess.h"
#include "objects/OBdocument.h"
#include "objects/OBfullName.h"
#include "objects/OBhub.h"
#include "objects/OBlut.h"
#include "objects/OBshared.h"

namespace {


// The match is exact: the lower-case spelling of a known name gives -1. Code 0 belongs to a real
// variable, so a caller must test for -1, not for zero, to see that a name is unknown.
TEST(IOcatalogue, CodesByName) {
  struct Case {
    const char *name;
    int32_t code;
  } cases[] = {{"IoNpatientID", 218},
               {"IoNpatientFullName", 10000},
               {"-", 9999},
               {"IoNnbEnergyWindows", 430},
               {"ionpatientid", -1},
               {"IoNkeyImageNoteObserverName", 10095},
               {"IoNcurveInstanceUID", 0},
               {"IoNnoSuchVariable", -1},
               {"", -1}};
  for (const Case &c : cases) EXPECT_EQ(IOgetIoNcode(c.name), c.code) << c.name;
  EXPECT_EQ(IOgetIoNcode(nullptr), -1);
}

// The result and the descriptor must be read together: 10053 succeeds with every field -1, while
// 297 fails with the same contents.
TEST(IOcatalogue, Descriptors) {
  struct Case {
    int32_t code;
    int result;
    IoNstruct d;
  } cases[] = {
      {46, 0, {1, 64, -1, -1, 4, OB_FIELD(4, 0), -1, -1}},
      {8, 0, {5, 16, OB_FIELD(35, 3), 6, 0, OB_FIELD(35, 7), -1, -1}},
      {398, 0, {3, -1, -1, -1, 16, OB_FIELD(28, 46), 11, OB_FIELD(34, 3)}},
      {504, 0, {3, -1, -1, -1, 27, OB_FIELD(44, 3), -1, -1}},
      {471, 0, {6, -1, -1, 3, 24, OB_FIELD(42, 3), -1, -1}},
      {123, 0, {1, 64, -1, -1, 5, OB_FIELD(29, 8), -1, -1}},
      {10092, 0, {1, 256, -1, -1, 33, OB_FIELD(29, 8), -1, -1}},
      {420, 0, {2, -1, -1, -1, 22, OB_FIELD(36, 2), 15, OB_FIELD(36, 1)}},
      {339, 0, {1, 2, -1, -1, 14, OB_FIELD(22, 0), -1, -1}},
      {10053, 0, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {297, -1, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {9999, -1, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {10000, -1, {-1, -1, -1, -1, -1, -1, -1, -1}},
      {10067, -1, {-1, -1, -1, -1, -1, -1, -1, -1}},
  };
  for (const Case &c : cases) {
    IoNstruct *d = nullptr;
    EXPECT_EQ(IOgetIoNstruct(c.code, &d), c.result) << c.code;
    // The pointer must be set even when the result is -1, because the comparison below reads
    // through it.
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(memcmp(d, &c.d, sizeof c.d), 0)
        << c.code << ": type " << d->fieldType << " len " << d->fieldLength << " table "
        << d->tableId << " field " << d->fieldId;
  }
  // A code without an entry leaves every field -1 after a filled one.
  IoNstruct *d = nullptr;
  IOgetIoNstruct(46, &d);
  // Code 46 has table 4, so a failed lookup that left the descriptor alone would show 4 below.
  EXPECT_EQ(IOgetIoNstruct(12345, &d), -1);
  EXPECT_EQ(d->tableId, -1);
}

// The records of one image, released at the end.
struct Records {
  IOobject o;
  Records() {
    // Initialising comes first because it empties the slots that the next lines fill.
    IOinitObject(&o);
    o.importInfo = DBallocImportInfo();
    o.patient = DBallocPatient();
    o.study = DBallocStudy();
    o.series = DBallocSeries();
    o.image = DBallocImage();
    o.voiLut = DBallocVoiLut();
    o.modalityLut = DBallocModalityLut();
    o.qualityControl = DBallocQualityControl();
    o.equipment = DBallocEquipment();
    o.results = DBallocResults();
    o.interpretation = DBallocInterpretation();
    o.text = DBallocText();
    o.presentationState = DBallocPresentationState();
    o.keyImageNote = DBallocKeyImageNote();
  }
  ~Records() {
    // The slots are read at destruction, so a record taken out of its slot by a test must be put
    // back to be freed here. A slot newly filled in the constructor needs an entry in this list
    // too.
    DBobject *all[] = {
        o.importInfo,        o.patient,        o.study,     o.series,  o.image,          o.voiLut,
        o.modalityLut,       o.qualityControl, o.equipment, o.results, o.interpretation, o.text,
        o.presentationState, o.keyImageNote};
    for (DBobject *r : all) OBobjectFree(r);
  }
};

struct Value {
  IoNvalue v;
  Value() { IOinitValue(&v); }
  ~Value() { IOfreeValue(&v); }
};

// Finds the field table by the record's own objectType; null means that no layout has that type.
const OBrecordLayout *layoutOf(const DBobject *r) {
  for (size_t i = 0; i < OBallLayoutsCount; ++i)
    if (OBallLayouts[i]->type == r->objectType) return OBallLayouts[i];
  return nullptr;
}

// Maps a descriptor's table number to the slot holding its record, for example 12 to the patient.
// Null makes the caller skip the comparison with the slot, not the status checks.
DBobject *recordOfTable(const IOobject &o, int32_t table) {
  switch (table) {
    case 2:
      return o.equipment;
    case 4:
      return o.image;
    case 9:
      return o.importInfo;
    case 10:
      return o.modalityLut;
    case 12:
      return o.patient;
    case 13:
      return o.series;
    case 14:
      return o.study;
    case 24:
      return o.qualityControl;
    case 30:
      return o.interpretation;
    case 32:
      return o.presentationState;
    case 33:
      return o.keyImageNote;
    default:
      return nullptr;
  }
}

// Fills every plain text slot of the record to its last character.
void fillTexts(DBobject *r) {
  const OBrecordLayout *rtab = layoutOf(r);
  ASSERT_NE(rtab, nullptr);
  // The letter follows the field's position, so neighbouring fields differ and a value read from
  // the wrong one shows up; the letters repeat after 26 fields.
  for (size_t j = 0; j < rtab->count; ++j) {
    const OBfieldDef &f = rtab->fields[j];
    // A width below 2 has no room for a character and its terminator.
    if (f.kind != OB_K_TEXT || f.special != OB_SP_NONE || (f.flags & OB_F_KEYTEXT) || f.width < 2)
      continue;
    // An owned field holds a pointer to its text, so the text goes in through OBsetOwnedText;
    // writing letters over the slot would destroy the pointer.
    if (f.flags & OB_F_OWNED) {
      const std::string text(f.width - 2, char('a' + int(j % 26)));
      ASSERT_EQ(OBsetOwnedText(static_cast<char **>(OBfieldAddress(r, f)), text.c_str(), f.width),
                OB_OK);
      continue;
    }
    char *slot = static_cast<char *>(OBfieldAddress(r, f));
    // A width of 16 gives 15 letters, with the terminator at index 15.
    memset(slot, 'a' + int(j % 26), f.width - 1);
    slot[f.width - 1] = 0;
  }
}

TEST(IOvariables, EveryVariableFromRecordsFilledToTheirLimits) {
  Records rec;
  IOobject &o = rec.o;
  DBobject *all[] = {
      o.importInfo,        o.patient,        o.study,     o.series,  o.image,          o.voiLut,
      o.modalityLut,       o.qualityControl, o.equipment, o.results, o.interpretation, o.text,
      o.presentationState, o.keyImageNote};
  for (DBobject *r : all) fillTexts(r);
  int read = 0, texts = 0;
  for (int32_t code = 0; code <= 10200; ++code) {
    IoNstruct *d = nullptr;
    if (IOgetIoNstruct(code, &d) != 0) continue;
    // Copied so that the checks below do not depend on what a later lookup does with the storage
    // behind the pointer.
    const IoNstruct desc = *d;
    // Messages are captured and dropped. The capture must end before the next round starts
    // another, so no exit from the loop body may come between the two calls.
    testing::internal::CaptureStderr();
    Value v;
    const int st = IOobjectVaGet(&o, code, &v.v);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(v.v.type, desc.fieldType) << code;
    // Descriptors of any other table must answer -2: code 504 names table 27 and code 10053 table
    // -1, so both take that branch.
    const bool hasReader = desc.tableId == 1 || desc.tableId == 2 ||
                           (desc.tableId >= 4 && desc.tableId <= 10) || desc.tableId == 12 ||
                           desc.tableId == 13 || desc.tableId == 14 || desc.tableId == 22 ||
                           desc.tableId == 23 || desc.tableId == 24 || desc.tableId == 25 ||
                           desc.tableId == 28 || desc.tableId >= 29;
    if (!hasReader) {
      EXPECT_EQ(st, -2) << code;
      continue;
    }
    EXPECT_NE(st, -2) << code;
    if (st != 0) continue;
    ++read;
    if ((desc.fieldType == 0 || desc.fieldType == 1) && v.v.text && v.v.text[0]) {
      ++texts;
      // The value comes whole, even where the slot is longer than the
      // catalogue's length: the buffer is sized for the slot.
      // Where the table's own record keeps the field as a plain slot, the
      // value is that slot whole.
      DBobject *r = recordOfTable(o, desc.tableId);
      const OBrecordLayout *rtab = r ? layoutOf(r) : nullptr;
      // The last argument false asks for the field that serves reading, since one id may have
      // separate fields for get and set.
      const OBfieldDef *f = rtab ? OBfindField(*rtab, desc.fieldId, false) : nullptr;
      if (f && f->kind == OB_K_TEXT && f->special == OB_SP_NONE && !(f->flags & OB_F_KEYTEXT)) {
        EXPECT_STREQ(v.v.text, OBfieldText(r, *f)) << code;
      }
    }
  }
  // These floors keep the loop from passing when nearly every code is skipped.
  EXPECT_GT(read, 300);
  EXPECT_GT(texts, 150);

  // Study modality: 2 characters in the catalogue but up to 32 in the
  // record; the patient address up to 96: both come whole.
  const std::string longText(200, 'M');
  ASSERT_EQ(OBstudyVaSet(o.study, OB_FIELD(22, 0), longText.c_str(), 0), 0);
  ASSERT_EQ(OBpatientVaSet(o.patient, OB_FIELD(20, 12), longText.c_str(), 0), 0);
  char direct[512];
  Value m;
  ASSERT_EQ(IOobjectVaGet(&o, 339, &m.v), 0);
  ASSERT_EQ(OBstudyVaGet(o.study, OB_FIELD(22, 0), direct, 0), 0);
  // Shows that the record really kept a long text; two equally short texts would also compare
  // equal.
  EXPECT_GE(strlen(direct), 30u);
  EXPECT_STREQ(m.v.text, direct);
  Value a;
  ASSERT_EQ(IOobjectVaGet(&o, 224, &a.v), 0);
  ASSERT_EQ(OBpatientVaGet(o.patient, OB_FIELD(20, 12), direct, 0), 0);
  EXPECT_GE(strlen(direct), 90u);
  EXPECT_STREQ(a.v.text, direct);
}

TEST(IOvariables, TypedLookUps) {
  Records rec;
  IOobject &o = rec.o;
  ASSERT_EQ(OBpatientVaSet(o.patient, OB_FIELD(20, 0), "12345", OB_FIELD(20, 1), "DOE", OB_FIELD(20, 2), "JOHN", 0), 0);
  // Two numbers are stored so that the check of code 249 shows the first one is returned.
  strcpy(o.patient->telephoneNumbers[0], "555-0100");
  strcpy(o.patient->telephoneNumbers[1], "555-0199");
  o.presentationState->objectNumber = 17;
  o.keyImageNote->objectNumber = 23;
  int32_t centers[2] = {40, 50}, widths[2] = {400, 500};
  ASSERT_EQ(OBvoiLutVaSet(o.voiLut, OB_FIELD(36, 1), 2, OB_FIELD(36, 2), centers, OB_FIELD(36, 3), widths, 0), 0);

  {
    Value v;
    EXPECT_EQ(IOobjectVaGet(&o, 218, &v.v), 0);
    EXPECT_EQ(v.v.type, 1);
    EXPECT_STREQ(v.v.text, "12345");
  }
  {
    Value v;
    EXPECT_EQ(IOobjectVaGet(&o, 249, &v.v), 0);
    EXPECT_EQ(v.v.type, 5);
    EXPECT_STREQ(v.v.text, "555-0100");
  }
  // The record holds two windows, but a variable of type 2 gives one float, the first: 40 of {40,
  // 50} and 400 of {400, 500}. No array is handed out.
  for (int32_t code : {420, 421}) {
    Value v;
    EXPECT_EQ(IOobjectVaGet(&o, code, &v.v), 0);
    EXPECT_EQ(v.v.type, 2);
    EXPECT_FLOAT_EQ(v.v.floatValue, code == 420 ? 40.0f : 400.0f);
    EXPECT_EQ(v.v.longArray, nullptr);
  }
  {
    Value v;
    // The two records carry different numbers, 17 and 23, so reading one in place of the other
    // would fail.
    EXPECT_EQ(IOobjectVaGet(&o, 10080, &v.v), 0);
    EXPECT_EQ(v.v.longValue, 17);
    Value k;
    EXPECT_EQ(IOobjectVaGet(&o, 10087, &k.v), 0);
    EXPECT_EQ(k.v.longValue, 23);
  }
  {
    Value v;
    EXPECT_EQ(IOobjectVaGet(&o, 174, &v.v), 0);
    EXPECT_EQ(v.v.type, 7);
    EXPECT_EQ(v.v.longArray, nullptr);
  }
  {
    Value v;
    // Code 10000 has no descriptor, yet it gives a value: the full name composed from the
    // patient's parts.
    EXPECT_EQ(IOobjectVaGet(&o, 10000, &v.v), 0);
    char *expect = nullptr;
    ASSERT_EQ(OBpatientFullNameGet(o.patient, &expect, "%FAM^%FIR^%MID^%PRE^%SUF"), 0);
    EXPECT_STREQ(v.v.text, expect);
    free(expect);
  }
  // The expected name above was built with this same format, so a change to the table's format
  // must be made there too.
  EXPECT_STREQ(IOgetConversionTable()->personNameFormat, "%FAM^%FIR^%MID^%PRE^%SUF");
}

TEST(IOvariables, EmptySlotsAndMissingEntries) {
  IOobject o;
  IOinitObject(&o);
  struct Case {
    int32_t code;
    int result, type;
  } cases[] = {{47, 0, 3},      {0, -2, 1},      {10053, -2, -1},
               {10001, -1, -1}, {10000, -1, -1}, {218, 0, 1}};
  // The type is filled in from the descriptor even when no record is there: 218 succeeds with type
  // 1 and a null text.
  for (const Case &c : cases) {
    Value v;
    EXPECT_EQ(IOobjectVaGet(&o, c.code, &v.v), c.result) << c.code;
    EXPECT_EQ(v.v.type, c.type) << c.code;
    EXPECT_EQ(v.v.text, nullptr) << c.code;
    EXPECT_EQ(v.v.longValue, 0);
  }
  // The key image note slot alone answers its number.
  Records rec;
  rec.o.presentationState->objectNumber = 5;
  keyImageNoteOB *note = rec.o.keyImageNote;
  // With its own slot empty the variable must give 0, not the 5 of the presentation state.
  rec.o.keyImageNote = nullptr;
  Value v;
  EXPECT_EQ(IOobjectVaGet(&rec.o, 10087, &v.v), 0);
  EXPECT_EQ(v.v.longValue, 0);
  // Put back so that Records frees it. The checks above are EXPECT, which does not leave the test,
  // so this line runs even when they fail.
  rec.o.keyImageNote = note;
}

}  // namespace
