// The tree-list on a study of one series with 5,000 images in the detail
// pane, headless: expanding the series (5,000 rows inserted), collapsing it
// (5,000 rows found and removed), selecting every image (Ctrl+A) and
// repainting the pane.
#include <benchmark/benchmark.h>

#include "platform/mfc/afxwin.h"
#include "platform/win/controls/commctrl.h"
#include "ui/QyUITreeList.h"

namespace {

constexpr int kImages = 5000;
constexpr UINT kIds[2] = {101, 102};

// Owner window, panes, and the tree patient > study > series > images.
struct Study {
  CWnd owner;
  CQyUITreeList tree;
  CQyUITreeListItem *patient = nullptr;
  CQyUITreeListItem *series = nullptr;
  Study() {
    InitCommonControls();
    owner.CreateEx(0, AfxRegisterWndClass(0), "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 600, 400,
                   nullptr, nullptr);
    // The panes stand side by side: the first covers x 0 to 200, the second 200 to 600, which
    // fills the owner's width of 600.
    for (int p = 0; p < 2; ++p)
      CreateWindowExA(0, WC_LISTVIEW, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, p * 200, 0,
                      p ? 400 : 200, 400, owner.GetSafeHwnd(),
                      reinterpret_cast<HMENU>(UINT_PTR{kIds[p]}), nullptr, nullptr);
    tree.SetDetailPane(1);
    // The tree is given the list views by control ID and parent, so both must have been created by
    // now with the IDs in kIds.
    tree.Create(kIds[0], &owner, kIds[1], &owner);
    tree.SetPaneGlyphs(1, 1);
    CQyUITreeListColumnSet *set0 = tree.AddColumnSet(0);
    set0->AddColumn("Patient", 180);
    CQyUITreeListColumnSet *set1 = tree.AddColumnSet(1);
    set1->AddColumn("Study", 200);
    set1->AddColumn("Date", 100);
    tree.RefreshPanes();
    patient = tree.InsertItem(nullptr, -1, -1, set0, 0, TRUE);
    CQyUITreeListItem *study = tree.InsertItem(patient, -1, -1, set1, 1, FALSE);
    series = tree.InsertItem(study, -1, -1, set1, 2, FALSE);
    for (int i = 0; i < kImages; ++i) tree.InsertItem(series, -1, -1, set1, 100 + i, FALSE);
    // The study is marked expanded before the patient is opened, so that opening the patient finds
    // it open already. The series stays collapsed, the state the benchmarks start from.
    study->m_state |= CQyUITreeListItem::kExpanded;
    tree.ExpandItem(patient);
    tree.SelectItem(patient, CQyUITreeList::kSet);
  }
  ~Study() {
    // The items go while the panes still exist; destroying the owner takes its child windows with
    // it.
    tree.DeleteAllItems();
    owner.DestroyWindow();
  }
};

Study &study() {
  // Built on the first call and shared by all four benchmarks, so the 5,000 inserts happen once
  // and outside the timed loops. Each benchmark must therefore leave the series collapsed for the
  // next one.
  static Study s;
  return s;
}

void BM_ExpandSeries5000(benchmark::State &st) {
  Study &s = study();
  for (auto _ : st) {
    s.tree.LockPaneRedraw(1);  // as the owner does around bulk changes
    s.tree.ExpandItem(s.series);
    s.tree.UnlockPaneRedraw(1);
    st.PauseTiming();
    // Collapsing again, untimed, gives the next pass 5,000 rows to insert; expanding an open
    // series would measure nothing.
    s.tree.CollapseItem(s.series);
    st.ResumeTiming();
  }
}
BENCHMARK(BM_ExpandSeries5000)->Unit(benchmark::kMillisecond);

void BM_CollapseSeries5000(benchmark::State &st) {
  Study &s = study();
  for (auto _ : st) {
    // The reverse of BM_ExpandSeries5000: the rows are put back off the clock, and only their
    // removal under the redraw lock is timed.
    st.PauseTiming();
    s.tree.ExpandItem(s.series);
    st.ResumeTiming();
    s.tree.LockPaneRedraw(1);
    s.tree.CollapseItem(s.series);
    s.tree.UnlockPaneRedraw(1);
  }
}
BENCHMARK(BM_CollapseSeries5000)->Unit(benchmark::kMillisecond);

void BM_SelectAll5000(benchmark::State &st) {
  Study &s = study();
  s.tree.ExpandItem(s.series);
  // Any image would name the level to select; the first child is simply at hand once the series is
  // open.
  CQyUITreeListItem *first = static_cast<CQyUITreeListItem *>(s.series->GetFirstChild());
  for (auto _ : st) {
    s.tree.LockPaneRedraw(1);
    s.tree.SelectAllAtLevel(first);
    s.tree.UnlockPaneRedraw(1);
    st.PauseTiming();
    // Clears the selection off the clock, so each pass selects all the images anew rather than
    // finding them selected.
    s.tree.SelectAllChildren(s.series, FALSE);
    st.ResumeTiming();
  }
  s.tree.CollapseItem(s.series);
}
BENCHMARK(BM_SelectAll5000)->Unit(benchmark::kMillisecond);

void BM_RepaintDetailPane(benchmark::State &st) {
  Study &s = study();
  s.tree.ExpandItem(s.series);
  CQyUITreeListPane *pane = s.tree.GetPane(1);
  // RDW_UPDATENOW paints before the call returns. Without it the pane would only be marked for a
  // later paint message, and the loop would time no drawing.
  for (auto _ : st)
    pane->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
  s.tree.CollapseItem(s.series);
}
BENCHMARK(BM_RepaintDetailPane)->Unit(benchmark::kMicrosecond);

}  // namespace
BENCHMARK_MAIN();
