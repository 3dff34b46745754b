// Menus as data: item lists with their types, states, ids, texts, item data
// and sub-menus, behind checked handles. Drawing and tracking live with the
// menu bar and the popup windows.
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win/kernel/error.h"
#include "platform/win/user/window.h"

namespace {

// Menus live in one process-wide table that maps handle values to Menu records, and the exported
// calls work on those records under the table's lock. A call resolves its handle with find, picks
// an item with locate, then edits or reads that Item in place. Sub-menus are held by handle, and
// each menu also records its parents, so attach, detach and dropSub must keep both sides in step.
// Item contents come in through makeItem for the flag-style calls and applyInfo for the
// record-style ones. The window calls at the end tie menu handles to a window's menu bar and
// system menu.
constexpr UINT kStateBits = MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_HILITE | MF_DEFAULT;
constexpr UINT kTypeBits = MF_BITMAP | MF_OWNERDRAW | MF_SEPARATOR | MF_MENUBARBREAK |
                           MF_MENUBREAK | MFT_RADIOCHECK | MFT_RIGHTORDER | MF_RIGHTJUSTIFY;
// The size of the item record before the item bitmap was added to it.
constexpr UINT kOldItemInfoSize = offsetof(MENUITEMINFOA, hbmpItem);

struct Item {
  UINT type = MFT_STRING;
  UINT state = 0;
  UINT id = 0;
  // A link by handle, not ownership by pointer. Whoever sets or clears it must also call attach or
  // detach, or the sub-menu's parents list goes wrong and destroy takes the wrong decision.
  HMENU sub = nullptr;
  std::string text;
  ULONG_PTR data = 0;  // item data; an owner-drawn item's value
  HBITMAP bitmap = nullptr, checked = nullptr, unchecked = nullptr;
  // The size the tracker gave the item when it was first shown; a change of
  // the item asks for it again (owner-drawn items are measured once).
  bool sized = false;
  SIZE size{};
};

struct Menu {
  HMENU handle = nullptr;
  bool popup = false;
  std::vector<Item> items;
  // One entry per item, not per menu: a parent with two items opening this menu is listed twice.
  // An empty list is what lets dropSub and destroy free the menu.
  std::vector<HMENU> parents;  // menus with an item opening this one
};

struct Menus {
  std::recursive_mutex lock;
  // The records sit behind unique_ptr, so a Menu pointer stays good while other menus are created
  // or erased.
  std::map<uintptr_t, std::unique_ptr<Menu>> table;
  // Handles step by 4 from here (0x20000, 0x20004 and so on) and are not handed out again after a
  // destroy, so an old handle is simply missing from the table. Zero is not issued either.
  uintptr_t next = 0x20000;
};

// Allocated once and not deleted, so menu calls made while static objects are being torn down
// still find a live table and lock.
Menus &menus() {
  static auto *m = new Menus();
  return *m;
}

// Takes no lock itself: the caller must hold it for as long as it uses the returned pointer. A
// miss also sets the last error, which is why IsMenu asks the table directly instead.
Menu *find(HMENU h) {
  Menus &m = menus();
  auto it = m.table.find(reinterpret_cast<uintptr_t>(h));
  if (it == m.table.end()) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return nullptr;
  }
  return it->second.get();
}

HMENU create(bool popup) {
  Menus &m = menus();
  std::lock_guard<std::recursive_mutex> g(m.lock);
  auto menu = std::make_unique<Menu>();
  menu->handle = reinterpret_cast<HMENU>(m.next);
  m.next += 4;
  menu->popup = popup;
  HMENU h = menu->handle;
  m.table[reinterpret_cast<uintptr_t>(h)] = std::move(menu);
  return h;
}

// The item by position, or by command anywhere in the tree (a popup entry
// whose own id matches counts when nothing inside does).
struct Found {
  Menu *menu = nullptr;
  size_t index = 0;
};

// By position only this menu is considered. By command the search is depth first in item order, so
// an id inside an earlier popup wins over the same id on a later item of the outer menu. The
// returned menu may therefore be a sub-menu, and callers must work on it and not on the one they
// passed in.
Found locate(Menu *m, UINT item, bool byPosition) {
  if (byPosition) {
    if (item < m->items.size()) return Found{m, item};
    return Found{};
  }
  Found fallback;
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item &it = m->items[i];
    if (it.sub) {
      if (Menu *s = find(it.sub)) {
        Found f = locate(s, item, false);
        if (f.menu) return f;
      }
      // Remembered but not returned yet, because a later item or popup may still hold a plain
      // command with this id. The first such entry is kept.
      if (it.id == item && !fallback.menu) fallback = Found{m, i};
    } else if (it.id == item && !(it.type & MF_SEPARATOR)) {
      return Found{m, i};
    }
  }
  return fallback;
}

// The two failures leave different errors: find reports a bad handle, and the line below a missing
// item. MF_BYCOMMAND is zero, so a call without MF_BYPOSITION searches by command.
Found locate(HMENU h, UINT item, UINT flags) {
  Menu *m = find(h);
  if (!m) return Found{};
  Found f = locate(m, item, (flags & MF_BYPOSITION) != 0);
  if (!f.menu) SetLastError(ERROR_MENU_ITEM_NOT_FOUND);
  return f;
}

// Whether h is root or lies anywhere below it. Menus form a forest, so a
// sub-menu that would reach its own new parent is refused: a cycle would send
// every search by command round for ever.
bool within(HMENU root, HMENU h) {
  if (root == h) return true;
  Menu *m = find(root);
  if (!m) return false;
  for (const Item &it : m->items)
    if (it.sub && within(it.sub, h)) return true;
  return false;
}

void attach(HMENU sub, HMENU parent) {
  if (Menu *s = find(sub)) s->parents.push_back(parent);
}

// Removes a single entry, matching the single item that lets go; other items of the same parent
// keep theirs.
void detach(HMENU sub, HMENU parent) {
  if (Menu *s = find(sub)) {
    auto it = std::find(s->parents.begin(), s->parents.end(), parent);
    if (it != s->parents.end()) s->parents.erase(it);
  }
}

void destroy(HMENU h);

// Drops an item's sub-menu link; destroys the sub-menu when asked and no
// other menu holds it.
void dropSub(Item &it, HMENU owner, bool destroySub) {
  if (!it.sub) return;
  HMENU sub = it.sub;
  it.sub = nullptr;
  detach(sub, owner);
  Menu *s = find(sub);
  if (destroySub && s && s->parents.empty()) destroy(sub);
}

// Removes the menu from both directions, then takes with it those sub-menus that no other menu
// opens. An unknown handle is ignored, so callers may pass one that is already gone.
void destroy(HMENU h) {
  Menu *m = find(h);
  if (!m) return;
  // Still in a parent: detached there first.
  for (HMENU p : std::vector<HMENU>(m->parents)) {
    if (Menu *pm = find(p))
      for (Item &it : pm->items)
        if (it.sub == h) it.sub = nullptr;
  }
  m->parents.clear();
  // Gathered with repeats on purpose. If two items open the same sub-menu, its parents list holds
  // h twice: the first pass removes one entry and leaves it alive, the second empties the list and
  // destroys it.
  std::vector<HMENU> subs;
  for (Item &it : m->items)
    if (it.sub) subs.push_back(it.sub);
  for (HMENU s : subs) {
    detach(s, h);
    Menu *sm = find(s);
    if (sm && sm->parents.empty()) destroy(s);
  }
  // Last, because this frees the record that m points to.
  menus().table.erase(reinterpret_cast<uintptr_t>(h));
}

// An item from the classic flags and argument.
bool makeItem(UINT flags, UINT_PTR id, LPCSTR item, Item &out) {
  out.type = flags & kTypeBits & ~MF_USECHECKBITMAPS;
  if (flags & MFT_RADIOCHECK & ~MF_USECHECKBITMAPS) out.type |= MFT_RADIOCHECK;
  out.state = flags & kStateBits;
  if (flags & MF_POPUP) {
    out.sub = reinterpret_cast<HMENU>(id);
    if (!find(out.sub)) return false;
    out.id = 0;
  } else {
    out.id = static_cast<UINT>(id);
  }
  // The last argument changes meaning with the flags: a raw value for owner-drawn items, a bitmap
  // handle for bitmap items, otherwise text, which is copied. Null text becomes an empty string.
  if (flags & MF_OWNERDRAW)
    out.data = reinterpret_cast<ULONG_PTR>(item);
  else if (flags & MF_BITMAP)
    out.bitmap = reinterpret_cast<HBITMAP>(const_cast<char *>(item));
  else if (!(flags & MF_SEPARATOR))
    out.text = item ? item : "";
  return true;
}

// For an entry with a sub-menu the item count goes above the low byte, and only the low eight flag
// bits survive. A greyed popup holding 3 items gives 0x300 | 0x10 | 0x01 = 0x311.
UINT stateOf(const Item &it) {
  UINT flags = it.type | it.state;
  if (it.sub) {
    Menu *s = find(it.sub);
    UINT count = s ? static_cast<UINT>(s->items.size()) : 0;
    return (count << 8) | ((flags | MF_POPUP) & 0xFF);
  }
  return flags;
}

// The new item goes in front of the one found. By command that can be inside a sub-menu, so the
// link is checked and attached against target, not h. A position past the end appends: with 3
// items, position 7 finds nothing and at stays 3.
bool insertItem(HMENU h, UINT position, UINT flags, UINT_PTR id, LPCSTR text, bool append) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Menu *m = find(h);
  if (!m) return false;
  Item it;
  if (!makeItem(flags, id, text, it)) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return false;
  }
  Menu *target = m;
  size_t at = m->items.size();
  if (!append && position != static_cast<UINT>(-1)) {
    Found f = locate(m, position, (flags & MF_BYPOSITION) != 0);
    if (f.menu) {
      target = f.menu;
      at = f.index;
    } else if (!(flags & MF_BYPOSITION)) {
      at = m->items.size();  // a missing command appends, as the system does
    }
  }
  // Must come before attach, so that a refused item leaves no parent entry behind.
  if (it.sub && within(it.sub, target->handle)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  if (it.sub) attach(it.sub, target->handle);
  target->items.insert(target->items.begin() + static_cast<ptrdiff_t>(at), it);
  return true;
}

// The item an item-information call names, after checking the record.
Found locateInfo(HMENU h, UINT item, BOOL byPosition, const MENUITEMINFOA *info) {
  if (!info || (info->cbSize != sizeof(MENUITEMINFOA) && info->cbSize != kOldItemInfoSize)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return Found{};
  }
  return locate(h, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
}

// Changes only the fields named in the mask. The older combined MIIM_TYPE is handled first, so the
// separate type, string and bitmap bits override it when both are given. The sub-menu check is the
// only step that can fail, and it comes before any link changes, so callers pass an item not yet
// in the menu and drop it on failure.
bool applyInfo(Menu *owner, Item &it, const MENUITEMINFOA *info) {
  UINT mask = info->fMask;
  if (mask & MIIM_TYPE) {
    // MF_POPUP is not stored as a type bit; having a sub-menu is expressed by the sub field alone.
    it.type = info->fType & ~MF_POPUP;
    it.text.clear();
    it.bitmap = nullptr;
    if (info->fType & MFT_OWNERDRAW) {
    } else if (info->fType & MFT_BITMAP) {
      it.bitmap = reinterpret_cast<HBITMAP>(info->dwTypeData);
    } else if (!(info->fType & MFT_SEPARATOR) && info->dwTypeData) {
      it.text = info->dwTypeData;
    }
  }
  if (mask & MIIM_FTYPE) it.type = info->fType & ~MF_POPUP;
  if (mask & MIIM_STRING) it.text = info->dwTypeData ? info->dwTypeData : "";
  // The older record ends before hbmpItem, so reading it there would run past the caller's
  // structure.
  if (mask & MIIM_BITMAP && info->cbSize == sizeof(MENUITEMINFOA)) it.bitmap = info->hbmpItem;
  if (mask & MIIM_STATE) it.state = info->fState & kStateBits;
  if (mask & MIIM_ID) it.id = info->wID;
  if (mask & MIIM_SUBMENU) {
    if (info->hSubMenu && (!find(info->hSubMenu) || within(info->hSubMenu, owner->handle)))
      return false;
    // Setting the same sub-menu again must leave the links alone, or its parents list would change
    // for no new item. A replaced sub-menu is detached but not destroyed, unlike in ModifyMenuA.
    if (it.sub != info->hSubMenu) {
      dropSub(it, owner->handle, false);
      it.sub = info->hSubMenu;
      if (it.sub) attach(it.sub, owner->handle);
    }
  }
  if (mask & MIIM_CHECKMARKS) {
    it.checked = info->hbmpChecked;
    it.unchecked = info->hbmpUnchecked;
  }
  if (mask & MIIM_DATA) it.data = info->dwItemData;
  return true;
}

// Takes an item out; its sub-menu is destroyed (DeleteMenu) or kept
// (RemoveMenu).
bool takeItem(HMENU h, UINT position, UINT flags, bool destroySub) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Found f = locate(h, position, flags);
  if (!f.menu) return false;
  // Before the erase, while the item still exists. Destroying the sub-menu cannot free the menu
  // being edited, because a menu never lies below its own sub-menu.
  dropSub(f.menu->items[f.index], f.menu->handle, destroySub);
  f.menu->items.erase(f.menu->items.begin() + static_cast<ptrdiff_t>(f.index));
  return true;
}

}  // namespace

namespace user {

// False also means the item has not been measured since it was made or last changed in a way that
// affects its size; size is then left unwritten.
bool itemSize(HMENU menu, UINT position, SIZE *size) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Menu *m = find(menu);
  if (!m || position >= m->items.size() || !m->items[position].sized) return false;
  *size = m->items[position].size;
  return true;
}

void setItemSize(HMENU menu, UINT position, SIZE size) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Menu *m = find(menu);
  if (!m || position >= m->items.size()) return;
  m->items[position].sized = true;
  m->items[position].size = size;
}

void destroyWindowMenus(Window *w) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  if (w->sysMenu) destroy(w->sysMenu);
  w->sysMenu = nullptr;
  // A child window's menu field is only cleared, not treated as a menu to destroy, in line with
  // SetMenu and GetMenu, which refuse child windows.
  if (w->menu && !(w->style & WS_CHILD)) destroy(w->menu);
  w->menu = nullptr;
}

}  // namespace user

HMENU CreateMenu(void) { return create(false); }
HMENU CreatePopupMenu(void) { return create(true); }

BOOL DestroyMenu(HMENU h) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  if (!find(h)) return FALSE;
  destroy(h);
  return TRUE;
}

BOOL IsMenu(HMENU h) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  // Looks in the table without find, so testing a dead handle leaves the last error as it was.
  return ms.table.count(reinterpret_cast<uintptr_t>(h)) ? TRUE : FALSE;
}

BOOL AppendMenuA(HMENU h, UINT flags, UINT_PTR id, LPCSTR item) {
  return insertItem(h, static_cast<UINT>(-1), flags, id, item, true) ? TRUE : FALSE;
}

BOOL InsertMenuA(HMENU h, UINT position, UINT flags, UINT_PTR id, LPCSTR item) {
  return insertItem(h, position, flags, id, item, false) ? TRUE : FALSE;
}

// Builds a whole new item and swaps it in, so a bad sub-menu handle or a cycle leaves the old item
// untouched. A different sub-menu replaces the old one, which is destroyed if no other item opens
// it.
BOOL ModifyMenuA(HMENU h, UINT position, UINT flags, UINT_PTR id, LPCSTR item) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Found f = locate(h, position, flags);
  if (!f.menu) return FALSE;
  Item fresh;
  if (!makeItem(flags, id, item, fresh)) return FALSE;
  Item &old = f.menu->items[f.index];
  if (fresh.sub && fresh.sub != old.sub && within(fresh.sub, f.menu->handle)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  if (fresh.sub) {
    if (fresh.sub != old.sub) {
      dropSub(old, f.menu->handle, true);
      attach(fresh.sub, f.menu->handle);
    } else {
      fresh.sub = old.sub;
    }
  } else if (old.sub) {
    // An entry that opens a sub-menu keeps it (made owner-drawn, say).
    fresh.sub = old.sub;
  }
  // The fresh item has sized false, so its size is asked for again the next time it is shown.
  old = fresh;
  return TRUE;
}

BOOL DeleteMenu(HMENU h, UINT position, UINT flags) {
  return takeItem(h, position, flags, true) ? TRUE : FALSE;
}

BOOL RemoveMenu(HMENU h, UINT position, UINT flags) {
  return takeItem(h, position, flags, false) ? TRUE : FALSE;
}

INT GetMenuItemCount(HMENU h) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Menu *m = find(h);
  return m ? static_cast<INT>(m->items.size()) : -1;
}

// Entries that open a sub-menu answer -1, the same value as a bad handle or position.
UINT GetMenuItemID(HMENU h, INT position) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Menu *m = find(h);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
    return static_cast<UINT>(-1);
  const Item &it = m->items[static_cast<size_t>(position)];
  return it.sub ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU h, INT position) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Menu *m = find(h);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].sub;
}

UINT GetMenuState(HMENU h, UINT id, UINT flags) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Found f = locate(h, id, flags);
  return f.menu ? stateOf(f.menu->items[f.index]) : static_cast<UINT>(-1);
}

// The size includes the terminator, and the result does not. For "&Close\tAlt+F4", 13 characters,
// a size of 7 copies the 6 of "&Close" and returns 6; a null buffer or a size of zero or less
// returns 13.
INT GetMenuStringA(HMENU h, UINT id, LPSTR text, INT size, UINT flags) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Found f = locate(h, id, flags);
  if (!f.menu) return 0;
  const std::string &s = f.menu->items[f.index].text;
  if (!text || size <= 0) return static_cast<INT>(s.size());
  size_t n = std::min(s.size(), static_cast<size_t>(size - 1));
  std::memcpy(text, s.data(), n);
  text[n] = '\0';
  return static_cast<INT>(n);
}

// One argument carries both the lookup mode and the new check state. The result is the previous
// MF_CHECKED bit, so 0 means it was unchecked and -1 that there is no such item.
DWORD CheckMenuItem(HMENU h, UINT id, UINT check) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Found f = locate(h, id, check);
  if (!f.menu) return static_cast<DWORD>(-1);
  Item &it = f.menu->items[f.index];
  DWORD old = it.state & MF_CHECKED;
  it.state = (it.state & ~MF_CHECKED) | (check & MF_CHECKED);
  return old;
}

// MF_ENABLED is zero, so passing it clears both bits. The result is the earlier pair of bits: 0
// means the item was enabled, and only -1 reports failure.
BOOL EnableMenuItem(HMENU h, UINT id, UINT enable) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Found f = locate(h, id, enable);
  if (!f.menu) return -1;
  Item &it = f.menu->items[f.index];
  UINT old = it.state & (MF_GRAYED | MF_DISABLED);
  it.state = (it.state & ~(MF_GRAYED | MF_DISABLED)) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

BOOL CheckMenuRadioItem(HMENU h, UINT first, UINT last, UINT check, UINT flags) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Found a = locate(h, first, flags), b = locate(h, last, flags), c = locate(h, check, flags);
  // Searching by command, the three ids may turn up in different sub-menus, where a range of
  // indexes would mean nothing; they must share one menu.
  if (!a.menu || !b.menu || a.menu != b.menu || !c.menu || c.menu != a.menu) return FALSE;
  // The ends may come in either order: indexes 4 and 2 walk 2 to 4. Items that lose the check keep
  // their radio type, and popups other than the chosen entry are left alone.
  for (size_t i = std::min(a.index, b.index); i <= std::max(a.index, b.index); ++i) {
    Item &it = a.menu->items[i];
    if (i == c.index) {
      it.type |= MFT_RADIOCHECK;
      it.state |= MF_CHECKED;
    } else if (!it.sub) {
      it.state &= ~MF_CHECKED;
    }
  }
  return TRUE;
}

BOOL GetMenuItemInfoA(HMENU h, UINT item, BOOL byPosition, LPMENUITEMINFOA info) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Found f = locateInfo(h, item, byPosition, info);
  if (!f.menu) return FALSE;
  const Item &it = f.menu->items[f.index];
  UINT mask = info->fMask;
  // On entry cch is the buffer size with its terminator, on return the length without it. With no
  // buffer it returns the full length, so a caller can ask first and then allocate one more than
  // that.
  auto copyText = [&]() {
    if (info->dwTypeData && info->cch > 0) {
      size_t n = std::min(it.text.size(), static_cast<size_t>(info->cch - 1));
      std::memcpy(info->dwTypeData, it.text.data(), n);
      info->dwTypeData[n] = '\0';
      info->cch = static_cast<UINT>(n);
    } else {
      info->cch = static_cast<UINT>(it.text.size());
    }
  };
  if (mask & (MIIM_TYPE | MIIM_FTYPE)) info->fType = it.type;
  if (mask & MIIM_TYPE) {
    // For a bitmap item the pointer field receives the bitmap handle itself, not text. Owner-drawn
    // items and separators leave it untouched.
    if (it.type & MFT_BITMAP)
      info->dwTypeData = reinterpret_cast<LPSTR>(it.bitmap);
    else if (!(it.type & (MFT_OWNERDRAW | MFT_SEPARATOR)))
      copyText();
  }
  if (mask & MIIM_STRING) copyText();
  if ((mask & MIIM_BITMAP) && info->cbSize == sizeof(MENUITEMINFOA)) info->hbmpItem = it.bitmap;
  if (mask & MIIM_STATE) info->fState = it.state;
  if (mask & MIIM_ID) info->wID = it.id;
  if (mask & MIIM_SUBMENU) info->hSubMenu = it.sub;
  if (mask & MIIM_CHECKMARKS) {
    info->hbmpChecked = it.checked;
    info->hbmpUnchecked = it.unchecked;
  }
  if (mask & MIIM_DATA) info->dwItemData = it.data;
  return TRUE;
}

BOOL SetMenuItemInfoA(HMENU h, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Found f = locateInfo(h, item, byPosition, info);
  if (!f.menu) return FALSE;
  // Worked on as a copy, so a refused sub-menu leaves the stored item as it was.
  Item copy = f.menu->items[f.index];
  if (!applyInfo(f.menu, copy, info)) return FALSE;
  // These can alter how large the item is drawn, so the tracker must measure it again. A change of
  // state, id or check marks alone keeps the size.
  if (info->fMask & (MIIM_TYPE | MIIM_FTYPE | MIIM_STRING | MIIM_BITMAP | MIIM_DATA))
    copy.sized = false;
  f.menu->items[f.index] = copy;
  return TRUE;
}

BOOL InsertMenuItemA(HMENU h, UINT item, BOOL byPosition, LPCMENUITEMINFOA info) {
  // Checked here and not through locateInfo, since finding no item is no error for an insertion:
  // the new item is then appended.
  if (!info || (info->cbSize != sizeof(MENUITEMINFOA) && info->cbSize != kOldItemInfoSize)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Menu *m = find(h);
  if (!m) return FALSE;
  Menu *target = m;
  size_t at = m->items.size();
  Found f = locate(m, item, byPosition != FALSE);
  if (f.menu) {
    target = f.menu;
    at = f.index;
  }
  Item it;
  if (!applyInfo(target, it, info)) return FALSE;
  target->items.insert(target->items.begin() + static_cast<ptrdiff_t>(at), it);
  return TRUE;
}

// Looks only at this menu's own items, not below them. Earlier defaults are cleared first so that
// at most one remains, and item -1 stops there, leaving none.
BOOL SetMenuDefaultItem(HMENU h, UINT item, UINT byPosition) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Menu *m = find(h);
  if (!m) return FALSE;
  for (Item &it : m->items) it.state &= ~MF_DEFAULT;
  if (item == static_cast<UINT>(-1)) return TRUE;
  for (size_t i = 0; i < m->items.size(); ++i)
    if (byPosition ? i == item : m->items[i].id == item) {
      m->items[i].state |= MF_DEFAULT;
      return TRUE;
    }
  return FALSE;
}

UINT GetMenuDefaultItem(HMENU h, UINT byPosition, UINT) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  Menu *m = find(h);
  if (!m) return static_cast<UINT>(-1);
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].state & MF_DEFAULT) return byPosition ? static_cast<UINT>(i) : m->items[i].id;
  return static_cast<UINT>(-1);
}

// The field is set before the frame change, so the non-client layout that follows sees the new
// menu. The previous menu is not destroyed, and a null menu takes the bar away.
BOOL SetMenu(HWND wnd, HMENU menu) {
  user::WindowPtr w = user::mine(wnd);
  if (!w || (w->style & WS_CHILD)) return FALSE;
  if (menu && !IsMenu(menu)) return FALSE;
  w->menu = menu;
  SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
               SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

HMENU GetMenu(HWND wnd) {
  user::WindowPtr w = user::get(wnd);
  if (!w || (w->style & WS_CHILD)) return nullptr;
  // The menu may have been destroyed while the window still holds its handle, so the handle is
  // checked before it is given out.
  return IsMenu(w->menu) ? w->menu : nullptr;
}

BOOL DrawMenuBar(HWND wnd) {
  user::WindowPtr w = user::mine(wnd);
  if (!w) return FALSE;
  return SetWindowPos(wnd, nullptr, 0, 0, 0, 0,
                      SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
}

// The menu is built at the first request and kept on the window, where destroyWindowMenus later
// frees it. Reverting destroys it and returns null; the next plain call builds a fresh one,
// undoing any changes made to the old.
HMENU GetSystemMenu(HWND wnd, BOOL revert) {
  user::WindowPtr w = user::mine(wnd);
  if (!w) return nullptr;
  if (revert) {
    if (w->sysMenu) DestroyMenu(w->sysMenu);
    w->sysMenu = nullptr;
    return nullptr;
  }
  // The program can destroy this menu through its handle, in which case a new one is built.
  if (w->sysMenu && IsMenu(w->sysMenu)) return w->sysMenu;
  HMENU m = CreatePopupMenu();
  AppendMenuA(m, MF_STRING, SC_RESTORE, "&Restore");
  AppendMenuA(m, MF_STRING, SC_MOVE, "&Move");
  AppendMenuA(m, MF_STRING, SC_SIZE, "&Size");
  AppendMenuA(m, MF_STRING, SC_MINIMIZE, "Mi&nimize");
  AppendMenuA(m, MF_STRING, SC_MAXIMIZE, "Ma&ximize");
  AppendMenuA(m, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
  w->sysMenu = m;
  return m;
}

// Counts the table's entries, sub-menus and window system menus included.
LONG UserLiveMenus(void) {
  Menus &ms = menus();
  std::lock_guard<std::recursive_mutex> g(ms.lock);
  return static_cast<LONG>(ms.table.size());
}
