// The multiple-document interface: the MDI client window, its children's
// activation, maximising with the child's items in the frame's menu bar,
// arranging, the Window menu's list of children, and the default
// procedures of the frame and of the children.
#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/display/metrics.h"
#include "platform/win/kernel/asciitext.h"
#include "platform/win/user/window.h"

namespace {

constexpr char kClientClass[] = "MDICLIENT";
constexpr UINT kListLimit = 9;  // children named in the Window menu
// The children's overlapped styles, added unless the client keeps every
// style a child asks for.
constexpr DWORD kChildStyles = WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_SYSMENU |
                               WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_VISIBLE;
// The bar items of a maximised child, right to left after the menu's own.
const HBITMAP kBarButtons[] = {HBMMENU_MBAR_MINIMIZE, HBMMENU_MBAR_RESTORE, HBMMENU_MBAR_CLOSE};
// Matched to kBarButtons by index: updateBar appends kBarButtons[i] with kBarCommands[i], so both
// arrays must keep the same order and length.
const UINT kBarCommands[] = {SC_MINIMIZE, SC_RESTORE, SC_CLOSE};

// State of one MDI client window, made in its WM_CREATE and freed in its WM_NCDESTROY. A child's
// id is firstId plus its index in children. The bar and list fields record which menu was changed
// and for whom, so the items can be taken out again after the frame or the program has switched
// menus.
struct Client {
  HWND wnd = nullptr, frame = nullptr;
  HMENU windowMenu = nullptr;
  UINT firstId = 0;
  std::vector<HWND> children;  // in creation order: their ids and the list's order
  HWND active = nullptr;
  HMENU barMenu = nullptr;   // the frame menu holding a maximised child's items
  HWND barChild = nullptr;   // the child they are of
  HMENU listMenu = nullptr;  // the menu the list was put in
  UINT listed = 0;           // children listed there
  bool separatorAdded = false;
};

// Clients live on their windows' thread.
thread_local std::map<HWND, std::unique_ptr<Client>> clients;

// Null for a window that is not an MDI client, and also once the client's WM_NCDESTROY has run;
// alive() relies on the latter.
Client *clientOf(HWND wnd) {
  auto it = clients.find(wnd);
  return it == clients.end() ? nullptr : it->second.get();
}

Client *clientOfChild(HWND child) {
  if (!(GetWindowLongA(child, GWL_EXSTYLE) & WS_EX_MDICHILD)) return nullptr;
  return clientOf(GetParent(child));
}

bool listed(const Client &c, HWND child) {
  return std::find(c.children.begin(), c.children.end(), child) != c.children.end();
}

// The children front to back.
std::vector<HWND> zOrder(const Client &c) {
  // A snapshot, so callers may raise, lower or show windows while they go through it. Windows in
  // the client that are not in children are left out, which also drops a child that childGone has
  // just erased.
  std::vector<HWND> out;
  for (HWND h = GetWindow(c.wnd, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT))
    if (listed(c, h)) out.push_back(h);
  return out;
}

RECT clientArea(const Client &c) {
  RECT r{};
  GetClientRect(c.wnd, &r);
  return r;
}

// --- the Window menu's list ---

void removeList(Client &c) {
  // The program may have destroyed the menu since the list was put there, so the handle is tested
  // before use; the record is cleared either way.
  if (c.listMenu && IsMenu(c.listMenu)) {
    for (UINT i = 0; i < c.listed; ++i) DeleteMenu(c.listMenu, c.firstId + i, MF_BYCOMMAND);
    INT n = GetMenuItemCount(c.listMenu);
    // The separator goes only if it is still the last item. Once the children's items are deleted
    // it normally is; if something else now stands last, that item is left alone.
    if (c.separatorAdded && n > 0 &&
        (GetMenuState(c.listMenu, static_cast<UINT>(n - 1), MF_BYPOSITION) & MF_SEPARATOR))
      DeleteMenu(c.listMenu, static_cast<UINT>(n - 1), MF_BYPOSITION);
  }
  c.listMenu = nullptr;
  c.listed = 0;
  c.separatorAdded = false;
}

// Rebuilds the list from nothing instead of patching it, so it can be called after any change of
// title, order or active child. With no children the menu gets no separator either.
void refreshList(Client &c) {
  removeList(c);
  if (!c.windowMenu || !IsMenu(c.windowMenu) || c.children.empty()) return;
  c.listMenu = c.windowMenu;
  if (GetMenuItemCount(c.windowMenu) > 0) {
    AppendMenuA(c.windowMenu, MF_SEPARATOR, 0, nullptr);
    c.separatorAdded = true;
  }
  for (size_t i = 0; i < c.children.size() && i < kListLimit; ++i) {
    HWND child = c.children[i];
    INT n = GetWindowTextLengthA(child);
    // One byte more than the title for the terminator GetWindowTextA writes; the resize below
    // drops it again. A length of 0 gives an empty title.
    std::string title(static_cast<size_t>(std::max(n, 0)) + 1, '\0');
    GetWindowTextA(child, title.data(), n + 1);
    title.resize(static_cast<size_t>(std::max(n, 0)));
    // The digit after the ampersand is the item's access key: the first child titled Report
    // becomes "&1 Report".
    std::string label = '&' + std::to_string(i + 1) + ' ' + title;
    AppendMenuA(c.windowMenu, MF_STRING | (child == c.active ? MF_CHECKED : 0),
                c.firstId + static_cast<UINT>(i), label.c_str());
    ++c.listed;
  }
}

// Closes the gap a departed child leaves. With firstId 100 and children 100, 101 and 102, losing
// the first turns the other two into 100 and 101. DefFrameProcA depends on this when it turns a
// command id back into an index.
void renumber(Client &c) {
  for (size_t i = 0; i < c.children.size(); ++i)
    SetWindowLongPtrA(c.children[i], GWLP_ID, static_cast<LONG_PTR>(c.firstId + i));
}

// --- the maximised child's items in the frame's bar ---

bool isBarButton(HMENU menu, UINT position) {
  // Recognises a button by its predefined bitmap, not by position or command id, because the
  // program may have added or removed bar items since updateBar ran.
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_BITMAP;
  if (!GetMenuItemInfoA(menu, position, TRUE, &info) || !(info.fType & MFT_BITMAP)) return false;
  return std::find(std::begin(kBarButtons), std::end(kBarButtons), info.hbmpItem) !=
         std::end(kBarButtons);
}

void removeBarItems(Client &c) {
  // The record is cleared before the early return, so a menu that has been destroyed is forgotten
  // too.
  HMENU m = c.barMenu;
  c.barMenu = nullptr;
  c.barChild = nullptr;
  if (!m || !IsMenu(m)) return;
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE | MIIM_BITMAP;
  // Position 0 is checked before it is removed, since the program may have put its own item there.
  // RemoveMenu detaches the popup without destroying it: it is the child's live system menu.
  if (GetMenuItemInfoA(m, 0, TRUE, &info) && (info.fType & MFT_BITMAP) &&
      info.hbmpItem == HBMMENU_SYSTEM)
    RemoveMenu(m, 0, MF_BYPOSITION);
  // Runs from the end, so a removal does not shift the positions still to be looked at.
  for (INT i = GetMenuItemCount(m); i-- > 0;)
    if (isBarButton(m, static_cast<UINT>(i))) RemoveMenu(m, static_cast<UINT>(i), MF_BYPOSITION);
}

// Puts the active child's system menu at position 0 of the frame's bar and
// its buttons at the right, when it is maximised; takes them away otherwise.
void updateBar(Client &c) {
  HMENU menu = GetMenu(c.frame);
  const bool maxed = c.active && IsZoomed(c.active);
  // All three must match: a new frame menu, another active child or a restored child each make the
  // items stale.
  if (c.barMenu == menu && c.barChild == c.active && maxed) return;  // already there
  removeBarItems(c);
  if (maxed && menu) {
    // The child's system menu as a maximised window's: restore, minimise
    // and close.
    HMENU sys = GetSystemMenu(c.active, FALSE);
    // The style decides below whether minimising is offered: a child without WS_MINIMIZEBOX gets
    // the command greyed.
    const auto style = static_cast<DWORD>(GetWindowLongA(c.active, GWL_STYLE));
    for (UINT grey : {SC_MOVE, SC_SIZE, SC_MAXIMIZE})
      EnableMenuItem(sys, grey, MF_BYCOMMAND | MF_GRAYED);
    EnableMenuItem(sys, SC_RESTORE, MF_BYCOMMAND | MF_ENABLED);
    EnableMenuItem(sys, SC_MINIMIZE,
                   MF_BYCOMMAND | ((style & WS_MINIMIZEBOX) ? MF_ENABLED : MF_GRAYED));
    // The popup is the child's own system menu, not a copy, so it has to leave the bar before the
    // child is destroyed; childGone sees to that.
    InsertMenuA(menu, 0, MF_BYPOSITION | MF_POPUP | MF_BITMAP, reinterpret_cast<UINT_PTR>(sys),
                reinterpret_cast<LPCSTR>(HBMMENU_SYSTEM));
    // MF_RIGHTJUSTIFY on the first button moves it and the items after it to the right end of the
    // bar.
    for (size_t i = 0; i < std::size(kBarButtons); ++i)
      AppendMenuA(menu, MF_BITMAP | (i == 0 ? MF_RIGHTJUSTIFY : 0), kBarCommands[i],
                  reinterpret_cast<LPCSTR>(kBarButtons[i]));
    c.barMenu = menu;
    c.barChild = c.active;
  }
  // A change to a menu bar is not shown until the bar is redrawn.
  DrawMenuBar(c.frame);
}

// --- activation ---

// Whether a client is still there after its children ran their handlers
// (one may destroy the frame).
bool alive(const Client &c, HWND wnd) { return clientOf(wnd) == &c; }

// Makes a listed child the active one: the old child is told first, then the new one is raised,
// given the maximised state, told and focused, and last the menus follow. The messages run the
// children's handlers, which may activate another child or destroy the frame, hence the checks
// between the steps.
void activate(Client &c, HWND child) {
  if (child && (!listed(c, child) || !IsWindow(child))) return;
  // Copied because c itself may be freed by a handler, and alive() needs the handle afterwards.
  const HWND self = c.wnd;
  HWND old = c.active;
  // Already active: the child is only raised, and no activation messages are sent.
  if (child == old) {
    if (child) SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    return;
  }
  // Read before any message goes out, since a handler could change the old child's state.
  const bool maxed = old && IsWindow(old) && IsZoomed(old);
  // Set before the messages, so a handler that asks for the active child gets the new one, and a
  // nested activation can be noticed below. It also stops WM_CHILDACTIVATE and WM_SETFOCUS in
  // DefMDIChildProcA from activating the same child again.
  c.active = child;
  if (old && IsWindow(old)) {
    SendMessageA(old, WM_NCACTIVATE, FALSE, 0);
    SendMessageA(old, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old),
                 reinterpret_cast<LPARAM>(child));
  }
  if (!alive(c, self) || c.active != child) return;  // another activation took over
  if (child) {
    SetWindowPos(child, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // A maximised child hands its state to the next one.
    if (maxed && !IsZoomed(child)) {
      // The new child is maximised before the old one is restored.
      ShowWindow(child, SW_SHOWMAXIMIZED);
      if (IsWindow(old) && IsZoomed(old)) ShowWindow(old, SW_SHOWNOACTIVATE);
    }
    SendMessageA(child, WM_NCACTIVATE, TRUE, 0);
    SendMessageA(child, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(old),
                 reinterpret_cast<LPARAM>(child));
    if (!alive(c, self)) return;
    // Focus moves only when the client's top-level window is the active one; otherwise a child
    // activated in the background would take the keyboard from another window.
    if (c.active == child && IsWindow(child) && GetActiveWindow() == GetAncestor(c.wnd, GA_ROOT))
      SetFocus(child);
  }
  refreshList(c);
  updateBar(c);
}

// A child going away: the next in z-order becomes active, maximised when
// the one leaving was.
void childGone(Client &c, HWND child) {
  if (!listed(c, child)) return;
  // Both states are read before the child leaves the list and c.active is cleared.
  const bool wasActive = c.active == child;
  const bool maxed = wasActive && IsZoomed(child);
  // The bar holds this child's system menu, so it is taken out while the child still exists.
  if (wasActive) removeBarItems(c);
  c.children.erase(std::find(c.children.begin(), c.children.end(), child));
  renumber(c);
  if (wasActive) {
    // With no old child, activate() sends the leaving window no deactivation messages. It also
    // sees no maximised predecessor, which is why the state is handed on here, before the call.
    c.active = nullptr;
    HWND next = nullptr;
    for (HWND h : zOrder(c))
      if (IsWindowVisible(h)) {
        next = h;
        break;
      }
    const HWND self = c.wnd;
    if (next) {
      if (maxed && !IsZoomed(next)) ShowWindow(next, SW_SHOWMAXIMIZED);
      if (alive(c, self)) activate(c, next);
      if (!alive(c, self)) return;
    }
  }
  // Also reached when an inactive child left or no visible one remains; the list then still has to
  // lose an entry.
  refreshList(c);
  updateBar(c);
}

// --- arranging ---

LONG iconRows(const Client &c, const RECT &area) {
  // Rounds up: 5 minimised children at 4 per row give (5 + 3) / 4 = 2 rows, and none give (0 + 3)
  // / 4 = 0, so no space is reserved.
  LONG cx = GetSystemMetrics(SM_CXMINIMIZED), width = std::max<LONG>(area.right, cx);
  LONG perRow = std::max<LONG>(1, width / cx), n = 0;
  for (HWND h : c.children)
    if (IsIconic(h)) ++n;
  return (n + perRow - 1) / perRow;
}

// Minimised children as title bars along the client's bottom, left to
// right, rows going up.
void arrangeIcons(Client &c) {
  RECT area = clientArea(c);
  LONG cx = GetSystemMetrics(SM_CXMINIMIZED), cy = GetSystemMetrics(SM_CYMINIMIZED);
  LONG perRow = std::max<LONG>(1, area.right / cx);
  LONG i = 0;
  for (HWND h : c.children) {
    if (!IsIconic(h)) continue;
    // With a client of 640 by 480 and bars of 160 by 24 there are 4 per row; the sixth (i = 5)
    // lands at x = 160, y = 480 - 2 * 24 = 432, in the second row from the bottom.
    LONG x = (i % perRow) * cx, y = area.bottom - (i / perRow + 1) * cy;
    SetWindowPos(h, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ++i;
  }
}

// The children that tiling and cascading move: shown, not minimised, back
// to front (the active one ends on top).
std::vector<HWND> arrangeable(Client &c, bool skipDisabled) {
  // A maximised active child is restored first so that it can take its place in the arrangement.
  if (c.active && IsZoomed(c.active)) ShowWindow(c.active, SW_SHOWNOACTIVATE);
  std::vector<HWND> out;
  for (HWND h : zOrder(c))
    if (IsWindowVisible(h) && !IsIconic(h) && !(skipDisabled && !IsWindowEnabled(h)))
      out.insert(out.begin(), h);
  return out;
}

// The client area less the strip at the bottom that arrangeIcons uses. When the rows of icons are
// taller than the client, the height becomes 0 and not negative.
RECT arrangeArea(Client &c) {
  RECT area = clientArea(c);
  area.bottom -= iconRows(c, area) * GetSystemMetrics(SM_CYMINIMIZED);
  if (area.bottom < area.top) area.bottom = area.top;
  return area;
}

void cascade(Client &c, UINT how) {
  const HWND self = c.wnd;
  std::vector<HWND> list = arrangeable(c, (how & MDITILE_SKIPDISABLED) != 0);
  // Restoring the maximised child ran its handlers, so the client is checked before it is used
  // again.
  if (!alive(c, self)) return;
  RECT area = arrangeArea(c);
  LONG step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  // As large as lets every one show its caption, at least half the area.
  const LONG width = area.right - area.left, height = area.bottom - area.top;
  // In an area of 600 by 400 with a step of 25, 5 children spread over 100: each is 500 by 300, at
  // offsets 0 to 100. With 20 the spread is 475, so the half-size floor gives 300 by 200; 9
  // offsets fit and the tenth child starts again at 0.
  const LONG spread = step * std::max<LONG>(0, static_cast<LONG>(list.size()) - 1);
  LONG w = std::max(width - spread, width / 2), h = std::max(height - spread, height / 2);
  LONG fits = std::max<LONG>(1, (height - h) / step + 1);
  for (size_t i = 0; i < list.size(); ++i) {
    LONG at = static_cast<LONG>(i) % fits * step;
    // The list runs back to front, so putting each on top in turn keeps their order and leaves the
    // front one in front.
    SetWindowPos(list[i], HWND_TOP, area.left + at, area.top + at, w, h, SWP_NOACTIVATE);
  }
  if (alive(c, self)) updateBar(c);
}

void tile(Client &c, UINT how) {
  const HWND self = c.wnd;
  std::vector<HWND> list = arrangeable(c, (how & MDITILE_SKIPDISABLED) != 0);
  if (!alive(c, self)) return;
  if (list.empty()) return;
  RECT area = arrangeArea(c);
  const LONG n = static_cast<LONG>(list.size());
  // A grid close to square: 5 children give 3 columns and (5 + 2) / 3 = 2 rows. Horizontal tiling
  // swaps these to 2 columns and 3 rows. A cell left over stays empty.
  LONG columns = static_cast<LONG>(std::ceil(std::sqrt(static_cast<double>(n))));
  LONG rows = (n + columns - 1) / columns;
  if (how & MDITILE_HORIZONTAL) std::swap(columns, rows);
  const LONG width = area.right - area.left, height = area.bottom - area.top;
  std::reverse(list.begin(), list.end());  // the active one first, at the top left
  for (LONG i = 0; i < n; ++i) {
    // Horizontal tiling fills rows first, vertical tiling columns.
    LONG col = (how & MDITILE_HORIZONTAL) ? i % columns : i / rows;
    LONG row = (how & MDITILE_HORIZONTAL) ? i / columns : i % rows;
    // Both edges come from the same formula, so neighbours share an edge and rounding leaves no
    // gap: a width of 100 in 3 columns is cut at 0, 33, 66 and 100.
    LONG x0 = area.left + width * col / columns, x1 = area.left + width * (col + 1) / columns;
    LONG y0 = area.top + height * row / rows, y1 = area.top + height * (row + 1) / rows;
    SetWindowPos(list[static_cast<size_t>(i)], nullptr, x0, y0, x1 - x0, y1 - y0,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
  if (alive(c, self)) updateBar(c);
}

// WM_MDINEXT: the next child (the current one goes to the back) or the
// previous one (the last in z-order).
void next(Client &c, HWND from, bool previous) {
  // Without a starting child the step is taken from the active one; with neither, nothing happens.
  if (!from) from = c.active;
  std::vector<HWND> z;
  for (HWND h : zOrder(c))
    if (IsWindowVisible(h) && IsWindowEnabled(h)) z.push_back(h);
  if (z.size() < 2 || !from) return;
  if (previous) {
    // The backmost child is the one a forward step last sent there, so this undoes it: from A B C,
    // next gives B C A, and previous brings A to the front again.
    activate(c, z.back());
  } else {
    auto it = std::find(z.begin(), z.end(), from);
    // Wraps to the front when the starting child is last, or is not among the candidates because
    // it is hidden or disabled.
    HWND target = (it == z.end() || it + 1 == z.end()) ? z.front() : *(it + 1);
    activate(c, target);
    // Sending the old child to the back lets repeated steps go round the children instead of
    // switching between two. The handle is tested because activation ran handlers.
    if (IsWindow(from) && from != target)
      SetWindowPos(from, HWND_BOTTOM, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  }
}

HWND createChild(Client &c, const MDICREATESTRUCTA *mcs) {
  if (!mcs) return nullptr;
  DWORD style = mcs->style;
  if (GetWindowLongA(c.wnd, GWL_STYLE) & MDIS_ALLCHILDSTYLES)
    style |= WS_CHILD | WS_CLIPSIBLINGS;
  else
    style |= kChildStyles;
  style &= ~WS_POPUP;
  // A new child also opens maximised when the active one is, so the maximised state carries over.
  const bool maximize = (style & WS_MAXIMIZE) || (c.active && IsZoomed(c.active));
  const bool visible = (style & WS_VISIBLE) != 0;
  // The window is created hidden and at normal size, then shown below once it is listed and
  // numbered. That way it has a normal rectangle to be restored to.
  style &= ~(WS_MAXIMIZE | WS_MINIMIZE | WS_VISIBLE);
  RECT area = clientArea(c);
  LONG step = GetSystemMetrics(SM_CYCAPTION) + GetSystemMetrics(SM_CYFRAME);
  LONG cx = mcs->cx == CW_USEDEFAULT ? area.right * 3 / 4 : mcs->cx;
  LONG cy = mcs->cy == CW_USEDEFAULT ? area.bottom * 3 / 4 : mcs->cy;
  // Cascades the default positions: with a client height of 400, a child height of 300 and a step
  // of 25, 5 offsets fit, so the sixth child starts at 0 again.
  LONG fits = std::max<LONG>(1, (area.bottom - cy) / step + 1);
  LONG at = static_cast<LONG>(c.children.size()) % fits * step;
  LONG x = mcs->x == CW_USEDEFAULT ? at : mcs->x;
  LONG y = mcs->y == CW_USEDEFAULT ? at : mcs->y;
  UINT id = c.firstId + static_cast<UINT>(c.children.size());
  // The MDICREATESTRUCTA travels as the creation parameter, so the child's WM_CREATE finds it in
  // lpCreateParams.
  HWND child =
      CreateWindowExA(WS_EX_MDICHILD, mcs->szClass, mcs->szTitle, style, x, y, cx, cy, c.wnd,
                      reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)),
                      static_cast<HINSTANCE>(mcs->hOwner), const_cast<MDICREATESTRUCTA *>(mcs));
  if (!child) return nullptr;
  // Listed only after creation succeeded. Until here DefMDIChildProcA finds the child unlisted and
  // does not activate it on messages sent during creation.
  c.children.push_back(child);
  renumber(c);
  HMENU sys = GetSystemMenu(child, FALSE);
  // The key names match what TranslateMDISysAccel handles; the menu text itself does not make the
  // keys work.
  ModifyMenuA(sys, SC_CLOSE, MF_BYCOMMAND | MF_STRING, SC_CLOSE, "&Close\tCtrl+F4");
  AppendMenuA(sys, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(sys, MF_STRING, SC_NEXTWINDOW, "Nex&t\tCtrl+F6");
  if (visible) {
    ShowWindow(child, maximize ? SW_SHOWMAXIMIZED : SW_SHOWNOACTIVATE);
    if (IsWindow(child)) activate(c, child);
  } else {
    // A child created hidden is named in the Window menu but not made active.
    refreshList(c);
  }
  // The handlers run by showing and activating may have destroyed the child; the caller then gets
  // null.
  return IsWindow(child) ? child : nullptr;
}

LRESULT CALLBACK clientProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Client *c = clientOf(wnd);
  switch (msg) {
    case WM_CREATE: {
      auto cs = reinterpret_cast<const CREATESTRUCTA *>(lParam);
      auto owned = std::make_unique<Client>();
      owned->wnd = wnd;
      owned->frame = GetParent(wnd);
      // Without the structure there is no Window menu, and refreshList does nothing until
      // WM_MDISETMENU supplies one.
      if (auto ccs = static_cast<const CLIENTCREATESTRUCT *>(cs->lpCreateParams)) {
        owned->windowMenu = static_cast<HMENU>(ccs->hWindowMenu);
        owned->firstId = ccs->idFirstChild;
      }
      clients[wnd] = std::move(owned);
      return 0;
    }
    case WM_NCDESTROY:
      // Frees the Client. Functions further up the stack that hold a reference to it find out
      // through alive().
      clients.erase(wnd);
      return DefWindowProcA(wnd, msg, wParam, lParam);
    default:
      break;
  }
  if (!c) return DefWindowProcA(wnd, msg, wParam, lParam);
  switch (msg) {
    case WM_MDICREATE:
      return reinterpret_cast<LRESULT>(
          createChild(*c, reinterpret_cast<const MDICREATESTRUCTA *>(lParam)));
    case WM_MDIDESTROY: {
      HWND child = reinterpret_cast<HWND>(wParam);
      // No bookkeeping here: the child's WM_DESTROY reaches childGone through DefMDIChildProcA.
      if (listed(*c, child)) DestroyWindow(child);
      return 0;
    }
    case WM_MDIACTIVATE: {
      HWND child = reinterpret_cast<HWND>(wParam);
      if (listed(*c, child)) activate(*c, child);
      return 0;
    }
    case WM_MDIGETACTIVE:
      if (lParam) *reinterpret_cast<BOOL *>(lParam) = c->active && IsZoomed(c->active);
      return reinterpret_cast<LRESULT>(c->active);
    case WM_MDIMAXIMIZE: {
      HWND child = reinterpret_cast<HWND>(wParam);
      if (!listed(*c, child)) return 0;
      if (child != c->active) activate(*c, child);
      if (!alive(*c, wnd)) return 0;
      // Goes through a copy, because the handlers ShowWindow runs may add or remove children.
      for (HWND h : std::vector<HWND>(c->children))
        if (h != child && IsZoomed(h)) ShowWindow(h, SW_SHOWNOACTIVATE);
      ShowWindow(child, SW_SHOWMAXIMIZED);
      if (alive(*c, wnd)) updateBar(*c);
      return 0;
    }
    case WM_MDIRESTORE: {
      HWND child = reinterpret_cast<HWND>(wParam);
      if (listed(*c, child)) ShowWindow(child, SW_RESTORE);
      if (alive(*c, wnd)) updateBar(*c);
      return 0;
    }
    case WM_MDINEXT:
      next(*c, reinterpret_cast<HWND>(wParam), lParam != 0);
      return 0;
    case WM_MDITILE:
      tile(*c, static_cast<UINT>(wParam));
      return TRUE;
    case WM_MDICASCADE:
      cascade(*c, static_cast<UINT>(wParam));
      return TRUE;
    case WM_MDIICONARRANGE:
      arrangeIcons(*c);
      return 0;
    case WM_MDISETMENU: {
      HMENU old = GetMenu(c->frame);
      HMENU frameMenu = reinterpret_cast<HMENU>(wParam);
      HMENU windowMenu = reinterpret_cast<HMENU>(lParam);
      // Both handles are tested before anything is changed, so an invalid one leaves the menus as
      // they were. A null handle keeps the current menu.
      if (frameMenu && !IsMenu(frameMenu)) return 0;
      if (windowMenu && !IsMenu(windowMenu)) return 0;
      removeList(*c);
      if (frameMenu && frameMenu != old) {
        // Must come before SetMenu: the old menu would otherwise keep the child's system menu and
        // buttons. updateBar puts them into the new one.
        removeBarItems(*c);
        SetMenu(c->frame, frameMenu);
      }
      if (windowMenu) c->windowMenu = windowMenu;
      refreshList(*c);
      updateBar(*c);
      return reinterpret_cast<LRESULT>(old);
    }
    case WM_MDIREFRESHMENU:
      refreshList(*c);
      updateBar(*c);
      return reinterpret_cast<LRESULT>(GetMenu(c->frame));
    case WM_SIZE: {
      // A maximised child follows the client's size. Its WM_GETMINMAXINFO is answered by
      // childMaxInfo from the client's new rectangle.
      if (c->active && IsZoomed(c->active)) {
        MINMAXINFO mmi{};
        SendMessageA(c->active, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
        SetWindowPos(c->active, nullptr, mmi.ptMaxPosition.x, mmi.ptMaxPosition.y, mmi.ptMaxSize.x,
                     mmi.ptMaxSize.y, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      arrangeIcons(*c);
      return DefWindowProcA(wnd, msg, wParam, lParam);
    }
    case WM_SETFOCUS:
      if (c->active && IsWindow(c->active) && !IsIconic(c->active)) SetFocus(c->active);
      return 0;
    default:
      return DefWindowProcA(wnd, msg, wParam, lParam);
  }
}

}  // namespace

namespace user {

bool registerMdiClientClass(LPCSTR className) {
  // The name may be an atom and not a string pointer, so that is ruled out before the comparison.
  if (!className || IS_INTRESOURCE(className) || !ascii::equalNoCase(className, kClientClass))
    return false;
  WNDCLASSA wc{};
  wc.style = CS_GLOBALCLASS;
  wc.lpfnWndProc = clientProc;
  wc.hCursor = UserStandardCursor(IDC_ARROW);
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
  wc.lpszClassName = kClientClass;
  return RegisterClassA(&wc) != 0;
}

}  // namespace user

namespace {

// The maximised size of a child: its client area fills the MDI client, its
// frame and caption lie outside.
void childMaxInfo(HWND child, MINMAXINFO *mmi) {
  HWND parent = GetParent(child);
  RECT r{};
  GetClientRect(parent, &r);
  // Grows the client's rectangle by the child's frame and caption. For 800 by 600, a frame of 4
  // and a caption of 20 this gives (-4, -24) to (804, 604): position (-4, -24), size 808 by 628.
  AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(child, GWL_STYLE)), FALSE,
                     static_cast<DWORD>(GetWindowLongA(child, GWL_EXSTYLE)));
  mmi->ptMaxPosition = POINT{r.left, r.top};
  mmi->ptMaxSize = POINT{r.right - r.left, r.bottom - r.top};
  // The tracking limit is raised as well, or it could cut the maximised size down to less than the
  // client needs.
  mmi->ptMaxTrackSize.x = std::max(mmi->ptMaxTrackSize.x, mmi->ptMaxSize.x);
  mmi->ptMaxTrackSize.y = std::max(mmi->ptMaxTrackSize.y, mmi->ptMaxSize.y);
}

}  // namespace

LRESULT DefFrameProcA(HWND frame, HWND client, UINT msg, WPARAM wParam, LPARAM lParam) {
  Client *c = client ? clientOf(client) : nullptr;
  if (c) {
    switch (msg) {
      case WM_COMMAND: {
        UINT id = LOWORD(wParam);
        // Ids map to indexes by subtraction: with firstId 100 and 3 children, 101 is the second
        // child. The range covers children beyond the ninth too, though the menu does not name
        // them.
        if (id >= c->firstId && id < c->firstId + c->children.size()) {
          HWND child = c->children[id - c->firstId];
          if (IsIconic(child)) ShowWindow(child, SW_RESTORE);
          activate(*c, child);
          return 0;
        }
        // The maximised child's system menu and buttons in the bar.
        if (id >= SC_SIZE && c->active && IsZoomed(c->active)) {
          SendMessageA(c->active, WM_SYSCOMMAND, id, lParam);
          return 0;
        }
        break;
      }
      case WM_SIZE:
        MoveWindow(client, 0, 0, LOWORD(lParam), HIWORD(lParam), TRUE);
        return 0;
      case WM_SETFOCUS:
        // Focus is handed down in steps: the client's WM_SETFOCUS passes it on to the active child
        // unless that is minimised.
        SetFocus(client);
        return 0;
      case WM_MENUCHAR:
        // Alt+minus: the active child's system menu, from the bar when it
        // is maximised (its first item).
        if (LOWORD(wParam) == '-' && c->active) {
          if (IsZoomed(c->active)) return MAKELRESULT(0, MNC_EXECUTE);
          // Posted, not sent, so the menu loop that asked is closed by the answer before the
          // system menu opens.
          PostMessageA(c->active, WM_SYSCOMMAND, SC_KEYMENU, '-');
          return MAKELRESULT(0, MNC_CLOSE);
        }
        break;
      default:
        break;
    }
  }
  return DefWindowProcA(frame, msg, wParam, lParam);
}

LRESULT DefMDIChildProcA(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  Client *c = clientOfChild(wnd);
  if (!c) return DefWindowProcA(wnd, msg, wParam, lParam);
  // Kept apart from c, which may be gone after a handler has run; alive() needs the handle.
  HWND client = c->wnd;
  switch (msg) {
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command for itself, so they are masked off before
      // comparing.
      switch (wParam & 0xFFF0) {
        case SC_MAXIMIZE:
          // Goes through the client, which also activates the child, restores other maximised ones
          // and updates the frame's bar.
          SendMessageA(client, WM_MDIMAXIMIZE, reinterpret_cast<WPARAM>(wnd), 0);
          return 0;
        case SC_RESTORE:
          SendMessageA(client, WM_MDIRESTORE, reinterpret_cast<WPARAM>(wnd), 0);
          return 0;
        case SC_NEXTWINDOW:
        case SC_PREVWINDOW:
          SendMessageA(client, WM_MDINEXT, reinterpret_cast<WPARAM>(wnd),
                       (wParam & 0xFFF0) == SC_PREVWINDOW);
          return 0;
        case SC_KEYMENU:
          // Alt+minus opens the child's own system menu; the rest is the
          // frame's bar.
          if (lParam == '-' && !IsZoomed(wnd)) return DefWindowProcA(wnd, msg, wParam, ' ');
          return SendMessageA(c->frame, msg, wParam, lParam);
        default:
          return DefWindowProcA(wnd, msg, wParam, lParam);
      }
    case WM_CLOSE:
      SendMessageA(client, WM_MDIDESTROY, reinterpret_cast<WPARAM>(wnd), 0);
      return 0;
    case WM_CHILDACTIVATE:
    case WM_SETFOCUS:
      // The test against the active child ends the recursion: activate() raises and focuses the
      // child, which can bring these same messages back here.
      if (c->active != wnd && listed(*c, wnd)) activate(*c, wnd);
      return msg == WM_SETFOCUS ? DefWindowProcA(wnd, msg, wParam, lParam) : 0;
    case WM_GETMINMAXINFO:
      // The default fills in the limits first; childMaxInfo then replaces the maximised values and
      // only raises the tracking size.
      DefWindowProcA(wnd, msg, wParam, lParam);
      childMaxInfo(wnd, reinterpret_cast<MINMAXINFO *>(lParam));
      return 0;
    case WM_SIZE: {
      LRESULT r = DefWindowProcA(wnd, msg, wParam, lParam);
      if (!alive(*c, client)) return r;
      if (wParam == SIZE_MINIMIZED) {
        arrangeIcons(*c);
        // A minimised active child gives way to the next one.
        if (c->active == wnd) next(*c, wnd, false);
      }
      if (alive(*c, client)) updateBar(*c);
      return r;
    }
    case WM_SETTEXT: {
      LRESULT r = DefWindowProcA(wnd, msg, wParam, lParam);
      if (alive(*c, client)) refreshList(*c);
      return r;
    }
    case WM_MENUCHAR:
      // A character the child's own menu does not answer goes to the bar.
      PostMessageA(c->frame, WM_SYSCOMMAND, SC_KEYMENU, LOWORD(wParam));
      return MAKELRESULT(0, MNC_CLOSE);
    case WM_DESTROY:
      // Before the default handling, while the window can still be asked whether it is maximised.
      childGone(*c, wnd);
      return DefWindowProcA(wnd, msg, wParam, lParam);
    default:
      return DefWindowProcA(wnd, msg, wParam, lParam);
  }
}

BOOL TranslateMDISysAccel(HWND client, LPMSG msg) {
  Client *c = clientOf(client);
  if (!c || !msg || !c->active) return FALSE;
  if (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN) return FALSE;
  // Ctrl must be down and Alt up, so Alt+F4 and Ctrl+Alt combinations are left to the rest of the
  // message loop.
  if (!(GetKeyState(VK_CONTROL) & 0x8000) || (GetKeyState(VK_MENU) & 0x8000)) return FALSE;
  WPARAM command = 0;
  if (msg->wParam == VK_F4)
    command = SC_CLOSE;
  else if (msg->wParam == VK_F6)
    command = (GetKeyState(VK_SHIFT) & 0x8000) ? SC_PREVWINDOW : SC_NEXTWINDOW;
  else
    return FALSE;
  // Sent as a system command, so the child's own procedure can handle or refuse it. TRUE tells the
  // message loop that the key is used up and must not be dispatched again.
  SendMessageA(c->active, WM_SYSCOMMAND, command, 0);
  return TRUE;
}

HWND CreateMDIWindowA(LPCSTR className, LPCSTR windowName, DWORD style, INT x, INT y, INT width,
                      INT height, HWND client, HINSTANCE instance, LPARAM lParam) {
  // Filled by position, so the order must follow the structure's members: owner before the
  // position, style after the size. It can live on the stack because SendMessageA returns after
  // the child has been created.
  MDICREATESTRUCTA mcs{className, windowName, instance, x, y, width, height, style, lParam};
  return reinterpret_cast<HWND>(
      SendMessageA(client, WM_MDICREATE, 0, reinterpret_cast<LPARAM>(&mcs)));
}
