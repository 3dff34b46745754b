// Drops on the main frame: a view dragged to a tile cell moves its frame
// there; study-list rows dropped on the MDI client open in that cell.
// UI thread only.
#pragma once

#include <cstdint>

#include "platform/mfc/afxole.h"

class CMMmdiClient;

// The main frame's side. point: main-frame client coordinates.
// True over a cell of a screen on the MDI client, or anywhere on the
// client when screen 0 is in full tile mode.
bool MMcanDropOnClient(CWnd *mainFrame, CMMmdiClient *client, POINT point);
// Hands the dropped block (read, not freed) to the cell under point:
// 514 moves the view's frame there; 525 (SL_FORMAT_OBJECTS, a pointer-sized
// block naming the study-list window) opens the study list's selection
// there (524 its alternate action). 1 when handled; 0 for an unknown
// format, a short block or a serial number naming no view.
int32_t MMdropOnClient(CWnd *mainFrame, CMMmdiClient *client, HGLOBAL data, CLIPFORMAT format,
                       POINT point);

class CMMframeDropTarget : public COleDropTarget {
 public:
  // Serves mainFrame (register it on that window) and its MDI client.
  CMMframeDropTarget(CWnd *mainFrame, CMMmdiClient *client)
      : m_mainFrame(mainFrame), m_client(client) {}

  DROPEFFECT OnDragEnter(CWnd *pWnd, COleDataObject *pDataObject, DWORD dwKeyState,
                         CPoint point) override;
  DROPEFFECT OnDragOver(CWnd *pWnd, COleDataObject *pDataObject, DWORD dwKeyState,
                        CPoint point) override;
  // Fetches the first of 525, 524, 514 offered, hands it to the main frame
  // and frees it once that returns; no data: the drop fails.
  BOOL OnDrop(CWnd *pWnd, COleDataObject *pDataObject, DROPEFFECT dropEffect,
              CPoint point) override;

 private:
  CWnd *m_mainFrame;
  CMMmdiClient *m_client;
};
