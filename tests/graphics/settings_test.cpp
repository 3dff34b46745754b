// Process-wide settings: the registry flag, the AppConfig tables, setters
// that ignore values out of range, ids, view keys and classes by name.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "base/BAsettingsKey.h"
#include "base/BAsettingsManager.h"
#include "graphics/GRline.h"
#include "graphics/GRmanager.h"
#include "support/scratch_install.h"

namespace {

// Checks the settings that the graphics code keeps once per process, through the free functions
// that read and set them. A global environment writes the installation's AppConfig.ini into a
// scratch directory before the first test and removes the directory after the last. The settings
// outlive a test, so the tests that move an index or a flag set it again before they end.
std::string g_root;

// An installation whose AppConfig.ini sets one text size and a width out of
// range, and a private user store; made before any test reads either.
class Environment : public ::testing::Environment {
 public:
  void SetUp() override {
    g_root = support::makeScratch("qygraphics");
    ASSERT_FALSE(g_root.empty());
    std::ofstream(g_root + "/config/AppConfig.ini")
        << "[GRAPHIC]\nGraphicSize1=18\nGraphicWidth2=500\n";
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(g_root, ec);
  }
};

// Registering during static initialization puts the environment in place before the tests run.
// Googletest takes ownership of the object, so it must not be deleted here.
const auto *g_env = ::testing::AddGlobalTestEnvironment(new Environment);

const char kGR[] = "Software\\KORVENT\\Qyvu\\GR";

TEST(Settings, CreateForAllImagesComesFromTheRegistryWhenPresent) {
  CSettingsKeyPtr root;
  GetSettingsManager()->OpenUserRoot(root);
  ASSERT_TRUE(root);
  // Starts without the value, so that the read below has nothing to take and must leave the flag
  // as the next line sets it.
  root->Delete(kGR, "CreateObjectForAllImages");
  GRsetCreateForAllImages(FALSE);
  GRreadSettings();
  EXPECT_FALSE(GRgetCreateForAllImages());  // missing: kept
  struct Row {
    DWORD value;
    BOOL expect;
  } rows[] = {{5, TRUE}, {0, FALSE}, {1, TRUE}};
  // The flag is compared with exactly TRUE, so 5 must come back as 1 and not as 5. Going from 5 to
  // 0 to 1 also shows that each read replaces the previous result.
  for (const Row &r : rows) {
    ASSERT_TRUE(root->SetDWORD(kGR, "CreateObjectForAllImages", r.value));
    GRreadSettings();
    EXPECT_EQ(GRgetCreateForAllImages(), r.expect) << r.value;
  }
  root->Delete(kGR, "CreateObjectForAllImages");
  GRsetCreateForAllImages(FALSE);
}

TEST(Settings, ManagersReloadTheTablesForTheWholeProcess) {
  // Creating a manager is what loads the tables; they stay loaded after it is deleted.
  delete new CGRmanager;
  const GRdrawingSettings &s = GRsettings();
  // The file sets only GraphicSize1, so sizes 0 and 2 keep 12 and 36.
  EXPECT_EQ(s.textSizes[0], 12);
  EXPECT_EQ(s.textSizes[1], 18);
  EXPECT_EQ(s.textSizes[2], 36);
  EXPECT_EQ(s.lineWidths[2], 6);  // 500 is out of range
  GRsetTextSizeIndex(1);
  EXPECT_EQ(s.CurrentTextSize(), 18);
  GRsetTextSizeIndex(0);
}

TEST(Settings, SettersIgnoreValuesOutOfRange) {
  const GRdrawingSettings &s = GRsettings();
  GRsetLineWidthIndex(2);
  GRsetTextSizeIndex(1);
  // Index 2 was just accepted, so -1 and 3 test the nearest values on either side of the range.
  for (int bad : {-1, 3, 1000}) {
    GRsetLineWidthIndex(bad);
    GRsetTextSizeIndex(bad);
  }
  EXPECT_EQ(s.lineWidthIndex, 2);
  EXPECT_EQ(s.textSizeIndex, 1);
  EXPECT_EQ(s.CurrentLineWidth(), 6);
  GRsetLineWidthIndex(0);
  GRsetTextSizeIndex(0);
  EXPECT_EQ(GRsetMouseDisabled(TRUE), TRUE);
  EXPECT_TRUE(GRgetMouseDisabled());
  GRsetMouseDisabled(FALSE);
  EXPECT_EQ(GRsetDropToolAfterShape(FALSE), FALSE);
  GRsetDropToolAfterShape(TRUE);
}

TEST(Settings, IdsViewKeysAndTrackerObjects) {
  // The counter is shared by the process, so only the step of one can be checked, not the first
  // id.
  int32_t first = GRnextShapeId();
  EXPECT_EQ(GRnextShapeId(), first + 1);
  // Without a callback a key has id 0 and orientation 0.
  GRsetViewKeyCallback(nullptr);
  int display = 0;
  GRviewKey key;
  key.Set(&display);
  EXPECT_EQ(key.id, 0);
  EXPECT_EQ(key.GetOrientation(), 0);
  // A callback answering an orientation out of range counts as 0.
  GRsetViewKeyCallback([](GRviewKey *, int code, void *out, int) {
    if (code == GRqueryOrientation) *static_cast<int32_t *>(out) = 9;
    if (code == GRqueryImageId) *static_cast<int32_t *>(out) = 42;
  });
  key.Set(&display);
  EXPECT_EQ(key.id, 42);
  EXPECT_EQ(key.GetOrientation(), 0);
  // The callback still answers 42 here, so the 0 comes from the null display.
  key.Set(nullptr);
  EXPECT_EQ(key.id, 0);
  GRsetViewKeyCallback(nullptr);
  EXPECT_TRUE(GRsetTrackerColor(RGB(0, 0, 0)));
  EXPECT_NE(GRtrackerDotPen().GetSafeHandle(), nullptr);
  GRexitLibrary();
}

TEST(Settings, ClassesAreCreatedByName) {
  CObject *made = CRuntimeClass::CreateObject("CGRcoreArrow");
  // The cast gives null for a wrong class as well as for a null object, so one assertion covers
  // both.
  auto *arrow = DYNAMIC_DOWNCAST(CGRcoreArrow, made);
  ASSERT_NE(arrow, nullptr);
  EXPECT_EQ(arrow->m_pen.lopnColor, RGB(255, 0, 0));
  EXPECT_EQ(arrow->m_pen.lopnWidth.x, 0);
  EXPECT_EQ(arrow->m_style, 0);
  EXPECT_TRUE(arrow->IsKindOf(RUNTIME_CLASS(CGRcore)));
  delete made;
  for (const char *name : {"CGRmanager", "CGRframe", "CGRuiManager", "CGRui", "CGRuiObject",
                           "CGRuiLine", "CGRuiArrow", "CGRcoreLine", "CGRcore"}) {
    CObject *o = CRuntimeClass::CreateObject(name);
    EXPECT_NE(o, nullptr) << name;
    if (auto *m = DYNAMIC_DOWNCAST(CGRmanager, o))
      m->Release();
    else
      delete o;
  }
  EXPECT_NE(CRuntimeClass::FromName("CGRtracker"), nullptr);
  GRexitLibrary();
}

}  // namespace
