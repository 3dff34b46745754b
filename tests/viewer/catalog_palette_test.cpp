// The pseudo-colour LUT catalogue ("lut.ini" and its colour files, good,
// malformed, truncated and huge; the sibling installation's folders) and
// the display palettes: layout settings, builders, the shared palette of a
// 256-colour screen and the cache per LUT index.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "ui/MultiMon.h"
#include "ui/fixture.h"
#include "viewer/render/MMlutCatalog.h"
#include "viewer/render/MMpaletteCache.h"
#include "viewer_env.h"

namespace {

using viewerenv::configFile;
using viewerenv::writeFile;

std::string colourFile(int count, int lines, int base = 0) {
  std::string s = std::to_string(count) + "\n";
  for (int i = 0; i < lines; ++i)
    s += std::to_string((base + i) % 256) + "\t" + std::to_string((base + 2 * i) % 256) + "\t" +
         std::to_string(255 - (base + i) % 256) + "\n";
  return s;
}

// NbLuts is the count given, else the number of tables listed.
std::string ini(const std::vector<std::pair<std::string, std::string>> &luts,
                std::optional<int> count = std::nullopt) {
  // The count may disagree with the list on purpose, while the keys below are numbered from 0 by
  // the list itself. One table with a count of 2 therefore gives NbLuts=2 and no Lut.1 keys.
  std::string s =
      "[PseudoColors]\nNbLuts=" + std::to_string(count.value_or(int(luts.size()))) + "\n";
  for (size_t i = 0; i < luts.size(); ++i)
    s += "Lut." + std::to_string(i) + ".Name=" + luts[i].first + "\nLut." + std::to_string(i) +
         ".File=" + luts[i].second + "\n";
  return s;
}

// Tests of the catalogue against real files in the settings folder. The catalogue is a global
// object that reads its files once, so a test writes its files before the first question to it,
// and calls resetCaches() when it wants them read again.
class Catalog : public viewerenv::SettingsTest {
 protected:
  void SetUp() override {
    viewerenv::SettingsTest::SetUp();
    // Removing a file that is not there is no error, so the list can name files that a given test
    // never wrote. A test that writes a new file name into this folder must add it here, or the
    // file stays behind for the next test.
    for (const char *f : {"lut.ini", "hot.txt", "ramp.txt", "bad.txt", "Hot.val", "hot.txt.val"})
      std::filesystem::remove(configFile(f));
  }
  void TearDown() override {
    // Run again for its file removal, which has to happen while the base fixture still has its
    // settings in place. This also repeats the base's SetUp, so that must stand being called twice
    // before one TearDown.
    SetUp();
    viewerenv::SettingsTest::TearDown();
  }
};

TEST_F(Catalog, ReadsNamesAndLoadsColoursWhenAsked) {
  // Three tables: a short one, a full one of 256 colours, and one of 257, which is one more than a
  // palette holds. The third still counts and keeps its name, because its colours are looked at
  // only when GetLut asks for them.
  writeFile(configFile("lut.ini"),
            ini({{"Hot", "hot.txt"}, {"Ramp", "ramp.txt"}, {"Bad", "bad.txt"}}));
  writeFile(configFile("hot.txt"), colourFile(3, 3, 10));
  writeFile(configFile("ramp.txt"), colourFile(256, 256));
  writeFile(configFile("bad.txt"), colourFile(257, 257));
  // Two companion files compete for the same values, one named after the table and one after its
  // colour file. Their first numbers differ, 1.5 against 7, so the value found below tells which
  // of them won.
  writeFile(configFile("Hot.val"), "1.5\t2.5\n");
  writeFile(configFile("hot.txt.val"), "7\t8\n");
  ASSERT_EQ(MMlutCatalog.GetCount(), 3);
  EXPECT_EQ(MMlutCatalog.GetName(0), "Hot");
  EXPECT_EQ(MMlutCatalog.GetName(2), "Bad");
  EXPECT_EQ(MMlutCatalog.GetName(3), "") << "index equal to the count";
  EXPECT_EQ(MMlutCatalog.GetName(-1), "");
  const MMlutEntry *hot = MMlutCatalog.GetLut(0);
  ASSERT_NE(hot, nullptr);
  EXPECT_EQ(hot->count, 3);
  EXPECT_EQ(hot->colours[1].rgbRed, 11);
  EXPECT_EQ(hot->colours[1].rgbGreen, 12);
  EXPECT_EQ(hot->colours[1].rgbBlue, 244);
  EXPECT_EQ(hot->colours[1].rgbReserved, 0);
  EXPECT_EQ(hot->values[0], 7.0f) << "the colour file's companion, read last";
  EXPECT_EQ(MMlutCatalog.GetLut(1)->count, 256);
  EXPECT_EQ(MMlutCatalog.GetLut(2), nullptr);
  EXPECT_EQ(MMlutCatalog.GetLut(2), nullptr) << "tried again, still refused";
  EXPECT_EQ(MMlutCatalog.GetLut(3), nullptr);
  // The current index may name a table whose colours were refused, as 2 does here. Indexes outside
  // the catalogue, 3 and -1, are ignored and leave the 2 standing.
  MMlutCatalog.SetCurrent(2);
  EXPECT_EQ(MMlutCatalog.GetCurrent(), 2);
  MMlutCatalog.SetCurrent(3);
  MMlutCatalog.SetCurrent(-1);
  EXPECT_EQ(MMlutCatalog.GetCurrent(), 2);
  // Read once: a changed file is not seen during the run.
  writeFile(configFile("lut.ini"), ini({}));
  // The new file announces 0 tables, so a count of 3 can only come from what was read before.
  EXPECT_EQ(MMlutCatalog.GetCount(), 3);
}

TEST_F(Catalog, MalformedColourFilesLeaveTheEntryWithoutColours) {
  // Two cases need a closer look. The huge count is 2 to the power 32, which would become 0 if cut
  // to 32 bits. The line of 200 characters starts with three valid colours, so it is the length of
  // the line that gets it refused.
  struct Case {
    const char *what;
    std::string text;
    bool loads;
  } cases[] = {
      {"256 entries", colourFile(256, 256), true},
      {"one entry", colourFile(1, 1), true},
      {"257 announced", colourFile(257, 257), false},
      {"fewer lines than announced", colourFile(5, 4), false},
      {"no entries", "0\n", false},
      {"negative count", "-3\n1\t2\t3\n", false},
      {"huge count", "4294967296\n", false},
      {"empty file", "", false},
      {"colour 256", "1\n256\t0\t0\n", false},
      {"colour -1", "1\n0\t-1\t0\n", false},
      {"two numbers", "1\n3\t4\n", false},
      {"text", "1\nred\tgreen\tblue\n", false},
      {"line of 200 characters", "1\n1\t2\t3" + std::string(200, ' ') + "\n", false},
      {"binary", std::string("\x01\x00\xff\xfe", 4), false},
      {"no newline at the end", "1\n1\t2\t3", true},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Without this the catalogue of the first case would answer for all the later ones.
    viewerenv::resetCaches();
    writeFile(configFile("lut.ini"), ini({{"Hot", "hot.txt"}}));
    writeFile(configFile("hot.txt"), c.text);
    ASSERT_EQ(MMlutCatalog.GetCount(), 1);
    // GetLut and MMloadLutColours must agree on the outcome, and a refused colour file must not
    // cost the table its place or its name.
    EXPECT_EQ(MMlutCatalog.GetLut(0) != nullptr, c.loads);
    EXPECT_EQ(MMloadLutColours(0), c.loads);
    EXPECT_EQ(MMlutCatalog.GetName(0), "Hot");
  }
  // The last case leaves one table, so index 1 is the first one past the end.
  EXPECT_FALSE(MMloadLutColours(1));
  EXPECT_FALSE(MMloadLutColours(-1));
}

TEST_F(Catalog, CataloguesThatCannotBeReadAreEmpty) {
  const std::string longName(300, 'N');
  // A catalogue is taken whole or not at all: with the third file missing, the two good tables
  // before it are dropped too. The long name is the exception among the cases, since it is
  // shortened and its table kept. It has to stay last, because the check after the loop reads its
  // name.
  struct Case {
    const char *what;
    std::string ini;
    int count;
  } cases[] = {
      {"no lut.ini", "", 0},
      {"NbLuts 0", ini({{"Hot", "hot.txt"}}, 0), 0},
      {"NbLuts negative", ini({{"Hot", "hot.txt"}}, -2), 0},
      {"NbLuts huge", ini({{"Hot", "hot.txt"}}, 2000000000), 0},
      {"NbLuts above the limit", ini({{"Hot", "hot.txt"}}, kMMlutMaxTables + 1), 0},
      {"third file missing", ini({{"A", "hot.txt"}, {"B", "hot.txt"}, {"C", "gone.txt"}}), 0},
      {"more announced than listed", ini({{"A", "hot.txt"}}, 2), 0},
      {"a file that is a folder", ini({{"A", "."}}), 0},
      {"no section", "NbLuts=1\n", 0},
      {"long name cut to 127", ini({{longName, "hot.txt"}}), 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    viewerenv::resetCaches();
    // The previous case's file must go first, or the case without a lut.ini would read that one.
    std::filesystem::remove(configFile("lut.ini"));
    if (!c.ini.empty()) writeFile(configFile("lut.ini"), c.ini);
    // The colour file is good in every case, so a count of 0 is due to lut.ini or to another file
    // it names.
    writeFile(configFile("hot.txt"), colourFile(2, 2));
    EXPECT_EQ(MMlutCatalog.GetCount(), c.count);
    EXPECT_EQ(MMlutCatalog.GetLut(0) != nullptr, c.count > 0);
  }
  EXPECT_EQ(MMlutCatalog.GetName(0), std::string(127, 'N'));
}

TEST_F(Catalog, TheSiblingInstallationsFolders) {
  // The list goes into one folder and the colours into the other, so the test passes only if both
  // are searched.
  const std::string sibling = viewerenv::newFolder("sibling");
  std::filesystem::create_directories(sibling + "/etc");
  std::filesystem::create_directories(sibling + "/config");
  writeFile(sibling + "/config/lut.ini", ini({{"Hot", "hot.txt"}}));
  writeFile(sibling + "/etc/hot.txt", colourFile(2, 2));
  std::string found;
  EXPECT_FALSE(MMfindSiblingConfigFile(found, "lut.ini")) << "no App Paths key";
  CSettingsKeyPtr machine;
  GetSettingsManager()->OpenMachineRoot(machine);
  ASSERT_TRUE(machine);
  const char kZevo[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\Zevo.exe";
  ASSERT_TRUE(machine->SetString(kZevo, "Path", sibling));  // no trailing slash
  viewerenv::resetCaches();
  ASSERT_TRUE(MMfindSiblingConfigFile(found, "lut.ini"));
  EXPECT_EQ(found, sibling + "/config/lut.ini");
  ASSERT_TRUE(MMfindSiblingConfigFile(found, "hot.txt"));
  EXPECT_EQ(found, sibling + "/etc/hot.txt");
  EXPECT_FALSE(MMfindSiblingConfigFile(found, "etc")) << "a folder is no file";
  EXPECT_FALSE(MMfindSiblingConfigFile(found, ""));
  // SetUp removed lut.ini and hot.txt from the test's own settings folder, so this table comes
  // from the sibling: its list from config, its colours from etc.
  ASSERT_EQ(MMlutCatalog.GetCount(), 1);
  EXPECT_NE(MMlutCatalog.GetLut(0), nullptr);
  // A path longer than 128 bytes is refused.
  ASSERT_TRUE(machine->SetString(kZevo, "Path", std::string(129, 'p')));
  // The earlier path was found and used, so the caches are dropped before the lookup with the new
  // one, which is one byte over the limit.
  viewerenv::resetCaches();
  EXPECT_FALSE(MMfindSiblingConfigFile(found, "lut.ini"));
}

// ---- palettes -----------------------------------------------------------------

class Palettes : public uitest::UiTest {
 protected:
  void SetUp() override {
    uitest::UiTest::SetUp();
    viewerenv::freshSettings(user);
    for (const char *f : {"lut.ini", "hot.txt", "grey.txt"}) std::filesystem::remove(configFile(f));
  }
  void TearDown() override {
    viewerenv::leaveSettings();
    uitest::UiTest::TearDown();
  }
  static std::vector<PALETTEENTRY> entries(const CPalette &p) {
    // Expects a full palette of 256 entries. The check is an EXPECT because a gtest ASSERT cannot
    // be used in a function that returns a value.
    std::vector<PALETTEENTRY> e(256);
    EXPECT_EQ(p.GetPaletteEntries(0, 256, e.data()), 256u);
    return e;
  }
  CSettingsKeyPtr user;
};

TEST_F(Palettes, LayoutSettingsFallBackToTheDefaultsAsAPair) {
  const char kPath[] = "Software\\KORVENT\\Qyvu\\palette";
  // The accepted pairs have sums from 5 to 236, and the refused ones fall outside: 2 + 2 is too
  // small, 237 + 0 too large. One bad sum replaces both numbers, so 200 and 50 give 128 and 72.
  // The last pair guards against overflow: 100 + 0xFFFFFFF0 wraps to 84 in 32 bits, which would
  // look valid.
  struct Case {
    DWORD gray, colors;
    int32_t wantGray, wantColors;
  } cases[] = {{200, 50, 128, 72}, {2, 2, 128, 72},          {2, 3, 2, 3},
               {237, 0, 128, 72},  {0, 236, 0, 236},         {0, 5, 0, 5},
               {236, 0, 236, 0},   {0xFFFFFFFF, 1, 128, 72}, {100, 0xFFFFFFF0, 128, 72}};
  for (const Case &c : cases) {
    user->SetDWORD(kPath, "bwcount", c.gray);
    user->SetDWORD(kPath, "colorscount", c.colors);
    MMpaletteLayout l{};
    MMreadPaletteSettings(l);
    EXPECT_EQ(l.grayStart, 10);
    EXPECT_EQ(l.grayCount, c.wantGray) << c.gray << "/" << c.colors;
    EXPECT_EQ(l.colorCount, c.wantColors) << c.gray << "/" << c.colors;
    // The colours follow directly on the greys: 2 greys from entry 10 put the first colour at 12.
    EXPECT_EQ(l.colorStart, 10 + c.wantGray);
  }
  MMwritePaletteSettings(MMpaletteLayout{10, 100, 110, 50});
  DWORD v = 0;
  EXPECT_TRUE(user->GetDWORD(kPath, "bwcount", v));
  EXPECT_EQ(v, 100u);
  // HighDef: the fixed layout, nothing read or written.
  MultiMonSetHighDef(TRUE);
  MMpaletteLayout l{};
  MMreadPaletteSettings(l);
  // 236 greys from entry 10 fill everything up to 245, which leaves no room for colours and puts
  // their start at 246.
  EXPECT_EQ(l.grayCount, 236);
  EXPECT_EQ(l.colorStart, 246);
  EXPECT_EQ(l.colorCount, 0);
  MMwritePaletteSettings(MMpaletteLayout{10, 7, 17, 7});
  EXPECT_TRUE(user->GetDWORD(kPath, "bwcount", v));
  EXPECT_EQ(v, 100u);
}

TEST_F(Palettes, BuildersAndRamps) {
  CPalette p;
  // RGBQUAD stores blue first, so this is red 10, green 20, blue 30. A single colour has nothing
  // to blend with and fills all 256 entries.
  const RGBQUAD one = {30, 20, 10, 0};
  ASSERT_TRUE(MMcreateLutPalette(p, &one, 1));
  for (const PALETTEENTRY &e : entries(p)) {
    ASSERT_EQ(e.peRed, 10);
    ASSERT_EQ(e.peBlue, 30);
  }
  std::vector<RGBQUAD> ramp(256);
  for (int i = 0; i < 256; ++i) ramp[size_t(i)] = RGBQUAD{BYTE(i), BYTE(255 - i), BYTE(i / 2), 0};
  ASSERT_TRUE(MMcreateLutPalette(p, ramp.data(), 256));
  std::vector<PALETTEENTRY> e = entries(p);
  for (int i = 0; i < 256; ++i) {
    ASSERT_EQ(e[size_t(i)].peBlue, i);
    ASSERT_EQ(e[size_t(i)].peGreen, 255 - i);
    ASSERT_EQ(e[size_t(i)].peRed, i / 2);
    ASSERT_EQ(e[size_t(i)].peFlags, 0);
  }
  // Two colours are stretched over 256 entries by blending. Entry 128 lies 128/255 of the way, so
  // red is 100 * 0.50196 + 0.5 = 50.7, cut to 50.
  const RGBQUAD two[2] = {{0, 0, 0, 0}, {255, 255, 100, 0}};
  ASSERT_TRUE(MMcreateLutPalette(p, two, 2));
  e = entries(p);
  EXPECT_EQ(e[128].peBlue, 128);  // 0.50196 * 255 + 0.5
  EXPECT_EQ(e[128].peRed, 50);
  EXPECT_FALSE(MMcreateLutPalette(p, two, 0));
  // The failed call does not leave the palette of the previous success behind.
  EXPECT_EQ(p.GetSafeHandle(), nullptr);

  ASSERT_TRUE(MMcreateSystemIndexPalette(p));
  CPalette *copy = MMcopyPaletteNoFlags(p);
  ASSERT_NE(copy, nullptr);
  e = entries(*copy);
  EXPECT_EQ(e[77].peRed, 77);
  EXPECT_EQ(e[77].peFlags, 0);
  // The copy belongs to the caller.
  delete copy;
  EXPECT_EQ(MMcopyPaletteNoFlags(CPalette()), nullptr);

  // A ramp runs from start to start + span - 1, and fractions are cut off. For 10, 128, 5 the step
  // is 127 / 4 = 31.75, giving 10, 41.75, 73.5, 105.25 and 137. A count of 1 gives just the start,
  // with no division by count - 1.
  struct RampCase {
    int start, span, count;
    std::vector<int> bytes;
  } ramps[] = {{10, 128, 5, {10, 41, 73, 105, 137}},
               {0, 256, 2, {0, 255}},
               {42, 9, 1, {42}},
               {5, 1, 3, {5, 5, 5}}};
  for (const RampCase &r : ramps) {
    std::vector<BYTE> b(size_t(r.count));
    MMfillRamp(r.start, r.span, r.count, b.data());
    EXPECT_EQ(std::vector<int>(b.begin(), b.end()), r.bytes);
  }
  MMfillRamp(0, 1, 0, nullptr);
  PALETTEENTRY range[256] = {};
  EXPECT_FALSE(MMfillPaletteRange(0, 1, 0, 256, range, nullptr, 0, 0));
  EXPECT_FALSE(MMfillPaletteRange(0, 5, 0, 256, nullptr, nullptr, 0, 0));
  // A span past the colours reads the last one, never beyond.
  EXPECT_TRUE(MMfillPaletteRange(0, 4, 0, 100, range, two, 2, 5));
  EXPECT_EQ(range[3].peRed, 100);
  EXPECT_EQ(range[3].peFlags, 5);
}

TEST_F(Palettes, TheSharedPaletteOfA256ColourScreen) {
  // The depth is set first, because both the device check and the system palette read below depend
  // on the screen having 256 colours.
  setDepth(8);
  ASSERT_TRUE(MMisPaletteDevice());
  std::vector<RGBQUAD> lut(72);
  for (int i = 0; i < 72; ++i) lut[size_t(i)] = RGBQUAD{BYTE(i), BYTE(2 * i), BYTE(3 * i), 0};
  CPalette p;
  ASSERT_TRUE(MMcreateDisplayPalette(p, lut.data(), 72, MMpaletteLayout{10, 128, 138, 72}, true));
  const std::vector<PALETTEENTRY> e = entries(p);
  HDC dc = GetDC(nullptr);
  PALETTEENTRY system[256];
  ASSERT_EQ(GetSystemPaletteEntries(dc, 0, 256, system), 256u);
  ReleaseDC(nullptr, dc);
  // Windows keeps the first ten and last ten entries of such a screen for its own static colours,
  // so the ends of both blocks are checked to be untouched.
  for (int i : {0, 9, 246, 255}) {
    EXPECT_EQ(e[size_t(i)].peRed, system[i].peRed) << i;
    EXPECT_EQ(e[size_t(i)].peFlags, 0) << i;
  }
  EXPECT_EQ(e[10].peRed, 1) << "grey ramp 1..255 over 10..137";
  EXPECT_EQ(e[137].peRed, 255);
  EXPECT_EQ(e[10].peFlags, PC_RESERVED | PC_NOCOLLAPSE);
  EXPECT_EQ(e[138].peRed, 0) << "LUT colours over 138..209";
  EXPECT_EQ(e[209].peRed, 3 * 71);
  EXPECT_EQ(e[209].peBlue, 71);
  EXPECT_EQ(e[210].peRed, 211) << "greys again over 210..245";
  EXPECT_EQ(e[245].peRed, 245);
  EXPECT_EQ(e[245].peFlags, PC_RESERVED | PC_NOCOLLAPSE);
  // Without colours the colour range keeps the system's entries.
  ASSERT_TRUE(MMcreateDisplayPalette(p, nullptr, 0, MMpaletteLayout{10, 236, 246, 0}, false));
  // With 236 greys the first ramp itself reaches entry 245 and ends there at 255, where the layout
  // before had 245.
  EXPECT_EQ(entries(p)[245].peRed, 255);
}

TEST_F(Palettes, TheCachePerLutIndex) {
  // Palette indexes are one ahead of the catalogue's: 0 is the plain grey ramp, 1 is Hot and 2 is
  // Grey. With two tables, 3 is the first index out of range.
  writeFile(configFile("lut.ini"), ini({{"Hot", "hot.txt"}, {"Grey", "grey.txt"}}));
  writeFile(configFile("hot.txt"), "2\n255\t0\t0\n255\t255\t0\n");
  // Announces 257 colours, so the table is listed but its colours are refused.
  writeFile(configFile("grey.txt"), "257\n");
  // True colour: one palette per index.
  setDepth(32);
  EXPECT_EQ(MMgetLutPalette(-1), nullptr);
  EXPECT_EQ(MMgetLutPalette(3), nullptr);
  EXPECT_EQ(MMgetLutPalette(2), nullptr) << "a LUT without colours";
  CPalette *grey = MMgetLutPalette(0);
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(entries(*grey)[100].peGreen, 100);
  CPalette *hot = MMgetLutPalette(1);
  ASSERT_NE(hot, nullptr);
  EXPECT_EQ(entries(*hot)[0].peRed, 255);
  EXPECT_EQ(entries(*hot)[255].peGreen, 255);
  EXPECT_EQ(MMgetLutPalette(1), hot) << "cached";
  MMsetCurrentLut(1);  // nothing on true colour
  EXPECT_EQ(MMlutCatalog.GetCurrent(), 0);

  // 256 colours: the halftone palette and one shared palette.
  MMfreePaletteCache();
  // The true-colour palettes are freed before the depth changes, so none of them can be handed out
  // for the 256-colour screen.
  setDepth(8);
  MMdisplayPaletteLayout = MMpaletteLayout{10, 128, 138, 72};
  CPalette *halftone = MMgetLutPalette(-1);
  ASSERT_NE(halftone, nullptr);
  // On this screen the index does not choose the palette: 0 and 1 return the same object, filled
  // from the catalogue's current table. The index must still be in range.
  CPalette *shared = MMgetLutPalette(0);
  ASSERT_NE(shared, nullptr);
  EXPECT_NE(shared, halftone);
  EXPECT_EQ(MMgetLutPalette(3), nullptr);
  EXPECT_EQ(MMgetLutPalette(-2), nullptr);
  EXPECT_EQ(entries(*shared)[138].peRed, 255) << "current LUT 0: Hot";
  EXPECT_EQ(entries(*shared)[138].peGreen, 0);
  EXPECT_EQ(MMgetLutPalette(1), shared);
  // Here the call does take effect: palette index 2 makes catalogue entry 1 current. The palette
  // is then fetched anew and the earlier pointer is not used again.
  MMsetCurrentLut(2);
  EXPECT_EQ(MMlutCatalog.GetCurrent(), 1);
  CPalette *rebuilt = MMgetLutPalette(2);
  ASSERT_NE(rebuilt, nullptr);
  EXPECT_EQ(entries(*rebuilt)[10].peRed, 1) << "rebuilt for Grey, which has no colours";
  MMfreePaletteCache();
  // The layout is a global that outlives the test, so it is put back for the tests that follow.
  MMdisplayPaletteLayout = MMpaletteLayout{10, 128, 138, 72};
}

}  // namespace
