// Row bands of one render kernel call on several threads. Small tiles run
// on the calling thread; a switch forces every kernel onto its single-thread
// path (the reference the banded runs must equal).
#pragma once

#include <cstdint>

// Forces the single-thread path when on.
void GPrenderSetScalar(bool on);
bool GPrenderScalar();
// Threads per kernel call, at most 16; 0 (at start) takes the machine's cores.
void GPrenderSetThreads(int n);
int GPrenderThreads();

// Destinations of fewer pixels than this are not split.
constexpr int64_t GP_RENDER_MIN_PIXELS = 65536;
// A plain lookup costs a fraction of a resampled pixel: bands pay only
// from about a 1024 x 1024 source (a 512 x 512 one ran slower in bands).
constexpr int64_t GP_RENDER_MIN_LOOKUP = int64_t(1) << 20;

// Calls fn(ctx, begin, end) over bands covering rows [0, rows), each band
// once, and returns the first non-zero status of the bands in row order.
int GPrenderBands(int64_t rows, int64_t pixels, int (*fn)(void*, int64_t, int64_t), void* ctx);

template <class F> int GPrenderBandsOf(int64_t rows, int64_t pixels, F& f) {
  return GPrenderBands(
      rows, pixels,
      [](void* c, int64_t a, int64_t b) { return (*static_cast<F*>(c))(a, b); }, &f);
}
