// The series view's page priority, which runs on every page step while a
// series loads: a 4 x 4 view over 8,192 frames (512 pages) raises the
// reads of every page, the current one last, on a queue of 10,000 reads
// (the frames' and 1,808 of other windows). The queue is a list with an
// index, so the time is the view's: positions, page tile lists, raises.
// Beside it, 4,096 frames arriving one by one in a 4 x 4 view.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <list>
#include <memory>
#include <unordered_map>
#include <vector>

#include "app/QyWinView.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/display/display.h"
#include "tests/viewer/grid_fakes.h"
#include "viewer/model/MMmessages.h"
#include "viewer/render/MMirc.h"
#include "viewer/views/MMmosaicGrid.h"

namespace {

constexpr int32_t kColumns = 4, kRows = 4, kPages = 512, kQueued = 10000;

// Reads in queue order; a raise moves one to the head in constant time.
struct Queue {
  std::list<const void *> reads;
  std::unordered_map<const void *, std::list<const void *>::iterator> where;
  void push(const void *read) { where[read] = reads.insert(reads.end(), read); }
  void raise(const void *read) {
    auto it = where.find(read);
    if (it != where.end()) reads.splice(reads.begin(), reads, it->second);
  }
};

class BenchView : public CQyWinView {
  DECLARE_DYNCREATE(BenchView)
 public:
  using CQyWinView::AttachImage;
  BOOL IsSeriesLoading() override { return TRUE; }
  void RaisePageReads(CMMircList *tiles) override {
    for (POSITION p = tiles->GetHeadPosition(); p;)
      if (CIrc *t = tiles->GetNextIrc(p)) queue->raise(t->GetFrame());
  }
  Queue *queue = nullptr;
};
IMPLEMENT_DYNCREATE(BenchView, CQyWinView)

struct Window {
  explicit Window(int32_t frames = kColumns * kRows * kPages, bool attach = true) {
    DISPLAY_CONFIG c;
    c.width = 1400;
    c.height = 1000;
    c.workArea = RECT{0, 0, c.width, c.height};
    display::install(display::makeHeadless(c));
    MMregisterViewerMessages();
    app = std::make_unique<CWinApp>();
    main = new CMDIFrameWnd;
    main->Create(nullptr, "Main", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(0, 0, c.width, c.height));
    app->m_pMainWnd = main;
    CCreateContext context;
    context.m_pNewViewClass = RUNTIME_CLASS(BenchView);
    auto *child = new CMDIChildWnd;
    child->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW,
                  CRect(0, 0, 800, 800), main, &context);
    view = dynamic_cast<BenchView *>(
        CWnd::FromHandlePermanent(::GetDlgItem(child->m_hWnd, AFX_IDW_PANE_FIRST)));
    view->SetLayoutCounts(kColumns, kRows);
    child->InitialUpdateFrame(nullptr, TRUE);
    series = new gridfakes::GridImage;
    // Without attach the grid starts with the first frame; the rest arrive.
    const int32_t attached = attach ? frames : 1;
    for (int32_t k = 0; k < attached; ++k) series->Add(float(k), uint32_t(k + 1), uint32_t(k));
    view->AttachImage(series, nullptr, 0);
    for (int32_t k = attached; k < frames; ++k) series->Add(float(k), uint32_t(k + 1), uint32_t(k));
    view->SetLayout(kColumns, kRows);
    for (POSITION p = series->GetHeadPosition(); p;) queue.push(series->GetNext(p));
    others.resize(size_t(std::max(kQueued - frames, 0)));
    for (char &o : others) queue.push(&o);
    view->queue = &queue;
  }
  ~Window() {
    main->DestroyWindow();
    series->Release();
  }
  std::unique_ptr<CWinApp> app;
  CMDIFrameWnd *main = nullptr;
  BenchView *view = nullptr;
  gridfakes::GridImage *series = nullptr;
  Queue queue;
  std::vector<char> others;
};

void BM_PrioritizePageReads(benchmark::State &state) {
  Window w;
  const size_t positions = w.view->GetPagePriorityPositions().size();
  if (positions != size_t(kPages)) state.SkipWithError("not 512 pages");
  for (auto _ : state) w.view->PrioritizePageReads(-1);
  state.counters["pages"] = double(positions);
  state.counters["queued"] = double(w.queue.reads.size());
}
BENCHMARK(BM_PrioritizePageReads)->Unit(benchmark::kMillisecond);

// Every frame of a 4,096-frame series arriving in a 4 x 4 view, one at a
// time (each re-lays out and repaints what it shows).
void BM_FramesArrive(benchmark::State &state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto w = std::make_unique<Window>(4096, false);
    state.ResumeTiming();
    POSITION p = w->series->GetHeadPosition();
    while (p) w->view->OnFrameArrived(static_cast<CMMframe *>(w->series->GetNext(p)), false);
    if (w->view->GetGrid()->GetTileCount() != 4096) state.SkipWithError("tiles missing");
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_FramesArrive)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
