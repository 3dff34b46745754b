// Display sessions through the settings store: which rule a series gets,
// the values a rule reads (hostile ones included), and the tile modes of
// the screens with their AppConfig fallbacks.
#include <gtest/gtest.h>

#include <string>

#include "Sl/sl_fixture.h"
#include "base/BAappConfig.h"
#include "platform/win/registry/registry.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/QyOriginalImage.h"
#include "viewer/model/MMtexts.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/textinfo/MMtextInfoConfig.h"
#include "viewer_env.h"

namespace {

std::string rulePath(int i) {
  return std::string(kMMdisplaySessionPath) + "\\Config" + std::to_string(i);
}

class DisplaySessions : public viewerenv::SettingsTest {
 protected:
  void TearDown() override {
    for (int entry : {42, 43, 44})
      GetAppConfig()->intCache.RemoveKey(GetAppConfig()->MakeCacheKey(entry, 0));
    MMresetTileModes();
    SettingsTest::TearDown();
  }
  void text(int rule, const char *name, const char *value) {
    user->SetString(rulePath(rule).c_str(), name, value);
  }
  void number(int rule, const char *name, DWORD value) {
    user->SetDWORD(rulePath(rule).c_str(), name, value);
  }
  void count(DWORD n) { user->SetDWORD(kMMdisplaySessionPath, "Number", n); }
  // AppConfig.ini [MISC] as read for this process.
  void appConfig(int entry, int value) {
    GetAppConfig()->intCache.SetAt(GetAppConfig()->MakeCacheKey(entry, 0),
                                   reinterpret_cast<void *>(intptr_t(value)));
  }
};

TEST_F(DisplaySessions, FirstFittingRuleWins) {
  text(0, "Modality", "CT");
  text(0, "SeriesDescription", "^{HEAD|NECK}");
  text(0, "Prescale", "Default");
  number(0, "Rows", 2);
  number(0, "Columns", 3);
  text(1, "Modality", "CT");
  text(1, "Prescale", "default");
  number(1, "Rows", 4);  // without "Columns": no layout
  text(2, "Modality", "ct");
  text(3, "Modality", "MR");
  number(3, "AcqType", 2);
  text(4, "BodyPart", "CHEST");
  text(4, "CallingAE", "AE1");
  text(5, "SeriesDescription", "(unparsable");
  count(6);
  CMMdisplaySessionList list;
  list.Load();
  ASSERT_EQ(list.GetCount(), 6);

  const struct {
    const char *modality;
    int32_t acqType;
    const char *bodyPart, *callingAE, *description;
    int rule;  // -1: none fits
  } kCases[] = {
      {"CT", 0, nullptr, nullptr, "HEAD W/O", 0},
      {"CT", 0, nullptr, nullptr, "NECK", 0},
      {"CT", 0, nullptr, nullptr, "ABDOMEN HEAD", 1},  // the pattern is anchored
      {"CT", 0, nullptr, nullptr, nullptr, 0},         // no description fits any pattern
      {"MR", 2, "HEAD", "AE9", "x", 3},
      {"MR", 1, "HEAD", "AE9", "x", -1},    // AcqType 2 fits only 2
      {"MR", 1, nullptr, nullptr, "x", 4},  // null conditions fit any rule
      {"PT", 7, "CHEST", "AE1", "x", 4},
      {"PT", 7, "CHEST", "AE2", "x", -1},
      {"ct", 0, "HEAD", "AE9", "x", 2},  // modalities match exactly
  };
  for (const auto &c : kCases) {
    CMMdisplaySession *rule =
        list.Match(c.modality, c.acqType, c.bodyPart, c.callingAE, c.description);
    EXPECT_EQ(rule, list.GetAt(c.rule))
        << c.modality << " " << (c.description ? c.description : "-");
  }

  int32_t columns = 0, rows = 0;
  list.GetAt(0)->GetLayout(&columns, &rows);
  EXPECT_EQ(columns, 3);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(list.GetAt(0)->GetPrescale(), MMloadText(kMMstrDefaultPreset));
  list.GetAt(1)->GetLayout(&columns, &rows);
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(rows, 1);
  EXPECT_EQ(list.GetAt(1)->GetPrescale(), "default");

  // The winner copied into a series' context carries its conditions too.
  CMMdisplaySession context;
  context.CopyFrom(*list.GetAt(3));
  EXPECT_EQ(context.GetModality(), "MR");
  EXPECT_EQ(context.GetAcqType(), 2);
  list.DeleteAll();
  EXPECT_EQ(list.GetCount(), 0);
}

// A series image takes the first fitting stored rule, whole, into its
// display session; without one the session gets the modality's defaults.
TEST_F(DisplaySessions, TheSeriesImageMatchesTheStoredRules) {
  text(0, "Modality", "CT");
  text(0, "SeriesDescription", "^LUNG");
  text(0, "Prescale", "Lung");
  number(0, "WLmode", 2);
  count(1);
  CMMdisplaySessionList list;
  list.Load();
  MMsetDisplaySessionRules(&list);
  for (const std::string description : {"LUNG", "HEAD"}) {
    auto *series = new CMMseriesNode;
    seriesOB *record = sltest::series("1.2.51.1", "CT");
    OBseriesVaSet(record, IoNseriesDescription, description.c_str(), 0);
    series->SetRecord(record);
    OBseriesFree(record);
    auto *image = new CQyOriginalImage(series, MM_TEMPLATE_GREY);
    CMMdisplaySession session;
    const bool fits = description == "LUNG";
    EXPECT_EQ(image->MatchDisplaySession(&session), fits ? 1 : 0) << description;
    EXPECT_EQ(session.GetPrescale(), fits ? "Lung" : MMloadText(kMMstrDefaultPreset));
    EXPECT_EQ(session.GetWLmode(), fits ? 2 : 0);
    EXPECT_EQ(session.GetModality(), fits ? "CT" : "");
    if (!fits) {
      EXPECT_EQ(session.GetImInformation(), MMloadText(kMMstrCtTextInfo));
    }
    image->Release();
    series->Remove();
  }
  MMsetDisplaySessionRules(nullptr);
}

TEST_F(DisplaySessions, DefaultsWithoutRules) {
  text(0, "Modality", "CT");  // no "Number": not read
  CMMdisplaySessionList list;
  list.Load();
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_EQ(list.Match("CT", 0, nullptr, nullptr, nullptr), nullptr);

  CMMdisplaySession d;
  EXPECT_EQ(d.GetModality(), "");
  EXPECT_EQ(d.GetPrescale(), "");
  EXPECT_EQ(d.GetLutCorrection(), MMloadText(kMMstrNeutralCorrection));
  EXPECT_EQ(d.GetInterpolation(), 3);
  EXPECT_EQ(d.GetWLmode(), 0);
  int32_t columns = 0, rows = 0;
  d.GetLayout(&columns, &rows);
  EXPECT_EQ(columns * 10 + rows, 11);
  d.SetPrescale("Lung");
  EXPECT_EQ(d.GetPrescale(), "Lung");
  d.SetPrescale(nullptr);
  EXPECT_EQ(d.GetPrescale(), "");

  // An empty text-information name becomes the first screen pair's.
  EXPECT_EQ(d.GetImInformation(), "");
  auto *pair = new CMMtextInfoConfigPair;
  pair->SetName("Standard");
  MMgetTextInfoConfigs()->Add(pair);
  EXPECT_EQ(d.GetImInformation(), "Standard");
  d.SetImInformation("Mine");
  EXPECT_EQ(d.GetImInformation(), "Mine");
}

TEST_F(DisplaySessions, HostileValues) {
  // A count far beyond what is stored loads the first 1000 rules.
  count(0xFFFFFFFFu);
  text(0, "Modality", "MR");
  // Orientation codes beyond 6 read as 0; each of the three on its own.
  number(0, "TransaxialOrientation", 0x0654);
  number(0, "SagittalOrientation", 0x0F97);
  number(0, "CoronalOrientation", 0xFFFFF321);
  // A layout the mosaic cannot hold keeps 1 x 1.
  number(0, "Rows", 0);
  number(0, "Columns", 100000);
  // Values of the wrong type keep their defaults.
  number(1, "Modality", 7);
  text(1, "Interpolation", "2");
  // Strings cut at their first NUL, or stored without one.
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, rulePath(2).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, nullptr),
            ERROR_SUCCESS);
  ASSERT_EQ(
      RegSetValueExA(key, "Modality", 0, REG_SZ, reinterpret_cast<const BYTE *>("CT\0junk"), 7),
      ERROR_SUCCESS);
  ASSERT_EQ(RegSetValueExA(key, "BodyPart", 0, REG_SZ, reinterpret_cast<const BYTE *>("HEADX"), 4),
            ERROR_SUCCESS);
  RegCloseKey(key);

  CMMdisplaySessionList list;
  list.Load();
  ASSERT_EQ(list.GetCount(), kMMmaxDisplaySessions);
  const CMMdisplaySession *r0 = list.GetAt(0);
  const auto t = r0->GetTransaxialOrientation(), s = r0->GetSagittalOrientation(),
             c = r0->GetCoronalOrientation();
  EXPECT_EQ(t.code[0] * 100 + t.code[1] * 10 + t.code[2], 456);
  EXPECT_EQ(s.code[0] * 100 + s.code[1] * 10 + s.code[2], 0);
  EXPECT_EQ(c.code[0] * 100 + c.code[1] * 10 + c.code[2], 123);
  int32_t columns = 0, rows = 0;
  r0->GetLayout(&columns, &rows);
  EXPECT_EQ(columns * 10 + rows, 11);
  EXPECT_EQ(list.GetAt(1)->GetModality(), "");
  EXPECT_EQ(list.GetAt(1)->GetInterpolation(), 3);
  EXPECT_EQ(list.GetAt(2)->GetModality(), "CT");
  EXPECT_EQ(list.GetAt(2)->GetBodyPart(), "HEAD");
  EXPECT_EQ(list.Match("CT", 0, "HEAD", nullptr, nullptr), list.GetAt(1));
}

TEST_F(DisplaySessions, TileModesRoundTripWithFallbacks) {
  appConfig(43, 3);  // TileModeRows
  appConfig(44, 2);  // TileModeColumns
  appConfig(42, 1);  // FullTileMode
  const std::string path = kMMdisplaySessionPath;
  auto put = [&](const char *name, int screen, DWORD v) {
    user->SetDWORD(path.c_str(), (std::string(name) + "_" + std::to_string(screen)).c_str(), v);
  };
  put("TileModeRows", 1, 0);  // (0, 0): the full-tile layout
  put("TileModeColumns", 1, 0);
  put("FullTileMode", 1, 0);
  put("TileModeRows", 2, DWORD(-1));  // (-1, -1): free placement
  put("TileModeColumns", 2, DWORD(-1));
  put("TileModeRows", 3, 65);  // out of range: 1
  put("TileModeColumns", 3, DWORD(-2));
  put("FullTileMode", 3, 7);
  MMloadTileModes();

  const struct {
    int32_t screen, columns, rows;
    bool full, has;
  } kExpected[] = {
      {0, 2, 3, true, true},      {1, 0, 0, false, true}, {2, -1, -1, true, false},
      {3, 1, 1, true, true},      {7, 2, 3, true, true},  {8, -1, -1, false, false},
      {-1, -1, -1, false, false},
  };
  auto check = [&](const char *when) {
    for (const auto &e : kExpected) {
      int32_t columns = 9, rows = 9;
      MMgetTileMode(&columns, &rows, e.screen);
      EXPECT_EQ(columns, e.columns) << when << " screen " << e.screen;
      EXPECT_EQ(rows, e.rows) << when << " screen " << e.screen;
      EXPECT_EQ(MMisFullTileMode(e.screen), e.full) << when << " screen " << e.screen;
      EXPECT_EQ(MMhasTileMode(e.screen), e.has) << when << " screen " << e.screen;
    }
  };
  check("loaded");

  // Screens outside 0..7 ignore writes; the others round trip.
  MMsetTileMode(5, 5, 8);
  MMsetFullTileMode(true, -1);
  ASSERT_TRUE(MMsaveTileModes());
  MMresetTileModes();
  // Fallbacks that would differ show that the stored values are read.
  appConfig(43, 9);
  appConfig(44, 9);
  appConfig(42, 0);
  MMloadTileModes();
  check("reloaded");

  // Writes keep counts in range.
  MMsetTileMode(100, -7, 4);
  int32_t columns = 0, rows = 0;
  MMgetTileMode(&columns, &rows, 4);
  EXPECT_EQ(columns * 10 + rows, 11);
}

TEST_F(DisplaySessions, TileModesWithoutAnySettingKeepTheCurrentValues) {
  // The scratch installation's AppConfig.ini has no [MISC] tile entries.
  for (int entry : {42, 43, 44})
    GetAppConfig()->intCache.RemoveKey(GetAppConfig()->MakeCacheKey(entry, 0));
  MMsetTileMode(4, 2, 0);
  MMsetFullTileMode(true, 0);
  MMinitTileModes();
  int32_t columns = 0, rows = 0;
  MMgetTileMode(&columns, &rows, 0);
  EXPECT_EQ(columns, 4);
  EXPECT_EQ(rows, 2);
  EXPECT_TRUE(MMisFullTileMode(0));
  MMexitTileModes();
  DWORD v = 0;
  EXPECT_TRUE(user->GetDWORD(kMMdisplaySessionPath, "TileModeColumns_0", v));
  EXPECT_EQ(v, 4u);
}

}  // namespace
