/*
 * Turns an OLE drag over the main frame into a moved child window or an opened study-list
 * selection. Hovering checks the offered formats and asks MMcanDropOnClient about the point;
 * OnDrop then fetches one data block and passes it to MMdropOnClient. The drop works out screen
 * and cell afresh, so nothing is remembered from the hover. Points arrive in main-frame client
 * coordinates and are converted to screen coordinates before the hit tests.
 */
#include "viewer/views/MMframeDropTarget.h"

#include "Sl/SLentry.h"
#include "viewer/interact/MMdragLinks.h"
#include "ui/MultiMon.h"
#include "viewer/model/MMshell.h"
#include "viewer/views/MMdisplaySession.h"
#include "viewer/views/MMchildWnd.h"

namespace {

// In the order a drop takes them.
constexpr CLIPFORMAT kDropFormats[] = {kMMformatSlItems, kMMformatSlAlternate, kMMformatView};

POINT toScreen(CWnd *wnd, POINT p) {
  wnd->ClientToScreen(&p);
  return p;
}

}  // namespace

bool MMcanDropOnClient(CWnd *mainFrame, CMMmdiClient *client, POINT point) {
  if (!mainFrame || !client || !client->GetSafeHwnd()) return false;
  const POINT screen = toScreen(mainFrame, point);
  // The MDI client itself must be the window found at the point, so a spot covered by a child
  // frame or another window is refused.
  if (::WindowFromPoint(screen) != client->m_hWnd) return false;
  int32_t cell = -1, screenIndex = -1;
  if (client->HitTestTileCell(screen, &cell, &screenIndex)) return true;
  return MMisFullTileMode(0);
}

int32_t MMdropOnClient(CWnd *mainFrame, CMMmdiClient *client, HGLOBAL data, CLIPFORMAT format,
                       POINT point) {
  if (!mainFrame || !client) return 0;
  const POINT at = toScreen(mainFrame, point);
  int32_t screen = MultiMonScreenFromPoint(at.x, at.y), cell = -1;
  // Full tile mode skips the hit test, and a miss resets the cell whatever the test wrote, so the
  // calls below then get a screen but cell -1.
  if (!MMisFullTileMode(screen) && !client->HitTestTileCell(at, &cell, &screen)) cell = -1;
  switch (format) {
    case kMMformatView: {
      int32_t serial = 0;
      if (!MMreadDropBlock(data, &serial)) return 0;
      CView *view = MMfindViewById(client, serial);
      if (!view) return 0;
      if (auto *frame = dynamic_cast<CMMchildWnd *>(view->GetParentFrame())) {
        frame->ClearTileCell();
        if (MMshell *shell = MMgetShell()) shell->TileChildWindows(screen, cell);
      }
      return 1;
    }
    case kMMformatSlAlternate:
    case kMMformatSlItems: {
      CSLmanager *manager = nullptr;
      if (!MMreadDropBlock(data, &manager)) return 0;
      if (format == kMMformatSlItems)
        SLmanagerOpenSelected(manager, cell, screen);
      else
        SLmanagerOpenSelectedAlternate(manager, cell, screen);
      return 1;
    }
    default:
      return 0;
  }
}

DROPEFFECT CMMframeDropTarget::OnDragEnter(CWnd *pWnd, COleDataObject *pDataObject,
                                           DWORD dwKeyState, CPoint point) {
  return OnDragOver(pWnd, pDataObject, dwKeyState, point);
}

DROPEFFECT CMMframeDropTarget::OnDragOver(CWnd *, COleDataObject *pDataObject, DWORD,
                                          CPoint point) {
  bool offered = false;
  for (CLIPFORMAT f : kDropFormats) offered |= pDataObject->IsDataAvailable(f) != FALSE;
  return offered && MMcanDropOnClient(m_mainFrame, m_client, point) ? DROPEFFECT_COPY
                                                                    : DROPEFFECT_NONE;
}

BOOL CMMframeDropTarget::OnDrop(CWnd *, COleDataObject *pDataObject, DROPEFFECT, CPoint point) {
  for (CLIPFORMAT f : kDropFormats) {
    if (!pDataObject->IsDataAvailable(f)) continue;
    // The first offered format decides: a source offering both study-list rows and a view is
    // handled as rows, and a failed fetch ends the drop without trying the next format.
    HGLOBAL data = pDataObject->GetGlobalData(f);
    if (!data) return FALSE;
    const int32_t done = MMdropOnClient(m_mainFrame, m_client, data, f, point);
    ::GlobalFree(data);
    return done != 0;
  }
  return FALSE;
}
