// CPropertySheet and CPropertyPage.
#include <algorithm>

#include "platform/mfc/afxdlgs.h"
#include "platform/mfc/afxres.h"
#include "platform/win/controls/commctrl.h"

// Runs a set of dialog pages behind one tab strip, in a modal dialog whose template is built in
// memory. DoModal loads every page's template, sizes the sheet to the largest and enters the modal
// loop, where OnInitDialog adds the tabs and shows the start page. A page's window is created the
// first time it is shown, so OK and Cancel skip pages that have none. Tab clicks and SetActivePage
// take the same path: the old page must agree to leave, then the new one to be shown. The loaded
// templates are kept only while DoModal runs.
IMPLEMENT_DYNAMIC(CPropertyPage, CDialog)
IMPLEMENT_DYNAMIC(CPropertySheet, CWnd)

namespace {

// The sheet's layout in dialog units.
constexpr SHORT kMargin = 7, kButtonWidth = 50, kButtonHeight = 14, kButtonGap = 4;
// The tab strip over the pages: its row of tabs above them, its frame around.
constexpr SHORT kTabRow = 14, kTabFrame = 4;
// Font used for the sheet when its first page's template gives no point size.
constexpr WORD kDefaultPointSize = 8;
constexpr char kDefaultFace[] = "MS Sans Serif";

// Builds one push button in dialog units. It is not visible unless the caller's style says so,
// which is how Help stays hidden.
DIALOG_TEMPLATE_ITEM button(INT id, const char *text, DWORD style, SHORT x, SHORT y) {
  DIALOG_TEMPLATE_ITEM b;
  b.id = id;
  b.className.name = "Button";
  b.text.name = text;
  b.style = style | WS_TABSTOP;
  b.x = x;
  b.y = y;
  b.cx = kButtonWidth;
  b.cy = kButtonHeight;
  return b;
}

}  // namespace

// --- pages -------------------------------------------------------------------------

CPropertyPage::CPropertyPage(UINT nIDTemplate, UINT, UINT) : CDialog(nIDTemplate) {}

// The first activation follows directly on the page's creation, so the controls are not refilled;
// later ones reload them from the members. An override returning FALSE keeps the page from being
// shown.
BOOL CPropertyPage::OnSetActive() {
  if (m_bFirstSetActive)
    m_bFirstSetActive = FALSE;
  else
    UpdateData(FALSE);
  return TRUE;
}

// Moves the controls into the members; a failed check returns FALSE, which holds the user on this
// page.
BOOL CPropertyPage::OnKillActive() { return UpdateData(TRUE); }

BOOL CPropertyPage::OnApply() {
  OnOK();
  return TRUE;
}

void CPropertyPage::OnReset() { OnCancel(); }

// Leaves the keys to the sheet, whose IsDialogMessage call covers its own controls and the page's
// together, so that Tab can move between them.
BOOL CPropertyPage::PreTranslateMessage(MSG *) { return FALSE; }

// --- the sheet ---------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CPropertySheet, CWnd)
ON_COMMAND(IDOK, &CPropertySheet::OnOK)
ON_COMMAND(IDCANCEL, &CPropertySheet::OnCancel)
END_MESSAGE_MAP()

CPropertySheet::CPropertySheet(LPCTSTR pszCaption, CWnd *pParentWnd, UINT iSelectPage)
    : m_strCaption(pszCaption), m_pParentWnd(pParentWnd) {
  m_psh.nStartPage = iSelectPage;
}

CPropertySheet::CPropertySheet(UINT nIDCaption, CWnd *pParentWnd, UINT iSelectPage)
    : m_pParentWnd(pParentWnd) {
  m_strCaption.LoadString(nIDCaption);
  m_psh.nStartPage = iSelectPage;
}

CPropertyPage *CPropertySheet::GetPage(int nPage) const {
  // Null for an index out of range, -1 included; showPage and SetActivePage use this as their
  // range check.
  return nPage >= 0 && nPage < GetPageCount() ? m_pages[static_cast<size_t>(nPage)] : nullptr;
}

int CPropertySheet::GetPageIndex(CPropertyPage *pPage) const {
  auto it = std::find(m_pages.begin(), m_pages.end(), pPage);
  return it == m_pages.end() ? -1 : static_cast<int>(it - m_pages.begin());
}

// Returns -1 without opening anything when there are no pages or one of the templates can't be
// loaded.
INT_PTR CPropertySheet::DoModal() {
  if (m_pages.empty()) return -1;
  m_templates.assign(m_pages.size(), DIALOG_TEMPLATE{});
  SHORT cx = 0, cy = 0;
  for (size_t i = 0; i < m_pages.size(); ++i) {
    if (!m_pages[i]->loadTemplate(&m_templates[i])) {
      m_templates.clear();
      return -1;
    }
    cx = std::max(cx, m_templates[i].cx);
    cy = std::max(cy, m_templates[i].cy);
  }
  // The sheet uses its first page's font, so that the pages fit in it.
  DIALOG_TEMPLATE t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER | DS_SETFONT;
  t.exStyle = WS_EX_CONTROLPARENT;
  t.caption = static_cast<const char *>(m_strCaption);
  // A point size of 0 stands for "no font given"; size and face then fall back together.
  t.pointSize = m_templates[0].pointSize ? m_templates[0].pointSize : kDefaultPointSize;
  t.faceName = m_templates[0].pointSize ? m_templates[0].faceName : kDefaultFace;
  t.weight = m_templates[0].weight;
  t.italic = m_templates[0].italic;
  t.charSet = m_templates[0].charSet;
  SHORT row = 3 * kButtonWidth + 2 * kButtonGap;
  // For a largest page of 200 x 100 the strip is 208 x 122. That is wider than the 158 units of
  // the three buttons, so the sheet becomes 222 x 157 with the buttons at y = 136.
  SHORT tabWidth = static_cast<SHORT>(cx + 2 * kTabFrame);
  SHORT tabHeight = static_cast<SHORT>(kTabRow + cy + 2 * kTabFrame);
  SHORT width = std::max(tabWidth, row);
  t.cx = static_cast<SHORT>(kMargin + width + kMargin);
  t.cy = static_cast<SHORT>(kMargin + tabHeight + kMargin + kButtonHeight + kMargin);
  SHORT y = static_cast<SHORT>(kMargin + tabHeight + kMargin);
  // One tab per page; the pages go into its display area (OnInitDialog).
  DIALOG_TEMPLATE_ITEM tabs;
  tabs.id = AFX_IDC_TAB_CONTROL;
  tabs.className.name = WC_TABCONTROL;
  // Clipped by the page over it, so that painting the tabs never hides it.
  tabs.style = WS_VISIBLE | WS_TABSTOP | WS_GROUP | WS_CLIPSIBLINGS;
  tabs.x = kMargin;
  tabs.y = kMargin;
  tabs.cx = width;
  tabs.cy = tabHeight;
  t.items.push_back(tabs);
  // Placed from the right edge inwards: in a sheet 222 wide, Help is at 165, Cancel at 111 and OK
  // at 57.
  SHORT help = static_cast<SHORT>(t.cx - kMargin - kButtonWidth);
  SHORT cancel = static_cast<SHORT>(help - kButtonGap - kButtonWidth);
  SHORT ok = static_cast<SHORT>(cancel - kButtonGap - kButtonWidth);
  t.items.push_back(button(IDOK, "OK", WS_VISIBLE | BS_DEFPUSHBUTTON | WS_GROUP, ok, y));
  t.items.push_back(button(IDCANCEL, "Cancel", WS_VISIBLE | BS_PUSHBUTTON, cancel, y));
  // Created even without PSH_HASHELP, only not visible; its place in the row stays empty.
  t.items.push_back(button(
      IDHELP, "Help", (m_psh.dwFlags & PSH_HASHELP ? WS_VISIBLE : 0u) | BS_PUSHBUTTON, help, y));
  // Still in dialog units: 11, 25, 211, 125 for a 200 x 100 page. OnInitDialog turns it into
  // pixels.
  m_pageRect = RECT{kMargin + kTabFrame, kMargin + kTabRow + kTabFrame, kMargin + kTabFrame + cx,
                    kMargin + kTabRow + kTabFrame + cy};
  m_active = -1;
  INT_PTR r = RunModalIndirect(&t, AfxModalParent(m_pParentWnd));
  // Not earlier: showPage creates pages from these templates for as long as the modal loop runs.
  m_templates.clear();
  m_active = -1;
  return r;
}

BOOL CPropertySheet::OnInitDialog() {
  ::MapDialogRect(m_hWnd, &m_pageRect);
  // The height of the tabs depends on the font, so the strip is asked for its real display area
  // and the computed rectangle is moved to it.
  if (HWND tabs = ::GetDlgItem(m_hWnd, AFX_IDC_TAB_CONTROL)) {
    for (size_t i = 0; i < m_templates.size(); ++i) {
      TCITEMA item{};
      item.mask = TCIF_TEXT;
      item.pszText = m_templates[i].caption.data();
      ::SendMessageA(tabs, TCM_INSERTITEMA, i, reinterpret_cast<LPARAM>(&item));
    }
    // The pages at the top left of the tabs' display area.
    RECT area;
    ::GetClientRect(tabs, &area);
    ::SendMessageA(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
    ::MapWindowPoints(tabs, m_hWnd, reinterpret_cast<POINT *>(&area), 2);
    ::OffsetRect(&m_pageRect, area.left - m_pageRect.left, area.top - m_pageRect.top);
  }
  int start = static_cast<int>(m_psh.nStartPage);
  // A start page beyond the last one becomes the first, and a start page that can't be shown falls
  // back to the first.
  if (!showPage(start < GetPageCount() ? start : 0) && start != 0) showPage(0);
  return TRUE;
}

// Creates the page if needed and brings it to the front. It does not ask the old page for
// permission; that is the caller's part. On failure the old page stays visible and active.
bool CPropertySheet::showPage(int nPage) {
  CPropertyPage *page = GetPage(nPage);
  if (!page || static_cast<size_t>(nPage) >= m_templates.size()) return false;
  if (!page->m_hWnd) {
    // A child of the sheet in front of its buttons, so that its controls
    // come first in tab order.
    DIALOG_TEMPLATE t = m_templates[static_cast<size_t>(nPage)];
    // Works on a copy, so the stored template is unchanged. Caption and popup styles can't serve a
    // child window, and WS_VISIBLE is removed so that the page stays hidden until OnSetActive has
    // agreed.
    t.style = (t.style & ~(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE | WS_THICKFRAME |
                           DS_MODALFRAME | DS_CENTER)) |
              WS_CHILD | DS_CONTROL;
    t.x = 0;
    t.y = 0;
    page->m_pParentWnd = this;
    // Reset at each creation, because the page object can outlive its window and be shown by a
    // later DoModal.
    page->m_bFirstSetActive = TRUE;
    if (!AfxCreateDialog(page, &t, m_hWnd)) return false;
    page->SetWindowPos(&CWnd::wndTop, m_pageRect.left, m_pageRect.top, 0, 0,
                       SWP_NOSIZE | SWP_NOACTIVATE);
  }
  if (!page->OnSetActive()) return false;
  if (CPropertyPage *old = GetActivePage(); old && old != page && old->m_hWnd)
    old->ShowWindow(SW_HIDE);
  m_active = nPage;
  page->ShowWindow(SW_SHOW);
  // Needed when the change came from code and not from a click. TCM_SETCURSEL sends no
  // TCN_SELCHANGE, so this does not come back through OnNotify.
  if (HWND tabs = ::GetDlgItem(m_hWnd, AFX_IDC_TAB_CONTROL))
    ::SendMessageA(tabs, TCM_SETCURSEL, static_cast<WPARAM>(nPage), 0);
  return true;
}

BOOL CPropertySheet::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
  const auto *nm = reinterpret_cast<const NMHDR *>(lParam);
  if (!nm || nm->idFrom != static_cast<UINT_PTR>(AFX_IDC_TAB_CONTROL) || nm->code != TCN_SELCHANGE)
    return CWnd::OnNotify(wParam, lParam, pResult);
  // A page refusing to leave keeps its tab.
  int chosen = static_cast<int>(::SendMessageA(nm->hwndFrom, TCM_GETCURSEL, 0, 0));
  // The strip has already moved its selection when this notification arrives, so a refusal has to
  // set it back.
  if (!SetActivePage(chosen))
    ::SendMessageA(nm->hwndFrom, TCM_SETCURSEL, static_cast<WPARAM>(m_active), 0);
  if (pResult) *pResult = 0;
  return TRUE;
}

BOOL CPropertySheet::SetActivePage(int nPage) {
  if (!GetPage(nPage)) return FALSE;
  // Before the sheet has a window the call only chooses the page that DoModal will open with.
  if (!m_hWnd) {
    m_psh.nStartPage = static_cast<UINT>(nPage);
    return TRUE;
  }
  if (nPage == m_active) return TRUE;
  if (CPropertyPage *old = GetActivePage(); old && old->m_hWnd && !old->OnKillActive())
    return FALSE;
  if (!showPage(nPage)) return FALSE;
  // Puts the focus on the new page's first control. WM_NEXTDLGCTL is used instead of SetFocus
  // because it also keeps the default button's look in step.
  HWND first = ::GetNextDlgTabItem(GetPage(nPage)->m_hWnd, nullptr, FALSE);
  if (first) SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(first), TRUE);
  return TRUE;
}

void CPropertySheet::OnOK() {
  // A page that refuses is shown, with the focus its check gave.
  auto stayOn = [&](int i) {
    // Read before showPage, since hiding the old page can move the focus away from the control
    // that failed its check.
    HWND focus = ::GetFocus();
    if (i != m_active) showPage(i);
    if (focus && ::IsChild(GetPage(i)->m_hWnd, focus))
      SendMessage(WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(focus), TRUE);
  };
  // All created pages are checked before the first one is applied, so a bad entry on a later page
  // does not leave earlier ones applied.
  for (int i = 0; i < GetPageCount(); ++i) {
    CPropertyPage *p = GetPage(i);
    if (p->m_hWnd && !p->OnKillActive()) return stayOn(i);
  }
  for (int i = 0; i < GetPageCount(); ++i) {
    CPropertyPage *p = GetPage(i);
    if (p->m_hWnd && !p->OnApply()) return stayOn(i);
  }
  EndModalLoop(IDOK);
}

void CPropertySheet::OnCancel() {
  // Only the page in view can veto the cancel; after that each page that has a window is reset.
  if (CPropertyPage *p = GetActivePage(); p && p->m_hWnd && !p->OnQueryCancel()) return;
  for (CPropertyPage *p : m_pages)
    if (p->m_hWnd) p->OnReset();
  EndModalLoop(IDCANCEL);
}

BOOL CPropertySheet::PreTranslateMessage(MSG *pMsg) {
  // Only keyboard messages are handed to IsDialogMessage, which handles Tab, Enter and Escape;
  // others take the normal route.
  if (pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return FALSE;
  return ::IsDialogMessageA(m_hWnd, pMsg);
}
