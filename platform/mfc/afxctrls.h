// The dialogs' list controls as classes: CListBox, CCheckListBox, CComboBox,
// CComboBoxEx, CTabCtrl and CRichEditCtrl, thin wrappers over the layer's
// messages. Owner-drawn list boxes get DrawItem and MeasureItem through
// reflection. Included by afxcmn.h.
#pragma once

#include "platform/mfc/afxstr.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/controls/commctrl.h"

// Wraps each control in a CWnd subclass whose methods pack their arguments into a window message
// and cast the answer back, so rows, tabs and selection live in the control and not in the object.
// The objects themselves keep only a check style and image list pointers. Create fixes the
// control's window class and hands over to CWnd::Create; methods that send messages need a window
// to exist first. Owner-draw notices travel the other way, from the parent through OnChildNotify
// to the list box's virtual functions.
class CImageList;

// The list controls' notices in message maps.
#ifndef ON_LBN_SELCHANGE
#define ON_LBN_SELCHANGE(id, memberFxn) ON_CONTROL(LBN_SELCHANGE, id, memberFxn)
#endif
#ifndef ON_LBN_DBLCLK
// A list box sends this notice, like LBN_SELCHANGE, only when it has the LBS_NOTIFY style.
#define ON_LBN_DBLCLK(id, memberFxn) ON_CONTROL(LBN_DBLCLK, id, memberFxn)
#endif
#ifndef ON_CLBN_CHKCHANGE
#define ON_CLBN_CHKCHANGE(id, memberFxn) ON_CONTROL(CLBN_CHKCHANGE, id, memberFxn)
#endif
#ifndef ON_CBN_SELCHANGE
// Reports a choice made by the user; SetCurSel from code does not send it.
#define ON_CBN_SELCHANGE(id, memberFxn) ON_CONTROL(CBN_SELCHANGE, id, memberFxn)
#endif
#ifndef ON_CBN_SELENDOK
#define ON_CBN_SELENDOK(id, memberFxn) ON_CONTROL(CBN_SELENDOK, id, memberFxn)
#endif
#ifndef ON_CBN_SELENDCANCEL
#define ON_CBN_SELENDCANCEL(id, memberFxn) ON_CONTROL(CBN_SELENDCANCEL, id, memberFxn)
#endif
#ifndef ON_CBN_DROPDOWN
// Comes just before the list opens, so a handler can still fill it.
#define ON_CBN_DROPDOWN(id, memberFxn) ON_CONTROL(CBN_DROPDOWN, id, memberFxn)
#endif
#ifndef ON_CBN_CLOSEUP
#define ON_CBN_CLOSEUP(id, memberFxn) ON_CONTROL(CBN_CLOSEUP, id, memberFxn)
#endif

// Where a list control's item text goes into a CString; `len` is the
// length the control reports (negative for an error, which empties it).
template <class Wnd>
void AfxListText(const Wnd *w, UINT getLen, UINT getText, int nIndex, CString &rString) {
  // The length is asked first because the text messages carry no buffer size: the control copies
  // the whole item whatever room there is.
  int len = static_cast<int>(w->SendMessage(getLen, static_cast<WPARAM>(nIndex)));
  if (len < 0) {
    rString.Empty();
    return;
  }
  // The control also writes a terminator, so "abc" reports 3 but takes 4 characters. This relies
  // on GetBufferSetLength leaving room for one more than len.
  char *buf = rString.GetBufferSetLength(len);
  w->SendMessage(getText, static_cast<WPARAM>(nIndex), reinterpret_cast<LPARAM>(buf));
  // The buffer must be released before the string is used again; passing len saves a search for
  // the terminator.
  rString.ReleaseBuffer(len);
}

// Row indexes count from 0. Methods returning int pass on the control's own answer, so a failure
// shows as LB_ERR (-1) and not as an exception.
class CListBox : public CWnd {
  DECLARE_DYNAMIC(CListBox)
 protected:
  using CWnd::Create;

 public:
  // The using declaration above makes the general CWnd::Create protected, so callers of this class
  // cannot choose another window class by mistake.
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(WC_LISTBOX, nullptr, dwStyle, rect, pParentWnd, nID);
  }
  int GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
  // An index of -1 clears the selection, and the message then answers LB_ERR although nothing went
  // wrong.
  int SetCurSel(int nSelect) { return static_cast<int>(SendMessage(LB_SETCURSEL, wp(nSelect))); }
  int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
  int SetTopIndex(int nIndex) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, wp(nIndex))); }
  // With LBS_SORT the row goes to its sorted place, so use the returned index rather than assume
  // the last row.
  int AddString(LPCTSTR lpszItem) {
    return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszItem)));
  }
  // Puts the row exactly at nIndex even in a sorted box; -1 appends it.
  int InsertString(int nIndex, LPCTSTR lpszItem) {
    return static_cast<int>(
        SendMessage(LB_INSERTSTRING, wp(nIndex), reinterpret_cast<LPARAM>(lpszItem)));
  }
  // Later rows move up by one, so a loop deleting several rows should run from the highest index
  // down.
  int DeleteString(UINT nIndex) { return static_cast<int>(SendMessage(LB_DELETESTRING, nIndex)); }
  void ResetContent() { SendMessage(LB_RESETCONTENT); }
  // Only reserves memory ahead of a large fill; no rows are added.
  int InitStorage(int nItems, UINT nBytes) {
    return static_cast<int>(SendMessage(LB_INITSTORAGE, wp(nItems), nBytes));
  }
  // The buffer must hold GetTextLen(nIndex) + 1 characters, as its size is not passed on.
  int GetText(int nIndex, LPTSTR lpszBuffer) const {
    return static_cast<int>(
        SendMessage(LB_GETTEXT, wp(nIndex), reinterpret_cast<LPARAM>(lpszBuffer)));
  }
  // A bad index gives an empty string, which looks the same as a row with no text.
  void GetText(int nIndex, CString &rString) const {
    AfxListText(this, LB_GETTEXTLEN, LB_GETTEXT, nIndex, rString);
  }
  int GetTextLen(int nIndex) const {
    return static_cast<int>(SendMessage(LB_GETTEXTLEN, wp(nIndex)));
  }
  // A failure comes back as LB_ERR, which cannot be told from a stored value of -1.
  DWORD_PTR GetItemData(int nIndex) const {
    return static_cast<DWORD_PTR>(SendMessage(LB_GETITEMDATA, wp(nIndex)));
  }
  int SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(
        SendMessage(LB_SETITEMDATA, wp(nIndex), static_cast<LPARAM>(dwItemData)));
  }
  // On failure the pointer has all bits set, so a null check does not catch it.
  void *GetItemDataPtr(int nIndex) const {
    return reinterpret_cast<void *>(SendMessage(LB_GETITEMDATA, wp(nIndex)));
  }
  // The row holds just the address; deleting the row does not free what it points to.
  int SetItemDataPtr(int nIndex, void *pData) {
    return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
  }
  // Matches the start of a row's text, beginning after nStartAfter and wrapping round to the top;
  // -1 searches from the first row.
  int FindString(int nStartAfter, LPCTSTR lpszItem) const {
    return static_cast<int>(
        SendMessage(LB_FINDSTRING, wp(nStartAfter), reinterpret_cast<LPARAM>(lpszItem)));
  }
  // Searches in the same order but needs the whole text to match, ignoring case.
  int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
    return static_cast<int>(
        SendMessage(LB_FINDSTRINGEXACT, wp(nIndexStart), reinterpret_cast<LPARAM>(lpszFind)));
  }
  int SelectString(int nStartAfter, LPCTSTR lpszItem) {
    return static_cast<int>(
        SendMessage(LB_SELECTSTRING, wp(nStartAfter), reinterpret_cast<LPARAM>(lpszItem)));
  }
  int GetItemRect(int nIndex, LPRECT lpRect) const {
    return static_cast<int>(
        SendMessage(LB_GETITEMRECT, wp(nIndex), reinterpret_cast<LPARAM>(lpRect)));
  }
  int GetItemHeight(int nIndex) const {
    return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, wp(nIndex)));
  }
  // The height travels in the low word, so it is limited to 16 bits. The index matters only for
  // boxes with variable row heights; others take 0.
  int SetItemHeight(int nIndex, UINT cyItemHeight) {
    return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, wp(nIndex), MAKELPARAM(cyItemHeight, 0)));
  }
  // The row nearest the point; bOutside says whether the point is beyond the rows.
  UINT ItemFromPoint(CPoint pt, BOOL &bOutside) const {
    // The answer packs two values: the low word is the row, the high word is nonzero outside. For
    // example 0x00010004 gives row 4 with bOutside TRUE.
    auto r = static_cast<DWORD>(SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(pt.x, pt.y)));
    bOutside = HIWORD(r) != 0;
    return LOWORD(r);
  }
  // Owner-drawn rows draw and measure here.
  virtual void DrawItem(LPDRAWITEMSTRUCT) {}
  // By default nothing is drawn and the measure structure keeps the values it came with.
  virtual void MeasureItem(LPMEASUREITEMSTRUCT) {}
  BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;

 protected:
  // Widening through INT_PTR keeps the sign: -1 becomes a WPARAM with all bits set, which messages
  // read as "none" or "at the end". Going through a 32-bit unsigned value would give 0xFFFFFFFF on
  // a 64-bit build.
  static WPARAM wp(int i) { return static_cast<WPARAM>(static_cast<INT_PTR>(i)); }
};

// A list box with a check box on every row (the layer's check-list rows):
// a press on the box or Space toggles it and sends CLBN_CHKCHANGE.
class CCheckListBox : public CListBox {
  DECLARE_DYNAMIC(CCheckListBox)
 public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID);
  // BS_CHECKBOX, BS_AUTOCHECKBOX (the default), BS_3STATE or BS_AUTO3STATE.
  void SetCheckStyle(UINT nStyle);
  // Answers from the object, so it works before the window exists, but it does not see a style
  // sent to the window directly.
  UINT GetCheckStyle() const { return m_nStyle; }
  // nCheck is 0 for clear, 1 for checked and 2 for the undetermined state of the three-state
  // styles.
  void SetCheck(int nIndex, int nCheck) {
    SendMessage(LBX_SETCHECK, wp(nIndex), static_cast<LPARAM>(nCheck));
  }
  int GetCheck(int nIndex) const { return static_cast<int>(SendMessage(LBX_GETCHECK, wp(nIndex))); }

 protected:
  void PreSubclassWindow() override;

 private:
  // Holds one of the four accepted styles at all times, because SetCheckStyle filters every
  // change.
  UINT m_nStyle = BS_AUTOCHECKBOX;
};

// Follows CListBox with the CB_ messages: indexes count from 0 in the drop-down list, and CB_ERR
// (-1) reports a failure.
class CComboBox : public CWnd {
  DECLARE_DYNAMIC(CComboBox)
 protected:
  using CWnd::Create;

 public:
  // For a drop-down style, the height in rect covers the opened list as well as the closed field.
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(WC_COMBOBOX, nullptr, dwStyle, rect, pParentWnd, nID);
  }
  int GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
  int GetCurSel() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
  // An index of -1 clears the selection and the edit field; the answer is then CB_ERR.
  int SetCurSel(int nSelect) { return static_cast<int>(SendMessage(CB_SETCURSEL, wp(nSelect))); }
  int AddString(LPCTSTR lpszString) {
    return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpszString)));
  }
  int InsertString(int nIndex, LPCTSTR lpszString) {
    return static_cast<int>(
        SendMessage(CB_INSERTSTRING, wp(nIndex), reinterpret_cast<LPARAM>(lpszString)));
  }
  int DeleteString(UINT nIndex) { return static_cast<int>(SendMessage(CB_DELETESTRING, nIndex)); }
  void ResetContent() { SendMessage(CB_RESETCONTENT); }
  int InitStorage(int nItems, UINT nBytes) {
    return static_cast<int>(SendMessage(CB_INITSTORAGE, wp(nItems), nBytes));
  }
  // The buffer needs GetLBTextLen(nIndex) + 1 characters.
  int GetLBText(int nIndex, LPTSTR lpszText) const {
    return static_cast<int>(
        SendMessage(CB_GETLBTEXT, wp(nIndex), reinterpret_cast<LPARAM>(lpszText)));
  }
  void GetLBText(int nIndex, CString &rString) const {
    AfxListText(this, CB_GETLBTEXTLEN, CB_GETLBTEXT, nIndex, rString);
  }
  int GetLBTextLen(int nIndex) const {
    return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, wp(nIndex)));
  }
  DWORD_PTR GetItemData(int nIndex) const {
    return static_cast<DWORD_PTR>(SendMessage(CB_GETITEMDATA, wp(nIndex)));
  }
  int SetItemData(int nIndex, DWORD_PTR dwItemData) {
    return static_cast<int>(
        SendMessage(CB_SETITEMDATA, wp(nIndex), static_cast<LPARAM>(dwItemData)));
  }
  // As in the list box, a failure gives a pointer with all bits set, not null.
  void *GetItemDataPtr(int nIndex) const {
    return reinterpret_cast<void *>(SendMessage(CB_GETITEMDATA, wp(nIndex)));
  }
  int SetItemDataPtr(int nIndex, void *pData) {
    return SetItemData(nIndex, reinterpret_cast<DWORD_PTR>(pData));
  }
  int FindString(int nStartAfter, LPCTSTR lpszString) const {
    return static_cast<int>(
        SendMessage(CB_FINDSTRING, wp(nStartAfter), reinterpret_cast<LPARAM>(lpszString)));
  }
  int FindStringExact(int nIndexStart, LPCTSTR lpszFind) const {
    return static_cast<int>(
        SendMessage(CB_FINDSTRINGEXACT, wp(nIndexStart), reinterpret_cast<LPARAM>(lpszFind)));
  }
  int SelectString(int nStartAfter, LPCTSTR lpszString) {
    return static_cast<int>(
        SendMessage(CB_SELECTSTRING, wp(nStartAfter), reinterpret_cast<LPARAM>(lpszString)));
  }
  void ShowDropDown(BOOL bShowIt = TRUE) {
    SendMessage(CB_SHOWDROPDOWN, static_cast<WPARAM>(bShowIt));
  }
  BOOL GetDroppedState() const { return static_cast<BOOL>(SendMessage(CB_GETDROPPEDSTATE)); }
  // The rectangle is in screen coordinates and describes the list in its opened state.
  void GetDroppedControlRect(LPRECT lprect) const {
    SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(lprect));
  }
  // An index of -1 asks for the height of the selection field, 0 for that of the list rows.
  int GetItemHeight(int nIndex) const {
    return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, wp(nIndex)));
  }
  int GetTopIndex() const { return static_cast<int>(SendMessage(CB_GETTOPINDEX)); }
  int SetTopIndex(int nIndex) { return static_cast<int>(SendMessage(CB_SETTOPINDEX, wp(nIndex))); }

 protected:
  static WPARAM wp(int i) { return static_cast<WPARAM>(static_cast<INT_PTR>(i)); }
};

// Items are added and read as COMBOBOXEXITEM structures, while the inherited CB_ methods go to the
// same window.
class CComboBoxEx : public CComboBox {
  DECLARE_DYNAMIC(CComboBoxEx)
 public:
  // Goes straight to CWnd::Create, since CComboBox::Create would make a plain WC_COMBOBOX.
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(WC_COMBOBOXEX, nullptr, dwStyle, rect, pParentWnd, nID);
  }
  // The position is in the structure's iItem, where -1 appends; its mask says which other fields
  // count.
  int InsertItem(const COMBOBOXEXITEM *pCBItem) {
    return static_cast<int>(SendMessage(CBEM_INSERTITEM, 0, reinterpret_cast<LPARAM>(pCBItem)));
  }
  int DeleteItem(int iIndex) { return static_cast<int>(SendMessage(CBEM_DELETEITEM, wp(iIndex))); }
  // The caller fills in mask and iItem first, and for the text also a buffer and its size.
  BOOL GetItem(COMBOBOXEXITEM *pCBItem) {
    return static_cast<BOOL>(SendMessage(CBEM_GETITEM, 0, reinterpret_cast<LPARAM>(pCBItem)));
  }
  BOOL SetItem(const COMBOBOXEXITEM *pCBItem) {
    return static_cast<BOOL>(SendMessage(CBEM_SETITEM, 0, reinterpret_cast<LPARAM>(pCBItem)));
  }
  // The image list object given before (null when none); the caller keeps
  // ownership of the lists.
  CImageList *SetImageList(CImageList *pImageList);
  CImageList *GetImageList() const { return m_images; }

 private:
  // The last object given to SetImageList, not owned; it must stay alive as long as GetImageList
  // may return it.
  CImageList *m_images = nullptr;
};

// Tabs are numbered from 0; selecting or removing one does not touch the dialog pages shown with
// it, which the owner manages.
class CTabCtrl : public CWnd {
  DECLARE_DYNAMIC(CTabCtrl)
 protected:
  using CWnd::Create;

 public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(WC_TABCONTROL, nullptr, dwStyle, rect, pParentWnd, nID);
  }
  int GetItemCount() const { return static_cast<int>(SendMessage(TCM_GETITEMCOUNT)); }
  // The other overloads end here. The structure's mask must name the fields that are filled in.
  LONG InsertItem(int nItem, TCITEM *pTabCtrlItem) {
    return static_cast<LONG>(
        SendMessage(TCM_INSERTITEM, wp(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
  }
  // The two zeros are fillers: with TCIF_TEXT alone in the mask the control ignores image and
  // lParam.
  LONG InsertItem(int nItem, LPCTSTR lpszItem) {
    return InsertItem(TCIF_TEXT, nItem, lpszItem, 0, 0);
  }
  LONG InsertItem(int nItem, LPCTSTR lpszItem, int nImage) {
    return InsertItem(TCIF_TEXT | TCIF_IMAGE, nItem, lpszItem, nImage, 0);
  }
  LONG InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, int nImage, LPARAM lParam);
  BOOL GetItem(int nItem, TCITEM *pTabCtrlItem) const {
    return static_cast<BOOL>(
        SendMessage(TCM_GETITEM, wp(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
  }
  BOOL SetItem(int nItem, TCITEM *pTabCtrlItem) {
    return static_cast<BOOL>(
        SendMessage(TCM_SETITEM, wp(nItem), reinterpret_cast<LPARAM>(pTabCtrlItem)));
  }
  BOOL DeleteItem(int nItem) { return static_cast<BOOL>(SendMessage(TCM_DELETEITEM, wp(nItem))); }
  BOOL DeleteAllItems() { return static_cast<BOOL>(SendMessage(TCM_DELETEALLITEMS)); }
  BOOL GetItemRect(int nItem, LPRECT lpRect) const {
    return static_cast<BOOL>(
        SendMessage(TCM_GETITEMRECT, wp(nItem), reinterpret_cast<LPARAM>(lpRect)));
  }
  int GetCurSel() const { return static_cast<int>(SendMessage(TCM_GETCURSEL)); }
  // Answers the tab selected before, or -1. No TCN_SELCHANGE follows, so the caller must switch
  // the page itself.
  int SetCurSel(int nItem) { return static_cast<int>(SendMessage(TCM_SETCURSEL, wp(nItem))); }
  // The caller sets the point in client coordinates; the control writes the flags and answers the
  // tab, or -1 when none is hit.
  int HitTest(TCHITTESTINFO *pHitTestInfo) const {
    return static_cast<int>(SendMessage(TCM_HITTEST, 0, reinterpret_cast<LPARAM>(pHitTestInfo)));
  }
  // Changes lpRect in place: TRUE turns a display area into the window rectangle that encloses it,
  // FALSE turns a window rectangle into its display area.
  void AdjustRect(BOOL bLarger, LPRECT lpRect) {
    SendMessage(TCM_ADJUSTRECT, static_cast<WPARAM>(bLarger), reinterpret_cast<LPARAM>(lpRect));
  }
  // As CComboBoxEx's.
  CImageList *SetImageList(CImageList *pImageList);
  CImageList *GetImageList() const { return m_images; }

 protected:
  static WPARAM wp(int i) { return static_cast<WPARAM>(static_cast<INT_PTR>(i)); }

 private:
  CImageList *m_images = nullptr;
};

// AfxInitRichEdit or AfxInitRichEdit2 has to run before Create, which needs the rich edit class to
// exist.
class CRichEditCtrl : public CWnd {
  DECLARE_DYNAMIC(CRichEditCtrl)
 protected:
  using CWnd::Create;

 public:
  BOOL Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
    return CWnd::Create(RICHEDIT_CLASS, nullptr, dwStyle, rect, pParentWnd, nID);
  }
  // The previous background colour.
  COLORREF SetBackgroundColor(BOOL bSysColor, COLORREF cr) {
    // When bSysColor is nonzero the control takes the system's window background and ignores cr.
    return static_cast<COLORREF>(
        SendMessage(EM_SETBKGNDCOLOR, static_cast<WPARAM>(bSysColor), static_cast<LPARAM>(cr)));
  }
  // The caller sets cbSize and the mask of valid fields. SCF_DEFAULT addresses the default format,
  // not the selection.
  BOOL SetDefaultCharFormat(CHARFORMAT &cf) {
    return static_cast<BOOL>(
        SendMessage(EM_SETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
  }
  DWORD GetDefaultCharFormat(CHARFORMAT &cf) const {
    // The control recognises the structure's version by its size, so this must be set before the
    // message is sent.
    cf.cbSize = sizeof cf;
    return static_cast<DWORD>(
        SendMessage(EM_GETCHARFORMAT, SCF_DEFAULT, reinterpret_cast<LPARAM>(&cf)));
  }
  BOOL SetReadOnly(BOOL bReadOnly = TRUE) {
    return static_cast<BOOL>(SendMessage(EM_SETREADONLY, static_cast<WPARAM>(bReadOnly)));
  }
  long GetTextLength() const { return static_cast<long>(SendMessage(WM_GETTEXTLENGTH)); }
};

// The rich edit classes exist once this has run; it always succeeds.
BOOL AfxInitRichEdit();
// Does the same work as AfxInitRichEdit, so calling either one is enough.
BOOL AfxInitRichEdit2();
