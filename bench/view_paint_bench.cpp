// A full repaint of a 3840 x 2160 view showing a 4 x 4 mosaic, without
// re-rendering a tile: black fill, the layout DIB, the selection frame and
// the copy of the memory bitmap to the target (a fresh memory bitmap per
// paint, as the view does). Beside it one BitBlt of the same size, the
// floor the paint is measured against.
#include <benchmark/benchmark.h>

#include "bench/gdi_surface.h"
#include "platform/win/gdi/wingdi.h"
#include "tests/viewer/grid_fakes.h"
#include "viewer/interact/MMlayoutPattern.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/views/MMview.h"

namespace {

constexpr int kWidth = 3840, kHeight = 2160;
constexpr int kSide = 4;

// The view base with nothing of the mosaic: paints what its layout holds.
class PaintView : public CMMview {
 public:
  CIrc *GetCurrentGridEntry() override { return nullptr; }
  CMMmosaicGrid *GetGrid() override { return nullptr; }
  CGRmanager *GetAnnotationTool() override { return nullptr; }
  int32_t ScrollToImage(int32_t, CIrc *) override { return 0; }
  void PropagateTileView(CIrc *) override {}
  void NotifyDisplayChanged() override {}
  void Refresh() override {}
  int32_t SetTextInfoConfig(CMMtextInfoConfigPair *) override { return 0; }
  int32_t CineStep(int32_t) override { return 0; }
  int32_t StepPage(int32_t) override { return 0; }
  int32_t StepImage(int32_t) override { return 0; }
  int32_t PrepareExportLayout(MMexportState *, const MMexportOptions *) override { return 0; }
  int32_t RestoreExportLayout(MMexportState *) override { return 0; }
  int32_t DrawTextOverlays(const MMexportOptions *) override { return 0; }
  CDIBlayout *GetLayout() override { return m_layout; }
  using CMMview::SetLayoutObject;
};

using benchgdi::Surface;

void BM_ViewRepaint3840x2160(benchmark::State &st) {
  gridfakes::GridImage image;
  auto *list = new CMMircList;
  for (int i = 0; i < kSide * kSide; ++i) {
    auto *tile = new CIrc(image.Add(float(i), uint32_t(i), uint32_t(i)));
    list->AddTailRef(tile);
    tile->Release();
  }
  auto *view = new PaintView;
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

void BM_BitBlt3840x2160(benchmark::State &st) {
  Surface src(kWidth, kHeight), dst(kWidth, kHeight);
  for (auto _ : st) {
    BitBlt(dst.dc, 0, 0, kWidth, kHeight, src.dc, 0, 0, SRCCOPY);
    benchmark::DoNotOptimize(dst.bits);
  }
  st.SetBytesProcessed(st.iterations() * int64_t(kWidth) * kHeight * 4);
}
BENCHMARK(BM_BitBlt3840x2160)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
