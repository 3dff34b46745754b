#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "dicom/DCODtags.h"
#include "ifreader_util.h"
#include "imagefile/IFoverlay.h"

using namespace iftest;

namespace {

TEST(IFpaletteSegments, Expansion) {
  struct Case {
    const char *name;
    std::vector<uint16_t> words;
    std::vector<uint16_t> want;  // empty: invalid
    int32_t wordBits = 16;
  } cases[] = {
      {"discrete then linear, rounded half up", {0, 1, 0, 1, 3, 100}, {0, 33, 67, 100}},
      {"linear of zero length appends its end", {0, 2, 5, 6, 1, 0, 9}, {5, 6, 9}},
      {"linear down", {0, 1, 100, 1, 4, 0}, {100, 75, 50, 25, 0}},
      {"indirect repeats segments at a byte offset", {0, 2, 1, 2, 1, 2, 4, 2, 2, 0, 0}, {1, 2, 3, 4, 1, 2, 3, 4}},
      {"indirect to indirect", {0, 1, 7, 2, 1, 6, 0, 2, 1, 0, 0}, {}},
      {"discrete past the words", {0, 5, 1, 2}, {}},
      {"linear without its end", {0, 1, 3, 1, 2}, {}},
      {"indirect offset past the words", {0, 1, 3, 2, 1, 200, 0}, {}},
      {"unknown opcode", {0, 1, 3, 7, 1, 1}, {}},
      {"8-bit words: an indirect offset of four bytes", {0, 2, 1, 2, 2, 1, 0, 0, 0, 0}, {1, 2, 1, 2}, 8},
      {"8-bit words: the offset counts bytes, least significant first",
       {0, 1, 9, 1, 1, 200, 2, 1, 3, 0, 0, 0}, {9, 200, 200}, 8},
      {"8-bit words: an offset cut short", {0, 1, 9, 2, 1, 0, 0}, {}, 8},
  };
  std::vector<uint16_t> out(65536);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    int32_t n = IFexpandSegmentedLut(c.words.data(), out.data(), (int32_t)c.words.size(), c.wordBits);
    ASSERT_EQ(n, (int32_t)c.want.size());
    for (size_t i = 0; i < c.want.size(); ++i) EXPECT_EQ(out[i], c.want[i]) << i;
  }
  // Never more than 65536 entries, whatever the segments say.
  std::vector<uint16_t> big = {0, 1, 0};
  for (int i = 0; i < 3; ++i) big.insert(big.end(), {1, 65535, (uint16_t)(i * 1000)});
  EXPECT_EQ(IFexpandSegmentedLut(big.data(), out.data(), (int32_t)big.size()), 65536);
}

struct Table {
  std::vector<uint8_t> r, g, b;
};

// One palette file: pixels, three descriptors and tables (plain or
// segmented), written in the file's byte order.
std::string paletteFile(const Layout &l, const std::vector<uint8_t> &pixels, uint16_t entries, int16_t first,
                        uint16_t bits, const std::vector<std::vector<uint16_t>> &tables, bool segmented,
                        const std::vector<std::vector<uint8_t>> &byteTables = {}) {
  Writer w;
  w.big = l.syntax == "1.2.840.10008.1.2.2";
  for (int t = 0; t < 3; ++t) {
    w.usn(DCM_RedPaletteColorLookupTableDescriptor + t, {entries, (uint16_t)first, bits});
  }
  const uint32_t data = segmented ? DCM_SegmentedRedPaletteColorLookupTableData : DCM_RedPaletteColorLookupTableData;
  for (int t = 0; t < 3; ++t) {
    // Bytes as they stand: packed 8-bit entries, or 8-bit segments in OW.
    if (!byteTables.empty())
      w.raw(data + t, segmented ? "OW" : "OB", byteTables[t]);
    else
      w.words(data + t, tables[t]);
  }
  return writeFile(l, w.b, {}, nativePixels(pixels, w.big, l.bitsAllocated == 8 ? "OB" : "OW"));
}

// Reads frame 1 with tables the test allocates as the viewer would.
int32_t readPalette(Opened &f, std::vector<uint8_t> &out) {
  IFpaletteInfo &p = f.info->palette;
  size_t size = (size_t)p.entries * (p.entryType == 'S' || p.entryType == 's' ? 2 : 1);
  static thread_local std::vector<uint8_t> r, g, b;
  r.assign(size, 0xEE);
  g.assign(size, 0xEE);
  b.assign(size, 0xEE);
  p.red = r.data();
  p.green = g.data();
  p.blue = b.data();
  out = f.buffer();
  return IFreadMultiFrames(f.info, 1, out.data());
}

TEST(IFpaletteFrames, TablesReadAndPixelsExpanded) {
  struct Case {
    const char *name;
    Layout layout;
    std::vector<uint8_t> pixels;
    uint16_t entries;
    int16_t first;
    uint16_t bits;
    std::vector<std::vector<uint16_t>> tables;
    std::vector<std::vector<uint8_t>> byteTables;
    bool segmented;
    char type;
    std::vector<uint32_t> want;  // blue | green << 8 | red << 16 per pixel
  };
  Layout l8;
  l8.rows = 1;
  l8.columns = 4;
  l8.bitsAllocated = l8.bitsStored = 8;
  l8.highBit = 7;
  l8.photometric = "PALETTE COLOR";
  Layout l16 = l8;
  l16.bitsAllocated = l16.bitsStored = 16;
  l16.highBit = 15;
  Layout l16be = l16;
  l16be.syntax = "1.2.840.10008.1.2.2";
  Layout l16signed = l16;
  l16signed.pixelRepresentation = 1;
  std::vector<std::vector<uint16_t>> three = {{0x1100, 0x2200, 0x3300}, {0x4400, 0x5500, 0x6600},
                                              {0x7700, 0x8800, 0x9900}};
  std::vector<Case> cases = {
      {"8-bit pixels, 16-bit entries, first mapped 10, clamped", l8, {10, 11, 5, 200}, 3, 10, 16, three, {}, false,
       'S', {0x114477, 0x225588, 0x114477, 0x336699}},
      {"16-bit pixels in a big-endian file", l16be, {0, 1, 0, 2, 0, 0, 0, 9}, 3, 0, 16, three, {}, false, 'S',
       {0x225588, 0x336699, 0x114477, 0x336699}},
      {"8-bit entries packed", l8, {0, 1, 2, 3}, 4, 0, 8, {}, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, false,
       'C', {0x010509, 0x02060A, 0x03070B, 0x04080C}},
      {"8-bit entries one per word", l8, {0, 1, 2, 3}, 4, 0, 8, {{1, 2, 3, 4}, {5, 6, 7, 8}, {9, 10, 11, 12}}, {},
       false, 'C', {0x010509, 0x02060A, 0x03070B, 0x04080C}},
      // Signed pixels: the descriptor's first value is signed too (-2).
      {"signed pixels, first mapped below zero", l16signed, {0xFE, 0xFF, 0xFF, 0xFF, 0, 0, 5, 0}, 3, -2, 16, three,
       {}, false, 's', {0x114477, 0x225588, 0x336699, 0x336699}},
      // 8-bit entries come in 8-bit segments (the public palettes' form).
      {"segmented 8-bit entries", l8, {0, 1, 128, 255}, 256, 0, 8, {},
       {{0, 1, 0, 1, 255, 255}, {0, 1, 0, 1, 255, 255}, {0, 1, 255, 1, 255, 0}}, true, 'C',
       {0x0000FF, 0x0101FE, 0x80807F, 0xFFFF00}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Opened f(paletteFile(c.layout, c.pixels, c.entries, c.first, c.bits, c.tables, c.segmented, c.byteTables), true);
    ASSERT_NE(f.info, nullptr);
    EXPECT_EQ(f.info->palette.entryType, c.type);
    EXPECT_EQ(f.info->palette.segmented, c.segmented ? 1 : 0);
    EXPECT_EQ(f.info->resElementType, 'L');
    EXPECT_STREQ(f.info->resPhotometric, "RGB");
    std::vector<uint8_t> out;
    ASSERT_EQ(readPalette(f, out), 0);
    for (size_t i = 0; i < c.want.size(); ++i) {
      uint32_t got = out[4 * i] | (out[4 * i + 1] << 8) | (out[4 * i + 2] << 16) | ((uint32_t)out[4 * i + 3] << 24);
      EXPECT_EQ(got, c.want[i]) << i;
    }
  }
}

TEST(IFpaletteFrames, BadSegmentedTablesFailTheFirstRead) {
  Layout l;
  l.rows = 1;
  l.columns = 2;
  l.bitsAllocated = l.bitsStored = 8;
  l.highBit = 7;
  l.photometric = "PALETTE COLOR";
  struct Case {
    const char *name;
    std::vector<uint8_t> segments;  // 8-bit segment words
  } cases[] = {
      {"255 entries for 8-bit entries", {0, 1, 0, 1, 254, 254}},
      {"indirect to indirect", {0, 1, 7, 2, 1, 9, 0, 0, 0, 2, 1, 0, 0, 0, 0}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Opened f(paletteFile(l, {1, 2}, 256, 0, 8, {}, true, {c.segments, c.segments, c.segments}), true);
    ASSERT_NE(f.info, nullptr);
    std::vector<uint8_t> out;
    // Reported in the reader's own codes.
    EXPECT_EQ(readPalette(f, out), IF_ERR_PALETTE_INFO);
    EXPECT_EQ(out[0], 0);
    EXPECT_EQ(out[1], 0);
  }
}

TEST(IFpaletteFrames, RefusedPalettes) {
  Layout l;
  l.photometric = "PALETTE COLOR";
  l.rows = l.columns = 2;
  // No tables at all.
  Opened none(writeFile(l, {}, {}, nativePixels(std::vector<uint8_t>(8, 0))), true);
  ASSERT_NE(none.record, nullptr);
  EXPECT_EQ(none.info, nullptr);
  // Conversion of a frame that is not palette colour.
  Layout grey;
  Opened f(writeFile(grey, {}, {}, nativePixels(std::vector<uint8_t>(32, 0))), true);
  ASSERT_NE(f.info, nullptr);
  EXPECT_EQ(IFconvert16bLutImageToRGBImage(f.info), IF_ERR_PALETTE_CONVERT);
  EXPECT_EQ(IFconvert8bLutImageToRGBImage(f.info), IF_ERR_PALETTE_CONVERT);
}

}  // namespace

namespace {

// The import's palette fixtures: read as their tables say.
TEST(IFpaletteFrames, ImportFixtures) {
  struct Case {
    const char *name;
    int32_t status;
    int planes;
  } cases[] = {
      {"palette_packed.dcm", 0, 0},
      {"palette_overlays.dcm", 0, 3},
      // 256 entries expanded where the descriptor asks for 65536.
      {"palette_segmented.dcm", IF_ERR_PALETTE_INFO, 0},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Opened f(fixture("import", c.name), false);
    ASSERT_NE(f.info, nullptr);
    EXPECT_EQ(IFframeSetCount(f.info->overlays), c.planes);
    std::vector<uint8_t> out;
    EXPECT_EQ(readPalette(f, out), c.status);
  }
}

}  // namespace

namespace {

struct PaletteOracle {
  int rows = 0, columns = 0, frames = 0;
  std::vector<uint8_t> rgb;  // red, green, blue per pixel
  bool ok = false;
};

// DCMTK makes each file native little-endian, pydicom applies its palette:
// one run for all files.
std::vector<PaletteOracle> paletteOracle(const std::vector<std::string> &paths) {
  std::vector<PaletteOracle> out(paths.size());
  std::string cmd = "/usr/bin/python3 '" + std::string(QY_SOURCE_DIR) + "/tests/ifreader/oracle.py' --palette";
  for (const std::string &p : paths) cmd += " '" + p + "'";
  FILE *p = popen((cmd + " 2>/dev/null").c_str(), "r");
  if (!p) return out;
  for (PaletteOracle &o : out) {
    char line[128];
    long size = 0;
    if (!fgets(line, sizeof line, p)) break;
    if (sscanf(line, "%d %d %d %ld", &o.rows, &o.columns, &o.frames, &size) != 4) continue;
    o.rgb.resize((size_t)size);
    o.ok = fread(o.rgb.data(), 1, (size_t)size, p) == (size_t)size;
  }
  pclose(p);
  return out;
}

// The public palettes (plain 8-bit entries packed in OW; 8-bit segments)
// over OB and OW pixel data, as written and re-encoded by DCMTK in implicit
// VR and in big endian, read as DCMTK and pydicom read them.
TEST(IFpaletteFrames, PublicPalettesInEveryEncoding) {
  if (!haveTools({"dcmconv", "python3"})) GTEST_SKIP() << "dcmconv (dcmtk) or python3 is missing";
  if (!exists("/usr/lib/python3/dist-packages/pydicom/data/palettes/spring.dcm"))
    GTEST_SKIP() << "the public palettes (python3-pydicom) are not installed";
  TempDir dir;
  ASSERT_TRUE(run("/usr/bin/python3 '" + std::string(QY_SOURCE_DIR) + "/tests/ifreader/palette_fixtures.py' '" +
                  dir.path + "'"));
  std::vector<std::string> files;
  for (const char *palette : {"hotiron", "spring", "fall"})
    for (const char *vr : {"OB", "OW"}) {
      const std::string base = dir / (std::string(palette) + "_" + vr);
      files.push_back(base + ".dcm");
      for (const char *to : {"+ti", "+tb"}) {
        const std::string out = base + to + ".dcm";
        ASSERT_TRUE(run(std::string("dcmconv ") + to + " '" + base + ".dcm' '" + out + "'"));
        files.push_back(out);
      }
      // Big endian from implicit VR: DCMTK then holds 8-bit pixels as OW.
      const std::string implicitThenBig = base + "+ti+tb.dcm";
      ASSERT_TRUE(run("dcmconv +tb '" + base + "+ti.dcm' '" + implicitThenBig + "'"));
      files.push_back(implicitThenBig);
    }
  const std::vector<PaletteOracle> oracles = paletteOracle(files);
  for (size_t k = 0; k < files.size(); ++k) {
    SCOPED_TRACE(files[k]);
    const PaletteOracle &o = oracles[k];
    ASSERT_TRUE(o.ok) << "the independent reader reads every fixture";
    Opened f(files[k], false);
    ASSERT_EQ(f.importResult, 0);
    ASSERT_NE(f.info, nullptr);
    std::vector<uint8_t> out;
    ASSERT_EQ(readPalette(f, out), 0);
    const size_t pixels = (size_t)o.rows * o.columns;
    ASSERT_EQ(o.rgb.size(), pixels * 3);
    size_t wrong = 0;
    for (size_t i = 0; i < pixels; ++i)
      if (out[4 * i] != o.rgb[3 * i + 2] || out[4 * i + 1] != o.rgb[3 * i + 1] || out[4 * i + 2] != o.rgb[3 * i])
        ++wrong;
    EXPECT_EQ(wrong, 0u) << "pixels unlike the independent reader's, of " << pixels;
  }
}

}  // namespace

namespace {

// A stream over bytes in memory that notes the largest read asked of it and,
// when told, fails a read by throwing as a failed allocation would. One at a
// time.
struct MemoryStream {
  BAstream s{};
  std::vector<uint8_t> bytes;
  int64_t at = 0;
  size_t largestRead = 0;
  bool throwOnRead = false;
  static MemoryStream *current;
  explicit MemoryStream(std::vector<uint8_t> b) : bytes(std::move(b)) {
    current = this;
    s.seek = [](BAstream *st, int64_t offset, int32_t origin) -> int32_t {
      MemoryStream *m = owner(st);
      const int64_t base = origin == 0 ? 0 : origin == 1 ? m->at : (int64_t)m->bytes.size();
      if (base + offset < 0 || base + offset > (int64_t)m->bytes.size()) return -1;
      m->at = base + offset;
      return 0;
    };
    s.tell = [](BAstream *st) -> int64_t { return owner(st)->at; };
    s.read = [](void *dst, size_t size, size_t count, BAstream *st) -> size_t {
      MemoryStream *m = owner(st);
      m->largestRead = std::max(m->largestRead, size * count);
      if (m->throwOnRead) throw std::bad_alloc();
      const size_t items = std::min(count, (m->bytes.size() - (size_t)m->at) / size);
      memcpy(dst, m->bytes.data() + m->at, items * size);
      m->at += (int64_t)(items * size);
      return items;
    };
  }
  ~MemoryStream() { current = nullptr; }
  static MemoryStream *owner(BAstream *) { return current; }
};
MemoryStream *MemoryStream::current = nullptr;

}  // namespace

// Segmented tables are read from what the file holds, outside the frame
// reader too: a descriptor claiming more than the file has is refused
// without a read past its end, and a failure inside (an allocation that
// throws) comes back as the exception status, never as an exception.
TEST(IFpaletteSegments, ReadOnlyWhatTheFileHolds) {
  // 256 8-bit entries (0, 1, ..., 255) per table.
  // 256 does not fit an 8-bit word: two discrete segments of 128.
  std::vector<uint8_t> segment;
  for (int half = 0; half < 2; ++half) {
    segment.push_back(0);
    segment.push_back(128);
    for (int i = 0; i < 128; ++i) segment.push_back((uint8_t)(half * 128 + i));
  }
  const int32_t length = (int32_t)segment.size();
  std::vector<uint8_t> file;
  for (int t = 0; t < 3; ++t) file.insert(file.end(), segment.begin(), segment.end());
  std::vector<uint8_t> red(256), green(256), blue(256);
  auto descriptor = [&](int32_t claimed) {
    IFpaletteInfo p{};
    p.entries = 256;
    p.entryType = 'C';
    p.segmented = 1;
    p.red = red.data(), p.green = green.data(), p.blue = blue.data();
    p.redOffset = 0, p.greenOffset = length, p.blueOffset = 2 * length;
    p.redLength = p.greenLength = p.blueLength = claimed;
    return p;
  };
  {
    MemoryStream m(file);
    IFpaletteInfo p = descriptor(length);
    EXPECT_EQ(IFreadSegmentedPalette(&m.s, &p), 0);
    EXPECT_EQ(blue[200], 200);
  }
  {
    // 100000 bytes claimed per table, 780 held.
    MemoryStream m(file);
    IFpaletteInfo p = descriptor(100000);
    EXPECT_EQ(IFreadSegmentedPalette(&m.s, &p), IF_PALETTE_ERR_TABLE);
    EXPECT_EQ(IFreadPaletteData(&m.s, &p), IF_PALETTE_ERR_TABLE);
    p.segmented = 0;
    EXPECT_EQ(IFreadPaletteData(&m.s, &p), IF_PALETTE_ERR_TABLE);
    EXPECT_LE(m.largestRead, file.size());
  }
  {
    MemoryStream m(file);
    m.throwOnRead = true;
    IFpaletteInfo p = descriptor(length);
    int32_t status = 0;
    EXPECT_NO_THROW(status = IFreadSegmentedPalette(&m.s, &p));
    EXPECT_EQ(status, IF_PALETTE_ERR_SEGMENTS);
  }
}
