// Statistics inside closed shapes: the region mask and its statuses, the
// numbers against a double-precision reference over the same mask, engine
// failures at every step, and the label's lines.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "base/BAappConfig.h"
#include "gp/GPobject.h"
#include "graphics/GRpoly.h"
#include "graphics/GRrect.h"
#include "interact_fixture.h"
#include "platform/mfc/afxgdi.h"
#include "viewer/interact/MMmeasure.h"
#include "viewer/interact/MMregionStats.h"

namespace {

// Builds engine images with known elements, computes statistics inside shapes on them, and
// compares the results with hand-worked numbers or with a slow reference that asks GDI about the
// pixels one by one. Engine objects are held by owning pointers, and counting the nodes of the
// engine's name tree shows whether a call left one behind. The engine operations can be replaced
// by a table that fails at a chosen call; TearDown withdraws that table and expects an empty tree.
// The label tests skip the pixels and hand values straight to the formatter, after setting the
// line orders it reads from the application's shared cache.
int countRegistered(GPnameNode *node) {
  return node ? 1 + countRegistered(node->left) + countRegistered(node->right) : 0;
}
int registered() { return countRegistered(GPnameTree); }

// Lets unique_ptr release engine objects through GPfreeObject instead of delete. Such objects must
// be gone before TearDown looks at the name tree, so keep them local to a test.
struct GPfree {
  void operator()(GPobject *o) const {
    if (o) GPfreeObject(o);
  }
};
using Owned = std::unique_ptr<GPobject, GPfree>;

// An engine image of w x h x frames elements of that type, value(i) at
// element i (frame after frame).
Owned makeImage(int w, int h, int frames, char type, const std::function<double(int64_t)> &value) {
  Owned o(GPnewObject(GP_KIND_IMAGE, "StatsImage"));
  // EXPECT and not ASSERT, because ASSERT returns without a value and can't be used in a function
  // that returns one.
  EXPECT_EQ(GPallocObject(o.get(), w, h, 0, frames, type, 0.0), 0);
  const int64_t n = int64_t(w) * h;
  for (int f = 0; f < frames; ++f) {
    // The engine numbers frames from 1, the loop from 0.
    void *d = GPgetFrameData(o.get(), f + 1);
    for (int64_t i = 0; i < n; ++i) {
      // The index runs on across frames: in a 6 x 4 image, the first element of the second frame
      // is value(24).
      const double v = value(f * n + i);
      switch (type) {
        case 'C':
          static_cast<uint8_t *>(d)[i] = uint8_t(v);
          break;
        case 's':
          static_cast<int16_t *>(d)[i] = int16_t(v);
          break;
        case 'S':
          static_cast<uint16_t *>(d)[i] = uint16_t(v);
          break;
        case 'f':
          static_cast<float *>(d)[i] = float(v);
          break;
        case 'L':
          static_cast<uint32_t *>(d)[i] = uint32_t(v);
          break;
        default:
          // Any letter without a case is written as 8-byte doubles, so a new narrower type needs
          // its own case, or the loop would run past the frame's data.
          static_cast<double *>(d)[i] = v;
          break;
      }
    }
  }
  return o;
}

// Reads back what makeImage wrote, for the scalar types. 'L' has no case here, so the reference
// must not be given a colour image.
double elementAt(GPobject *image, int frame, int64_t i) {
  const void *d = GPgetFrameData(image, frame + 1);
  switch (GPgetElementType(image)) {
    case 'C':
      return static_cast<const uint8_t *>(d)[i];
    case 's':
      return static_cast<const int16_t *>(d)[i];
    case 'S':
      return static_cast<const uint16_t *>(d)[i];
    case 'f':
      return static_cast<const float *>(d)[i];
    default:
      return static_cast<const double *>(d)[i];
  }
}

// The reference: the shape's own region tested pixel by pixel, two passes
// in long double.
MMregionStatistics reference(CGRcore *shape, GPobject *image, double a, double b) {
  // Statistics are taken on the raw elements of all frames together and rescaled only at the end.
  // With raw values 10, 10, 20, 20, a = 2.5 and b = -1024, the mean 15 becomes -986.5 and the sum
  // 60 becomes 150 - 4 * 1024 = -3946.
  CRgn region;
  BOOL hasArea = FALSE;
  EXPECT_TRUE(shape->GetRegion(region, hasArea));
  const int w = GPgetWidth(image), h = GPgetHeight(image), frames = GPgetFrameCount(image);
  std::vector<double> values;
  for (int f = 0; f < frames; ++f)
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x)
        if (PtInRegion(region, x, y)) values.push_back(elementAt(image, f, int64_t(y) * w + x));
  MMregionStatistics s;
  // No pixel inside: return the default result before values[0] is read and the mean is divided by
  // zero.
  if (values.empty()) return s;
  long double sum = 0;
  double lo = values[0], hi = values[0];
  for (double v : values) {
    sum += v;
    lo = std::min(lo, v);
    hi = std::max(hi, v);
  }
  const long double mean = sum / values.size();
  long double squares = 0;
  for (double v : values) squares += (v - mean) * (v - mean);
  s.count = uint32_t(values.size());
  // A negative slope swaps the extremes. With a = -0.75 and b = 100, raw 0 and 255 become 100 and
  // -91.25, so the minimum comes from the raw maximum.
  s.minimum = std::min(lo * a + b, hi * a + b);
  s.maximum = std::max(lo * a + b, hi * a + b);
  s.mean = double(mean) * a + b;
  s.sum = double(sum) * a + b * values.size();
  // The offset doesn't change the spread and the slope counts by its size alone. Dividing by n - 1
  // needs two values, hence 0 for a single pixel.
  s.standardDeviation =
      values.size() > 1 ? std::fabs(a) * std::sqrt(double(squares / (values.size() - 1))) : 0;
  return s;
}

// The tolerance is relative for large values and absolute for small ones: 1e-3 for a wanted 1e6,
// but 1e-9 for anything of size 1 or less. A NaN result fails, since its comparison is false.
void expectClose(double got, double want, const char *what) {
  EXPECT_LE(std::fabs(got - want), 1e-9 * std::max(1.0, std::fabs(want)))
      << what << ": " << got << " vs " << want;
}

// The corners are stored as given, without sorting, so a caller can pass them reversed to test
// that case.
std::unique_ptr<CGRcore> rectangle(double x0, double y0, double x1, double y1, bool ellipse) {
  std::unique_ptr<CGRcoreRect> r(ellipse ? new CGRcoreEllipse : new CGRcoreRect);
  r->m_points[0] = {x0, y0};
  r->m_points[1] = {x1, y1};
  return r;
}

std::unique_ptr<CGRcore> polygon(const std::vector<GRpoint> &points, bool freeHand) {
  std::unique_ptr<CGRcorePoly> p(freeHand ? new CGRcoreFreeHand : new CGRcorePoly);
  p->m_points = points;
  // The points must be in place before the shape is marked complete.
  p->MarkComplete();
  return p;
}

// A wobbly closed curve around (cx, cy), as a hand would draw it.
std::vector<GRpoint> freeHandPoints(double cx, double cy, double radius) {
  std::vector<GRpoint> points;
  constexpr int kSteps = 90;
  for (int i = 0; i < kSteps; ++i) {
    const double t = 2 * M_PI * i / kSteps;
    // The radius swings by a fifth five times around: 15 varies between 12 and 18. The first point
    // is not repeated at the end, so closing the curve is left to the shape.
    const double r = radius * (1 + 0.2 * std::sin(5 * t));
    points.push_back({cx + r * std::cos(t), cy + r * std::sin(t)});
  }
  return points;
}

class RegionStats : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(resources.loaded()); }
  // Runs after the test body's locals are destroyed, so any object still in the tree has lost its
  // owner. The engine table is a global setting and must be withdrawn here, even when an ASSERT
  // ended the test early.
  void TearDown() override {
    MMsetRegionEngine(nullptr);
    EXPECT_EQ(GPnameTree, nullptr) << "engine objects left registered";
  }
  viewertest::ViewerResources resources;
};

TEST_F(RegionStats, MaskStatuses) {
  CRgn square;
  // GDI leaves out the right and bottom edges: columns 2 to 4 and rows 1 to 3, nine pixels.
  square.CreateRectRgn(2, 1, 5, 4);
  const HRGN regions[1] = {square};
  const HRGN missing[1] = {nullptr};
  struct Case {
    const char *name;
    int kind;
    uint32_t setFlags, clearFlags;
    bool built;
    const HRGN *regions;
    int w, h;
    int32_t status;
  };
  // Each failing row differs from the last, good row in one respect, so its status can be blamed
  // on that alone.
  const Case cases[] = {
      {"no regions", GP_KIND_ROI, 0, 0, false, nullptr, 8, 6, kMMroiBadArgument},
      {"not a region", GP_KIND_IMAGE, 0, 0, false, regions, 8, 6, kMMroiNotRoi},
      {"locked", GP_KIND_ROI, kMMroiLockedFlag, 0, false, regions, 8, 6, kMMroiLocked},
      {"not new", GP_KIND_ROI, 0, GP_UNALLOCATED, false, regions, 8, 6, kMMroiBadArgument},
      {"built", GP_KIND_ROI, 0, 0, true, regions, 8, 6, kMMroiBuilt},
      {"no width", GP_KIND_ROI, 0, 0, false, regions, 0, 6, kMMroiBadArgument},
      {"negative height", GP_KIND_ROI, 0, 0, false, regions, 8, -1, kMMroiBadArgument},
      {"null region", GP_KIND_ROI, 0, 0, false, missing, 8, 6, kMMroiBadArgument},
      {"width 5 (stride 8)", GP_KIND_ROI, 0, 0, false, regions, 5, 6, 0},
      {"good", GP_KIND_ROI, 0, 0, false, regions, 8, 6, 0},
  };
  // Tested apart from the table, because the loop passes a real object for every row.
  EXPECT_EQ(MMbuildRoiFromRegions(regions, 1, 8, 6, nullptr), kMMroiBadArgument);
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    Owned roi(GPnewObject(c.kind, "Roi"));
    // Clearing GP_UNALLOCATED makes a fresh object look as if it had been allocated already.
    roi->flags = (roi->flags | c.setFlags) & ~c.clearFlags;
    GParray stand;
    // Points the object at an array on the stack, just to look built. It must be detached again
    // before the owner frees the object, which is why the pointer is cleared below, ahead of the
    // continue.
    if (c.built) roi->array = &stand;
    const int before = registered();
    EXPECT_EQ(MMbuildRoiFromRegions(c.regions, 1, c.w, c.h, roi.get()), c.status);
    // Holds for failures and successes alike: the call may leave no helper object registered.
    EXPECT_EQ(registered(), before);
    if (c.built) roi->array = nullptr;
    if (c.status != 0) continue;
    // The region's pixels, through an all-ones image.
    Owned ones = makeImage(c.w, c.h, 1, 'C', [](int64_t) { return 1; });
    Owned pixels(GPgetRoiPixels(ones.get(), roi.get()));
    ASSERT_NE(pixels, nullptr);
    Owned moments(GPnewObject(GP_KIND_VECTOR, "M"));
    GPallocObject(moments.get(), 2, 0, 0, 1, 'd', 0);
    ASSERT_EQ(GPmoments(pixels.get(), moments.get()), 0);
    // The square starts at column 2 and ends before 5, so both good widths, 5 and 8, give 3
    // columns and 9 pixels. Over an all-ones image the first moment must equal that count.
    const int columns = std::min(c.w, 5) - 2;
    EXPECT_EQ(static_cast<double *>(GPgetData(moments.get()))[0], columns * 3);
    pixels.reset();
  }
}

// One region per frame: each frame of the mask holds its own.
TEST_F(RegionStats, MaskFramePerRegion) {
  CRgn square, ellipse;
  square.CreateRectRgn(1, 1, 4, 4);
  ellipse.CreateEllipticRgn(2, 0, 9, 6);
  // The array borrows the handles; the two CRgn objects own them and must outlive its use.
  const HRGN regions[2] = {square, ellipse};
  Owned roi(GPnewObject(GP_KIND_ROI, "Roi"));
  ASSERT_EQ(MMbuildRoiFromRegions(regions, 2, 10, 7, roi.get()), 0);
  Owned ones = makeImage(10, 7, 2, 'C', [](int64_t) { return 1; });
  int inside[2] = {0, 0};
  for (int f = 0; f < 2; ++f)
    for (int y = 0; y < 7; ++y)
      for (int x = 0; x < 10; ++x) inside[f] += PtInRegion(regions[f], x, y) ? 1 : 0;
  for (int f = 1; f <= 2; ++f) {
    // Image and mask must select the same frame, so that frame f is read through region f. Regions
    // that were merged or stored in the wrong order would give other counts.
    GPsetSelection(ones.get(), f, f);
    GPsetSelection(roi.get(), f, f);
    Owned pixels(GPgetRoiPixels(ones.get(), roi.get()));
    ASSERT_NE(pixels, nullptr);
    Owned moments(GPnewObject(GP_KIND_VECTOR, "M"));
    GPallocObject(moments.get(), 2, 0, 0, 1, 'd', 0);
    ASSERT_EQ(GPmoments(pixels.get(), moments.get()), 0);
    EXPECT_EQ(static_cast<double *>(GPgetData(moments.get()))[0], inside[f - 1]) << f;
  }
  // Checks the yardstick itself: the 3 x 3 square must count 9, so the comparisons above can't
  // pass on zeros.
  EXPECT_EQ(inside[0], 9);
}

// Four pixels 10, 10, 20, 20: minimum 10, maximum 20, mean 15, deviation
// 5.774 (sample form).
TEST_F(RegionStats, FourPixels) {
  // Inside a 6 x 4 image: 10 10 over 20 20 at (2, 1).
  Owned image = makeImage(6, 4, 1, 's', [](int64_t i) {
    const int64_t x = i % 6, y = i / 6;
    // The surroundings hold 1000, so a single pixel wrongly taken in would upset the maximum, mean
    // and sum at once.
    return x >= 2 && x < 4 && y >= 1 && y < 3 ? (y == 1 ? 10 : 20) : 1000;
  });
  auto shape = rectangle(2, 1, 4, 3, false);
  MMregionStatistics s;
  ASSERT_EQ(MMcomputeRegionStatistics(shape.get(), image.get(), 1, 0, &s), 1);
  EXPECT_EQ(s.count, 4u);
  EXPECT_EQ(s.minimum, 10);
  EXPECT_EQ(s.maximum, 20);
  EXPECT_EQ(s.mean, 15);
  EXPECT_EQ(s.sum, 60);
  // Four deviations of 5 give squares of 100; 100 / 3 = 33.33, whose root is 5.7735. Dividing by 4
  // would give 5.
  EXPECT_NEAR(s.standardDeviation, 5.7735, 1e-4);
}

// A region two pixels wide on an image two pixels wide: a run on every row,
// as many runs as half the mask's pixels, and still statistics.
TEST_F(RegionStats, TwoPixelsWide) {
  Owned image = makeImage(2, 5, 1, 's', [](int64_t i) { return double(i); });
  auto shape = rectangle(0, 0, 2, 5, false);
  MMregionStatistics s;
  ASSERT_EQ(MMcomputeRegionStatistics(shape.get(), image.get(), 1, 0, &s), 1);
  EXPECT_EQ(s.count, 10u);
  EXPECT_EQ(s.minimum, 0);
  EXPECT_EQ(s.maximum, 9);
  EXPECT_EQ(s.mean, 4.5);
  // The values 0 to 9 have squared deviations from 4.5 that add up to 82.5, divided here by 10 -
  // 1.
  EXPECT_NEAR(s.standardDeviation, std::sqrt(82.5 / 9), 1e-12);
}

TEST_F(RegionStats, ShapesAndTypesAgainstTheReference) {
  constexpr int kW = 61, kH = 47;
  // A fixed seed repeats the same pixels on each run, so a failure can be reproduced.
  std::mt19937 random(7);
  struct Type {
    char letter;
    double lo, hi;
  };
  const Type types[] = {{'C', 0, 255}, {'s', -2000, 3000}, {'f', -1000, 1000}};
  // Identity, a fractional slope with an offset, and a negative slope that swaps minimum and
  // maximum.
  const double rescales[][2] = {{1, 0}, {2.5, -1024}, {-0.75, 100}};
  std::vector<std::pair<const char *, std::unique_ptr<CGRcore>>> shapes;
  shapes.emplace_back("rectangle", rectangle(3.4, 5.6, 40.2, 30.7, false));
  // Corners given from bottom right to top left, with fractions.
  shapes.emplace_back("ellipse", rectangle(50.5, 40, 10.1, 2.3, true));
  shapes.emplace_back("polygon", polygon({{5, 5}, {55, 8}, {30, 44}, {20, 20}, {3, 40}}, false));
  shapes.emplace_back("free hand", polygon(freeHandPoints(30, 23, 15), true));
  // One pixel per frame: the deviation is 0 with one frame, but is computed from three values with
  // three frames.
  shapes.emplace_back("one pixel", rectangle(7, 7, 8, 8, false));
  for (const Type &t : types)
    for (int frames : {1, 3}) {
      std::uniform_real_distribution<double> pick(t.lo, t.hi);
      Owned image = makeImage(kW, kH, frames, t.letter, [&](int64_t) {
        const double v = pick(random);
        // Integer types are rounded here because makeImage's casts would truncate. Floats keep
        // their fractions.
        return t.letter == 'f' ? v : std::round(v);
      });
      for (auto &[name, shape] : shapes)
        for (const auto &r : rescales) {
          SCOPED_TRACE(std::string(name) + " type " + t.letter + " frames " +
                       std::to_string(frames) + " slope " + std::to_string(r[0]));
          const MMregionStatistics want = reference(shape.get(), image.get(), r[0], r[1]);
          MMregionStatistics got;
          // 1 means that statistics were produced. With ASSERT the test stops here instead of
          // comparing an unfilled result.
          ASSERT_EQ(MMcomputeRegionStatistics(shape.get(), image.get(), r[0], r[1], &got), 1);
          EXPECT_EQ(got.count, want.count);
          expectClose(got.minimum, want.minimum, "minimum");
          expectClose(got.maximum, want.maximum, "maximum");
          expectClose(got.mean, want.mean, "mean");
          expectClose(got.sum, want.sum, "sum");
          expectClose(got.standardDeviation, want.standardDeviation, "deviation");
        }
    }
}

TEST_F(RegionStats, NoPixelsNoColourNoStatistics) {
  Owned image = makeImage(20, 20, 1, 'S', [](int64_t i) { return double(i); });
  MMregionStatistics s;
  // A marker: a call that returns 0 must leave the caller's structure untouched, which the loop
  // checks for each shape.
  s.mean = 42;
  // Empty, open and outside the image.
  auto flat = rectangle(5, 5, 5, 12, false);
  auto open = polygon({{1, 1}, {10, 1}, {10, 10}}, false);
  // Opened after polygon() has marked it complete. Closed, the same three points would enclose a
  // triangle full of pixels, so the flag alone is what rules the shape out.
  static_cast<CGRcorePoly *>(open.get())->m_open = 1;
  auto outside = rectangle(30, 30, 40, 40, false);
  for (CGRcore *shape : {flat.get(), open.get(), outside.get()}) {
    EXPECT_EQ(MMcomputeRegionStatistics(shape, image.get(), 1, 0, &s), 0);
    EXPECT_EQ(s.mean, 42);
  }
  // The shape lies well inside this image, so the colour element type is the one reason left for
  // getting no statistics.
  Owned colour = makeImage(20, 20, 1, 'L', [](int64_t) { return 0x102030; });
  auto inside = rectangle(2, 2, 6, 6, false);
  EXPECT_EQ(MMcomputeRegionStatistics(inside.get(), colour.get(), 1, 0, &s), 0);
}

// Every engine operation fails once in turn: no result, nothing left
// registered, the image's frame selection as it was.
MMregionEngine gFailing;
// Kept at namespace scope because the table holds plain function pointers, and a lambda that
// captured them could not convert to one.
int gCalls = 0, gFailAt = 0;
// Counts first, then compares, so calls are numbered from 1. Equality makes exactly one call fail
// and lets later ones through, which also exercises clean-up code that goes on using the engine.
bool failNow() { return ++gCalls == gFailAt; }

TEST_F(RegionStats, EngineFailuresLeaveNothingBehind) {
  // A failing entry returns before it reaches the engine, so it creates nothing itself; whatever
  // remains registered was left by the code under test. Operations that return an object fail with
  // null, the others with a status code.
  gFailing = MMregionEngine{
      [](int kind, const char *base) -> GPobject * {
        return failNow() ? nullptr : GPnewObject(kind, base);
      },
      [](GPobject *o, int a, int b, int c, int f, int t, double v) {
        return failNow() ? int(GP_ST_NOMEM) : GPallocObject(o, a, b, c, f, t, v);
      },
      [](GPobject *image, GPobject *roi) -> GPobject * {
        return failNow() ? nullptr : GPgetRoiPixels(image, roi);
      },
      [](GPobject *s, GPobject *d) { return failNow() ? int(GP_E_NOMEM) : GPmoments(s, d); },
      [](GPobject *s, GPobject *m, GPobject *lo, GPobject *hi, GPobject *r) {
        return failNow() ? int(GP_E_NOMEM) : GPextrema(s, m, lo, hi, r);
      },
      [](GPobject *m, GPobject *r) { return failNow() ? int(GP_ST_NOMEM) : GProiFromMask(m, r); },
  };
  Owned image = makeImage(30, 20, 3, 's', [](int64_t i) { return double(i % 97); });
  // Selects the middle frame of three, so that code which moves the selection and doesn't put it
  // back is noticed.
  GPsetSelection(image.get(), 2, 2);
  auto shape = rectangle(4, 4, 20, 15, true);
  MMsetRegionEngine(&gFailing);
  const int before = registered();
  int steps = 0;
  // Moves the failure one call further each time. It ends when a run makes fewer calls than
  // gFailAt, meaning nothing failed: with 15 calls in a full run, gFailAt 16 is the pass that must
  // succeed, and steps is then 15.
  for (gFailAt = 1;; ++gFailAt) {
    // Restarted for each run; otherwise the count would carry over and the chosen call would be
    // passed unnoticed.
    gCalls = 0;
    MMregionStatistics s;
    const int32_t result = MMcomputeRegionStatistics(shape.get(), image.get(), 1, 0, &s);
    EXPECT_EQ(registered(), before) << "failing call " << gFailAt;
    EXPECT_EQ(image->selection[0], 2);
    EXPECT_EQ(image->selection[1], 2);
    EXPECT_EQ(image->selection[2], -1);
    if (gCalls < gFailAt) {
      EXPECT_EQ(result, 1);
      break;
    }
    EXPECT_EQ(result, 0) << "failing call " << gFailAt;
    ++steps;
  }
  // Vectors, region, mask, pixels, moments, three extrema runs...
  EXPECT_GE(steps, 15);
}

// --- the label's lines ------------------------------------------------------------------

constexpr const char *kOrderKeys[] = {"MEASURE.Min", "MEASURE.Max", "MEASURE.Average",
                                      "MEASURE.StandardDeviation", "MEASURE.Area"};

// Takes five orders in the sequence of kOrderKeys, or an empty vector. Entries are removed first,
// so that empty means no entry at all, which differs from an order of 0. The numbers are stored as
// pointer values, and the lines are reset last, once the new entries are in place.
void setOrders(const std::vector<int> &orders) {
  for (int i = 0; i < 5; ++i) {
    GetAppConfig()->intCache.RemoveKey(kOrderKeys[i]);
    if (!orders.empty())
      GetAppConfig()->intCache.SetAt(kOrderKeys[i],
                                     reinterpret_cast<void *>(intptr_t(orders[size_t(i)])));
  }
  MMresetStatisticsLines();
}

TEST_F(RegionStats, LabelLines) {
  MMstatisticsValues v;
  v.valid = true;
  v.stats.minimum = 10;
  v.stats.maximum = 20;
  v.stats.mean = 15;
  v.stats.standardDeviation = 5.7735026918962573;
  v.stats.count = 100;
  struct Case {
    std::vector<int> orders;  // Min, Max, Average, SD, Area; none: no entries
    int lutOption;
    bool calibrated, valid;
    std::string text;
  };
  // Lines are sorted by ascending order, and -1 hides one. In {2, 1, -1, 2, 0} Area comes first,
  // then Max, while Min and SD tie at 2 and keep their key sequence. When all five are -1, the
  // result is the same as with no entries.
  const Case cases[] = {
      {{}, 0, false, true, "Max: 20\nMean: 15.0\nArea: 100 px"},
      {{-1, -1, -1, -1, -1}, 0, false, true, "Max: 20\nMean: 15.0\nArea: 100 px"},
      {{2, 1, -1, 2, 0}, 0, false, true, "Area: 100 px\nMax: 20\nMin: 10\nSD: 5.8"},
      {{0, 0, 0, 0, 0},
       1,
       true,
       true,
       "Min: 10 (HU)\nMax: 20 (HU)\nMean: 15.0 (HU)\nSD: 5.8 (HU)\nArea: 25.0 mm\xC2\xB2"},
      {{}, 5, false, false, "Max: --- (SUVbw)\nMean: --- (SUVbw)\nArea: ---"},
      {{}, 7, false, true, "Max: 20\nMean: 15.0\nArea: 100 px"},
  };
  for (const Case &c : cases) {
    setOrders(c.orders);
    v.lutOption = c.lutOption;
    v.calibrated = c.calibrated;
    v.valid = c.valid;
    // Set for every case, yet used only when calibrated: 100 pixels * 0.25 = 25.0. The other valid
    // cases keep showing the count in px.
    v.pixelArea = 0.25;
    EXPECT_EQ(MMformatStatisticsText(v), c.text);
  }
  // The cache belongs to the application, not to the fixture, so the orders are cleared for the
  // tests that follow.
  setOrders({});
}

// A pixel value shows its own digits; only a zero loses its sign.
TEST(RegionStatsValues, ModalityValueText) {
  EXPECT_EQ(MMformatModalityValue(-0.0), "0");
  EXPECT_EQ(MMformatModalityValue(-1e-5), "-1e-05");
  EXPECT_EQ(MMformatModalityValue(-1024), "-1024");
  EXPECT_EQ(MMformatModalityValue(std::nan("")), kMMnoValue);
}

// One rule per quantity: every label of an image shows a quantity to the
// same decimals, whatever its magnitude (two means of one CT, -149.04 and
// -149.5, read -149.0 and -149.5, not -149 and -149.5).
TEST_F(RegionStats, OnePrecisionPerQuantity) {
  // Equal orders keep Min, Max, Mean, SD in sequence; Area is hidden, as it doesn't depend on the
  // rescale.
  setOrders({0, 0, 0, 0, -1});
  // Decimals follow from slope and intercept, not from the values. Whole numbers give none for the
  // extremes and one for mean and deviation; a half in either the slope or the intercept gives one
  // and two. The last row shows four for all of them.
  struct Case {
    double slope, intercept;
    double minimum, maximum, mean, deviation;
    const char *text;
  } cases[] = {
      {1, -1024, -1024, 3071, -149.04, 12.345, "Min: -1024\nMax: 3071\nMean: -149.0\nSD: 12.3"},
      {1, -1024, -150, -140, -149.5, 2, "Min: -150\nMax: -140\nMean: -149.5\nSD: 2.0"},
      {0.5, 0, 1.5, 2, 1.75, 0.25, "Min: 1.5\nMax: 2.0\nMean: 1.75\nSD: 0.25"},
      {1, -1024.5, -1.5, 2.5, 0.126, 1, "Min: -1.5\nMax: 2.5\nMean: 0.13\nSD: 1.00"},
      // A mean that rounds to zero reads as zero, without a sign.
      {1, -1024, -1, 0, -0.04, 0.2, "Min: -1\nMax: 0\nMean: 0.0\nSD: 0.2"},
      // A rescale off every decimal step (an SUV scale) takes the most.
      {0.000123456, 0, 0.1, 12345.6789, 3.14159265, 1,
       "Min: 0.1000\nMax: 12345.6789\n"
       "Mean: 3.1416\nSD: 1.0000"},
  };
  for (const Case &c : cases) {
    MMstatisticsValues v;
    v.valid = true;
    v.slope = c.slope;
    v.intercept = c.intercept;
    v.stats.minimum = c.minimum;
    v.stats.maximum = c.maximum;
    v.stats.mean = c.mean;
    v.stats.standardDeviation = c.deviation;
    EXPECT_EQ(MMformatStatisticsText(v), c.text) << "slope " << c.slope;
  }
  setOrders({});
}

TEST_F(RegionStats, LutOptionUnits) {
  const char *units[] = {"HU", "counts", "Bq/ml", "g/ml", "SUVbw", "SUVlbm"};
  for (int option = 1; option <= 6; ++option) {
    std::string unit;
    bool none = true;
    MMgetLutOptionUnit(option, unit, none);
    EXPECT_FALSE(none);
    EXPECT_EQ(unit, units[option - 1]);
  }
  // Options on both sides of the range 1 to 6. The flag starts out false here and true in the loop
  // above, so each pass shows that the function set it itself.
  for (int option : {0, 7, -1}) {
    std::string unit = "x";
    bool none = false;
    MMgetLutOptionUnit(option, unit, none);
    EXPECT_TRUE(none) << option;
  }
}

}  // namespace
