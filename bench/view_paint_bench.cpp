// A full repaint of a 3840 x 2160 view showing a 4 x 4 mosaic, without
// re-rendering a tile: black fill, the layout DIB, the selection frame and
// the copy of the memory bitmap to the target (a fresh memory bitmap per
// paint, as the view does). Beside it one BitBlt of the same size, the
// floor the paint is measured against.
#include <benchmark/benchmark.h>

#include "bench/gdi_surface.h"
#include "platform/win/gdi/wingdi.h"
#include "tests/viewer/grid_fakes.h"
#include "tests/viewer/view_fakes.h"
#include "viewer/interact/MMlayoutPattern.h"
#include "viewer/render/MMdibLayout.h"

namespace {

using benchgdi::kHeight;
using benchgdi::kWidth;
constexpr int kSide = 4;

using benchgdi::Surface;

void BM_ViewRepaint3840x2160(benchmark::State &st) {
  gridfakes::GridImage image;
  auto *list = new CMMircList;
  for (int i = 0; i < kSide * kSide; ++i) {
    auto *tile = new CIrc(image.Add(float(i), uint32_t(i), uint32_t(i)));
    list->AddTailRef(tile);
    tile->Release();
  }
  auto *view = new viewfakes::StubView;
  auto *layout = new CDIBlayout(view);
  auto *pattern = new CMMlayoutPattern;
  pattern->SetGrid(kSide, kSide);
  layout->SetLayoutPattern(pattern, 1);
  pattern->Release();
  if (!layout->Resize(kWidth, kHeight, 3, 0, list, 1, nullptr)) {
    st.SkipWithError("no layout");
    delete layout;
  } else {
    layout->IndexTiles();
    view->SetLayoutObject(layout);
    view->SetCurrentTile(6);
    Surface target(kWidth, kHeight);
    CDC dc;
    dc.Attach(target.dc);
    const RECT clip = {0, 0, kWidth, kHeight};
    for (auto _ : st) {
      view->PaintBuffered(&dc, &clip, nullptr, TRUE);
      benchmark::DoNotOptimize(target.bits);
    }
    dc.Detach();
    st.SetBytesProcessed(st.iterations() * int64_t(kWidth) * kHeight * 4);
  }
  delete view;
  list->Release();
}
BENCHMARK(BM_ViewRepaint3840x2160)->Unit(benchmark::kMillisecond);

BENCHMARK(benchgdi::BM_BitBlt3840x2160)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
