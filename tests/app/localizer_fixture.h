// What the localizer suites share: a study's axial and sagittal series in
// one frame of reference, each shown by a mosaic view (of the given class)
// in an MDI child of a main frame.
#pragma once

#include <string>
#include <vector>

#include "platform/mfc/afxwin.h"
#include "viewer/mosaic_view_fixture.h"
#include "viewer/views/MMmosaicGrid.h"

namespace loctest {

const char kStudyReference[] = "1.2.63.7";
// Frames of kSide x kSide pixels of 1 mm.
constexpr int32_t kSide = 100;

// A series whose frames lie in one frame of reference (empty: unknown).
class StudySeries : public mosaictest::SeriesImage {
 public:
  int32_t GetFrameOfReferenceUID(CString &uid) override {
    uid = reference.c_str();
    return reference.empty() ? 0 : 1;
  }
  std::string reference = kStudyReference;
};

// A frame with its plane: origin, row and column directions.
inline void place(irctest::IrcFrame *f, MMvec3 origin, MMvec3 row, MMvec3 column) {
  auto *o = new CMMimageOrientation(column, row);
  f->SetOrientation(o);
  o->Release();
  f->SetPosition(new MMvec3(origin));
}

// Axial slices at z = 0, 10, 20; sagittal slices at x = 30, 50 (the axial
// slice at z = 10 cuts each sagittal image along its row 40).
inline void addAxialSlices(StudySeries *series) {
  for (int32_t k = 0; k < 3; ++k)
    place(series->AddFrame(kSide, kSide, mosaictest::frameValue(k)), MMvec3{0, 0, 10.0f * k},
          MMvec3{1, 0, 0}, MMvec3{0, 1, 0});
}
inline void addSagittalSlices(StudySeries *series) {
  for (int32_t k = 0; k < 2; ++k)
    place(series->AddFrame(kSide, kSide, mosaictest::frameValue(k)), MMvec3{30.0f + 20 * k, 0, 50},
          MMvec3{0, 1, 0}, MMvec3{0, 0, -1});
}

// A view of viewClass over series, columns x 1 tiles, in a new child of
// main; null when the child has no such view.
template <class View>
View *openSeriesView(CMDIFrameWnd *main, CRuntimeClass *viewClass, StudySeries *series, RECT rect,
                     int32_t columns, CMDIChildWnd **child) {
  CCreateContext context;
  context.m_pNewViewClass = viewClass;
  *child = new CMDIChildWnd;
  (*child)->Create(nullptr, "Series", WS_CHILD | WS_VISIBLE | WS_OVERLAPPEDWINDOW, rect, main,
                   &context);
  auto *view = dynamic_cast<View *>(
      CWnd::FromHandlePermanent(::GetDlgItem((*child)->m_hWnd, AFX_IDW_PANE_FIRST)));
  if (!view) return nullptr;
  view->SetLayoutCounts(columns, 1);
  (*child)->InitialUpdateFrame(nullptr, TRUE);
  CIrc *templ = irctest::tileOn(static_cast<CMMframe *>(series->GetHead()), 32, 32);
  irctest::setWindow(templ, mosaictest::kStoredMax / 2.0f, float(mosaictest::kStoredMax));
  view->CMMviewMosaic::AttachSeries(templ, series, 0, nullptr);
  templ->Release();
  view->SetLayout(columns, 1);
  view->UpdateDisplay(0);
  return view;
}

// The grid's tiles in order.
inline std::vector<CIrc *> gridTiles(CMMviewMosaic *view) {
  std::vector<CIrc *> out;
  CMMmosaicGrid *grid = view->GetGrid();
  POSITION column = nullptr, position = nullptr;
  if (grid) grid->GetStartPosition(&column, &position);
  while (column) out.push_back(grid->GetNextTile(&column, &position));
  return out;
}

}  // namespace loctest
