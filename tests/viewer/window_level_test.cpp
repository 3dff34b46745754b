// Window/level state: width and centre, moving bounds, the value format,
// and Build8BitLut against a reference of its formula over every stored
// pixel type, rescale kind and correction mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "viewer/model/MMlutCorrection.h"
#include "viewer/model/MMwindowLevel.h"

namespace {

// The empty data range is stored inverted, lower end at +kMMwlUnbounded and upper end at its
// negative, while the window itself starts the right way round. With no data to clamp to, each
// bound is stored just as given, even values far outside any pixel range.
TEST(CMMwindowLevel, ANewStateIsUnsetWithAnEmptyRange) {
  CMMwindowLevel wl;
  float lo = 0, hi = 0;
  wl.GetDataRange(lo, hi);
  EXPECT_EQ(lo, kMMwlUnbounded);
  EXPECT_EQ(hi, -kMMwlUnbounded);
  EXPECT_EQ(wl.GetWindowMin(), -kMMwlUnbounded);
  EXPECT_EQ(wl.GetWindowMax(), kMMwlUnbounded);
  EXPECT_EQ(wl.GetType(), CMMwindowLevel::TypeUnset);
  EXPECT_EQ(wl.GetOptions(), CMMwindowLevel::OptionAlwaysRebuild);
  // No clamping on an empty range.
  wl.SetWindowMax(-5e30f);
  EXPECT_EQ(wl.GetWindowMax(), -5e30f);
  EXPECT_EQ(wl.GetWindowMin(), -kMMwlUnbounded);
  wl.SetWindowMin(7e30f);
  EXPECT_EQ(wl.GetWindowMin(), 7e30f);
}

// A window of width 16 or more is stored with its upper bound one less than centre + width / 2,
// and reading adds the one back only when the span is at least 16. Centre 100 and width 17 give
// 91.5..107.5, a span of 16 that reads as 17 again. Width 16 gives 92..107, a span of 15 that
// reads as 15 with centre 99.5, so the round trip is not exact there. Width 0 becomes 1e-10.
TEST(CMMwindowLevel, CentreAndWidthFollowTheSpan16Rule) {
  struct Case {
    float center, width, min, max, width2, center2;
  } cases[] = {
      {100, 17, 91.5f, 107.5f, 17, 100},
      {100, 16, 92, 107, 15, 99.5f},
      {100, 15.5f, 92.25f, 107.75f, 15.5f, 100},
      {40, 400, -160, 239, 400, 40},
      {0, 1, -0.5f, 0.5f, 1, 0},
      {0, 0, -5e-11f, 5e-11f, 1e-10f, 0},
  };
  // A fresh state for each case, so no window or type carries over. Note the argument order:
  // SetCenterWidth takes the width first, while the table lists the centre first.
  for (const Case &c : cases) {
    SCOPED_TRACE(testing::Message() << "c " << c.center << " w " << c.width);
    CMMwindowLevel wl;
    EXPECT_EQ(wl.SetCenterWidth(c.width, c.center), 1);
    EXPECT_EQ(wl.GetType(), CMMwindowLevel::TypeCustom);
    EXPECT_FLOAT_EQ(wl.GetWindowMin(), c.min);
    EXPECT_FLOAT_EQ(wl.GetWindowMax(), c.max);
    EXPECT_FLOAT_EQ(wl.GetWidth(), c.width2);
    EXPECT_FLOAT_EQ(wl.GetCenter(), c.center2);
  }
  // SetWidth keeps the centre, SetCenter the width.
  CMMwindowLevel wl;
  // The span 99 reads as width 100 and centre (0 + 99 + 1) / 2 = 50. Width 40 about 50 is then
  // 30..69, and centre 100 with that same width is 80..119.
  wl.SetWindowRaw(0, 99);  // width 100, centre 50
  wl.SetWidth(40);
  EXPECT_FLOAT_EQ(wl.GetWindowMin(), 30);
  EXPECT_FLOAT_EQ(wl.GetWindowMax(), 69);
  wl.SetCenter(100);
  EXPECT_FLOAT_EQ(wl.GetWindowMin(), 80);
  EXPECT_FLOAT_EQ(wl.GetWindowMax(), 119);
  wl.SetCenter(0);
  wl.SetWidth(-3);
  EXPECT_FLOAT_EQ(wl.GetWidth(), 1e-10f) << "the narrowest window";
}

// A bound is clamped only towards the far end of the data: a maximum of -50 stops at the data
// minimum 0, and a minimum of 5000 at the data maximum 1000. A bound that crosses the other pushes
// it 1e-10 ahead. A minimum of -70 is stored although the data starts at 0, so a window may reach
// past the data on its outer side. In float the 1e-10 gap survives only beside 0; at 5, 300 and
// 1000 it rounds away and both expected bounds are equal.
TEST(CMMwindowLevel, MovingOneBoundOnAValidRange) {
  struct Case {
    const char *what;
    bool setMax;
    float value, min, max;
  } cases[] = {
      {"max below data min", true, -50, 0 - 1e-10f, 0},
      {"max inside, min pushed down", true, 5, 5 - 1e-10f, 5},
      {"max above min is stored", true, 900, 10, 900},
      {"min above data max", false, 5000, 1000, 1000 + 1e-10f},
      {"min inside, max pushed up", false, 300, 300, 300 + 1e-10f},
      {"min below max is stored", false, -70, -70, 200},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CMMwindowLevel wl;
    wl.SetDataRange(0, 1000);
    wl.SetWindowRaw(10, 200);
    // The counter has to rise on each move, but by how much is left open, since a pushed second
    // bound may count as well.
    const uint32_t before = wl.GetChangeCount();
    EXPECT_EQ(c.setMax ? wl.SetWindowMax(c.value) : wl.SetWindowMin(c.value), 1);
    EXPECT_GT(wl.GetChangeCount(), before);
    EXPECT_FLOAT_EQ(wl.GetWindowMin(), c.min);
    EXPECT_FLOAT_EQ(wl.GetWindowMax(), c.max);
    EXPECT_EQ(wl.GetType(), CMMwindowLevel::TypeCustom);
  }
}

// Runs one state through the type changes, then uses it as the source of the copies, so the order
// of the steps matters: the copies expect the range 0..255, the full-range type and the name set
// on the way.
TEST(CMMwindowLevel, TypesCopiesAndSameness) {
  CMMwindowLevel a;
  // The result tells whether the range changed, so setting the same range a second time gives
  // false.
  EXPECT_TRUE(a.SetDataRange(-1024, 3071));
  EXPECT_FALSE(a.SetDataRange(-1024, 3071));
  a.SetWindowRaw(-1024, 3071);
  a.UpdateType();
  EXPECT_EQ(a.GetType(), CMMwindowLevel::TypeFullRange);
  // UpdateType derives the type from the window: equal to the data range it is the full range, and
  // 0..80 within -1024..3071 is custom.
  a.SetWindowRaw(0, 80);
  a.UpdateType();
  EXPECT_EQ(a.GetType(), CMMwindowLevel::TypeCustom);
  EXPECT_FALSE(a.SetType(CMMwindowLevel::TypeImage));
  a.UpdateType();
  EXPECT_EQ(a.GetType(), CMMwindowLevel::TypeImage) << "types 3, 4, 5 are kept";
  // The full-range type moves the window from 0..80 to the data range and gives true. The second
  // call finds the window there already and gives false.
  EXPECT_TRUE(a.SetType(CMMwindowLevel::TypeFullRange));
  EXPECT_FALSE(a.SetType(CMMwindowLevel::TypeFullRange)) << "already the range";
  // Changing the data range leaves the full-range window behind, so RefreshFullRange has a move to
  // report: the window maximum goes from 3071 to 255.
  a.SetDataRange(0, 255);
  EXPECT_TRUE(a.RefreshFullRange());
  EXPECT_EQ(a.GetWindowMax(), 255);
  a.SetName("Lung");

  // The mode decides only what happens to the target's data range: taken from the source, set back
  // to the inverted empty range, or left at -5..5. Name and type are copied in all three modes.
  struct Case {
    int mode;
    float dataMin, dataMax;
  } cases[] = {{CMMwindowLevel::CopyDataRange, 0, 255},
               {CMMwindowLevel::ResetDataRange, kMMwlUnbounded, -kMMwlUnbounded},
               {CMMwindowLevel::KeepDataRange, -5, 5}};
  for (const Case &c : cases) {
    CMMwindowLevel b;
    b.SetDataRange(-5, 5);
    EXPECT_TRUE(b.CopyFrom(&a, c.mode));
    float lo, hi;
    b.GetDataRange(lo, hi);
    EXPECT_EQ(lo, c.dataMin) << c.mode;
    EXPECT_EQ(hi, c.dataMax) << c.mode;
    EXPECT_EQ(b.GetName(), "Lung");
    EXPECT_EQ(b.GetType(), CMMwindowLevel::TypeFullRange);
  }
  EXPECT_FALSE(a.CopyFrom(nullptr, 0));
  // Create hands over an object that the caller must give back with Release; c and d are released
  // that way below.
  CMMwindowLevel *c = a.Create(CMMwindowLevel::CopyDataRange);
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c->IsSame(&a));
  EXPECT_FALSE(c->IsSame(nullptr));
  const uint16_t voi[] = {0, 255};
  c->SetVoiLut(2, 0, 8, voi);
  EXPECT_FALSE(c->IsSame(&a)) << "a VOI LUT is never the same";
  // The copy must own its VOI table. The pointers differ, and d's table is still read after the
  // last reference to c is gone, which a shared table would not survive. Its length is 256, not
  // the 2 entries given, because the stored table covers the data range 0..255.
  CMMwindowLevel *d = c->Create(CMMwindowLevel::CopyDataRange);
  ASSERT_NE(d, nullptr);
  ASSERT_NE(d->GetVoiLut(), nullptr);
  EXPECT_NE(d->GetVoiLut(), c->GetVoiLut());
  EXPECT_EQ(c->Release(), 0);
  EXPECT_EQ(d->GetVoiLut()->GetLength(), 256);
  d->Release();
}

TEST(MMformatWLvalue, Cases) {
  struct Case {
    double value;
    const char *text;
  } cases[] = {{0.5, "0.5"},
               {40.0004, "40"},
               {40.25, "40.25"},
               {-3.5, "-3.50"},
               {0, "0"},
               {-0.25, "-0.25"},
               {-0.0, "0"},  // a zero shows without a sign
               {-0.004, "-0.004"},
               {1, "1"},
               {-1024, "-1024"},
               {0.123, "0.12"},
               {2147483647.0, "2147483647"},
               {3.4028235e38, "3.40282e+38"},
               {-3.4028235e38, "-3.40282e+38"},
               {1e10, "1e+10"}};
  for (const Case &c : cases) EXPECT_EQ(MMformatWLvalue(c.value), c.text) << c.value;
  EXPECT_EQ(MMformatWLvalue(std::nan("")), "nan");
}

// ---- Build8BitLut -------------------------------------------------------------

// Stored value ranges of the pixel types.
struct PixelType {
  const char *name;
  // Both ends are inclusive, so a type has hi - lo + 1 stored values, 65536 for the 16-bit ones;
  // int32_t holds the ends and that count.
  int32_t lo, hi;
} const kPixelTypes[] = {{"C", 0, 255}, {"c", -128, 127}, {"S", 0, 65535}, {"s", -32768, 32767}};

enum Rescale { Identity, Linear, Table };
enum Correction { None, Inverse, Curve, Custom };

// The level of one stored value, from the formula.
int referenceLevel(const CMMwindowLevel &wl, const CMMmodalityLut &m, int32_t s,
                   const std::vector<uint16_t> &corr) {
  // The arithmetic is in double because the span of an unset window, twice the largest bound, does
  // not fit a float. For the window 100..200, w is 100 and c is 150: 100 gives 0, 150 gives
  // trunc(0.5 * 255) = 127 and 200 gives 255.
  double w = double(wl.GetWindowMax()) - wl.GetWindowMin();
  if (w <= 0) w = 1e-10;
  const double c = (double(wl.GetWindowMin()) + wl.GetWindowMax()) / 2;
  const double x = m.GetKind() == CMMmodalityLut::KindIdentity ? double(s) : double(m.Apply(s));
  int level;
  if (x <= c - w / 2)
    level = 0;
  else if (x > c + w / 2)
    level = 255;
  else
    level = int(std::trunc(((x - c) / w + 0.5) * 255));
  // The correction is looked up by the finished 8-bit level, not by the pixel value, so a
  // non-empty table needs 256 entries.
  return corr.empty() ? level : corr[size_t(level)];
}

// Runs 4 pixel types, 3 rescale kinds, 4 corrections and 4 widths, 192 tables in all, each
// compared over the type's whole stored range. The widths lie on both sides of the span rule at
// 16, and 0 exercises the narrowest window.
TEST(Build8BitLut, MatchesTheFormulaForEveryPixelTypeRescaleAndCorrection) {
  const std::vector<uint16_t> rescaleTable = [] {
    std::vector<uint16_t> t(4096);
    // The entries climb to 4095 * 16 = 65520, which still fits 16 bits.
    for (size_t i = 0; i < t.size(); ++i) t[i] = uint16_t(i * 16);
    return t;
  }();
  // A length other than 256 makes SetCustomLut convert the table, and the falling values show up a
  // reversed or skipped lookup.
  std::vector<uint16_t> customData(1000);
  for (size_t i = 0; i < customData.size(); ++i) customData[i] = uint16_t(999 - i);
  for (const PixelType &type : kPixelTypes)
    for (Rescale r : {Identity, Linear, Table})
      for (Correction k : {None, Inverse, Curve, Custom})
        for (float width : {4000.f, 16.f, 15.5f, 0.f}) {
          SCOPED_TRACE(testing::Message() << type.name << " rescale " << r << " correction " << k
                                          << " width " << width);
          CMMmodalityLut m;
          if (r == Linear) m.SetRescale(2.0f, -1024.0f);
          if (r == Table) {
            // The 4096 entries match the stored values -100..3995 one to one, so pixel types
            // reaching beyond that range also test values outside the table.
            ASSERT_TRUE(m.SetTable(4096, 0, rescaleTable.data(), -100, 3995, 'S'));
          }
          CMMlutCorrection corr;
          std::vector<uint16_t> table;
          if (k == Inverse) {
            corr.SetInverse(true);
            for (int i = 0; i < 256; ++i) table.push_back(uint16_t(255 - i));
          }
          // Curve and custom tables are taken from the correction object itself. These cases
          // therefore check that Build8BitLut applies them, not how the curve or the converted
          // table is calculated.
          if (k == Curve) {
            corr.SetCoefficient(30);
            table.resize(256);
            corr.BuildCurve(256, 255, 0, 255, 0, 255, table.data());
          }
          if (k == Custom) {
            ASSERT_TRUE(corr.SetCustomLut(int(customData.size()), customData.data()));
            for (int i = 0; i < 256; ++i) table.push_back(corr.GetCustomLut()->At(i));
          }
          CMMwindowLevel wl;
          wl.SetCenterWidth(width, 100);
          const int32_t count = type.hi - type.lo + 1;
          // The fill 0xAB keeps an entry that was not written from passing as a plain 0 or 255.
          std::vector<uint8_t> out(size_t(count), 0xAB);
          ASSERT_TRUE(wl.Build8BitLut(out.data(), count, type.lo, &m, &corr));
          int bad = 0;
          for (int32_t i = 0; i < count; ++i) {
            const int want = referenceLevel(wl, m, type.lo + i, table);
            // Only the first three differences of a combination are reported; otherwise one wrong
            // formula could print 65536 lines.
            if (out[size_t(i)] != want && ++bad < 4)
              ADD_FAILURE() << "stored " << type.lo + i << ": " << int(out[size_t(i)]) << " vs "
                            << want;
          }
        }
}

// The lower bound itself is already black and the upper bound already white. With the window
// 100..200, starting at 99 puts the stored value 100 in out[1].
TEST(Build8BitLut, BoundsAndRefusals) {
  CMMwindowLevel wl;
  wl.SetWindowRaw(100, 200);
  CMMmodalityLut m;
  CMMlutCorrection corr;
  uint8_t out[4] = {};
  ASSERT_TRUE(wl.Build8BitLut(out, 4, 99, &m, &corr));
  EXPECT_EQ(out[1], 0) << "at lo";
  ASSERT_TRUE(wl.Build8BitLut(out, 2, 200, &m, &corr));
  EXPECT_EQ(out[0], 255) << "at hi";
  EXPECT_EQ(out[1], 255) << "above hi";
  // A zero-width window is a threshold at its centre (the centre itself mid-grey).
  wl.SetWindowRaw(50, 50);
  // The stored values are 49, 50 and 51. At the centre the formula gives trunc(0.5 * 255) = 127,
  // and one step to either side is far beyond a width of 1e-10.
  ASSERT_TRUE(wl.Build8BitLut(out, 3, 49, &m, &corr));
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{0, 127, 255}));
  // The unset window spans the float range without overflowing.
  CMMwindowLevel unset;
  ASSERT_TRUE(unset.Build8BitLut(out, 3, -1, &m, &corr));
  // Against a span that large, -1, 0 and 1 all lie at the middle: 0.5 * 255 truncated is 127.
  EXPECT_EQ(std::vector<int>(out, out + 3), (std::vector<int>{127, 127, 127}));
  // Each call spoils a single argument, so every refusal is checked on its own.
  EXPECT_FALSE(wl.Build8BitLut(nullptr, 4, 0, &m, &corr));
  EXPECT_FALSE(wl.Build8BitLut(out, 0, 0, &m, &corr));
  EXPECT_FALSE(wl.Build8BitLut(out, -4, 0, &m, &corr));
  EXPECT_FALSE(wl.Build8BitLut(out, 4, 0, nullptr, &corr));
  EXPECT_FALSE(wl.Build8BitLut(out, 4, 0, &m, nullptr));
  // The last stored value of the 32-bit range is reachable without wrapping.
  ASSERT_TRUE(wl.Build8BitLut(out, 1, INT32_MAX, &m, &corr));
  EXPECT_EQ(out[0], 255);
}

// Entries are scaled by the largest one present, not by the declared bits: with 16 bits declared,
// 4095 still gives 255, where a shift for 16 bits would leave 15. Tables whose largest entry is
// 255 or less are used as they are, so a largest entry of 1 stays 1.
TEST(Build8BitLut, VoiLutsMapTheirLargestEntryToWhite) {
  struct Case {
    const char *what;
    std::vector<uint16_t> data;
    int declaredBits;
    std::vector<int> levels;  // of stored 0..n-1
  } cases[] = {
      {"largest 256", {0, 128, 256}, 8, {0, 128, 255}},
      {"largest 4096", {0, 2048, 4096}, 12, {0, 128, 255}},
      {"largest 4095, 16 bits declared", {0, 16, 4095}, 16, {0, 1, 255}},
      {"largest 255", {0, 1, 255}, 8, {0, 1, 255}},
      {"largest 65535", {0, 256, 65535}, 16, {0, 1, 255}},
      {"largest 1", {0, 1, 1}, 8, {0, 1, 1}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CMMwindowLevel wl;
    // The data range has to come first, since SetVoiLut refuses a state without one. The range
    // 0..n-1 lines each stored value up with its own entry.
    wl.SetDataRange(0, float(c.data.size() - 1));
    ASSERT_TRUE(wl.SetVoiLut(int(c.data.size()), 0, c.declaredBits, c.data.data()));
    EXPECT_EQ(wl.GetType(), CMMwindowLevel::TypeVoiLut);
    CMMmodalityLut m;
    CMMlutCorrection corr;
    // The two extra places hold the stored values -1 and n, one on each side of the table; both
    // take the level of the nearest end.
    std::vector<uint8_t> out(c.data.size() + 2);
    ASSERT_TRUE(wl.Build8BitLut(out.data(), int(out.size()), -1, &m, &corr));
    EXPECT_EQ(out.front(), c.levels.front()) << "below the table";
    EXPECT_EQ(out.back(), c.levels.back()) << "beyond the table";
    EXPECT_EQ(std::vector<int>(out.begin() + 1, out.end() - 1), c.levels);
  }
  // A range starting below zero: the table starts at the rounded minimum.
  CMMwindowLevel wl;
  wl.SetDataRange(-1024, -1021);
  const uint16_t data[] = {0, 85, 170, 255};
  ASSERT_TRUE(wl.SetVoiLut(4, -1024, 8, data));
  CMMmodalityLut m;
  // The table is indexed by the rescaled value: stored 0..3 become -1024..-1021, which are entries
  // 0..3.
  m.SetRescale(1, -1024);
  CMMlutCorrection corr;
  uint8_t out[4];
  ASSERT_TRUE(wl.Build8BitLut(out, 4, 0, &m, &corr));
  EXPECT_EQ(std::vector<int>(out, out + 4), (std::vector<int>{0, 85, 170, 255}));
  // Refusals leave type 4 with no usable table: the window applies.
  EXPECT_FALSE(wl.SetVoiLut(0, 0, 8, data));
  EXPECT_FALSE(wl.SetVoiLut(4, 0, 8, nullptr));
  // Length and data are valid here, so the empty range alone causes the refusal.
  CMMwindowLevel empty;
  EXPECT_FALSE(empty.SetVoiLut(4, 0, 8, data)) << "no data range to cover";
}

}  // namespace
