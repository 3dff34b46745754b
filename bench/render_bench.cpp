// The tile render step against memory bandwidth: a 1 GiB copy (best of
// five, one core), GPreSizeLut of a 512 x 512 signed 16-bit CT frame with
// offset 1024 through a 4096-entry 8-bit table and a 32-bit table, and the
// offset lookup on 512 x 512 and 4096 x 4096 sources. Items are destination
// pixels (copy: bytes); each render step runs on one thread and on all.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <vector>

#include "gp/GParray.h"
#include "gp/GPfastRender.h"
#include "gp/GPgraph.h"
#include "gp/GPobject.h"
#include "gp/GPresizeLut.h"

namespace {

GParray* array(int type, std::vector<int32_t> dims) {
  return new GParray(int(dims.size()), dims.data(), type);
}

GPobject* object(int kind, GParray* a) {
  GPobject* o = GPnewObject(kind, "B");
  o->array = a;
  o->flags &= ~uint32_t(GP_UNALLOCATED);
  GPsetSelection(o, 1, 1);
  return o;
}

// A CT-like frame: values -1024 .. 3071.
GParray* ctFrame(int w, int h) {
  GParray* a = array(GP_s, {w, h});
  auto* p = reinterpret_cast<int16_t*>(a->GetShorts());
  for (int64_t i = 0; i < a->ElementCount(); ++i)
    p[i] = int16_t(int32_t((uint32_t(i) * 2654435761u) >> 20) - 1024);
  return a;
}

GParray* table(int type, int n) {
  GParray* a = array(type, {n});
  for (int i = 0; i < n; ++i) {
    if (type == GP_C) a->GetBytes()[i] = uint8_t(i >> 4);
    else a->GetInts()[i] = uint32_t(i) * 0x010101u;
  }
  return a;
}

void BM_Memcpy1GiB(benchmark::State& st) {
  const size_t n = size_t(1) << 30;
  std::vector<char> a(n, 1), b(n, 2);
  for (auto _ : st) {
    double best = 1e30;
    for (int r = 0; r < 5; ++r) {
      const auto t0 = std::chrono::steady_clock::now();
      std::memcpy(b.data(), a.data(), n);
      benchmark::DoNotOptimize(b.data());
      const auto t1 = std::chrono::steady_clock::now();
      best = std::min(best, std::chrono::duration<double>(t1 - t0).count());
    }
    st.SetIterationTime(best);
  }
  st.SetBytesProcessed(int64_t(st.iterations()) * int64_t(n));
}
BENCHMARK(BM_Memcpy1GiB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// GPreSizeLut of the 512 x 512 frame into dw x dh (whole source) or, with a
// size, into a dw x dh window at (ox, oy) of the frame zoomed to fw x fh.
void resizeLut(benchmark::State& st, int lutType, int mode, int dw, int dh, int fw, int fh,
               int ox, int oy) {
  GPobject* lut = object(GP_KIND_VECTOR, table(lutType, 4096));
  GPobject* src = object(GP_KIND_IMAGE, ctFrame(512, 512));
  GParray* out = array(lutType == GP_C ? GP_C : GP_L, {dw, dh});
  if (lutType == GP_C) out->GetBytes();
  else out->GetInts();
  GPobject* dst = object(GP_KIND_IMAGE, out);
  GPobject *ul = nullptr, *sz = nullptr;
  if (fw) {
    GParray* u = array(GP_l, {2});
    reinterpret_cast<int32_t*>(u->GetInts())[0] = ox;
    reinterpret_cast<int32_t*>(u->GetInts())[1] = oy;
    GParray* s = array(GP_l, {2});
    reinterpret_cast<int32_t*>(s->GetInts())[0] = fw;
    reinterpret_cast<int32_t*>(s->GetInts())[1] = fh;
    ul = object(GP_KIND_VECTOR, u);
    sz = object(GP_KIND_VECTOR, s);
  }
  GPrenderSetThreads(int(st.range(0)));
  for (auto _ : st) {
    if (GPreSizeLut(lut, src, dst, ul, nullptr, sz, mode, 1024)) st.SkipWithError("failed");
    benchmark::DoNotOptimize(dst->array->data);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * dw * dh);
  for (GPobject* o : {lut, src, dst, ul, sz})
    if (o) GPfreeObject(o);
}

// Argument: threads per kernel call (0: all cores).
#define THREADS Arg(1)->Arg(0)->UseRealTime()

#define RESIZE_LUT(tag, lt, mode)                                                            \
  void BM_ResizeLut_##tag##_mode##mode##_1024(benchmark::State& s) {                         \
    resizeLut(s, lt, mode, 1024, 1024, 0, 0, 0, 0);                                          \
  }                                                                                          \
  BENCHMARK(BM_ResizeLut_##tag##_mode##mode##_1024)->THREADS->Unit(benchmark::kMillisecond);  \
  void BM_ResizeLut_##tag##_mode##mode##_window1920x1080(benchmark::State& s) {              \
    resizeLut(s, lt, mode, 1920, 1080, 2150, 2150, 115, 535);                                \
  }                                                                                          \
  BENCHMARK(BM_ResizeLut_##tag##_mode##mode##_window1920x1080)->THREADS->Unit(benchmark::kMillisecond);

RESIZE_LUT(C, GP_C, 0)
RESIZE_LUT(C, GP_C, 2)
RESIZE_LUT(C, GP_C, 3)
RESIZE_LUT(C, GP_C, 4)
RESIZE_LUT(C, GP_C, 6)
RESIZE_LUT(L, GP_L, 0)
RESIZE_LUT(L, GP_L, 2)
RESIZE_LUT(L, GP_L, 3)
RESIZE_LUT(L, GP_L, 4)
RESIZE_LUT(L, GP_L, 6)

// lookupTableOffset of an n x n signed 16-bit frame to 8-bit.
void lookupOffset(benchmark::State& st, int n) {
  GParray* src = ctFrame(n, n);
  GParray* lut = table(GP_C, 4096);
  GParray* dst = array(GP_C, {n, n});
  dst->GetBytes();
  GPrenderSetThreads(int(st.range(0)));
  for (auto _ : st) {
    GPevaluateInto(dst, GPmakeLookupTableOffsetNode(src, lut, 1024));
    if (dst->status) st.SkipWithError("failed");
    benchmark::DoNotOptimize(dst->data);
  }
  st.SetItemsProcessed(int64_t(st.iterations()) * n * n);
  delete src;
  delete lut;
  delete dst;
}
void BM_LookupOffset_512(benchmark::State& s) { lookupOffset(s, 512); }
BENCHMARK(BM_LookupOffset_512)->THREADS->Unit(benchmark::kMicrosecond);
void BM_LookupOffset_4096(benchmark::State& s) { lookupOffset(s, 4096); }
BENCHMARK(BM_LookupOffset_4096)->THREADS->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
