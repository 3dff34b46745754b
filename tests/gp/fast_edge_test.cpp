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

enum Op { kNN, kBL, kBLI, kBC, kCS };
const Op kOps[] = {kNN, kBL, kBLI, kBC, kCS};
const char* const kOpNames[] = {"NN", "BL", "BLI", "BC", "CS"};

GPdataNode* offsetNode(Op op, GParray* lut, GParray* src, GParray* rec) {
  switch (op) {
    case kNN: return GPmakeReSizeLutOffsetNNNode(lut, src, rec);
    case kBL: return GPmakeReSizeLutOffsetBLNode(lut, src, rec);
    case kBLI: return GPmakeReSizeLutOffsetBLINode(lut, src, rec);
    case kBC: return GPmakeReSizeLutOffsetBCNode(lut, src, rec);
    default: return GPmakeReSizeLutOffsetCSNode(lut, src, rec);
  }
}

struct Geometry {
  const char* what;
  int sw, sh, dw, dh;
  Record rec;
};

// Every offset operator on each geometry, the source and table types
// turning with the case.
void runOffsetOps(const Geometry* cases, size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  int turn = 0;
  for (size_t ci = 0; ci < n; ++ci) {
    const Geometry& c = cases[ci];
    for (Op op : kOps) {
      const int stype = kSrcTypes[turn % 4], lt = kLutTypes[(turn / 4) % 2];
      const int dt = (turn % 3) == 0 ? GP_L : GP_C;
      const bool inView = (turn % 2) == 1;
      ++turn;
      GParray* src = randomArray(stype, c.sw, c.sh, rng);
      GParray* lut = makeLut(lt, 70000);
      GParray* rec = c.rec.array();
      const std::string what =
          comboLabel(std::string(c.what) + " " + kOpNames[op], lt, stype, dt, inView);
      auto node = [&] { return offsetNode(op, lut, src, rec); };
      expectSameOnEveryPath(dt, c.dw, c.dh, inView, node, what, kEdgePaths);
      delete src;
      delete lut;
      delete rec;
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
  };
  runOffsetOps(cases, sizeof(cases) / sizeof(cases[0]), 201);
}

}  // namespace
