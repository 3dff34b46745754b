// LUT correction: curves against their formulas and the worked values,
// steps, clip/wrap, inverse, refusals, custom tables and the configurations
// of the settings store.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "viewer/model/MMlutCorrection.h"
#include "viewer_env.h"

namespace {

// Entries start at 0xBEEF, far above the largest output of 255, so one that BuildCurve leaves
// unwritten stands out. The defaults put the window exactly over the table's range, which makes
// entry i the position i / 255.
std::vector<uint16_t> curve(const CMMlutCorrection &c, int n = 256, double lo = 0, double hi = 255,
                            double start = 0, double end = 255) {
  std::vector<uint16_t> t(size_t(std::max(n, 1)), 0xBEEF);
  c.BuildCurve(n, 255, lo, hi, start, end, t.data());
  return t;
}

// Rounds halves up, 127.5 to 128. Truncation works for this because the values passed in are not
// negative.
int r(double v) { return int(std::trunc(v + 0.5)); }

TEST(CMMlutCorrection, CurvesOfTheMappingFollowTheirFormulas) {
  // The power is 1 + |coefficient| / 10: 100 gives 11, -40 gives 5, 20 gives 3. With centre 0 a
  // positive coefficient darkens the whole curve and a negative one lightens it.
  struct Case {
    const char *what;
    int coef, center;
    std::function<int(int)> entry;  // entry i of the 256-entry table
  } cases[] = {
      {"neutral: identity", 0, 0, [](int i) { return i; }},
      {"coefficient 100: p = 11", 100, 0, [](int i) { return r(255 * std::pow(i / 255.0, 11)); }},
      {"coefficient -40: p = 5, lighter", -40, 0,
       [](int i) { return r(255 - 255 * std::pow(1 - i / 255.0, 5)); }},
      {"centre 128, coefficient -50", -50, 128,
       [](int i) {
         // The centre maps to itself and each side has its own power curve. A negative coefficient
         // darkens below the centre and lightens above it: entry 64 becomes 128 * 0.5^6 = 2.
         const double u = 128 / 255.0, v = u * 255;
         if (i == 128) return r(v);
         if (i < 128) return r(v * std::pow(i / (u * 255), 6));
         const double y = (i / 255.0 - u) / (1 - u);
         return r(255 - (255 - v) * std::pow(1 - y, 6));
       }},
      {"centre 64, coefficient 20", 20, 64,
       [](int i) {
         // A positive coefficient does the reverse and flattens the curve around the centre: entry
         // 32 becomes 64 * (1 - 0.5^3) = 56, closer to 64.
         const double u = 64 / 255.0, v = u * 255;
         if (i == 64) return r(v);
         if (i < 64) return r(v * (1 - std::pow(1 - i / (u * 255), 3)));
         const double y = (i / 255.0 - u) / (1 - u);
         return r(v + (255 - v) * std::pow(y, 3));
       }},
      {"centre 255: above it all white", 10, 255,
       [](int i) { return i == 255 ? 255 : r(255 * (1 - std::pow(1 - i / 255.0, 2))); }},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CMMlutCorrection corr;
    corr.SetCoefficient(c.coef);
    corr.SetCenter(c.center);
    const std::vector<uint16_t> t = curve(corr);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(t[size_t(i)], c.entry(i)) << "entry " << i;
  }
  CMMlutCorrection p11;
  p11.SetCoefficient(100);
  // 255 * (128 / 255)^11 is about 0.13, which rounds to black.
  EXPECT_EQ(curve(p11)[128], 0);
  EXPECT_DOUBLE_EQ(p11.GetGammaPower(), 11);
  CMMlutCorrection centred;
  centred.SetCenter(128);
  centred.SetCoefficient(-50);
  EXPECT_EQ(curve(centred)[128], 128);
}

TEST(CMMlutCorrection, StepsClipWrapAndInverse) {
  // Steps 10: each step shows the value at its start; 26..50 take what
  // entry 25 held before it was itself replaced.
  CMMlutCorrection steps;
  steps.SetSteps(10);
  steps.SetCoefficient(50);
  CMMlutCorrection smooth;
  smooth.SetCoefficient(50);
  // The same coefficient without steps supplies the values that the stepped table must repeat.
  const std::vector<uint16_t> before = curve(smooth), t = curve(steps);
  // Ten steps over 255 are 25.5 entries wide, with edges at 25.5, 51 and 76.5. That gives the runs
  // 1..25, 26..50 and 51..76, which take their values from entries 0, 25 and 51.
  for (int i = 1; i <= 25; ++i) EXPECT_EQ(t[size_t(i)], before[0]) << i;
  for (int i = 26; i <= 50; ++i) EXPECT_EQ(t[size_t(i)], before[25]) << i;
  for (int i = 51; i <= 76; ++i) EXPECT_EQ(t[size_t(i)], before[51]) << i;
  EXPECT_EQ(t[77], before[76]);
  EXPECT_EQ(t[255], 255) << "clip: at and above the window's end white";

  // In a window of 100..200 entry i gets (i - 100) / 100 * 255: 150 gives 127.5, rounded to 128,
  // and 199 gives 252. The window's ends belong to the outside: entry 200 is black with wrap 1 and
  // entry 100 is white with wrap 2. A window of -255..510 is 765 wide, so entry 0 lies a third of
  // the way in, at 85.
  struct Case {
    const char *what;
    int clip;
    bool inverse;
    double start, end;
    std::vector<std::pair<int, int>> entries;
  } cases[] = {
      {"wrap 2, start 0: entry 0 white", 2, false, 0, 255, {{0, 255}, {1, 1}, {255, 255}}},
      {"clip, window 100..200",
       0,
       false,
       100,
       200,
       {{0, 0}, {100, 0}, {150, 128}, {200, 255}, {255, 255}}},
      {"wrap 1: above black", 1, false, 100, 200, {{99, 0}, {199, 252}, {200, 0}, {255, 0}}},
      {"wrap 2: below white", 2, false, 100, 200, {{0, 255}, {100, 255}, {101, 3}, {255, 255}}},
      {"inverse", 0, true, 0, 255, {{0, 255}, {1, 254}, {200, 55}, {255, 0}}},
      {"window wider than the table", 0, false, -255, 510, {{0, 85}, {255, 170}}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CMMlutCorrection corr;
    corr.SetClipWrap(c.clip);
    corr.SetInverse(c.inverse);
    const std::vector<uint16_t> table = curve(corr, 256, 0, 255, c.start, c.end);
    for (auto [i, v] : c.entries) EXPECT_EQ(table[size_t(i)], v) << "entry " << i;
  }
}

TEST(CMMlutCorrection, WindowsThatMapToNoPositionGiveBlackAndFalse) {
  // Refused are windows that are empty, reversed or wholly outside the table's range, ranges
  // without width, and a table of one entry. NaN needs care, since every ordered comparison with
  // it is false and a plain "start >= end" does not catch it.
  struct Case {
    const char *what;
    int n;
    double lo, hi, start, end;
  } cases[] = {{"start after end", 256, 0, 255, 200, 100},
               {"start = end", 256, 0, 255, 100, 100},
               {"beyond the table", 256, 0, 255, 300, 400},
               {"before the table", 256, 0, 255, -400, -300},
               {"hi = lo", 256, 10, 10, 0, 255},
               {"hi < lo", 256, 255, 0, 0, 255},
               {"one entry", 1, 0, 255, 0, 255},
               {"not a number", 256, 0, 255, std::nan(""), std::nan("")}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.what);
    CMMlutCorrection corr;
    // A lightening curve, so the zeros below come from the refusal and not from a neutral mapping.
    corr.SetCoefficient(-30);
    // Prefilled with 77: on failure the buffer must be overwritten with black, not left as it was.
    std::vector<uint16_t> t(size_t(c.n), 77);
    EXPECT_FALSE(corr.BuildCurve(c.n, 255, c.lo, c.hi, c.start, c.end, t.data()));
    for (uint16_t v : t) ASSERT_EQ(v, 0);
  }
  CMMlutCorrection corr;
  EXPECT_FALSE(corr.BuildCurve(256, 255, 0, 255, 0, 255, nullptr));
  std::vector<std::pair<int32_t, int32_t>> points;
  ASSERT_TRUE(corr.BuildCurvePoints(256, 255, 0, 255, 0, 255, &points));
  ASSERT_EQ(points.size(), 256u);
  // The second coordinate counts down from the maximum: the neutral curve has value 10 at entry
  // 10, so the point is (10, 255 - 10).
  EXPECT_EQ(points[10], std::make_pair(10, 245));
  EXPECT_FALSE(corr.BuildCurvePoints(256, 255, 0, 255, 0, 255, nullptr));
}

TEST(CMMlutCorrection, ModesCopiesAndCustomTables) {
  CMMlutCorrection c;
  EXPECT_EQ(c.GetMode(), CMMlutCorrection::ModeNone);
  c.SetInverse(true);
  EXPECT_EQ(c.GetMode(), CMMlutCorrection::ModeNone) << "only inverting";
  // Each setter is tried alone on a fresh object, so every one of them must switch the mode by
  // itself.
  for (auto set : std::vector<std::function<void(CMMlutCorrection &)>>{
           [](CMMlutCorrection &x) { x.SetSteps(5); },
           [](CMMlutCorrection &x) { x.SetClipWrap(1); },
           [](CMMlutCorrection &x) { x.SetCenter(9); },
           [](CMMlutCorrection &x) { x.SetCoefficient(-1); }}) {
    CMMlutCorrection x;
    set(x);
    EXPECT_EQ(x.GetMode(), CMMlutCorrection::ModeCurve);
  }
  // Setters hold a value to its range instead of refusing it: centre at most 255, coefficient at
  // least -100.
  c.SetCenter(300);
  EXPECT_EQ(c.GetCenter(), 255);
  c.SetCoefficient(-1000);
  EXPECT_EQ(c.GetCoefficient(), -100);
  c.SetName("Soft");
  CMMlutCorrection *copy = c.Clone();
  ASSERT_NE(copy, nullptr);
  EXPECT_TRUE(copy->Equals(&c));
  EXPECT_FALSE(copy->Equals(nullptr));
  EXPECT_FALSE(c.CopyFrom(nullptr));
  // Users of the object can tell from this counter that it changed. The test asks only that it
  // grows, not by how much.
  const uint32_t before = copy->GetChangeCount();
  copy->Reset();
  EXPECT_GT(copy->GetChangeCount(), before);
  EXPECT_TRUE(copy->GetInverse()) << "Reset keeps the inverse flag";
  EXPECT_EQ(copy->GetName(), "");
  // Clone hands its caller a reference, which is given back here.
  copy->Release();

  // Custom table: the data's depth from its largest entry, 256 entries.
  struct Case {
    std::vector<uint16_t> data;
    std::vector<std::pair<int, int>> entries;
  } cases[] = {
      {{0, 4096}, {{0, 0}, {63, 0}, {64, 255}, {255, 255}}},
      {{0, 100, 256}, {{0, 0}, {43, 100}, {255, 255}}},
      {{7}, {{0, 7}, {255, 7}}},
  };
  for (const Case &k : cases) {
    CMMlutCorrection x;
    ASSERT_TRUE(x.SetCustomLut(int(k.data.size()), k.data.data()));
    EXPECT_EQ(x.GetMode(), CMMlutCorrection::ModeCustom);
    ASSERT_EQ(x.GetCustomLut()->GetLength(), 256);
    for (auto [i, v] : k.entries) EXPECT_EQ(x.GetCustomLut()->At(i), uint32_t(v)) << i;
    CMMlutCorrection y;
    ASSERT_TRUE(y.CopyFrom(&x));
    // The copy has its own table, so neither object depends on the other's lifetime.
    EXPECT_NE(y.GetCustomLut(), x.GetCustomLut());
    EXPECT_FALSE(y.Equals(&x)) << "custom tables are never equal";
  }
  CMMlutCorrection x;
  const uint16_t one = 5;
  EXPECT_FALSE(x.SetCustomLut(0, &one));
  EXPECT_FALSE(x.SetCustomLut(-3, &one));
  EXPECT_FALSE(x.SetCustomLut(1, nullptr));
  // A refused table leaves the object without one.
  EXPECT_EQ(x.GetCustomLut(), nullptr);
}

using LutCorrectionConfigs = viewerenv::SettingsTest;

const char kConfigs[] = "Software\\KORVENT\\Qyvu\\LutCorrectionConfigs";

TEST_F(LutCorrectionConfigs, ReadOnceWithANeutralEntryFirst) {
  const std::string soft = std::string(kConfigs) + "\\Soft";
  // The store keeps the coefficient moved up by 100, so 70 is read as 70 - 100 = -30.
  user->SetDWORD(soft.c_str(), "Gamma", 1);
  user->SetDWORD(soft.c_str(), "GammaCoef", 70);
  user->SetDWORD(soft.c_str(), "GammaCenter", 128);
  user->SetDWORD(soft.c_str(), "ClipWrap", 2);
  user->SetDWORD(soft.c_str(), "Steps", 20);
  const std::string odd = std::string(kConfigs) + "\\Odd";
  // Must be taken as a huge unsigned number and held at +100. Read as a signed -1 it would end at
  // the other limit, -100.
  user->SetDWORD(odd.c_str(), "GammaCoef", 0xFFFFFFFF);
  user->SetDWORD(odd.c_str(), "GammaCenter", 100000);
  user->SetDWORD(odd.c_str(), "ClipWrap", 9);
  user->SetDWORD(odd.c_str(), "Steps", 500);
  // Neither this key two levels down nor the plain value on the parent key may turn into a list
  // entry.
  user->SetDWORD((odd + "\\Deeper").c_str(), "GammaCoef", 1);
  user->SetDWORD(kConfigs, "ShowHistogram", 1);

  CMMlutCorrectionList list;
  MMgetLutCorrectionConfigs(list);
  EXPECT_TRUE(list.IsFilled());
  ASSERT_EQ(list.GetCount(), 3) << "neutral, then the direct sub-keys only";
  EXPECT_EQ(list.GetAt(0)->GetName(), "None");
  EXPECT_EQ(list.GetAt(0)->GetMode(), CMMlutCorrection::ModeNone);
  const CMMlutCorrection *s = nullptr, *o = nullptr;
  // Sorts the two entries by name, so the test does not depend on the order in which the store
  // lists its keys.
  for (int i = 1; i < 3; ++i) (list.GetAt(i)->GetName() == "Soft" ? s : o) = list.GetAt(i);
  ASSERT_NE(s, nullptr);
  ASSERT_NE(o, nullptr);
  EXPECT_EQ(s->GetCoefficient(), -30);
  EXPECT_EQ(s->GetCenter(), 128);
  EXPECT_TRUE(s->IsCenterOn());
  EXPECT_EQ(s->GetClipWrap(), 2);
  EXPECT_EQ(s->GetSteps(), 20);
  EXPECT_EQ(s->GetStoredMode(), CMMlutCorrection::ModeCurve);
  // Values out of range are held to theirs.
  EXPECT_EQ(o->GetCoefficient(), 100);
  EXPECT_EQ(o->GetCenter(), 255);
  // Unlike the coefficient and the centre, an invalid clip mode or step count goes back to 0, not
  // to the nearest limit.
  EXPECT_EQ(o->GetClipWrap(), 0);
  EXPECT_EQ(o->GetSteps(), 0);

  // Read once: later changes are not seen; the copies hold their own references.
  user->Delete(kConfigs, nullptr);
  CMMlutCorrectionList again;
  MMgetLutCorrectionConfigs(again);
  EXPECT_EQ(again.GetCount(), 3);
  EXPECT_EQ(again.GetAt(1), list.GetAt(1));
  // Drops the shared list. The names are compared afterwards, when only the two local lists still
  // keep the entries alive.
  MMfreeLutCorrectionConfigs();
  EXPECT_EQ(list.GetAt(1)->GetName(), again.GetAt(1)->GetName());
}

TEST_F(LutCorrectionConfigs, WithoutTheKeyOnlyTheNeutralEntry) {
  CMMlutCorrectionList list;
  MMgetLutCorrectionConfigs(list);
  // A missing key is not an error: callers can rely on entry 0 being there.
  ASSERT_EQ(list.GetCount(), 1);
  EXPECT_EQ(list.GetAt(0)->GetMode(), CMMlutCorrection::ModeNone);
}

}  // namespace
