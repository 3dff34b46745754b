// The control classes: thin wrappers over the standard controls' messages.
// Owner-drawn buttons and lists get DrawItem and MeasureItem through
// reflection, before the parent sees the message.
#pragma once

#include <string>

#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxgdi.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/controls/commctrl.h"

// Wraps a button window. The general CWnd::Create is made protected, here and in the other control
// classes, so outside callers use the overload that supplies the right window class.
class CButton : public CWnd {
  DECLARE_DYNAMIC(CButton)
 protected:
  using CWnd::Create;

 public:
  BOOL Create(LPCTSTR lpszCaption, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(WC_BUTTON, lpszCaption, dwStyle, rect, pParentWnd, nID);
  }
  int GetCheck() const { return static_cast<int>(SendMessage(BM_GETCHECK)); }
  void SetCheck(int nCheck) { SendMessage(BM_SETCHECK, static_cast<WPARAM>(nCheck)); }
  UINT GetState() const { return static_cast<UINT>(SendMessage(BM_GETSTATE)); }
  // Changes only the pressed look; the check state is separate and goes through SetCheck.
  void SetState(BOOL bHighlight) { SendMessage(BM_SETSTATE, static_cast<WPARAM>(bHighlight)); }
  // The button type shares the style word with the window style bits, so it is masked out:
  // WS_CHILD | BS_OWNERDRAW gives BS_OWNERDRAW.
  UINT GetButtonStyle() const {
    return static_cast<UINT>(::GetWindowLongA(m_hWnd, GWL_STYLE)) & BS_TYPEMASK;
  }
  void SetButtonStyle(UINT nStyle, BOOL bRedraw = TRUE) {
    SendMessage(BM_SETSTYLE, nStyle, static_cast<LPARAM>(bRedraw));
  }
  // Owner-drawn buttons draw here.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
};

// Wraps a label, icon or bitmap control. The setters return the handle they replaced, and this
// class frees neither the old nor the new one, so ownership stays with the caller.
class CStatic : public CWnd {
  DECLARE_DYNAMIC(CStatic)
 protected:
  using CWnd::Create;

 public:
  // Labels created with the default id share it, so they cannot be told apart by id. Pass one of
  // your own if the control must be looked up later.
  BOOL Create(LPCTSTR lpszText, DWORD dwStyle, const RECT &rect, CWnd *pParentWnd,
              UINT nID = 0xFFFF) {
    return CWnd::Create(WC_STATIC, lpszText, dwStyle, rect, pParentWnd, nID);
  }
  HICON SetIcon(HICON hIcon) {
    return reinterpret_cast<HICON>(SendMessage(STM_SETICON, reinterpret_cast<WPARAM>(hIcon)));
  }
  HICON GetIcon() const { return reinterpret_cast<HICON>(SendMessage(STM_GETICON)); }
  HBITMAP SetBitmap(HBITMAP hBitmap) {
    return reinterpret_cast<HBITMAP>(
        SendMessage(STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(hBitmap)));
  }
  HBITMAP GetBitmap() const {
    return reinterpret_cast<HBITMAP>(SendMessage(STM_GETIMAGE, IMAGE_BITMAP));
  }
};

class CEdit : public CWnd {
  DECLARE_DYNAMIC(CEdit)
 protected:
  using CWnd::Create;

 public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(WC_EDIT, nullptr, dwStyle, rect, pParentWnd, nID);
  }
  // Receives both ends through pointers, because the message's packed reply has only 16 bits for
  // each and cannot hold positions above 65535. The end is the position just after the last
  // selected character.
  void GetSel(int &nStartChar, int &nEndChar) const {
    DWORD a = 0, b = 0;
    SendMessage(EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    nStartChar = static_cast<int>(a);
    nEndChar = static_cast<int>(b);
  }
  // A range of 0 to -1 selects all the text, and a start of -1 clears the selection. The third
  // argument is accepted but has no effect.
  void SetSel(int nStartChar, int nEndChar, BOOL = FALSE) {
    SendMessage(EM_SETSEL, static_cast<WPARAM>(nStartChar), nEndChar);
  }
  // Replaces the selection, or inserts at the caret when nothing is selected. By default the
  // change cannot be undone.
  void ReplaceSel(LPCTSTR lpszNewText, BOOL bCanUndo = FALSE) {
    SendMessage(EM_REPLACESEL, static_cast<WPARAM>(bCanUndo),
                reinterpret_cast<LPARAM>(lpszNewText));
  }
  void SetLimitText(UINT nMax) { SendMessage(EM_LIMITTEXT, nMax); }
  // Zero asks for the control's own maximum, not for an empty edit. The limit applies to what the
  // user enters, not to text set by the program.
  void LimitText(int nChars = 0) { SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(nChars)); }
  UINT GetLimitText() const { return static_cast<UINT>(SendMessage(EM_GETLIMITTEXT)); }
  // The result says whether the call worked, not what the previous setting was.
  BOOL SetReadOnly(BOOL bReadOnly = TRUE) {
    return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(bReadOnly)));
  }
  BOOL GetModify() const { return static_cast<BOOL>(SendMessage(EM_GETMODIFY)); }
  void SetModify(BOOL bModified = TRUE) {
    SendMessage(EM_SETMODIFY, static_cast<WPARAM>(bModified));
  }
  int GetLineCount() const { return static_cast<int>(SendMessage(EM_GETLINECOUNT)); }
  BOOL CanUndo() const { return static_cast<BOOL>(SendMessage(EM_CANUNDO)); }
  BOOL Undo() { return static_cast<BOOL>(SendMessage(EM_UNDO)); }
  void Clear() { SendMessage(WM_CLEAR); }
};

// Owns one image list handle and destroys it with the object. It declares no run-time class of its
// own, so GetRuntimeClass reports CObject.
class CImageList : public CObject {
 public:
  HIMAGELIST m_hImageList = nullptr;
  CImageList() = default;
  ~CImageList() override { DeleteImageList(); }
  CImageList(const CImageList &) = delete;
  CImageList &operator=(const CImageList &) = delete;
  operator HIMAGELIST() const { return m_hImageList; }
  HIMAGELIST GetSafeHandle() const { return m_hImageList; }
  // Any list already held is destroyed first, even if creating the new one then fails.
  BOOL Create(int cx, int cy, UINT nFlags, int nInitial, int nGrow) {
    DeleteImageList();
    m_hImageList = ImageList_Create(cx, cy, nFlags, nInitial, nGrow);
    return m_hImageList != nullptr;
  }
  // The pictures of a bitmap resource (found through the resource chain),
  // nCx wide and as high as the bitmap, the pixels of crMask transparent.
  BOOL Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask);
  // Takes ownership of h, but only when the object is empty. On FALSE the caller still owns the
  // handle.
  BOOL Attach(HIMAGELIST h) {
    if (m_hImageList || !h) return FALSE;
    m_hImageList = h;
    return TRUE;
  }
  // Hands ownership to the caller, who must destroy the list; the object is then empty and can be
  // reused.
  HIMAGELIST Detach() {
    HIMAGELIST h = m_hImageList;
    m_hImageList = nullptr;
    return h;
  }
  BOOL DeleteImageList() {
    if (!m_hImageList) return FALSE;
    // Detach clears the member before the handle is destroyed, so a second call, such as the
    // destructor's, finds nothing to free.
    ImageList_Destroy(Detach());
    return TRUE;
  }
  int GetImageCount() const { return ImageList_GetImageCount(m_hImageList); }
  int Add(CBitmap *pbmImage, CBitmap *pbmMask);
  int Add(CBitmap *pbmImage, COLORREF crMask);
  int Add(HICON hIcon) { return ImageList_AddIcon(m_hImageList, hIcon); }
  // An nImage of -1 appends the icon instead of replacing one.
  int Replace(int nImage, HICON hIcon) {
    return ImageList_ReplaceIcon(m_hImageList, nImage, hIcon);
  }
  // Later pictures move down by one, so indexes held elsewhere must be adjusted. An index of -1
  // removes all of them.
  BOOL Remove(int nImage) { return ImageList_Remove(m_hImageList, nImage); }
  // Makes a new icon, which the caller must release with DestroyIcon.
  HICON ExtractIcon(int nImage) { return ImageList_GetIcon(m_hImageList, nImage, ILD_NORMAL); }
  COLORREF SetBkColor(COLORREF cr) { return ImageList_SetBkColor(m_hImageList, cr); }
  COLORREF GetBkColor() const { return ImageList_GetBkColor(m_hImageList); }
  // Overlay numbers start at 1, while nImage counts from 0.
  BOOL SetOverlayImage(int nImage, int nOverlay) {
    return ImageList_SetOverlayImage(m_hImageList, nImage, nOverlay);
  }
  BOOL Draw(CDC *pDC, int nImage, POINT pt, UINT nStyle) {
    return pDC && ImageList_Draw(m_hImageList, nImage, pDC->m_hDC, pt.x, pt.y, nStyle);
  }
};

// Wraps a tooltip window. A tool is known by its window and id together, so DelTool and
// UpdateTipText must be given the same pair that AddTool got.
class CToolTipCtrl : public CWnd {
  DECLARE_DYNAMIC(CToolTipCtrl)
 protected:
  using CWnd::Create;

 public:
  // The window starts with no size, as a tooltip sizes itself to its text when shown. Being a
  // popup, it is owned by the parent rather than clipped to it.
  BOOL Create(CWnd *pParentWnd, DWORD dwStyle = 0) {
    return CWnd::CreateEx(WS_EX_TOPMOST, TOOLTIPS_CLASS, nullptr, WS_POPUP | dwStyle, 0, 0, 0, 0,
                          AfxHwnd(pParentWnd), nullptr);
  }
  // With the default text the control asks for the string by notification each time it needs it.
  BOOL AddTool(CWnd *pWnd, LPCTSTR lpszText = LPSTR_TEXTCALLBACK, LPCRECT lpRectTool = nullptr,
               UINT_PTR nIDTool = 0) {
    TOOLINFOA ti = info(pWnd, nIDTool, lpRectTool);
    ti.lpszText = const_cast<LPSTR>(lpszText);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
  }
  // The text is string resource nIDText of the module the resource chain
  // finds it in ("prompt\ntip": the tip).
  BOOL AddTool(CWnd *pWnd, UINT nIDText, LPCRECT lpRectTool = nullptr, UINT_PTR nIDTool = 0) {
    TOOLINFOA ti = info(pWnd, nIDTool, lpRectTool);
    // The text field holds a resource number rather than a pointer, so the control needs the
    // module handle to load the string from.
    ti.hinst = AfxFindStringResourceHandle(nIDText);
    ti.lpszText = MAKEINTRESOURCEA(nIDText);
    return static_cast<BOOL>(SendMessage(TTM_ADDTOOL, 0, reinterpret_cast<LPARAM>(&ti)));
  }
  void DelTool(CWnd *pWnd, UINT_PTR nIDTool = 0) {
    TOOLINFOA ti = info(pWnd, nIDTool, nullptr);
    SendMessage(TTM_DELTOOL, 0, reinterpret_cast<LPARAM>(&ti));
  }
  void UpdateTipText(LPCTSTR lpszText, CWnd *pWnd, UINT_PTR nIDTool = 0) {
    TOOLINFOA ti = info(pWnd, nIDTool, nullptr);
    ti.lpszText = const_cast<LPSTR>(lpszText);
    SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
  }
  void UpdateTipText(UINT nIDText, CWnd *pWnd, UINT_PTR nIDTool = 0) {
    TOOLINFOA ti = info(pWnd, nIDTool, nullptr);
    // As in AddTool, the module and the number must be set together.
    ti.hinst = AfxFindStringResourceHandle(nIDText);
    ti.lpszText = MAKEINTRESOURCEA(nIDText);
    SendMessage(TTM_UPDATETIPTEXT, 0, reinterpret_cast<LPARAM>(&ti));
  }
  // Tools are added without the subclassing flag, so the control does not see their mouse messages
  // by itself. The owner must pass them on here, usually from its message loop, or no tip appears.
  void RelayEvent(LPMSG lpMsg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(lpMsg)); }
  void Activate(BOOL bActivate) { SendMessage(TTM_ACTIVATE, static_cast<WPARAM>(bActivate)); }
  // One value sets all delays: the control derives the initial, reshow and display times from it.
  void SetDelayTime(UINT nDelay) { SendMessage(TTM_SETDELAYTIME, TTDT_AUTOMATIC, nDelay); }
  // Setting a width also lets long tips wrap onto several lines; -1 removes the limit. The
  // previous width is returned.
  int SetMaxTipWidth(int iWidth) {
    return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, iWidth));
  }
  void Pop() { SendMessage(TTM_POP); }
  int GetToolCount() const { return static_cast<int>(SendMessage(TTM_GETTOOLCOUNT)); }

 private:
  // Builds the record shared by the tool calls. Without an explicit rectangle the tool covers the
  // window's client area as it is now; it does not follow later resizing, so a resized window
  // needs its tool added again. With neither window nor rectangle the area stays empty.
  static TOOLINFOA info(CWnd *pWnd, UINT_PTR nIDTool, LPCRECT rect) {
    TOOLINFOA ti{};
    // The control uses the size to tell which version of the structure it was given, so it must be
    // set before sending.
    ti.cbSize = sizeof ti;
    ti.hwnd = AfxHwnd(pWnd);
    ti.uId = nIDTool;
    if (rect)
      ti.rect = *rect;
    else if (pWnd)
      ::GetClientRect(pWnd->m_hWnd, &ti.rect);
    return ti;
  }
};

class CHeaderCtrl : public CWnd {
  DECLARE_DYNAMIC(CHeaderCtrl)
 protected:
  using CWnd::Create;

 public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(WC_HEADER, nullptr, dwStyle, rect, pParentWnd, nID);
  }
  int GetItemCount() const { return static_cast<int>(SendMessage(HDM_GETITEMCOUNT)); }
  // The mask in phdi says which fields count. Returns the new item's index, or -1 on failure.
  int InsertItem(int nPos, HDITEMA *phdi) {
    return static_cast<int>(
        SendMessage(HDM_INSERTITEM, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(phdi)));
  }
  BOOL DeleteItem(int nPos) {
    return static_cast<BOOL>(SendMessage(HDM_DELETEITEM, static_cast<WPARAM>(nPos)));
  }
  BOOL GetItem(int nPos, HDITEMA *pHeaderItem) const {
    return static_cast<BOOL>(
        SendMessage(HDM_GETITEM, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem)));
  }
  BOOL SetItem(int nPos, HDITEMA *pHeaderItem) {
    return static_cast<BOOL>(
        SendMessage(HDM_SETITEM, static_cast<WPARAM>(nPos), reinterpret_cast<LPARAM>(pHeaderItem)));
  }
  BOOL GetItemRect(int nIndex, LPRECT lpRect) const {
    return static_cast<BOOL>(SendMessage(HDM_GETITEMRECT, static_cast<WPARAM>(nIndex),
                                         reinterpret_cast<LPARAM>(lpRect)));
  }
  // piArray must have room for iCount entries, and iCount should be the number of items. Entry 0
  // is the index of the leftmost item.
  BOOL GetOrderArray(LPINT piArray, int iCount) const {
    return static_cast<BOOL>(SendMessage(HDM_GETORDERARRAY, static_cast<WPARAM>(iCount),
                                         reinterpret_cast<LPARAM>(piArray)));
  }
  BOOL SetOrderArray(int iCount, LPINT piArray) {
    return static_cast<BOOL>(SendMessage(HDM_SETORDERARRAY, static_cast<WPARAM>(iCount),
                                         reinterpret_cast<LPARAM>(piArray)));
  }
  // Turns a position on screen into an item index. If the order array is {2, 0, 1}, position 0
  // gives item 2.
  int OrderToIndex(int nOrder) const {
    return static_cast<int>(SendMessage(HDM_ORDERTOINDEX, static_cast<WPARAM>(nOrder)));
  }
  // The caller fills in the point; the control fills in the flags and item. Returns -1 when no
  // item is hit.
  int HitTest(LPHDHITTESTINFO pHeaderHitTestInfo) {
    return static_cast<int>(
        SendMessage(HDM_HITTEST, 0, reinterpret_cast<LPARAM>(pHeaderHitTestInfo)));
  }
};

// --- spin control -------------------------------------------------------------------
class CSpinButtonCtrl : public CWnd {
  // The up-down control, which can step the number in a neighbouring "buddy" window.
  DECLARE_DYNAMIC(CSpinButtonCtrl)
 protected:
  using CWnd::Create;

 public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(UPDOWN_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
  }
  void SetRange(short nLower, short nUpper) {
    // The upper bound goes in the low word and the lower in the high word. SetRange(0, 100) sends
    // 0x00000064, and SetRange(-5, 5) sends 0xFFFB0005. Use SetRange32 for bounds that do not fit
    // a short.
    SendMessage(UDM_SETRANGE, 0, MAKELPARAM(static_cast<WORD>(nUpper), static_cast<WORD>(nLower)));
  }
  void SetRange32(int nLower, int nUpper) {
    SendMessage(UDM_SETRANGE32, static_cast<WPARAM>(nLower), static_cast<LPARAM>(nUpper));
  }
  void GetRange32(int &nLower, int &nUpper) const {
    SendMessage(UDM_GETRANGE32, reinterpret_cast<WPARAM>(&nLower),
                reinterpret_cast<LPARAM>(&nUpper));
  }
  // Uses the 32-bit message, so positions beyond the range of a short survive. Returns the
  // previous position.
  int SetPos(int nPos) { return static_cast<int>(SendMessage(UDM_SETPOS32, 0, nPos)); }
  int SetPos32(int nPos) { return SetPos(nPos); }
  // With lpbError: TRUE when the buddy's text is not a position.
  int GetPos32(LPBOOL lpbError = nullptr) const {
    return static_cast<int>(SendMessage(UDM_GETPOS32, 0, reinterpret_cast<LPARAM>(lpbError)));
  }
  // Drops the error flag; call GetPos32 with a pointer when invalid buddy text must be noticed.
  int GetPos() const { return GetPos32(); }
  // Returns the previous buddy, not the new one. A null argument sends a null handle, which leaves
  // the control without a buddy.
  CWnd *SetBuddy(CWnd *pWndBuddy) {
    return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(
        UDM_SETBUDDY, reinterpret_cast<WPARAM>(pWndBuddy ? pWndBuddy->m_hWnd : nullptr))));
  }
  CWnd *GetBuddy() const {
    return CWnd::FromHandle(reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY)));
  }
};
// --- end of spin control ---------------------------------------------------------------

class CListCtrl : public CWnd {
  // The list wrapper also keeps wrappers for two windows the control itself creates, the header
  // and the label editor, plus the image list objects it was given.
  DECLARE_DYNAMIC(CListCtrl)
 protected:
  using CWnd::Create;

 public:
  CListCtrl() = default;
  // The header and editor windows belong to the list control, so both wrappers let go of their
  // handles before they are destroyed as members.
  ~CListCtrl() override {
    m_header.Detach();
    m_editor.Detach();
  }
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(WC_LISTVIEW, nullptr, dwStyle, rect, pParentWnd, nID);
  }
  // The list's header (child 0): the caller's object when it took the
  // window over, else one the list keeps.
  CHeaderCtrl *GetHeaderCtrl() const;
  int GetItemCount() const { return static_cast<int>(SendMessage(LVM_GETITEMCOUNT)); }
  int InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat = LVCFMT_LEFT, int nWidth = -1,
                   int nSubItem = -1);
  BOOL DeleteColumn(int nCol) {
    return static_cast<BOOL>(SendMessage(LVM_DELETECOLUMN, static_cast<WPARAM>(nCol)));
  }
  int GetColumnWidth(int nCol) const {
    return static_cast<int>(SendMessage(LVM_GETCOLUMNWIDTH, static_cast<WPARAM>(nCol)));
  }
  BOOL SetColumnWidth(int nCol, int cx) {
    // Only the low 16 bits of the width are sent: 120 goes as 0x00000078, and LVSCW_AUTOSIZE (-1)
    // as 0x0000FFFF.
    return static_cast<BOOL>(
        SendMessage(LVM_SETCOLUMNWIDTH, static_cast<WPARAM>(nCol), MAKELPARAM(cx, 0)));
  }
  int InsertItem(int nItem, LPCTSTR lpszItem);
  // Returns the index the item really got, which in a sorted list can differ from the one asked
  // for, or -1 on failure. Use the result for later calls on the item.
  int InsertItem(const LVITEMA *pItem) {
    return static_cast<int>(SendMessage(LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(pItem)));
  }
  // Items below move up one row, so delete several from the highest index down.
  BOOL DeleteItem(int nItem) {
    return static_cast<BOOL>(SendMessage(LVM_DELETEITEM, static_cast<WPARAM>(nItem)));
  }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(LVM_DELETEALLITEMS)); }
  BOOL SetItemText(int nItem, int nSubItem, LPCTSTR lpszText);
  CString GetItemText(int nItem, int nSubItem) const;
  BOOL SetItemData(int nItem, DWORD_PTR dwData);
  DWORD_PTR GetItemData(int nItem) const;
  BOOL SetItemState(int nItem, UINT nState, UINT nMask);
  UINT GetItemState(int nItem, UINT nMask) const {
    return static_cast<UINT>(
        SendMessage(LVM_GETITEMSTATE, static_cast<WPARAM>(nItem), static_cast<LPARAM>(nMask)));
  }
  // The search starts after nItem and leaves that item out, so begin with -1 and pass each result
  // back in until -1 is returned.
  int GetNextItem(int nItem, int nFlags) const {
    return static_cast<int>(
        SendMessage(LVM_GETNEXTITEM, static_cast<WPARAM>(nItem), MAKELPARAM(nFlags, 0)));
  }
  int GetSelectedCount() const { return static_cast<int>(SendMessage(LVM_GETSELECTEDCOUNT)); }
  int GetSelectionMark() const { return static_cast<int>(SendMessage(LVM_GETSELECTIONMARK)); }
  int SetSelectionMark(int iIndex) {
    return static_cast<int>(SendMessage(LVM_SETSELECTIONMARK, 0, iIndex));
  }
  BOOL GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
    if (!lpRect) return FALSE;
    // The control reads from left which part of the item is wanted, then overwrites the whole
    // rectangle with the answer, so anything the caller stored there is lost.
    lpRect->left = static_cast<LONG>(nCode);
    return static_cast<BOOL>(
        SendMessage(LVM_GETITEMRECT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(lpRect)));
  }
  // Needs only the point filled in. It finds the row; SubItemHitTest also reports the column.
  int HitTest(LVHITTESTINFO *pHitTestInfo) const {
    return static_cast<int>(SendMessage(LVM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
  }
  int SubItemHitTest(LVHITTESTINFO *pInfo) {
    return static_cast<int>(SendMessage(LVM_SUBITEMHITTEST, 0, reinterpret_cast<LPARAM>(pInfo)));
  }
  BOOL EnsureVisible(int nItem, BOOL bPartialOK) {
    return static_cast<BOOL>(
        SendMessage(LVM_ENSUREVISIBLE, static_cast<WPARAM>(nItem), bPartialOK));
  }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LVM_GETTOPINDEX)); }
  int GetCountPerPage() const { return static_cast<int>(SendMessage(LVM_GETCOUNTPERPAGE)); }
  // Only marks the rows as needing paint; they are drawn when the window next handles its paint
  // message.
  BOOL RedrawItems(int nFirst, int nLast) {
    return static_cast<BOOL>(SendMessage(LVM_REDRAWITEMS, static_cast<WPARAM>(nFirst), nLast));
  }
  // Measures the text alone, without the padding a column needs, so add some before using it as a
  // column width.
  int GetStringWidth(LPCTSTR lpsz) const {
    return static_cast<int>(SendMessage(LVM_GETSTRINGWIDTH, 0, reinterpret_cast<LPARAM>(lpsz)));
  }
  // The callback receives the two items' data values, not their indexes, so set them with
  // SetItemData before sorting. dwData is passed through as its third argument. Row indexes held
  // from before the sort no longer match.
  BOOL SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
    return static_cast<BOOL>(
        SendMessage(LVM_SORTITEMS, dwData, reinterpret_cast<LPARAM>(pfnCompare)));
  }
  DWORD SetExtendedStyle(DWORD dwNewStyle) {
    // The zero mask means the whole extended style is replaced. To add one bit, combine it with
    // GetExtendedStyle first. Returns the previous style.
    return static_cast<DWORD>(SendMessage(LVM_SETEXTENDEDLISTVIEWSTYLE, 0, dwNewStyle));
  }
  DWORD GetExtendedStyle() const {
    return static_cast<DWORD>(SendMessage(LVM_GETEXTENDEDLISTVIEWSTYLE));
  }
  CImageList *SetImageList(CImageList *pImageList, int nImageListType);
  // Label editing: the editor while an edit is under way (an object the
  // list keeps, valid until the edit ends), else null.
  CEdit *EditLabel(int nItem);
  CEdit *GetEditControl() const;
  void CancelEditLabel() { SendMessage(LVM_CANCELEDITLABEL); }
  // Owner-drawn fixed rows draw and measure here.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  // The empty body leaves the row height as the control proposed it.
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;

 private:
  // Indexed by the LVSIL_ type. These are borrowed pointers: the list does not delete them, and
  // SetImageList may still hand one back later, so each object should outlive its use here.
  CImageList *m_images[3] = {nullptr, nullptr, nullptr};
  // Mutable because the const getters attach these wrappers on demand. A returned pointer refers
  // to the member itself, so it must not be deleted or kept beyond the list's lifetime.
  mutable CHeaderCtrl m_header;
  mutable CEdit m_editor;
};

#include "platform/mfc/afxctrls.h"
