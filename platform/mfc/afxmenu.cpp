// CMenu's loading and tracking, and the command-update pass over a popup
// before it opens.
#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/kernel/resource.h"

BOOL CMenu::LoadMenu(LPCTSTR lpszResourceName) {
  if (m_hMenu) return FALSE;
  HINSTANCE module = AfxFindResourceHandle(lpszResourceName, RT_MENU);
  return Attach(::LoadMenuA(module, lpszResourceName));
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd *pWnd, LPCRECT lpRect) {
  return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, AfxHwnd(pWnd), lpRect);
}

BOOL CMenu::TrackPopupMenuEx(UINT fuFlags, int x, int y, CWnd *pWnd, LPTPMPARAMS lptpm) {
  return ::TrackPopupMenuEx(m_hMenu, fuFlags, x, y, AfxHwnd(pWnd), lptpm);
}

// Ids from here on are the system's (system commands, the MDI window list):
// no handler of the program speaks for them, so none disables them.
constexpr UINT kFirstSystemId = 0xF000;

void AfxUpdateMenuPopup(CMenu *pPopupMenu, CCmdTarget *pTarget) {
  if (!pPopupMenu || !pTarget) return;
  CCmdUI state;
  state.m_pMenu = pPopupMenu;
  state.m_nIndexMax = pPopupMenu->GetMenuItemCount();
  state.m_nIndex = 0;
  while (state.m_nIndex < state.m_nIndexMax) {
    const int at = static_cast<int>(state.m_nIndex);
    state.m_nID = pPopupMenu->GetMenuItemID(at);
    state.m_pSubMenu = nullptr;
    if (state.m_nID == static_cast<UINT>(-1)) {
      // An entry opening a sub-menu speaks for its first item's command.
      state.m_pSubMenu = pPopupMenu->GetSubMenu(at);
      state.m_nID = state.m_pSubMenu ? state.m_pSubMenu->GetMenuItemID(0) : 0;
      if (state.m_nID != 0 && state.m_nID != static_cast<UINT>(-1)) state.DoUpdate(pTarget, FALSE);
    } else if (state.m_nID != 0) {  // 0: a separator
      state.DoUpdate(pTarget, state.m_nID < kFirstSystemId);
    }
    if (!::IsMenu(pPopupMenu->m_hMenu)) return;
    // A handler may delete items (its own, or ones above it): the pass goes
    // on with the item that followed this one.
    UINT count = pPopupMenu->GetMenuItemCount();
    UINT gone = count < state.m_nIndexMax ? state.m_nIndexMax - count : 0;
    UINT next = static_cast<UINT>(at) + 1;
    state.m_nIndex = next > gone ? next - gone : 0;
    state.m_nIndexMax = count;
  }
}
