// The engine's per-tile work on a 512 x 512 frame: a conversion between
// element types, an addition of a constant, and a quarter turn, each
// evaluated through a graph as the renderer does.
#include <benchmark/benchmark.h>

#include "gp/GParray.h"
#include "gp/GPcatalogue.h"
#include "gp/GPgraph.h"

namespace {

// Fills the frame with bytes i * 37 mod 256, so byte 7 is 259 - 256 = 3. As 37 is odd, each run of
// 256 bytes holds every value once. For GP_d these are arbitrary bit patterns, not chosen numbers.
GParray* image(int type) {
  int32_t d[2] = {512, 512};
  GParray* a = new GParray(2, d, type);
  uint8_t* p = static_cast<uint8_t*>(a->GetData(0, nullptr));
  for (int64_t i = 0; i < a->ElementCount() * a->GetElementSize(); ++i) p[i] = uint8_t(i * 37);
  return a;
}

void BM_ConvertStoC(benchmark::State& st) {
  GParray* src = image(GP_S);
  GParray* dst = image(GP_C);
  for (auto _ : st) {
    // The node is built anew for each evaluation, so its making is timed too; src and dst are
    // reused and stay ours to delete.
    GPevaluateInto(dst, GPmakeConvertNode(src));
    benchmark::DoNotOptimize(dst->data);
  }
  delete src;
  delete dst;
}
BENCHMARK(BM_ConvertStoC);

void BM_ConvertDtoS(benchmark::State& st) {
  GParray* src = image(GP_d);
  GParray* dst = image(GP_S);
  for (auto _ : st) {
    GPevaluateInto(dst, GPmakeConvertNode(src));
    benchmark::DoNotOptimize(dst->data);
  }
  delete src;
  delete dst;
}
BENCHMARK(BM_ConvertDtoS);

void BM_AddScalarS(benchmark::State& st) {
  GParray* src = image(GP_S);
  GParray* dst = image(GP_S);
  // This is the length of the vector, not the amount added: v holds one element, 100.
  int32_t one = 1;
  GParray v(1, &one, GP_S);
  v.GetShorts()[0] = 100;
  for (auto _ : st) {
    GPevaluateInto(dst, GPmakeAddNode(src, &v));
    benchmark::DoNotOptimize(dst->data);
  }
  delete src;
  delete dst;
}
BENCHMARK(BM_AddScalarS);

void BM_Rotate90S(benchmark::State& st) {
  GParray* src = image(GP_S);
  GParray* dst = image(GP_S);
  int32_t one = 1;
  GParray angle(1, &one, GP_d);
  // The angle is in degrees. The frame is square, so a quarter turn fits a destination of the same
  // 512 x 512 size.
  angle.GetDoubles()[0] = 90;
  for (auto _ : st) {
    GPevaluateInto(dst, GPmakeRotateRANode(src, &angle));
    benchmark::DoNotOptimize(dst->data);
  }
  delete src;
  delete dst;
}
BENCHMARK(BM_Rotate90S);

}  // namespace

BENCHMARK_MAIN();
