// The mosaic view's paint on a headless 3840 x 2160 screen: a full repaint
// of the real 4 x 4 view in an MDI child, its bitmap already rendered (black
// fill, bitmap, selection frame, side bar, one BitBlt to the window), beside
// the shared BitBlt floor.
#include <benchmark/benchmark.h>

#include "bench/mosaic_screen.h"

namespace {

using benchmosaic::Screen;
using benchgdi::kHeight;
using benchgdi::kWidth;

void BM_FullRepaint4x4(benchmark::State &st) {
  Screen s;
  CRect client;
  s.view->GetClientRect(&client);
  if (client.Width() != kWidth || client.Height() != kHeight) st.SkipWithError("client size");
  for (auto _ : st) {
    s.view->Invalidate(FALSE);
    s.view->UpdateWindow();
  }
  st.SetItemsProcessed(st.iterations() * int64_t(kWidth) * kHeight);
}
BENCHMARK(BM_FullRepaint4x4)->Unit(benchmark::kMillisecond);

// The floor: one BitBlt of that size.
BENCHMARK(benchgdi::BM_BitBlt3840x2160)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
