// Large and deep DICOMDIRs written by tests/support/make_big_dicomdir.py.
#include <gtest/gtest.h>

#include <string>

#include "dcd_fixture.h"
#include "support/cpu_seconds.h"

using namespace dcdtest;

namespace {

const char kBigGenerator[] = QY_SOURCE_DIR "/tests/support/make_big_dicomdir.py";

// A folder with the generator's DICOMDIR for the arguments; empty when it failed.
std::string generated(TempDir &dir, const std::string &arguments) {
  int rc = -1;
  run("/usr/bin/python3 '" + std::string(kBigGenerator) + "' '" + (dir / "DICOMDIR") + "' " +
          arguments + " >/dev/null 2>&1",
      &rc);
  return rc == 0 ? dir.path : std::string();
}

int deepest(DCDrecord *r) {
  int d = 0;
  for (DCDrecord *c = r->GetFirstChild(); c; c = c->GetNextSibling())
    d = std::max(d, 1 + deepest(c));
  return d;
}

// Records of the subtree that kept their loaded items.
int kept(DCDrecord *r) {
  int n = 0;
  for (DCDrecord *c = r->GetFirstChild(); c; c = c->GetNextSibling())
    n += (c->GetLoadedItem() != nullptr) + kept(c);
  return n;
}

int children(DCDrecord *r) {
  int n = 0;
  for (DCDrecord *c = r->GetFirstChild(); c; c = c->GetNextSibling()) ++n;
  return n;
}

}  // namespace

// The generator's layout reads as pydicom reads it, record for record.
TEST(DCDbig, GeneratedTreeListsAsTheIndependentReader) {
  if (!havePydicom()) GTEST_SKIP() << "pydicom absent";
  TempDir dir;
  const std::string folder = generated(dir, "tree 3 2 2 3");
  ASSERT_FALSE(folder.empty());
  DCDdicomdir *dd = new DCDdicomdir();
  dd->SetDirectory(folder.c_str());
  ASSERT_EQ(dd->Load(), DCOD_OK);
  EXPECT_EQ(countLevel(dd, DCD_LEVEL_IMAGE), 36);
  EXPECT_EQ(listing(dd), pydicomListings({dir / "DICOMDIR"}).at(0));
  EXPECT_EQ(kept(dd), 3 * (1 + 2 * (1 + 2 * (1 + 3))));
  EXPECT_FALSE(dd->WasTooDeep());
  dd->Destroy();
}

namespace {

// How much longer a chain may take than a sound medium of as many records:
// placing each record by walking down from the root takes hundreds of times
// as long.
constexpr double kChainCostOverSound = 4.0;
constexpr double kChainCostFloor =
    0.25;  // seconds, for a machine so quick the sound load rounds to nothing

// The processor time of a load of the generator's DICOMDIR for the arguments.
double loadSeconds(const std::string &arguments) {
  TempDir dir;
  const std::string folder = generated(dir, arguments);
  if (folder.empty()) return -1;
  DCDdicomdir *dd = new DCDdicomdir();
  dd->SetDirectory(folder.c_str());
  const double start = support::cpuSeconds();
  const int32_t status = dd->Load();
  const double seconds = support::cpuSeconds() - start;
  dd->Destroy();
  return status == DCOD_OK ? seconds : -1;
}

}  // namespace

// A chain of records, each below the one before: the patient and the
// records down to the deepest level a file set may use are read, the rest
// is left out (not hung at the root a few levels at a time, nor placed one
// by one by file order), quickly, and the message names the file. An image
// chain fits nowhere under the patient: it is cut at the same depth and
// told the same way.
TEST(DCDbig, ChainDeeperThanAnyFileSetIsLeftOutWithAMessage) {
  // Quickly means as a well-formed medium of as many records loads, timed
  // in the same process: a bound in seconds would fail on a busy machine,
  // where even processor time grows as the caches are shared.
  const double sound = loadSeconds("tree 20 10 10 9");  // 20,220 records
  ASSERT_GT(sound, 0);
  const struct {
    const char *type;
    int depth;
  } rows[] = {{"PRIVATE", 20000}, {"IMAGE", 100000}, {"STUDY", 3000}};
  for (const auto &row : rows) {
    SCOPED_TRACE(row.type);
    TempDir dir;
    const std::string folder =
        generated(dir, "chain " + std::to_string(row.depth) + " " + row.type);
    ASSERT_FALSE(folder.empty());
    DCDdicomdir *dd = new DCDdicomdir();
    dd->SetDirectory(folder.c_str());
    const double start = support::cpuSeconds();
    ASSERT_EQ(dd->Load(), DCOD_OK);
    const double seconds = support::cpuSeconds() - start;
    if (row.depth <= 20000) {
      EXPECT_LT(seconds, kChainCostOverSound * sound + kChainCostFloor)
          << "a sound medium of as many records loads in " << sound << " s";
    }
    EXPECT_EQ(children(dd), 1);  // the patient alone
    EXPECT_EQ(countLevel(dd, DCD_LEVEL_PATIENT), 1);
    EXPECT_LE(deepest(dd), 16);
    EXPECT_TRUE(dd->WasTooDeep());
    const std::string message = dd->GetLastMessage();
    EXPECT_NE(message.find(dir / "DICOMDIR"), std::string::npos) << message;
    EXPECT_NE(message.find("deeper than 16 levels"), std::string::npos) << message;
    dd->Destroy();
  }
}

// A DICOMDIR beyond the editable size is read record for record as the
// independent reader reads it, without the items a save would need: it is
// read only, a save refuses and leaves the file as it was.
TEST(DCDbig, LargeDicomdirIsReadWithoutItemsAndReadOnly) {
  if (!havePydicom()) GTEST_SKIP() << "pydicom absent";
  TempDir dir;
  const std::string folder = generated(dir, "tree 3 2 2 3");
  ASSERT_FALSE(folder.empty());
  const std::vector<char> before = readAll(dir / "DICOMDIR");
  DCDdicomdir *dd = new DCDdicomdir();
  dd->SetDirectory(folder.c_str());
  dd->SetMaxEditableSize(1000);
  ASSERT_EQ(dd->Load(), DCOD_OK);
  EXPECT_EQ(listing(dd), pydicomListings({dir / "DICOMDIR"}).at(0));
  EXPECT_TRUE(dd->IsReadOnlyForSize());
  EXPECT_FALSE(dd->IsWritable());
  EXPECT_FALSE(dd->CanInsert("PATIENT"));
  EXPECT_EQ(kept(dd), 0);
  EXPECT_EQ(dd->Save(), DCD_READONLY);
  EXPECT_NE(std::string(dd->GetLastMessage()).find("read only"), std::string::npos);
  EXPECT_EQ(readAll(dir / "DICOMDIR"), before);
  dd->Destroy();
}

// The caller is asked while a large file is read (so that its program keeps
// answering) and can stop the read: nothing is then loaded.
TEST(DCDbig, ReadAsksTheCallerAndStopsWhenTold) {
  TempDir dir;
  const std::string folder = generated(dir, "tree 50 1 2 40");  // 4,200 records
  ASSERT_FALSE(folder.empty());
  struct Asked {
    int calls = 0;
    bool answer = true;
  } asked;
  auto progress = [](void *data) {
    auto *a = static_cast<Asked *>(data);
    ++a->calls;
    return a->answer;
  };
  DCDdicomdir *dd = new DCDdicomdir();
  dd->SetDirectory(folder.c_str());
  dd->SetReadProgress(progress, &asked);
  ASSERT_EQ(dd->Load(), DCOD_OK);
  EXPECT_GE(asked.calls, 1);
  EXPECT_EQ(countLevel(dd, DCD_LEVEL_IMAGE), 4000);
  asked = Asked{0, false};
  EXPECT_EQ(dd->Load(), DCD_STOPPED);
  EXPECT_EQ(asked.calls, 1);
  EXPECT_EQ(dd->GetFirstChild(), nullptr);
  EXPECT_NE(std::string(dd->GetLastMessage()).find("stopped"), std::string::npos);
  dd->Destroy();
}
