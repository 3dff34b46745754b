/*
 * Builds a customisable toolbar from a toolbar resource and a layout entry, keeps its arrangement
 * in the settings store, and gives it context menus both docked and floating. CreateCustomToolBar
 * runs the steps in the order they need: LoadFromResource records the resource's buttons in
 * m_buttons, then ApplyLayout refills the control with the entry's choice and may call
 * RestoreState. m_buttons later feeds the customise dialog, the text labels and the check of saved
 * records. The arrangement is saved when customising ends and when the window is destroyed. Docked
 * and floating menus both come from BuildContextMenu, which reads the shared g_menuSource.
 */
#include "ui/QyUIcustomToolBar.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <new>

#include "base/BAsettingsManager.h"
#include "base/MMutil.h"
#include "platform/win/kernel/restemplate.h"
#include "ui/QyUIresIds.h"

IMPLEMENT_DYNAMIC(CCustomToolBar, CToolBarExt)
IMPLEMENT_DYNCREATE(CQyUIMenuMiniDockFrameWnd, CMiniDockFrameWnd)

namespace {

// Stretch, horizontal, commit: a floating bar laid out at its last width.
constexpr DWORD kFloatingRelayout = LM_STRETCH | LM_HORZ | LM_COMMIT;
constexpr char kLabelsSuffix[] = "-txt";
constexpr char kVersionSuffix[] = "-ver";
// The keyboard's menu opens this far inside the bar's corner.
constexpr int kKeyboardMenuOffset = 5;
// Toolbar state keys below a base path: numbered bars and the summary.
constexpr int kMostStateKeys = 999;
constexpr char kStateBarKey[] = "%s\\tbs-Bar%d";
constexpr char kStateSummaryKey[] = "%s\\tbs-Summary";
// The restore commands of the system menu (one per position of the item).
constexpr UINT kRestoreFirst = 0xF120;
constexpr UINT kRestoreLast = 0xF12F;

// Where the context menus copy their commands from.
struct MenuSource {
  CFrameWnd *frame = nullptr;
  int submenuIndex = 0;
  int dropCount = 0;
  int lastKept = 0;
  int normalCount = 0;
};
// One source shared by all toolbars, not one per bar. The frame is not owned: BuildContextMenu
// reads m_hWnd from the object before it tests the window, so the object must stay valid until
// another source is set.
MenuSource g_menuSource;

bool isSep(const TBBUTTON &b) { return (b.fsStyle & TBSTYLE_SEP) != 0; }

CString stringOf(UINT id) {
  CString s;
  s.LoadString(id);
  return s;
}

// The tooltip part of the command's string, or the whole string.
CString labelOf(UINT command) {
  CString s = stringOf(command);
  // A string "Opens a file\nOpen" gives the label "Open"; one without a newline is used whole, and
  // an id without a string gives an empty label.
  int newline = s.Find('\n');
  return newline >= 0 ? s.Mid(newline + 1) : s;
}

// Null when there is no main window or it is not a frame, so callers test the result.
CFrameWnd *mainFrame() { return dynamic_cast<CFrameWnd *>(AfxGetMainWnd()); }

}  // namespace

// The control sends these notifications to its parent, and MFC reflects them back here, so the bar
// answers the customise dialog itself and its parent needs no handlers.
BEGIN_MESSAGE_MAP(CCustomToolBar, CToolBarExt)
ON_WM_CONTEXTMENU()
ON_WM_DESTROY()
ON_NOTIFY_REFLECT(TBN_GETBUTTONINFO, &CCustomToolBar::OnGetButtonInfo)
ON_NOTIFY_REFLECT(TBN_ENDADJUST, &CCustomToolBar::OnEndAdjust)
ON_NOTIFY_REFLECT(TBN_RESET, &CCustomToolBar::OnReset)
ON_NOTIFY_REFLECT(TBN_QUERYINSERT, &CCustomToolBar::OnQueryInsertDelete)
ON_NOTIFY_REFLECT(TBN_QUERYDELETE, &CCustomToolBar::OnQueryInsertDelete)
ON_NOTIFY_REFLECT(TBN_TOOLBARCHANGE, &CCustomToolBar::OnToolBarChange)
ON_NOTIFY_REFLECT(TBN_BEGINDRAG, &CCustomToolBar::OnNothing)
ON_NOTIFY_REFLECT(TBN_ENDDRAG, &CCustomToolBar::OnNothing)
ON_NOTIFY_REFLECT(TBN_BEGINADJUST, &CCustomToolBar::OnNothing)
ON_NOTIFY_REFLECT(TBN_CUSTHELP, &CCustomToolBar::OnNothing)
END_MESSAGE_MAP()

CCustomToolBar::CCustomToolBar() = default;
CCustomToolBar::~CCustomToolBar() = default;

UINT FindCodeByName(const char *name, const QYUI_TOOLBAR_NAME *names) {
  if (!name || !names) return 0;
  // The table has no count: an entry with a null name ends it. Since 0 means "not found", an entry
  // whose id is 0 cannot be told from a missing name.
  for (const QYUI_TOOLBAR_NAME *n = names; n->name; ++n)
    if (std::strcmp(n->name, name) == 0) return n->id;
  return 0;
}

void SetToolbarMenuSource(CFrameWnd *frame, int submenuIndex, int dropCount, int lastKept,
                          int normalCount) {
  g_menuSource = MenuSource{frame, submenuIndex, dropCount, lastKept, normalCount};
}

void GetToolbarMenuSource(CFrameWnd **frame, int *submenuIndex, int *dropCount, int *lastKept,
                          int *normalCount) {
  if (frame) *frame = g_menuSource.frame;
  if (submenuIndex) *submenuIndex = g_menuSource.submenuIndex;
  if (dropCount) *dropCount = g_menuSource.dropCount;
  if (lastKept) *lastKept = g_menuSource.lastKept;
  if (normalCount) *normalCount = g_menuSource.normalCount;
}

BOOL CreateCustomToolBar(CCustomToolBar *bar, CFrameWnd *parent, UINT nBarID, UINT nIDResource,
                         LPCTSTR subKey, LPCTSTR valueName, const CToolbarLayoutEntry *entry,
                         const QYUI_TOOLBAR_NAME *names) {
  if (!bar || !entry) return FALSE;
  // The window is created visible whatever the entry says; a bar whose style lacks WS_VISIBLE is
  // hidden again once its buttons are loaded.
  if (!bar->CreateEx(parent, TBSTYLE_FLAT, entry->m_style | WS_VISIBLE, CRect(0, 0, 0, 0), nBarID))
    return FALSE;
  bar->SetBarStyle(bar->GetBarStyle() | CBRS_GRIPPER);
  // Both names must be set before ApplyLayout, because RestoreState returns at once while the
  // sub-key is empty.
  bar->m_strSubKey = subKey ? subKey : "";
  bar->m_strValueName = valueName ? valueName : "";
  // No restore at this point: ApplyLayout deletes the buttons and adds them anew, which would undo
  // it, and then restores the saved state itself.
  if (!bar->LoadFromResource(nIDResource, FALSE)) return FALSE;
  if (!(entry->m_style & WS_VISIBLE)) {
    bar->ModifyStyle(WS_VISIBLE, 0);
    bar->ShowWindow(SW_HIDE);
  }
  bar->SetBarStyle(bar->GetBarStyle() | CBRS_TOOLTIPS | CBRS_FLYBY | CBRS_SIZE_DYNAMIC);
  if (!bar->ApplyLayout(entry, names)) return FALSE;
  bar->EnableDocking(CBRS_ALIGN_ANY);
  return TRUE;
}

BOOL CCustomToolBar::LoadFromResource(UINT nIDResource, BOOL bRestore) {
  if (!LoadToolBar(nIDResource)) return FALSE;
  // Taken while the control still holds exactly what the resource defines. ApplyLayout may drop
  // buttons from the control, but the records keep them available to the customise dialog.
  const int count = static_cast<int>(SendMessage(TB_BUTTONCOUNT));
  try {
    m_buttons.assign(static_cast<size_t>(std::max(0, count)), ButtonRecord{});
    for (int i = 0; i < count; ++i) {
      ButtonRecord &r = m_buttons[static_cast<size_t>(i)];
      SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&r.button));
      if (!isSep(r.button) && r.button.idCommand != 0)
        r.label = labelOf(static_cast<UINT>(r.button.idCommand));
    }
  } catch (const std::bad_alloc &) {
    m_buttons.clear();
    return FALSE;
  }
  // The control does not tell the size of one image, so it is read from the resource's own
  // template. SetSizes needs it each time the labels are switched on or off.
  TOOLBAR_TEMPLATE t;
  LPCSTR name = MAKEINTRESOURCEA(nIDResource);
  if (!LoadToolbarTemplate(AfxFindResourceHandle(name, RT_TOOLBAR), name, &t)) return FALSE;
  m_sizeResourceImage = CSize(t.width, t.height);
  // Measured before a label is set; HideTextLabels goes back to this size.
  m_sizePlainButton = GetToolBarCtrl().GetButtonSize();
  if (bRestore) RestoreState();
  return TRUE;
}

BOOL CCustomToolBar::ApplyLayout(const CToolbarLayoutEntry *entry, const QYUI_TOOLBAR_NAME *names) {
  if (!entry || !names) return FALSE;
  m_bCustomizable = entry->m_customizable;
  m_bKeepState = entry->m_keepState;
  // The buttons now in the control serve as the stock the entry picks from, so LoadFromResource
  // must have run before. One separator is enough, as it can be added any number of times.
  std::map<int, TBBUTTON> byCommand;
  TBBUTTON separator{};
  bool haveSeparator = false;
  try {
    const int count = static_cast<int>(SendMessage(TB_BUTTONCOUNT));
    for (int i = 0; i < count; ++i) {
      TBBUTTON b{};
      SendMessage(TB_GETBUTTON, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&b));
      if (!isSep(b)) {
        byCommand[b.idCommand] = b;  // a later button of the same command wins
      } else if (!haveSeparator) {
        separator = b;
        haveSeparator = true;
      }
    }
    // Deleting from the end keeps the remaining indexes valid. The map is complete by now, so
    // running out of memory while filling it leaves the buttons as they were.
    for (int i = count - 1; i >= 0; --i) SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(i));
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
  const CString marker = QyUIseparatorMarker();
  // The entry's order becomes the bar's order. A name missing from the table, or whose command the
  // bar did not hold, is skipped without failing, and a name listed twice adds its button twice.
  for (POSITION pos = entry->m_buttons.GetHeadPosition(); pos;) {
    const CString &name = entry->m_buttons.GetNext(pos);
    const TBBUTTON *add = nullptr;
    if (name == marker) {
      add = haveSeparator ? &separator : nullptr;
    } else if (UINT id = FindCodeByName(name, names)) {
      auto it = byCommand.find(static_cast<int>(id));
      if (it != byCommand.end()) add = &it->second;
    }
    if (add) SendMessage(TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(add));
  }
  // The buttons were added by plain messages, so CToolBar is told to lay them out again before
  // their positions are next used.
  m_bDelayedButtonLayout = TRUE;
  // The saved state comes last, so the user's own arrangement replaces the one from the entry.
  if (m_bKeepState) RestoreState();
  return TRUE;
}

void CCustomToolBar::SetDropDownButton(UINT nID) {
  CToolBarExt::SetDropDownButton(nID);
  // The records get the style as well, since OnGetButtonInfo hands them to the customise dialog: a
  // button removed and added again keeps its drop-down arrow.
  for (ButtonRecord &r : m_buttons)
    if (r.button.idCommand == static_cast<int>(nID)) r.button.fsStyle |= TBSTYLE_DROPDOWN;
}

void CCustomToolBar::DropStringMap() {
  // CToolBar keeps the map from label text to string index here and makes a new one on the next
  // SetButtonText. Dropping it makes the texts start afresh whenever the labels are switched.
  if (!m_pStringMap) return;
  m_pStringMap->RemoveAll();
  delete m_pStringMap;
  m_pStringMap = nullptr;
}

void CCustomToolBar::LayOutAgain() {
  // A floating bar is sized first and its small frame then fits itself around it; a docked bar
  // takes its place from the main frame's layout.
  if (IsFloating()) {
    CalcDynamicLayout(-1, kFloatingRelayout);
    if (CFrameWnd *frame = GetParentFrame()) frame->RecalcLayout();
  } else if (CFrameWnd *frame = mainFrame()) {
    frame->RecalcLayout();
  }
}

void CCustomToolBar::ShowTextLabels() {
  DropStringMap();
  for (const ButtonRecord &r : m_buttons) {
    if (r.button.idCommand == 0 || isSep(r.button)) continue;
    // Records of buttons not on the bar at the moment give -1 and are passed over.
    int index = CommandToIndex(static_cast<UINT>(r.button.idCommand));
    if (index >= 0) SetButtonText(index, r.label);
  }
  // All buttons share one size, so the widest and the tallest decide it: items of 40x38, 72x38 and
  // 55x40 give 72x40. Storing the result also turns TextLabelsShown to true, as cx is no longer
  // -1.
  CSize largest(0, 0);
  const int count = static_cast<int>(SendMessage(TB_BUTTONCOUNT));
  for (int i = 0; i < count; ++i) {
    CRect r;
    GetItemRect(i, &r);
    largest.cx = std::max(largest.cx, r.Width());
    largest.cy = std::max(largest.cy, r.Height());
  }
  m_sizeLabelButton = largest;
  SetSizes(m_sizeLabelButton, m_sizeResourceImage);
  LayOutAgain();
}

void CCustomToolBar::HideTextLabels() {
  DropStringMap();
  // The buttons let go of their texts too, or the control would go on
  // drawing them.
  const int count = static_cast<int>(SendMessage(TB_BUTTONCOUNT));
  for (int i = 0; i < count; ++i) {
    TBBUTTON b;
    GetButton(i, &b);
    // An index of -1 means the button has no text, so there is nothing to write back.
    if (b.iString == -1) continue;
    b.iString = -1;
    SetButton(i, &b);
  }
  SetSizes(m_sizePlainButton, m_sizeResourceImage);
  LayOutAgain();
  // Set after the layout, so TextLabelsShown turns false only when the plain sizes are in place.
  m_sizeLabelButton = CSize(-1, -1);
}

void CCustomToolBar::SaveState() {
  // The record is read from the control itself, so without a window there is nothing to save.
  if (!m_bKeepState || m_strSubKey.IsEmpty() || !m_hWnd) return;
  CSettingsKeyPtr root;
  GetSettingsManager()->OpenUserRoot(root);
  if (!root) return;
  // All three go through the store, so its read-only switch governs them together.
  root->SetDWORD(m_strSubKey, m_strValueName + kLabelsSuffix, TextLabelsShown() ? 1 : 0);
  root->SetDWORD(m_strSubKey, m_strValueName + kVersionSuffix, m_nLayoutVersion);
  std::vector<uint8_t> record = ToolbarSaveBytes(m_hWnd);
  // An empty record is not written, which leaves an earlier one in the store.
  if (!record.empty())
    root->SetBinary(m_strSubKey, m_strValueName, record.data(), static_cast<DWORD>(record.size()));
}

void CCustomToolBar::RestoreState() {
  if (m_strSubKey.IsEmpty() || !m_hWnd) return;
  CSettingsKeyPtr root;
  GetSettingsManager()->OpenUserRoot(root);
  if (!root) return;
  DWORD labels = 0, version = 0;
  // A value that is missing counts as 0: no labels, and layout version 0, which still matches a
  // bar whose m_nLayoutVersion has its default of 0.
  if (!root->GetDWORD(m_strSubKey, m_strValueName + kLabelsSuffix, labels)) labels = 0;
  if (!root->GetDWORD(m_strSubKey, m_strValueName + kVersionSuffix, version)) version = 0;
  CSettingsValue record;
  // The version guards only the button record. After m_nLayoutVersion goes from 1 to 2, a record
  // saved under 1 is ignored, but the labels switch is still honoured below.
  if (version == m_nLayoutVersion && root->GetValue(m_strSubKey, m_strValueName, record) &&
      record.type == CSettingsValue::TypeBinary && record.data) {
    const auto *bytes = static_cast<const uint8_t *>(record.data);
    // A record naming a command the resource lacks belongs to another bar
    // or build: the resource layout stays.
    std::vector<int> commands;
    bool known = ToolbarRecordCommands(bytes, record.size, &commands) != FALSE;
    for (size_t i = 0; known && i < commands.size(); ++i)
      known = std::any_of(m_buttons.begin(), m_buttons.end(), [&](const ButtonRecord &r) {
        return !isSep(r.button) && r.button.idCommand == commands[i];
      });
    if (known) ToolbarRestoreBytes(m_hWnd, bytes, record.size);
  }
  // Comes after the buttons are restored, so that the labels and the common size are worked out
  // for the buttons really on the bar.
  if (labels) ShowTextLabels();
}

const CCustomToolBar::ButtonRecord *CCustomToolBar::Record(int index) const {
  if (index < 0 || static_cast<size_t>(index) >= m_buttons.size()) return nullptr;
  return &m_buttons[static_cast<size_t>(index)];
}

CMenu *CCustomToolBar::BuildContextMenu(CMenu *menu) {
  if (!menu || !menu->CreatePopupMenu()) return menu;
  const MenuSource &src = g_menuSource;
  HMENU bar = src.frame && ::IsWindow(src.frame->m_hWnd) ? ::GetMenu(src.frame->m_hWnd) : nullptr;
  int index = src.submenuIndex;
  // With normalCount 8 and a source index of 2, a menu bar of 9 items has one extra in front, so
  // the wanted submenu is at 3.
  if (bar && ::GetMenuItemCount(bar) > src.normalCount) ++index;
  HMENU source = bar ? ::GetSubMenu(bar, index) : nullptr;
  if (source && MergeMenu(menu->m_hMenu, source, 0)) {
    // The tail goes first, while positions still match the source. With 10 items, lastKept 6 and
    // dropCount 2, positions 9, 8 and 7 go, then the first two, which leaves the source's items 2
    // to 6.
    for (int n = static_cast<int>(menu->GetMenuItemCount()); n - 1 > src.lastKept; --n)
      menu->DeleteMenu(static_cast<UINT>(n - 1), MF_BYPOSITION);
    for (int k = 0; k < src.dropCount && menu->GetMenuItemCount() > 0; ++k)
      menu->DeleteMenu(0, MF_BYPOSITION);
    AfxUpdateMenuPopup(menu, AfxGetMainWnd());
    menu->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
  }
  // Each item goes in at position 0, so the menu is built from the bottom up. It reads: float,
  // customise, text labels, then the copied commands, with separators between the groups.
  menu->InsertMenu(0, MF_BYPOSITION | MF_STRING | (TextLabelsShown() ? MF_CHECKED : 0u),
                   kTextLabelsCommand, stringOf(IDS_QYUI_TOOLBAR_LABELS));
  if (m_bCustomizable) {
    menu->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
    menu->InsertMenu(0, MF_BYPOSITION | MF_STRING, kCustomizeCommand,
                     stringOf(IDS_QYUI_TOOLBAR_CUSTOMIZE));
  }
  // A bar that already floats gets no float item.
  if (!IsFloating()) {
    menu->InsertMenu(0, MF_BYPOSITION | MF_SEPARATOR);
    menu->InsertMenu(0, MF_BYPOSITION | MF_STRING, kFloatCommand, stringOf(IDS_QYUI_TOOLBAR_FLOAT));
  }
  return menu;
}

// The bar's own ids 10, 11 and 12 are tested first, so a command copied from the menu source must
// not use these numbers or it would never reach the main window.
BOOL CCustomToolBar::ExecuteContextCommand(UINT nChoice, BOOL bPost) {
  switch (nChoice) {
    case kFloatCommand: {
      if (CFrameWnd *site = GetDockingFrame()) {
        CRect r;
        // The bar's present corner on the screen becomes the corner of the floating one.
        GetWindowRect(&r);
        site->FloatControlBar(this, r.TopLeft(), CBRS_ALIGN_TOP);
      }
      return TRUE;
    }
    case kCustomizeCommand:
      GetToolBarCtrl().Customize();
      // Buttons added in the dialog come without text, so the labels are set again and the size
      // measured anew. The dialog runs its own message loop, and the window may be gone when it
      // returns.
      if (::IsWindow(m_hWnd) && TextLabelsShown()) ShowTextLabels();
      return TRUE;
    case kTextLabelsCommand:
      if (TextLabelsShown())
        HideTextLabels();
      else
        ShowTextLabels();
      return TRUE;
    default:
      if (!bPost) return FALSE;
      if (CWnd *main = AfxGetMainWnd()) main->PostMessage(WM_COMMAND, nChoice);
      return TRUE;
  }
}

void CCustomToolBar::OnContextMenu(CWnd *, CPoint point) {
  if (!m_bCustomizable) return;
  CMenu menu;
  BuildContextMenu(&menu);
  if (!menu.m_hMenu) return;
  // TPM_RETURNCMD makes the call return the chosen id instead of sending WM_COMMAND; 0 means the
  // menu was dismissed. The menu is destroyed before the command runs.
  auto choice = static_cast<UINT>(
      menu.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, this));
  menu.DestroyMenu();
  if (choice) ExecuteContextCommand(choice, TRUE);
}

void CCustomToolBar::OpenContextMenuAtCorner() {
  CPoint p(0, 0);
  ClientToScreen(&p);
  p.Offset(kKeyboardMenuOffset, kKeyboardMenuOffset);
  OnContextMenu(this, p);
}

BOOL CCustomToolBar::PreTranslateMessage(MSG *pMsg) {
  // F10 is a system key and normally arrives as WM_SYSKEYDOWN, so both messages are checked. A
  // negative GetKeyState means that Shift is held down.
  bool shiftF10 = (pMsg->message == WM_KEYDOWN || pMsg->message == WM_SYSKEYDOWN) &&
                  pMsg->wParam == VK_F10 && ::GetKeyState(VK_SHIFT) < 0;
  if (shiftF10 || pMsg->message == WM_CONTEXTMENU) {
    OpenContextMenuAtCorner();
    return TRUE;
  }
  return CControlBar::PreTranslateMessage(pMsg);
}

void CCustomToolBar::OnDestroy() {
  // Saved before the base class handles the message, while the control still has its buttons.
  SaveState();
  CToolBarExt::OnDestroy();
}

void CCustomToolBar::OnGetButtonInfo(NMHDR *pNMHDR, LRESULT *pResult) {
  auto *nm = reinterpret_cast<NMTOOLBARA *>(pNMHDR);
  // The customise dialog asks for items 0, 1, 2 and so on until the answer is FALSE, so an index
  // past the last record ends its list of available buttons.
  const ButtonRecord *r = Record(nm->iItem);
  if (!r) {
    *pResult = FALSE;
    return;
  }
  nm->tbButton = r->button;
  if (nm->pszText && nm->cchText > 0) {
    // At most the buffer, terminator included.
    size_t n = std::min<size_t>(static_cast<size_t>(r->label.GetLength()),
                                static_cast<size_t>(nm->cchText) - 1);
    std::memcpy(nm->pszText, r->label.GetString(), n);
    nm->pszText[n] = '\0';
  }
  *pResult = TRUE;
}

void CCustomToolBar::OnEndAdjust(NMHDR *, LRESULT *) { SaveState(); }

void CCustomToolBar::OnReset(NMHDR *, LRESULT *pResult) {
  // The dialog's reset goes back to the last saved state, not to the buttons of the resource.
  RestoreState();
  if (IsFloating()) CalcDynamicLayout(-1, kFloatingRelayout);
  // Runs the command update at once, so that buttons just put back show the right enabled state
  // without waiting for the next idle time.
  SendMessage(WM_IDLEUPDATECMDUI, TRUE);
  *pResult = TRUE;
}

// TRUE lets the dialog insert or delete the button, so m_bCustomizable alone decides for all
// buttons alike.
void CCustomToolBar::OnQueryInsertDelete(NMHDR *, LRESULT *pResult) { *pResult = m_bCustomizable; }

void CCustomToolBar::OnToolBarChange(NMHDR *, LRESULT *) {
  if (CFrameWnd *frame = GetParentFrame()) frame->RecalcLayout();
  if (IsFloating()) CalcDynamicLayout(-1, kFloatingRelayout);
  SendMessage(WM_IDLEUPDATECMDUI, TRUE);
}

// Having a handler ends the notification here; otherwise the reflected message would go on to the
// parent.
void CCustomToolBar::OnNothing(NMHDR *, LRESULT *) {}

// --- toolbar state keys ------------------------------------------------------------

void DeleteToolbarStateKeys(const char *base, CSettingsKey *key) {
  if (!key || !base) return;
  char path[1024];
  // Numbers are expected without gaps. With base "A" and bars 0, 1 and 3 stored, "A\tbs-Bar0" and
  // "A\tbs-Bar1" are deleted, and the loop ends at the missing 2. The summary key is deleted in
  // any case.
  for (int i = 0; i < kMostStateKeys; ++i) {
    std::snprintf(path, sizeof path, kStateBarKey, base, i);
    int subKeys = 0, values = 0;
    if (!key->HasContent(path, subKeys, values)) break;
    key->Delete(path, nullptr);
  }
  std::snprintf(path, sizeof path, kStateSummaryKey, base);
  key->Delete(path, nullptr);
}

void CopyToolbarState(const char *base, CSettingsKey *target, CSettingsKey *source) {
  // The store always runs in registry mode, where the user root is the
  // registry itself: there is nothing to copy.
  (void)base;
  (void)target;
  (void)source;
}

void CopyToolbarStateToUser(const char *base) {
  CSettingsKeyPtr local, user;
  GetSettingsManager()->OpenLocalUserRoot(local);
  GetSettingsManager()->OpenUserRoot(user);
  CopyToolbarState(base, user.Get(), local.Get());
}

// --- the floating frame -------------------------------------------------------------

BEGIN_MESSAGE_MAP(CQyUIMenuMiniDockFrameWnd, CMiniDockFrameWnd)
ON_WM_SYSCOMMAND()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

BOOL CQyUIMenuMiniDockFrameWnd::Create(CWnd *pParent, DWORD dwBarStyle) {
  if (!CMiniDockFrameWnd::Create(pParent, dwBarStyle)) return FALSE;
  // GetSystemMenu(FALSE) gives this window its own copy, so other windows keep theirs. Close and
  // restore keep their ids and only get new texts; if a string cannot be loaded, the standard text
  // stays.
  if (CMenu *system = GetSystemMenu(FALSE)) {
    system->DeleteMenu(SC_SIZE, MF_BYCOMMAND);
    system->DeleteMenu(SC_MAXIMIZE, MF_BYCOMMAND);
    system->DeleteMenu(SC_MINIMIZE, MF_BYCOMMAND);
    CString hide = stringOf(AFX_IDS_HIDE);
    if (!hide.IsEmpty()) system->ModifyMenu(SC_CLOSE, MF_BYCOMMAND | MF_STRING, SC_CLOSE, hide);
    CString dock = stringOf(IDS_QYUI_TOOLBAR_DOCK);
    if (!dock.IsEmpty()) system->ModifyMenu(SC_RESTORE, MF_BYCOMMAND | MF_STRING, SC_RESTORE, dock);
  }
  return TRUE;
}

void CQyUIMenuMiniDockFrameWnd::OnSysCommand(UINT nID, LPARAM lParam) {
  // Windows uses the low four bits of the command itself, so they are masked off first: 0xF122
  // becomes 0xF120 and is recognised as restore.
  UINT command = nID & 0xFFF0;
  if (command >= kRestoreFirst && command <= kRestoreLast) {
    // Docking again, as a double click on the caption does.
    SendMessage(WM_NCLBUTTONDBLCLK, HTCAPTION, lParam);
    return;
  }
  CMiniDockFrameWnd::OnSysCommand(nID, lParam);
}

CCustomToolBar *CQyUIMenuMiniDockFrameWnd::BuildMenu(CMenu *joined) {
  // The bar floats in this frame's own dock bar.
  auto *bar = dynamic_cast<CCustomToolBar *>(GetFloatingBar());
  CMenu *system = GetSystemMenu(FALSE);
  if (!bar || !system || !joined) return nullptr;
  CMenu own;
  bar->BuildContextMenu(&own);
  bool made = own.m_hMenu && joined->CreatePopupMenu() &&
              MergeMenu(joined->m_hMenu, system->m_hMenu, 0) &&
              MergeMenu(joined->m_hMenu, own.m_hMenu, 0);
  // A menu filled only in part is destroyed, so the caller gets either both halves or an empty
  // object.
  if (!made) {
    joined->DestroyMenu();
    return nullptr;
  }
  return bar;
}

void CQyUIMenuMiniDockFrameWnd::OnContextMenu(CWnd *, CPoint point) {
  CMenu joined;
  CCustomToolBar *bar = BuildMenu(&joined);
  if (!bar) {
    Default();
    return;
  }
  auto choice = static_cast<UINT>(
      joined.TrackPopupMenu(TPM_RETURNCMD | TPM_RIGHTBUTTON, point.x, point.y, bar));
  joined.DestroyMenu();
  if (!choice) return;
  HMENU found = nullptr;
  int32_t position = -1;
  // Ids found in the system menu go to this frame as system commands; the others are the bar's own
  // items or copied commands, which the bar runs or posts to the main window.
  if (FindMenuItemById(::GetSystemMenu(m_hWnd, FALSE), choice, &found, &position) && found)
    PostMessage(WM_SYSCOMMAND, choice);
  else
    bar->ExecuteContextCommand(choice, TRUE);
}
