// Control bars: the bars a frame lays out along its edges (CControlBar),
// the toolbar and status bar over their controls, the dialog bar made from
// a dialog template, and the thin wrappers over the two controls.
//
// A bar answers WM_SIZEPARENT: it takes its edge of the rectangle still
// free (top, bottom, left or right by its CBRS_ALIGN_ bit) at the size
// CalcFixedLayout gives and shrinks the rectangle by it; when only asked
// (bStretch FALSE) it adds its size to sizeTotal instead of moving. At
// WM_IDLEUPDATECMDUI a visible bar updates its items (OnUpdateCmdUI)
// through its owner, which routes the requests as commands are routed.
//
// The bar style (m_dwStyle, CBRS_) is kept apart from the window style:
// Create passes the window bits on and keeps the CBRS_ bits.
//
// The rubber-band tracker lives in afxtracker.h, included here as callers
// expect it with the bars.
#pragma once

#include <vector>

#include "platform/mfc/afxcoll.h"
#include "platform/mfc/afxdlg.h"
#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxres.h"
#include "platform/mfc/afxtracker.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/controls/commctrl.h"

// Bar styles.
#define CBRS_FLOATING 0x00000001L
#define CBRS_SIZE_FIXED 0x00000002L
#define CBRS_SIZE_DYNAMIC 0x00000004L
#define CBRS_HIDE_INPLACE 0x00000008L
#define CBRS_TOOLTIPS 0x00000010L
#define CBRS_FLYBY 0x00000020L
#define CBRS_FLOAT_MULTI 0x00000040L
#define CBRS_BORDER_3D 0x00000080L
#define CBRS_BORDER_LEFT 0x00000100L
#define CBRS_BORDER_TOP 0x00000200L
#define CBRS_BORDER_RIGHT 0x00000400L
#define CBRS_BORDER_BOTTOM 0x00000800L
#define CBRS_BORDER_ANY 0x00000F00L
#define CBRS_ALIGN_LEFT 0x00001000L
#define CBRS_ALIGN_TOP 0x00002000L
#define CBRS_ALIGN_RIGHT 0x00004000L
#define CBRS_ALIGN_BOTTOM 0x00008000L
#define CBRS_ALIGN_ANY 0x0000F000L
#define CBRS_GRIPPER 0x00400000L
#define CBRS_ALL 0x0040FFFFL
#define CBRS_NOALIGN 0x00000000L
#define CBRS_LEFT (CBRS_ALIGN_LEFT | CBRS_BORDER_RIGHT)
#define CBRS_TOP (CBRS_ALIGN_TOP | CBRS_BORDER_BOTTOM)
#define CBRS_RIGHT (CBRS_ALIGN_RIGHT | CBRS_BORDER_LEFT)
#define CBRS_BOTTOM (CBRS_ALIGN_BOTTOM | CBRS_BORDER_TOP)
#define CBRS_ORIENT_HORZ (CBRS_ALIGN_TOP | CBRS_ALIGN_BOTTOM)
#define CBRS_ORIENT_VERT (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)
#define CBRS_ORIENT_ANY (CBRS_ORIENT_HORZ | CBRS_ORIENT_VERT)

// CalcDynamicLayout's mode bits.
#define LM_STRETCH 0x01
#define LM_HORZ 0x02
#define LM_MRUWIDTH 0x04
#define LM_HORZDOCK 0x08
#define LM_VERTDOCK 0x10
#define LM_LENGTHY 0x20
#define LM_COMMIT 0x40

// Toolbar button styles as CToolBar speaks them: the control's style in the
// low word, its state in the high word (TBBS_DISABLED the enabled bit turned).
#define TBBS_BUTTON MAKELONG(TBSTYLE_BUTTON, 0)
#define TBBS_SEPARATOR MAKELONG(TBSTYLE_SEP, 0)
#define TBBS_CHECKBOX MAKELONG(TBSTYLE_CHECK, 0)
#define TBBS_GROUP MAKELONG(TBSTYLE_GROUP, 0)
#define TBBS_CHECKGROUP MAKELONG(TBSTYLE_CHECKGROUP, 0)
#define TBBS_DROPDOWN MAKELONG(TBSTYLE_DROPDOWN, 0)
#define TBBS_CHECKED MAKELONG(0, TBSTATE_CHECKED)
#define TBBS_PRESSED MAKELONG(0, TBSTATE_PRESSED)
#define TBBS_DISABLED MAKELONG(0, TBSTATE_ENABLED)
#define TBBS_INDETERMINATE MAKELONG(0, TBSTATE_INDETERMINATE)
#define TBBS_HIDDEN MAKELONG(0, TBSTATE_HIDDEN)
#define TBBS_WRAPPED MAKELONG(0, TBSTATE_WRAP)

// Status-bar pane styles.
#define SBPS_NORMAL 0x0000u
#define SBPS_NOBORDERS SBT_NOBORDERS
#define SBPS_POPOUT SBT_POPOUT
#define SBPS_OWNERDRAW SBT_OWNERDRAW
#define SBPS_DISABLED 0x04000000u
#define SBPS_STRETCH 0x08000000u

// --- the controls -------------------------------------------------------------------

class CToolBarCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolBarCtrl)
 protected:
  using CWnd::Create;

 public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
  int GetButtonCount() const { return static_cast<int>(SendMessage(TB_BUTTONCOUNT)); }
  BOOL GetButton(int nIndex, LPTBBUTTON lpButton) const {
    return static_cast<BOOL>(
        SendMessage(TB_GETBUTTON, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpButton)));
  }
  BOOL AddButtons(int nNumButtons, LPCTBBUTTON lpButtons) {
    return static_cast<BOOL>(SendMessage(TB_ADDBUTTONS, static_cast<WPARAM>(nNumButtons),
                                         reinterpret_cast<LPARAM>(lpButtons)));
  }
  BOOL InsertButton(int nIndex, LPCTBBUTTON lpButton) {
    return static_cast<BOOL>(SendMessage(TB_INSERTBUTTON, static_cast<WPARAM>(nIndex),
                                         reinterpret_cast<LPARAM>(lpButton)));
  }
  BOOL DeleteButton(int nIndex) {
    return static_cast<BOOL>(SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(nIndex)));
  }
  int CommandToIndex(UINT nID) const {
    return static_cast<int>(SendMessage(TB_COMMANDTOINDEX, nID));
  }
  BOOL GetItemRect(int nIndex, LPRECT lpRect) const {
    return static_cast<BOOL>(
        SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(lpRect)));
  }
  BOOL GetRect(int nID, LPRECT lpRect) const {
    return static_cast<BOOL>(
        SendMessage(TB_GETRECT, static_cast<WPARAM>(nID), reinterpret_cast<LPARAM>(lpRect)));
  }
  BOOL EnableButton(int nID, BOOL bEnable = TRUE) {
    return static_cast<BOOL>(SendMessage(TB_ENABLEBUTTON, static_cast<WPARAM>(nID), bEnable));
  }
  BOOL CheckButton(int nID, BOOL bCheck = TRUE) {
    return static_cast<BOOL>(SendMessage(TB_CHECKBUTTON, static_cast<WPARAM>(nID), bCheck));
  }
  BOOL PressButton(int nID, BOOL bPress = TRUE) {
    return static_cast<BOOL>(SendMessage(TB_PRESSBUTTON, static_cast<WPARAM>(nID), bPress));
  }
  BOOL HideButton(int nID, BOOL bHide = TRUE) {
    return static_cast<BOOL>(SendMessage(TB_HIDEBUTTON, static_cast<WPARAM>(nID), bHide));
  }
  BOOL IsButtonEnabled(int nID) const {
    return static_cast<BOOL>(SendMessage(TB_ISBUTTONENABLED, static_cast<WPARAM>(nID)));
  }
  BOOL IsButtonChecked(int nID) const {
    return static_cast<BOOL>(SendMessage(TB_ISBUTTONCHECKED, static_cast<WPARAM>(nID)));
  }
  BOOL IsButtonHidden(int nID) const {
    return static_cast<BOOL>(SendMessage(TB_ISBUTTONHIDDEN, static_cast<WPARAM>(nID)));
  }
  BOOL SetState(int nID, UINT nState) {
    return static_cast<BOOL>(
        SendMessage(TB_SETSTATE, static_cast<WPARAM>(nID), MAKELPARAM(nState, 0)));
  }
  int GetState(int nID) const {
    return static_cast<int>(SendMessage(TB_GETSTATE, static_cast<WPARAM>(nID)));
  }
  BOOL SetButtonInfo(int nID, TBBUTTONINFOA *ptbbi) {
    return SendMessage(TB_SETBUTTONINFO, static_cast<WPARAM>(nID),
                       reinterpret_cast<LPARAM>(ptbbi)) >= 0;
  }
  int GetButtonInfo(int nID, TBBUTTONINFOA *ptbbi) const {
    return static_cast<int>(
        SendMessage(TB_GETBUTTONINFO, static_cast<WPARAM>(nID), reinterpret_cast<LPARAM>(ptbbi)));
  }
  BOOL SetButtonSize(CSize size) {
    return static_cast<BOOL>(SendMessage(TB_SETBUTTONSIZE, 0, MAKELPARAM(size.cx, size.cy)));
  }
  BOOL SetBitmapSize(CSize size) {
    return static_cast<BOOL>(SendMessage(TB_SETBITMAPSIZE, 0, MAKELPARAM(size.cx, size.cy)));
  }
  CSize GetButtonSize() const {
    auto v = static_cast<DWORD>(SendMessage(TB_GETBUTTONSIZE));
    return CSize(LOWORD(v), HIWORD(v));
  }
  int AddBitmap(int nNumButtons, UINT nBitmapID);
  int AddBitmap(int nNumButtons, HBITMAP hBitmap);
  int AddStrings(LPCTSTR lpszStrings) {
    return static_cast<int>(SendMessage(TB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszStrings)));
  }
  HIMAGELIST SetImageList(HIMAGELIST h) {
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(h)));
  }
  HIMAGELIST SetHotImageList(HIMAGELIST h) {
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(TB_SETHOTIMAGELIST, 0, reinterpret_cast<LPARAM>(h)));
  }
  HIMAGELIST SetDisabledImageList(HIMAGELIST h) {
    return reinterpret_cast<HIMAGELIST>(
        SendMessage(TB_SETDISABLEDIMAGELIST, 0, reinterpret_cast<LPARAM>(h)));
  }
  DWORD SetExtendedStyle(DWORD dwExStyle) {
    return static_cast<DWORD>(SendMessage(TB_SETEXTENDEDSTYLE, 0, static_cast<LPARAM>(dwExStyle)));
  }
  DWORD GetExtendedStyle() const { return static_cast<DWORD>(SendMessage(TB_GETEXTENDEDSTYLE)); }
  void AutoSize() { SendMessage(TB_AUTOSIZE); }
  void SetRows(int nRows, BOOL bLarger, LPRECT lpRect) {
    SendMessage(TB_SETROWS, MAKEWPARAM(nRows, bLarger), reinterpret_cast<LPARAM>(lpRect));
  }
  int GetRows() const { return static_cast<int>(SendMessage(TB_GETROWS)); }
  HWND GetToolTips() const { return reinterpret_cast<HWND>(SendMessage(TB_GETTOOLTIPS)); }
  // The window that gets the control's commands and notices.
  HWND SetOwner(CWnd *pWnd) {
    return reinterpret_cast<HWND>(
        SendMessage(TB_SETPARENT, reinterpret_cast<WPARAM>(AfxHwnd(pWnd))));
  }
  void Customize() { SendMessage(TB_CUSTOMIZE); }
  // The control's saved record of its buttons as a binary registry value.
  void SaveState(HKEY hKeyRoot, LPCTSTR lpszSubKey, LPCTSTR lpszValueName);
  void RestoreState(HKEY hKeyRoot, LPCTSTR lpszSubKey, LPCTSTR lpszValueName);
};

class CStatusBarCtrl : public CWnd {
  DECLARE_DYNAMIC(CStatusBarCtrl)
 protected:
  using CWnd::Create;

 public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
  BOOL SetParts(int nParts, int *pWidths) {
    return static_cast<BOOL>(
        SendMessage(SB_SETPARTS, static_cast<WPARAM>(nParts), reinterpret_cast<LPARAM>(pWidths)));
  }
  int GetParts(int nParts, int *pParts) const {
    return static_cast<int>(
        SendMessage(SB_GETPARTS, static_cast<WPARAM>(nParts), reinterpret_cast<LPARAM>(pParts)));
  }
  BOOL SetText(LPCTSTR lpszText, int nPane, int nType) {
    return static_cast<BOOL>(SendMessage(SB_SETTEXT, static_cast<WPARAM>(nPane | nType),
                                         reinterpret_cast<LPARAM>(lpszText)));
  }
  CString GetText(int nPane, int *pType = nullptr) const;
  BOOL GetRect(int nPane, LPRECT lpRect) const {
    return static_cast<BOOL>(
        SendMessage(SB_GETRECT, static_cast<WPARAM>(nPane), reinterpret_cast<LPARAM>(lpRect)));
  }
  BOOL SetIcon(int nPane, HICON hIcon) {
    return static_cast<BOOL>(
        SendMessage(SB_SETICON, static_cast<WPARAM>(nPane), reinterpret_cast<LPARAM>(hIcon)));
  }
  HICON GetIcon(int nPane) const {
    return reinterpret_cast<HICON>(SendMessage(SB_GETICON, static_cast<WPARAM>(nPane)));
  }
  void SetMinHeight(int nMin) { SendMessage(SB_SETMINHEIGHT, static_cast<WPARAM>(nMin)); }
  void SetSimple(BOOL bSimple = TRUE) { SendMessage(SB_SIMPLE, static_cast<WPARAM>(bSimple)); }
  BOOL IsSimple() const { return static_cast<BOOL>(SendMessage(SB_ISSIMPLE)); }
  BOOL GetBorders(int *pBorders) const {
    return static_cast<BOOL>(SendMessage(SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(pBorders)));
  }
};

// --- bars -----------------------------------------------------------------------------

class CDockBar;

class CControlBar : public CWnd {
  DECLARE_DYNAMIC(CControlBar)
 public:
  CControlBar();
  ~CControlBar() override;

  // Borders inside the bar, in pixels.
  int m_cxLeftBorder = 2, m_cxRightBorder = 2;
  int m_cyTopBorder = 2, m_cyBottomBorder = 2;
  DWORD m_dwStyle = 0;               // CBRS_
  DWORD m_dwDockStyle = 0;           // the sides it may dock on (EnableDocking)
  CFrameWnd *m_pDockSite = nullptr;  // the frame it docks in
  CDockBar *m_pDockBar = nullptr;    // the dock bar that holds it, null when none
  // Where it was docked last (a floating bar goes back there).
  UINT m_nLastDockBarID = 0;
  CRect m_rectLastDocked;
  int m_nMRUWidth = 32767;     // a floating dynamic bar's last width
  BOOL m_bAutoDelete = FALSE;  // delete the object with its window
  // A layout change waits for the next CalcFixedLayout.
  BOOL m_bDelayedButtonLayout = FALSE;

  DWORD GetBarStyle() const { return m_dwStyle; }
  void SetBarStyle(DWORD dwStyle);
  void EnableDocking(DWORD dwDockStyle);
  BOOL IsFloating() const { return (m_dwStyle & CBRS_FLOATING) != 0; }
  BOOL IsHorz() const;
  CFrameWnd *GetDockingFrame() const { return m_pDockSite; }
  int GetCount() const { return static_cast<int>(m_items.size()); }

  // The size the bar wants: the borders, stretched to the whole side when asked.
  virtual CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz);
  // nLength -1 with mode bits LM_; the fixed layout unless a bar reshapes.
  virtual CSize CalcDynamicLayout(int nLength, DWORD nMode);
  // Takes the borders (and the gripper) off a rectangle of the bar.
  virtual void CalcInsideRect(CRect &rect, BOOL bHorz) const;
  // Brings the bar's items up to date through the target (its owner).
  virtual void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) = 0;
  BOOL PreTranslateMessage(MSG *pMsg) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  void PostNcDestroy() override;

  // Where the bar's update requests go: its owner, else its parent.
  CCmdTarget *GetUpdateTarget() const;
  // Joins the frame it was made in (its bar list) once its window exists.
  void JoinDockSite();

 protected:
  // What the bar keeps per item (panes, buttons); the bars use it their way.
  struct Item {
    UINT nID = 0;
    UINT nStyle = 0;
    int cxText = 0;
    CString strText;
  };
  std::vector<Item> m_items;

  // The borders and gripper as the bar's non-client area.
  void PaintNonClient();

  // A press on a docked bar's gripper drags the bar: let go over a dock
  // bar it may dock on, it docks there (in the row it meets); elsewhere it
  // floats where it was let go. Escape or a lost capture leaves it be.
  bool m_bDragging = false;
  CPoint m_ptDragFrom;  // screen
  void BeginGripperDrag(CPoint screen);
  void EndGripperDrag(CPoint screen);

  afx_msg LRESULT OnSizeParent(WPARAM wParam, LPARAM lParam);
  afx_msg LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM lParam);
  DECLARE_MESSAGE_MAP()
};

class CToolBar : public CControlBar {
  DECLARE_DYNAMIC(CToolBar)
 protected:
  using CWnd::Create;
  using CWnd::CreateEx;

 public:
  CToolBar();
  ~CToolBar() override;

  BOOL Create(CWnd *pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_TOP,
              UINT nID = AFX_IDW_TOOLBAR);
  BOOL CreateEx(CWnd *pParentWnd, DWORD dwCtrlStyle = TBSTYLE_FLAT,
                DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_ALIGN_TOP,
                CRect rcBorders = CRect(0, 0, 0, 0), UINT nID = AFX_IDW_TOOLBAR);

  // The buttons of the toolbar resource and the bitmap of the same id.
  BOOL LoadToolBar(LPCTSTR lpszResourceName);
  BOOL LoadToolBar(UINT nIDResource) { return LoadToolBar(MAKEINTRESOURCEA(nIDResource)); }
  BOOL LoadBitmap(LPCTSTR lpszResourceName);
  BOOL LoadBitmap(UINT nIDResource) { return LoadBitmap(MAKEINTRESOURCEA(nIDResource)); }
  // One button per id, images in order; ID_SEPARATOR (0) makes a separator.
  // Null ids: nIDCount empty separators to fill with SetButtonInfo.
  BOOL SetButtons(const UINT *lpIDArray, int nIDCount);
  void SetSizes(SIZE sizeButton, SIZE sizeImage);
  void SetHeight(int cyHeight);

  int CommandToIndex(UINT nIDFind) const;
  UINT GetItemID(int nIndex) const;
  void GetItemRect(int nIndex, LPRECT lpRect) const;
  UINT GetButtonStyle(int nIndex) const;
  void SetButtonStyle(int nIndex, UINT nStyle);
  void GetButtonInfo(int nIndex, UINT &nID, UINT &nStyle, int &iImage) const;
  void SetButtonInfo(int nIndex, UINT nID, UINT nStyle, int iImage);
  // The label under the button's image; the text map is made anew when a
  // derived bar has deleted it.
  BOOL SetButtonText(int nIndex, LPCTSTR lpszText);
  CString GetButtonText(int nIndex) const;
  void GetButtonText(int nIndex, CString &rString) const { rString = GetButtonText(nIndex); }

  CToolBarCtrl &GetToolBarCtrl() const;

  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  CSize CalcDynamicLayout(int nLength, DWORD nMode) override;
  void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

  // Label text to the control's string index; owned, may be deleted (and
  // set null) by a derived bar to have the texts added anew.
  CMapStringToPtr *m_pStringMap = nullptr;

 protected:
  SIZE m_sizeButton{23, 22};
  SIZE m_sizeImage{16, 15};
  HBITMAP m_hbmImageWell = nullptr;  // owned: the loaded bitmap
  int m_nHotFlyBy = -1;              // the button whose prompt shows

  void GetButton(int nIndex, TBBUTTON *pButton) const;
  void SetButton(int nIndex, TBBUTTON *pButton);
  // Rows for a width; the bar's size for them.
  CSize CalcLayout(DWORD nMode, int nLength = -1);
  int WrapToolBar(std::vector<TBBUTTON> &buttons, int nWidth);
  CSize CalcSize(const std::vector<TBBUTTON> &buttons);

 private:
  mutable CToolBarCtrl m_ctrl;  // a view of this window as the control
};

class CStatusBar : public CControlBar {
  DECLARE_DYNAMIC(CStatusBar)
 protected:
  using CWnd::Create;
  using CWnd::CreateEx;

 public:
  CStatusBar();
  ~CStatusBar() override;

  BOOL Create(CWnd *pParentWnd, DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM,
              UINT nID = AFX_IDW_STATUS_BAR);
  BOOL CreateEx(CWnd *pParentWnd, DWORD dwCtrlStyle = 0,
                DWORD dwStyle = WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, UINT nID = AFX_IDW_STATUS_BAR);
  // One pane per id; an indicator is as wide as its string (the string of
  // its id) and starts with it; a first ID_SEPARATOR pane stretches.
  BOOL SetIndicators(const UINT *lpIDArray, int nIDCount);

  int CommandToIndex(UINT nIDFind) const;
  UINT GetItemID(int nIndex) const;
  void GetItemRect(int nIndex, LPRECT lpRect) const;
  CString GetPaneText(int nIndex) const;
  void GetPaneText(int nIndex, CString &rString) const { rString = GetPaneText(nIndex); }
  BOOL SetPaneText(int nIndex, LPCTSTR lpszNewText, BOOL bUpdate = TRUE);
  void GetPaneInfo(int nIndex, UINT &nID, UINT &nStyle, int &cxWidth) const;
  void SetPaneInfo(int nIndex, UINT nID, UINT nStyle, int cxWidth);
  UINT GetPaneStyle(int nIndex) const;
  void SetPaneStyle(int nIndex, UINT nStyle);
  CStatusBarCtrl &GetStatusBarCtrl() const;

  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) override;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

 protected:
  HFONT m_hFont = nullptr;
  // Gives the control its parts: the widths, the stretching pane the rest.
  void UpdateAllPanes(BOOL bUpdateRects, BOOL bUpdateText);

 private:
  mutable CStatusBarCtrl m_ctrl;
};

// A bar made from a dialog template: its controls are children of the bar,
// their notices go to the bar's owner, and they are enabled at idle time
// by the owner's update handlers.
class CDialogBar : public CControlBar {
  DECLARE_DYNAMIC(CDialogBar)
 protected:
  using CWnd::Create;

 public:
  CDialogBar();
  ~CDialogBar() override;

  BOOL Create(CWnd *pParentWnd, LPCTSTR lpszTemplateName, UINT nStyle, UINT nID);
  BOOL Create(CWnd *pParentWnd, UINT nIDTemplate, UINT nStyle, UINT nID) {
    return Create(pParentWnd, MAKEINTRESOURCEA(nIDTemplate), nStyle, nID);
  }
  // The template's size.
  CSize m_sizeDefault;

  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  void OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) override;
};

// --- docking ---------------------------------------------------------------------------

// The bars docked on one side of a frame (ids AFX_IDW_DOCKBAR_TOP ..
// BOTTOM), or in a floating frame (AFX_IDW_DOCKBAR_FLOAT), in rows: a
// horizontal dock bar stacks rows top to bottom, each row's bars left to
// right; a vertical one columns left to right. m_arrBars holds the bars
// with a null before every row and one after the last.
class CDockBar : public CControlBar {
  DECLARE_DYNAMIC(CDockBar)
 protected:
  using CWnd::Create;

 public:
  explicit CDockBar(BOOL bFloating = FALSE);
  ~CDockBar() override;

  BOOL m_bFloating;
  CPtrArray m_arrBars;

  BOOL Create(CWnd *pParentWnd, DWORD dwStyle, UINT nID);
  // Takes the bar from wherever it was docked. With a rectangle (screen)
  // that meets a row, the bar joins that row at its place; else it starts
  // a row of its own at the end.
  void DockControlBar(CControlBar *pBar, LPCRECT lpRect = nullptr);
  BOOL RemoveControlBar(CControlBar *pBar);
  int GetDockedCount() const;
  // The bars of each row, in order.
  std::vector<std::vector<CControlBar *>> Rows() const;

  CSize CalcFixedLayout(BOOL bStretch, BOOL bHorz) override;
  void OnUpdateCmdUI(CFrameWnd *, BOOL) override {}

 private:
  // The length a docked row may take: the frame's client width (height
  // less the top and bottom rows for a side column); 0 when unknown.
  int SideLength(BOOL bHorz) const;
};

// The small frame a floating bar sits in: a mini frame holding a floating
// dock bar. A double click on its caption docks the bar again where it was.
class CMiniDockFrameWnd : public CMiniFrameWnd {
  DECLARE_DYNCREATE(CMiniDockFrameWnd)
 public:
  CMiniDockFrameWnd();
  CDockBar m_wndDockBar;

  virtual BOOL Create(CWnd *pParent, DWORD dwBarStyle);
  void RecalcLayout(BOOL bNotify = TRUE) override;
  // The bar floating in it, null when none.
  CControlBar *GetFloatingBar() const;

 protected:
  afx_msg void OnNcLButtonDblClk(UINT nHitTest, CPoint point);
  afx_msg void OnClose();
  DECLARE_MESSAGE_MAP()
};
