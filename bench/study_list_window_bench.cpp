// The study-list window, headless, over a DICOMDIR holding a patient with
// one series of 5,000 images (and of 2,500 and 10,000, to see how the costs
// grow): showing the series as the plus glyph does (its image rows inserted
// at image level 2, after it was closed with the minus glyph) and
// refreshing the patient as F5 does (the DICOMDIR read again, every level
// fetched and matched against the nodes shown).
#include <benchmark/benchmark.h>
#include <ctype.h>
#include <dirent.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "Sl/SLdesktop.h"
#include "Sl/SLfields.h"
#include "Sl/SLrecords.h"
#include "bench/study_list_window.h"
#include "ui/QyUITreeList.h"

namespace {

struct Window : benchmedia::StudyListWindow {
  SLnode *patient = nullptr;
  SLnode *series = nullptr;

  // lowerNames: the big series' folder and files renamed to lower case, as
  // some media hold them (file IDs then match their entries only without
  // regard to case).
  Window(int images, bool lowerNames) {
    benchmedia::LargeDicomdirLayout layout;
    layout.patients = 2;
    layout.studiesPerPatient = 1;
    layout.bigSeriesImages = images;
    if (!Open(layout, [&] { return !lowerNames || lowerBigSeries(); })) return;
    CQyUITreeList *tree = window->GetDesktop()->GetTreeList();
    for (BAcomposite *p = tree->GetFirstItem(); p; p = p->GetNextSibling()) {
      auto *node = static_cast<SLnode *>(p);
      if (SLgetTextField(node->GetRecord(), IoNpatientID) == benchmedia::kBigPatientId)
        patient = node;
    }
    if (!patient) return;
    SLmanagerShowNode(window, patient->GetSerial());  // the lower pane shows it
    window->GetDesktop()->LoadSubtree(patient, false, nullptr);
    series = patient->FindByUid(benchmedia::kBigSeriesUid, DB_Series);
  }
  bool lowerBigSeries() const {
    const std::string from = folder + "/BIG", to = folder + "/big";
    DIR *d = opendir(from.c_str());
    if (!d) return false;
    std::vector<std::string> names;
    while (struct dirent *e = readdir(d))
      if (e->d_name[0] != '.') names.emplace_back(e->d_name);
    closedir(d);
    for (const std::string &n : names) {
      std::string lower = n;
      for (char &c : lower) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
      if (rename((from + "/" + n).c_str(), (from + "/" + lower).c_str()) != 0) return false;
    }
    return rename(from.c_str(), to.c_str()) == 0;
  }
};

// One window a series size, made on first use; gone before the window
// library's own statics (one window at a time: a window's rows cost memory).
std::unique_ptr<Window> gWindow;
int gImages = 0;
bool gLowerNames = false;

Window *ready(benchmark::State &state, bool lowerNames = false) {
  const int images = static_cast<int>(state.range(0));
  if (gImages != images || gLowerNames != lowerNames) {
    gWindow.reset();
    gWindow = std::make_unique<Window>(images, lowerNames);
    gImages = images;
    gLowerNames = lowerNames;
  }
  if (gWindow->series) return gWindow.get();
  state.SkipWithError("the window over the large DICOMDIR could not be made");
  return nullptr;
}

// The tree-list's event for an item, as its pane sends it.
int send(Window &w, uint32_t code, SLnode *node) {
  CQyUITreeListEvent event;
  event.code = code;
  event.treeList = w.window->GetDesktop()->GetTreeList();
  event.item = node;
  return code == CQyUITreeList::kEventRefreshKey ? w.window->GetDesktop()->OnRefresh(&event)
                                                 : w.window->GetDesktop()->OnExpandRequest(&event);
}

void BM_ShowSeries(benchmark::State &state) {
  Window *w = ready(state);
  if (!w) return;
  CQyUITreeList *tree = w->window->GetDesktop()->GetTreeList();
  for (auto _ : state) {
    send(*w, CQyUITreeList::kEventCollapseRequest, w->series);
    send(*w, CQyUITreeList::kEventExpandRequest, w->series);
  }
  state.counters["rows"] = static_cast<double>(tree->GetPaneItemCount(1));
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_ShowSeries)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

void refreshPatient(benchmark::State &state, bool lowerNames) {
  Window *w = ready(state, lowerNames);
  if (!w) return;
  // The series' image rows shown, as a user refreshes what they look at.
  if (!w->series->IsExpanded()) send(*w, CQyUITreeList::kEventExpandRequest, w->series);
  for (auto _ : state) send(*w, CQyUITreeList::kEventRefreshKey, w->patient);
  state.counters["rows"] =
      static_cast<double>(w->window->GetDesktop()->GetTreeList()->GetPaneItemCount(1));
  state.SetComplexityN(state.range(0));
}
void BM_RefreshPatient(benchmark::State &state) { refreshPatient(state, false); }
BENCHMARK(BM_RefreshPatient)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

// The big series' files named in lower case: each file ID found among its
// folder's entries without regard to case.
void BM_RefreshPatientLowerNames(benchmark::State &state) { refreshPatient(state, true); }
BENCHMARK(BM_RefreshPatientLowerNames)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity();

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gWindow.reset();
  return 0;
}
