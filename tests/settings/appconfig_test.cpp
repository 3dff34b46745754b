/*
 * Writes small AppConfig.ini files into fresh installation roots and checks what CAppConfig makes
 * of them. Settings are asked for by table index together with a default, and the first answer is
 * kept for later calls, whether it came from the file or from the default. Each test points the
 * root folder elsewhere before it creates its CAppConfig, and the override outlives that object.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include <string>

#include "base/BAappConfig.h"
#include "settings_env.h"

namespace {

// An empty where gives a root without any AppConfig.ini; "." puts the file in the root itself.
std::string installWith(const std::string &name, const std::string &where, const std::string &ini) {
  std::string root = settingsenv::newFolder(name);
  if (!where.empty()) {
    std::filesystem::create_directories(root + "/" + where);
    settingsenv::writeFile(root + "/" + where + "/AppConfig.ini", ini);
  }
  return root;
}

}  // namespace

TEST(AppConfig, IntegersDecimalThenHexadecimal) {
  std::string root =
      installWith("ac1", "config",
                  "[GRAPHIC]\nGraphicWidth0=FF\nGraphicWidth1=12\nGraphicWidth2=0x10\n"
                  "GraphicSize0=-1\nGraphicSize1=0\nGraphicSize2=junk\n"
                  "[PRINTING]\nWindowsMaxWidth = 2048 \n"
                  "[MEASURE]\nMin=99999999999\nMax=-99999999999\nAverage=ABCDEF12345\n"
                  "StandardDeviation=-ABCDEF12345\nArea=0xFFFFFFFF\n");
  settingsenv::RootOverride over(root);
  CAppConfig config;
  // Decimal is tried first, so "12" is 12 and not 18, while "FF" is no decimal number and becomes
  // 255. Text that is neither, such as "junk", gives 0 and not the default of 36.
  struct Case {
    int index, def, expected;
  } cases[] = {
      {0, 1, 255},
      {1, 3, 12},
      {2, 6, 16},
      {3, 12, -1},
      {4, 24, 0},
      {5, 36, 0},
      {14, 4096, 2048},
      {15, 4096, 4096},  // key missing: the default
      // Out of range: the nearest 32-bit limit, never a wrapped number.
      {36, -1, INT32_MAX},
      {37, -1, INT32_MIN},
      {38, -1, -1},  // hexadecimal beyond 32 bits: 0xFFFFFFFF
      {39, -1, -1},
      {40, 0, -1},
      {47, 5, 5},  // outside the table
      {-1, 6, 6},
  };
  for (const Case &c : cases) EXPECT_EQ(config.GetInt(c.index, c.def), c.expected) << c.index;
  // Cached: a later default does not change what the first call found.
  EXPECT_EQ(config.GetInt(15, 1), 4096);
  EXPECT_STREQ(config.GetFilePath(), (root + "/config/AppConfig.ini").c_str());
}

TEST(AppConfig, WithoutFileTheFirstDefaultStays) {
  std::string root = installWith("ac2", "", "");
  settingsenv::RootOverride over(root);
  CAppConfig config;
  EXPECT_EQ(config.GetFilePath(), nullptr);
  // The index is valid but there is no file, so 4096 is returned and kept; the default of 1 in the
  // next call comes too late.
  EXPECT_EQ(config.GetInt(14, 4096), 4096);
  EXPECT_EQ(config.GetInt(14, 1), 4096);
  CString s;
  config.GetString(s, 41, "Help.pdf");
  EXPECT_STREQ(s, "Help.pdf");
  config.GetString(s, 41, "Other.pdf");
  EXPECT_STREQ(s, "Help.pdf");
}

TEST(AppConfig, FileInProgramRootAndNumberedTexts) {
  // Longer than the 254 characters a value may have, to show the cut.
  std::string longText(300, 'x');
  std::string root = installWith(
      "ac3", ".",
      "[REPORTING]\nNbDocumentFormats=2\nDocumentFormat.1=Word\nDocumentFormat.2=\"Rich Text\"\n"
      "COMProgID=" +
          longText + "\n");
  settingsenv::RootOverride over(root);
  CAppConfig config;
  ASSERT_NE(config.GetFilePath(), nullptr);
  EXPECT_EQ(config.GetInt(8, 0), 2);
  CString s;
  config.GetIndexedString(s, 9, 2, "");
  EXPECT_STREQ(s, "Rich Text");
  config.GetIndexedString(s, 9, 1, "");
  EXPECT_STREQ(s, "Word");
  config.GetIndexedString(s, 9, 3, "none");
  EXPECT_STREQ(s, "none");
  config.GetString(s, 12, "KorventReportingMSWord8.Report");
  EXPECT_EQ(s.GetLength(), 254);  // values are cut to 254 characters
  // The cache key joins section, key and number, so numbered texts are kept apart; number 0 adds
  // no suffix to the key name.
  EXPECT_STREQ(config.MakeCacheKey(9, 2), "REPORTING.DocumentFormat.2");
  EXPECT_STREQ(config.MakeKeyName(9, 0), "DocumentFormat");
  EXPECT_EQ(GetAppConfig(), GetAppConfig());
}
