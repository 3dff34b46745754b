// BMP, PNG and JPEG files written from packed DIBs, read back by Pillow; the
// BMP layout checked byte by byte; bitmaps that do not hold what their
// header announces refused; a failed write leaves no file, and an old file
// it was to replace as it was.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "image_files_fixture.h"
#include "platform/win/kernel/globalmem.h"
#include "viewer/interact/MMimageFiles.h"

using namespace imagefiles;

namespace {

std::string scratch(const std::string &name) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("qy_files_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  return (dir / name).string();
}

uint32_t u32(const std::vector<uint8_t> &b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

struct Case {
  const char *name;
  int32_t bits;
  int32_t width;
  int32_t height;
  bool bitFields;
  uint32_t colors;
};

const Case kCases[] = {
    {"g8_bu", 8, 7, 5, false, 0},    {"g8_td", 8, 7, -5, false, 0},
    {"g8_16", 8, 5, 3, false, 16},   {"c24_bu", 24, 5, 4, false, 0},
    {"c24_td", 24, 6, -3, false, 0}, {"c32_bu", 32, 3, 4, false, 0},
    {"c32_td", 32, 4, -2, false, 0}, {"f32_bu", 32, 5, 3, true, 0},
    {"f32_td", 32, 3, -3, true, 0},
};

}  // namespace

TEST(MMimageFiles, EveryDepthAndRowOrderReadsBackInPillow) {
  if (!havePillow()) GTEST_SKIP() << "Pillow (python3-pil) is not installed";
  std::map<std::string, std::string> lossless;
  std::map<std::string, TestDib> jpegs;
  std::vector<std::string> paths;
  for (const Case &c : kCases) {
    TestDib dib = makeDib(c.bits, c.width, c.height, c.bitFields, c.colors, 3);
    MMdibPixels px;
    ASSERT_TRUE(MMdibFromPacked(dib.packed.data(), dib.packed.size(), &px)) << c.name;
    for (int32_t format : {kMMfileBmp, kMMfilePng}) {
      const std::string path =
          scratch(std::string(c.name) + (format == kMMfileBmp ? ".bmp" : ".png"));
      ASSERT_TRUE(MMwriteImageFile(path.c_str(), px, format, 75)) << path;
      lossless[path] = expectedLine(dib);
      paths.push_back(path);
    }
  }
  // JPEG on a smooth picture large enough for the codec's error to average out.
  TestDib big = makeDib(24, 64, -48, false, 0, 0);
  for (size_t i = 0; i < big.rgb.size(); ++i) big.rgb[i] = 0;  // recomputed below
  for (int32_t y = 0; y < 48; ++y)
    for (int32_t x = 0; x < 64; ++x) {
      uint8_t *p = big.packed.data() + 40 + size_t(y) * 64 * 3 + size_t(x) * 3;
      uint8_t *rgb = big.rgb.data() + (size_t(y) * 64 + x) * 3;
      rgb[0] = p[2] = uint8_t(x * 4);
      rgb[1] = p[1] = uint8_t(y * 5);
      rgb[2] = p[0] = uint8_t(128 + x - y);
    }
  MMdibPixels bigPx;
  ASSERT_TRUE(MMdibFromPacked(big.packed.data(), big.packed.size(), &bigPx));
  const struct {
    int32_t quality;
    double maxError;
  } kQualities[] = {{1, 40.0}, {75, 4.0}, {99, 2.0}};
  for (const auto &q : kQualities) {
    const std::string path = scratch("q" + std::to_string(q.quality) + ".jpg");
    ASSERT_TRUE(MMwriteJpegFile(path.c_str(), bigPx, q.quality));
    paths.push_back(path);
  }
  EXPECT_FALSE(MMwriteJpegFile(scratch("q0.jpg").c_str(), bigPx, 0));
  EXPECT_FALSE(MMwriteJpegFile(scratch("q100.jpg").c_str(), bigPx, 100));
  EXPECT_FALSE(std::filesystem::exists(scratch("q0.jpg")));

  const std::map<std::string, std::string> seen = pillowRead(paths);
  for (const auto &[path, line] : lossless) {
    ASSERT_TRUE(seen.count(path)) << path;
    EXPECT_EQ(seen.at(path), line) << path;
  }
  const std::string prefix = "64 48 ";
  const std::string want = expectedLine(big).substr(prefix.size());
  for (const auto &q : kQualities) {
    const std::string path = scratch("q" + std::to_string(q.quality) + ".jpg");
    ASSERT_TRUE(seen.count(path)) << path;
    ASSERT_EQ(seen.at(path).substr(0, prefix.size()), prefix);
    const double error = meanHexError(seen.at(path).substr(prefix.size()), want);
    EXPECT_GE(error, 0.0) << path;
    EXPECT_LE(error, q.maxError) << path;
  }
  std::filesystem::remove_all(std::filesystem::path(scratch("x")).parent_path());
}

TEST(MMimageFiles, BmpLayoutIsFieldByField) {
  const struct {
    int32_t bits;
    uint32_t colors;
    uint32_t offset;
    uint32_t stride;
  } kRows[] = {{8, 0, 1078, 8}, {8, 16, 1078, 8}, {24, 0, 54, 16}, {32, 0, 54, 20}};
  for (const auto &r : kRows) {
    TestDib dib = makeDib(r.bits, 5, -3, false, r.colors);
    MMdibPixels px;
    ASSERT_TRUE(MMdibFromPacked(dib.packed.data(), dib.packed.size(), &px));
    const std::string path = scratch("layout.bmp");
    ASSERT_TRUE(MMwriteBmpFile(path.c_str(), px));
    const std::vector<uint8_t> f = readFile(path);
    ASSERT_EQ(f.size(), r.offset + 3 * r.stride) << r.bits;
    EXPECT_EQ(f[0], 'B');
    EXPECT_EQ(f[1], 'M');
    EXPECT_EQ(u32(f, 2), f.size());
    EXPECT_EQ(u32(f, 6), 0u);
    EXPECT_EQ(u32(f, 10), r.offset);
    EXPECT_EQ(u32(f, 14), 40u);
    EXPECT_EQ(int32_t(u32(f, 22)), 3) << "written bottom-up";
    EXPECT_EQ(u32(f, 30), 0u) << "BI_RGB";
    EXPECT_EQ(u32(f, 34), 3 * r.stride);
    EXPECT_EQ(u32(f, 46), r.bits == 8 ? 256u : 0u);
    if (r.bits == 8 && r.colors) {
      // Entries past the source's table are black.
      EXPECT_EQ(u32(f, 54 + 4 * (r.colors - 1)), 0x00F0F0F0u);
      EXPECT_EQ(u32(f, 54 + 4 * r.colors), 0u);
    }
  }
}

TEST(MMimageFiles, BitmapsShortOfTheirHeaderAreRefused) {
  TestDib good = makeDib(24, 5, 4);
  MMdibPixels px;
  auto refused = [&](std::vector<uint8_t> bytes) {
    return !MMdibFromPacked(bytes.data(), bytes.size(), &px);
  };
  auto patched = [&](size_t at, uint32_t v) {
    std::vector<uint8_t> b = good.packed;
    for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    return b;
  };
  std::vector<uint8_t> shortRows = good.packed;
  shortRows.pop_back();
  EXPECT_TRUE(refused(shortRows));
  EXPECT_TRUE(refused(std::vector<uint8_t>(good.packed.begin(), good.packed.begin() + 39)));
  EXPECT_TRUE(refused(patched(0, 39)));           // header size
  EXPECT_TRUE(refused(patched(0, 100000)));       // header past the block
  EXPECT_TRUE(refused(patched(4, 0)));            // width
  EXPECT_TRUE(refused(patched(8, 0)));            // height
  EXPECT_TRUE(refused(patched(8, 0x80000000u)));  // height INT32_MIN
  EXPECT_TRUE(refused(patched(8, 0x7FFFFFFFu)));  // rows past the block
  EXPECT_TRUE(refused(patched(4, 0x7FFFFFFFu)));  // stride past the block
  EXPECT_TRUE(refused(patched(14, 16)));          // 16 bits
  EXPECT_TRUE(refused(patched(16, 1)));           // RLE
  EXPECT_TRUE(refused(patched(32, 300)));         // colour table past the block
  TestDib grey = makeDib(8, 4, 4, false, 16);
  std::vector<uint8_t> table = grey.packed;
  table[32] = 255;  // 255 entries announced, 16 present
  EXPECT_TRUE(refused(table));
  EXPECT_FALSE(refused(good.packed));
  EXPECT_FALSE(MMdibFromPacked(nullptr, 100, &px));
  EXPECT_FALSE(MMdibFromGlobal(nullptr, &px));

  HGLOBAL h = toGlobal(good.packed);
  ASSERT_TRUE(MMdibFromGlobal(h, &px));
  EXPECT_EQ(px.width, 5);
  EXPECT_EQ(px.height, 4);
  GlobalUnlock(h);
  GlobalFree(h);
}

TEST(MMimageFiles, AFailedWriteLeavesNoFile) {
  TestDib dib = makeDib(24, 4, 4);
  MMdibPixels px;
  ASSERT_TRUE(MMdibFromPacked(dib.packed.data(), dib.packed.size(), &px));
  // A read-only folder (root writes there anyway: a file in place of the
  // folder then stands in for it).
  const std::string dir = scratch("locked");
  std::filesystem::create_directories(dir);
  chmod(dir.c_str(), 0555);
  const std::string blocker = scratch("not_a_folder");
  writeFileBytes(blocker, {1});
  for (const std::string &folder : {dir, blocker}) {
    if (folder == dir && geteuid() == 0) continue;
    for (int32_t format : {kMMfileBmp, kMMfilePng, kMMfileJpeg}) {
      const std::string path = folder + "/page.img";
      EXPECT_FALSE(MMwriteImageFile(path.c_str(), px, format, 75)) << format;
      EXPECT_FALSE(std::filesystem::exists(path)) << format;
    }
  }
  chmod(dir.c_str(), 0755);
  EXPECT_FALSE(MMwriteImageFile((dir + "/x").c_str(), px, 4, 75));
  EXPECT_FALSE(std::filesystem::exists(dir + "/x"));

  // The disk fills after the file was made: the short write removes it.
  const std::string path = dir + "/full.bmp";
  struct rlimit old;
  getrlimit(RLIMIT_FSIZE, &old);
  struct rlimit small = old;
  small.rlim_cur = 60;
  auto oldHandler = signal(SIGXFSZ, SIG_IGN);
  setrlimit(RLIMIT_FSIZE, &small);
  errno = 0;
  const bool written = MMwriteBmpFile(path.c_str(), px);
  const int why = errno;
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_FALSE(written);
  EXPECT_EQ(why, EFBIG);  // the cause, for the message
  EXPECT_FALSE(std::filesystem::exists(path));

  // A full device: its reason is kept, and the device is never removed.
  if (std::filesystem::exists("/dev/full")) {
    errno = 0;
    EXPECT_FALSE(MMwriteBmpFile("/dev/full", px));
    EXPECT_EQ(errno, ENOSPC);
    EXPECT_TRUE(std::filesystem::exists("/dev/full"));
  }
}

// The user said Yes to "replace?" and the disk fills mid-write: the old file
// keeps its bytes and no temporary is left beside it.
TEST(MMimageFiles, AFailedReplaceKeepsTheOldFile) {
  TestDib dib = makeDib(24, 4, 4);
  MMdibPixels px;
  ASSERT_TRUE(MMdibFromPacked(dib.packed.data(), dib.packed.size(), &px));
  const std::filesystem::path dir = scratch("replace");
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  const std::vector<uint8_t> old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};
  constexpr rlim_t kRoomForAFewBytes = 32;  // below every format's size
  for (int32_t format : {kMMfileBmp, kMMfilePng, kMMfileJpeg}) {
    const std::string path = (dir / ("page" + std::to_string(format))).string();
    writeFileBytes(path, old);
    struct rlimit was;
    getrlimit(RLIMIT_FSIZE, &was);
    struct rlimit small = was;
    small.rlim_cur = kRoomForAFewBytes;
    auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    setrlimit(RLIMIT_FSIZE, &small);
    errno = 0;
    const bool written = MMwriteImageFile(path.c_str(), px, format, 75);
    const int why = errno;
    setrlimit(RLIMIT_FSIZE, &was);
    signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(written) << format;
    EXPECT_EQ(why, EFBIG) << format;  // the cause, for the message
    EXPECT_EQ(readFile(path), old) << format;
    size_t entries = 0;
    for (const auto &e : std::filesystem::directory_iterator(dir)) entries += e.exists();
    EXPECT_EQ(entries, 1u) << format;  // the old file alone

    // With room, the same write replaces it.
    ASSERT_TRUE(MMwriteImageFile(path.c_str(), px, format, 75)) << format;
    EXPECT_NE(readFile(path), old) << format;
    std::filesystem::remove(path);
  }
}
