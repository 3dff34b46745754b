// The study-list window, headless, listing a DICOMDIR of many patients, each
// with one study of one series of one image, as the refresh of the window
// lists them: the old list cleared, the patients searched and sorted, then
// each one listed with its study, series and image and opened in turn (the
// lower pane shows the last one). The DICOMDIR is read once, before.
#include <benchmark/benchmark.h>

#include <memory>

#include "Sl/SLdesktop.h"
#include "bench/study_list_window.h"
#include "ui/QyUITreeList.h"

namespace {

struct Window : benchmedia::StudyListWindow {
  bool ready = false;
  explicit Window(int patients) {
    benchmedia::LargeDicomdirLayout layout;
    layout.patients = patients;
    layout.studiesPerPatient = 1;
    layout.imagesPerSeries = 1;
    layout.bigSeriesImages = 1;
    ready =
        Open(layout) && window->GetDesktop()->GetTreeList()->GetPaneItemCount(0) == patients + 1;
  }
};

// One window at a time, made on first use of its size.
std::unique_ptr<Window> gWindow;
int gPatients = 0;

void BM_ListPatients(benchmark::State &state) {
  const int patients = static_cast<int>(state.range(0));
  if (gPatients != patients) {
    gWindow.reset();
    gWindow = std::make_unique<Window>(patients);
    gPatients = patients;
  }
  if (!gWindow->ready) {
    state.SkipWithError("the window over the DICOMDIR could not be made");
    return;
  }
  CQyUITreeList *tree = gWindow->window->GetDesktop()->GetTreeList();
  for (auto _ : state) gWindow->window->Refresh(false);
  state.counters["patients"] = static_cast<double>(tree->GetPaneItemCount(0));
  state.counters["lower rows"] = static_cast<double>(tree->GetPaneItemCount(1));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ListPatients)
    ->Arg(1000)
    ->Arg(4000)
    ->Arg(16000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  gWindow.reset();  // before the window library's own statics
  benchmark::Shutdown();
  return 0;
}
