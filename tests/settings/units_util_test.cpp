/*
 * Checks measurement units and several unrelated helpers for geometry, logging, fonts, library
 * versions and menus. The Units fixture starts each test with an emptied user hive and forgotten
 * units, then drives the setters and getters to see what reaches the store, what stays in memory
 * and what returns after a simulated restart. Conversion, formatting and intersection run through
 * tables of inputs and results. The menu tests share one nested tree to check search order and
 * deep copying. Units and the font character set are kept between calls, so the tests reset them
 * around their use.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "base/BAappConfig.h"
#include "base/BAregistrySettingsKey.h"
#include "base/BAsettingsManager.h"
#include "base/MMunits.h"
#include "base/MMutil.h"
#include "platform/win/display/display.h"
#include "settings_env.h"

namespace {

const char kUnits[] = "Software\\KORVENT\\Qyvu\\UNITS";

class Units : public ::testing::Test {
 protected:
  void SetUp() override {
    // A null subkey name empties the whole user root, so no stored choice survives from an earlier
    // test.
    RegDeleteTreeA(HKEY_CURRENT_USER, nullptr);
    GetSettingsManager()->SetReadOnly(FALSE);
    GetSettingsManager()->OpenUserRoot(user);
    MMresetUnits();
  }
  // Read-only mode and the remembered units outlive the fixture, so both are undone for later
  // tests.
  void TearDown() override {
    GetSettingsManager()->SetReadOnly(FALSE);
    MMresetUnits();
  }
  // A new process: the hive read again from its file, the units forgotten.
  static void restart() {
    char path[4096];
    RegGetHiveFileA(HKEY_CURRENT_USER, path, sizeof path);
    RegSetHiveFileA(HKEY_CURRENT_USER, path);
    MMresetUnits();
  }
  // A missing value gives an empty text, because the getter's result is ignored and v stays empty.
  std::string stored(const char *name) {
    std::string v;
    user->GetString(kUnits, name, v);
    return v;
  }
  CSettingsKeyPtr user;
};

// Indices 3 and -1 return the value unchanged. The tolerance of 1e-9 pins the factors themselves:
// 0.45359 kilograms per pound, and 2.2046226 pounds per kilogram, which is not its exact
// reciprocal (about 2.204634).
TEST(MMunitsConvert, FactorsAndBadIndices) {
  struct Case {
    double (*convert)(int32_t, int32_t, double);
    int32_t from, to;
    double value, expected;
  } cases[] = {
      {MMconvertWeight, MM_POUNDS, MM_KILOGRAMS, 10, 4.5359},
      {MMconvertWeight, MM_KILOGRAMS, MM_GRAMS, 2.5, 2500},
      {MMconvertWeight, MM_GRAMS, MM_POUNDS, 1000, 2.2046226},
      {MMconvertWeight, 3, MM_KILOGRAMS, 10, 10},
      {MMconvertWeight, MM_KILOGRAMS, -1, 10, 10},
      {MMconvertHeight, MM_FEET, MM_CENTIMETERS, 2, 60.96},
      {MMconvertHeight, MM_METERS, MM_FEET, 1, 3.28084},
      {MMconvertHeight, MM_CENTIMETERS, MM_METERS, 180, 1.8},
      {MMconvertHeight, MM_METERS, 3, 1.5, 1.5},
  };
  for (const Case &c : cases)
    EXPECT_NEAR(c.convert(c.from, c.to, c.value), c.expected, 1e-9) << c.from << "->" << c.to;
}

TEST(MMunitsFormat, WeightAndHeightTexts) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Values at or below a small limit per unit, unknown units, NaN and infinities give "0" for a
  // weight and an empty text for a height. Kilograms and pounds show three decimals for 10 and
  // 0.25 but one for 12.34 and 20.05. Halves round up: 2.5 grams gives 3, where rounding to even
  // would give 2.
  struct Case {
    CString (*format)(int32_t, double);
    int32_t unit;
    double value;
    const char *text;
  } cases[] = {
      {MMformatWeight, MM_KILOGRAMS, 0.05, "0"},
      {MMformatWeight, MM_KILOGRAMS, 12.34, "12.3"},
      {MMformatWeight, MM_KILOGRAMS, 10, "10.000"},
      {MMformatWeight, MM_KILOGRAMS, 0.1, "0"},
      {MMformatWeight, MM_GRAMS, 2.5, "3"},
      {MMformatWeight, MM_GRAMS, 1, "0"},
      {MMformatWeight, MM_GRAMS, 1e300, "2147483647"},  // clamped, never undefined
      {MMformatWeight, MM_POUNDS, 20.05, "20.1"},
      {MMformatWeight, MM_POUNDS, 0.25, "0.250"},
      {MMformatWeight, MM_POUNDS, 0.2, "0"},
      {MMformatWeight, 3, 50, "0"},
      {MMformatWeight, MM_KILOGRAMS, nan, "0"},
      {MMformatWeight, MM_GRAMS, inf, "0"},
      {MMformatHeight, MM_METERS, 0.1, ""},
      {MMformatHeight, MM_METERS, 1.756, "1.76"},
      {MMformatHeight, MM_CENTIMETERS, 175.5, "176"},
      {MMformatHeight, MM_CENTIMETERS, 10, ""},
      {MMformatHeight, MM_FEET, 0.33, "0.33"},
      {MMformatHeight, MM_FEET, 0.32, ""},
      {MMformatHeight, -1, 2, ""},
      {MMformatHeight, MM_CENTIMETERS, -inf, ""},
      {MMformatHeight, MM_CENTIMETERS, nan, ""},
  };
  for (const Case &c : cases)
    EXPECT_EQ(std::string(c.format(c.unit, c.value)), c.text) << c.unit << " " << c.value;
}

TEST_F(Units, DefaultsStoredChoicesAndCase) {
  EXPECT_EQ(MMgetWeightUnit(), MM_KILOGRAMS);
  EXPECT_EQ(MMgetHeightUnit(), MM_CENTIMETERS);
  MMsetWeightUnit(MM_POUNDS);
  MMsetHeightUnit(MM_FEET);
  MMsetWeightUnit(3);   // ignored
  MMsetHeightUnit(-1);  // ignored
  // The stored words are part of the data format: FEETS must keep this spelling, or choices
  // already stored would no longer be recognised.
  EXPECT_EQ(stored("WEIGHT_UNIT"), "POUNDS");
  EXPECT_EQ(stored("HEIGHT_UNIT"), "FEETS");
  restart();
  EXPECT_EQ(MMgetWeightUnit(), MM_POUNDS);
  EXPECT_EQ(MMgetHeightUnit(), MM_FEET);

  // Texts that name no unit (letter case counts) keep the defaults.
  ASSERT_TRUE(user->SetString(kUnits, "WEIGHT_UNIT", "pounds"));
  ASSERT_TRUE(user->SetString(kUnits, "HEIGHT_UNIT", "METER"));
  // The units are remembered once read, so a direct write to the store shows only after a reset.
  MMresetUnits();
  EXPECT_EQ(MMgetWeightUnit(), MM_KILOGRAMS);
  EXPECT_EQ(MMgetHeightUnit(), MM_CENTIMETERS);
  ASSERT_TRUE(user->SetString(kUnits, "HEIGHT_UNIT", "METERS"));
  MMresetUnits();
  EXPECT_EQ(MMgetHeightUnit(), MM_METERS);
}

TEST_F(Units, ReadOnlyStoreKeepsTheChoiceInMemory) {
  // GRAMS is stored first so that a write slipping through read-only mode would be noticed.
  MMsetWeightUnit(MM_GRAMS);
  GetSettingsManager()->SetReadOnly(TRUE);
  MMsetWeightUnit(MM_POUNDS);
  MMsetHeightUnit(MM_METERS);
  EXPECT_EQ(MMgetWeightUnit(), MM_POUNDS);
  EXPECT_EQ(MMgetHeightUnit(), MM_METERS);
  EXPECT_EQ(stored("WEIGHT_UNIT"), "GRAMS");
  EXPECT_EQ(stored("HEIGHT_UNIT"), "");
  GetSettingsManager()->SetReadOnly(FALSE);
  // The restart drops the choices held in memory: weight returns to the stored GRAMS, and height,
  // which was not stored, to its default.
  restart();
  EXPECT_EQ(MMgetWeightUnit(), MM_GRAMS);
  EXPECT_EQ(MMgetHeightUnit(), MM_CENTIMETERS);
}

// s is a segment and l gives two points of an unbounded line; t is the fraction of the segment at
// the meeting point, both ends included. In the last case the line x + y = 4 meets the segment at
// (2, 2), outside the piece from (0, 4) to (1, 3), and still counts. A miss sets the outputs to 0.
TEST(MMutil, IntersectSegmentLine) {
  struct Case {
    double s[4], l[4];
    int32_t result;
    double x, y, t;
  } cases[] = {
      {{0, 0, 2, 0}, {1, -1, 1, 1}, 1, 1, 0, 0.5},
      {{0, 0, 2, 0}, {2, -1, 2, 5}, 1, 2, 0, 1},    // ends on the line: t = 1, the end point
      {{0, 0, 2, 0}, {0, -1, 0, 5}, 1, 0, 0, 0},    // starts on it
      {{0, 0, 2, 0}, {3, -1, 3, 1}, 0, 0, 0, 0},    // beyond the end
      {{0, 0, 2, 0}, {-1, -1, -1, 1}, 0, 0, 0, 0},  // before the start
      {{0, 0, 2, 2}, {0, 1, 2, 3}, 0, 0, 0, 0},     // parallel
      {{0, 0, 4, 4}, {0, 4, 1, 3}, 1, 2, 2, 0.5},   // line given by a short piece
  };
  for (const Case &c : cases) {
    double x = -9, y = -9, t = -9;
    EXPECT_EQ(MMintersectSegmentLine(c.s[0], c.s[1], c.s[2], c.s[3], c.l[0], c.l[1], c.l[2], c.l[3],
                                     &x, &y, &t),
              c.result);
    EXPECT_DOUBLE_EQ(x, c.x);
    EXPECT_DOUBLE_EQ(y, c.y);
    EXPECT_DOUBLE_EQ(t, c.t);
  }
}

TEST(MMutil, LogCheckAlwaysOff) {
  for (int32_t facility : {-1, 0, 5, 31, 32, 1000})
    for (int32_t level : {-1, 0, 4, 8, 9}) EXPECT_EQ(LGisLogged(facility, level), 0);
}

TEST(MMutil, FontCharacterSetReadOnce) {
  std::string root = settingsenv::newFolder("fontcs");
  std::filesystem::create_directories(root + "/config");
  settingsenv::writeFile(root + "/config/AppConfig.ini", "[DISPLAY]\nFontCharacterSet=128\n");
  settingsenv::RootOverride over(root);
  // The configuration object keeps both the numbers it has read and the path of its file. Both are
  // cleared so that the next read goes to the new root, and again at the end so that later tests
  // do not see these values.
  GetAppConfig()->intCache.RemoveAll();
  GetAppConfig()->path.Empty();
  MMresetFontCharacterSet();
  EXPECT_EQ(MMgetFontCharacterSet(1), 128);
  settingsenv::writeFile(root + "/config/AppConfig.ini", "[DISPLAY]\nFontCharacterSet=0\n");
  EXPECT_EQ(MMgetFontCharacterSet(1), 128);  // kept
  MMresetFontCharacterSet();
  GetAppConfig()->intCache.RemoveAll();
  GetAppConfig()->path.Empty();
}

TEST(MMutil, DllVersion) {
  DisplayInit();  // registers the built-in "comctl32.dll"
  DLLVERSIONINFO v{};
  ASSERT_EQ(ComCtlGetDllVersion("comctl32.dll", &v), 1);
  EXPECT_EQ(v.cbSize, sizeof v);
  EXPECT_EQ(v.dwMajorVersion, 6u);
  EXPECT_EQ(ComCtlGetDllVersion("nosuchlibrary.dll", &v), 0);
  EXPECT_EQ(ComCtlGetDllVersion("kernel32.dll", &v), 0);  // no DllGetVersion
}

// A menu tree: top = [10, popup A = [20, popup B = [30, 10], sep], 40].
struct MenuTree {
  // Appending a popup hands it to its parent, so destroying top also destroys a and b. Id 10
  // appears twice, in top and in b, to make the search order visible.
  HMENU top = CreatePopupMenu(), a = CreatePopupMenu(), b = CreatePopupMenu();
  MenuTree() {
    AppendMenuA(b, MF_STRING, 30, "Thirty");
    AppendMenuA(b, MF_STRING | MF_GRAYED, 10, "Ten &again\tCtrl+T");
    AppendMenuA(a, MF_STRING, 20, "Twenty");
    AppendMenuA(a, MF_POPUP, reinterpret_cast<UINT_PTR>(b), "&B");
    AppendMenuA(a, MF_SEPARATOR, 0, nullptr);
    AppendMenuA(top, MF_STRING | MF_CHECKED, 10, "Ten");
    AppendMenuA(top, MF_POPUP, reinterpret_cast<UINT_PTR>(a), "&A");
    AppendMenuA(top, MF_STRING, 40, "Forty");
  }
  ~MenuTree() { DestroyMenu(top); }
};

TEST(MMutil, FindMenuItemById) {
  MenuTree t;
  struct Case {
    UINT id;
    HMENU menu;
    int32_t position;
  } cases[] = {
      {40, t.top, 2},    {20, t.a, 0},
      {30, t.b, 0},      {10, t.b, 1},  // searched from the last item: the nested one comes first
      {99, nullptr, -1},
  };
  for (const Case &c : cases) {
    // Start values that no expected result uses, so that a failed search is seen to reset both
    // outputs to null and -1.
    HMENU found = reinterpret_cast<HMENU>(1);
    int32_t at = 7;
    EXPECT_EQ(FindMenuItemById(t.top, c.id, &found, &at), c.menu ? 1 : 0) << c.id;
    EXPECT_EQ(found, c.menu) << c.id;
    EXPECT_EQ(at, c.position) << c.id;
  }
  HMENU found = reinterpret_cast<HMENU>(1);
  int32_t at = 7;
  EXPECT_EQ(FindMenuItemById(nullptr, 40, &found, &at), 0);
  EXPECT_EQ(found, nullptr);
  EXPECT_EQ(at, -1);
  HMENU gone = CreatePopupMenu();
  DestroyMenu(gone);
  EXPECT_EQ(FindMenuItemById(gone, 40, &found, &at), 0);
}

TEST(MMutil, MergeMenuCopiesTheTree) {
  MenuTree t;
  HMENU target = CreatePopupMenu();
  EXPECT_EQ(MergeMenu(target, t.top, 0), 1);  // empty target: no separator first
  ASSERT_EQ(GetMenuItemCount(target), 3);
  EXPECT_EQ(GetMenuState(target, 0, MF_BYPOSITION) & MF_CHECKED, MF_CHECKED);
  HMENU a = GetSubMenu(target, 1);
  ASSERT_NE(a, nullptr);
  EXPECT_NE(a, t.a);  // a copy
  ASSERT_EQ(GetMenuItemCount(a), 3);
  EXPECT_TRUE(GetMenuState(a, 2, MF_BYPOSITION) & MF_SEPARATOR);
  HMENU b = GetSubMenu(a, 1);
  ASSERT_NE(b, nullptr);
  char text[64];
  GetMenuStringA(b, 1, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "Ten &again\tCtrl+T");
  EXPECT_TRUE(GetMenuState(b, 1, MF_BYPOSITION) & MF_GRAYED);
  GetMenuStringA(target, 1, text, sizeof text, MF_BYPOSITION);
  EXPECT_STREQ(text, "&A");

  // A second merge: a separator between the old and the new items.
  HMENU more = CreatePopupMenu();
  // Three old items, the separator and one new item make five, so Fifty lands at position 4.
  AppendMenuA(more, MF_STRING, 50, "Fifty");
  EXPECT_EQ(MergeMenu(target, more, 0), 1);
  ASSERT_EQ(GetMenuItemCount(target), 5);
  EXPECT_TRUE(GetMenuState(target, 3, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(GetMenuItemID(target, 4), 50u);
  // An empty source adds nothing, not even a separator.
  HMENU empty = CreatePopupMenu();
  EXPECT_EQ(MergeMenu(target, empty, 0), 1);
  EXPECT_EQ(GetMenuItemCount(target), 5);
  // A long text is cut to 1024 characters.
  std::string longText(3000, 'x');
  AppendMenuA(empty, MF_STRING, 60, longText.c_str());
  HMENU into = CreatePopupMenu();
  EXPECT_EQ(MergeMenu(into, empty, 0), 1);
  char big[4096];
  // The buffer is larger than the limit, so the cut comes from the merge and not from this read.
  // The count leaves out the terminator.
  EXPECT_EQ(GetMenuStringA(into, 0, big, sizeof big, MF_BYPOSITION), 1024);
  // Destroyed menus fail.
  HMENU gone = CreatePopupMenu();
  DestroyMenu(gone);
  EXPECT_EQ(MergeMenu(target, gone, 0), 0);
  EXPECT_EQ(MergeMenu(gone, more, 0), 0);
  // Merging copied the items, so the source menus still belong to the test and are destroyed one
  // by one; t destroys its own tree.
  for (HMENU m : {target, more, empty, into}) DestroyMenu(m);
}

}  // namespace
