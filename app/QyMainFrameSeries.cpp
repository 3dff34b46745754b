// The main frame's part in series windows: the empty window a series waits
// in, its document by the best template, the tiling of the child frames and
// the background reader's results.
#include "app/QyMainFrame.h"
#include "app/QyMainFrameParts.h"
#include "app/QySeriesDocTemplate.h"
#include "app/QyWinDoc.h"
#include "Sl/SLentry.h"
#include "platform/mfc/afxdlg.h"
#include "ui/MultiMon.h"
#include "viewer/model/MMpixelReader.h"
#include "viewer/model/MMseriesNode.h"
#include "viewer/model/MMseriesWindows.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/views/MMchildWnd.h"
#include "viewer/views/MMtileManager.h"

namespace {

// The last registered template of resource id, or null.
CDocTemplate *lastTemplateOf(UINT id) {
  CWinApp *app = AfxGetApp();
  CDocTemplate *found = nullptr;
  for (POSITION p = app ? app->GetFirstDocTemplatePosition() : nullptr; p;)
    if (CDocTemplate *t = app->GetNextDocTemplate(p); t && t->GetResourceID() == id) found = t;
  return found;
}

}  // namespace

MMseriesFrame *CQyMainFrame::OpenEmptySeriesFrame(int32_t, int32_t) {
  CDocTemplate *empty = lastTemplateOf(CSeriesDocTemplate::kEmptySeries);
  if (!empty) {
    AfxMessageBox(AFX_IDP_FAILED_TO_OPEN_DOC, MB_OK, 0);
    return nullptr;
  }
  CFrameWnd *frame = empty->CreateNewFrame(nullptr, nullptr);
  if (!frame) return nullptr;
  empty->InitialUpdateFrame(frame, nullptr, TRUE);
  // Activated only when no child frame with a view lies above it.
  bool activate = true;
  if (CWnd *client = GetMDIClientWnd()) {
    for (CWnd *child = client->GetWindow(GW_CHILD); child; child = child->GetWindow(GW_HWNDNEXT)) {
      auto *other = dynamic_cast<CFrameWnd *>(child);
      if (!other) continue;
      if (other == frame) break;
      if (other->GetActiveView()) {
        activate = false;
        break;
      }
    }
  }
  if (activate) ActivateChild(frame);
  auto *series = dynamic_cast<MMseriesFrame *>(frame);
  if (!series) frame->DestroyWindow();
  return series;
}

void CQyMainFrame::ShowStudyList() { SLmanagerShow(m_pStudyList); }

MMseriesDocument *CQyMainFrame::OpenSeriesDocument(MMseriesFrame *, SLnode *seriesNode) {
  auto *node = dynamic_cast<CMMseriesNode *>(seriesNode);
  return node ? CSeriesDocTemplate::OpenSeriesDocument(node) : nullptr;
}

void CQyMainFrame::TileChildWindows(int32_t screen, int32_t position) {
  int32_t s = screen;
  if (s == -1) {
    s = 0;
    if (auto *frame = dynamic_cast<CMMchildWnd *>(MDIGetActive()))
      if (frame->GetTileScreen() != -1) s = frame->GetTileScreen();
  }
  // The tile tables hold the configured screens only.
  if (s < 0 || s >= MultiMonGetScreenCount()) return;
  int32_t columns = 0, rows = 0;
  if (!MMisFullTileMode(s)) MMgetTileMode(&columns, &rows, s);
  CWnd *client = GetMDIClientWnd();
  if (!client) return;
  CMMtileManager tiles(this, client);
  if (columns != -1 && rows != -1)
    tiles.Tile(columns, rows, screen, position);
  else
    tiles.SetCaptions(true);
  SetTileModeButtonIcon(columns, rows);
  client->Invalidate(TRUE);
}

LRESULT CQyMainFrame::OnPixelRead(WPARAM wParam, LPARAM lParam) {
  // Results are retrieved before input and paint: a reader that keeps up
  // would hold the keys, the close box and the count off until its last
  // frame. After a turn of results one after the other, with more waiting,
  // it pauses: those waiting are taken, then the input and the paint.
  const auto begin = CMMreadTurn::Clock::now();
  CBgndPixelReader &reader = MMgetPixelReader();
  MMonPixelReadDone(reader, &m_parts->studyListLink, static_cast<int32_t>(wParam),
                    static_cast<uint64_t>(lParam));
  if (const uint32_t hold =
          m_parts->readTurn.Handled(begin, CMMreadTurn::Clock::now(), reader.GetDoneCount()))
    reader.HoldFor(hold);
  return 0;
}
