// The fast lookups against the scalar reference: the LUT resizers' last row
// step on random indices, lookupTableOffset and the nearest-neighbour LUT
// resizers on random sources of every type, with every vector level the
// machine has and 1, 2, 3 and 8 threads, give identical bytes (destinations
// in canary-filled parents, so a write outside the view shows).
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "gp/GPfastLut.h"
#include "gp/GPfastRender.h"
#include "gp/GPresizeLut.h"
#include "fast_util.h"
#include "lut_util.h"

namespace {

using namespace gpl;
using namespace gpfast;

int64_t typeMin(int type) {
  return type == GP_s ? -32768 : type == GP_c ? -128 : type == GP_l ? INT32_MIN : 0;
}
int64_t typeMax(int type) {
  return type == GP_s   ? 32767
         : type == GP_S ? 65535
         : type == GP_c ? 127
         : type == GP_C ? 255
         : type == GP_l ? INT32_MAX
                        : 4294967295LL;
}

// Random bytes, or (near) values around [lo, hi] held inside the type.
GParray* sampleArray(int type, int32_t w, int32_t h, std::mt19937& rng, bool near, int64_t lo,
                     int64_t hi) {
  if (!near) return randomArray(type, w, h, rng);
  GParray* a = make(type, {w, h});
  const int64_t n = a->ElementCount();
  lo = std::clamp(lo, typeMin(type), typeMax(type));
  hi = std::clamp(hi, lo, typeMax(type));
  std::uniform_int_distribution<int64_t> pick(lo, hi);
  for (int64_t i = 0; i < n; ++i) put(a, i, double(pick(rng)));
  return a;
}

// Calls too small to be split skip 2 and 3 threads.
const PathOptions kLookupPaths = {true, true, {1, 8}};

std::string name(int t) { return std::to_string(t); }

TEST(GPfastLookup, RowStepEqualsTheReferenceOnEveryLevel) {
  RenderSettings restore;
  std::mt19937 rng(31);
  const int64_t sizes[] = {1, 2, 3, 4, 5, 17, 4096, 70000};
  const int64_t lengths[] = {0, 1, 7, 8, 15, 16, 17, 31, 33, 100, 257};
  for (int lutWidth : {1, 4})
    for (int dstWidth : {1, 4})
      for (int64_t N : sizes) {
        std::vector<uint8_t> lut(size_t(N * lutWidth));
        for (uint8_t& b : lut) b = uint8_t(rng());
        for (int64_t n : lengths) {
          // Indices inside, at both ends, just outside and far outside.
          std::vector<int32_t> idx(static_cast<size_t>(n));
          for (int32_t& i : idx) {
            switch (rng() % 6) {
              case 0:
                i = int32_t(rng());
                break;
              case 1:
                i = rng() % 2 ? INT32_MIN : INT32_MAX;
                break;
              case 2:
                i = int32_t(N - 1) + int32_t(rng() % 5) - 2;
                break;
              case 3:
                i = int32_t(rng() % 5) - 2;
                break;
              default:
                i = int32_t(rng() % uint32_t(N));
                break;
            }
          }
          const size_t bytes = size_t(n * dstWidth);
          // The call's pixel count: this row, or many rows (a widened copy
          // of a 1-byte table may then pay).
          auto run = [&](int64_t pixels) {
            std::vector<uint8_t> out(bytes + 8, 0x5A);
            GPlutTable t;
            EXPECT_TRUE(GPlutTablePrepare(t, lut.data(), N, lutWidth, dstWidth, pixels));
            GPlutRow(t, idx.data(), n, out.data());
            return out;
          };
          GPrenderSetScalar(true);
          const std::vector<uint8_t> ref = run(n);
          GPrenderSetScalar(false);
          for (int isa = 0; isa <= GPrenderCpuIsa(); ++isa) {
            GPrenderSetIsaCap(isa);
            for (int64_t pixels : {n, int64_t(1) << 30})
              ASSERT_TRUE(run(pixels) == ref)
                  << "lut " << lutWidth << " dst " << dstWidth << " N " << N << " n " << n
                  << " level " << isa << " pixels " << pixels;
          }
        }
      }
}

TEST(GPfastLookup, OffsetLookupEqualsTheReference) {
  std::mt19937 rng(32);
  const int tableTypes[3] = {GP_L, GP_S, GP_C};
  const int32_t offsets[] = {1024, -300, 2147483647, INT32_MIN, 0, 40000, -65535};
  const int64_t tableSizes[] = {5000, 1, 3, 70000};
  struct Geometry {
    int w, h;
    bool inView;
  };
  // Small calls (the vector row step), calls that take a table of every
  // sample value, banded ones; rows apart in source and destination.
  const Geometry geos[] = {{7, 5, false},    {37, 5, true},   {523, 260, false}, {301, 229, true},
                           {517, 263, true}, {1, 700, false}, {2000, 1, true}};
  int n = 0;
  for (int stype : kSrcTypes)
    for (int tt : tableTypes)
      for (int dt : tableTypes) {
        const Geometry& g = geos[n % 7];
        const int32_t off = offsets[(n / 2) % 7];
        const int64_t N = tableSizes[(n / 3) % 4];
        const bool near = n % 5 != 0;
        ++n;
        OwnedArray lut(randomArray(tt, int32_t(N), 1, rng));
        OwnedArray parent, in;
        const int64_t lo = -int64_t(off) - 40, hi = -int64_t(off) + N + 40;
        if (g.inView) {
          parent.reset(sampleArray(stype, g.w + 5, g.h + 1, rng, near, lo, hi));
          in.reset(view(parent, 2, 1, g.w, g.h));
        } else {
          in.reset(sampleArray(stype, g.w, g.h, rng, near, lo, hi));
        }
        const std::string what = "src " + name(stype) + " table " + name(tt) + " N " +
                                 std::to_string(N) + " dst " + name(dt) + " offset " +
                                 std::to_string(off) + " " + std::to_string(g.w) + "x" +
                                 std::to_string(g.h) + (g.inView ? " view" : "");
        auto node = [&] { return GPmakeLookupTableOffsetNode(in, lut, off); };
        expectSameOnEveryPath(dt, g.w, g.h, g.inView, node, what, kLookupPaths);
      }
  // Every offset through the table of every sample value of 16- and 8-bit
  // sources, where the 32-bit sum wraps inside the table's runs.
  for (int stype : kSrcTypes)
    for (int32_t off : offsets) {
      OwnedArray lut(randomArray(GP_C, 5000, 1, rng));
      OwnedArray in(randomArray(stype, 520, 260, rng));
      auto node = [&] { return GPmakeLookupTableOffsetNode(in, lut, off); };
      expectSameOnEveryPath(GP_C, 520, 260, false, node,
                            "wide src " + name(stype) + " offset " + std::to_string(off), kLookupPaths);
    }
}

TEST(GPfastLookup, NearestNeighbourEqualsTheReference) {
  std::mt19937 rng(33);
  struct Case {
    const char* what;
    int sw, sh, dw, dh;
    bool plain;
    Record rec;
    bool srcView, dstView;
  };
  const Case cases[] = {
      {"enlarged", 97, 61, 320, 250, false, Record::corners(1024, 0, 0, 96, 60), false, true},
      {"window of the zoomed image", 120, 100, 333, 211, false,
       Record::sized(-700, 115, 235, 860, 720), true, false},
      {"shrunk", 300, 280, 130, 100, false, Record::corners(40000, 0, 0, 299, 279), false, true},
      {"wide and short", 700, 9, 1500, 50, false, Record::corners(2147483647, 3, 1, 650, 8), true,
       true},
      {"narrow and tall", 5, 400, 3, 900, false, Record::corners(INT32_MIN, 0, 0, 4, 399), false,
       false},
      {"one column", 40, 30, 1, 77, false, Record::corners(-65535, 5, 0, 5, 29), false, true},
      {"one row", 40, 30, 90, 1, false, Record::corners(7, 0, 3, 39, 3), true, false},
      {"one pixel", 40, 30, 1, 1, false, Record::corners(0, 3, 3, 3, 3), false, true},
      {"large window", 512, 512, 600, 230, false, Record::sized(1024, 115, 535, 2150, 2150), false,
       true},
      {"same size", 150, 120, 150, 120, false, Record::corners(-5, 0, 0, 149, 119), true, true},
      {"same size, larger", 400, 330, 400, 330, false, Record::corners(300, 0, 0, 399, 329), false,
       true},
      // Enough samples looked up for a table of every sample value.
      {"twice as wide", 260, 256, 520, 256, false, Record::corners(-1000, 0, 0, 259, 255), true,
       true},
      {"half as large", 600, 500, 300, 250, false, Record::corners(1024, 0, 0, 599, 499), false,
       false},
      {"operator without offset", 77, 59, 301, 270, true, Record{}, true, true},
      {"operator without offset, shrunk", 400, 300, 257, 256, true, Record{}, false, false},
  };
  int n = 0, caseNo = 0;
  for (const Case& c : cases) {
    ++caseNo;
    for (int si = 0; si < 4; ++si) {
      // Every source type in every case; table and destination types
      // turn with the case, so each source meets each pair.
      const int stype = kSrcTypes[si];
      const int lt = kLutTypes[(caseNo + si) % 2];
      const int dt = (caseNo + si) / 2 % 2 ? GP_C : GP_L;
      // The operator without offset needs a table covering the source.
      const int64_t N = c.plain ? 70000 : (n % 3 == 0 ? 3 : n % 3 == 1 ? 4096 : 70000);
      ++n;
      OwnedArray lut(randomLut(lt, N, rng));
      const int64_t off = c.rec.q[0];
      const bool near = n % 4 != 0;
      OwnedArray parent, src;
      if (c.srcView) {
        parent.reset(sampleArray(stype, c.sw + 4, c.sh + 2, rng, near, -off - 30, -off + N + 30));
        src.reset(view(parent, 3, 1, c.sw, c.sh));
      } else {
        src.reset(sampleArray(stype, c.sw, c.sh, rng, near, -off - 30, -off + N + 30));
      }
      OwnedArray rec(c.rec.array());
      const std::string what = std::string(c.what) + " lut " + name(lt) + " N " +
                               std::to_string(N) + " src " + name(stype) + " dst " + name(dt);
      auto node = [&] {
        return c.plain ? GPmakeReSizeLutNNNode(lut, src)
                       : GPmakeReSizeLutOffsetNNNode(lut, src, rec);
      };
      expectSameOnEveryPath(dt, c.dw, c.dh, c.dstView, node, what, kLookupPaths);
    }
  }
}

}  // namespace
