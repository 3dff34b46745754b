// Frame buffer sets: where each frame's buffer goes, mapped frames kept
// across unmapping, the fallback of a failed mapping, and the two kinds of
// references.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "viewer/model/MMpixelBuffers.h"

namespace {

// Checks where a frame's buffer is placed, first through MMshouldMapFrame with figures passed as
// arguments, then through real CMMpixelBuffers sets. The fixture swaps in fakeStatus and edits the
// process-wide settings, so a set's placement follows g_status and a temporary folder instead of
// the machine's memory. Settings and counters are shared by all sets, so SetUp prepares them
// before each fixture test and TearDown puts the settings back. GetFrameStorage tells the outcome:
// 0 for no buffer, 1 for memory, 2 for a mapped file.
const uint64_t kMiB = 1024 * 1024;
const uint64_t kGiB = 1024 * kMiB;

// Total bytes first, then available bytes. A test may overwrite it midway, as SetUp sets it again
// for the next one.
MMmemoryStatus g_status{8 * kGiB, 8 * kGiB};
bool g_statusOk = true;
bool fakeStatus(MMmemoryStatus *s) {
  *s = g_status;
  return g_statusOk;
}

// Counts the entries other than "." and ".."; a folder that cannot be opened also gives 0.
int countFiles(const std::string &folder) {
  int n = 0;
  if (DIR *d = opendir(folder.c_str())) {
    while (dirent *e = readdir(d))
      if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, "..")) ++n;
    closedir(d);
  }
  return n;
}

// Injected memory figures and settings, a mapping folder of its own.
class PixelMemory : public ::testing::Test {
 protected:
  void SetUp() override {
    // Saved before the first assertion, because TearDown runs even when SetUp fails and would
    // otherwise write unsaved values back.
    saved_ = MMgetMemorySettings();
    // mkdtemp writes the final name into this array, so it cannot be a string literal.
    char tmpl[] = "/tmp/qy_pixmem_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    folder_ = tmpl;
    CMMmemorySettings &s = MMgetMemorySettings();
    s.mappingFolder = folder_;
    s.mappingMode = 1;
    s.mappingValue = 50;
    s.lowImageSize = 0x40000;
    s.highImagePercent = 10;
    // 30% free is under the mappingValue of 50, so frames of at least 0x40000 (262144) bytes are
    // mapped: 512x512 at 2 bytes is 524288 and goes to a file, 256x256 is 131072 and stays in
    // memory.
    g_status = {8 * kGiB, 8 * kGiB * 30 / 100};
    g_statusOk = true;
    MMsetMemoryStatusSource(fakeStatus);
    MMgetMemoryCounters().Reset();
  }
  void TearDown() override {
    MMsetMemoryStatusSource(nullptr);
    MMgetMemorySettings() = saved_;
    // rmdir removes only an empty folder, so this relies on mapping files leaving no entry behind.
    rmdir(folder_.c_str());
  }
  CMMmemorySettings saved_;
  std::string folder_;
};

TEST(PixelMemoryPolicy, MapsAsTheSettingsAndTheMemoryLoadSay) {
  struct Row {
    const char *what;
    int32_t mode, value, highPercent;
    uint64_t total, available;
    int64_t frameSize;
    bool mapped;
  } rows[] = {
      {"mode 0: always memory", 0, 50, 10, 8 * kGiB, 0, 2 * int64_t(kGiB), false},
      {"mode 1, 30% free < 50: 512x512x2 mapped", 1, 50, 10, 8 * kGiB, 8 * kGiB * 3 / 10, 524288,
       true},
      {"mode 1, 30% free: 256x256x2 below the low size", 1, 50, 10, 8 * kGiB, 8 * kGiB * 3 / 10,
       131072, false},
      {"mode 1, exactly the low size", 1, 50, 10, 8 * kGiB, 8 * kGiB * 3 / 10, 0x40000, true},
      {"mode 1, 60% free", 1, 50, 10, 8 * kGiB, 8 * kGiB * 6 / 10, 524288, false},
      {"above a tenth of memory, plenty free", 1, 50, 10, 8 * kGiB, 8 * kGiB, int64_t(kGiB), true},
      {"above a tenth, mode 2", 2, 1000, 10, 8 * kGiB, 8 * kGiB, int64_t(kGiB), true},
      {"above a tenth, mode 0", 0, 50, 10, 8 * kGiB, 8 * kGiB, int64_t(kGiB), false},
      {"high percent 0 never counts", 1, 50, 0, 8 * kGiB, 8 * kGiB, int64_t(kGiB), false},
      {"mode 2, fewer free bytes than the value", 2, 4000000, 10, 8 * kGiB, 3000000, 524288, true},
      {"mode 2, more free bytes", 2, 4000000, 10, 8 * kGiB, 5000000, 524288, false},
      {"unknown mode keeps memory", 7, 50, 10, 8 * kGiB, 0, 524288, false},
      {"no memory figures: memory", 1, 50, 10, 0, 0, 524288, false},
  };
  for (const Row &r : rows) {
    // lowImageSize keeps its default of 262144, which the rows about the low size depend on. With
    // highImagePercent 10 and 8 GiB in total the upper limit is about 0.8 GiB, so a 1 GiB frame is
    // over it.
    CMMmemorySettings s;
    s.mappingMode = r.mode;
    s.mappingValue = r.value;
    s.highImagePercent = r.highPercent;
    EXPECT_EQ(MMshouldMapFrame(s, MMmemoryStatus{r.total, r.available}, r.frameSize), r.mapped)
        << r.what;
  }
}

TEST_F(PixelMemory, FramesGoWhereThePolicySendsThemAndAreCounted) {
  CMMpixelBuffers *big = new CMMpixelBuffers;
  ASSERT_EQ(big->Init(2, 512, 512, 'S', 0, 0, 0), 0);
  CMMpixelBuffers *small = new CMMpixelBuffers;
  ASSERT_EQ(small->Init(1, 256, 256, 's', 0, 0, 0), 0);
  EXPECT_EQ(big->GetFrameSize(), 524288);
  EXPECT_EQ(big->AllocateFrame(0), 0);
  EXPECT_EQ(big->GetFrameStorage(0), 2);
  EXPECT_EQ(small->AllocateFrame(0), 0);
  EXPECT_EQ(small->GetFrameStorage(0), 1);
  // The set holds two frames, so 0 and 1 are the valid indexes.
  EXPECT_EQ(big->AllocateFrame(2), -1);
  EXPECT_EQ(big->AllocateFrame(-1), -1);
  // The file is gone from the folder at once.
  EXPECT_EQ(countFiles(folder_), 0);
  CMMmemoryCounters &c = MMgetMemoryCounters();
  EXPECT_EQ(c.GetCounter(CMMmemoryCounters::kMapped), 524288);
  EXPECT_EQ(c.GetCounter(CMMmemoryCounters::kMemory), 131072);
  EXPECT_EQ(c.GetCounter(CMMmemoryCounters::kTotal), 524288 + 131072);
  EXPECT_EQ(c.GetCounter(CMMmemoryCounters::kBuffersMapped), 1);
  // A frame never allocated reads as zeros, in memory.
  const uint16_t *zeros = static_cast<const uint16_t *>(big->GetFramePixels(1));
  ASSERT_NE(zeros, nullptr);
  for (int i = 0; i < 512 * 512; ++i) ASSERT_EQ(zeros[i], 0);
  // Reading frame 1 gave it a memory buffer, although AllocateFrame mapped frame 0 of the same
  // size under the same figures.
  EXPECT_EQ(big->GetFrameStorage(1), 1);
  EXPECT_EQ(big->ReleaseNodeRef(), 0);
  EXPECT_EQ(small->ReleaseNodeRef(), 0);
  EXPECT_EQ(c.GetCounter(CMMmemoryCounters::kTotal), 0);
  // The peak includes the buffer that reading frame 1 created: 524288 mapped, 131072 for the small
  // set and another 524288 in memory. Neither the peak nor the cumulative count falls when the
  // sets are freed.
  EXPECT_EQ(c.GetCounter(CMMmemoryCounters::kPeakTotal), 2 * 524288 + 131072);
  EXPECT_EQ(c.GetCounter(CMMmemoryCounters::kCumulativeMapped), 524288);
}

TEST_F(PixelMemory, MappedFramesKeepTheirContentsAcrossUnmapAll) {
  CMMpixelBuffers *set = new CMMpixelBuffers;
  ASSERT_EQ(set->Init(3, 512, 512, 'S', 0, 0, 0), 0);
  for (int f = 0; f < 3; ++f) {
    ASSERT_EQ(set->AllocateFrame(f), 0);
    uint16_t *p = static_cast<uint16_t *>(set->GetFramePixels(f));
    // Adding f makes the frames differ at every index, so a view mapped onto the wrong frame's
    // data would show. Values wrap at 65536.
    for (int i = 0; i < 512 * 512; ++i) p[i] = uint16_t(i * 7 + f);
  }
  set->PinFrame(2);  // a frame being decoded stays in place
  set->UnmapAll();
  EXPECT_FALSE(set->IsFrameViewMapped(0));
  EXPECT_TRUE(set->IsFrameViewMapped(2));
  set->UnpinFrame(2);
  // With the pin gone this call covers frame 2 as well, so the loop below reads all three back
  // after an unmap.
  set->UnmapAll();
  for (int f = 0; f < 3; ++f) {
    EXPECT_EQ(set->GetFrameStorage(f), 2);
    // The pointer has to be fetched again, since the one used for writing belonged to a view that
    // UnmapAll removed. Storage stays 2 meanwhile: losing the view does not lose the file.
    const uint16_t *p = static_cast<const uint16_t *>(set->GetFramePixels(f));
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 512 * 512; ++i) ASSERT_EQ(p[i], uint16_t(i * 7 + f)) << f << " " << i;
  }
  set->ReleaseNodeRef();
  EXPECT_EQ(MMgetMemoryCounters().GetCounter(CMMmemoryCounters::kTotal), 0);
}

TEST_F(PixelMemory, AFailedMappingSendsOnlyThatFrameToMemory) {
  CMMpixelBuffers *set = new CMMpixelBuffers;
  ASSERT_EQ(set->Init(3, 512, 512, 'S', 0, 0, 0), 0);
  ASSERT_EQ(set->AllocateFrame(0), 0);
  static_cast<uint16_t *>(set->GetFramePixels(0))[100] = 4321;
  // This subfolder is never created, so no mapping file can be made in it. The change reaches a
  // set that is already initialised, and frame 0 keeps its mapping.
  MMgetMemorySettings().mappingFolder = folder_ + "/missing";
  ASSERT_EQ(set->AllocateFrame(1), 0);
  EXPECT_EQ(set->GetFrameStorage(0), 2);
  EXPECT_EQ(set->GetFrameStorage(1), 1);
  EXPECT_EQ(static_cast<uint16_t *>(set->GetFramePixels(0))[100], 4321);
  // A frame of two thirds of physical memory has nowhere to go.
  g_status = {786432, 0};
  // The mapping folder is still the missing one, so the frame falls back to memory, and with 0 of
  // 786432 bytes available that is refused too.
  EXPECT_EQ(set->AllocateFrame(2), -2);
  EXPECT_EQ(set->GetFrameStorage(2), 0);
  set->ReleaseNodeRef();
}

TEST_F(PixelMemory, TheSetLivesUntilNodeAndReaderLetGo) {
  CMMpixelBuffers *set = new CMMpixelBuffers;
  // The explicit frame size of 64 wins over the 16 bytes that 4x4 8-bit pixels would need; the
  // other tests pass 0 and get the computed size. 256 and 'S' ask for palette tables of 256 16-bit
  // entries.
  ASSERT_EQ(set->Init(1, 4, 4, 'C', 64, 256, 'S'), 0);
  EXPECT_EQ(set->GetFrameSize(), 64);
  set->AddReaderRef();
  set->AddNodeRef();
  // A new set already has one node reference, so AddNodeRef made it two and this release leaves
  // one.
  EXPECT_EQ(set->ReleaseNodeRef(), 1);
  EXPECT_EQ(set->ReleaseNodeRef(), 0);
  EXPECT_EQ(set->ReleaseNodeRef(), 0);  // none left: nothing happens
  // Still alive for the reader.
  ASSERT_NE(set->GetFramePixels(0), nullptr);
  ASSERT_NE(set->GetPaletteTable(2), nullptr);
  // An index beyond the tables gives table 0, not null.
  EXPECT_EQ(set->GetPaletteTable(7), set->GetPaletteTable(0));
  static_cast<uint16_t *>(set->GetPaletteTable(1))[255] = 1;
  EXPECT_EQ(set->ReleaseReaderRef(), 0);  // freed here (ASan checks)
}

TEST_F(PixelMemory, InitRefusesWhatItCannotHold) {
  struct Row {
    int32_t count, columns, rows;
    char type;
    int32_t status;
  } rows[] = {{1, 4, 4, 'C', 0},   {1, 4, 4, 'l', 0},   {1, 4, 4, 'F', -8}, {1, 4, 4, 'D', -8},
              {-1, 4, 4, 'S', -8}, {1, -4, 4, 'S', -8}, {0, 4, 4, 'S', 0}};
  for (const Row &r : rows) {
    CMMpixelBuffers *set = new CMMpixelBuffers;
    EXPECT_EQ(set->Init(r.count, r.columns, r.rows, r.type, 0, 0, 0), r.status)
        << r.type << r.count;
    // A count of 0 passes Init but leaves no frame to allocate, so its row expects -1 here just
    // like the refused ones.
    EXPECT_EQ(set->AllocateFrame(0), r.status == 0 && r.count > 0 ? 0 : -1);
    set->ReleaseNodeRef();
  }
}

TEST(PixelMemorySettings, DefaultsCopiesAndEquality) {
  CMMmemorySettings a;
  EXPECT_EQ(a.lowImageSize, 262144);
  EXPECT_EQ(a.highImagePercent, 10);
  EXPECT_EQ(a.mappingMode, 0);
  EXPECT_EQ(a.mappingValue, 50);
  EXPECT_EQ(a.mappingFolder, a.defaultFolder);
  CMMmemorySettings b;
  // One differing field, 51 against the default 50, must be enough to make the settings unequal.
  b.mappingValue = 51;
  EXPECT_FALSE(a.Equals(b));
  b.CopyFrom(a);
  EXPECT_TRUE(a.Equals(b));
}

}  // namespace
