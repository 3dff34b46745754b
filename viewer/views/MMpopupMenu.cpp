/*
 * Turns a list of item objects into nested owner-drawn popup menus, tracks them and sorts the
 * chosen id by who handles it. TrackAndRun has Build fill m_items, hands the list to
 * BuildFromList, which recurses through BuildPopup, and calls Dispatch on the result. Only the
 * root level's id counter and id-to-item map are used, whatever level an item sits on. Menu
 * entries and the map point straight at the items, so after a dispatch the menus go first and the
 * list last.
 */
#include "viewer/views/MMpopupMenu.h"

#include <new>

#include "base/BAcomposite.h"
#include "dicom/DCODpresentationState.h"
#include "platform/win/user/winuser.h"
#include "viewer/interact/MMcmdUI.h"
#include "viewer/model/MMresIds.h"
#include "viewer/model/MMwindowLevel.h"

namespace {

// TPM_RETURNCMD makes the tracking call return the chosen id instead of posting a command, which
// is why Track sends fixed commands itself.
const UINT kTrackFlags = TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON;

// The arrow back while the menu is shown.
class WaitCursor {
 public:
  WaitCursor() : m_previous(SetCursor(LoadCursorA(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { Restore(); }
  void Restore() {
    // TrackAndRun restores before the menu shows; the destructor's later call must then not put
    // the old cursor back a second time. After a failed build the destructor does the restoring.
    if (m_restored) return;
    SetCursor(m_previous);
    m_restored = true;
  }

 private:
  HCURSOR m_previous;
  bool m_restored = false;
};

}  // namespace

// ---- popup levels ------------------------------------------------------------------------

CMMpopupMenu::CMMpopupMenu(CWnd *owner, CMMpopupMenu *root) : CQyUIIconMenu(root), m_owner(owner) {}

CMMpopupMenu::~CMMpopupMenu() = default;

// Recursion covers the whole tree: command 100 beside a popup holding command 250 gives 250. A
// list of nothing but separators and titles gives 0.
UINT CMMpopupMenu::MaxCommandId(const CQyUIMenuItemList &list) {
  UINT largest = 0;
  for (POSITION pos = list.m_items.GetHeadPosition(); pos;) {
    const auto *item = static_cast<const CQyUIMenuItem *>(list.m_items.GetNext(pos));
    // Object items' ids are the menu's own (given by an earlier build).
    if (item->IsTitle() || item->IsSeparator()) continue;
    const UINT id = item->IsPopup() ? MaxCommandId(*item->m_subList) : item->m_commandId;
    if (id > largest) largest = id;
  }
  return largest;
}

BOOL CMMpopupMenu::BuildFromList(CQyUIMenuItemList &list) {
  DestroyOwnedMenus();
  m_itemMap.clear();
  if (!m_owner) return FALSE;
  m_maxFixedId = MaxCommandId(list);
  // With 250 as the largest fixed id the first object item gets 251, so Track can tell the two
  // kinds apart by one comparison.
  m_nextFreeId = m_maxFixedId + 1;
  return BuildPopup(this, list) != nullptr;
}

// The first call finds no handle on the root and fills the root itself. The recursive calls find
// one, so each makes a new level, kept flat in the root's m_subMenus and not under its parent
// level.
CMMpopupMenu *CMMpopupMenu::BuildPopup(CMMpopupMenu *root, CQyUIMenuItemList &list) {
  if (list.m_items.IsEmpty()) return nullptr;
  CMMpopupMenu *level = root;
  if (root->m_hMenu) {
    level = new (std::nothrow) CMMpopupMenu(nullptr, root);
    if (!level) return nullptr;
    // Listed before its handle is made, so that a level that fails later still belongs to the
    // root.
    root->m_subMenus.AddTail(level);
  }
  if (!level->CreatePopupMenu()) return nullptr;

  for (POSITION pos = list.m_items.GetHeadPosition(); pos;) {
    auto *item = static_cast<CQyUIMenuItem *>(list.m_items.GetNext(pos));
    item->m_menu = level;
    // For an owner-drawn entry Windows takes this argument as a plain value, not as text, and
    // hands it back in the measure and draw messages.
    const auto data = reinterpret_cast<LPCSTR>(item);
    BOOL appended = FALSE;
    if (item->IsPopup()) {
      CMMpopupMenu *sub = BuildPopup(root, *item->m_subList);
      // An empty nested list also ends here, so one empty popup fails the whole menu.
      if (!sub) return nullptr;
      appended = ::AppendMenuA(level->m_hMenu, item->m_menuFlags | MF_OWNERDRAW | MF_POPUP,
                               reinterpret_cast<UINT_PTR>(sub->m_hMenu), data);
    } else if (item->IsSeparator()) {
      appended = ::AppendMenuA(level->m_hMenu, MF_SEPARATOR | MF_OWNERDRAW, 0, data);
    } else if (item->IsTitle()) {
      item->m_commandId = root->m_nextFreeId++;
      appended =
          ::AppendMenuA(level->m_hMenu, item->m_menuFlags | MF_OWNERDRAW, item->m_commandId, data);
      root->m_itemMap[item->m_commandId] = item;
    } else {
      CMMmenuCmdUI state(item->m_commandId);
      // Nested levels are made with a null owner, so the root's owner is asked at every depth.
      state.DoUpdate(root->m_owner, TRUE);
      UINT flags = item->m_menuFlags;
      if (!state.m_enabled) flags |= MF_GRAYED;
      if (item->IsCheckCommand() && state.m_checked) flags |= MF_CHECKED;
      appended = ::AppendMenuA(level->m_hMenu, flags | MF_OWNERDRAW, item->m_commandId, data);
      root->m_itemMap[item->m_commandId] = item;
    }
    if (!appended) return nullptr;
  }
  return level;
}

UINT CMMpopupMenu::Track(CMMpopupMenu *level, int x, int y) {
  if (!m_hMenu || ::GetMenuItemCount(m_hMenu) <= 0 || !level || !m_owner) return 0;
  const UINT id = static_cast<UINT>(
      ::TrackPopupMenu(level->m_hMenu, kTrackFlags, x, y, 0, m_owner->GetSafeHwnd(), nullptr));
  // The send is synchronous: the owner's handler has finished before the id is returned.
  if (id != 0 && id <= m_maxFixedId && m_owner->GetSafeHwnd())
    m_owner->SendMessage(WM_COMMAND, id, 0);
  return id;
}

CQyUIMenuItem *CMMpopupMenu::LookupItem(UINT id) const {
  auto found = m_itemMap.find(id);
  return found == m_itemMap.end() ? nullptr : found->second;
}

// ---- items --------------------------------------------------------------------------------

CMMmenuItem::CMMmenuItem() = default;

CMMmenuItem::CMMmenuItem(SeparatorTag) { SetSeparator(); }

CMMmenuItem::CMMmenuItem(const char *text, void *configuration)
    : m_action(ActionTextInfo), m_configuration(configuration) {
  SetTitle(text);
}

CMMmenuItem::CMMmenuItem(CMMwindowLevel *preset) : m_action(ActionPreset), m_preset(preset) {
  SetTitle(preset ? preset->GetName().c_str() : "");
  if (preset) preset->AddRef();
}

CMMmenuItem::CMMmenuItem(DCODpresentationState *state)
    : m_action(ActionPresentationState), m_state(state) {
  if (state) {
    SetTitle(state->GetLabel());
    RefObjectAddRef(state);
  } else {
    SetTitleId(IDS_MM_NO_PRESENTATION_STATE);
  }
}

CMMmenuItem::CMMmenuItem(const char *text, int32_t value, int action)
    : m_action(action), m_value(value) {
  SetTitle(text);
}

CMMmenuItem::CMMmenuItem(const char *text, int action, CWnd *view, BAcomposite *node)
    : m_action(action), m_view(view), m_node(node) {
  SetTitle(text);
  if (node) node->AddReference();
}

// Each constructor sets at most one of these three, and a null one took no reference. The view and
// the configuration are plain pointers and are not released.
CMMmenuItem::~CMMmenuItem() {
  if (m_preset) m_preset->Release();
  if (m_state) RefObjectRelease(m_state);
  if (m_node) m_node->Release();
}

CMMlayoutMenuItem::CMMlayoutMenuItem(UINT textId, int icon, int columns, int rows, BOOL custom)
    : m_custom(custom), m_columns(columns), m_rows(rows) {
  // Assigned in the body because a base class member cannot stand in this constructor's
  // initializer list.
  m_action = ActionLayout;
  SetTitleId(textId);
  m_iconIndex = icon;
}

// ---- the view's context menu ----------------------------------------------------------

CMMcontextMenu::CMMcontextMenu(CWnd *view) : CMMpopupMenu(view, nullptr) {
  if (m_imageList.Create(IDB_MM_MENU_ICONS, kIconWidth, kIconGrowth, kIconMask)) {
    m_imageListState = 0;
    int cx = 0;
    ImageList_GetIconSize(m_imageList, &cx, &m_iconHeight);
  }
}

CMMcontextMenu::~CMMcontextMenu() {
  releaseTileState();
  DestroyOwnedMenus();
  m_items.RemoveAll();
}

UINT CMMcontextMenu::TrackAndRun(int x, int y) {
  m_click = CPoint(x, y);
  m_items.RemoveAll();
  WaitCursor wait;
  // If Build declines, no menu is made. Either failure returns 0, the same as a menu closed
  // without a choice.
  if (!Build() || !BuildFromList(m_items)) {
    m_items.RemoveAll();
    releaseTileState();
    return 0;
  }
  wait.Restore();
  const UINT chosen = Dispatch(this, x, y);
  DestroyOwnedMenus();
  m_itemMap.clear();
  // The chosen item and the reference it holds must outlast Dispatch, so the list is emptied only
  // now.
  m_items.RemoveAll();
  releaseTileState();
  return chosen;
}
