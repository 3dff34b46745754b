// The measurement and lookup work on a 512 x 512 unsigned 16-bit frame:
// extrema with and without a mask, moments of order 2, a lookup through a
// 4096-entry table, and extrema over a sub-image view; and the moments of a
// 4096 x 4096 frame (N and the sum, and with the sum of squares) of the
// 16-bit, 32-bit and floating kinds.
#include <benchmark/benchmark.h>

#include <cstring>

#include "gp/GParray.h"
#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"

namespace {

GParray* image(int type, int w = 512, int h = 512) {
  int32_t d[2] = {w, h};
  GParray* a = new GParray(2, d, type);
  uint8_t* p = static_cast<uint8_t*>(a->GetData(0, nullptr));
  for (int64_t i = 0; i < a->ElementCount() * a->GetElementSize(); ++i) p[i] = uint8_t(i * 37);
  return a;
}

void extrema(benchmark::State& st, GParray* src, GParray* mask) {
  GParray res;
  res.InitExtrema(2);
  for (auto _ : st) {
    GPevaluateInto(&res, GPmakeExtremaNode(src, mask));
    benchmark::DoNotOptimize(res.status);
  }
  res.FreeFrames();
}

void BM_Extrema(benchmark::State& st) {
  GParray* src = image(GP_S);
  extrema(st, src, nullptr);
  delete src;
}
BENCHMARK(BM_Extrema);

void BM_ExtremaMasked(benchmark::State& st) {
  GParray* src = image(GP_S);
  GParray* mask = image(GP_c);
  extrema(st, src, mask);
  delete src;
  delete mask;
}
BENCHMARK(BM_ExtremaMasked);

void BM_ExtremaOfView(benchmark::State& st) {
  GParray* src = image(GP_S, 1024, 1024);
  GParray c1, c2;
  c1.InitVector(2);
  c1.type = GP_l;
  c2.InitVector(2);
  c2.type = GP_l;
  uint32_t* a = c1.GetInts();
  uint32_t* b = c2.GetInts();
  a[0] = a[1] = 100;
  b[0] = b[1] = 611;
  GParray view;
  view.InitSub(src, &c1, &c2);
  extrema(st, &view, nullptr);
  delete src;
}
BENCHMARK(BM_ExtremaOfView);

void BM_Moments3(benchmark::State& st) {
  GParray* src = image(GP_S);
  GParray out;
  out.InitDoubleVector(3);
  for (auto _ : st) {
    GPevaluateInto(&out, GPmakeMomentsNode(src));
    benchmark::DoNotOptimize(out.data);
  }
  delete src;
}
BENCHMARK(BM_Moments3);

// A w x h frame holding the values 0 .. 4092 in turn, as a 12-bit image
// would (floating kinds need values, not bit patterns).
GParray* valued(int type, int w, int h) {
  int32_t d[2] = {w, h};
  GParray* one = new GParray(1, d, GP_d);
  GParray* a = new GParray(2, d, type);
  double* v = one->GetDoubles();
  for (int64_t i = 0; i < w; ++i) v[i] = double(i % 4093);
  GParray row;  // each row of a converted from the doubles
  int32_t rd[1] = {w};
  row.InitTyped(1, rd, type);
  uint8_t* p = static_cast<uint8_t*>(a->GetData(0, nullptr));
  const int64_t bytes = int64_t(w) * a->GetElementSize();
  row.AttachData(p);
  GPevaluateInto(&row, GPmakeConvertNode(one));
  for (int y = 1; y < h; ++y) std::memcpy(p + y * bytes, p, size_t(bytes));
  delete one;
  return a;
}

// Moments/4096/<type>/<length of the result>: a region statistic's passes
// over a large frame.
void BM_Moments4096(benchmark::State& st, int type, int length) {
  GParray* src = valued(type, 4096, 4096);
  GParray out;
  out.InitDoubleVector(length);
  for (auto _ : st) {
    GPevaluateInto(&out, GPmakeMomentsNode(src));
    benchmark::DoNotOptimize(out.data);
  }
  st.SetItemsProcessed(st.iterations() * src->ElementCount());
  delete src;
}
BENCHMARK_CAPTURE(BM_Moments4096, S/2, GP_S, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Moments4096, S/3, GP_S, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Moments4096, s/3, GP_s, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Moments4096, l/3, GP_l, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Moments4096, f/3, GP_f, 3)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_Moments4096, d/3, GP_d, 3)->Unit(benchmark::kMillisecond);

void BM_LookupS(benchmark::State& st) {
  GParray* src = image(GP_S);
  GParray* dst = image(GP_S);
  int32_t n = 4096;
  GParray* table = new GParray(1, &n, GP_S);
  table->GetShorts();
  for (auto _ : st) {
    GPevaluateInto(dst, GPmakeLookupTableNode(src, table));
    benchmark::DoNotOptimize(dst->data);
  }
  delete src;
  delete dst;
  delete table;
}
BENCHMARK(BM_LookupS);

}  // namespace

BENCHMARK_MAIN();
