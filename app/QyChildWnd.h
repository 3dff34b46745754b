// The MDI child frame of a viewer series window. It shows the series node
// while the window is still empty, creates the view when a document is
// bound, keeps its client matched to the view's tile layout while sized,
// switches the MDI frame's menus on activation and, when it goes before a
// document took the series, cancels the series' reads and unloads it.
//
// Ownership: the window system owns the frame. It holds one reference on
// the displayed series node until that is cleared. UI thread only.
#pragma once

#include <cstdint>

#include "app/QySeriesDocTemplate.h"
#include "viewer/model/MMseriesWindows.h"
#include "viewer/views/MMchildWnd.h"

class CDocTemplate;
class CDocument;
class SLnode;

// Sent to a series frame: it answers with the series node it shows (the
// waiting one, else that of its view's series image), or 0.
extern const UINT QYWM_GETDISPLAYEDOBJECT;
// Sent to a series frame: fit it to its view's layout; answers 1.
extern const UINT QYWM_FITFRAMETOLAYOUT;

// Whether windows move and size with their contents; re-read from the
// desktop settings each time a move or size loop starts.
extern bool g_bDragFullWindows;

// What the frame asks of its viewer view. The application's viewer view
// implements it; the frame treats a view without it as no viewer view.
class CQyChildView {
 public:
  virtual ~CQyChildView() = default;
  // Cine is playing: the frame keeps its size.
  virtual bool IsPlayingCine() = 0;
  // The magnifying glass is open: the frame sizes freely and does not
  // maximise over its screen.
  virtual bool IsMagnifierOpen() = 0;
  // The width and height the view's and the frame's non-client areas add.
  virtual SIZE GetNonClientExtra() = 0;
  // The layout bitmap's size; false without a layout.
  virtual bool GetLayoutSize(SIZE *size) = 0;
  // Lays the tiles out for a client of size; available, when given, is the
  // largest client the screen allows. False when the view refuses.
  virtual bool ResizeLayout(SIZE size, int32_t flag1, int32_t flag2, int32_t flag3,
                            const SIZE *available) = 0;
  // Lays the tiles out for the current client; non-zero when it changed.
  virtual int32_t RefreshLayout(int32_t flag) = 0;
  // Centres the layout bitmap in the client area.
  virtual void CenterLayoutInClient() = 0;
  // Raises the read priority of the pages around the current one.
  virtual void PrioritizePageReads(int32_t value) = 0;
  // The series node of the view's series image; null when its data object
  // is none.
  virtual SLnode *GetViewSeriesNode() = 0;
};

// Called when a series frame is destroyed (the main frame stops the
// loading animation that ran on it); null: nothing.
using QyFrameDestroyedHandler = void (*)(CWnd *frame);
void QySetFrameDestroyedHandler(QyFrameDestroyedHandler handler);

class CQyChildWnd : public CMMchildWnd, public MMseriesFrame, public CQySeriesFrameBinding {
  DECLARE_DYNCREATE(CQyChildWnd)
 public:
  CQyChildWnd() = default;
  // Runs OnDestroyFrame when WM_DESTROY never came; releases the node.
  ~CQyChildWnd() override;

  // --- the series node's side (MMseriesFrame) ---
  // Shows node (null clears it; a reference is held until then) with
  // title as the window text; clearing keeps the text.
  void SetDisplayedObject(SLnode *node, const char *title) override;
  void Activate() override;
  void PostClose() override;
  SLnode *GetDisplayedObject() const { return m_pDisplayedObject; }

  // Loads the template's icon; with it, creates the template's view (none
  // for a template without view class); sets the small icon. True.
  BOOL BindDocument(CDocument *document, CDocTemplate *docTemplate) override;
  // The active view when it is a viewer view, else null.
  CView *GetActiveWinView();
  // Moves the window unless its viewer view plays cine.
  void MoveFrame(const RECT &rect, BOOL repaint);
  // Fits the frame to its view's layout bitmap within its screen.
  void FitFrameToLayout(bool retry);

  // --- the base's operations ---
  LRESULT DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void ActivateFrame(int nCmdShow = -1) override;
  void OnUpdateFrameMenu(BOOL bActive, CWnd *pActivateWnd, HMENU hMenuAlt) override;
  using CMDIChildWnd::OnUpdateFrameMenu;
  void GetPatientNodes(CPtrList &list) override;
  void GetStudyNodes(CPtrList &list) override;
  // Cycles the frames of this cell; true: of this class only.
  int32_t NextFrameInCell(int32_t sameClassOnly) override;
  int32_t PrevFrameInCell(int32_t sameClassOnly) override;
  // Refused (0) while the magnifying glass is open.
  int32_t ScreenMaximize(int32_t mode) override;

 protected:
  afx_msg void OnSizing(UINT fwSide, LPRECT pRect);
  afx_msg BOOL OnNcActivate(BOOL bActive);
  DECLARE_MESSAGE_MAP()

 private:
  // Once: a series no document took is cancelled and unloaded; the main
  // frame is told the frame is gone.
  void OnDestroyFrame();
  CQyChildView *GetChildView();

  SLnode *m_pDisplayedObject = nullptr;
  // The document BindDocument gave, while its template lists it.
  CDocument *m_pBoundDocument = nullptr;
  CDocTemplate *m_pBoundTemplate = nullptr;
  HICON m_boundIcon = nullptr;  // BindDocument's, freed with the frame
  bool m_destroyed = false;
};
