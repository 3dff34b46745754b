// Routines shared by the accessors.
#include <cstdlib>
#include <cstring>

#include "objects/OBhub.h"
#include "objects/OBshared.h"
#include "objects/OBstatus.h"
#include "OBtestUtil.h"
#include "owned_by.h"

using namespace obtest;

#pragma GCC diagnostic ignored "-Winvalid-offsetof"

// Checks the helpers that the record accessors share: image type codes, the Sonos and tiny-float
// rules, copies between arrays and row lists, completion from the database, modality text and the
// release of extension blocks. Most are called directly with small tables of input and expected
// output. Arrays they return are allocated for the caller, who must free them, text arrays with
// the matching count. Completions instead take the address of a record pointer and may free and
// clear what it holds.
TEST(OBshared, ImageTypeCodes) {
  struct Encode {
    std::vector<const char *> values;
    const char *codes;
  } encodes[] = {
      {{"ORIGINAL", "PRIMARY", "AXIAL"}, "010305"},
      {{"ORIGINAL", "", "NOT A TERM"}, "0100ZZ"},
      {{"ORIGINAL", "", nullptr}, "01"},
      {{"STEREO R", "DERIVED"}, "6502"},
      {{nullptr, "LOCALIZER"}, "0006"},
      {{"", nullptr}, ""},
  };
  for (const Encode &e : encodes) {
    // The old content shows that the buffer is terminated even when the result is empty.
    char buf[20] = "junk";
    EXPECT_EQ(OBencodeImageType(buf, e.values.data(), (int32_t)e.values.size()), 0);
    EXPECT_STREQ(buf, e.codes);
  }
  const char *one[1] = {"X"};
  EXPECT_EQ(OBencodeImageType(nullptr, one, 1), OB_ERR);
  char buf[4];
  EXPECT_EQ(OBencodeImageType(buf, nullptr, 1), OB_ERR);

  struct Decode {
    const char *codes;
    int32_t n[4];
  } decodes[] = {
      {"0103", {2, 4, 1, 1}}, {"01A", {2, 0, 1, 1}}, {"QQ", {0, 1, 1, 1}},   {"ZZ65", {0, 66, 1, 1}},
      {"66", {0, 1, 1, 1}},   {"", {1, 1, 1, 1}},    {nullptr, {1, 1, 1, 1}}, {"0001020304", {1, 2, 3, 4}},
  };
  for (const Decode &d : decodes) {
    // Starting at -1 shows that all four outputs are written, even when the codes are null.
    int32_t a = -1, b = -1, c = -1, e = -1;
    EXPECT_EQ(OBdecodeImageType(d.codes, &a, &b, &c, &e), 0);
    EXPECT_EQ(a, d.n[0]) << (d.codes ? d.codes : "null");
    EXPECT_EQ(b, d.n[1]) << (d.codes ? d.codes : "null");
    EXPECT_EQ(c, d.n[2]);
    EXPECT_EQ(e, d.n[3]);
  }
}

TEST(OBshared, SonosSeriesAndFloatRule) {
  Owned<seriesOB> s(DBallocSeries());
  Owned<studyOB> study(DBallocStudy());
  struct Case {
    const char *station;
    int sonos, dotted;
  } cases[] = {{"HP SONOS 5500", 1, 0}, {"HP SONOS.5500", 0, 1}, {"HP SONO", 0, 0}, {"HP SONOS", 1, 0}, {"", 0, 0}};
  // The character after SONOS decides: a dot satisfies only the dotted test, while a space or the
  // end of the text satisfies only the plain one.
  for (const Case &c : cases) {
    std::strcpy(s->stationId, c.station);
    EXPECT_EQ(OBseriesIsSonos(s.get()), c.sonos) << c.station;
    EXPECT_EQ(OBseriesIsSonosDotted(s.get()), c.dotted) << c.station;
  }
  std::strcpy(study->stationId, "HP SONOS 5500");
  // The station matches, but the object is a study, so the type check answers 0.
  EXPECT_EQ(OBseriesIsSonos(study.get()), 0);
  EXPECT_EQ(OBseriesIsSonos(nullptr), 0);

  EXPECT_EQ(OBfloatOrZero(1e-40), 0.0);
  EXPECT_EQ(OBfloatOrZero(-1e-40), 0.0);
  EXPECT_EQ(OBfloatOrZero(-2.5), -2.5);
  // 1.2e-38 lies just above the smallest normal float, about 1.18e-38, and is returned unchanged.
  EXPECT_EQ(OBfloatOrZero(1.2e-38), 1.2e-38);
}

TEST(OBshared, RowsAndArrays) {
  DBobject *rows = nullptr;
  ASSERT_EQ(DBresizeObjectList(DB_SeriesMultiple, &rows, 3), 0);
  OwnedBy<DBobject, DBfreeObjectList> list(rows);
  EXPECT_EQ(OBlistCount(rows), 3);
  EXPECT_EQ(OBlistCount(nullptr), 0);
  // The row helpers know nothing of the row type; they reach the member by its byte offset and its
  // size of 66.
  const size_t offset = offsetof(seriesMultipleOB, operatorName);
  const char *names[3] = {"ALPHA", nullptr, "A NAME OF MORE THAN SIXTY-FOUR CHARACTERS, WHICH THE ROW CANNOT HOLD WHOLE"};
  EXPECT_EQ(OBtextArrayToRows(rows, 3, names, 66, offset), 0);
  // Five are asked for but only three rows exist, so three texts are returned and later freed.
  char **texts = OBrowsToTextArray(rows, 5, 66, offset);
  ASSERT_NE(texts, nullptr);
  EXPECT_STREQ(texts[0], "ALPHA");
  EXPECT_STREQ(texts[1], "");
  EXPECT_EQ(std::strlen(texts[2]), 64u);
  OBfreeTextArray(texts, 3);
  EXPECT_EQ(OBrowsToTextArray(rows, 0, 66, offset), nullptr);
  // A list shorter than the count: the rows that exist are written, then -10002.
  EXPECT_EQ(OBtextArrayToRows(rows, 4, names, 66, offset), OB_ERR_MEMORY);
  const int32_t values[4] = {1, 2, 3, 4};
  // The error status does not mean nothing was written: the three existing rows hold 1, 2 and 3,
  // as the next read shows.
  EXPECT_EQ(OBintArrayToRows(rows, 4, values, offsetof(seriesMultipleOB, lineNumber)), OB_ERR_MEMORY);
  int32_t *ints = OBrowsToIntArray(rows, 9, offsetof(seriesMultipleOB, lineNumber));
  ASSERT_NE(ints, nullptr);
  EXPECT_EQ(ints[2], 3);
  std::free(ints);
  // Frees the rows here; rows must not be used after this.
  list.reset();

  char slots[2][10] = {"ONE", "TWO"};
  // The slots lie one after another, so the helper steps 10 bytes from the first to reach "TWO".
  char **copies = OBtextArrayCopy(slots[0], 2, 10);
  EXPECT_STREQ(copies[1], "TWO");
  OBfreeTextArray(copies, 2);
  EXPECT_EQ(OBtextArrayCopy(slots[0], 0, 10), nullptr);
  int32_t *copy = OBintArrayCopy(values, 4);
  EXPECT_EQ(copy[3], 4);
  std::free(copy);
  EXPECT_EQ(OBintArrayCopy(values, 0), nullptr);
}

// The database answers nothing: completions release what they held and end empty.
TEST(OBshared, CompletionsWithoutDatabase) {
  Owned<imageOB> image(DBallocImage());
  std::strcpy(image->systemId, "O'BRIEN");  // quoted in the statement, never breaks it
  std::strcpy(image->creationDate, "01-JAN-2001");
  DBobject *sub = DBallocImageCR();
  // Finding nothing is not an error: the status is 0, but the record passed in is released and the
  // pointer cleared.
  EXPECT_EQ(OBcompleteSubRecord(image.get(), DB_ImageCR, &sub, nullptr, "ImageCR"), 0);
  EXPECT_EQ(sub, nullptr);
  DBobject *rows = nullptr;
  DBresizeObjectList(DB_VoiLutMultiple, &rows, 2);
  EXPECT_EQ(OBcompleteRows(image.get(), DB_VoiLutMultiple, &rows, "VoiLut"), 0);
  EXPECT_EQ(rows, nullptr);
  DBobject *media = DBallocMedia();
  // An empty system id is refused as an unassigned key, and the record passed in is still
  // released.
  EXPECT_EQ(OBcompleteByKey(DB_Media, &media, "", "01-JAN-2001", 1, "Media", nullptr), OB_ERR_ASSIGNED);
  EXPECT_EQ(media, nullptr);
  EXPECT_EQ(OBcompleteByKey(DB_Media, &media, "SYS", "01-JAN-2001", 1, "Media", nullptr), 0);
  EXPECT_EQ(media, nullptr);
}

TEST(OBshared, ModalityTextOfASeries) {
  Owned<seriesOB> s(DBallocSeries());
  Owned<studyOB> study(DBallocStudy());
  char out[34];
  s->study = study.get();
  std::strcpy(study->modalityCode, "CT");
  // The long text of the series wins, then its code, then the code of its study. The test fills
  // them from last to first, so each step overrides the one before.
  OBseriesModalityText(s.get(), out);
  EXPECT_STREQ(out, "CT");
  std::strcpy(s->modalityCode, "MR");
  OBseriesModalityText(s.get(), out);
  EXPECT_STREQ(out, "MR");
  std::strcpy(s->modality, "MRI");
  OBseriesModalityText(s.get(), out);
  EXPECT_STREQ(out, "MRI");
  // An object that is not a series gives an empty text and does not leave the earlier "MRI" in
  // place.
  OBseriesModalityText(study.get(), out);
  EXPECT_STREQ(out, "");
}

// Extension blocks free their owned texts, then themselves.
TEST(OBshared, RecordExtensionsFreeTheirTexts) {
  // calloc leaves the unused words null, so freeing them does no harm.
  void *study = std::calloc(1, sizeof(SLrecordExtension));
  for (int w = 2; w <= 4; ++w) static_cast<SLrecordExtension *>(study)->word[w] = strdup("text");
  SLfreeStudyExtension(&study);
  EXPECT_EQ(study, nullptr);
  void *series = std::calloc(1, sizeof(SLrecordExtension));
  // A series block owns a text in word 5, while the study test fills words 2 to 4.
  static_cast<SLrecordExtension *>(series)->word[5] = strdup("text");
  SLfreeSeriesExtension(&series);
  EXPECT_EQ(series, nullptr);
  void *patient = std::calloc(1, 16);
  SLfreePatientExtension(&patient);
  EXPECT_EQ(patient, nullptr);
  SLfreeStudyExtension(&patient);  // nothing attached: nothing to do
}
