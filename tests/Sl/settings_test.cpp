// The desktop settings: stored values, the list font, icon and status
// mappings, SLsplitText.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "Sl/SLcolumns.h"
#include "Sl/SLdesktopSettings.h"
#include "Sl/SLrecords.h"
#include "base/BAsettingsKey.h"
#include "base/BAsettingsManager.h"
#include "sl_fixture.h"

using namespace sltest;

namespace {

// Opens the user root anew on each call, so no test here keeps a key open between its writes and
// the settings object's reads.
CSettingsKeyPtr root() {
  CSettingsKeyPtr r;
  GetSettingsManager()->OpenUserRoot(r);
  return r;
}

// Covers each value the tests below store. A test that stores another value must add its name
// here, or the value stays behind for later tests.
void clearValues() {
  for (const char *name : {"Font1", "Date Format", "Search Type", "ColHeadDesktop", "DeskStOrder",
                           "DeskSeOrder", "NewSelect"})
    root()->Delete(SL_SETTINGS_KEY, name);
}

}  // namespace

TEST(SplitText, Pieces) {
  struct Row {
    const char *text;
    // Capacity passed in through count, which comes back as the number of pieces filled: "a^b^c^d"
    // with 3 gives a, b, c and the rest is dropped, not joined to the last piece.
    int size;
    int expectCount;
    const char *pieces[3];
  } rows[] = {{"Arial^10", 3, 2, {"Arial", "10", nullptr}},
              {"Arial", 3, 1, {"Arial", nullptr, nullptr}},
              {"a^b^c^d", 3, 3, {"a", "b", "c"}},
              {"", 3, 1, {"", nullptr, nullptr}},
              {"^", 3, 2, {"", "", nullptr}},
              {"a^b", 1, 1, {"a", nullptr, nullptr}},
              {"a^b", 0, 0, {nullptr, nullptr, nullptr}}};
  for (const Row &r : rows) {
    char *out[3] = {nullptr, nullptr, nullptr};
    int count = r.size;
    ASSERT_TRUE(SLsplitText(r.text, '^', out, &count));
    ASSERT_EQ(count, r.expectCount) << r.text;
    for (int i = 0; i < count; ++i) EXPECT_STREQ(out[i], r.pieces[i]) << r.text;
    // The caller owns the pieces and releases them with free; slots left unused are still null,
    // which free accepts.
    for (char *p : out) free(p);
  }
}

TEST(DesktopSettings, StoredValues) {
  struct Row {
    const char *font;
    const char *face;
    // A text that does not split into exactly two pieces gives both defaults, MS Sans Serif and 8.
    // With two pieces each falls back alone: "Arial^73" keeps Arial but takes 8, "^12" keeps 12
    // but takes the default face, and 72 is still accepted.
    int size;
  } fonts[] = {
      {"Arial^10", "Arial", 10}, {"Arial", "MS Sans Serif", 8}, {"Arial^10^2", "MS Sans Serif", 8},
      {"Arial^0", "Arial", 8},   {"Arial^73", "Arial", 8},      {"Arial^-5", "Arial", 8},
      {"Arial^abc", "Arial", 8}, {"^12", "MS Sans Serif", 12},  {"Arial^72", "Arial", 72}};
  for (const Row &r : fonts) {
    // The value must be stored before the settings object is fetched, and the object released at
    // the end of the row, so that the next row's fetch reads its own font.
    clearValues();
    ASSERT_TRUE(root()->SetString(SL_SETTINGS_KEY, "Font1", r.font));
    SLdesktopSettings *s = GetDesktopSettings();
    EXPECT_EQ(std::string(s->GetFontFace()), r.face) << r.font;
    EXPECT_EQ(s->GetFontSize(), r.size) << r.font;
    EXPECT_NE(s->GetListFont(), nullptr);
    ReleaseDesktopSettings(s);
  }

  // With the other values deleted, the expectations on column heads, new select and search type
  // below check the defaults.
  clearValues();
  root()->SetString(SL_SETTINGS_KEY, "DeskStOrder", "chrono");
  root()->SetString(SL_SETTINGS_KEY, "Date Format", "yyyy-mm-dd");
  SLdesktopSettings *s = GetDesktopSettings();
  EXPECT_TRUE(s->GetStudyNewestFirst());  // exact "CHRONO" only
  EXPECT_EQ(std::string(s->GetDateFormat()), "DefaultDate");
  EXPECT_TRUE(s->GetColHeadDesktop());
  EXPECT_TRUE(s->GetNewSelectA());
  EXPECT_EQ(s->GetSearchType(), 0);
  EXPECT_EQ(GetDesktopSettings(), s);  // one object while referenced
  ReleaseDesktopSettings(s);
  // The second fetch counted its own reference, so two releases are needed before the next fetch
  // can see the values stored below.
  ReleaseDesktopSettings(s);

  root()->SetString(SL_SETTINGS_KEY, "DeskStOrder", "CHRONO");
  root()->SetString(SL_SETTINGS_KEY, "DeskSeOrder", "INVERSE CHRONO");
  root()->SetString(SL_SETTINGS_KEY, "Date Format", "%d.%m.%Y");
  root()->SetDWORD(SL_SETTINGS_KEY, "ColHeadDesktop", 0);
  root()->SetDWORD(SL_SETTINGS_KEY, "NewSelect", 2);
  root()->SetDWORD(SL_SETTINGS_KEY, "Search Type", 3);
  s = GetDesktopSettings();
  EXPECT_FALSE(s->GetStudyNewestFirst());
  EXPECT_EQ(s->GetSeriesOrderInverse(), 1);
  EXPECT_EQ(std::string(s->GetDateFormat()), "%d.%m.%Y");
  // The date format also reaches a global that outlives the settings object, hence the resets at
  // the end of the test.
  EXPECT_EQ(std::string(SLgetDateFormat()), "%d.%m.%Y");
  EXPECT_FALSE(s->GetColHeadDesktop());
  EXPECT_FALSE(s->GetNewSelectA());
  EXPECT_EQ(s->GetSearchType(), 3);
  ASSERT_NE(s->GetIconImages(), nullptr);
  EXPECT_EQ(ImageList_GetImageCount(s->GetIconImages()), SLdesktopSettings::kIconCount);
  ASSERT_NE(s->GetStatusImages(), nullptr);
  EXPECT_EQ(ImageList_GetImageCount(s->GetStatusImages()), 6);
  ReleaseDesktopSettings(s);
  clearValues();
  SLsetDateFormat("DefaultDate");
  SLsetRecordOrder(true, 0);
}

TEST(DesktopSettings, IconAndStatusMappings) {
  struct Status {
    uint32_t flags;
    // Where flags combine, one wins: 0x1000 with 0x10 gives 1, not the 4 of 0x10 alone, and 0x20
    // suppresses the image even beside 0x10. -1 means no image.
    int image;
  } status[] = {{0x1000 | 0x10, 1}, {0x20, -1}, {0x20 | 0x10, -1}, {0x10, 4},   {0x800, 2},
                {0x400, 3},         {0x200, 0}, {0x80, 5},         {0x2000, 1}, {0x100, 5},
                {0x40, 5},          {0, -1},    {0x1, -1}};
  for (const Status &s : status)
    EXPECT_EQ(SLdesktopSettings::GetStatusImage(s.flags), s.image) << s.flags;

  struct Patient {
    // Kinds outside the table, here -1 and 9, get the icons of kind 0.
    int kind, closed, open;
  } kinds[] = {{0, 0, 1},   {1, 2, 3},   {6, 2, 3},  {2, 4, 5}, {3, 6, 7},
               {4, 15, 16}, {5, 22, 23}, {-1, 0, 1}, {9, 0, 1}};
  for (const Patient &k : kinds) {
    EXPECT_EQ(SLdesktopSettings::GetPatientIcon(k.kind, false), k.closed) << k.kind;
    EXPECT_EQ(SLdesktopSettings::GetPatientIcon(k.kind, true), k.open) << k.kind;
  }

  imageOB *im = chain("ICON", "1.1", "1.1.1", "1.1.1.1");
  DBobject *se = im->series, *st = im->series->study, *p = im->series->study->patient;
  EXPECT_EQ(SLdesktopSettings::GetIcon(se, false), 10);
  EXPECT_EQ(SLdesktopSettings::GetIcon(se, true), 11);
  EXPECT_EQ(SLdesktopSettings::GetIcon(st, false), 8);
  EXPECT_EQ(SLdesktopSettings::GetIcon(st, true), 9);
  EXPECT_EQ(SLdesktopSettings::GetIcon(p, false), 4);  // DICOMDIR source
  EXPECT_EQ(SLdesktopSettings::GetIcon(im, false), 12);
  EXPECT_EQ(SLdesktopSettings::GetIcon(im, true), 13);
  EXPECT_EQ(SLdesktopSettings::GetBusyIcon(se), 24);
  EXPECT_EQ(SLdesktopSettings::GetBusyIcon(im), 25);
  EXPECT_EQ(SLdesktopSettings::GetFailedIcon(im), 14);
  // Only the image has a failed icon of its own here; the other records fall back to their closed
  // icon.
  EXPECT_EQ(SLdesktopSettings::GetFailedIcon(se), 10);
  EXPECT_EQ(SLdesktopSettings::GetFailedIcon(st), 8);
  EXPECT_EQ(SLdesktopSettings::GetFailedIcon(p), 4);
  EXPECT_EQ(SLdesktopSettings::GetIcon(nullptr, false), -1);
  textOB *text, *sound;
  {
    // Texts take the current database when created, so the scope must surround both calls; it
    // restores the previous one at the closing brace.
    SourceScope s;
    text = DBcreateText();
    sound = DBcreateText();
  }
  // The format alone makes this text a sound; the other record keeps its format unset and gets the
  // plain text icons.
  OBtextVaSet(sound, IoNtextFormat, "WAVE", 0);
  EXPECT_EQ(SLdesktopSettings::GetIcon(text, false), 20);
  EXPECT_EQ(SLdesktopSettings::GetIcon(text, true), 21);
  EXPECT_EQ(SLdesktopSettings::GetIcon(sound, false), 29);
  EXPECT_EQ(SLdesktopSettings::GetIcon(sound, true), 30);
  EXPECT_EQ(SLdesktopSettings::GetBusyIcon(text), 26);
  EXPECT_EQ(SLdesktopSettings::GetBusyIcon(sound), 31);
  EXPECT_EQ(SLdesktopSettings::GetFailedIcon(sound), 29);
  EXPECT_EQ(SLdesktopSettings::GetFailedIcon(text), 20);
  // The texts hang on no chain and are freed singly; releasing the image chain then ends se, st
  // and p too.
  OBobjectFree(text);
  OBobjectFree(sound);
  SLreleaseImageChain(im);
}
