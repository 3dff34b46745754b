// One drag step of the magnifying glass: a 400 x 300 glass at zoom 4 moved
// by one pixel over a view whose 2 x 2 mosaic shows 512 x 512 CT frames
// (bilinear, each tile zoomed to fit). A step is the window move with its
// re-render of the enlarged part: copies of the four tiles, their tile
// rectangles at the enlarged size, and the render of the glass's bitmap.
// Target: under 5 ms on one core.
#include <benchmark/benchmark.h>

#include <memory>

#include "bench/ct_frame.h"
#include "gp/GPfastRender.h"
#include "platform/mfc/afxwin.h"
#include "viewer/render/MMlayoutPattern.h"
#include "viewer/interact/MMmagnifier.h"
#include "viewer/render/MMdibLayout.h"
#include "viewer/model/MMwindowLevel.h"

namespace {

constexpr int32_t kViewWidth = 1024, kViewHeight = 1024;
constexpr int32_t kGlassWidth = 400, kGlassHeight = 300;
constexpr int32_t kGlassZoom = 4;
constexpr int32_t kBilinearInt = 3;

class CBenchView : public CWnd, public CMMmagnifierSource {
 public:
  CDIBlayout layout;
  CDIBlayout *GetMagnifierLayout() override { return &layout; }
};

bool buildMosaic(CDIBlayout &dib) {
  CMMlayoutPattern *pattern = new CMMlayoutPattern;
  pattern->SetGrid(2, 2);
  dib.SetLayoutPattern(pattern, 0);
  pattern->Release();
  CMMircList *list = new CMMircList;
  for (int i = 0; i < 4; ++i) {
    CIrc *tile = new CIrc(renderbench::ctFrame());
    tile->EnsureDisplaySettings();
    tile->GetGeometry();
    tile->InitLuts();
    tile->SetInterpolation(kBilinearInt, 0);
    CMMwindowLevel *w = new CMMwindowLevel;
    w->SetDataRange(renderbench::kStoredMin, renderbench::kStoredMax);
    w->SetCenterWidth(400.0f, 40.0f);
    w->SetType(CMMwindowLevel::TypeCustom);
    tile->SetWindowLevel(w, nullptr, 1);
    w->Release();
    list->AddTailRef(tile);
    tile->Release();
  }
  const bool ok = dib.Resize(kViewWidth, kViewHeight, CDIBlayout::kTileGap, 0, list, 1, nullptr);
  list->Release();
  if (!ok) return false;
  dib.IndexTiles();
  return dib.RenderAllTiles(nullptr, 0, 1, 1, 0) == 0;
}

void BM_GlassDragStep(benchmark::State &st) {
  GPrenderSetThreads(1);
  CBenchView view;
  const char *cls = AfxRegisterWndClass(CS_BYTEALIGNCLIENT);
  if (!view.CreateEx(0, nullptr, "View", WS_POPUP | WS_VISIBLE, 0, 0, kViewWidth, kViewHeight,
                     nullptr, nullptr) ||
      !buildMosaic(view.layout)) {
    st.SkipWithError("view setup failed");
    return;
  }
  auto glass = std::make_unique<CMMmagnifierWnd>();
  // A window whose client area (the glass's bitmap) is 400 x 300.
  RECT start{100, 100, 100 + kGlassWidth, 100 + kGlassHeight};
  AdjustWindowRectEx(&start, CMMmagnifierWnd::kStyle, FALSE, 0);
  OffsetRect(&start, 100 - start.left, 100 - start.top);
  const int32_t windowWidth = start.right - start.left;
  if (!glass->Create(cls, "", CMMmagnifierWnd::kStyle, start, &view, CMMmagnifierWnd::kChildId) ||
      !glass->SetZoom(kGlassZoom)) {
    st.SkipWithError("glass setup failed");
    return;
  }
  int32_t x = start.left;
  int32_t step = 1;
  for (auto _ : st) {
    // Back and forth over the middle of the view: every step re-renders.
    if (x >= kViewWidth - windowWidth - 100 || x <= 100) step = -step;
    x += step;
    glass->SetWindowPos(nullptr, x, start.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  // The glass followed every step, and still renders.
  const CSize dib = glass->GetLayout()->GetSize();
  if (glass->GetCenter().x != x + windowWidth / 2 || glass->Refresh() != 1 ||
      dib.cx != kGlassWidth || dib.cy != kGlassHeight)
    st.SkipWithError("the glass did not follow");
  glass.reset();
  view.DestroyWindow();
  GPrenderSetThreads(0);
}
BENCHMARK(BM_GlassDragStep)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char **argv) {
  return renderbench::runBenchmarks(argc, argv, "--benchmark_min_time=0.2");
}
