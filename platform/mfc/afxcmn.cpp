// The control classes' out-of-line members.
#include "platform/mfc/afxcmn.h"

#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxgdi.h"
#include "platform/win/gdi/resimage.h"

// These records are what the IsKindOf checks in GetHeaderCtrl and GetEditControl compare against.
IMPLEMENT_DYNAMIC(CButton, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CToolTipCtrl, CWnd)
IMPLEMENT_DYNAMIC(CHeaderCtrl, CWnd)
IMPLEMENT_DYNAMIC(CSpinButtonCtrl, CWnd)
IMPLEMENT_DYNAMIC(CListCtrl, CWnd)

BOOL CButton::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  // Only drawing is taken over here. Returning TRUE marks the message as handled, even when
  // DrawItem is the empty base version.
  if (message != WM_DRAWITEM) return CWnd::OnChildNotify(message, wParam, lParam, pResult);
  DrawItem(reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
  if (pResult) *pResult = TRUE;
  return TRUE;
}

BOOL CImageList::Create(UINT nBitmapID, int cx, int nGrow, COLORREF crMask) {
  // The old list goes first, so a failed call leaves the object empty rather than with its former
  // pictures.
  DeleteImageList();
  LPCSTR name = MAKEINTRESOURCEA(nBitmapID);
  auto strip = static_cast<HBITMAP>(
      LoadImageA(AfxFindResourceHandle(name, RT_BITMAP), name, IMAGE_BITMAP, 0, 0, 0));
  BITMAP bm{};
  // The width check also guards the division below: cx is at least 1 and the strip holds at least
  // one whole picture.
  if (!strip || !GetObjectA(strip, sizeof bm, &bm) || cx < 1 || bm.bmWidth < cx) {
    if (strip) DeleteObject(strip);
    return FALSE;
  }
  // The strip is one row of pictures: 64 by 16 pixels with cx 16 gives an initial size of 64 / 16
  // = 4 images, each 16 high.
  m_hImageList = ImageList_Create(cx, bm.bmHeight, ILC_COLOR24 | ILC_MASK, bm.bmWidth / cx, nGrow);
  if (m_hImageList && ImageList_AddMasked(m_hImageList, strip, crMask) < 0) DeleteImageList();
  // The image list holds its own copy of the pixels, so the strip is freed whether or not adding
  // it worked.
  DeleteObject(strip);
  return m_hImageList != nullptr;
}

int CImageList::Add(CBitmap *pbmImage, CBitmap *pbmMask) {
  if (!pbmImage) return -1;
  return ImageList_Add(m_hImageList, static_cast<HBITMAP>(pbmImage->m_hObject),
                       pbmMask ? static_cast<HBITMAP>(pbmMask->m_hObject) : nullptr);
}

int CImageList::Add(CBitmap *pbmImage, COLORREF crMask) {
  if (!pbmImage) return -1;
  return ImageList_AddMasked(m_hImageList, static_cast<HBITMAP>(pbmImage->m_hObject), crMask);
}

// Tries the cached wrapper first, then an object the caller attached to the window, and only then
// attaches m_header. The IsKindOf check matters because the static_cast after it checks nothing; a
// permanent object of another class yields null.
CHeaderCtrl *CListCtrl::GetHeaderCtrl() const {
  HWND h = reinterpret_cast<HWND>(SendMessage(LVM_GETHEADER));
  if (!h) return nullptr;
  if (m_header.m_hWnd == h) return &m_header;
  CWnd *own = CWnd::FromHandlePermanent(h);
  if (own)
    return own->IsKindOf(RUNTIME_CLASS(CHeaderCtrl)) ? static_cast<CHeaderCtrl *>(own) : nullptr;
  // Lets go of any earlier header window, so that the wrapper can take the new handle.
  m_header.Detach();
  return m_header.Attach(h) ? &m_header : nullptr;
}

CEdit *CListCtrl::EditLabel(int nItem) {
  SendMessage(LVM_EDITLABEL, static_cast<WPARAM>(nItem));
  // Asks for the editor again instead of using the message's reply, so the handle goes through the
  // same caching and type check as any other request.
  return GetEditControl();
}

CEdit *CListCtrl::GetEditControl() const {
  HWND h = reinterpret_cast<HWND>(SendMessage(LVM_GETEDITCONTROL));
  // Equal handles can both be null, meaning no edit is under way and nothing is cached; that must
  // give null, not an empty wrapper.
  if (m_editor.m_hWnd == h) return h ? &m_editor : nullptr;
  // The last editor is gone: its handle leaves the map with it.
  m_editor.Detach();
  if (!h) return nullptr;
  CWnd *own = CWnd::FromHandlePermanent(h);
  if (own) return own->IsKindOf(RUNTIME_CLASS(CEdit)) ? static_cast<CEdit *>(own) : nullptr;
  return m_editor.Attach(h) ? &m_editor : nullptr;
}

int CListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth,
                            int nSubItem) {
  LVCOLUMNA col{};
  col.mask = LVCF_FMT | LVCF_TEXT;
  col.fmt = nFormat;
  col.pszText = const_cast<LPSTR>(lpszColumnHeading);
  // A negative width or subitem means "not given": its mask bit stays clear and the control
  // ignores the field. Zero is a real value and is sent.
  if (nWidth >= 0) {
    col.mask |= LVCF_WIDTH;
    col.cx = nWidth;
  }
  if (nSubItem >= 0) {
    col.mask |= LVCF_SUBITEM;
    col.iSubItem = nSubItem;
  }
  return static_cast<int>(
      SendMessage(LVM_INSERTCOLUMN, static_cast<WPARAM>(nCol), reinterpret_cast<LPARAM>(&col)));
}

int CListCtrl::InsertItem(int nItem, LPCTSTR lpszItem) {
  LVITEMA it{};
  it.mask = LVIF_TEXT;
  it.iItem = nItem;
  it.pszText = const_cast<LPSTR>(lpszItem);
  return InsertItem(&it);
}

BOOL CListCtrl::SetItemText(int nItem, int nSubItem, LPCTSTR lpszText) {
  // No mask is set, since this message uses only the subitem and text; the row travels in wParam.
  LVITEMA it{};
  it.iSubItem = nSubItem;
  it.pszText = const_cast<LPSTR>(lpszText);
  return static_cast<BOOL>(
      SendMessage(LVM_SETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&it)));
}

CString CListCtrl::GetItemText(int nItem, int nSubItem) const {
  // Doubled until the text fits with room to spare.
  for (int cap = 256;; cap *= 2) {
    std::string buf(static_cast<size_t>(cap), '\0');
    LVITEMA it{};
    it.iSubItem = nSubItem;
    it.pszText = buf.data();
    it.cchTextMax = cap;
    auto n = static_cast<int>(
        SendMessage(LVM_GETITEMTEXT, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&it)));
    // A reply that fills the buffer may have been cut, so it is read again at twice the size. At
    // cap 256, 254 characters are accepted, while 255 cause another round with 512. The cap of 1
    // << 24 ends the loop whatever the control replies.
    if (n < cap - 1 || cap >= (1 << 24)) return CString(buf.c_str(), n);
  }
}

BOOL CListCtrl::SetItemData(int nItem, DWORD_PTR dwData) {
  LVITEMA it{};
  it.mask = LVIF_PARAM;
  it.iItem = nItem;
  it.lParam = static_cast<LPARAM>(dwData);
  return static_cast<BOOL>(SendMessage(LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it)));
}

DWORD_PTR CListCtrl::GetItemData(int nItem) const {
  LVITEMA it{};
  it.mask = LVIF_PARAM;
  it.iItem = nItem;
  // The reply is not checked. Because the structure starts zeroed, a failed read normally gives 0,
  // which looks the same as a stored 0.
  SendMessage(LVM_GETITEM, 0, reinterpret_cast<LPARAM>(&it));
  return static_cast<DWORD_PTR>(it.lParam);
}

BOOL CListCtrl::SetItemState(int nItem, UINT nState, UINT nMask) {
  // Only bits set in nMask change; the others keep their state whatever nState says.
  LVITEMA it{};
  it.state = nState;
  it.stateMask = nMask;
  return static_cast<BOOL>(
      SendMessage(LVM_SETITEMSTATE, static_cast<WPARAM>(nItem), reinterpret_cast<LPARAM>(&it)));
}

CImageList *CListCtrl::SetImageList(CImageList *pImageList, int nImageListType) {
  // The type also indexes m_images, so this check keeps the access below within its three slots.
  if (nImageListType < 0 || nImageListType > LVSIL_STATE) return nullptr;
  SendMessage(LVM_SETIMAGELIST, static_cast<WPARAM>(nImageListType),
              reinterpret_cast<LPARAM>(pImageList ? pImageList->m_hImageList : nullptr));
  // The previous list comes from the stored pointer, not from the handle the control returns, so
  // callers get back the object they passed in. Neither list is freed here.
  CImageList *old = m_images[nImageListType];
  m_images[nImageListType] = pImageList;
  return old;
}

BOOL CListCtrl::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  // Owner-draw messages stop here once handled; the rest take the base class route.
  if (AfxReflectOwnerDraw(this, message, lParam, pResult)) return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}
