// Row bands of one render kernel call on several threads, and the vector
// instruction level the fast kernels may use. Small tiles run on the
// calling thread; a switch forces every kernel onto its scalar single-thread
// path (the reference the fast paths must equal).
#pragma once

#include <cstdint>
#include <optional>

// Forces the scalar single-thread path when on.
void GPrenderSetScalar(bool on);
bool GPrenderScalar();
// Threads per kernel call, at most 16; 0 (at start) takes the machine's cores.
void GPrenderSetThreads(int n);
int GPrenderThreads();

// Vector levels of the fast kernels, chosen at run time from the processor.
enum {
  GP_ISA_PORTABLE = 0,  // plain C++
  GP_ISA_AVX2 = 1,
  GP_ISA_AVX512 = 2,  // F, BW, DQ, VL
};
// What the processor offers.
int GPrenderCpuIsa();
// Caps the level the fast kernels use (tests run every level the machine
// has); -1 lifts the cap.
void GPrenderSetIsaCap(int level);
// The level to use now: the processor's, capped; -1 when the scalar switch
// is on (the fast kernels are not to run at all).
int GPrenderIsa();

// A fast path's answer: the status of its run, or none when it does not
// apply to the call and the reference path is to run instead.
using GPfastStatus = std::optional<int>;

// Where the integer bilinear fast kernel hands its finished rows instead of
// writing the destination's rows: put(ctx, y0, n, block, stride) receives
// destination rows [y0, y0 + n), n <= GP_ROW_SINK_ROWS, stride bytes apart,
// starting on phase plus a multiple of GP_ROW_SINK_ROWS unless they start a
// band. It may run on several threads at once (disjoint rows). Lets a caller
// turn the rows while they are still in the cache; the phase lets it line
// the blocks up with its own cache lines. Per calling thread; the kernel
// sets used when it took the sink (else it wrote the destination itself).
struct GProwSink {
  void (*put)(void *ctx, int64_t y0, int64_t n, const uint8_t *block, size_t stride) = nullptr;
  void *ctx = nullptr;
  int64_t phase = 0;  // 0 .. GP_ROW_SINK_ROWS - 1
  bool used = false;
};
// A turned band placed this many rows at a time writes runs of 512 bytes
// into each 32-bit destination row; 16 rows (one cache line per row each
// time) made a turned 1024 x 1024 render a third slower than none.
constexpr int64_t GP_ROW_SINK_ROWS = 128;
// The sink for the calling thread's next kernels; nullptr for none.
void GPrenderSetRowSink(GProwSink *sink);
GProwSink *GPrenderRowSink();

// Destinations of fewer pixels than this are not split.
constexpr int64_t GP_RENDER_MIN_PIXELS = 65536;
// A plain lookup costs a fraction of a resampled pixel: bands pay from
// about 100K elements (a 256 x 256 source gained nothing, 362 x 362 a third).
constexpr int64_t GP_RENDER_MIN_LOOKUP = int64_t(1) << 17;

// Calls fn(ctx, begin, end) over bands covering rows [0, rows), each band
// once, and returns the first non-zero status of the bands in row order.
int GPrenderBands(int64_t rows, int64_t pixels, int (*fn)(void*, int64_t, int64_t), void* ctx);

template <class F> int GPrenderBandsOf(int64_t rows, int64_t pixels, F& f) {
  return GPrenderBands(
      rows, pixels,
      [](void* c, int64_t a, int64_t b) { return (*static_cast<F*>(c))(a, b); }, &f);
}
