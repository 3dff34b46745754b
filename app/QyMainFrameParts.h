// What the main frame owns beside its own fields: the subclassed MDI
// client, its drop target, the toolbars and bars, the toolbar layout, the
// viewer's node factory and the study list's side of the pixel reader.
// Private to app/.
#pragma once

#include <cstdint>
#include <memory>

#include "app/QyMainFrame.h"
#include "platform/mfc/afxole.h"
#include "ui/QyUIAnimatedIcon.h"
#include "ui/QyUIGridSizePicker.h"
#include "ui/QyUIcustomToolBar.h"
#include "ui/QyUItoolbarLayout.h"
#include "viewer/sync/MMcine.h"
#include "viewer/model/MMimageNode.h"
#include "viewer/model/MMnodeFactory.h"
#include "viewer/views/MMchildWnd.h"
#include "viewer/views/MMframeDropTarget.h"
#include "viewer/views/MMstatusBar.h"
#include "viewer/views/MMviewMosaicCmds.h"

// The study-list window as the viewer's nodes and the reader's results ask
// it.
class CQyStudyListLink : public CMMstudyListLink {
 public:
  CSLmanager *m_window = nullptr;
  SLnode *FindNodeBySerial(int32_t serial) override;
  void RefreshNode(SLnode *node) override;
};

// commands
// The frame's drop target: the frame decides where a drop may land
// (CanDropAt) and what it does there (DropAt).
class CQyFrameDropTarget : public CMMframeDropTarget {
 public:
  CQyFrameDropTarget(CQyMainFrame *frame, CMMmdiClient *client)
      : CMMframeDropTarget(frame, client), m_frame(frame) {}
  DROPEFFECT OnDragOver(CWnd *pWnd, COleDataObject *pDataObject, DWORD dwKeyState,
                        CPoint point) override;
  BOOL OnDrop(CWnd *pWnd, COleDataObject *pDataObject, DROPEFFECT dropEffect,
              CPoint point) override;

 private:
  CQyMainFrame *m_frame;
};

// What a viewer view asks of the main frame.
class CQyViewCommandHost : public MMviewCommandHost {
 public:
  explicit CQyViewCommandHost(CQyMainFrame *frame) : m_frame(frame) {}
  void ShowLayoutPickerForView(CMMviewMosaic *view) override;
  void ShowDrawingBar() override;
  void SetSizeModeButtonIcon(int32_t mode) override;
  void ShowStatusMessage(UINT stringId) override;

 private:
  CQyMainFrame *m_frame;
};

class CQyMainFrameParts {
 public:
  // The docking bars, by slot.
  enum : int32_t { kWindowLevelBar = 0, kLutBar = 1, kMosaicBar = 2, kDockingBarCount = 3 };

  explicit CQyMainFrameParts(CQyMainFrame *frame)
      : dropTarget(frame, &mdiClient), viewCommandHost(frame) {}

  CMMmdiClient mdiClient;
  CQyFrameDropTarget dropTarget;
  CQyViewCommandHost viewCommandHost;
  CCustomToolBar toolBars[CQyMainFrame::kToolbarCount];
  CControlBar *dockingBars[kDockingBarCount] = {};  // owned by their maker's windows
  CMMstatusBar statusBar;
  CBitmap colorSwatch;
  CToolbarLayout layout;
  CMMnodeFactory nodeFactory;
  CQyStudyListLink studyListLink;
  std::unique_ptr<CQyUIGridSizePicker> viewLayoutPicker;  // made on first use
  std::unique_ptr<CQyUIGridSizePicker> frameLayoutPicker;
  CMMcinePlayer cine;  // timer 1: every playing view
  UINT_PTR activityTimer = 0;
  uint8_t activityFlags = 0;  // bit 0: the reader is busy
  CMMreadTurn readTurn;       // the reader's results taken one after the other
  // timers and messages
  CQyUIAnimatedIcon animIcon;     // the animated frame's small icon
  HWND animatedWindow = nullptr;  // its window, to tell when it is gone
  // end of timers and messages
  bool readerStarted = false;
  bool comStarted = false;
  bool dropRegistered = false;
};
