// The banded render kernels against their single-thread runs: random
// sources of every type, offsets, geometries and destinations (contiguous
// and views with rows apart) with 1, 2, 3 and 8 threads give identical bytes.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "gp/GPfastRender.h"
#include "gp/GPresizeLut.h"
#include "fast_util.h"
#include "lut_util.h"

namespace {

using namespace gpl;
using namespace gpfast;

// The banded runs at the processor's own level against the single-thread run.
const PathOptions kDefaultLevel = {false, true, {1, 2, 3, 8}};

TEST(GPfastRender, IntegerBilinearBandsEqualTheSingleThreadRun) {
  std::mt19937 rng(16);
  struct Case {
    const char* what;
    int sw, sh, dw, dh;
    bool plain;  // the operator without a record over the whole source
    Record rec;
  };
  // Destinations of at least 64K pixels, so every case is split.
  const Case cases[] = {
      {"whole source enlarged", 97, 61, 320, 250, false, Record::corners(1024, 0, 0, 96, 60)},
      {"rectangle, negative offset", 90, 80, 300, 260, false, Record::corners(-700, 7, 5, 61, 44)},
      {"window of the zoomed image", 120, 100, 330, 210, false,
       Record::sized(40000, 115, 235, 860, 720)},
      {"one row per band at most", 64, 3, 70000, 3, false, Record::corners(3, 0, 0, 63, 2)},
      {"operator without offset", 77, 59, 300, 270, true, Record{}},
  };
  for (const Case& c : cases)
    for (int lt : kLutTypes)
      for (int stype : kSrcTypes) {
        OwnedArray src(randomArray(stype, c.sw, c.sh, rng));
        // The operator without offset needs a table covering the source.
        OwnedArray lut(makeLut(lt, lt == GP_C && !c.plain ? 4096 : 70000));
        OwnedArray rec(c.rec.array());
        // Both destination types and both layouts, spread over the sources.
        const int dt = (stype == GP_s || stype == GP_c) ? GP_C : GP_L;
        const bool inView = stype == GP_S || stype == GP_c;
        const std::string what = comboLabel(c.what, lt, stype, dt, inView);
        auto node = [&] {
          return c.plain ? GPmakeReSizeLutBLINode(lut, src)
                         : GPmakeReSizeLutOffsetBLINode(lut, src, rec);
        };
        expectSameOnEveryPath(dt, c.dw, c.dh, inView, node, what, kDefaultLevel);
      }
}

TEST(GPfastRender, OffsetLookupBandsEqualTheSingleThreadRun) {
  std::mt19937 rng(17);
  const int tableTypes[3] = {GP_L, GP_S, GP_C};
  struct Case {
    int w, h;
    int32_t offset;
  };
  // One contiguous run, and rows apart (a view) walked run by run; a
  // wrapping offset included.
  const Case cases[] = {{1024, 1024, 1024}, {1031, 1019, -300}, {1024, 1025, 2147483647}};
  int n = 0;
  for (int stype : kSrcTypes)
    for (int tt : tableTypes) {
      // Each source and table type once; geometry, destination type and
      // layouts spread over them.
      const Case& c = cases[n % 3];
        OwnedArray src(randomArray(stype, c.w, c.h, rng));
        OwnedArray lut(randomArray(tt, 5000, 1, rng));
        const int dt = tableTypes[(n / 3 + n) % 3];
        const bool inView = (n++ % 2) == 1;
        OwnedArray parent, part;
        if (inView) {
          // Source rows apart too, so the runs are found by stepping.
          parent.reset(randomArray(stype, c.w + 5, c.h + 1, rng));
          part.reset(view(parent, 2, 1, c.w, c.h));
        }
        GParray* in = part ? part.get() : src.get();
        const std::string what = "src " + std::to_string(stype) + " table " +
                                 std::to_string(tt) + " dst " + std::to_string(dt) +
                                 (inView ? " view" : "");
        auto node = [&] { return GPmakeLookupTableOffsetNode(in, lut, c.offset); };
        expectSameOnEveryPath(dt, c.w, c.h, inView, node, what, kDefaultLevel);
      }
}

TEST(GPfastRender, ThreadSettingAndScalarSwitch) {
  RenderSettings restore;
  GPrenderSetThreads(3);
  EXPECT_EQ(GPrenderThreads(), 3);
  GPrenderSetThreads(-4);
  EXPECT_GE(GPrenderThreads(), 1);
  GPrenderSetScalar(true);
  EXPECT_TRUE(GPrenderScalar());
  // Bands cover every row once, whatever the split; small work is one band.
  for (bool scalar : {true, false})
    for (int64_t pixels : {int64_t(100), int64_t(1) << 20}) {
      GPrenderSetScalar(scalar);
      GPrenderSetThreads(8);
      std::vector<int> seen(37, 0);
      auto f = [&](int64_t a, int64_t b) {
        for (int64_t r = a; r < b; ++r) ++seen[size_t(r)];
        return 0;
      };
      EXPECT_EQ(GPrenderBandsOf(37, pixels, f), 0);
      for (int v : seen) EXPECT_EQ(v, 1);
    }
  // The first failing band's status in row order is returned: the band
  // holding row 5 fails, and so do the bands after it.
  GPrenderSetScalar(false);
  for (int threads : {2, 4, 16}) {
    GPrenderSetThreads(threads);
    auto fail = [](int64_t a, int64_t b) { return a <= 5 && 5 < b ? -5 : (a > 5 ? -9 : 0); };
    EXPECT_EQ(GPrenderBandsOf(40, int64_t(1) << 20, fail), -5) << threads;
  }
}

}  // namespace
