// Images dragged out of a viewer window and data dropped onto a view.
//
// The data source a child frame's image drag offers renders, when asked:
// CF_DIB (the view's picture, for any target), 513 (a copy of the view's
// current tile, in a global block holding its address; the receiver owns
// the block and the copy) and 514 (a global block holding the view's
// 32-bit serial number). The source keeps the view's serial number, not the
// view: a view closed during the drag renders nothing.
//
// The drop target of a view takes 525, 524 and 514 over a point the view
// accepts. Private formats never leave the process: drags are in-process.
#pragma once

#include <cstdint>

#include "platform/mfc/afxole.h"
#include "viewer/interact/MMdragLinks.h"

class CIrc;

// How the data source finds a view by its serial number (the main frame's
// views); null for one that is gone. Without a finder every view is gone.
using MMdragViewFinder = CMMdragView *(*)(int32_t serial);
void MMsetDragViewFinder(MMdragViewFinder finder);
// Where the status-bar message of a bitmap that cannot be rendered goes.
using MMstatusMessageSink = void (*)(UINT stringId);
void MMsetDragStatusSink(MMstatusMessageSink sink);

class CMMimageDataSource : public COleDataSource {
 public:
  // 0: no view.
  explicit CMMimageDataSource(int32_t viewSerial = 0) : m_viewSerial(viewSerial) {}
  // Releases the tile held.
  ~CMMimageDataSource() override;

  // Holds a reference on the tile (null: none), releasing the one held.
  void SetTile(CIrc *tile);
  CIrc *GetTile() const { return m_tile; }
  int32_t GetViewSerial() const { return m_viewSerial; }

  BOOL OnRenderData(LPFORMATETC lpFormatEtc, LPSTGMEDIUM lpStgMedium) override;

 private:
  BOOL RenderDib(LPSTGMEDIUM medium);
  BOOL RenderTile(LPSTGMEDIUM medium);
  BOOL RenderView(LPSTGMEDIUM medium);

  int32_t m_viewSerial;
  CIrc *m_tile = nullptr;  // one reference
};

class CMMviewDropTarget : public COleDropTarget {
 public:
  // The view served; null until the view registers the target (a target
  // without a view takes nothing).
  CMMdropView *m_view = nullptr;

  DROPEFFECT OnDragEnter(CWnd *pWnd, COleDataObject *pDataObject, DWORD dwKeyState,
                         CPoint point) override;
  DROPEFFECT OnDragOver(CWnd *pWnd, COleDataObject *pDataObject, DWORD dwKeyState,
                        CPoint point) override;
  BOOL OnDrop(CWnd *pWnd, COleDataObject *pDataObject, DROPEFFECT dropEffect,
              CPoint point) override;

 private:
  DROPEFFECT EffectAt(COleDataObject *data, CPoint point);
};
