// Column definitions, stored layouts and widths, cell texts, record
// descriptions, error messages and registered messages.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Sl/SLcolumns.h"
#include "Sl/SLdate.h"
#include "Sl/SLrecords.h"
#include "base/BAsettingsKey.h"
#include "base/BAsettingsManager.h"
#include "platform/win/user/winuser.h"
#include "sl_fixture.h"

using namespace sltest;

namespace {

// Each call asks the settings manager for the user's root key anew. The tests write to and delete
// from the same store that the loaders read, so a value put there by one test stays for later ones
// unless it is deleted.
CSettingsKeyPtr root() {
  CSettingsKeyPtr r;
  GetSettingsManager()->OpenUserRoot(r);
  return r;
}

// The helper returns void because ASSERT_TRUE needs that. A failed write marks the test as failed
// but leaves only this helper; the calling test goes on.
void store(const char *name, std::vector<std::string> strings) {
  ASSERT_TRUE(root()->SetMultiString(SL_SETTINGS_KEY, name, strings));
}

// Writes one plain string rather than a list. The tests use it for a layout's sort key, kept
// beside the layout's value under the suffixes ".OC" (column) and ".OR" (order).
void storeText(const char *name, const char *text) {
  ASSERT_TRUE(root()->SetString(SL_SETTINGS_KEY, name, text));
}

// Reads just the first count slots, so leftovers behind them never enter a comparison. Order
// matters: the same columns in another order compare as different.
std::vector<int32_t> ids(const SLcolumnLayout &l) {
  std::vector<int32_t> out;
  for (int i = 0; i < l.count; ++i) out.push_back(l.slots[i].GetId());
  return out;
}

// Folds the two results into one string, so that a cell that answers false ("<false>") can be told
// from a cell that succeeds with an empty text ("").
std::string cell(DBobject *r, int index) {
  CString t;
  if (!SLgetCellText(r, index, t)) return "<false>";
  return std::string(t);
}

}  // namespace

TEST(Columns, DefinitionsAndSlots) {
  const SLcolumnDef *defs = SLgetColumnDefs();
  // A column's id is also its index in the table, so a definition inserted in the middle needs its
  // id constant moved with it.
  for (int i = 0; i < SLCOL_COUNT; ++i) EXPECT_EQ(defs[i].id, i);
  EXPECT_EQ(SLfindColumnDef("Kin.Time")->id, SLCOL_KIN_TIME);
  EXPECT_EQ(SLfindColumnDef("Kin.Observer")->id, SLCOL_KIN_OBSERVER);
  EXPECT_EQ(SLfindColumnDef("Patient.Name")->id, SLCOL_PATIENT_NAME);
  // Names match by exact case, and a null name finds nothing instead of failing.
  EXPECT_EQ(SLfindColumnDef("patient.name"), nullptr);
  EXPECT_EQ(SLfindColumnDef(nullptr), nullptr);

  // A slot without a definition still answers every getter, with the defaults and the name
  // "Unknown".
  SLcolumn none;
  EXPECT_EQ(none.GetId(), SL_NO_COLUMN);
  EXPECT_EQ(none.GetTitleId(), 0u);
  EXPECT_EQ(none.GetWidth(), SL_WIDTH_DEFAULT);
  EXPECT_EQ(none.GetAlignment(), SL_ALIGNMENT_DEFAULT);
  EXPECT_STREQ(none.GetName(), "Unknown");
  SLcolumn dob(SLfindColumnDef("Patient.DOB"));
  EXPECT_EQ(dob.GetWidth(), 90);
  EXPECT_EQ(dob.GetAlignment(), SL_ALIGN_CENTRE);
  EXPECT_EQ(dob.GetTitleId(), 3440u);
  // The new width belongs to the slot. The copy below must therefore report 33, not the 90 that
  // the definition gives.
  dob.SetWidth(33);
  EXPECT_EQ(dob.GetWidth(), 33);
  SLcolumn copy;
  copy.CopyFrom(dob);
  EXPECT_EQ(copy.GetWidth(), 33);
  EXPECT_EQ(copy.GetId(), SLCOL_PATIENT_DOB);

  EXPECT_EQ(
      ids(SLgetDefaultLayout(SL_LAYOUT_KEY_IMAGE_NOTE)),
      (std::vector<int32_t>{SLCOL_KIN_CONCEPT_NAME, SLCOL_KIN_OBSERVER, SLCOL_KIN_DATE_TIME}));
  // A layout may have no sort column at all; the patient layout is such a case.
  EXPECT_EQ(SLgetDefaultLayout(SL_LAYOUT_PATIENT).sortKey.column, SL_NO_COLUMN);
}

TEST(Columns, StoredLayouts) {
  SLresetColumnLayouts();
  // A saved default layout reloads the same columns (row 63 has its own name).
  for (int i = 0; i < SL_LAYOUT_COUNT; ++i) {
    // Saving and loading go through the same name, so each default layout must survive the trip
    // with its columns in the same order.
    ASSERT_TRUE(SLsaveColumnLayout(SLgetDefaultLayout(i), SLgetLayoutName(i)));
    SLcolumnLayout back;
    ASSERT_TRUE(SLloadColumnLayout(back, SLgetLayoutName(i)));
    EXPECT_EQ(ids(back), ids(SLgetDefaultLayout(i))) << SLgetLayoutName(i);
  }
  std::vector<std::string> saved;
  // The stored form is the column's name, a comma and one alignment letter. Widths are not part of
  // it.
  ASSERT_TRUE(root()->GetMultiString(SL_SETTINGS_KEY, "PaCol", saved));
  EXPECT_EQ(saved, (std::vector<std::string>{"Patient.Name,L", "Patient.ID,L", "Patient.DOB,C",
                                             "Patient.Sex,C"}));

  // Bad strings are skipped; "Kin.Time" is row 61; letters give alignments.
  store("TestCol", {"Patient.ID", "Patient.Sex,", "Nope,L", ",L", "Kin.Time,R", "Patient.DOB,x",
                    "Kin.Observer,C"});
  SLcolumnLayout l;
  ASSERT_TRUE(SLloadColumnLayout(l, "TestCol"));
  // Four of the seven strings drop out: "Patient.ID" has no comma, "Patient.Sex," has no letter,
  // "Nope" is no known column and ",L" has no name. The other three keep their order.
  EXPECT_EQ(ids(l), (std::vector<int32_t>{SLCOL_KIN_TIME, SLCOL_PATIENT_DOB, SLCOL_KIN_OBSERVER}));
  EXPECT_EQ(l.slots[0].GetAlignment(), SL_ALIGN_RIGHT);
  // The unknown letter "x" gives left alignment. It does not fall back to the definition, which
  // centres Patient.DOB.
  EXPECT_EQ(l.slots[1].GetAlignment(), SL_ALIGN_LEFT);
  EXPECT_EQ(l.slots[2].GetAlignment(), SL_ALIGN_CENTRE);
  // The stored string held no width, yet the slot has one after loading.
  EXPECT_EQ(l.slots[0].GetWidth(), 50);

  // All strings skipped: the layout and its key stay as they were.
  SLcolumnLayout kept(SLCOL_PATIENT_ID, SL_SORT_ASCENDING, {SLCOL_PATIENT_ID});
  store("BadCol", {"x", "Nope,L", ""});
  // This sort key is valid by itself, so the unchanged ascending direction below shows that a load
  // without a usable column does not apply the key either.
  storeText("BadCol.OC", "Patient.Sex");
  storeText("BadCol.OR", "DESC");
  EXPECT_FALSE(SLloadColumnLayout(kept, "BadCol"));
  EXPECT_EQ(ids(kept), std::vector<int32_t>{SLCOL_PATIENT_ID});
  EXPECT_EQ(kept.sortKey.direction, SL_SORT_ASCENDING);
  EXPECT_FALSE(SLloadColumnLayout(kept, "MissingCol"));

  // Sort keys: both values, a known column and ASC or DESC.
  struct Key {
    // The last two rows expect Patient.ID ascending, which is the key the layout is built with,
    // because a rejected pair changes nothing. With "desc" in lower case even the valid column
    // Patient.Sex is not taken over.
    const char *column, *order;
    int32_t expectColumn, expectDir;
  } keys[] = {{"Patient.Sex", "DESC", SLCOL_PATIENT_SEX, SL_SORT_DESCENDING},
              {"Kin.Time", "ASC", SLCOL_KIN_TIME, SL_SORT_ASCENDING},
              {"Patient.Sex", "desc", SLCOL_PATIENT_ID, SL_SORT_ASCENDING},
              {"Nope", "ASC", SLCOL_PATIENT_ID, SL_SORT_ASCENDING}};
  store("KeyCol", {"Patient.Name,L"});
  for (const Key &k : keys) {
    // Built anew for each row. A layout kept from the row before would still hold Kin.Time when
    // the "desc" row is rejected, and the expected starting key would be gone.
    SLcolumnLayout withKey(SLCOL_PATIENT_ID, SL_SORT_ASCENDING, {SLCOL_PATIENT_ID});
    storeText("KeyCol.OC", k.column);
    storeText("KeyCol.OR", k.order);
    // A bad sort key does not make the load fail; the result depends on the columns.
    ASSERT_TRUE(SLloadColumnLayout(withKey, "KeyCol"));
    EXPECT_EQ(withKey.sortKey.column, k.expectColumn) << k.column << " " << k.order;
    EXPECT_EQ(withKey.sortKey.direction, k.expectDir) << k.column << " " << k.order;
  }

  // 65 strings: at most 64 columns.
  std::vector<std::string> many(65, "Patient.ID,L");
  store("ManyCol", many);
  SLcolumnLayout big;
  ASSERT_TRUE(SLloadColumnLayout(big, "ManyCol"));
  // The repeated column also shows that duplicates are kept as separate slots, not merged.
  EXPECT_EQ(big.count, SL_MAX_COLUMNS);

  // The desktop's layouts load once from the store.
  store("PaCol", {"Patient.Sex,C", "Patient.Age,C"});
  // The reset makes the next load read the store again. Without it the load would keep what it
  // already has, as the second load below does.
  SLresetColumnLayouts();
  SLloadColumnLayouts();
  EXPECT_EQ(ids(SLgetLayout(SL_LAYOUT_PATIENT)),
            (std::vector<int32_t>{SLCOL_PATIENT_SEX, SLCOL_PATIENT_AGE}));
  store("PaCol", {"Patient.ID,C"});
  // No reset comes before this call, so the new value Patient.ID is ignored and Sex and Age
  // remain.
  SLloadColumnLayouts();
  EXPECT_EQ(ids(SLgetLayout(SL_LAYOUT_PATIENT)),
            (std::vector<int32_t>{SLCOL_PATIENT_SEX, SLCOL_PATIENT_AGE}));
  // The value is deleted before the reset, so that a later load cannot pick up this test's
  // columns.
  root()->Delete(SL_SETTINGS_KEY, "PaCol");
  SLresetColumnLayouts();
}

TEST(Columns, StoredWidths) {
  // Starts filled to show that a missing value empties the vector. The layout loader differs: it
  // leaves its target as it was.
  std::vector<int32_t> w = {1, 2};
  SLloadColumnWidths(w, "MissingW");
  EXPECT_TRUE(w.empty());
  store("PaColW", {"16", "250", "-5", "4096", "4097", "abc", "99999999999999999999", "12px"});
  SLloadColumnWidths(w, "PaColW");
  // Results stand at the same positions as their strings, so a bad entry becomes -100 and is not
  // dropped. 4096 is the largest width kept and 4097 is refused; "12px" counts as 12 because its
  // leading digits are enough.
  EXPECT_EQ(w, (std::vector<int32_t>{16, 250, -100, 4096, -100, -100, -100, 12}));
  store("PaColW", std::vector<std::string>(200, "10"));
  SLloadColumnWidths(w, "PaColW");
  // 200 strings are cut to 65, one more than a layout can have columns.
  EXPECT_EQ(w.size(), (size_t)SL_MAX_COLUMNS + 1);
  // Later windows of this process would show 10-pixel patient columns.
  root()->Delete(SL_SETTINGS_KEY, "PaColW");
}

TEST(Columns, CellTexts) {
  SLresetColumnLayouts();
  // The date format is shared by the whole process, so the test puts the default back at its end.
  SLsetDateFormat("%Y-%m-%d");
  patientOB *p = patient("ID-1", "DOE  ", "JOHN");
  // The setter takes pairs of field and value, and the closing 0 ends the list.
  OBpatientVaSet(p, IoNpatientBirthDate, "05-MAR-1970", IoNsex, "o", 0);
  // PaCol: Name, ID, DOB, Sex.
  EXPECT_EQ(cell(p, 0), "DOE, JOHN");
  EXPECT_EQ(cell(p, 1), "ID-1");
  EXPECT_EQ(cell(p, 2), "1970-03-05");
  EXPECT_EQ(cell(p, 3), "o");  // a sex code as its file writes it
  // The layout has four columns, so 4 is the first index past its end.
  EXPECT_EQ(cell(p, 4), "<false>");
  EXPECT_EQ(cell(p, -1), "<false>");
  // The description is the row's cell texts joined by the given separator, here two blanks.
  EXPECT_EQ(std::string(SLdescribeRecord(p, "  ")), "DOE, JOHN  ID-1  1970-03-05  o");
  // A null record is not a failure: the call succeeds and gives a marker text.
  EXPECT_EQ(cell(nullptr, 0), "*** VOID ***");

  studyOB *st = study("1.2.3", "05-MAR-2008", "14:25:59");
  OBstudyVaSet(st, IoNprocedureDesc, "  CHEST  ", IoNaccessionNumber, "A7", IoNstudyID, "S1", 0);
  // The seconds are cut, not rounded: 14:25:59 shows as 14:25.
  EXPECT_EQ(cell(st, 0), "2008-03-05  14:25");
  EXPECT_EQ(cell(st, 1), "CHEST");
  EXPECT_EQ(cell(st, 2), "A7");
  EXPECT_EQ(cell(st, 3), "S1");

  seriesOB *se = series("1.2.3.4", "MR");
  OBseriesVaSet(se, IoNseriesDescription, "T1 AX", IoNcolumns, 256, IoNlines, 192,
                IoNseriesImageCount, 20, 0);
  EXPECT_EQ(cell(se, 0), "MR");
  EXPECT_EQ(cell(se, 1), "T1 AX");
  // Columns come before lines, then the number of images after two blanks.
  EXPECT_EQ(cell(se, 2), "256x192  20");
  EXPECT_EQ(cell(se, 3), "");  // no date, file source

  imageOB *im = image("1.2.3.4.5", 7);
  OBimageVaSet(im, IoNcolumns, 512, IoNlines, 512, IoNphotometricInterpretation, "MONOCHROME2",
               IoNbitsAllocated, 12, IoNnumberOfFrames, 1, 0);
  EXPECT_EQ(cell(im, 0), "#7");
  // 12 allocated bits show as 16b, rounded up to whole bytes. The last number is the frame count.
  EXPECT_EQ(cell(im, 1), "512x512 16b 1");
  EXPECT_EQ(cell(im, 2), "1.2.3.4.5");
  OBimageVaSet(im, IoNbitsAllocated, 8, IoNphotometricInterpretation, "RGB", 0);
  // For RGB the bit depth is left out; below, MONOCHROME1 brings it back as 8b, just as
  // MONOCHROME2 showed it.
  EXPECT_EQ(cell(im, 1), "512x512 1");
  OBimageVaSet(im, IoNphotometricInterpretation, "MONOCHROME1", 0);
  EXPECT_EQ(cell(im, 1), "512x512 8b 1");

  // Layout columns that have no rule for the type answer false.
  store("ImCol", {"Image.Number,L", "Patient.Name,L", "Study..ReqProcID,L"});
  SLloadColumnLayouts();
  EXPECT_EQ(cell(im, 0), "#7");
  EXPECT_EQ(cell(im, 1), "<false>");
  // Columns that answer false add neither text nor separator, so no blanks follow "#7".
  EXPECT_EQ(std::string(SLdescribeRecord(im, "  ")), "#7");
  root()->Delete(SL_SETTINGS_KEY, "ImCol");
  SLresetColumnLayouts();
  EXPECT_EQ(std::string(SLformatDate("NULL")), "");
  EXPECT_EQ(std::string(SLformatDate(nullptr)), "");
  SLsetDateFormat(SL_DEFAULT_DATE_FORMAT);
  // These records were not linked to one another here, so each is freed by itself.
  for (DBobject *r : std::initializer_list<DBobject *>{p, st, se, im}) OBobjectFree(r);
}

TEST(Columns, ModalitySpecificFromTheMrRecord) {
  SLloadString(0);
  store("SeCol",
        {"Series.ModalitySpecific,L", "Series.RepetitionTime,L", "Series.EchoTrainLength,L"});
  SLresetColumnLayouts();
  SLloadColumnLayouts();
  struct Row {
    // A repetition time of 0.005 counts as absent, while 0.02 is shown although one decimal makes
    // it "0.0". An echo train length of 0 is absent too. The combined cell joins only the parts
    // present, with two blanks between them.
    float tr;
    int etl;
    const char *specific, *trCell, *etlCell;
  } rows[] = {{0.005f, 0, "", "", ""},
              {0.02f, 3, "TR:0.0  ETL:3", "0.0", "3"},
              {500.0f, 0, "TR:500.0", "500.0", ""}};
  for (const Row &r : rows) {
    seriesOB *se = series("9.1", "MR");
    imageOB *im = image("9.1.1");
    // The link is set in both directions: the cells are asked of the series, but the values sit in
    // the MR record of its image.
    se->images = im;
    im->series = se;
    imageMROB *mr;
    {
      // The scope covers only the making of the MR record; the cell texts are read after it has
      // ended.
      SourceScope s;
      mr = _OBimageImageMR(im, 1);
    }
    ASSERT_NE(mr, nullptr);
    ASSERT_EQ(im->modalityRecord, mr);
    mr->repetitionTime = r.tr;
    mr->echoTrainLength = r.etl;
    EXPECT_EQ(cell(se, 0), r.specific) << r.tr;
    EXPECT_EQ(cell(se, 1), r.trCell) << r.tr;
    EXPECT_EQ(cell(se, 2), r.etlCell) << r.tr;
    OBobjectFree(se);
  }
  root()->Delete(SL_SETTINGS_KEY, "SeCol");
  SLresetColumnLayouts();
}

TEST(Errors, TableAndFormatting) {
  struct Row {
    int code;
    uint32_t id;
  } rows[] = {{-1, 3081},  {-7, 3087},  {-8, 3041},  {-10, 3038}, {-15, 3148},
              {-32, 3155}, {-52, 3230}, {-56, 3259}, {-70, 3424}, {-74, 3014},
              {-86, 3640}, {0, 3081},   {-87, 3081}, {5, 3081}};
  // The last three codes (0, -87 and 5) lie outside the table and get the general string 3081, the
  // same one that -1 has as its own.
  for (const Row &r : rows) EXPECT_EQ(SLgetErrorStringId(r.code), r.id) << r.code;

  char buffer[SL_ERROR_TEXT_SIZE];
  // The formatter hands back the code it was given, so a caller can format and return in one
  // statement.
  EXPECT_EQ(SLformatError(buffer, -56, {"/cd/IM1"}), -56);
  EXPECT_STREQ(buffer, "The file /cd/IM1 is not a readable DICOM image file.");
  // A code outside the table: string 3081.
  SLformatError(buffer, -99, {});
  EXPECT_STREQ(buffer, "An error occurred.");
  // Numbers and texts fill %s and %d alike; missing arguments leave the
  // conversions as written; nothing is read beyond the arguments.
  SLformatError(buffer, -15, {"Sl\\SLconnection", 7});
  EXPECT_STREQ(buffer, "The record belongs to another connection (Sl\\SLconnection, check 7).");
  SLformatError(buffer, -15, {});
  EXPECT_STREQ(buffer, "The record belongs to another connection (%s, check %d).");
  // Conversions inside an argument are copied as plain text and not expanded a second time.
  SLformatError(buffer, -6, {"%s%n%x%p"});
  EXPECT_STREQ(buffer, "The file %s%n%x%p cannot be opened.");
  // Long arguments: cut at 1023 bytes, never inside a character.
  std::string longArg;
  // 600 characters of two bytes make 1200 bytes, more than the buffer holds.
  for (int i = 0; i < 600; ++i) longArg += "\xC3\xA9";  // é
  SLformatError(buffer, -6, {longArg.c_str()});
  size_t n = strlen(buffer);
  EXPECT_LE(n, SL_ERROR_TEXT_SIZE - 1);
  // "The file " takes 9 of the 1023 bytes and leaves 1014, room for 507 whole characters. The
  // lower bound makes sure that the text is cut near the limit and not much earlier.
  EXPECT_GE(n, SL_ERROR_TEXT_SIZE - 3);
  EXPECT_EQ(std::string(buffer).rfind("The file ", 0), 0u);
  EXPECT_NE((unsigned char)buffer[n - 1], 0xC3);  // no lead byte without its tail
  // Without a window nothing is shown; the code comes back.
  EXPECT_EQ(SLshowError(nullptr, -4, "x"), -4);
  EXPECT_EQ(SLreportError(nullptr, -4, {}), -4);
}

TEST(Errors, RegisteredMessagesAreMadeOnFirstUse) {
  UINT a = SLgetManagerMessage(), b = SLgetRestoreAndDisplayMessage();
  // Windows gives registered messages numbers from 0xC000 upwards.
  EXPECT_GE(a, 0xC000u);
  EXPECT_GE(b, 0xC000u);
  EXPECT_NE(a, b);
  // Registering the same name again returns the same number, so this checks the exact name behind
  // each message.
  EXPECT_EQ(a, RegisterWindowMessageA("WM_QY_CSLmanager"));
  EXPECT_EQ(b, RegisterWindowMessageA("WM_SL_RESTORE_AND_DISPLAY_SERIES"));
  EXPECT_EQ(a, SLgetManagerMessage());
}
