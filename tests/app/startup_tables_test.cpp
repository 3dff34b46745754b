// The application's start-up values as tables: the command line, plain
// paths, the DICOMDIR walk up the program's path, the screen configuration
// and its slices, the viewer-wide switches.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app/QyViewerSettings.h"
#include "app/QyWinApp.h"
#include "app_fixture.h"
#include "base/BAsettingsManager.h"
#include "platform/win/display/display.h"
#include "platform/win/registry/registry.h"
#include "ui/MultiMon.h"

namespace {

using apptest::Scratch;

// --- the command line ------------------------------------------------------------

struct Parsed {
  // Value of m_bDicomDirPending once the last argument is parsed. It stays true after a path has
  // been taken, so it does not mean that a path is still awaited.
  bool pending;
  std::string dicomDir;
  bool regServer, unRegServer, splash;
  int shellCommand;
  std::string fileName;
};

// Feeds the arguments to ParseParam one at a time. A leading '-' alone makes a switch and is
// stripped, so "-DicomDir" arrives as "DicomDir" with the flag set, while "/DicomDir" arrives
// whole as a plain parameter. An empty argument is allowed: index 0 of an empty std::string is the
// terminator, so it counts as plain.
Parsed parse(const std::vector<std::string> &args) {
  CQyCommandLineInfo info;
  for (size_t i = 0; i < args.size(); ++i) {
    const bool flag = args[i][0] == '-';
    // The third argument is true for the final parameter only. With no arguments ParseParam is
    // never called, and the first table row therefore checks the constructor's defaults.
    info.ParseParam(flag ? args[i].c_str() + 1 : args[i].c_str(), flag, i + 1 == args.size());
  }
  return Parsed{info.m_bDicomDirPending != 0,
                static_cast<const char *>(info.m_strDicomDir),
                info.m_bRegServer != 0,
                info.m_bUnRegServer != 0,
                info.m_bShowSplash != 0,
                info.m_nShellCommand,
                static_cast<const char *>(info.m_strFileName)};
}

// The files must really exist, because a plain path is judged by what is on disk: media/DICOMDIR
// becomes the DicomDir path, while "/no/such/DICOMDIR" is an ordinary file name. After "-DicomDir"
// no such check applies, and the nonexistent "/x/a" is taken as it stands.
TEST(CommandLine, SwitchesAndPlainPaths) {
  Scratch s;
  const std::string media = s.path("media");
  s.file("media/DICOMDIR");
  const std::string lower = s.path("lower");
  s.file("lower/dicomdir");
  const std::string plain = s.path("plain.dcm");
  s.file("plain.dcm");
  const std::string empty = s.path("empty");
  std::filesystem::create_directories(empty);
  const int fileNew = CCommandLineInfo::FileNew, fileOpen = CCommandLineInfo::FileOpen,
            dde = CCommandLineInfo::FileDDE;
  // The values in want follow the field order of Parsed: pending, dicomDir, regServer,
  // unRegServer, splash, shellCommand, fileName. Three of the bools are adjacent, so a swapped
  // pair would still compile.
  struct Row {
    std::vector<std::string> args;
    Parsed want;
  } rows[] = {
      {{}, {false, "", false, false, true, fileNew, ""}},
      {{"-DicomDir", "/x/a"}, {true, "/x/a", false, false, true, fileNew, ""}},
      {{"-dicomdir", "/x/a"}, {true, "/x/a", false, false, true, fileNew, ""}},
      // The last plain parameter after the switch wins; the flag stays set.
      {{"-DicomDir", "/x/a", "/x/b"}, {true, "/x/b", false, false, true, fileNew, ""}},
      // Another switch between clears the pending flag: the path is a file name.
      {{"-DicomDir", "-Embedding", "/x/a"}, {false, "", false, false, false, fileOpen, "/x/a"}},
      {{"-DicomDir"}, {true, "", false, false, true, fileNew, ""}},
      {{"-RegServer"}, {false, "", true, false, false, fileNew, ""}},
      {{"-UNREGSERVER", "-DicomDir", "/x/a"}, {true, "/x/a", false, true, false, fileNew, ""}},
      // Plain DICOMDIRs and their folders are the DicomDir path.
      {{media}, {true, media, false, false, true, fileNew, ""}},
      {{media + "/DICOMDIR"}, {true, media + "/DICOMDIR", false, false, true, fileNew, ""}},
      {{lower + "/dicomdir"}, {true, lower + "/dicomdir", false, false, true, fileNew, ""}},
      {{lower}, {true, lower, false, false, true, fileNew, ""}},
      // Anything else goes to the platform's parser.
      {{plain}, {false, "", false, false, true, fileOpen, plain}},
      {{empty}, {false, "", false, false, true, fileOpen, empty}},
      {{"/no/such/DICOMDIR"}, {false, "", false, false, true, fileOpen, "/no/such/DICOMDIR"}},
      {{"-dde"}, {false, "", false, false, true, dde, ""}},
      // "/" begins a path, not a switch.
      {{"/DicomDir", "/x/a"}, {false, "", false, false, true, fileOpen, "/DicomDir"}},
      // A DICOMDIR after a file name is the DicomDir path; the first file name stays.
      {{plain, media}, {true, media, false, false, true, fileNew, plain}},
      {{plain, empty}, {false, "", false, false, true, fileOpen, plain}},
      {{media, plain}, {true, plain, false, false, true, fileNew, ""}},
      {{"-RegServer", "/x/a"}, {false, "", true, false, true, fileOpen, "/x/a"}},
      {{"", plain}, {false, "", false, false, true, fileOpen, plain}},
  };
  for (const Row &r : rows) {
    std::string label;
    for (const auto &a : r.args) label += a + " ";
    SCOPED_TRACE(label);
    const Parsed got = parse(r.args);
    // Compared field by field, so that a failure names the value that differs; the trace label
    // gives the arguments of the row.
    EXPECT_EQ(got.pending, r.want.pending);
    EXPECT_EQ(got.dicomDir, r.want.dicomDir);
    EXPECT_EQ(got.regServer, r.want.regServer);
    EXPECT_EQ(got.unRegServer, r.want.unRegServer);
    EXPECT_EQ(got.splash, r.want.splash);
    EXPECT_EQ(got.shellCommand, r.want.shellCommand);
    EXPECT_EQ(got.fileName, r.want.fileName);
    // The first stage hands over the path the workstation would open.
    EXPECT_EQ(QyHandOverPath(r.args), got.dicomDir.empty() ? got.fileName : got.dicomDir);
  }
}

TEST(CommandLine, WhatAPathNames) {
  Scratch s;
  s.file("m/DICOMDIR");
  // Mixed case, to show that the name is matched without regard to case both when the file is
  // given and when its folder is searched.
  s.file("n/DicomDir");
  s.file("n/other");
  // A folder whose name merely begins with DICOMDIR sits beside the real file; "m" must still be
  // classified by the file.
  std::filesystem::create_directories(s.path("m/DICOMDIR.d"));
  std::filesystem::create_directories(s.path("dirnamed/DICOMDIR"));
  std::filesystem::create_directories(s.path("none"));
  struct Row {
    std::string path;
    QyDicomDirPath kind;
    std::string folder;
  } rows[] = {
      {s.path("m"), QyDicomDirPath::kFolder, s.path("m")},
      {s.path("m/DICOMDIR"), QyDicomDirPath::kFile, s.path("m")},
      {s.path("n/DicomDir"), QyDicomDirPath::kFile, s.path("n")},
      {s.path("n"), QyDicomDirPath::kFolder, s.path("n")},
      {s.path("n/other"), QyDicomDirPath::kNone, ""},
      {s.path("none"), QyDicomDirPath::kNone, ""},
      // A folder named DICOMDIR is no DICOMDIR, and holds none.
      {s.path("dirnamed/DICOMDIR"), QyDicomDirPath::kNone, ""},
      {s.path("dirnamed"), QyDicomDirPath::kNone, ""},
      {s.path("missing"), QyDicomDirPath::kNone, ""},
      {"", QyDicomDirPath::kNone, ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.path);
    // Starts empty for each row, so the kNone rows expect that no folder is reported.
    std::string folder;
    EXPECT_EQ(QyClassifyDicomDirPath(r.path.c_str(), &folder), r.kind);
    EXPECT_EQ(folder, r.folder);
  }
  // Both pointers may be null: a null path is kNone, and the caller may pass no folder to fill in.
  EXPECT_EQ(QyClassifyDicomDirPath(nullptr, nullptr), QyDicomDirPath::kNone);
}

TEST(CommandLine, PathsTheOpenCommandCannotCarryAreNotSent) {
  // Refused before anything is posted (the window is never looked at).
  HWND anyWindow = reinterpret_cast<HWND>(1);
  // The window is non-null here, so the refusal has to come from the path: its quote and
  // parenthesis would end a quoted argument early. The last call turns this round, with a good
  // path and a null window.
  EXPECT_FALSE(QyHandPathToInstance(anyWindow, "/data/a\")b"));
  EXPECT_FALSE(QyHandPathToInstance(anyWindow, ""));
  EXPECT_FALSE(QyHandPathToInstance(nullptr, "/data/a"));
}

// --- the DICOMDIR on the program's path ------------------------------------------

// A file-system boundary the test draws: paths below `mount` are on device 2,
// the rest on device 1; paths that do not exist have none.
std::string g_mount;
// Stands in for the device lookup that QyFindFirstDicomDirOnPath takes as its second argument. It
// is passed as a plain function, so the mount point reaches it through g_mount. The match is on
// leading characters, not on path components: a mount of ".../cd/app" would also claim
// ".../cd/apple", so keep such siblings out of the table.
bool fakeDevice(const char *path, unsigned long long *device) {
  struct stat st {};
  // A path that does not exist returns false and leaves *device unwritten.
  if (stat(path, &st) != 0) return false;
  const std::string p = path;
  *device = (!g_mount.empty() && p.compare(0, g_mount.size(), g_mount) == 0) ? 2 : 1;
  return true;
}

// Example for the root cd/app/bin: with no mount, cd and cd/app both hold a DICOMDIR and the
// shorter, cd, wins. With the mount at cd/app, the root is on device 2 but cd is on device 1, so
// cd is passed over and cd/app is the answer.
TEST(DicomDirOnPath, ShortestPrefixOnTheRootsFileSystem) {
  Scratch s;
  const std::string base = s.root;  // /tmp/qyappXXXXXX
  s.file("cd/DICOMDIR");
  s.file("cd/app/DICOMDIR");
  s.file("cd/app/bin/keep");
  s.file("outer/DICOMDIR");
  s.file("outer/disc/app/keep");
  std::filesystem::create_directories(s.path("outer/disc/DICOMDIR"));  // a folder: skipped
  s.file("plain/app/keep");
  struct Row {
    std::string mount, root, want;
  } rows[] = {
      // One file system: the shortest prefix with a DICOMDIR wins.
      {"", base + "/cd/app/bin/", base + "/cd"},
      {"", base + "/cd/app/bin", base + "/cd"},
      // The medium is mounted at cd/app: cd is another file system.
      {base + "/cd/app", base + "/cd/app/bin/", base + "/cd/app"},
      // A DICOMDIR above the mount point is not the medium's.
      {base + "/outer/disc", base + "/outer/disc/app/", ""},
      {"", base + "/outer/disc/app/", base + "/outer"},
      {"", base + "/plain/app/", ""},
      {"", base + "/missing/", ""},
      {"", "", ""},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.mount + " | " + r.root);
    // Must be set before the call, since fakeDevice reads it while the path is being walked.
    g_mount = r.mount;
    EXPECT_EQ(QyFindFirstDicomDirOnPath(r.root.c_str(), fakeDevice), r.want);
  }
  g_mount.clear();
  // The real file system: the scratch folder is on one.
  EXPECT_EQ(QyFindFirstDicomDirOnPath((base + "/cd/app/bin/").c_str()).substr(0, base.size()),
            base);
  // A null root gives the empty string, the same answer as an empty root or a path without a
  // DICOMDIR.
  EXPECT_EQ(QyFindFirstDicomDirOnPath(nullptr), "");
}

// --- the screen configuration ----------------------------------------------------

class ScreensTest : public testing::Test {
 protected:
  // Gives each test a registry of its own in the scratch folder's keeping and a known display. The
  // work area is 30 pixels shorter than the screen (994 of 1024), so that the two can be told
  // apart.
  void SetUp() override {
    hives.emplace(s);
    DISPLAY_CONFIG c;
    c.width = 2560;
    c.height = 1024;
    c.workArea = RECT{0, 0, 2560, 994};
    ASSERT_TRUE(DisplayConfigure(&c));
  }
  // Screen count, high-definition flag and display configuration outlive the test object, so they
  // are put back here: one screen, flag off, and a default-constructed DISPLAY_CONFIG. Without
  // this a later test would start from this one's setup.
  void TearDown() override {
    MultiMonSetScreenCount(1);
    MultiMonSetHighDef(FALSE);
    DISPLAY_CONFIG c;
    DisplayConfigure(&c);
    hives.reset();
  }
  // Declared before hives, which is built from it, so that it is destroyed after them.
  Scratch s;
  std::optional<apptest::Hives> hives;
};

TEST_F(ScreensTest, ConfigurationFromTheMultiMonKey) {
  constexpr DWORD kAbsent = 0xFFFFFFFF;
  // What the rows establish: NumberOfScreens, when usable, takes precedence over DualScreen (1 and
  // 3 give 3). Zero and 17 are ignored, and DualScreen or the default of one screen decides. 9 and
  // 16 are accepted but cut to 8. HighDef is on for a nonzero value such as 7.
  struct Row {
    // A null hive writes nothing, so that row checks the values used when neither key exists.
    HKEY hive;
    DWORD dual, number, highDef;
    int screens;
    BOOL high;
  } rows[] = {
      {nullptr, kAbsent, kAbsent, kAbsent, 1, FALSE},
      {HKEY_LOCAL_MACHINE, 1, kAbsent, kAbsent, 2, FALSE},
      {HKEY_LOCAL_MACHINE, 0, kAbsent, 1, 1, TRUE},
      {HKEY_LOCAL_MACHINE, 1, 3, kAbsent, 3, FALSE},
      {HKEY_LOCAL_MACHINE, 1, 17, kAbsent, 2, FALSE},
      {HKEY_LOCAL_MACHINE, kAbsent, 0, kAbsent, 1, FALSE},
      {HKEY_LOCAL_MACHINE, kAbsent, 8, kAbsent, 8, FALSE},
      // The tile tables hold 8 screens.
      {HKEY_LOCAL_MACHINE, kAbsent, 9, kAbsent, 8, FALSE},
      {HKEY_LOCAL_MACHINE, kAbsent, 16, 7, 8, TRUE},
      // The user's key counts only without the machine's.
      {HKEY_CURRENT_USER, 1, kAbsent, kAbsent, 2, FALSE},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.dual << " " << r.number << " " << r.highDef);
    hives->clear();
    if (r.hive) {
      const char *key = "Software\\KORVENT\\Qyvu\\MultiMon";
      if (r.dual != kAbsent) hives->setDword(r.hive, key, "DualScreen", r.dual);
      if (r.number != kAbsent) hives->setDword(r.hive, key, "NumberOfScreens", r.number);
      if (r.highDef != kAbsent) hives->setDword(r.hive, key, "HighDef", r.highDef);
    }
    // Put back before loading, so that a row's result comes from its own registry values and not
    // from the row before.
    MultiMonSetScreenCount(1);
    MultiMonSetHighDef(FALSE);
    MultiMonLoadSettings();
    EXPECT_EQ(MultiMonGetScreenCount(), r.screens);
    EXPECT_EQ(MultiMonIsMultiScreen(), r.screens > 1);
    EXPECT_EQ(MultiMonIsHighDef(), r.high);
  }
  // A machine key without values hides the user's.
  hives->clear();
  // Read on its own, this value would give two screens. The machine key below holds just an
  // unrelated value, yet its presence is enough to shut the user's key out, so the count stays 1.
  hives->setDword(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu\\MultiMon", "DualScreen", 1);
  hives->setDword(HKEY_LOCAL_MACHINE, "Software\\KORVENT\\Qyvu\\MultiMon", "Other", 1);
  MultiMonSetScreenCount(1);
  MultiMonLoadSettings();
  EXPECT_EQ(MultiMonGetScreenCount(), 1);
  // A value of another type is not read.
  hives->clear();
  // The text "1" where a DWORD is expected. The count is still 1 from the check above, so a 2 here
  // could only mean that the string had been taken as a number.
  hives->setString(HKEY_LOCAL_MACHINE, "Software\\KORVENT\\Qyvu\\MultiMon", "DualScreen", "1");
  MultiMonLoadSettings();
  EXPECT_EQ(MultiMonGetScreenCount(), 1);
}

// Slice width is the integer quotient: 1600 / 3 = 533, so the last slice ends at 1599 and one
// column belongs to no slice. An inner edge belongs to the slice on its right (533 is screen 1),
// but the outermost right edge still counts as the last screen (1599 gives 2, 2560 gives 1). A
// point beyond either end falls back to screen 0.
TEST_F(ScreensTest, Slices) {
  struct Row {
    int width, screens;
    std::vector<std::pair<int, int>> slices;  // left, right
    std::vector<std::pair<int, int>> points;  // x, screen
  } rows[] = {
      {2560, 2, {{0, 1280}, {1280, 2560}}, {{0, 0}, {1279, 0}, {1280, 1}, {2559, 1}, {2560, 1}}},
      {1600,
       3,
       {{0, 533}, {533, 1066}, {1066, 1599}},
       {{532, 0}, {533, 1}, {1066, 2}, {1599, 2}, {1600, 0}, {-1, 0}}},
      {1280, 1, {{0, 1280}}, {{5000, 0}, {-5, 0}}},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.width << " / " << r.screens);
    DISPLAY_CONFIG c;
    c.width = r.width;
    c.height = 1024;
    c.workArea = RECT{0, 0, r.width, 994};
    ASSERT_TRUE(DisplayConfigure(&c));
    MultiMonSetScreenCount(r.screens);
    for (size_t i = 0; i < r.slices.size(); ++i) {
      RECT got{};
      ASSERT_TRUE(MultiMonGetScreenRect(static_cast<int>(i), &got));
      EXPECT_EQ(got.left, r.slices[i].first);
      EXPECT_EQ(got.right, r.slices[i].second);
      EXPECT_EQ(got.top, 0);
      EXPECT_EQ(got.bottom, 1024);
    }
    // Recognisable values, to show that a refused call leaves the caller's rectangle alone. The
    // indices tried are one past the last screen and -1.
    RECT untouched{1, 2, 3, 4};
    EXPECT_FALSE(MultiMonGetScreenRect(r.screens, &untouched));
    EXPECT_FALSE(MultiMonGetMonitorRect(-1, &untouched));
    EXPECT_EQ(untouched.left, 1);
    EXPECT_EQ(untouched.bottom, 4);
    for (const auto &[x, screen] : r.points) EXPECT_EQ(MultiMonScreenFromPoint(x, 10), screen) << x;
  }
  // Relies on the last row of the table, whose configuration of one 1280-pixel screen is still in
  // force. TRUE asks for the full screen height, 1024, and FALSE for the work area, 994.
  RECT whole{}, work{};
  EXPECT_TRUE(MultiMonGetWorkArea(&whole, TRUE));
  EXPECT_TRUE(MultiMonGetWorkArea(&work, FALSE));
  EXPECT_EQ(whole.right, 1280);
  EXPECT_EQ(whole.bottom, 1024);
  EXPECT_EQ(work.bottom, 994);
}

// --- the viewer-wide switches ----------------------------------------------------

class ViewerSettingsTest : public ScreensTest {
 protected:
  // The base goes first, since it creates the hives and the display; the switches are then cleared
  // of whatever an earlier test loaded.
  void SetUp() override {
    ScreensTest::SetUp();
    reset();
  }
  // The read-only state belongs to the shared settings manager, so it is lifted here, where it is
  // reached even if a test stops at a failed assertion.
  void TearDown() override {
    reset();
    GetSettingsManager()->SetReadOnly(FALSE);
    ScreensTest::TearDown();
  }
  // These are globals. The pixel size in particular has to be cleared by hand, because loading
  // leaves it unchanged when its registry value is missing.
  static void reset() {
    g_bMultiInstance = FALSE;
    g_bBigToolbars = FALSE;
    g_bWorkspaceColor = FALSE;
    g_fScreenPixelSizeY = 0.0f;
  }
};

// The row of twos separates the rules: big toolbars and workspace colour need exactly 1, whereas
// "MultInst" is on for 2 as well.
TEST_F(ViewerSettingsTest, SwitchesOnlyOneTurnsOn) {
  const char *general = "Software\\KORVENT\\Qyvu\\General";
  const char *toolbars = "Software\\KORVENT\\Qyvu\\Toolbar settings";
  struct Row {
    DWORD big, multi, workspace;  // 99: absent
    BOOL wantBig, wantMulti, wantWorkspace;
  } rows[] = {
      {99, 99, 99, FALSE, FALSE, FALSE},
      {1, 1, 1, TRUE, TRUE, TRUE},
      {2, 2, 2, FALSE, TRUE, FALSE},
      {0, 0, 0, FALSE, FALSE, FALSE},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(testing::Message() << r.big << " " << r.multi << " " << r.workspace);
    hives->clear();
    reset();
    if (r.big != 99) hives->setDword(HKEY_CURRENT_USER, toolbars, "Big Toolbars", r.big);
    if (r.multi != 99) hives->setDword(HKEY_CURRENT_USER, general, "MultInst", r.multi);
    if (r.workspace != 99)
      hives->setDword(HKEY_CURRENT_USER, general, "WorkspaceColor", r.workspace);
    // The first stage reads "MultInst" as the store does.
    EXPECT_EQ(QyReadMultiInstanceFirst(),
              r.wantMulti ? QyMultiInstance::kAllowed : QyMultiInstance::kNotAllowed);
    // Must come after the QyReadMultiInstanceFirst check: loading rewrites "MultInst", turning 2
    // into 1 and a missing value into 0, and the first stage would then no longer see what the row
    // stored.
    EXPECT_TRUE(LoadViewerSettings());
    EXPECT_EQ(GetBigToolbars(), r.wantBig);
    EXPECT_EQ(g_bMultiInstance, r.wantMulti);
    EXPECT_EQ(GetWorkspaceColor(), r.wantWorkspace);
    EXPECT_EQ(IsMultiInstanceAllowed(), r.wantMulti);
    // "MultInst" is written back as 0 or 1.
    EXPECT_EQ(hives->getDword(HKEY_CURRENT_USER, general, "MultInst"), r.wantMulti ? 1u : 0u);
  }
}

// With user defaults installed beside the program (it ships some), the
// user's own "MultInst" still decides in the first stage, as in the store;
// only a missing one leaves the workstation to decide.
TEST_F(ViewerSettingsTest, FirstStageReadsTheUsersOwnValueOverTheDefaults) {
  const char *general = "Software\\KORVENT\\Qyvu\\General";
  // An empty settings element will do. With this file in place a missing "MultInst" gives kUnsure,
  // where the table above expects kNotAllowed.
  s.file("etc/HKEY_CURRENT_USER.reg.xml", "<settings/>\n");
  const char *was = std::getenv("KORVENT_MM_ROOT_FOLDER");
  // Copied before setenv, which may invalidate the pointer that getenv returned.
  const std::string previous = was ? was : "";
  setenv("KORVENT_MM_ROOT_FOLDER", (s.root + "/").c_str(), 1);
  struct Row {
    DWORD multi;  // 99: absent
    QyMultiInstance want;
  } rows[] = {
      {99, QyMultiInstance::kUnsure},
      {0, QyMultiInstance::kNotAllowed},
      {1, QyMultiInstance::kAllowed},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.multi);
    hives->clear();
    if (r.multi != 99) hives->setDword(HKEY_CURRENT_USER, general, "MultInst", r.multi);
    // EXPECT rather than ASSERT, so that a failing row does not skip the restoring of the
    // environment below.
    EXPECT_EQ(QyReadMultiInstanceFirst(), r.want);
  }
  // A variable that was not set is removed again rather than set to an empty string, as the two
  // can be told apart by later readers.
  if (was)
    setenv("KORVENT_MM_ROOT_FOLDER", previous.c_str(), 1);
  else
    unsetenv("KORVENT_MM_ROOT_FOLDER");
}

// Loading still succeeds on a read-only store, but the usual write-back, which would have put 0 in
// the missing "MultInst", must leave no value behind.
TEST_F(ViewerSettingsTest, ReadOnlyStoreKeepsNothing) {
  GetSettingsManager()->SetReadOnly(TRUE);
  EXPECT_TRUE(LoadViewerSettings());
  EXPECT_EQ(hives->getDword(HKEY_CURRENT_USER, "Software\\KORVENT\\Qyvu\\General", "MultInst"),
            apptest::Hives::kMissing);
  EXPECT_FALSE(IsMultiInstanceAllowed());
}

// Text after the number is ignored ("0.25 mm"), as are a leading blank and plus sign. Zero,
// negative, infinite and not-a-number inputs give 0, and so do values that a float cannot hold:
// 1e300 is too large, 1e-50 too small. Hexadecimal is not accepted, so "0x10" is 0 and not 16.
TEST_F(ViewerSettingsTest, ScreenPixelSize) {
  const char *general = "Software\\KORVENT\\Qyvu\\General";
  struct Row {
    const char *text;
    float want;
  } rows[] = {
      {"0.28", 0.28f}, {"0.25 mm", 0.25f}, {" +0.3", 0.3f}, {"2e-1", 0.2f}, {"abc", 0.0f},
      {"", 0.0f},      {"0", 0.0f},        {"-0.3", 0.0f},  {"inf", 0.0f},  {"nan", 0.0f},
      {"1e300", 0.0f}, {"0x10", 0.0f},     {"1e-50", 0.0f},
  };
  for (const Row &r : rows) {
    SCOPED_TRACE(r.text);
    EXPECT_FLOAT_EQ(QyParsePixelSize(r.text), r.want);
    hives->clear();
    // A nonzero starting value shows that unusable text actively sets the size to 0. A missing
    // value behaves differently and keeps the 0.5, as checked after the loop.
    g_fScreenPixelSizeY = 0.5f;
    hives->setString(HKEY_LOCAL_MACHINE, general, "Screen Pixel Size Y", r.text);
    LoadViewerSettings();
    EXPECT_FLOAT_EQ(GetScreenPixelSizeY(), r.want);
  }
  // Missing: the value stays as it was.
  hives->clear();
  g_fScreenPixelSizeY = 0.5f;
  LoadViewerSettings();
  EXPECT_FLOAT_EQ(GetScreenPixelSizeY(), 0.5f);
  EXPECT_FLOAT_EQ(QyParsePixelSize(nullptr), 0.0f);
}

}  // namespace
