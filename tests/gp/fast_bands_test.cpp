// The fast paths of the floating-point LUT resizers (bilinear, bicubic,
// spline) against the scalar single-thread reference: random sources of
// every type through both table types into both destination types, offsets
// that wrap, windows and rectangles, views with rows apart inside canary
// parents, odd widths; every vector level with 1, 2, 3 and 8 threads must
// give identical bytes.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "gp/GPfastRender.h"
#include "gp/GPkLutLoops.h"
#include "gp/GPkernel.h"
#include "gp/GPresizeLut.h"
#include "fast_util.h"
#include "lut_util.h"

namespace {

using namespace gpl;
using namespace gpfast;

enum Op { kBL, kPlainBL, kBC, kCS };

struct Case {
  const char* what;
  int sw, sh, dw, dh;
  Record rec;
};

const char* opName(Op op) {
  switch (op) {
    case kBL: return "offset bilinear";
    case kPlainBL: return "bilinear";
    case kBC: return "bicubic";
    default: return "spline";
  }
}

// Every case runs two table / source / destination combinations, so the
// sixteen are spread over each operator's cases; views and source views
// alternate.
void runCases(Op op, const std::vector<Case>& cases, uint32_t seed) {
  std::mt19937 rng(seed);
  int n = 0;
  for (const Case& c : cases)
    for (int k = 0; k < 2; ++k, ++n) {
      const int combo = (n * 5) % 16;
      const int lt = kLutTypes[combo / 8], stype = kSrcTypes[(combo / 2) % 4];
      const int dt = combo % 2 ? GP_L : GP_C;
      const bool inView = (n % 2) == 1, srcView = (n % 3) == 2;
      OwnedArray src(randomArray(stype, c.sw + (srcView ? 4 : 0), c.sh + (srcView ? 1 : 0), rng));
      OwnedArray part(srcView ? view(src, 3, 1, c.sw, c.sh) : nullptr);
      GParray* in = srcView ? part.get() : src.get();
      // Short tables clamp often; the plain operator's covers the source.
      OwnedArray lut(randomLut(lt, op == kPlainBL ? 70000 : (k % 2 ? 300 : 5000), rng));
      OwnedArray rec(c.rec.array());
      const std::string what = std::string(opName(op)) + ", " + c.what + ", lut " +
                               std::to_string(lt) + " src " + std::to_string(stype) + " dst " +
                               std::to_string(dt) + (inView ? " view" : "") +
                               (srcView ? " source view" : "");
      auto node = [&] {
        switch (op) {
          case kBL: return GPmakeReSizeLutOffsetBLNode(lut, in, rec);
          case kPlainBL: return GPmakeReSizeLutBLNode(lut, in);
          case kBC: return GPmakeReSizeLutOffsetBCNode(lut, in, rec);
          default: return GPmakeReSizeLutOffsetCSNode(lut, in, rec);
        }
      };
      expectSameOnEveryPath(dt, c.dw, c.dh, inView, node, what);
    }
}

// Geometries shared by the operators with a record: destinations just above
// the band threshold, odd widths, shrinking, a one-row destination, windows
// of the zoomed image with large and wrapping offsets, and small tiles.
std::vector<Case> recordCases() {
  return {
      {"whole source enlarged", 97, 61, 301, 250, Record::corners(1024, 0, 0, 96, 60)},
      {"rectangle, negative offset", 90, 80, 263, 251, Record::corners(-700, 7, 5, 61, 44)},
      {"window of the zoomed image", 120, 100, 331, 210, Record::sized(40000, 115, 235, 860, 720)},
      {"window, wrapping offset", 64, 48, 257, 257, Record::sized(2147483647, 3, 9, 517, 389)},
      {"window, most negative offset", 50, 41, 290, 230,
       Record::sized(int32_t(-2147483647 - 1), 0, 0, 300, 250)},
      {"shrunk", 400, 330, 270, 250, Record::corners(77, 0, 0, 399, 329)},
      {"one destination row", 33, 7, 70001, 1, Record::corners(5, 0, 0, 32, 6)},
      {"one destination column", 6, 33, 1, 70001, Record::corners(-9, 0, 0, 5, 32)},
      {"64 x 64 tile", 40, 30, 64, 64, Record::sized(100, 17, 9, 200, 150)},
      {"narrow tile", 9, 70, 3, 67, Record::corners(-3, 2, 1, 5, 60)},
  };
}

TEST(GPfastBands, BilinearWithOffsetEqualsTheReference) { runCases(kBL, recordCases(), 21); }

TEST(GPfastBands, BilinearWithoutRecordEqualsTheReference) {
  const std::vector<Case> cases = {
      {"enlarged", 97, 61, 301, 250, Record{}},
      {"one source row", 70, 1, 300, 230, Record{}},
      {"one source column", 1, 90, 260, 270, Record{}},
      {"small", 13, 11, 65, 37, Record{}},
  };
  runCases(kPlainBL, cases, 22);
}

TEST(GPfastBands, BicubicEqualsTheReference) { runCases(kBC, recordCases(), 23); }

TEST(GPfastBands, SplineEqualsTheReference) { runCases(kCS, recordCases(), 24); }

// Values the kernels cannot reach through 16-bit sources, for the index
// steps' own rules: at and beyond both 32-bit bounds, beyond 64 bits, NaN
// and infinities, with offsets at both ends; every level against the
// 64-bit rule written out.
TEST(GPfastBands, IndexStepsHoldEveryValue) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  std::vector<double> v = {0.0,          0.49,         0.5,          -0.5,
                           -0.51,        -1.5,         -2.6,         4999.4,
                           4999.5,       70000.2,      2147483646.4, 2147483646.6,
                           2147483647.0, 2147483647.6, 2147483648.5, -2147483647.6,
                           -2147483648.4, -2147483648.6, -2147483649.7, 1e12,
                           -1e12,        1e300,        -1e300,       inf,
                           -inf,         nan};
  // More lanes than any vector holds, and a tail.
  for (int i = 0; i < 37; ++i) v.push_back(double(i * 977 % 6000) - 1000.25);
  const int64_t n = int64_t(v.size());
  const std::vector<double> zeros(size_t(n), 0.0);
  auto held = [](int64_t i, int64_t N) { return i < 0 ? 0 : (i > N - 1 ? N - 1 : i); };
  for (int level = -1; level <= GPrenderCpuIsa(); ++level) {
    const GPkLutLoops& L = GPkLutLoopsFor(level);
    for (int64_t offset : {int64_t(0), int64_t(1024), int64_t(-700), int64_t(INT32_MAX),
                           int64_t(INT32_MIN)})
      for (int64_t N : {int64_t(1), int64_t(5000), int64_t(INT32_MAX)}) {
        std::vector<int32_t> a(v.size()), b(v.size()), c(v.size());
        L.blendIndices(v.data(), nullptr, 0.0, n, double(offset), double(N), a.data());
        L.roundIndices(v.data(), n, offset, N, b.data());
        const double q[4] = {1.0, 0.0, 0.0, 0.0};  // the value of row b alone
        L.splineIndices(zeros.data(), zeros.data(), v.data(), zeros.data(), q, 0.0, n,
                        uint32_t(offset), c.data());
        for (int64_t x = 0; x < n; ++x) {
          char at[160];
          std::snprintf(at, sizeof at, "level %d value %.17g offset %lld N %lld", level,
                        v[size_t(x)], (long long)offset, (long long)N);
          const double u = v[size_t(x)];
          // The bilinear rule adds the offset before truncating; the row step
          // holds the index in the table.
          EXPECT_EQ(held(a[size_t(x)], N), held(GPtruncToInt64((u + 0.5) + double(offset)), N))
              << at;
          // The bicubic rule adds it after, in 64 bits (wrapping).
          EXPECT_EQ(b[size_t(x)],
                    held(int64_t(uint64_t(GPtruncToInt64(u + 0.5)) + uint64_t(offset)), N))
              << at;
          // The spline rule keeps the low 32 bits of the truncation plus it.
          EXPECT_EQ(c[size_t(x)],
                    int32_t(uint32_t(uint64_t(GPtruncToInt64(u))) + uint32_t(offset)))
              << at;
        }
      }
  }
}

}  // namespace
