// The fast render paths on extreme geometries against the forced scalar
// run: windows of zooms near 2^31, sources of 65535 samples along one axis,
// one-pixel sources and destinations. Every path must finish, stay inside
// its rows and tables, and give the scalar bytes.
#include <gtest/gtest.h>

#include <climits>
#include <random>
#include <string>

#include "gp/GPfastRender.h"
#include "gp/GPresizeLut.h"
#include "fast_util.h"
#include "lut_util.h"

namespace {

using namespace gpl;
using namespace gpfast;

const PathOptions kEdgePaths = {true, true, {1, 3}};

enum EdgeOp { kEdgeNN, kEdgeBL, kEdgeBLI, kEdgeBC, kEdgeCS };
const EdgeOp kEdgeOps[] = {kEdgeNN, kEdgeBL, kEdgeBLI, kEdgeBC, kEdgeCS};
const char* const kEdgeOpNames[] = {"NN", "BL", "BLI", "BC", "CS"};

GPdataNode* offsetNode(EdgeOp op, GParray* lut, GParray* src, GParray* rec) {
  switch (op) {
    case kEdgeNN: return GPmakeReSizeLutOffsetNNNode(lut, src, rec);
    case kEdgeBL: return GPmakeReSizeLutOffsetBLNode(lut, src, rec);
    case kEdgeBLI: return GPmakeReSizeLutOffsetBLINode(lut, src, rec);
    case kEdgeBC: return GPmakeReSizeLutOffsetBCNode(lut, src, rec);
    default: return GPmakeReSizeLutOffsetCSNode(lut, src, rec);
  }
}

struct Geometry {
  const char* what;
  int sw, sh, dw, dh;
  Record rec;
};

// Every offset operator on each geometry, the source and table types
// turning with the case; the spline and bicubic ones, whose work grows with
// the source, at the processor's own level only when splineOwnLevel.
void runOffsetOps(const Geometry* cases, size_t n, uint32_t seed, bool splineOwnLevel = false) {
  PathOptions own = kEdgePaths;
  own.everyLevel = false;
  own.smallCallThreads = {1};
  std::mt19937 rng(seed);
  int turn = 0;
  for (size_t ci = 0; ci < n; ++ci) {
    const Geometry& c = cases[ci];
    for (EdgeOp op : kEdgeOps) {
      const int stype = kSrcTypes[turn % 4], lt = kLutTypes[(turn / 4) % 2];
      const int dt = (turn % 3) == 0 ? GP_L : GP_C;
      const bool inView = (turn % 2) == 1;
      ++turn;
      OwnedArray src(randomArray(stype, c.sw, c.sh, rng));
      OwnedArray lut(makeLut(lt, 70000));
      OwnedArray rec(c.rec.array());
      const std::string what =
          comboLabel(std::string(c.what) + " " + kEdgeOpNames[op], lt, stype, dt, inView);
      auto node = [&] { return offsetNode(op, lut, src, rec); };
      const bool heavy = splineOwnLevel && (op == kEdgeBC || op == kEdgeCS);
      expectSameOnEveryPath(dt, c.dw, c.dh, inView, node, what, heavy ? own : kEdgePaths);
    }
  }
}

// A viewer may ask for a small window of an image zoomed to almost 2^31
// pixels a side: the work must follow the window, not the zoomed size.
TEST(GPfastEdge, WindowsOfZoomsNear2To31) {
  constexpr int32_t F = INT32_MAX;
  const Geometry cases[] = {
      {"last 64 x 64 of a 2^31 - 1 zoom", 5, 4, 64, 64, Record::sized(300, F - 64, F - 64, F, F)},
      {"first 64 x 64 of a 2^31 - 1 zoom", 4, 5, 64, 64, Record::sized(-7, 0, 0, F, F)},
      {"middle of a wide zoom", 6, 3, 40, 20, Record::sized(9, F / 2, 1, F, 30)},
      {"middle of a tall zoom", 3, 6, 20, 40, Record::sized(9, 1, F / 2, 30, F)},
      // Positions times the source width pass 2^46.
      {"end of a 2^31 - 1 zoom of 65535 x 2", 65535, 2, 64, 16,
       Record::sized(5, F - 64, F - 16, F, F)},
      {"end of a 2^31 - 1 zoom of 2 x 65535", 2, 65535, 16, 64,
       Record::sized(5, F - 16, F - 64, F, F)},
  };
  runOffsetOps(cases, sizeof(cases) / sizeof(cases[0]), 201, true);
}

// The largest row or column a DICOM image can have, on the other axis a
// few samples: shrunk, enlarged into windows, and spread over a
// destination wider than the source.
TEST(GPfastEdge, SourcesOf65535AlongOneAxis) {
  constexpr int L = 65535;
  const Geometry cases[] = {
      {"65535 x 3 shrunk", L, 3, 97, 2, Record::corners(40, 0, 0, L - 1, 2)},
      {"3 x 65535 shrunk", 3, L, 2, 97, Record::corners(-40, 0, 0, 2, L - 1)},
      {"65535 x 2, window at the right end", L, 2, 64, 20,
       Record::sized(1024, 3 * L - 64, 5, 3 * L, 40)},
      {"2 x 65535, window at the bottom", 2, L, 20, 64,
       Record::sized(1024, 5, 3 * L - 64, 40, 3 * L)},
      {"65535 x 2 onto 66001 x 1", L, 2, 66001, 1, Record::corners(7, 0, 0, L - 1, 1)},
  };
  runOffsetOps(cases, sizeof(cases) / sizeof(cases[0]), 202, true);
}

// One-pixel windows and destinations, and the smallest sources each
// operator takes.
TEST(GPfastEdge, OnePixelSourcesAndDestinations) {
  const Geometry cases[] = {
      {"one pixel of a 2 x 2 source", 2, 2, 1, 1, Record::sized(3, 3, 0, 4, 4)},
      {"last pixel of a large zoom", 9, 7, 1, 1, Record::sized(-3, 99999, 77776, 100000, 77777)},
      {"one row", 40, 30, 300, 1, Record::corners(3, 0, 0, 39, 29)},
      {"one column", 30, 40, 1, 300, Record::corners(3, 0, 0, 29, 39)},
  };
  runOffsetOps(cases, sizeof(cases) / sizeof(cases[0]), 203);
  // The operators without a record take a one-sample axis too.
  std::mt19937 rng(204);
  struct Plain {
    int sw, sh, dw, dh;
  };
  const Plain plains[] = {{1, 1, 1, 1}, {1, 1, 37, 19}, {1, 9, 33, 1}, {9, 1, 1, 33},
                          {65535, 2, 40, 3}};
  int turn = 0;
  for (const Plain& c : plains)
    for (int which = 0; which < 3; ++which) {
      const int stype = kSrcTypes[turn % 4], lt = kLutTypes[turn % 2];
      const bool inView = (turn++ % 3) == 1;
      OwnedArray src(randomArray(stype, c.sw, c.sh, rng));
      OwnedArray lut(makeLut(lt, 70000));
      auto node = [&] {
        return which == 0   ? GPmakeReSizeLutNNNode(lut, src)
               : which == 1 ? GPmakeReSizeLutBLNode(lut, src)
                            : GPmakeReSizeLutBLINode(lut, src);
      };
      const std::string what = comboLabel(
          "plain " + std::to_string(which) + " " + std::to_string(c.sw) + " x " +
              std::to_string(c.sh) + " to " + std::to_string(c.dw) + " x " + std::to_string(c.dh),
          lt, stype, GP_C, inView);
      expectSameOnEveryPath(GP_C, c.dw, c.dh, inView, node, what, kEdgePaths);
    }
}

}  // namespace
