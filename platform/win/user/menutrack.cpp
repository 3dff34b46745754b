// Menu tracking: each open level of a popup menu is a window of its own, and
// a modal loop takes the thread's input while the menu is open. The loop
// keeps the mouse captured by the first level, so every press reaches it:
// one outside the levels cancels and goes no further.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/error.h"
#include "platform/win/user/window.h"

namespace {

constexpr char kPopupClass[] = "#32768";
constexpr UINT_PTR kOpenTimer = 1;  // a sub-menu under the pointer opens when it fires
constexpr UINT kOpenDelay = 400;    // milliseconds, the system's default hover delay
constexpr int kFrame = 3;           // the popup's border: a raised edge and a pixel inside
constexpr int kSeparatorHeight = 8;
constexpr int kItemPadding = 2;  // above and below a text item's font height
constexpr int kLabelGap = 4;     // between the check column and the label
constexpr int kAccelGap = 12;    // between the label and the accelerator text
constexpr UINT kDisabled = MF_GRAYED | MF_DISABLED;
constexpr WPARAM kMenuClosed = 0xFFFF0000u;  // WM_MENUSELECT when the menu closes

// One item as the level shows it.
struct Entry {
  UINT type = 0, state = 0, id = 0;
  HMENU sub = nullptr;
  std::string text;
  ULONG_PTR data = 0;
  RECT rect{};  // client coordinates of the level's window

  bool separator() const { return (type & MFT_SEPARATOR) != 0; }
  bool ownerDrawn() const { return (type & MFT_OWNERDRAW) != 0; }
  bool enabled() const { return !(state & kDisabled); }
};

struct Level {
  HMENU menu = nullptr;
  HWND wnd = nullptr;
  std::vector<Entry> items;
  int selected = -1;
};

struct Tracker {
  HWND owner = nullptr;
  UINT flags = 0;
  bool systemMenu = false;
  HFONT font = nullptr;
  std::vector<std::unique_ptr<Level>> levels;  // the first one holds the capture
  bool done = false;
  UINT chosen = 0;
  user::BarLink *bar = nullptr;  // a popup of the menu bar
  UINT firstIndex = 0;           // WM_INITMENUPOPUP's index of the first level

  bool notify() const { return !(flags & TPM_NONOTIFY); }
  UINT popupFlags() const { return MF_POPUP | (systemMenu ? MF_SYSMENU : 0); }
};

thread_local Tracker *tracking = nullptr;
thread_local HMENU measuring = nullptr;

using user::mnemonic;

std::vector<Entry> readItems(HMENU menu) {
  std::vector<Entry> out;
  INT count = GetMenuItemCount(menu);
  for (INT i = 0; i < count; ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA;
    if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info)) break;
    Entry e;
    e.type = info.fType;
    e.state = info.fState;
    e.id = info.wID;
    e.sub = info.hSubMenu;
    e.data = info.dwItemData;
    if (!e.ownerDrawn()) e.text = user::menuItemText(menu, static_cast<UINT>(i));
    out.push_back(std::move(e));
  }
  return out;
}

// The label and the accelerator text after a tab.
void splitText(const std::string &text, std::string &label, std::string &accel) {
  size_t tab = text.find('\t');
  label = text.substr(0, tab);
  accel = tab == std::string::npos ? std::string() : text.substr(tab + 1);
}

LONG textWidth(HDC dc, const std::string &s) {
  if (s.empty()) return 0;
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, s.c_str(), static_cast<INT>(s.size()), &r, DT_SINGLELINE | DT_CALCRECT);
  return r.right - r.left;
}

// The size of every item (kept with the item once found: owner-drawn items
// are measured once) and the level's window size.
SIZE layOut(Tracker &t, Level &l) {
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ oldFont = SelectObject(dc, t.font);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  const int check = GetSystemMetrics(SM_CXMENUCHECK);
  const LONG textHeight = std::max<LONG>(tm.tmHeight + 2 * kItemPadding, check);
  LONG width = 0, y = kFrame;
  for (size_t i = 0; i < l.items.size(); ++i) {
    Entry &e = l.items[i];
    SIZE size{};
    if (!user::itemSize(l.menu, static_cast<UINT>(i), &size)) {
      if (e.separator()) {
        size = SIZE{0, kSeparatorHeight};
      } else if (e.ownerDrawn()) {
        MEASUREITEMSTRUCT mis{ODT_MENU, 0, e.id, 0, static_cast<UINT>(textHeight), e.data};
        measuring = l.menu;
        user::send(t.owner, WM_MEASUREITEM, 0, reinterpret_cast<LPARAM>(&mis));
        measuring = nullptr;
        // As the system does, room for a check mark is added to the width.
        size = SIZE{static_cast<LONG>(std::min<UINT>(mis.itemWidth, user::kCoordLimit)) + check - 1,
                    static_cast<LONG>(std::min<UINT>(mis.itemHeight, user::kCoordLimit))};
      } else {
        std::string label, accel;
        splitText(e.text, label, accel);
        LONG w = check + kLabelGap + textWidth(dc, label) + check;
        if (!accel.empty()) w += kAccelGap + textWidth(dc, accel);
        size = SIZE{w, textHeight};
      }
      user::setItemSize(l.menu, static_cast<UINT>(i), size);
    }
    // Held in range however many tall items an owner measures.
    e.rect = RECT{kFrame, y, 0, user::clampCoord(y + size.cy)};
    y = e.rect.bottom;
    width = std::max(width, size.cx);
  }
  for (Entry &e : l.items) e.rect.right = kFrame + width;
  SelectObject(dc, oldFont);
  DeleteDC(dc);
  return SIZE{width + 2 * kFrame, y + kFrame};
}

RECT workArea() {
  RECT work{};
  SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// The first level at the point as the alignment flags ask, flipped left or
// up where it would cross the work area's right or bottom edge.
POINT placeFirst(POINT at, SIZE size, UINT flags) {
  RECT work = workArea();
  LONG x = at.x, y = at.y;
  if (flags & TPM_CENTERALIGN)
    x -= size.cx / 2;
  else if (flags & TPM_RIGHTALIGN)
    x -= size.cx;
  if (flags & TPM_VCENTERALIGN)
    y -= size.cy / 2;
  else if (flags & TPM_BOTTOMALIGN)
    y -= size.cy;
  if (x + size.cx > work.right)
    x = (flags & (TPM_CENTERALIGN | TPM_RIGHTALIGN)) ? work.right - size.cx : at.x - size.cx;
  if (y + size.cy > work.bottom)
    y = (flags & (TPM_VCENTERALIGN | TPM_BOTTOMALIGN)) ? work.bottom - size.cy : at.y - size.cy;
  x = std::max(x, work.left);
  y = std::max(y, work.top);
  return POINT{x, y};
}

// A sub-menu beside its parent level, level with the item that opens it;
// on the left of the parent, or ending level with the item, near the edges.
POINT placeSub(const RECT &parent, const RECT &item, SIZE size) {
  RECT work = workArea();
  LONG x = parent.right, y = item.top - kFrame;
  if (x + size.cx > work.right) x = parent.left - size.cx;
  if (y + size.cy > work.bottom) y = item.bottom + kFrame - size.cy;
  x = std::max(x, work.left);
  y = std::max(std::min(y, work.bottom - size.cy), work.top);
  return POINT{x, y};
}

Level *levelOf(HWND wnd) {
  if (!tracking) return nullptr;
  for (auto &l : tracking->levels)
    if (l->wnd == wnd) return l.get();
  return nullptr;
}

RECT screenRectOf(HWND wnd) {
  RECT r{};
  GetWindowRect(wnd, &r);
  return r;
}

UINT drawState(const Entry &e, bool selected) {
  UINT s = selected ? ODS_SELECTED : 0;
  if (e.state & MF_GRAYED) s |= ODS_GRAYED;
  if (e.state & MF_DISABLED) s |= ODS_DISABLED;
  if (e.state & MF_CHECKED) s |= ODS_CHECKED;
  if (e.state & MF_DEFAULT) s |= ODS_DEFAULT;
  return s;
}

void fillColumn(HDC dc, LONG x, LONG top, LONG bottom, HBRUSH brush) {
  RECT r{x, top, x + 1, bottom};
  FillRect(dc, &r, brush);
}

// A tick in the check column, or a dot for a radio item.
void drawCheck(HDC dc, const RECT &column, bool radio, HBRUSH brush) {
  LONG cx = (column.left + column.right) / 2, cy = (column.top + column.bottom) / 2;
  if (radio) {
    RECT dot{cx - 2, cy - 2, cx + 3, cy + 3};
    FillRect(dc, &dot, brush);
    return;
  }
  constexpr int kRise[] = {2, 3, 4, 3, 2, 1, 0};  // top of each column from the mark's top
  for (int i = 0; i < 7; ++i)
    fillColumn(dc, cx - 3 + i, cy - 3 + kRise[i], cy - 3 + kRise[i] + 3, brush);
}

// The arrow of an entry that opens a sub-menu.
void drawArrow(HDC dc, const RECT &column, HBRUSH brush) {
  LONG cx = (column.left + column.right) / 2 - 2, cy = (column.top + column.bottom) / 2;
  for (int i = 0; i < 4; ++i) fillColumn(dc, cx + i, cy - 3 + i, cy + 4 - i, brush);
}

void drawLevel(Tracker &t, Level &l, HDC dc) {
  RECT client{};
  GetClientRect(l.wnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_MENU));
  DrawEdge(dc, &client, EDGE_RAISED, BF_RECT);
  const int check = GetSystemMetrics(SM_CXMENUCHECK);
  for (size_t i = 0; i < l.items.size(); ++i) {
    const Entry &e = l.items[i];
    const bool selected = static_cast<int>(i) == l.selected;
    if (e.ownerDrawn()) {
      DRAWITEMSTRUCT dis{ODT_MENU,
                         0,
                         e.id,
                         ODA_DRAWENTIRE,
                         drawState(e, selected),
                         reinterpret_cast<HWND>(l.menu),
                         dc,
                         e.rect,
                         e.data};
      INT saved = SaveDC(dc);
      user::send(t.owner, WM_DRAWITEM, 0, reinterpret_cast<LPARAM>(&dis));
      RestoreDC(dc, saved);
      continue;
    }
    if (e.separator()) {
      RECT line = e.rect;
      line.top += (line.bottom - line.top) / 2;
      DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
      continue;
    }
    if (selected) FillRect(dc, &e.rect, GetSysColorBrush(COLOR_HIGHLIGHT));
    INT colour = !e.enabled() ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_MENUTEXT;
    HBRUSH ink = GetSysColorBrush(colour);
    RECT left{e.rect.left, e.rect.top, e.rect.left + check, e.rect.bottom};
    RECT right{e.rect.right - check, e.rect.top, e.rect.right, e.rect.bottom};
    if (e.state & MF_CHECKED) drawCheck(dc, left, (e.type & MFT_RADIOCHECK) != 0, ink);
    if (e.sub) drawArrow(dc, right, ink);
    std::string label, accel;
    splitText(e.text, label, accel);
    HGDIOBJ oldFont = SelectObject(dc, t.font);
    INT oldMode = SetBkMode(dc, TRANSPARENT);
    COLORREF oldColour = SetTextColor(dc, GetSysColor(colour));
    RECT text{left.right + kLabelGap, e.rect.top, right.left, e.rect.bottom};
    DrawTextA(dc, label.c_str(), static_cast<INT>(label.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT);
    if (!accel.empty())
      DrawTextA(dc, accel.c_str(), static_cast<INT>(accel.size()), &text,
                DT_SINGLELINE | DT_VCENTER | DT_RIGHT);
    SetTextColor(dc, oldColour);
    SetBkMode(dc, oldMode);
    SelectObject(dc, oldFont);
  }
}

LRESULT CALLBACK popupProc(HWND wnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_ERASEBKGND:
      return 1;  // painted whole in WM_PAINT
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(wnd, &ps);
      if (Level *l = levelOf(wnd); l && dc) drawLevel(*tracking, *l, dc);
      EndPaint(wnd, &ps);
      return 0;
    }
    default:
      return DefWindowProcA(wnd, msg, wParam, lParam);
  }
}

bool registerPopupClass() {
  static bool done = false;
  if (done) return true;
  WNDCLASSA wc{};
  wc.style = CS_SAVEBITS;
  wc.lpfnWndProc = popupProc;
  wc.hCursor = UserStandardCursor(IDC_ARROW);
  wc.lpszClassName = kPopupClass;
  done = RegisterClassA(&wc) != 0;
  return done;
}

void sendMenuSelect(Tracker &t, const Level &l) {
  if (!t.notify() || l.selected < 0) return;
  const Entry &e = l.items[static_cast<size_t>(l.selected)];
  UINT flags = (e.type | e.state | MF_HILITE) & 0xFFFF;
  if (e.sub) flags |= MF_POPUP;
  if (t.systemMenu) flags |= MF_SYSMENU;
  UINT item = e.sub ? static_cast<UINT>(l.selected) : e.id;
  user::send(t.owner, WM_MENUSELECT, MAKEWPARAM(item, flags), reinterpret_cast<LPARAM>(l.menu));
}

// Closes the levels from this one on, the deepest first.
void closeFrom(Tracker &t, size_t from) {
  while (t.levels.size() > from) {
    HWND wnd = t.levels.back()->wnd;
    t.levels.pop_back();
    if (wnd) DestroyWindow(wnd);
  }
}

// Opens a level: the owner prepares it, its items are sized, and its window
// shows at the place asked. False when it cannot or the menu has ended.
// With QY_MENU_TRACE set, each level shown is written to standard error:
// where it is and how many items it has, then where its items are on the
// screen, their ids, states and texts, so that a driver from outside can
// click them (owner-drawn items have no text here).
void traceLevel(const Tracker &t, const Level &l) {
  static const bool on = std::getenv("QY_MENU_TRACE") != nullptr;
  if (!on) return;
  RECT w = screenRectOf(l.wnd);
  std::fprintf(stderr, "qyvu-menu: level %zu %d %d %d %d %zu\n", t.levels.size() - 1, w.left, w.top,
               w.right - w.left, w.bottom - w.top, l.items.size());
  for (size_t i = 0; i < l.items.size(); ++i) {
    const Entry &e = l.items[i];
    std::string flags;
    if (e.separator()) flags += 's';
    if (e.sub) flags += 'p';
    if (!e.enabled()) flags += 'g';
    if (e.state & MF_CHECKED) flags += 'c';
    if (e.ownerDrawn()) flags += 'o';
    if (flags.empty()) flags = '-';
    std::fprintf(stderr, "qyvu-menu: item %zu %zu %u %s %d %d %d %d %s\n", t.levels.size() - 1, i,
                 e.sub ? 0u : e.id, flags.c_str(), w.left + e.rect.left, w.top + e.rect.top,
                 e.rect.right - e.rect.left, e.rect.bottom - e.rect.top, e.text.c_str());
  }
  std::fflush(stderr);
}

bool openLevel(Tracker &t, HMENU menu, UINT index, const POINT *first, const RECT *parent,
               const RECT *item) {
  if (t.notify())
    user::send(t.owner, WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(menu),
               MAKELPARAM(index, t.systemMenu ? 1 : 0));
  if (t.done || !IsMenu(menu) || !IsWindow(t.owner)) return false;
  auto l = std::make_unique<Level>();
  l->menu = menu;
  l->items = readItems(menu);
  if (l->items.empty()) return false;
  SIZE size = layOut(t, *l);
  if (t.done || !IsWindow(t.owner)) return false;
  POINT at = first ? placeFirst(*first, size, t.flags) : placeSub(*parent, *item, size);
  l->wnd =
      CreateWindowExA(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE, kPopupClass, "",
                      WS_POPUP, at.x, at.y, size.cx, size.cy, t.owner, nullptr, nullptr, nullptr);
  if (!l->wnd) return false;
  HWND wnd = l->wnd;
  t.levels.push_back(std::move(l));
  SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  traceLevel(t, *t.levels.back());
  return true;
}

void select(Tracker &t, size_t level, int item) {
  Level &l = *t.levels[level];
  if (l.selected == item) return;
  closeFrom(t, level + 1);
  KillTimer(l.wnd, kOpenTimer);
  l.selected = item;
  InvalidateRect(l.wnd, nullptr, FALSE);
  if (item < 0) return;
  const Entry &e = l.items[static_cast<size_t>(item)];
  if (e.sub && e.enabled()) SetTimer(l.wnd, kOpenTimer, kOpenDelay, nullptr);
  sendMenuSelect(t, l);
}

// Opens the sub-menu of a level's selected entry (at once: a key, a click
// or the hover delay run out); with selectFirst its first item is selected.
bool openSelected(Tracker &t, size_t level, bool selectFirst) {
  Level &l = *t.levels[level];
  KillTimer(l.wnd, kOpenTimer);
  if (l.selected < 0) return false;
  const Entry e = l.items[static_cast<size_t>(l.selected)];
  if (!e.sub || !e.enabled()) return false;
  if (t.levels.size() <= level + 1 || t.levels[level + 1]->menu != e.sub) {
    closeFrom(t, level + 1);
    RECT parent = screenRectOf(l.wnd);
    RECT item = e.rect;
    MapWindowPoints(l.wnd, nullptr, reinterpret_cast<POINT *>(&item), 2);
    if (!openLevel(t, e.sub, static_cast<UINT>(l.selected), nullptr, &parent, &item)) return false;
  }
  if (selectFirst) {
    Level &sub = *t.levels[level + 1];
    for (size_t i = 0; i < sub.items.size(); ++i)
      if (!sub.items[i].separator()) {
        select(t, level + 1, static_cast<int>(i));
        break;
      }
  }
  return true;
}

void choose(Tracker &t, UINT id) {
  t.chosen = id;
  t.done = true;
}

void cancel(Tracker &t) {
  t.chosen = 0;
  t.done = true;
}

// Runs a level's selected item: a sub-menu opens with its first item
// selected; an enabled command ends the menu.
void execute(Tracker &t, size_t level) {
  Level &l = *t.levels[level];
  if (l.selected < 0) return;
  const Entry &e = l.items[static_cast<size_t>(l.selected)];
  if (e.sub)
    openSelected(t, level, true);
  else if (!e.separator() && e.enabled())
    choose(t, e.id);
}

// The level and item under a screen point, the deepest level first; item
// -1 on a level's border or off every level (level -1).
void hitTest(const Tracker &t, POINT p, int &level, int &item) {
  level = item = -1;
  for (size_t i = t.levels.size(); i-- > 0;) {
    const Level &l = *t.levels[i];
    RECT r = screenRectOf(l.wnd);
    if (!PtInRect(&r, p)) continue;
    level = static_cast<int>(i);
    POINT c = p;
    ScreenToClient(l.wnd, &c);
    for (size_t k = 0; k < l.items.size(); ++k)
      if (PtInRect(&l.items[k].rect, c)) {
        item = static_cast<int>(k);
        break;
      }
    return;
  }
}

bool isButtonDown(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_LBUTTONDBLCLK || msg == WM_RBUTTONDOWN ||
         msg == WM_RBUTTONDBLCLK || msg == WM_MBUTTONDOWN || msg == WM_MBUTTONDBLCLK;
}

// The bar item under a screen point; -1 for none or no bar.
int barHit(const Tracker &t, POINT p) {
  if (!t.bar) return -1;
  for (size_t i = 0; i < t.bar->items.size(); ++i)
    if (PtInRect(&t.bar->items[i], p)) return static_cast<int>(i);
  return -1;
}

void switchTo(Tracker &t, int item, bool byKey) {
  t.bar->switchTo = item;
  t.bar->selectFirst = byKey;
  cancel(t);
}

// The arrows move to the bar's next popup either way, round.
void switchBar(Tracker &t, int direction) {
  const int n = static_cast<int>(t.bar->items.size());
  for (int k = 1; k < n; ++k) {
    int at = ((t.bar->index + direction * k) % n + n) % n;
    if (t.bar->popups[static_cast<size_t>(at)]) {
      switchTo(t, at, true);
      return;
    }
  }
}

void onMouse(Tracker &t, const MSG &m) {
  int level, item;
  hitTest(t, m.pt, level, item);
  const int onBar = level < 0 ? barHit(t, m.pt) : -1;
  if (onBar >= 0 && onBar != t.bar->index &&
      (isButtonDown(m.message) ||
       (m.message == WM_MOUSEMOVE && t.bar->popups[static_cast<size_t>(onBar)]))) {
    switchTo(t, onBar, false);
    return;
  }
  if (m.message == WM_MOUSEMOVE) {
    if (level < 0) {
      // Off the menu: the deepest level loses its selection; the entries
      // that opened it keep theirs.
      select(t, t.levels.size() - 1, -1);
    } else if (item >= 0) {
      const Entry &e = t.levels[static_cast<size_t>(level)]->items[static_cast<size_t>(item)];
      select(t, static_cast<size_t>(level), e.separator() ? -1 : item);
    }
    return;
  }
  const bool right =
      m.message == WM_RBUTTONDOWN || m.message == WM_RBUTTONDBLCLK || m.message == WM_RBUTTONUP;
  const bool middle =
      m.message == WM_MBUTTONDOWN || m.message == WM_MBUTTONDBLCLK || m.message == WM_MBUTTONUP;
  const bool chooses = !middle && (!right || (t.flags & TPM_RIGHTBUTTON));
  if (isButtonDown(m.message)) {
    if (level < 0) {
      cancel(t);  // consumed: the press reaches no window
      return;
    }
    if (!chooses || item < 0) return;
    size_t lv = static_cast<size_t>(level);
    if (t.levels[lv]->items[static_cast<size_t>(item)].separator()) return;
    select(t, lv, item);
    if (!t.done) openSelected(t, lv, false);
    return;
  }
  if (m.message == WM_LBUTTONUP || m.message == WM_RBUTTONUP) {
    if (!chooses || level < 0 || item < 0) return;
    size_t lv = static_cast<size_t>(level);
    const Entry &e = t.levels[lv]->items[static_cast<size_t>(item)];
    if (e.sub || e.separator() || !e.enabled()) return;
    choose(t, e.id);
  }
}

// The next item of the deepest level up or down, past separators, round.
void step(Tracker &t, int direction) {
  size_t lv = t.levels.size() - 1;
  Level &l = *t.levels[lv];
  const int n = static_cast<int>(l.items.size());
  int at = l.selected;
  for (int k = 0; k < n; ++k) {
    at = at < 0 ? (direction > 0 ? 0 : n - 1) : (at + direction + n) % n;
    if (!l.items[static_cast<size_t>(at)].separator()) {
      select(t, lv, at);
      return;
    }
  }
}

// Keys the menu answers; false for the rest, which become characters.
bool onKey(Tracker &t, const MSG &m) {
  size_t deepest = t.levels.size() - 1;
  switch (m.wParam) {
    case VK_DOWN:
      step(t, 1);
      return true;
    case VK_UP:
      step(t, -1);
      return true;
    case VK_RIGHT:
      if (!openSelected(t, deepest, true) && t.bar) switchBar(t, 1);
      return true;
    case VK_LEFT:
      if (deepest > 0)
        closeFrom(t, deepest);
      else if (t.bar)
        switchBar(t, -1);
      return true;
    case VK_RETURN:
      execute(t, deepest);
      return true;
    case VK_ESCAPE:
      if (deepest > 0) {
        closeFrom(t, deepest);
      } else {
        if (t.bar) t.bar->escaped = true;
        cancel(t);
      }
      return true;
    case VK_MENU:
    case VK_F10:
      cancel(t);
      return true;
    default:
      return false;
  }
}

// A typed character: the items whose mnemonic it is, else the owner's answer.
void onChar(Tracker &t, const MSG &m) {
  const auto ch = static_cast<UINT>(m.wParam);
  if (ch < 0x20) return;
  size_t deepest = t.levels.size() - 1;
  Level &l = *t.levels[deepest];
  std::vector<int> matches;
  for (size_t i = 0; i < l.items.size(); ++i)
    if (!l.items[i].separator() && !l.items[i].text.empty() &&
        mnemonic(l.items[i].text) == std::tolower(static_cast<int>(ch & 0xFF)))
      matches.push_back(static_cast<int>(i));
  if (matches.size() == 1) {
    select(t, deepest, matches[0]);
    if (!t.done) execute(t, deepest);
    return;
  }
  if (matches.size() > 1) {
    // Several: the selection moves to the next of them.
    auto next = std::upper_bound(matches.begin(), matches.end(), l.selected);
    select(t, deepest, next == matches.end() ? matches[0] : *next);
    return;
  }
  LRESULT answer = user::send(t.owner, WM_MENUCHAR, MAKEWPARAM(ch, t.popupFlags()),
                              reinterpret_cast<LPARAM>(l.menu));
  if (t.done || t.levels.size() != deepest + 1) return;
  const int item = LOWORD(answer);
  const bool valid =
      item < static_cast<int>(l.items.size()) && !l.items[static_cast<size_t>(item)].separator();
  switch (HIWORD(answer)) {
    case MNC_CLOSE:
      cancel(t);
      break;
    case MNC_EXECUTE:
      if (valid) {
        select(t, deepest, item);
        if (!t.done) execute(t, deepest);
      }
      break;
    case MNC_SELECT:
      if (valid) select(t, deepest, item);
      break;
    default:
      break;
  }
}

bool isMouse(UINT msg) {
  return (msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) ||
         (msg >= WM_NCMOUSEMOVE && msg <= WM_NCMBUTTONDBLCLK);
}

void run(Tracker &t) {
  bool idleSent = false;
  MSG m;
  while (!t.done) {
    if (!IsWindow(t.owner) || GetCapture() != t.levels[0]->wnd) {
      cancel(t);
      break;
    }
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!idleSent) {
        // Once each time the input runs out (scripts drive the menu here).
        idleSent = true;
        user::send(t.owner, WM_ENTERIDLE, MSGF_MENU,
                   reinterpret_cast<LPARAM>(t.levels.back()->wnd));
        continue;
      }
      if (!user::loopMessage(&m)) {
        cancel(t);
        break;
      }
    } else if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<INT>(m.wParam));
      cancel(t);
      break;
    }
    idleSent = false;
    if (isMouse(m.message)) {
      if (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)
        m.message += WM_MOUSEMOVE - WM_NCMOUSEMOVE;
      onMouse(t, m);
    } else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      if (!onKey(t, m)) TranslateMessage(&m);
    } else if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
      onChar(t, m);
    } else if (m.message == WM_KEYUP || m.message == WM_SYSKEYUP) {
    } else if (m.message == WM_TIMER && m.wParam == kOpenTimer && levelOf(m.hwnd)) {
      for (size_t i = 0; i < t.levels.size(); ++i)
        if (t.levels[i]->wnd == m.hwnd) {
          openSelected(t, i, false);
          break;
        }
    } else {
      DispatchMessageA(&m);
    }
  }
}

UINT track(Tracker &t, HMENU menu, POINT at);

}  // namespace

namespace user {

int mnemonic(const std::string &text) {
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != '&') continue;
    if (text[i + 1] == '&') {
      ++i;
      continue;
    }
    return std::tolower(static_cast<unsigned char>(text[i + 1]));
  }
  return 0;
}

std::string menuItemText(HMENU menu, UINT position) {
  INT n = GetMenuStringA(menu, position, nullptr, 0, MF_BYPOSITION);
  if (n <= 0) return std::string();
  std::string text(static_cast<size_t>(n) + 1, '\0');
  GetMenuStringA(menu, position, text.data(), n + 1, MF_BYPOSITION);
  text.resize(static_cast<size_t>(n));
  return text;
}

UINT trackMenu(HMENU menu, UINT flags, POINT at, HWND owner, bool systemMenu) {
  if (!IsMenu(menu)) return 0;
  if (!mine(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return 0;
  }
  Tracker t;
  t.owner = owner;
  t.flags = flags;
  t.systemMenu = systemMenu;
  return track(t, menu, at);
}

void traceMenusClosed() {
  static const bool on = std::getenv("QY_MENU_TRACE") != nullptr;
  if (!on) return;
  std::fputs("qyvu-menu: closed\n", stderr);
  std::fflush(stderr);
}

UINT trackBarPopup(HMENU menu, POINT at, HWND owner, BarLink *bar) {
  if (!IsMenu(menu) || !mine(owner)) return 0;
  Tracker t;
  t.owner = owner;
  t.bar = bar;
  t.firstIndex = static_cast<UINT>(bar->index);
  t.systemMenu = bar->systemMenu;
  return track(t, menu, at);
}

}  // namespace user

namespace {

UINT track(Tracker &t, HMENU menu, POINT at) {
  if (tracking || !registerPopupClass()) return 0;
  const HWND owner = t.owner;
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  t.font = CreateFontIndirectA(&ncm.lfMenuFont);
  tracking = &t;
  if (openLevel(t, menu, t.firstIndex, &at, nullptr, nullptr)) {
    SetCapture(t.levels[0]->wnd);
    if (t.bar && t.bar->selectFirst) step(t, 1);
    run(t);
  }
  closeFrom(t, 0);
  tracking = nullptr;
  user::forgetKeyDown();
  // The bar says so once when it closes.
  if (t.notify() && !t.bar && IsWindow(owner)) user::send(owner, WM_MENUSELECT, kMenuClosed, 0);
  if (!t.bar) user::traceMenusClosed();  // the bar says so when it closes
  DeleteObject(t.font);
  return t.chosen;
}

}  // namespace

BOOL TrackPopupMenuEx(HMENU menu, UINT flags, INT x, INT y, HWND owner, LPTPMPARAMS) {
  UINT id = user::trackMenu(menu, flags, POINT{x, y}, owner, false);
  if (flags & TPM_RETURNCMD) return static_cast<BOOL>(id);
  if (!id) return FALSE;
  PostMessageA(owner, WM_COMMAND, MAKEWPARAM(id, 0), 0);
  return TRUE;
}

BOOL TrackPopupMenu(HMENU menu, UINT flags, INT x, INT y, INT, HWND owner, const RECT *) {
  return TrackPopupMenuEx(menu, flags, x, y, owner, nullptr);
}

BOOL EndMenu(void) {
  if (tracking) cancel(*tracking);
  user::endMenuBar();
  return TRUE;
}

BOOL GetMenuItemRect(HWND, HMENU menu, UINT item, LPRECT rect) {
  if (!tracking || !rect) return FALSE;
  for (auto &l : tracking->levels)
    if (l->menu == menu && item < l->items.size()) {
      *rect = l->items[item].rect;
      MapWindowPoints(l->wnd, nullptr, reinterpret_cast<POINT *>(rect), 2);
      return TRUE;
    }
  return FALSE;
}

HMENU UserMenuBeingMeasured(void) { return measuring; }
