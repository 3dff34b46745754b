// LUT tables and the modality rescale against a reference of their
// formulas: every element of a filled table, both element sizes, scaling
// both ways, tables that start before, inside and beyond the range.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "Ob_db/Db/DBalloc.h"
#include "objects/OBlut.h"
#include "viewer/model/MMlutTable.h"

namespace {

// The element for stored value lo + i, straight from the definition.
uint32_t referenceElement(const std::vector<uint16_t> &data, int first, int s, int t, int lo,
                          int64_t i) {
  const int64_t n = int64_t(data.size());
  // Stored values before the first entry take entry 0 and values past the end take the last one.
  // The sum is done in 64 bits, so a far-off lo or first cannot overflow it.
  const int64_t k = std::clamp<int64_t>(lo + i - first, 0, n - 1);
  uint32_t e = data[size_t(k)];
  // A target of 0 bits means that the source depth is kept. From 12 to 8 bits, 4095 >> 4 gives
  // 255.
  if (t && t < s) e >>= (s - t);
  // Scaling up holds at 65535 instead of wrapping round.
  if (t > s) e = std::min<uint32_t>(e << (t - s), 65535);
  const int depth = t ? t : s;
  // Depths up to 8 bits are stored in single bytes, so larger data is cut off at 255: entry 299 of
  // the 9-bit case reads 255, not 43.
  return depth <= 8 ? std::min<uint32_t>(e, 255) : e;
}

// Values are narrowed to 16 bits. The ramps in these tests stay at or below 65535, so none of them
// wraps.
std::vector<uint16_t> ramp(int n, int step, int offset = 0) {
  std::vector<uint16_t> v(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) v[size_t(i)] = uint16_t(offset + i * step);
  return v;
}

TEST(MMlutTable, FillMatchesTheReferenceForEveryLayout) {
  // "first" is the stored value that belongs to entry 0 and lo..hi the range the table must cover.
  // With first = -50 and lo = 0, element 0 is entry 50 of the data, here 100. The last column is
  // the expected element size in bytes.
  struct Case {
    const char *what;
    std::vector<uint16_t> data;
    int first, s, lo, hi, t, elementSize;
  } cases[] = {
      {"LUT starts inside the range", ramp(5, 1, 10), 10, 8, 0, 19, 0, 1},
      {"range starts inside the LUT", ramp(100, 2), -50, 8, 0, 19, 0, 1},
      {"range beyond the LUT: last entry", ramp(4, 3), 0, 8, 10, 20, 0, 1},
      {"range before the LUT: entry 0", ramp(4, 3, 7), 100, 8, 0, 9, 0, 1},
      {"12 to 8 bits divides by 16", ramp(4096, 1), 0, 12, 0, 4095, 8, 1},
      {"8 to 12 bits multiplies by 16", ramp(256, 1), 0, 8, 0, 255, 12, 2},
      {"16 bits kept", ramp(1000, 65), -1024, 16, -1024, 3071, 16, 2},
      {"8 bits declared, 9-bit data saturates", ramp(300, 1), 0, 8, 0, 299, 8, 1},
      {"signed first value", ramp(16, 1000), -8, 16, -20, 20, 0, 2},
      {"one element", ramp(1, 0, 42), 5, 8, 5, 5, 0, 1},
      {"one entry, long range", ramp(1, 0, 42), 0, 8, -1000, 1000, 0, 1},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CMMlutTable table;
    ASSERT_TRUE(
        table.Fill(int(c.data.size()), c.first, c.s, c.data.data(), c.lo, c.hi, false, c.t));
    ASSERT_EQ(table.GetLength(), c.hi - c.lo + 1);
    EXPECT_EQ(table.GetFirst(), c.lo);
    EXPECT_EQ(table.GetCount(), int(c.data.size()));
    EXPECT_EQ(table.GetElementSize(), c.elementSize);
    // The byte pointer is there only for one-byte elements; two-byte tables answer null.
    EXPECT_EQ(table.Bytes() != nullptr, c.elementSize == 1);
    // Reports no more than the first three wrong elements of a table, so a bad fill of thousands
    // stays readable.
    int bad = 0;
    for (int64_t i = 0; i < table.GetLength(); ++i)
      if (table.At(i) != referenceElement(c.data, c.first, c.s, c.t, c.lo, i) && ++bad < 4)
        ADD_FAILURE() << "element " << i << ": " << table.At(i) << " vs "
                      << referenceElement(c.data, c.first, c.s, c.t, c.lo, i);
  }
}

TEST(MMlutTable, TheWorkedExamplesOfTheLayout) {
  // f = 10, lo = 0, hi = 19, five entries: 0..9 entry 0, 10..14 the five, 15..19 entry 4.
  const std::vector<uint16_t> five = {11, 22, 33, 44, 55};
  CMMlutTable table;
  ASSERT_TRUE(table.Fill(5, 10, 8, five.data(), 0, 19, false, 0));
  for (int i = 0; i < 20; ++i)
    EXPECT_EQ(table.At(i), i < 10 ? 11u : i < 15 ? five[size_t(i - 10)] : 55u) << i;
  // 12 source bits to 8: every entry divided by 16, 8-bit elements.
  const std::vector<uint16_t> wide = {0, 16, 4095, 2048};
  // Filling the same object again replaces the earlier table and its element size.
  ASSERT_TRUE(table.Fill(4, 0, 12, wide.data(), 0, 3, false, 8));
  EXPECT_EQ(table.GetElementSize(), 1);
  EXPECT_EQ(std::vector<uint8_t>(table.Bytes(), table.Bytes() + 4),
            (std::vector<uint8_t>{0, 1, 255, 128}));
}

TEST(MMlutTable, ResampledTablesHave256Elements) {
  // Sizes on both sides of 256, where entries go from being repeated to being skipped, and the two
  // extremes.
  for (int n : {1, 2, 3, 255, 256, 257, 4096, 65536}) {
    SCOPED_TRACE(n);
    const std::vector<uint16_t> data = ramp(n, 1);
    CMMlutTable table;
    // At least 8 even for tiny data, so the shift by bits - 8 below is never negative.
    const int bits = MMlutDataBits(n, data.data());
    ASSERT_TRUE(table.Fill(n, 0, bits, data.data(), 0, n - 1, true, 8));
    ASSERT_EQ(table.GetLength(), 256);
    for (int j = 0; j < 256; ++j) {
      // Rounds to the nearest entry and stops at the last one. With n = 3, element 43 is at 0.504
      // and takes entry 1, while element 255 is at 2.99, rounds to 3 and is held at 2.
      const int64_t k = std::min<int64_t>(std::llround(double(j) * n / 256), n - 1);
      // The limit matters for n = 257: its largest value 256 counts as 8 bits, is not shifted and
      // would not fit a byte.
      EXPECT_EQ(table.At(j), std::min<uint32_t>(data[size_t(k)] >> (bits - 8), 255)) << j;
    }
  }
}

TEST(MMlutTable, RefusalsLeaveAnEmptyTable) {
  const std::vector<uint16_t> d = ramp(8, 1);
  // At most 65536 elements are allowed. From INT32_MIN to INT32_MAX the length is 2^32, which a
  // 32-bit calculation would wrap to 0.
  struct Case {
    const char *what;
    int n, s, lo, hi, t;
    const uint16_t *data;
  } cases[] = {
      {"no entry", 0, 8, 0, 7, 0, d.data()},
      {"negative count", -5, 8, 0, 7, 0, d.data()},
      {"hi below lo", 8, 8, 7, 0, 0, d.data()},
      {"65537 elements", 8, 8, 0, 65536, 0, d.data()},
      {"the whole 32-bit range", 8, 8, INT32_MIN, INT32_MAX, 0, d.data()},
      {"no data", 8, 8, 0, 7, 0, nullptr},
      {"source bits 0", 8, 0, 0, 7, 0, d.data()},
      {"source bits 17", 8, 17, 0, 7, 0, d.data()},
      {"target bits 40", 8, 8, 0, 7, 40, d.data()},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CMMlutTable table;
    // Filled properly first, so that the empty table afterwards shows that a refused call drops
    // the old contents.
    ASSERT_TRUE(table.Fill(8, 0, 8, d.data(), 0, 7, false, 0));
    EXPECT_FALSE(table.Fill(c.n, 0, c.s, c.data, c.lo, c.hi, false, c.t));
    EXPECT_TRUE(table.IsEmpty());
    EXPECT_EQ(table.GetCount(), 0);
    // Reading an empty table gives 0 at an index that was valid before.
    EXPECT_EQ(table.At(3), 0u);
  }
  CMMlutTable full;
  EXPECT_TRUE(full.Fill(8, 0, 8, d.data(), 0, 65535, false, 0)) << "65536 elements are fine";
}

TEST(MMlutTable, CopyIsDeepAndAnEmptyCopyFails) {
  const std::vector<uint16_t> d = ramp(300, 200);
  CMMlutTable a, b, empty;
  ASSERT_TRUE(a.Fill(300, 0, 16, d.data(), 0, 299, false, 16));
  ASSERT_TRUE(b.Copy(a));
  EXPECT_NE(b.GetObject(), a.GetObject());
  EXPECT_EQ(b.GetLength(), 300);
  EXPECT_EQ(b.GetFirst(), 0);
  EXPECT_TRUE(std::equal(a.Shorts(), a.Shorts() + 300, b.Shorts()));
  a.Clear();
  // Clearing the source must not touch the copy: its last element is still 299 * 200 = 59800.
  EXPECT_EQ(b.At(299), 299u * 200);
  // b still holds 300 elements here; a failed copy empties it instead of keeping them.
  EXPECT_FALSE(b.Copy(empty));
  EXPECT_TRUE(b.IsEmpty());
}

TEST(MMlutDataBits, FromTheLargestEntry) {
  // The result is the smallest number of bits b with 2^b at or above the largest entry, and at
  // least 8. So 256 still counts as 8 bits and 4096 as 12, while 257 and 4097 need one more. No
  // data gives 8.
  struct Case {
    std::vector<uint16_t> data;
    int bits;
  } cases[] = {{{0, 0}, 8},  {{1}, 8},     {{255}, 8},   {{256}, 8},       {{257}, 9},
               {{4095}, 12}, {{4096}, 12}, {{4097}, 13}, {{65535, 3}, 16}, {{}, 8}};
  for (const Case &c : cases)
    EXPECT_EQ(MMlutDataBits(int(c.data.size()), c.data.data()), c.bits) << c.data.size();
}

TEST(CMMmodalityLut, LinearRescaleAndKinds) {
  CMMmodalityLut *m = new CMMmodalityLut;
  EXPECT_EQ(m->GetKind(), CMMmodalityLut::KindIdentity);
  EXPECT_EQ(m->Apply(-7), -7.0f);
  const uint32_t before = m->GetChangeCount();
  // Slope first, then intercept: a stored 0 becomes 1 * 0 - 1024.
  m->SetRescale(1.0f, -1024.0f);
  EXPECT_GT(m->GetChangeCount(), before);
  EXPECT_EQ(m->GetKind(), CMMmodalityLut::KindLinear);
  EXPECT_EQ(m->Apply(0), -1024.0f);
  m->SetRescale(2.5f, 0.0f);
  EXPECT_EQ(m->Apply(4), 10.0f);
  CMMmodalityLut *copy = m->Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->IsSame(*m));
  EXPECT_TRUE(copy->IsSameAs(m));
  EXPECT_FALSE(copy->IsSameAs(nullptr));
  // Changing the intercept alone is enough to make the two differ.
  copy->SetRescale(2.5f, 1.0f);
  EXPECT_FALSE(copy->IsSame(*m));
  copy->AddRef();
  // Release returns the references that are left, and at 0 the copy must not be used any more.
  EXPECT_EQ(copy->Release(), 1);
  EXPECT_EQ(copy->Release(), 0);
  m->Release();
}

TEST(CMMmodalityLut, TablesClampAndReadTheirFirstValueByType) {
  const std::vector<uint16_t> four = {500, 600, 700, 800};
  CMMmodalityLut m;
  // The table starts at stored value 100, so 101 reads the second entry. Anything below 100 gives
  // 500 and anything above 103 gives 800, up to the limits of 32 bits.
  ASSERT_TRUE(m.SetTable(4, 100, four.data(), 100, 103, 'S'));
  EXPECT_EQ(m.GetKind(), CMMmodalityLut::KindTable);
  struct Case {
    int32_t v;
    float out;
  } cases[] = {{99, 500},  {100, 500},       {101, 600},      {103, 800},
               {105, 800}, {INT32_MIN, 500}, {INT32_MAX, 800}};
  for (const Case &c : cases) EXPECT_EQ(m.Apply(c.v), c.out) << c.v;
  // A descriptor's 65535 as a signed 16-bit first value is -1.
  ASSERT_TRUE(m.SetTable(4, 65535, four.data(), -1, 2, 's'));
  EXPECT_EQ(m.Apply(-1), 500.0f);
  EXPECT_EQ(m.Apply(2), 800.0f);
  // Type 'c' reads the first value as a signed byte: 0xFE is -2, which puts -2 at entry 0.
  ASSERT_TRUE(m.SetTable(4, 0xFE, four.data(), -2, 1, 'c'));
  EXPECT_EQ(m.Apply(-2), 500.0f);
  // Without entries there is no table: the rescale applies again.
  EXPECT_FALSE(m.SetTable(0, 0, four.data(), 0, 3, 'S'));
  EXPECT_EQ(m.GetKind(), CMMmodalityLut::KindIdentity);
  EXPECT_EQ(m.Apply(7), 7.0f);
  // Copies never share a table.
  ASSERT_TRUE(m.SetTable(4, 0, four.data(), 0, 3, 'S'));
  CMMmodalityLut copy;
  ASSERT_TRUE(copy.CopyFrom(m));
  m.ClearTable();
  EXPECT_EQ(copy.Apply(3), 800.0f);
  EXPECT_FALSE(copy.IsSame(m)) << "a table is never the same";
}

// The image's modality LUT record, else its series'.
TEST(CMMmodalityLut, LoadReadsTheImageThenTheSeriesRecord) {
  imageOB *image = DBallocImage();
  seriesOB *series = DBallocSeries();
  modalityLutOB *own = DBallocModalityLut(), *seriesLut = DBallocModalityLut();
  ASSERT_TRUE(image && series && own && seriesLut);
  const int32_t intercept = OB_FIELD(22, 14), slope = OB_FIELD(22, 15);
  OBmodalityLutVaSet(seriesLut, intercept, -1024.0f, slope, 1.0f, 0);
  // A slope of 0 makes the image's record unusable, and the series' record is taken whole: its
  // intercept -1024, not the image's 5.
  struct Case {
    const char *what;
    bool imageRecord, seriesRecord;
    float imageSlope;
    int result;
    float slope, intercept;
  } cases[] = {
      {"the image's record", true, true, 2.0f, 1, 2.0f, 5.0f},
      {"slope 0: the series'", true, true, 0.0f, 1, 1.0f, -1024.0f},
      {"no image record: the series'", false, true, 2.0f, 1, 1.0f, -1024.0f},
      {"neither: unchanged", false, false, 2.0f, 0, 3.0f, 7.0f},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    // Written anew for each case, because only the slope differs between them.
    OBmodalityLutVaSet(own, intercept, 5.0f, slope, c.imageSlope, 0);
    image->modalityLut = c.imageRecord ? own : nullptr;
    series->modalityLut = c.seriesRecord ? seriesLut : nullptr;
    image->series = series;
    CMMmodalityLut m;
    // Starts with a rescale and a table that neither record contains. When nothing is found the
    // rescale must survive with a result of 0, but the table goes in every case.
    m.SetRescale(3.0f, 7.0f);
    const uint16_t t[] = {1, 2};
    ASSERT_TRUE(m.SetTable(2, 0, t, 0, 1, 'S'));
    EXPECT_EQ(m.Load(image), c.result);
    EXPECT_FALSE(m.HasTable());
    EXPECT_EQ(m.GetSlope(), c.slope);
    EXPECT_EQ(m.GetIntercept(), c.intercept);
  }
  CMMmodalityLut m;
  EXPECT_EQ(m.Load(nullptr), 0);
  // The links are cut first, so that no freed record can still be reached from the image or the
  // series.
  image->modalityLut = nullptr;
  image->series = nullptr;
  series->modalityLut = nullptr;
  DBfreeModalityLut(own);
  DBfreeModalityLut(seriesLut);
  DBfreeImage(image);
  DBfreeSeries(series);
}

}  // namespace
