// The menu bar of a top-level window: laid out in one row in the band the
// non-client layout keeps for it, drawn with the menu font, and tracked by
// the mouse and the keyboard. Its popups are tracked by the popup tracker,
// which hands the selection back when the pointer or the arrows move to a
// neighbouring item.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/user/window.h"

namespace {

constexpr LONG kItemPad = 6;                 // either side of an item's text
constexpr WPARAM kMenuClosed = 0xFFFF0000u;  // WM_MENUSELECT when the menu closes

struct BarItem {
  RECT rect{};  // window coordinates
  UINT type = 0, state = 0, id = 0;
  HMENU sub = nullptr;
  HBITMAP bitmap = nullptr;
  std::string text;

  bool enabled() const { return !(state & (MF_GRAYED | MF_DISABLED)); }
  bool isButton() const { return (type & MFT_BITMAP) && bitmap != HBMMENU_SYSTEM; }
};

// What the bar being tracked shows: its selected item, open or not.
thread_local HWND shownWnd = nullptr;
thread_local int shownItem = -1;
thread_local bool shownOpen = false;
struct Session;
thread_local Session *current = nullptr;  // the bar being tracked, for EndMenu

HFONT menuFont() {
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
  return CreateFontIndirectA(&ncm.lfMenuFont);
}

using user::mnemonic;

std::vector<BarItem> layOut(user::Window *w) {
  std::vector<BarItem> out;
  RECT strip = user::ncMenuBarRect(w);
  if (IsRectEmpty(&strip)) return out;
  HMENU menu = w->menu;
  INT count = GetMenuItemCount(menu);
  HDC dc = CreateCompatibleDC(nullptr);
  HFONT font = menuFont();
  HGDIOBJ oldFont = SelectObject(dc, font);
  const LONG buttonWidth = GetSystemMetrics(SM_CXMENUSIZE);
  std::vector<LONG> widths;
  size_t rightFrom = static_cast<size_t>(std::max(count, 0));
  for (INT i = 0; i < count; ++i) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_BITMAP;
    if (!GetMenuItemInfoA(menu, static_cast<UINT>(i), TRUE, &info)) break;
    BarItem it;
    it.type = info.fType;
    it.state = info.fState;
    it.id = info.wID;
    it.sub = info.hSubMenu;
    it.bitmap = info.hbmpItem;
    LONG width = buttonWidth;
    if (!(it.type & MFT_BITMAP)) {
      it.text = user::menuItemText(menu, static_cast<UINT>(i));
      RECT r{0, 0, 0, 0};
      DrawTextA(dc, it.text.c_str(), static_cast<INT>(it.text.size()), &r,
                DT_SINGLELINE | DT_CALCRECT);
      width = r.right - r.left + 2 * kItemPad;
    }
    if ((it.type & MFT_RIGHTJUSTIFY) && rightFrom == static_cast<size_t>(count))
      rightFrom = out.size();
    widths.push_back(width);
    out.push_back(std::move(it));
  }
  SelectObject(dc, oldFont);
  DeleteObject(font);
  DeleteDC(dc);
  // One row: the items from the first right-justified one end at the right.
  LONG tail = 0;
  for (size_t i = rightFrom; i < out.size(); ++i) tail += widths[i];
  LONG x = strip.left;
  for (size_t i = 0; i < out.size(); ++i) {
    if (i == rightFrom) x = std::max(x, strip.right - tail);
    out[i].rect = RECT{x, strip.top, x + widths[i], strip.bottom - 1};
    x += widths[i];
  }
  return out;
}

// The maximised MDI child whose system menu sits in the bar.
user::Window *maximisedChild(user::Window *w) {
  for (user::Window *c : w->children) {
    if ((c->exStyle & WS_EX_MDICHILD) && (c->style & WS_MAXIMIZE)) return c;
    if (user::Window *d = maximisedChild(c)) return d;
  }
  return nullptr;
}

void drawItem(user::Window *w, HDC dc, const BarItem &it, bool selected, bool open, HFONT font) {
  RECT r = it.rect;
  if (it.isButton()) {
    RECT b = r;
    InflateRect(&b, -1, -2);
    user::drawMenuBarButton(dc, b, it.bitmap, selected && open);
    return;
  }
  if (it.type & MFT_BITMAP) {
    // The child's system menu: its small icon.
    const LONG s = GetSystemMetrics(SM_CXSMICON);
    LONG x = r.left + (r.right - r.left - s) / 2, y = r.top + (r.bottom - r.top - s) / 2;
    user::Window *child = maximisedChild(w);
    if (HICON icon = child ? user::ncSmallIcon(child) : nullptr) {
      DrawIconEx(dc, x, y, icon, s, s, 0, nullptr, DI_NORMAL);
    } else {
      RECT box{x + 2, y + 2, x + s - 2, y + s - 2};
      FrameRect(dc, &box, GetSysColorBrush(COLOR_MENUTEXT));
    }
    return;
  }
  if (selected) {
    RECT e = r;
    DrawEdge(dc, &e, open ? BDR_SUNKENOUTER : BDR_RAISEDINNER, BF_RECT);
  }
  HGDIOBJ oldFont = SelectObject(dc, font);
  INT oldMode = SetBkMode(dc, TRANSPARENT);
  COLORREF oldColour =
      SetTextColor(dc, GetSysColor(it.enabled() ? COLOR_MENUTEXT : COLOR_GRAYTEXT));
  RECT text = r;
  if (selected && open) OffsetRect(&text, 1, 1);
  DrawTextA(dc, it.text.c_str(), static_cast<INT>(it.text.size()), &text,
            DT_SINGLELINE | DT_VCENTER | DT_CENTER);
  SetTextColor(dc, oldColour);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
}

void repaint(HWND wnd) {
  user::WindowPtr w = user::mine(wnd);
  if (!w) return;
  RECT strip = user::ncMenuBarRect(w.get());
  if (IsRectEmpty(&strip)) return;
  HDC dc = GetWindowDC(wnd);
  if (!dc) return;
  user::drawMenuBar(w.get(), dc, strip);
  ReleaseDC(wnd, dc);
}

struct Session {
  HWND wnd = nullptr;
  HMENU menu = nullptr;
  std::vector<BarItem> items;
  int sel = -1;
  bool open = false;
  bool selectFirst = false;
  UINT chosen = 0;
  bool done = false;
  bool initSent = false;  // WM_INITMENU
};

bool reload(Session &s) {
  user::WindowPtr w = user::mine(s.wnd);
  if (!w || !user::hasMenuBar(w.get()) || w->menu != s.menu) return false;
  s.items = layOut(w.get());
  return !s.items.empty();
}

RECT screenItem(const Session &s, int i) {
  RECT r = s.items[static_cast<size_t>(i)].rect;
  RECT wr{};
  GetWindowRect(s.wnd, &wr);
  OffsetRect(&r, wr.left, wr.top);
  return r;
}

int itemAt(const Session &s, POINT screen) {
  for (size_t i = 0; i < s.items.size(); ++i) {
    RECT r = screenItem(s, static_cast<int>(i));
    if (PtInRect(&r, screen)) return static_cast<int>(i);
  }
  return -1;
}

void show(Session &s, int item, bool open) {
  const bool changed = s.sel != item;
  s.sel = item;
  s.open = open;
  shownWnd = s.wnd;
  shownItem = item;
  shownOpen = open;
  repaint(s.wnd);
  if (changed && item >= 0) {
    const BarItem &it = s.items[static_cast<size_t>(item)];
    UINT flags = ((it.type | it.state | MF_HILITE) & 0xFFFF) | (it.sub ? MF_POPUP : 0);
    SendMessageA(s.wnd, WM_MENUSELECT, MAKEWPARAM(it.sub ? static_cast<UINT>(item) : it.id, flags),
                 reinterpret_cast<LPARAM>(s.menu));
  }
}

void choose(Session &s, int item) {
  const BarItem &it = s.items[static_cast<size_t>(item)];
  if (!it.sub && it.enabled()) s.chosen = it.id;
  s.done = true;
}

// A press on an item without a popup (a command, a child's button): it
// shows pressed while the pointer stays on it and runs at the release there.
void pressLoop(Session &s, int item) {
  show(s, item, true);
  SetCapture(s.wnd);
  MSG m;
  while (GetCapture() == s.wnd && user::loopMessage(&m)) {
    if (m.message == WM_MOUSEMOVE || m.message == WM_NCMOUSEMOVE) {
      bool over = itemAt(s, m.pt) == item;
      if (over != shownOpen) {
        shownOpen = over;
        repaint(s.wnd);
      }
    } else if (m.message == WM_LBUTTONUP || m.message == WM_NCLBUTTONUP) {
      if (itemAt(s, m.pt) == item) choose(s, item);
      break;
    } else if (m.message == WM_KEYDOWN && m.wParam == VK_ESCAPE) {
      break;
    } else if (!(m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) &&
               !(m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST)) {
      DispatchMessageA(&m);
    }
  }
  if (GetCapture() == s.wnd) ReleaseCapture();
  s.done = true;
}

// An item typed by its mnemonic (or named by the owner's WM_MENUCHAR
// answer): a popup opens at its first item, a command runs.
void typed(Session &s, UINT ch) {
  std::vector<int> matches;
  for (size_t i = 0; i < s.items.size(); ++i)
    if (mnemonic(s.items[i].text) == std::tolower(static_cast<int>(ch & 0xFF)))
      matches.push_back(static_cast<int>(i));
  int item = matches.empty() ? -1 : matches[0];
  if (item < 0) {
    LRESULT answer =
        SendMessageA(s.wnd, WM_MENUCHAR, MAKEWPARAM(ch, 0), reinterpret_cast<LPARAM>(s.menu));
    if (!reload(s)) {
      s.done = true;
      return;
    }
    const int n = LOWORD(answer);
    switch (HIWORD(answer)) {
      case MNC_CLOSE:
        s.done = true;
        return;
      case MNC_EXECUTE:
      case MNC_SELECT:
        if (n < static_cast<int>(s.items.size())) {
          if (HIWORD(answer) == MNC_SELECT) {
            show(s, n, false);
            return;
          }
          item = n;
        }
        break;
      default:
        break;
    }
    if (item < 0) return;
  }
  if (s.items[static_cast<size_t>(item)].sub) {
    s.sel = item;
    s.open = true;
    s.selectFirst = true;
  } else {
    choose(s, item);
  }
}

// A press of the left or right button; a fast second press (a double
// click to the input) is a press too, as the user made it.
bool isPress(UINT msg) {
  return msg == WM_LBUTTONDOWN || msg == WM_NCLBUTTONDOWN || msg == WM_LBUTTONDBLCLK ||
         msg == WM_NCLBUTTONDBLCLK || msg == WM_RBUTTONDOWN || msg == WM_NCRBUTTONDOWN ||
         msg == WM_RBUTTONDBLCLK || msg == WM_NCRBUTTONDBLCLK;
}

// The bar selected with nothing open: arrows move, Down, Up or Enter open,
// letters choose, Escape, Alt or F10 leave.
void keyLoop(Session &s) {
  show(s, s.sel, false);
  SetCapture(s.wnd);
  bool idleSent = false;
  MSG m;
  while (!s.done && !s.open) {
    if (!IsWindow(s.wnd) || GetCapture() != s.wnd) {
      s.done = true;
      break;
    }
    if (!PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
      if (!idleSent) {
        idleSent = true;
        SendMessageA(s.wnd, WM_ENTERIDLE, MSGF_MENU, 0);
        continue;
      }
      if (!user::loopMessage(&m)) {
        s.done = true;
        break;
      }
    } else if (m.message == WM_QUIT) {
      PostQuitMessage(static_cast<INT>(m.wParam));
      s.done = true;
      break;
    }
    idleSent = false;
    const int n = static_cast<int>(s.items.size());
    if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
      switch (m.wParam) {
        case VK_LEFT:
        case VK_RIGHT:
          show(s, (s.sel + (m.wParam == VK_RIGHT ? 1 : n - 1)) % n, false);
          break;
        case VK_DOWN:
        case VK_UP:
        case VK_RETURN:
          if (s.items[static_cast<size_t>(s.sel)].sub) {
            s.open = true;
            s.selectFirst = true;
          } else if (m.wParam == VK_RETURN) {
            choose(s, s.sel);
          }
          break;
        case VK_ESCAPE:
        case VK_MENU:
        case VK_F10:
          s.done = true;
          break;
        default:
          TranslateMessage(&m);
          break;
      }
    } else if (m.message == WM_CHAR || m.message == WM_SYSCHAR) {
      if (m.wParam >= 0x20) typed(s, static_cast<UINT>(m.wParam));
    } else if (isPress(m.message)) {
      int item = itemAt(s, m.pt);
      if (item < 0) {
        s.done = true;  // a press off the bar leaves it and goes no further
      } else if (s.items[static_cast<size_t>(item)].sub) {
        s.sel = item;
        s.open = true;
        s.selectFirst = false;
      } else {
        ReleaseCapture();
        pressLoop(s, item);
      }
    } else if ((m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) ||
               (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) ||
               (m.message >= WM_NCMOUSEMOVE && m.message <= WM_NCMBUTTONDBLCLK)) {
      // The rest of the input is the bar's.
    } else {
      DispatchMessageA(&m);
    }
  }
  if (GetCapture() == s.wnd) ReleaseCapture();
}

void run(Session &s) {
  current = &s;
  if (!s.initSent) SendMessageA(s.wnd, WM_INITMENU, reinterpret_cast<WPARAM>(s.menu), 0);
  if (!reload(s) || s.sel >= static_cast<int>(s.items.size())) return;
  while (!s.done && IsWindow(s.wnd)) {
    const BarItem it = s.items[static_cast<size_t>(s.sel)];  // the items may be read again
    if (s.open && it.sub) {
      show(s, s.sel, true);
      user::BarLink link;
      for (size_t i = 0; i < s.items.size(); ++i) {
        link.items.push_back(screenItem(s, static_cast<int>(i)));
        link.popups.push_back(s.items[i].sub != nullptr && s.items[i].enabled());
      }
      link.index = s.sel;
      link.selectFirst = s.selectFirst;
      link.systemMenu = (it.type & MFT_BITMAP) && it.bitmap == HBMMENU_SYSTEM;
      RECT r = link.items[static_cast<size_t>(s.sel)];
      UINT id =
          it.enabled() ? user::trackBarPopup(it.sub, POINT{r.left, r.bottom}, s.wnd, &link) : 0;
      if (id) {
        s.chosen = id;
        break;
      }
      if (!reload(s)) break;
      if (link.switchTo >= 0 && link.switchTo < static_cast<int>(s.items.size())) {
        s.selectFirst = link.selectFirst;
        if (s.items[static_cast<size_t>(link.switchTo)].sub) {
          s.sel = link.switchTo;
          continue;
        }
        pressLoop(s, link.switchTo);
        break;
      }
      if (link.escaped) {
        s.open = false;
        continue;
      }
      if (!it.enabled() && s.selectFirst) {
        s.open = false;  // a grey popup stays selected on the bar
        continue;
      }
      break;
    }
    if (s.open) {
      pressLoop(s, s.sel);
      break;
    }
    keyLoop(s);
  }
  current = nullptr;
  shownWnd = nullptr;
  shownItem = -1;
  repaint(s.wnd);
  user::forgetKeyDown();
  user::traceMenusClosed();
  if (IsWindow(s.wnd)) {
    SendMessageA(s.wnd, WM_MENUSELECT, kMenuClosed, 0);
    if (s.chosen) PostMessageA(s.wnd, WM_COMMAND, MAKEWPARAM(s.chosen, 0), 0);
  }
}

bool begin(Session &s, HWND wnd) {
  user::WindowPtr w = user::mine(wnd);
  if (!w || !user::hasMenuBar(w.get()) || shownWnd) return false;
  s.wnd = wnd;
  s.menu = w->menu;
  s.items = layOut(w.get());
  return !s.items.empty();
}

// With QY_MENU_TRACE set, the bar's titles and where they are on the
// screen go to standard error whenever they change (see menutrack.cpp).
void traceBar(user::Window *w, const std::vector<BarItem> &items) {
  static const bool on = std::getenv("QY_MENU_TRACE") != nullptr;
  if (!on) return;
  static thread_local std::string last;
  RECT window{};
  GetWindowRect(w->handle, &window);
  std::string lines;
  char line[512];
  for (size_t i = 0; i < items.size(); ++i) {
    const RECT &r = items[i].rect;
    std::snprintf(line, sizeof line, "qyvu-menu: bar %zu %d %d %d %d %s\n", i,
                  window.left + r.left, window.top + r.top, r.right - r.left, r.bottom - r.top,
                  items[i].text.c_str());
    lines += line;
  }
  if (lines == last) return;
  last = lines;
  std::fputs(lines.c_str(), stderr);
  std::fflush(stderr);
}

}  // namespace

namespace user {

void drawMenuBar(Window *w, HDC dc, const RECT &strip) {
  FillRect(dc, &strip, GetSysColorBrush(COLOR_MENU));
  std::vector<BarItem> items = layOut(w);
  traceBar(w, items);
  HFONT font = menuFont();
  for (size_t i = 0; i < items.size(); ++i) {
    const bool selected = shownWnd == w->handle && shownItem == static_cast<int>(i);
    drawItem(w, dc, items[i], selected, selected && shownOpen, font);
  }
  DeleteObject(font);
}

void endMenuBar() {
  if (current) current->done = true;
}

void trackMenuBarMouse(HWND wnd, POINT screen) {
  Session s;
  if (!begin(s, wnd)) return;
  int item = itemAt(s, screen);
  if (item < 0) return;
  s.sel = item;
  s.open = true;
  run(s);
}

void trackMenuBarKey(HWND wnd, UINT ch) {
  Session s;
  if (!begin(s, wnd)) return;
  s.sel = 0;
  if (ch) {
    SendMessageA(wnd, WM_INITMENU, reinterpret_cast<WPARAM>(s.menu), 0);
    s.initSent = true;
    if (!reload(s)) return;
    s.sel = -1;
    typed(s, ch);
    if (!s.done && s.sel < 0) return;  // no item answers the letter
  }
  run(s);
}

}  // namespace user
