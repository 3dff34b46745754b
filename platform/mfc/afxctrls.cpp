// The list controls' out-of-line members.
#include "platform/mfc/afxctrls.h"

#include "platform/mfc/afxcmn.h"

// Turns the list controls' less direct operations into messages: owner-draw notices are reflected
// to the list box, a check style is stored and sent once a window exists, and an image list is
// swapped while the object behind its handle is remembered.
IMPLEMENT_DYNAMIC(CListBox, CWnd)
IMPLEMENT_DYNAMIC(CCheckListBox, CListBox)
IMPLEMENT_DYNAMIC(CComboBox, CWnd)
IMPLEMENT_DYNAMIC(CComboBoxEx, CComboBox)
IMPLEMENT_DYNAMIC(CTabCtrl, CWnd)
IMPLEMENT_DYNAMIC(CRichEditCtrl, CWnd)

BOOL CListBox::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  // A handled notice ends here with its answer in pResult.
  if (AfxReflectOwnerDraw(this, message, lParam, pResult)) return TRUE;
  return CWnd::OnChildNotify(message, wParam, lParam, pResult);
}

BOOL CCheckListBox::Create(DWORD dwStyle, const RECT &rect, CWnd *pParentWnd, UINT nID) {
  if (!CListBox::Create(dwStyle, rect, pParentWnd, nID)) return FALSE;
  // Only now is there a window to receive the stored style.
  SetCheckStyle(m_nStyle);
  return TRUE;
}

void CCheckListBox::SetCheckStyle(UINT nStyle) {
  // An unsupported style is ignored and the previous one stays.
  if (nStyle != BS_CHECKBOX && nStyle != BS_AUTOCHECKBOX && nStyle != BS_3STATE &&
      nStyle != BS_AUTO3STATE)
    return;
  m_nStyle = nStyle;
  // Without a window the style is only stored; Create or PreSubclassWindow sends it later.
  if (m_hWnd) SendMessage(LBX_SETCHECKSTYLE, nStyle);
}

// A list box taken over from a dialog shows its check boxes from then on.
void CCheckListBox::PreSubclassWindow() {
  CListBox::PreSubclassWindow();
  SendMessage(LBX_SETCHECKSTYLE, m_nStyle);
}

namespace {

// Hands a control the list's handle and keeps the object; the one kept
// before comes back.
CImageList *swapImageList(CWnd *w, UINT message, CImageList *&kept, CImageList *given) {
  w->SendMessage(message, 0, reinterpret_cast<LPARAM>(given ? given->m_hImageList : nullptr));
  // The previous object comes from the kept pointer, since the message deals only in handles.
  CImageList *old = kept;
  kept = given;
  return old;
}

}  // namespace

CImageList *CComboBoxEx::SetImageList(CImageList *pImageList) {
  return swapImageList(this, CBEM_SETIMAGELIST, m_images, pImageList);
}

LONG CTabCtrl::InsertItem(UINT nMask, int nItem, LPCTSTR lpszItem, int nImage, LPARAM lParam) {
  TCITEMA it{};
  // The mask decides which of the fields below count.
  it.mask = nMask;
  it.pszText = const_cast<LPSTR>(lpszItem);
  it.iImage = nImage;
  it.lParam = lParam;
  return InsertItem(nItem, &it);
}

CImageList *CTabCtrl::SetImageList(CImageList *pImageList) {
  return swapImageList(this, TCM_SETIMAGELIST, m_images, pImageList);
}

BOOL AfxInitRichEdit() {
  InitCommonControls();
  return TRUE;
}

BOOL AfxInitRichEdit2() { return AfxInitRichEdit(); }
