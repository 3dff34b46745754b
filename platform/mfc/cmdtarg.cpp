// Command targets: message-map lookup and command routing; command-state
// objects.
#include "platform/mfc/afxwin.h"

// Finds handlers for messages and commands by walking tables of entries from a class's own map up
// through its bases, and applies command state to menu items and controls. OnCmdMsg takes the
// first entry that fits and either calls it or merely reports that it exists. CCmdUI::DoUpdate
// sends itself through that same routing, so an update handler receives the object and sets its
// state through Enable, SetCheck and the like. If no handler set the enabled state, DoUpdate can
// route again to learn whether the command has a handler at all.
IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

const AFX_MSGMAP *CCmdTarget::GetThisMessageMap() {
  // The root map has just the end marker and no base, which is where each walk up the chain stops.
  static const AFX_MSGMAP_ENTRY entries[] = {{AfxEntry_End, 0, 0, 0, 0, nullptr, nullptr}};
  static const AFX_MSGMAP map = {nullptr, &entries[0]};
  return &map;
}

const AFX_MSGMAP *CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

const AFX_MSGMAP_ENTRY *CCmdTarget::FindMessageEntry(const AFX_MSGMAP *map, UINT message) {
  for (; map; map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY *e = map->lpEntries; e->nKind != AfxEntry_End; ++e) {
      if (e->nKind == AfxEntry_Message && e->nMessage == message) return e;
      // A registered message gets its number at run time, so the entry holds a pointer to it. Zero
      // is refused so that a number not yet registered matches nothing.
      if (e->nKind == AfxEntry_Registered && e->pRegistered && *e->pRegistered == message &&
          message != 0)
        return e;
    }
  }
  return nullptr;
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void *pExtra, AFX_CMDHANDLERINFO *pHandlerInfo) {
  UINT message, code;
  // The update code is compared whole, before the split below could take it apart.
  if (static_cast<UINT>(nCode) == CN_UPDATE_COMMAND_UI) {
    message = WM_COMMAND;
    code = CN_UPDATE_COMMAND_UI_CODE;
  } else {
    // The high word carries the message and the low word the notification code: 0x004E0002 gives
    // message 0x4E and code 2, while 5 has a zero high word and becomes WM_COMMAND with code 5.
    message = HIWORD(static_cast<UINT>(nCode));
    code = LOWORD(static_cast<UINT>(nCode));
    if (message == 0) message = WM_COMMAND;
  }
  for (const AFX_MSGMAP *map = GetMessageMap(); map;
       map = map->pfnGetBaseMap ? map->pfnGetBaseMap() : nullptr) {
    for (const AFX_MSGMAP_ENTRY *e = map->lpEntries; e->nKind != AfxEntry_End; ++e) {
      if (e->nKind != AfxEntry_Command || e->nMessage != message || e->nCode != code) continue;
      if (nID < e->nID || nID > e->nLastID) continue;
      // A caller passing pHandlerInfo only asks whether a handler exists, so nothing is run.
      if (pHandlerInfo) {
        pHandlerInfo->pTarget = this;
        return TRUE;
      }
      AFX_DISPATCH d;
      d.message = message;
      d.nID = nID;
      d.pExtra = pExtra;
      if (code == CN_UPDATE_COMMAND_UI_CODE) {
        auto *ui = static_cast<CCmdUI *>(pExtra);
        // Cleared first, so that only a handler setting it again makes the result FALSE and lets
        // the caller try elsewhere.
        ui->m_bContinueRouting = FALSE;
        e->pfn(this, d);
        return !ui->m_bContinueRouting;
      }
      // The first match ends the search even if its handler returns FALSE; base maps are not tried
      // after it.
      return e->pfn(this, d);
    }
  }
  return FALSE;
}

void CCmdTarget::BeginWaitCursor() { AfxGetApp()->DoWaitCursor(1); }
void CCmdTarget::EndWaitCursor() { AfxGetApp()->DoWaitCursor(-1); }
void CCmdTarget::RestoreWaitCursor() { AfxGetApp()->DoWaitCursor(0); }

// --- CCmdUI --------------------------------------------------------------------

void CCmdUI::Enable(BOOL bOn) {
  if (m_pMenu) {
    // An entry opening a sub-menu takes the state its first item is given.
    m_pMenu->EnableMenuItem(m_nIndex,
                            MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
  } else if (m_pOther) {
    // A control losing the focus with its enabled state gives it to its parent.
    if (!bOn && ::GetFocus() == m_pOther->m_hWnd) ::SetFocus(::GetParent(m_pOther->m_hWnd));
    m_pOther->EnableWindow(bOn);
  }
  // Set for either value of bOn, since DoUpdate needs to know that a handler decided, not what it
  // decided.
  m_bEnableChanged = TRUE;
}

namespace {
constexpr UINT kButtonSetCheck = 0x00F1;  // BM_SETCHECK
constexpr LRESULT kButtonCode = 0x2000;   // DLGC_BUTTON
}  // namespace

void CCmdUI::SetCheck(int nCheck) {
  if (m_pMenu) {
    if (m_pSubMenu) return;
    m_pMenu->CheckMenuItem(m_nIndex, MF_BYPOSITION | (nCheck ? MF_CHECKED : MF_UNCHECKED));
  } else if (m_pOther) {
    // Only a window that reports itself as a button is sent the check message; another control
    // could take that number for something else.
    if (m_pOther->SendMessage(WM_GETDLGCODE) & kButtonCode)
      m_pOther->SendMessage(kButtonSetCheck, static_cast<WPARAM>(nCheck));
  }
}

void CCmdUI::SetRadio(BOOL bOn) {
  SetCheck(bOn ? 1 : 0);
  if (m_pMenu && !m_pSubMenu) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    // The type is read before it is written back, so the item's other type bits survive adding the
    // radio mark.
    info.fMask = MIIM_FTYPE;
    if (m_pMenu->GetMenuItemInfo(m_nIndex, &info, TRUE)) {
      info.fType |= MFT_RADIOCHECK;
      m_pMenu->SetMenuItemInfo(m_nIndex, &info, TRUE);
    }
  }
}

void CCmdUI::SetText(LPCTSTR lpszText) {
  if (m_pMenu) {
    if (m_pSubMenu) return;
    // ModifyMenu replaces the item's flags along with its text. Without carrying the state over, a
    // grayed or checked item would lose it.
    UINT state = m_pMenu->GetMenuState(m_nIndex, MF_BYPOSITION) &
                 (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_DEFAULT);
    m_pMenu->ModifyMenu(m_nIndex, MF_BYPOSITION | MF_STRING | state, m_nID, lpszText);
  } else if (m_pOther) {
    CString now;
    m_pOther->GetWindowText(now);
    // Unchanged text is not set again, which spares the control a needless repaint.
    if (now.Compare(lpszText ? lpszText : "") != 0) m_pOther->SetWindowText(lpszText);
  }
}

BOOL CCmdUI::DoUpdate(CCmdTarget *pTarget, BOOL bDisableIfNoHndler) {
  if (!pTarget) return FALSE;
  m_bEnableChanged = FALSE;
  BOOL handled = pTarget->OnCmdMsg(m_nID, static_cast<int>(CN_UPDATE_COMMAND_UI), this, nullptr);
  // A handler that only called SetText, say, leaves the flag clear, and the item is then enabled
  // or grayed by whether a command handler is found.
  if (bDisableIfNoHndler && !m_bEnableChanged) {
    AFX_CMDHANDLERINFO info{nullptr};
    BOOL hasHandler = pTarget->OnCmdMsg(m_nID, CN_COMMAND, this, &info);
    Enable(hasHandler);
  }
  return handled;
}
