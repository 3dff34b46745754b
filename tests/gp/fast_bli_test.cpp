// The fast integer-bilinear LUT resizer against the forced scalar run: every
// vector level with 1, 2, 3 and 8 threads gives the same bytes, for every
// table, source and destination type, power-of-two and other weight
// denominators, wrapping offsets, windows, shrinks and views.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "gp/GPfastRender.h"
#include "gp/GPresizeLut.h"
#include "fast_util.h"
#include "lut_util.h"

namespace {

using namespace gpl;
using namespace gpfast;

// A failing scalar run is compared too (statuses must agree), and calls too
// small to be split run on one thread only.
const PathOptions kBliPaths = {true, false, {1}};

struct BliCase {
  const char* what;
  int sw, sh, dw, dh;
  bool plain;  // the operator without a record over the whole source
  Record rec;
  int lutSize;       // 0: a table covering the source values
  bool allTypes;     // all 16 table/source/destination combinations, else one each
};

void runBliCases(const BliCase* cases, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  for (size_t ci = 0; ci < n; ++ci) {
    const BliCase& c = cases[ci];
    int combo = 0;
    for (int lt : kLutTypes)
      for (int stype : kSrcTypes)
        for (int dt : {GP_C, GP_L}) {
          const int k = combo++;
          // Without allTypes: each table and source type once, the
          // destination type and layout alternating.
          if (!c.allTypes && ((k & 1) != ((k >> 1) & 1))) continue;
          OwnedArray src(randomArray(stype, c.sw, c.sh, rng));
          // Source rows apart for every other source type.
          OwnedArray parent, part;
          if (stype == GP_S || stype == GP_c) {
            parent.reset(randomArray(stype, c.sw + 5, c.sh + 1, rng));
            part.reset(view(parent, 3, 1, c.sw, c.sh));
          }
          GParray* in = part ? part.get() : src.get();
          OwnedArray lut(makeLut(lt, c.lutSize ? c.lutSize : 70000));
          OwnedArray rec(c.rec.array());
          const bool inView = (k % 3) != 0;
          const std::string what = comboLabel(c.what, lt, stype, dt, inView);
          auto node = [&] {
            return c.plain ? GPmakeReSizeLutBLINode(lut, in)
                           : GPmakeReSizeLutOffsetBLINode(lut, in, rec);
          };
          expectSameOnEveryPath(dt, c.dw, c.dh, inView, node, what, kBliPaths);
        }
  }
}

TEST(GPfastBLI, EnlargingEqualsTheScalarRun) {
  const BliCase cases[] = {
      // Denominator 4 (a shift), a small tile and a banded one.
      {"zoom x2 tile", 32, 32, 64, 64, false, Record::corners(1024, 0, 0, 31, 31), 4096, true},
      {"zoom x2 banded", 150, 120, 300, 240, false, Record::corners(1024, 0, 0, 149, 119), 4096,
       false},
      // Denominators 9 and 25: no shift.
      {"zoom x3, negative offset", 37, 29, 111, 87, false, Record::corners(-700, 0, 0, 36, 28),
       4096, true},
      {"zoom x2.5 banded", 128, 100, 320, 250, false, Record::corners(-40000, 0, 0, 127, 99), 0,
       false},
      // The window of a 2150 zoom: phases in 64ths, denominator 4096.
      {"window of 2150", 512, 512, 331, 211, false, Record::sized(300, 115, 535, 2150, 2150), 0,
       false},
      // Offsets that wrap past 2^31 and tables of five entries: both ends held.
      {"wrapping offset", 61, 47, 257, 255, false, Record::corners(2147483647, 3, 2, 58, 45), 5,
       false},
      {"offset -2^31", 40, 30, 97, 61, false, Record::corners(INT32_MIN, 0, 0, 39, 29), 5, true},
      // Odd widths, one axis enlarged and the other reduced, one-pixel axes.
      {"odd rectangle", 90, 80, 333, 217, false, Record::corners(12, 7, 5, 61, 44), 4096, false},
      {"wider, lower", 200, 300, 415, 170, false, Record::corners(9, 0, 0, 199, 299), 4096, false},
      // Sixteen positions over more than 31 samples: gathered, not permuted.
      {"narrower, taller", 700, 100, 200, 330, false, Record::corners(-9, 0, 0, 699, 99), 4096,
       false},
      {"one row", 64, 30, 70001, 1, false, Record::corners(3, 0, 0, 63, 29), 4096, false},
      {"one column", 30, 64, 1, 300, false, Record::corners(3, 0, 0, 29, 63), 4096, false},
      {"two-sample source", 2, 2, 17, 9, false, Record::corners(0, 0, 0, 1, 1), 4096, true},
  };
  runBliCases(cases, std::size(cases), 161);
}

TEST(GPfastBLI, OperatorWithoutRecordEqualsTheScalarRun) {
  const BliCase cases[] = {
      {"plain tile", 20, 15, 53, 41, true, Record{}, 0, true},
      {"plain banded", 77, 59, 300, 270, true, Record{}, 0, false},
      // One-sample axes take that sample at full weight.
      {"plain one source column", 1, 40, 19, 120, true, Record{}, 0, true},
      {"plain one source row", 40, 1, 120, 19, true, Record{}, 0, true},
      {"plain one destination row", 40, 30, 130, 1, true, Record{}, 0, false},
  };
  runBliCases(cases, std::size(cases), 162);
}

TEST(GPfastBLI, ShrinkingEqualsTheScalarRun) {
  const BliCase cases[] = {
      {"quarter, 4x4 blocks", 400, 300, 100, 75, false, Record::corners(1024, 0, 0, 399, 299),
       4096, true},
      // Blocks of one, two and three columns between the first and last.
      {"two thirds", 300, 200, 200, 133, false, Record::corners(5, 0, 0, 299, 199), 4096, false},
      {"half", 300, 200, 150, 100, false, Record::corners(-5, 0, 0, 299, 199), 4096, false},
      {"third", 300, 210, 100, 70, false, Record::corners(77, 0, 0, 299, 209), 4096, false},
      {"uneven blocks, banded", 1000, 700, 300, 229, false, Record::corners(-500, 0, 0, 999, 699),
       0, false},
      {"window of a reduced image", 500, 420, 90, 70, false, Record::sized(70000, 13, 21, 150, 140),
       0, false},
      {"wrapping offset", 300, 200, 97, 61, false, Record::corners(2147483647, 5, 3, 290, 190), 5,
       true},
      {"without record", 300, 200, 70, 50, true, Record{}, 0, true},
      {"two columns", 333, 100, 2, 7, false, Record::corners(0, 0, 0, 332, 99), 4096, false},
  };
  runBliCases(cases, std::size(cases), 163);
}

// A row sink receives exactly the rows the kernel would have written, each
// once, in blocks of at most GP_ROW_SINK_ROWS starting on its phase plus a
// multiple of it unless they start a band, and the destination is left
// alone: on one thread and on bands of three, with and without a phase.
struct Collect {
  std::vector<uint8_t> rows;
  std::vector<std::atomic<int>> seen;
  std::atomic<int64_t> bad{0};
  int64_t phase = 0;
  static void put(void *ctx, int64_t y0, int64_t n, const uint8_t *block, size_t stride) {
    Collect &c = *static_cast<Collect *>(ctx);
    // Inside one group of rows from the phase: a band's first block may be
    // short.
    auto group = [&c](int64_t y) { return (y + GP_ROW_SINK_ROWS - c.phase) / GP_ROW_SINK_ROWS; };
    if (n < 1 || y0 + n > int64_t(c.seen.size()) || group(y0) != group(y0 + n - 1)) ++c.bad;
    for (int64_t k = 0; k < n && y0 + k < int64_t(c.seen.size()); ++k) {
      ++c.seen[size_t(y0 + k)];
      std::copy(block + size_t(k) * stride, block + size_t(k + 1) * stride,
                c.rows.begin() + ptrdiff_t(size_t(y0 + k) * stride));
    }
  }
};

TEST(GPfastBLI, ARowSinkGetsEveryRowOnceAndTheDestinationNone) {
  const int sw = 37, sh = 29, dw = 333, dh = 203;  // banded on 3 threads
  std::mt19937 rng(164);
  OwnedArray src(randomArray(GP_s, sw, sh, rng));
  OwnedArray lut(makeLut(GP_L, 4096));
  const Record record = Record::corners(-700, 0, 0, sw - 1, sh - 1);
  OwnedArray rec(record.array());
  struct Ctx {
    GParray *lut, *src, *rec;
  } ctx{lut.get(), src.get(), rec.get()};
  const MakeNode make = [](const void *p) -> GPdataNode * {
    const Ctx &c = *static_cast<const Ctx *>(p);
    return GPmakeReSizeLutOffsetBLINode(c.lut, c.src, c.rec);
  };
  int status = -1;
  std::vector<uint8_t> written;
  {
    RenderSettings restore;
    GPrenderSetScalar(true);
    written = renderBytes(GP_L, dw, dh, false, make, &ctx, &status);
  }
  ASSERT_EQ(status, 0);
  const std::pair<int, int> runs[] = {{1, 0}, {3, 0}, {1, 9}, {3, 100}};  // threads, phase
  for (const auto &[threads, phase] : runs) {
    RenderSettings restore;
    GPrenderSetThreads(threads);
    Collect c;
    c.phase = phase;
    c.rows.assign(written.size(), 0);
    c.seen = std::vector<std::atomic<int>>(size_t(dh));
    GProwSink sink;
    sink.put = &Collect::put;
    sink.ctx = &c;
    sink.phase = phase;
    GPrenderSetRowSink(&sink);
    const std::vector<uint8_t> untouched = renderBytes(GP_L, dw, dh, false, make, &ctx, &status);
    GPrenderSetRowSink(nullptr);
    ASSERT_EQ(status, 0);
    EXPECT_TRUE(sink.used);
    EXPECT_EQ(c.bad.load(), 0) << threads << " threads, phase " << phase;
    int once = 0;
    for (auto &n : c.seen) once += n.load() == 1;
    EXPECT_EQ(once, dh) << threads << " threads, phase " << phase;
    EXPECT_TRUE(c.rows == written) << threads << " threads, phase " << phase;
    EXPECT_TRUE(std::all_of(untouched.begin(), untouched.end(), [](uint8_t b) {
      return b == 0xA5;
    })) << "the destination was written";
  }
}

}  // namespace
