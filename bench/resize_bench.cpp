// Resize kernels on 16-bit frames as the viewer zooms them: 512 x 512 to
// 1024 x 1024 and to 2150 x 2150, and 3000 x 2500 shrunk to 750 x 625.
// Items are destination pixels. Shrinking both axes, the plain resize
// would take nearest neighbour (or integer bilinear): the other kernels'
// shrink runs are labelled kernel-only.
#include <benchmark/benchmark.h>

#include <cstring>

#include "gp/GParray.h"
#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"

namespace {

GParray* image(int w, int h) {
  int32_t d[2] = {w, h};
  GParray* a = new GParray(2, d, GP_S);
  uint16_t* p = a->GetShorts();
  // The product is 64-bit and the cast keeps its bits 20 to 35, so values spread over the full
  // 16-bit range: i = 1 gives 2531, i = 2 gives 5062.
  for (int64_t i = 0; i < a->ElementCount(); ++i) p[i] = uint16_t((i * 2654435761u) >> 20);
  return a;
}

enum Kernel { NN, BL, BLI, BC, CS, FrameNN };

// The target size reaches a kernel only through dst, as the node makers get just the source.
// Filling dst with image() also touches its pages before timing starts.
void run(benchmark::State& st, Kernel k, int sw, int sh, int dw, int dh) {
  GParray* src = image(sw, sh);
  GParray* dst = image(dw, dh);
  int32_t n = 8;
  GParray rec(1, &n, GP_l);
  int32_t* q = reinterpret_cast<int32_t*>(rec.GetInts());
  // The first four entries are the source's first and last column and row, inclusive: 0, 0, 511,
  // 511 for a 512 x 512 frame. Only FrameNN reads the record.
  const int32_t r[8] = {0, 0, sw - 1, sh - 1, 0, 0, 0, 0};
  std::memcpy(q, r, sizeof r);
  for (auto _ : st) {
    // A new node is made for every iteration, so building it counts in the measured time.
    GPdataNode* root = nullptr;
    switch (k) {
      case NN: root = GPmakeReSizeNNNode(src); break;
      case BL: root = GPmakeReSizeBLNode(src); break;
      case BLI: root = GPmakeReSizeBLINode(src); break;
      case BC: root = GPmakeReSizeBCNode(src); break;
      case CS: root = GPmakeReSizeCSNode(src); break;
      case FrameNN: root = GPmakeReSizeFrameNNNode(src, &rec); break;
    }
    GPevaluateInto(dst, root);
    if (dst->status) st.SkipWithError("kernel failed");
    benchmark::DoNotOptimize(dst->data);
  }
  // The cast comes first to keep the whole product in 64 bits: at 2150 x 2150, 465 iterations
  // already exceed a 32-bit int.
  st.SetItemsProcessed(int64_t(st.iterations()) * dw * dh);
  delete src;
  delete dst;
}

// Defines and registers two enlargements per kernel, one an exact doubling, the other a factor of
// about 4.2. The name is pasted into the function's name, so it must be unique in this file.
#define RESIZE_BENCH(name, k)                                                                   \
  void BM_##name##_512to1024(benchmark::State& s) { run(s, k, 512, 512, 1024, 1024); }          \
  BENCHMARK(BM_##name##_512to1024)->Unit(benchmark::kMillisecond);                              \
  void BM_##name##_512to2150(benchmark::State& s) { run(s, k, 512, 512, 2150, 2150); }          \
  BENCHMARK(BM_##name##_512to2150)->Unit(benchmark::kMillisecond);

RESIZE_BENCH(NN, NN)
RESIZE_BENCH(BL, BL)
RESIZE_BENCH(BLI, BLI)
RESIZE_BENCH(BC, BC)
RESIZE_BENCH(CS, CS)
RESIZE_BENCH(FrameNN, FrameNN)

#define SHRINK_BENCH(name, k)                                                           \
  void BM_##name(benchmark::State& s) { run(s, k, 3000, 2500, 750, 625); }              \
  BENCHMARK(BM_##name)->Unit(benchmark::kMillisecond);

SHRINK_BENCH(NN_3000x2500to750x625, NN)
SHRINK_BENCH(BLI_3000x2500to750x625, BLI)
SHRINK_BENCH(FrameNN_3000x2500to750x625, FrameNN)
SHRINK_BENCH(BL_3000x2500to750x625_kernelOnly, BL)
SHRINK_BENCH(BC_3000x2500to750x625_kernelOnly, BC)
SHRINK_BENCH(CS_3000x2500to750x625_kernelOnly, CS)

}  // namespace

// Stands outside the unnamed namespace because it defines the program's main, which runs the
// benchmarks registered above during static initialisation.
BENCHMARK_MAIN();
