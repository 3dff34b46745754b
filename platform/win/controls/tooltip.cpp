// The tooltip: a top-level popup that shows a tool's text after the mouse
// rests on the tool for the initial delay (the double-click time, 500 ms by
// default), hides on a press or when the mouse leaves the tool, and pops by
// itself after the automatic delay. It learns of the mouse from
// TTM_RELAYEVENT, or by subclassing the tool's window (TTF_SUBCLASS).
#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "platform/win/controls/control.h"
#include "platform/win/display/metrics.h"
#include "platform/win/kernel/resource.h"

namespace controls {
namespace {

constexpr UINT_PTR kShowTimer = 1;   // initial delay running
constexpr UINT_PTR kPopTimer = 2;    // automatic hiding
constexpr UINT_PTR kCheckTimer = 3;  // while shown: is the mouse still on the tool?
constexpr UINT kCheckEvery = 100;    // ms
constexpr int kPadding = 2;          // pixels between the frame and the text
constexpr LPCSTR kRelayProp = "Qy.TooltipRelay";
constexpr LPCSTR kOldProcProp = "Qy.TooltipOldProc";

// One registered area or window. The pair of hwnd and id identifies it, and hwnd also receives its
// WM_NOTIFY messages.
struct Tool {
  UINT flags = 0;
  HWND hwnd = nullptr;
  // With TTF_IDISHWND this is itself a window handle, and that window as a whole is the tool.
  UINT_PTR id = 0;
  RECT rect{};
  bool callback = false;  // text asked with TTN_GETDISPINFO
  std::string text;
  LPARAM lParam = 0;
};

// The state of one tooltip window, which serves many tools but shows one tip at a time.
struct Tooltip {
  std::vector<Tool> tools;
  // An index into tools, or -1. It has to be corrected when a tool before it is erased, and
  // changed after hide(), which uses it to address TTN_POP.
  int current = -1;  // the tool under the mouse
  bool shown = false;
  bool suppressed = false;  // a press hid the tip: nothing more until the mouse leaves
  bool active = true;
  bool tracking = false;  // TTM_TRACKACTIVATE showing a TTF_TRACK tool
  POINT trackAt{};
  int delay[4] = {0, 0, 0, 0};  // by TTDT_; 0 or less: derived from the initial delay
  // Negative means a single line of whatever length. Zero or more turns on word wrapping at that
  // width, in measure() and paint() alike.
  int maxWidth = -1;
  HFONT font = nullptr;
  // The text as it was when shown. Painting uses this copy, so a callback tool is not asked again
  // on each repaint.
  std::string shownText;
};

int initialDelay(const Tooltip *t) {
  return t->delay[TTDT_INITIAL] > 0 ? t->delay[TTDT_INITIAL]
                                    : static_cast<int>(GetDoubleClickTime());
}
// Without a set value this is ten times the initial delay: 500 ms gives 5000 ms.
int autopopDelay(const Tooltip *t) {
  return t->delay[TTDT_AUTOPOP] > 0 ? t->delay[TTDT_AUTOPOP] : 10 * initialDelay(t);
}

int find(const Tooltip *t, HWND hwnd, UINT_PTR id) {
  for (size_t i = 0; i < t->tools.size(); ++i)
    if (t->tools[i].hwnd == hwnd && t->tools[i].id == id) return static_cast<int>(i);
  return -1;
}

// The tool under a screen point, as seen from the window the mouse is over.
int toolAt(const Tooltip *t, HWND over, POINT screen) {
  for (size_t i = 0; i < t->tools.size(); ++i) {
    const Tool &tool = t->tools[i];
    if (tool.flags & TTF_TRACK) continue;
    if (tool.flags & TTF_IDISHWND) {
      // A window tool matches by handle alone, and its rectangle is not looked at.
      if (reinterpret_cast<HWND>(tool.id) == over) return static_cast<int>(i);
      continue;
    }
    if (tool.hwnd != over) continue;
    // Tool rectangles are in client coordinates of the tool's window, so the point is converted
    // afresh from the screen position for each candidate.
    POINT p = screen;
    ScreenToClient(tool.hwnd, &p);
    if (PtInRect(&tool.rect, p)) return static_cast<int>(i);
  }
  return -1;
}

// A text given as a module and a string id. Command strings read
// "prompt\ntip": a tooltip shows the tip.
std::string resourceText(HINSTANCE module, LPCSTR id) {
  size_t size = 0;
  const char *s =
      KernelFindString(module, static_cast<UINT>(reinterpret_cast<ULONG_PTR>(id)), &size);
  if (!s) return std::string();
  std::string text(s, size);
  // Cut at the first newline: "Opens a file\nOpen" gives "Open". A string without a newline is
  // used whole.
  size_t nl = text.find('\n');
  return nl == std::string::npos ? text : text.substr(nl + 1);
}

// The null test comes first because IS_INTRESOURCE is also true for a null pointer, which here
// means no text.
bool isResourceId(LPCSTR text) { return text && IS_INTRESOURCE(text); }

// Stored text is returned as it is. For a callback tool the owner is asked, and may answer with a
// string resource, a pointer to its own text, or by filling szText and leaving lpszText null. The
// result is a copy, so the owner's buffer need not outlive the call.
std::string textFor(HWND wnd, Tool &tool) {
  if (!tool.callback) return tool.text;
  NMTTDISPINFOA info{};
  info.hdr.hwndFrom = wnd;
  info.hdr.idFrom = tool.id;
  info.hdr.code = TTN_GETDISPINFOA;
  info.uFlags = tool.flags;
  info.lParam = tool.lParam;
  SendMessageA(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&info));
  std::string text;
  if (isResourceId(info.lpszText))
    text = resourceText(info.hinst, info.lpszText);
  else if (info.lpszText && info.lpszText != LPSTR_TEXTCALLBACKA)
    text = info.lpszText;
  else
    text.assign(info.szText, strnlen(info.szText, sizeof info.szText));
  return text;
}

void notifyTool(HWND wnd, const Tool &tool, UINT code) {
  NMHDR hdr{wnd, tool.id, code};
  SendMessageA(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&hdr));
}

void hide(HWND wnd, Tooltip *t) {
  // The timers are stopped before the test for shown, so hide() also cancels a tip that is still
  // waiting out its initial delay.
  KillTimer(wnd, kShowTimer);
  KillTimer(wnd, kPopTimer);
  KillTimer(wnd, kCheckTimer);
  if (!t->shown) return;
  // Cleared before the window is hidden and the tool notified, so a nested call to hide() from the
  // owner's handler returns early and sends no second TTN_POP.
  t->shown = false;
  ShowWindow(wnd, SW_HIDE);
  if (t->current >= 0 && t->current < static_cast<int>(t->tools.size()))
    notifyTool(wnd, t->tools[static_cast<size_t>(t->current)], TTN_POP);
}

SIZE measure(HWND wnd, Tooltip *t, const std::string &text) {
  HDC dc = GetDC(wnd);
  HGDIOBJ old = SelectObject(dc, fontOr(t->font));
  // DT_CALCRECT widens or heightens this rectangle to fit the text. With wrapping, its width is
  // the limit to break at.
  RECT r{0, 0, t->maxWidth >= 0 ? t->maxWidth : 0, 0};
  UINT format = DT_CALCRECT | DT_NOPREFIX | (t->maxWidth >= 0 ? DT_WORDBREAK : 0u);
  DrawTextA(dc, text.c_str(), static_cast<INT>(text.size()), &r, format);
  SelectObject(dc, old);
  ReleaseDC(wnd, dc);
  // Adds the one-pixel frame and the padding on both sides: 2 * (2 + 1) = 6, so a 100 by 13 text
  // needs a 106 by 19 window. paint() shrinks the client area by the same 3 pixels per side.
  return SIZE{r.right + 2 * (kPadding + 1), r.bottom + 2 * (kPadding + 1)};
}

// Shows the current tool's tip at a screen point (kept on the screen).
void show(HWND wnd, Tooltip *t, POINT at) {
  if (t->current < 0) return;
  Tool &tool = t->tools[static_cast<size_t>(t->current)];
  t->shownText = textFor(wnd, tool);
  if (t->shownText.empty()) return;
  SIZE sz = measure(wnd, t, t->shownText);
  int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
  // On a screen 1024 wide, a tip 106 wide asked for at x = 1000 moves to 918. For a tip wider than
  // the screen, the max keeps the upper bound from falling below 0, and the tip starts at the left
  // edge.
  int x = std::clamp<int>(at.x, 0, std::max<int>(0, cx - sz.cx));
  int y = std::clamp<int>(at.y, 0, std::max<int>(0, cy - sz.cy));
  // Sized and placed while not yet made visible, so the owner can move the window in TTN_SHOW. The
  // second SetWindowPos then makes it visible without touching position or size.
  SetWindowPos(wnd, HWND_TOPMOST, x, y, sz.cx, sz.cy, SWP_NOACTIVATE);
  NMHDR hdr{wnd, tool.id, TTN_SHOW};
  SendMessageA(tool.hwnd, WM_NOTIFY, tool.id, reinterpret_cast<LPARAM>(&hdr));
  SetWindowPos(wnd, HWND_TOPMOST, 0, 0, 0, 0,
               SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
  InvalidateRect(wnd, nullptr, TRUE);
  t->shown = true;
}

void showAtCursor(HWND wnd, Tooltip *t) {
  POINT p{};
  GetCursorPos(&p);
  // With a cursor 32 pixels high the tip starts 24 pixels below the hot spot.
  p.y += GetSystemMetrics(SM_CYCURSOR) * 3 / 4;  // below the arrow's tip
  show(wnd, t, p);
  // show() gives up on an empty text, and then there is nothing to hide or to watch, so no timers
  // are started.
  if (t->shown) {
    SetTimer(wnd, kPopTimer, static_cast<UINT>(autopopDelay(t)), nullptr);
    SetTimer(wnd, kCheckTimer, kCheckEvery, nullptr);
  }
}

bool cursorOnCurrent(Tooltip *t) {
  POINT p{};
  GetCursorPos(&p);
  return t->current >= 0 && toolAt(t, WindowFromPoint(p), p) == t->current;
}

void relay(HWND wnd, Tooltip *t, const MSG &m) {
  // While a tracked tip is active the program decides what is shown, so mouse messages must not
  // change the current tool.
  if (!t->active || t->tracking) return;
  switch (m.message) {
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDBLCLK:
    case WM_MBUTTONDBLCLK:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      hide(wnd, t);
      // current is left alone, so further moves on the same tool return early below and do not
      // restart the delay. Moving to another tool, or off the tool, lifts this.
      t->suppressed = true;
      return;
    case WM_MOUSEMOVE:
    case WM_NCMOUSEMOVE: {
      POINT p = m.pt;
      if (m.message == WM_MOUSEMOVE) {
        // A client-area move carries its position relative to m.hwnd in lParam, while toolAt()
        // wants screen coordinates. For non-client moves m.pt is already in screen coordinates.
        p = POINT{GET_X_LPARAM(m.lParam), GET_Y_LPARAM(m.lParam)};
        ClientToScreen(m.hwnd, &p);
      }
      int tool = toolAt(t, m.hwnd, p);
      if (tool == t->current) return;
      // Must come before current changes, so that TTN_POP goes to the tool whose tip was showing.
      hide(wnd, t);
      t->current = tool;
      t->suppressed = false;
      if (tool >= 0) SetTimer(wnd, kShowTimer, static_cast<UINT>(initialDelay(t)), nullptr);
      return;
    }
  }
}

// Stands in for the window procedure of a subclassed tool. It passes a copy of mouse messages to
// the tooltip, then hands the message on to the original procedure, so the tool behaves as before.
LRESULT relayProc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  auto old = reinterpret_cast<WNDPROC>(GetPropA(wnd, kOldProcProp));
  auto tip = static_cast<HWND>(GetPropA(wnd, kRelayProp));
  if ((msg >= WM_MOUSEFIRST && msg <= WM_MOUSELAST) || msg == WM_NCMOUSEMOVE ||
      msg == WM_NCLBUTTONDOWN || msg == WM_NCRBUTTONDOWN) {
    if (tip && IsWindow(tip)) {
      MSG m{wnd, msg, wp, lp, static_cast<DWORD>(GetMessageTime()), {}};
      DWORD pos = GetMessagePos();
      // GetMessagePos packs two signed 16-bit values. The GET_X and GET_Y macros keep the sign,
      // which matters on monitors left of or above the primary one.
      m.pt = POINT{GET_X_LPARAM(pos), GET_Y_LPARAM(pos)};
      SendMessageA(tip, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
    }
  }
  // This is the last message a window gets, so the properties are removed here. The original
  // procedure was read into a local at the top and can still be called below.
  if (msg == WM_NCDESTROY && old) {
    SetWindowLongPtrA(wnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(old));
    RemovePropA(wnd, kOldProcProp);
    RemovePropA(wnd, kRelayProp);
  }
  return old ? CallWindowProcA(old, wnd, msg, wp, lp) : DefWindowProcA(wnd, msg, wp, lp);
}

void subclass(HWND tip, HWND target) {
  // A window that already has a stored procedure is left alone. Subclassing it again would save
  // relayProc as its own predecessor, and calls would then recurse without end.
  if (!target || !IsWindow(target) || GetPropA(target, kOldProcProp)) return;
  SetPropA(target, kRelayProp, tip);
  LONG_PTR old = SetWindowLongPtrA(target, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(relayProc));
  SetPropA(target, kOldProcProp, reinterpret_cast<HANDLE>(old));
}

void unsubclass(HWND tip, HWND target) {
  // A window relaying to another tooltip is not touched: the tip stored on it acts as the owner of
  // the subclassing.
  if (!target || !IsWindow(target) || GetPropA(target, kRelayProp) != tip) return;
  auto old = reinterpret_cast<LONG_PTR>(GetPropA(target, kOldProcProp));
  if (GetWindowLongPtrA(target, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(relayProc))
    SetWindowLongPtrA(target, GWLP_WNDPROC, old);
  RemovePropA(target, kOldProcProp);
  RemovePropA(target, kRelayProp);
}

HWND subclassTarget(const Tool &tool) {
  return (tool.flags & TTF_IDISHWND) ? reinterpret_cast<HWND>(tool.id) : tool.hwnd;
}

bool validInfo(LPARAM lp) {
  auto *ti = reinterpret_cast<const TOOLINFOA *>(lp);
  // lParam was added to TOOLINFO later, so the shorter structure that ends before it is accepted.
  // Code that reads or writes lParam checks cbSize again.
  return ti && ti->cbSize >= offsetof(TOOLINFOA, lParam);
}

void fillInfo(const Tool &tool, TOOLINFOA *ti) {
  ti->uFlags = tool.flags;
  ti->hwnd = tool.hwnd;
  ti->uId = tool.id;
  ti->rect = tool.rect;
  if (ti->cbSize >= offsetof(TOOLINFOA, lpReserved)) ti->lParam = tool.lParam;
  // The caller's buffer for the text is its own affair; a callback tool says so.
  if (tool.callback) ti->lpszText = LPSTR_TEXTCALLBACKA;
}

void setText(Tool &tool, const TOOLINFOA *ti) {
  LPSTR text = ti->lpszText;
  // Tested first because the callback marker is a special pointer value and not an address that
  // can be read. Resource ids are sorted out next for the same reason, and a null text becomes an
  // empty one.
  tool.callback = text == LPSTR_TEXTCALLBACKA;
  tool.text = tool.callback        ? ""
              : isResourceId(text) ? resourceText(ti->hinst, text)
              : text               ? text
                                   : "";
}

void paint(HWND wnd, Tooltip *t, HDC dc, const RECT &) {
  RECT r;
  GetClientRect(wnd, &r);
  FillRect(dc, &r, GetSysColorBrush(COLOR_INFOBK));
  FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
  InflateRect(&r, -(kPadding + 1), -(kPadding + 1));
  HGDIOBJ old = SelectObject(dc, fontOr(t->font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  DrawTextA(dc, t->shownText.c_str(), static_cast<INT>(t->shownText.size()), &r,
            DT_NOPREFIX | (t->maxWidth >= 0 ? DT_WORDBREAK : 0u));
  SelectObject(dc, old);
}

LRESULT proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  Tooltip *t = state<Tooltip>(wnd);
  // State is missing until WM_NCCREATE, so that message alone is let through to commonMessage()
  // without it.
  if (!t && msg != WM_NCCREATE) return DefWindowProcA(wnd, msg, wp, lp);
  LRESULT common = 0;
  if (commonMessage(wnd, msg, wp, lp, t, paint, &common)) return common;
  switch (msg) {
    case WM_DESTROY:
      for (const Tool &tool : t->tools)
        if (tool.flags & TTF_SUBCLASS) unsubclass(wnd, subclassTarget(tool));
      return 0;
    case WM_NCHITTEST:
      return HTTRANSPARENT;  // the mouse goes through to the tool
    case WM_MOUSEACTIVATE:
      return MA_NOACTIVATE;
    case WM_SETFONT:
      t->font = reinterpret_cast<HFONT>(wp);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(t->font);
    case WM_TIMER:
      if (wp == kShowTimer) {
        KillTimer(wnd, kShowTimer);
        // The situation is checked again because the mouse may have left for a window that relays
        // nothing while the delay ran.
        if (t->active && !t->suppressed && cursorOnCurrent(t)) showAtCursor(wnd, t);
      } else if (wp == kPopTimer) {
        hide(wnd, t);
        // Keeps the tip from coming back while the mouse stays on the same tool.
        t->suppressed = true;
      } else if (wp == kCheckTimer && !cursorOnCurrent(t)) {
        hide(wnd, t);
        // Forgetting the tool makes a return to it count as a change, which starts the initial
        // delay again.
        t->current = -1;
      }
      return 0;
    case TTM_ACTIVATE:
      t->active = wp != 0;
      if (!t->active) hide(wnd, t);
      return 0;
    case TTM_SETDELAYTIME: {
      int which = static_cast<int>(wp);
      // The time is a signed 16-bit value: 0xFFFF is read as -1, which puts the delay back to its
      // derived value.
      int ms = static_cast<short>(LOWORD(lp));
      if (which == TTDT_AUTOMATIC) {
        // One automatic value sets all three: 500 gives an initial delay of 500, an autopop delay
        // of 5000 and a reshow delay of 100.
        t->delay[TTDT_INITIAL] = ms;
        t->delay[TTDT_AUTOPOP] = ms > 0 ? 10 * ms : ms;
        t->delay[TTDT_RESHOW] = ms > 0 ? ms / 5 : ms;
      } else if (which > 0 && which < 4) {
        t->delay[which] = ms;
      }
      return 0;
    }
    case TTM_GETDELAYTIME:
      if (wp == TTDT_AUTOPOP) return autopopDelay(t);
      if (wp == TTDT_INITIAL) return initialDelay(t);
      if (wp == TTDT_RESHOW)
        return t->delay[TTDT_RESHOW] > 0 ? t->delay[TTDT_RESHOW] : initialDelay(t) / 5;
      return 0;
    case TTM_ADDTOOLA: {
      if (!validInfo(lp)) return FALSE;
      auto *ti = reinterpret_cast<const TOOLINFOA *>(lp);
      // A second tool with the same window and id is refused, since find() would reach just the
      // first of them.
      if (find(t, ti->hwnd, ti->uId) >= 0) return FALSE;
      Tool tool;
      tool.flags = ti->uFlags;
      tool.hwnd = ti->hwnd;
      tool.id = ti->uId;
      tool.rect = ti->rect;
      if (ti->cbSize >= offsetof(TOOLINFOA, lpReserved)) tool.lParam = ti->lParam;
      setText(tool, ti);
      if (tool.flags & TTF_SUBCLASS) subclass(wnd, subclassTarget(tool));
      t->tools.push_back(tool);
      return TRUE;
    }
    case TTM_DELTOOLA: {
      if (!validInfo(lp)) return 0;
      auto *ti = reinterpret_cast<const TOOLINFOA *>(lp);
      int i = find(t, ti->hwnd, ti->uId);
      if (i < 0) return 0;
      if (i == t->current) {
        hide(wnd, t);
        t->current = -1;
      } else if (i < t->current) {
        // Erasing shifts later tools down by one: with current at 3, deleting tool 1 makes it 2.
        --t->current;
      }
      const Tool &gone = t->tools[static_cast<size_t>(i)];
      if (gone.flags & TTF_SUBCLASS) unsubclass(wnd, subclassTarget(gone));
      t->tools.erase(t->tools.begin() + i);
      return 0;
    }
    case TTM_NEWTOOLRECTA:
    case TTM_UPDATETIPTEXTA:
    case TTM_GETTOOLINFOA:
    case TTM_GETTEXTA: {
      if (!validInfo(lp)) return FALSE;
      auto *ti = reinterpret_cast<TOOLINFOA *>(lp);
      int i = find(t, ti->hwnd, ti->uId);
      if (i < 0) return FALSE;
      Tool &tool = t->tools[static_cast<size_t>(i)];
      if (msg == TTM_NEWTOOLRECTA) tool.rect = ti->rect;
      if (msg == TTM_UPDATETIPTEXTA) {
        setText(tool, ti);
        if (t->shown && i == t->current) {
          t->shownText = textFor(wnd, tool);
          InvalidateRect(wnd, nullptr, TRUE);
        }
      }
      if (msg == TTM_GETTOOLINFOA) fillInfo(tool, ti);
      if (msg == TTM_GETTEXTA && ti->lpszText && !tool.callback) {
        // The buffer holds at least 80 characters, as the message promises.
        size_t cap = wp ? static_cast<size_t>(wp) : 80;
        // One place is kept for the terminator: with a capacity of 10, at most 9 characters are
        // copied.
        size_t n = std::min(tool.text.size(), cap - 1);
        std::copy_n(tool.text.data(), n, ti->lpszText);
        ti->lpszText[n] = '\0';
      }
      return TRUE;
    }
    case TTM_GETTOOLCOUNT:
      return static_cast<LRESULT>(t->tools.size());
    case TTM_GETCURRENTTOOLA: {
      if (t->current < 0 || !t->shown) return FALSE;
      if (validInfo(lp))
        fillInfo(t->tools[static_cast<size_t>(t->current)], reinterpret_cast<TOOLINFOA *>(lp));
      return TRUE;
    }
    case TTM_RELAYEVENT:
      if (lp) relay(wnd, t, *reinterpret_cast<const MSG *>(lp));
      return 0;
    case TTM_SETMAXTIPWIDTH: {
      int old = t->maxWidth;
      t->maxWidth = static_cast<int>(lp);
      return old;
    }
    case TTM_GETMAXTIPWIDTH:
      return t->maxWidth;
    case TTM_POP:
      hide(wnd, t);
      return 0;
    case TTM_TRACKPOSITION:
      // Remembered even when nothing is tracked yet, because TTM_TRACKACTIVATE shows the tip at
      // this position.
      t->trackAt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      if (t->tracking) show(wnd, t, t->trackAt);
      return 0;
    case TTM_TRACKACTIVATE: {
      if (!wp) {
        hide(wnd, t);
        t->tracking = false;
        t->current = -1;
        return 0;
      }
      if (!validInfo(lp)) return 0;
      auto *ti = reinterpret_cast<const TOOLINFOA *>(lp);
      int i = find(t, ti->hwnd, ti->uId);
      if (i < 0) return 0;
      // Takes down a tip already showing, and cancels a pending one, while current still names its
      // tool.
      hide(wnd, t);
      t->current = i;
      t->tracking = true;
      show(wnd, t, t->trackAt);
      return 0;
    }
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

}  // namespace

void registerTooltip() { registerClass(TOOLTIPS_CLASS, proc, CS_SAVEBITS, IDC_ARROW); }

}  // namespace controls
