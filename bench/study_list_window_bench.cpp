// The study-list window, headless, over a DICOMDIR holding a patient with
// one series of 5,000 images: showing the series (its image rows inserted
// at image level 2) and refreshing the patient (F5: the DICOMDIR read again,
// every level fetched and matched against the nodes shown).
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <string>

#include "Sl/SLdesktop.h"
#include "Sl/SLentry.h"
#include "Sl/SLfields.h"
#include "Sl/SLmanager.h"
#include "Sl/SLrecords.h"
#include "Sl/SLresources.h"
#include "bench/dicomdir_media.h"
#include "platform/mfc/afxdll.h"
#include "platform/win/controls/commctrl.h"
#include "platform/win/kernel/module.h"
#include "ui/QyUITreeList.h"

namespace {

struct Window {
  std::string folder;
  CWnd owner;
  CDynLinkLibrary *resources = nullptr;
  CSLmanager *window = nullptr;
  SLnode *patient = nullptr;
  SLnode *series = nullptr;

  Window() {
    char name[] = "/tmp/qy_bench_slwindowXXXXXX";
    benchmedia::LargeDicomdirLayout layout;
    layout.patients = 2;
    layout.studiesPerPatient = 1;
    if (!mkdtemp(name) || !benchmedia::makeLargeDicomdir(name, layout)) return;
    folder = name;
    InitCommonControls();
    KernelSetModuleFileName(QY_PROGRAM_DIR "/qyvu");
    resources = new CDynLinkLibrary(SLgetResourceModule(), SLgetResourceModule());
    owner.CreateEx(0, AfxRegisterWndClass(0), "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 1000, 700,
                   nullptr, nullptr);
    if (!SLmanagerCreate(&window, &owner, 1) || !SLmanagerOpenDicomDir(window, name)) return;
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
  ~Window() {
    if (window) SLmanagerDestroy(window);
    owner.DestroyWindow();
    delete resources;
    if (!folder.empty()) system(("rm -rf '" + folder + "'").c_str());
  }
};

// Made on first use; gone before the window library's own statics.
Window *gWindow = nullptr;
Window &window() {
  if (!gWindow) gWindow = new Window;
  return *gWindow;
}

bool ready(benchmark::State &state) {
  if (window().series) return true;
  state.SkipWithError("the window over the large DICOMDIR could not be made");
  return false;
}

void BM_ShowSeries5000(benchmark::State &state) {
  if (!ready(state)) return;
  Window &w = window();
  CQyUITreeList *tree = w.window->GetDesktop()->GetTreeList();
  for (auto _ : state) {
    tree->CollapseItem(w.series);
    w.series->ShowChildren();
  }
  state.counters["images"] = static_cast<double>(tree->GetPaneItemCount(1));
}
BENCHMARK(BM_ShowSeries5000)->Unit(benchmark::kMillisecond);

void BM_RefreshPatient5000(benchmark::State &state) {
  if (!ready(state)) return;
  Window &w = window();
  for (auto _ : state) benchmark::DoNotOptimize(w.window->GetDesktop()->ReloadPatient(w.patient));
}
BENCHMARK(BM_RefreshPatient5000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char **argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  delete gWindow;
  return 0;
}
