// Series windows: the MDI child frame that holds one image view, and the
// subclassed MDI client that lays the frames out in tile cells, one grid
// per screen (screens are vertical slices of the display).
//
// A frame knows its cell and screen, can cover its own screen instead of
// the whole client ("screen-maximised"), hides its caption while tiled and
// then paints its own border, offers a caption toolbar at its top edge,
// cycles through the frames stacked in its cell and starts dragging its
// image. All of it runs on the UI thread.
#pragma once

#include <cstdint>

#include "platform/mfc/afxwin.h"
#include "viewer/interact/MMdragLinks.h"
#include "viewer/views/MMviewLinks.h"

class CMMmdiClient;
class COleDataSource;
class CQyUIDropDownToolBar;
class CPtrList;

// Makes the data source of a drag of view (which renders the formats
// offered to it on request; the drag releases it); null: no drag. The
// image drag source registers itself here.
using MMviewDragSourceFactory = COleDataSource *(*)(CView *view);
void MMsetViewDragSourceFactory(MMviewDragSourceFactory factory);

// Sent to a series frame: it answers with the series node (SLnode *) it
// displays, or null.
constexpr UINT kMMmsgDisplayedObject = WM_APP + 3;

// The gap around and between the cells the client paints and hit-tests.
constexpr int32_t kMMtileCellGap = 6;

class CMMchildWnd : public CMDIChildWnd, public CMMviewFrameLink {
  DECLARE_DYNAMIC(CMMchildWnd)
 public:
  CMMchildWnd() = default;
  // Deletes the caption toolbar.
  ~CMMchildWnd() override;

  virtual int32_t IsChildFrame() { return 1; }
  // Starts dragging the view's image from (x, y), the view's client
  // coordinates; the drag begins once the pointer leaves the client area.
  int32_t DragImage(int32_t x, int32_t y) override;
  // Drops the caption toolbar over the top edge (only while some window has
  // the focus); its cycle buttons work only with company in the cell.
  void ShowCaptionToolbar() override;
  // The patient (study) nodes of the view's current image; the
  // application's frame fills the list (of SLnode pointers).
  virtual void GetPatientNodes(CPtrList &list) = 0;
  virtual void GetStudyNodes(CPtrList &list) = 0;
  // The screen holding the centre of the window rectangle.
  int32_t GetScreenIndex() override;
  virtual int32_t IsTiled() { return m_tiled; }
  // Leaves screen-maximised state first; the cell and screen are kept.
  void ClearTileCell() override;
  virtual int32_t GetTileFlag() { return 0; }
  int32_t GetTileScreen() override { return m_tileScreen; }
  int32_t GetTileCell() override { return m_tileCell; }
  virtual void SetTileCell(int32_t cell, int32_t screen);
  // Cycles the frames of this frame's cell: 0 does it, another value is
  // returned untouched (the application's frame cycles its own class then).
  int32_t NextFrameInCell(int32_t sameClassOnly) override;
  int32_t PrevFrameInCell(int32_t sameClassOnly) override;
  // Gives up the cell; the main frame re-tiles that screen.
  virtual int32_t MoveToScreen(int32_t screen);
  // 1 covers the frame's own screen; any other mode restores it (0 when
  // it never was screen-maximised).
  int32_t ScreenMaximize(int32_t mode) override;
  virtual void FitToScreen();
  // Back into the tile cell, or the rectangle saved when maximised.
  virtual void RestoreTilePlacement();
  // Nothing of the frame is visible.
  virtual bool IsObscured();

  bool IsScreenMaximized() const override { return (m_state & kScreenMaximized) != 0; }
  void SetScreenMaximized(bool on);
  // The frame's screen within the MDI client, screen coordinates.
  void GetScreenWorkRect(RECT *rect);
  // The cell's rectangle in MDI-client coordinates; empty for a cell
  // outside the grid or a grid that gives no cell a pixel.
  void GetTileCellRect(RECT *rect, int32_t cell, int32_t screen, int32_t rows, int32_t columns);
  int32_t MoveToTileCell(int32_t cell, int32_t screen, int32_t rows, int32_t columns);
  void ShowCaption(bool on);
  bool IsCaptionShown() const override { return m_captionShown != 0; }
  bool IsNcActive() const { return m_active != 0; }
  int32_t CycleCellFrames(int32_t kind, bool maximised, int32_t screen, int32_t cell,
                          CRuntimeClass *frameClass);
  // The saved rectangle (MDI-client coordinates), empty before the first
  // screen maximise.
  const RECT &GetSavedRect() const { return m_savedRect; }
  CQyUIDropDownToolBar *GetCaptionToolbar() const { return m_captionToolbar; }
  // The main frame's MDI client, null when it is not subclassed.
  CMMmdiClient *GetMdiClient() const;

 protected:
  afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
  afx_msg void OnSysCommand(UINT nID, LPARAM lParam);
  afx_msg void OnNcPaint();
  afx_msg LRESULT OnNcHitTest(CPoint point);
  afx_msg BOOL OnNcActivate(BOOL bActive);
  afx_msg void OnContextMenu(CWnd *pWnd, CPoint pos);
  afx_msg LRESULT OnFrameSizeChanged(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnDropDownToolbar(WPARAM wParam, LPARAM lParam);
  afx_msg void OnUpdateTileMode(CCmdUI *pCmdUI);
  // context menus: a close arriving while one is tracked waits for it
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()

 private:
  enum : uint8_t { kScreenMaximized = 0x1 };
  // The window rectangle in MDI-client coordinates.
  RECT WindowRectInClient();
  void PaintOwnBorder();

  uint8_t m_state = 0;
  RECT m_savedRect{};
  int32_t m_tiled = 0;
  int32_t m_captionShown = 1;
  int32_t m_active = 0;
  int32_t m_tileCell = -1;
  int32_t m_tileScreen = -1;
  CQyUIDropDownToolBar *m_captionToolbar = nullptr;
};

class CMMmdiClient;
// Shows the MDI client's context menu for view (null: none on that
// screen) and screen at pos; the context menus register it.
using MMmdiClientMenuHandler = void (*)(CMMmdiClient *client, CView *view, int32_t screen,
                                        CPoint pos);
void MMsetMdiClientMenuHandler(MMmdiClientMenuHandler handler);

// The main frame's MDI client, subclassed: black background, the cell
// grid of every screen with a tile mode, cell hit tests for drops,
// re-tiling when resized.
class CMMmdiClient : public CWnd {
  DECLARE_DYNAMIC(CMMmdiClient)
 public:
  CMMmdiClient() = default;

  // The active view of the first frame (z-order) on screen; else that of
  // the last frame walked; null without frames.
  CView *FindViewOnScreen(int32_t screen);
  // rows x columns rectangles (client coordinates) row-major into out;
  // false (nothing written) when the grid has no cell of a pixel.
  bool GetTileCellRects(int32_t rows, int32_t columns, int32_t screen, RECT *out, int32_t gap);
  // The cell and screen under point (screen coordinates); a later screen
  // wins. 0 off every cell.
  int32_t HitTestTileCell(POINT point, int32_t *cell, int32_t *screen);
  // The menu being shown (it measures its owner-drawn items); null.
  void SetPopupMenu(CMenu *menu) { m_popupMenu = menu; }
  CMenu *GetPopupMenu() const { return m_popupMenu; }

 protected:
  afx_msg BOOL OnEraseBkgnd(CDC *pDC);
  afx_msg void OnPaint();
  afx_msg void OnWindowPosChanged(WINDOWPOS *lpwndpos);
  afx_msg void OnContextMenu(CWnd *pWnd, CPoint pos);
  afx_msg void OnMeasureItem(int nIDCtl, LPMEASUREITEMSTRUCT lpMeasureItemStruct);
  // context menus: the choices that open and close windows, run here
  afx_msg LRESULT OnRunMenuChoice(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()

 private:
  // The client area, cut to the screen's slice with several screens;
  // false when nothing of it is left.
  bool GetScreenArea(int32_t screen, RECT *area);

  CMenu *m_popupMenu = nullptr;
};

// The next CMMchildWnd after frame (null: from the first child) in the
// client's z-order; null at the end or when frame is not the client's.
CMMchildWnd *MMnextChildFrame(CWnd *client, CMMchildWnd *frame);
// The image view with serial id: among the documents' views of every
// template, then the active views of the client's frames; null.
CView *MMfindViewById(CWnd *client, int32_t id);
// Counts the frames of (screen, cell) (of frameClass when given) from the
// top; kind 1 brings the next to the top, kind 2 the previous, 0 counts.
int32_t MMcycleCellFrames(CWnd *client, int32_t kind, bool maximised, int32_t screen, int32_t cell,
                          CRuntimeClass *frameClass);
// Every screen-maximised frame restored.
void MMrestoreScreenMaximized(CWnd *client);
