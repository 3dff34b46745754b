// Display-mode steps on the headless 3840 x 2160 screen, 2 x 2 view: a
// window/level drag step and a stack paging step, each from the mouse-move
// message to the painted window, beside the render of all tiles alone.
#include <benchmark/benchmark.h>

#include "bench/mosaic_screen.h"
#include "viewer/interact/MMdispMode.h"
#include "viewer/views/MMdispModes.h"

namespace {

using benchmosaic::Screen;

// The view's input with a mode running as after the click timer: moves
// reach it through the view's message handling.
template <class Mode>
Mode *startMode(Screen &s, const char *name) {
  CMMdispMode::RegisterName(name);
  auto *mode = new Mode(s.view);
  s.view->SetDisplayMode(mode);
  const RECT r = s.view->GetLayout()->GetTileRect(1);
  mode->OnButtonDown(CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  return mode;
}

void move(Screen &s, int32_t x, int32_t y, UINT buttons) {
  s.view->SendMessage(WM_MOUSEMOVE, buttons, MAKELPARAM(x, y));
}

void BM_WindowLevelStep2x2(benchmark::State &st) {
  Screen s(2, 2);
  auto *mode = startMode<CMMdispModeDWL>(s, kMMdispModeDWL);
  const RECT r = s.view->GetLayout()->GetTileRect(1);
  const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  int32_t step = 0;
  for (auto _ : st) move(s, x + (++step & 1 ? 4 : -4), y, MK_LBUTTON);
  if (!mode->IsActive()) st.SkipWithError("mode ended");
  s.view->SetDisplayMode(nullptr);
}
BENCHMARK(BM_WindowLevelStep2x2)->Unit(benchmark::kMillisecond);

void BM_StackStep2x2(benchmark::State &st) {
  Screen s(2, 2);
  auto *mode = startMode<CMMdispModeStack>(s, kMMdispModeStack);
  const RECT r = s.view->GetLayout()->GetTileRect(1);
  const int32_t x = (r.left + r.right) / 2, y = (r.top + r.bottom) / 2;
  int32_t step = 0;
  // One image forward, one back: 5 pixels per image.
  for (auto _ : st) move(s, x + (++step & 1 ? 5 : 0), y, MK_RBUTTON);
  if (!mode->IsActive()) st.SkipWithError("mode ended");
  s.view->SetDisplayMode(nullptr);
}
BENCHMARK(BM_StackStep2x2)->Unit(benchmark::kMillisecond);

// The render of all four tiles on the fast path, without painting.
void BM_RenderStep2x2(benchmark::State &st) {
  Screen s(2, 2);
  CDIBlayout *layout = s.view->GetLayout();
  for (auto _ : st) layout->RenderAllTiles(nullptr, 1, 0, 0, MM_RENDER_NO_SHUTTER_OVERLAY);
}
BENCHMARK(BM_RenderStep2x2)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
