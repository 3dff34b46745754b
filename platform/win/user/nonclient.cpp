// Non-client areas of the classic look, laid out and drawn by the window
// manager: frames, captions with their icon and buttons, the menu bar's
// strip, client edges and the scroll-bar strips; hit tests; the move and
// size loops.
#include <algorithm>
#include <cstring>

#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/user/window.h"

namespace user {

namespace {

// The caption buttons' glyphs, in pixels of a 16 x 14 button.
constexpr int kButtonInset = 2;  // between buttons and the caption's edges

// WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so both bits must be set; a plain bordered
// window has no caption.
bool hasCaption(DWORD style) { return (style & WS_CAPTION) == WS_CAPTION; }

// Where the parts of a window lie, relative to its top left corner. A part the window lacks keeps
// an empty rectangle, which is how painting and hit testing know to skip it.
struct Layout {
  LONG border = 0;
  RECT caption{};  // empty without one; window coordinates
  RECT menu{};     // the menu bar's strip
  RECT client{};   // client rectangle in window coordinates
  RECT vscroll{}, hscroll{}, sizeBox{};
  RECT sysIcon{}, close{}, max{}, min{};
  // A tool window's caption: smaller metrics and font, and a close button alone.
  bool small = false;
};

// Peels the window rectangle from the outside in: border, caption, menu strip, client edge, scroll
// bars. What is left of r is the client area. adjustRect adds the same border, caption, menu and
// edge back, so a change to one needs the other.
Layout layoutOf(DWORD style, DWORD exStyle, bool menuBar, LONG width, LONG height) {
  Layout l;
  l.border = borderSize(style, exStyle);
  RECT r{l.border, l.border, width - l.border, height - l.border};
  if (hasCaption(style)) {
    l.small = (exStyle & WS_EX_TOOLWINDOW) != 0;
    LONG ch = GetSystemMetrics(l.small ? SM_CYSMCAPTION : SM_CYCAPTION);
    // With a border of 4 and a caption metric of 19, the caption covers rows 4 to 21, the line is
    // row 22 and the next part starts at 23.
    l.caption = RECT{r.left, r.top, r.right, r.top + ch - 1};  // a line stays below
    r.top += ch;
    // Metrics of 18 x 18 give a button of 16 x 14.
    LONG bw = GetSystemMetrics(l.small ? SM_CXSMSIZE : SM_CXSIZE) - kButtonInset;
    LONG bh = GetSystemMetrics(l.small ? SM_CYSMSIZE : SM_CYSIZE) - 2 * kButtonInset;
    LONG y = l.caption.top + kButtonInset;
    LONG x = l.caption.right - kButtonInset;
    // Buttons are placed from the right. With x = 194 and 16 pixel buttons, close spans 178 to
    // 194, maximize 160 to 176 and minimize 144 to 160: a gap after close, none between the other
    // two.
    if (style & WS_SYSMENU) {
      l.close = RECT{x - bw, y, x, y + bh};
      x -= bw + kButtonInset;
      // Either style bit brings both buttons; ncPaint greys the one whose bit is missing.
      if (!l.small && (style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX))) {
        l.max = RECT{x - bw, y, x, y + bh};
        l.min = RECT{x - 2 * bw, y, x - bw, y + bh};
      }
      if (!l.small && !(exStyle & WS_EX_DLGMODALFRAME)) {
        LONG s = GetSystemMetrics(SM_CXSMICON);
        l.sysIcon =
            RECT{l.caption.left + 1, l.caption.top + (l.caption.bottom - l.caption.top - s) / 2,
                 l.caption.left + 1 + s, 0};
        // Set apart because it depends on the centred top just computed.
        l.sysIcon.bottom = l.sysIcon.top + s;
      }
    }
  }
  if (menuBar) {
    l.menu = RECT{r.left, r.top, r.right, r.top + GetSystemMetrics(SM_CYMENU)};
    r.top = l.menu.bottom;
  }
  LONG edge = (exStyle & WS_EX_CLIENTEDGE)   ? GetSystemMetrics(SM_CXEDGE)
              : (exStyle & WS_EX_STATICEDGE) ? GetSystemMetrics(SM_CXBORDER)
                                             : 0;
  InflateRect(&r, -edge, -edge);
  if (style & WS_VSCROLL) {
    l.vscroll = RECT{r.right - GetSystemMetrics(SM_CXVSCROLL), r.top, r.right, r.bottom};
    r.right = l.vscroll.left;
  }
  // With both bars the vertical one is cut short and the corner becomes the size box. In a 200 x
  // 100 area with 16 pixel bars, the vertical bar spans rows 0 to 84, the horizontal one columns 0
  // to 184, and the box takes the 16 x 16 corner.
  if (style & WS_HSCROLL) {
    l.hscroll = RECT{r.left, r.bottom - GetSystemMetrics(SM_CYHSCROLL), r.right, r.bottom};
    r.bottom = l.hscroll.top;
    if (style & WS_VSCROLL) {
      l.vscroll.bottom = r.bottom;
      l.sizeBox = RECT{r.right, r.bottom, l.vscroll.right, l.hscroll.bottom};
    }
  }
  // A window smaller than its own frame gets an empty client area rather than an inverted one.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  l.client = r;
  return l;
}

Layout layoutOf(const Window *w) {
  return layoutOf(w->style, w->exStyle, hasMenuBar(w), w->rect.right - w->rect.left,
                  w->rect.bottom - w->rect.top);
}

bool inside(const RECT &r, POINT p) { return !IsRectEmpty(&r) && PtInRect(&r, p); }

void fill(HDC dc, const RECT &r, INT colorIndex) { FillRect(dc, &r, GetSysColorBrush(colorIndex)); }

// The caption's colour run from its first colour at the left to its
// gradient colour at the right, one column at a time.
void captionGradient(HDC dc, const RECT &r, bool active) {
  COLORREF a = GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
  COLORREF b = GetSysColor(active ? COLOR_GRADIENTACTIVECAPTION : COLOR_GRADIENTINACTIVECAPTION);
  LONG width = r.right - r.left;
  if (width <= 0) return;
  HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
  for (LONG x = 0; x < width; ++x) {
    // Dividing by width - 1 makes the last column exactly the second colour: 0 to 128 over five
    // columns gives 0, 32, 64, 96, 128. The max keeps a one-column caption from dividing by zero.
    auto mix = [&](int ca, int cb) { return ca + (cb - ca) * x / std::max<LONG>(1, width - 1); };
    HBRUSH br =
        CreateSolidBrush(RGB(mix(GetRValue(a), GetRValue(b)), mix(GetGValue(a), GetGValue(b)),
                             mix(GetBValue(a), GetBValue(b))));
    RECT col{r.left + x, r.top, r.left + x + 1, r.bottom};
    FillRect(dc, &col, br);
    DeleteObject(br);
  }
  SelectObject(dc, oldPen);
}

enum class Glyph { Close, Maximize, Restore, Minimize };

void drawButton(HDC dc, const RECT &r, Glyph g, bool pushed, bool enabled) {
  // Lets ncPaint pass the rectangle of an absent button without testing it first.
  if (IsRectEmpty(&r)) return;
  RECT b = r;
  fill(dc, b, COLOR_BTNFACE);
  DrawEdge(dc, &b, pushed ? EDGE_SUNKEN : EDGE_RAISED, BF_RECT);
  LONG w = r.right - r.left, h = r.bottom - r.top;
  // Centres an 8 x 7 glyph cell, at offset 4, 3 in a 16 x 14 button; a pushed button moves its
  // glyph one pixel right and down.
  LONG ox = r.left + (w - 8) / 2 + (pushed ? 1 : 0), oy = r.top + (h - 7) / 2 + (pushed ? 1 : 0);
  HBRUSH ink = GetSysColorBrush(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT);
  auto box = [&](LONG x0, LONG y0, LONG x1, LONG y1) {
    RECT q{ox + x0, oy + y0, ox + x1, oy + y1};
    FillRect(dc, &q, ink);
  };
  switch (g) {
    case Glyph::Close:
      // Two diagonals two pixels thick.
      for (LONG i = 0; i < 7; ++i) {
        // Row 0 fills columns 0-1 and 6-7, row 3 fills 3-4 twice where the strokes cross, and row
        // 6 mirrors row 0.
        box(i, i, i + 2, i + 1);
        box(6 - i, i, 8 - i, i + 1);
      }
      break;
    case Glyph::Maximize:
      box(0, 0, 9, 2);
      box(0, 2, 1, 8);
      box(8, 2, 9, 8);
      box(0, 8, 9, 9);
      break;
    case Glyph::Restore:
      // The rear window's top and right edges come first, then the front window's thick title and
      // its outline.
      box(2, -1, 8, 1);
      box(7, 1, 8, 4);
      box(0, 2, 6, 4);
      box(0, 4, 1, 8);
      box(5, 4, 6, 8);
      box(0, 8, 6, 9);
      break;
    case Glyph::Minimize:
      box(1, 6, 7, 8);
      break;
  }
}

// Falls back from the window's small icon to the class's, then to the big ones in the same order.
// The result can be null, and ncPaint then draws no icon.
HICON smallIconOf(const Window *w) {
  if (w->iconSmall) return w->iconSmall;
  if (w->cls->iconSm) return w->cls->iconSm;
  if (w->iconBig) return w->iconBig;
  return w->cls->icon;
}

// What the pressed caption button shows while it is tracked.
thread_local HWND pressedWnd = nullptr;
// A hit-test code such as HTCLOSE. It counts only while pressedWnd names the window being painted.
thread_local INT pressedHit = 0;

}  // namespace

// One thickness serves all four sides. The order of the tests matters: WS_CAPTION contains
// WS_DLGFRAME and WS_BORDER, so a captioned window gets the dialog frame unless WS_THICKFRAME is
// set, and never the thin border.
LONG borderSize(DWORD style, DWORD exStyle) {
  if ((exStyle & WS_EX_DLGMODALFRAME) || ((style & WS_DLGFRAME) && !(style & WS_THICKFRAME)))
    return GetSystemMetrics(SM_CXDLGFRAME);
  if (style & WS_THICKFRAME) return GetSystemMetrics(SM_CXFRAME);
  if (style & WS_BORDER) return GetSystemMetrics(SM_CXBORDER);
  return 0;
}

// Grows a client rectangle to its window rectangle. With a border of 3 and a caption of 19, (0, 0,
// 200, 100) becomes (-3, -22, 203, 103). Scroll bars are not added; a caller that uses them has to
// make room itself.
void adjustRect(RECT *r, DWORD style, DWORD exStyle, bool menu) {
  LONG b = borderSize(style, exStyle);
  InflateRect(r, b, b);
  if (hasCaption(style))
    r->top -= GetSystemMetrics((exStyle & WS_EX_TOOLWINDOW) ? SM_CYSMCAPTION : SM_CYCAPTION);
  if (menu) r->top -= GetSystemMetrics(SM_CYMENU);
  if (exStyle & WS_EX_CLIENTEDGE)
    InflateRect(r, GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE));
  else if (exStyle & WS_EX_STATICEDGE)
    InflateRect(r, GetSystemMetrics(SM_CXBORDER), GetSystemMetrics(SM_CYBORDER));
}

// A menu without items takes no strip, so adding the first item or removing the last changes the
// layout.
bool hasMenuBar(const Window *w) {
  return !(w->style & WS_CHILD) && w->menu && GetMenuItemCount(w->menu) > 0;
}

bool isActiveFrame(const Window *w) { return w->ncActive; }

RECT ncMenuBarRect(const Window *w) { return layoutOf(w).menu; }

void drawMenuBarButton(HDC dc, const RECT &r, HBITMAP which, bool pushed) {
  Glyph g = which == HBMMENU_MBAR_CLOSE     ? Glyph::Close
            : which == HBMMENU_MBAR_RESTORE ? Glyph::Restore
                                            : Glyph::Minimize;
  drawButton(dc, r, g, pushed, true);
}

HICON ncSmallIcon(const Window *w) { return smallIconOf(w); }

// Takes the proposed window rectangle in rects[0] and replaces it with the client rectangle in the
// same coordinates. The size is read from there, not from w->rect.
LRESULT ncCalcSize(Window *w, BOOL, RECT *rects) {
  RECT &r = rects[0];
  Layout l = layoutOf(w->style, w->exStyle, hasMenuBar(w), r.right - r.left, r.bottom - r.top);
  // A minimized window has an empty client area at its top left corner.
  if (w->style & WS_MINIMIZE) {
    r.right = r.left;
    r.bottom = r.top;
    return 0;
  }
  // The layout starts at 0, 0, so it is moved to the window's position; this has to happen before
  // r, which holds that position, is overwritten.
  OffsetRect(&l.client, r.left, r.top);
  r = l.client;
  return 0;
}

RECT ncScrollBarRect(const Window *w, INT bar) {
  if (w->style & WS_MINIMIZE) return RECT{};
  Layout l = layoutOf(w);
  return bar == SB_VERT ? l.vscroll : bar == SB_HORZ ? l.hscroll : RECT{};
}

// Takes a screen point and tests from the most specific claim to the least: client area, sizing
// border, caption buttons, caption, menu, scroll bars. The buttons lie inside the caption, so
// testing the caption first would hide them.
LRESULT ncHitTest(Window *w, POINT screen) {
  RECT wr = screenRect(w);
  if (!PtInRect(&wr, screen)) return HTNOWHERE;
  if (w->style & WS_MINIMIZE) return HTCAPTION;
  POINT p{screen.x - wr.left, screen.y - wr.top};
  Layout l = layoutOf(w);
  LONG width = wr.right - wr.left, height = wr.bottom - wr.top;
  // The client area its WM_NCCALCSIZE gave (a control bar keeps its
  // gripper and borders outside it), not the one its style alone would.
  const RECT client{w->client.left - w->rect.left, w->client.top - w->rect.top,
                    w->client.right - w->rect.left, w->client.bottom - w->rect.top};
  if (inside(client, p)) return HTCLIENT;
  RECT innerBorder{l.border, l.border, width - l.border, height - l.border};
  if (!PtInRect(&innerBorder, p)) {
    if (!(w->style & WS_THICKFRAME)) return HTBORDER;
    // Corners reach along the edges so that they are easier to grab. With a caption of 19, a
    // border of 4 and a width of 300, the top border gives HTTOPLEFT below x = 23, HTTOPRIGHT from
    // 277 on and HTTOP between.
    LONG corner = GetSystemMetrics(SM_CYCAPTION) + l.border;
    bool left = p.x < l.border, right = p.x >= width - l.border;
    bool top = p.y < l.border, bottom = p.y >= height - l.border;
    if (top) return p.x < corner ? HTTOPLEFT : p.x >= width - corner ? HTTOPRIGHT : HTTOP;
    if (bottom)
      return p.x < corner ? HTBOTTOMLEFT : p.x >= width - corner ? HTBOTTOMRIGHT : HTBOTTOM;
    if (left) return p.y < corner ? HTTOPLEFT : p.y >= height - corner ? HTBOTTOMLEFT : HTLEFT;
    if (right) return p.y < corner ? HTTOPRIGHT : p.y >= height - corner ? HTBOTTOMRIGHT : HTRIGHT;
  }
  if (inside(l.sysIcon, p)) return HTSYSMENU;
  if (inside(l.close, p)) return HTCLOSE;
  if (inside(l.max, p)) return HTMAXBUTTON;
  if (inside(l.min, p)) return HTMINBUTTON;
  RECT cap = l.caption;
  if (!IsRectEmpty(&cap)) cap.bottom += 1;  // the line below the caption drags too
  if (inside(cap, p)) return HTCAPTION;
  if (inside(l.menu, p)) return HTMENU;
  if (inside(l.vscroll, p)) return HTVSCROLL;
  if (inside(l.hscroll, p)) return HTHSCROLL;
  if (inside(l.sizeBox, p)) return (w->style & WS_THICKFRAME) ? HTBOTTOMRIGHT : HTNOWHERE;
  // What remains is the client edge and any space that WM_NCCALCSIZE kept out of the client area.
  return HTBORDER;
}

// Ignores the region it is given and redraws the whole frame from a fresh layout. Activation and
// button tracking call it directly, without a WM_NCPAINT.
void ncPaint(Window *w, HRGN) {
  HDC dc = GetWindowDC(w->handle);
  if (!dc) return;
  const bool active = isActiveFrame(w);
  LONG width = w->rect.right - w->rect.left, height = w->rect.bottom - w->rect.top;
  Layout l = layoutOf(w);
  // Leave the client area alone.
  ExcludeClipRect(dc, l.client.left, l.client.top, l.client.right, l.client.bottom);
  RECT r{0, 0, width, height};
  if ((w->exStyle & WS_EX_DLGMODALFRAME) ||
      ((w->style & WS_DLGFRAME) && !(w->style & WS_THICKFRAME))) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    // DrawEdge has already shrunk r past the raised edge, so the loop fills the rest of the border
    // in one-pixel rings: a border of 4 with an edge of 2 takes two.
    for (LONG i = GetSystemMetrics(SM_CXEDGE); i < l.border; ++i) {
      FrameRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
      InflateRect(&r, -1, -1);
    }
  } else if (w->style & WS_THICKFRAME) {
    DrawEdge(dc, &r, EDGE_RAISED, BF_RECT | BF_ADJUST);
    for (LONG i = GetSystemMetrics(SM_CXEDGE); i < l.border; ++i) {
      FrameRect(dc, &r, GetSysColorBrush(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER));
      InflateRect(&r, -1, -1);
    }
  } else if (w->style & WS_BORDER) {
    FrameRect(dc, &r, GetSysColorBrush(COLOR_WINDOWFRAME));
    InflateRect(&r, -1, -1);
  }
  if (!IsRectEmpty(&l.caption)) {
    captionGradient(dc, l.caption, active);
    RECT line{l.caption.left, l.caption.bottom, l.caption.right, l.caption.bottom + 1};
    fill(dc, line, COLOR_BTNFACE);
    RECT text = l.caption;
    text.left += 2;
    if (!IsRectEmpty(&l.sysIcon)) {
      if (HICON icon = smallIconOf(w))
        DrawIconEx(dc, l.sysIcon.left, l.sysIcon.top, icon, l.sysIcon.right - l.sysIcon.left,
                   l.sysIcon.bottom - l.sysIcon.top, 0, nullptr, DI_NORMAL);
      text.left = l.sysIcon.right + 2;
    }
    // The title ends before the leftmost button there is, so a long one gets its ellipsis there.
    if (!IsRectEmpty(&l.min))
      text.right = l.min.left - 2;
    else if (!IsRectEmpty(&l.close))
      text.right = l.close.left - 2;
    NONCLIENTMETRICSA ncm{};
    ncm.cbSize = sizeof ncm;
    SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0);
    HFONT font = CreateFontIndirectA(l.small ? &ncm.lfSmCaptionFont : &ncm.lfCaptionFont);
    HGDIOBJ oldFont = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(active ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT));
    DrawTextA(dc, w->text.c_str(), static_cast<INT>(w->text.size()), &text,
              DT_SINGLELINE | DT_VCENTER | DT_LEFT | DT_NOPREFIX | DT_END_ELLIPSIS);
    // The font is created for this paint and must be deselected before it can be deleted.
    SelectObject(dc, oldFont);
    DeleteObject(font);
    // pressedWnd is null while the pointer is off the tracked button, so the button is then drawn
    // raised.
    bool pressed = pressedWnd == w->handle;
    drawButton(dc, l.close, Glyph::Close, pressed && pressedHit == HTCLOSE,
               !(w->cls->style & CS_NOCLOSE));
    drawButton(dc, l.max, (w->style & WS_MAXIMIZE) ? Glyph::Restore : Glyph::Maximize,
               pressed && pressedHit == HTMAXBUTTON, (w->style & WS_MAXIMIZEBOX) != 0);
    drawButton(dc, l.min, (w->style & WS_MINIMIZE) ? Glyph::Restore : Glyph::Minimize,
               pressed && pressedHit == HTMINBUTTON, (w->style & WS_MINIMIZEBOX) != 0);
  }
  if (!IsRectEmpty(&l.menu)) drawMenuBar(w, dc, l.menu);
  // Client area and scroll bars share one sunken edge, so the rectangle is widened to the outer
  // sides of the bars before the edge is drawn around it.
  RECT inner{l.client.left, l.client.top, l.client.right, l.client.bottom};
  if (!IsRectEmpty(&l.vscroll)) {
    drawScrollBar(w, SB_VERT, dc, l.vscroll);
    inner.right = l.vscroll.right;
  }
  if (!IsRectEmpty(&l.hscroll)) {
    drawScrollBar(w, SB_HORZ, dc, l.hscroll);
    inner.bottom = l.hscroll.bottom;
  }
  if (!IsRectEmpty(&l.sizeBox)) fill(dc, l.sizeBox, COLOR_BTNFACE);
  if (w->exStyle & WS_EX_CLIENTEDGE) {
    InflateRect(&inner, GetSystemMetrics(SM_CXEDGE), GetSystemMetrics(SM_CYEDGE));
    DrawEdge(dc, &inner, EDGE_SUNKEN, BF_RECT);
  } else if (w->exStyle & WS_EX_STATICEDGE) {
    InflateRect(&inner, 1, 1);
    DrawEdge(dc, &inner, BDR_SUNKENOUTER, BF_RECT);
  }
  ReleaseDC(w->handle, dc);
}

// The flag is stored first because ncPaint reads it to choose the caption and border colours.
void ncActivate(Window *w, bool active) {
  w->ncActive = active;
  if (reallyVisible(w) && hasCaption(w->style)) ncPaint(w, nullptr);
}

// Runs its own message loop from the press of a caption button to its release. Returns true if the
// left button came up over the same button; losing the capture or the window gives false. Acting
// on the click is left to the caller.
bool trackCaptionButton(HWND wnd, INT hit) {
  WindowPtr w = get(wnd);
  if (!w) return false;
  SetCapture(wnd);
  pressedWnd = wnd;
  pressedHit = hit;
  ncPaint(w.get(), nullptr);
  bool in = true, done = false;
  MSG m;
  while (!done && loopMessage(&m)) {
    if (GetCapture() != wnd) break;
    if (m.message == WM_MOUSEMOVE || m.message == WM_LBUTTONUP) {
      // Mouse messages are consumed here and compared by hit code, so sliding off the button and
      // back raises and presses it again.
      bool now_ = get(wnd) && ncHitTest(w.get(), m.pt) == hit;
      if (m.message == WM_LBUTTONUP) {
        in = now_;
        done = true;
      } else if (now_ != in) {
        in = now_;
        // pressedHit stays as it is, so coming back needs no more than the window handle restored.
        pressedWnd = in ? wnd : nullptr;
        ncPaint(w.get(), nullptr);
      }
      continue;
    }
    if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) continue;
    TranslateMessage(&m);
    DispatchMessageA(&m);
    // A dispatched message may have destroyed the window, so its handle is looked up again before
    // more is done with it.
    if (!get(wnd)) return false;
  }
  pressedWnd = nullptr;
  pressedHit = 0;
  if (GetCapture() == wnd) ReleaseCapture();
  if (!get(wnd)) return false;
  ncPaint(w.get(), nullptr);
  return done && in;
}

// Drags a window or one of its edges until the button is released. The low four bits of the
// command name the edge: 0xF008 is SC_SIZE with WMSZ_BOTTOMRIGHT. A size command without an edge
// is refused.
void moveSizeLoop(HWND wnd, WPARAM command, POINT start) {
  WindowPtr w = get(wnd);
  if (!w) return;
  const bool moving = (command & 0xFFF0) == SC_MOVE;
  const UINT edge = command & 0x000F;  // WMSZ_ for sizing
  if (!moving && (edge < WMSZ_LEFT || edge > WMSZ_BOTTOMRIGHT)) return;
  // Each step starts again from this rectangle and the starting point, so clamped or adjusted
  // steps do not add up; Escape also returns to it.
  const RECT origin = w->rect;  // parent client coordinates
  send(wnd, WM_ENTERSIZEMOVE, 0, 0);
  if (!get(wnd)) return;
  SetCapture(wnd);
  MINMAXINFO mmi;
  // The limits are asked for once and hold for the whole drag.
  getMinMaxInfo(wnd, &mmi);
  MSG m;
  bool cancelled = false;
  while (get(wnd) && loopMessage(&m)) {
    if (GetCapture() != wnd) break;
    // Escape undoes the drag, while Return ends it where the window is now.
    if (m.message == WM_KEYDOWN && (m.wParam == VK_ESCAPE || m.wParam == VK_RETURN)) {
      cancelled = m.wParam == VK_ESCAPE;
      break;
    }
    if (m.message == WM_LBUTTONUP) break;
    if (m.message != WM_MOUSEMOVE) {
      // Other keys and mouse messages are dropped during the drag; the rest, such as paints and
      // timers, are dispatched.
      if (m.message >= WM_KEYFIRST && m.message <= WM_KEYLAST) continue;
      if (m.message >= WM_MOUSEFIRST && m.message <= WM_MOUSELAST) continue;
      TranslateMessage(&m);
      DispatchMessageA(&m);
      continue;
    }
    LONG dx = m.pt.x - start.x, dy = m.pt.y - start.y;
    RECT r = origin;
    if (moving) {
      OffsetRect(&r, dx, dy);
      // A top-level window's parent coordinates are screen coordinates, which WM_MOVING expects.
      // Its handler may change the rectangle, and the changed position is used.
      if (!w->parent) {
        RECT scr = r;
        send(wnd, WM_MOVING, 0, reinterpret_cast<LPARAM>(&scr));
        r = scr;
      }
    } else {
      if (edge == WMSZ_LEFT || edge == WMSZ_TOPLEFT || edge == WMSZ_BOTTOMLEFT) r.left += dx;
      if (edge == WMSZ_RIGHT || edge == WMSZ_TOPRIGHT || edge == WMSZ_BOTTOMRIGHT) r.right += dx;
      if (edge == WMSZ_TOP || edge == WMSZ_TOPLEFT || edge == WMSZ_TOPRIGHT) r.top += dy;
      if (edge == WMSZ_BOTTOM || edge == WMSZ_BOTTOMLEFT || edge == WMSZ_BOTTOMRIGHT)
        r.bottom += dy;
      // The tracking limits hold the moving edge.
      LONG cx = std::clamp<LONG>(r.right - r.left, mmi.ptMinTrackSize.x, mmi.ptMaxTrackSize.x);
      LONG cy = std::clamp<LONG>(r.bottom - r.top, mmi.ptMinTrackSize.y, mmi.ptMaxTrackSize.y);
      // The clamped size is applied to the side that moved, so the opposite one stays put.
      // Dragging the left edge of 100..300 by 150 leaves a width of 50; with a minimum of 112 the
      // left edge stops at 188.
      if (r.left != origin.left)
        r.left = r.right - cx;
      else
        r.right = r.left + cx;
      if (r.top != origin.top)
        r.top = r.bottom - cy;
      else
        r.bottom = r.top + cy;
      // WM_SIZING carries screen coordinates, so a child's rectangle is converted through its
      // parent's client origin and back after the handler has had its say.
      RECT screen = r;
      if (w->parent) {
        POINT o = clientOrigin(w->parent);
        OffsetRect(&screen, o.x, o.y);
      }
      send(wnd, WM_SIZING, edge, reinterpret_cast<LPARAM>(&screen));
      if (!get(wnd)) return;
      r = screen;
      if (w->parent) {
        POINT o = clientOrigin(w->parent);
        OffsetRect(&r, -o.x, -o.y);
      }
    }
    // The WM_MOVING handler may have destroyed the window.
    if (!get(wnd)) return;
    SetWindowPos(wnd, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                 SWP_NOZORDER | SWP_NOACTIVATE | (moving ? SWP_NOSIZE : 0));
    // Paints at once, so the contents keep up with the pointer.
    UpdateWindow(wnd);
  }
  if (!get(wnd)) return;
  if (cancelled)
    SetWindowPos(wnd, nullptr, origin.left, origin.top, origin.right - origin.left,
                 origin.bottom - origin.top, SWP_NOZORDER | SWP_NOACTIVATE);
  if (GetCapture() == wnd) ReleaseCapture();
  // Pairs with the WM_ENTERSIZEMOVE above for a window that outlived the loop.
  if (get(wnd)) send(wnd, WM_EXITSIZEMOVE, 0, 0);
}

}  // namespace user

using namespace user;

// Works in place on the caller's client rectangle. A style of 0 is an overlapped window, so it is
// measured with a caption and, through WS_DLGFRAME, a dialog frame.
BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle) {
  if (!rect) return FALSE;
  // An overlapped window always has a caption, as creation gives it.
  if (!(style & (WS_CHILD | WS_POPUP))) style |= WS_CAPTION;
  if ((exStyle & WS_EX_DLGMODALFRAME) || ((style & WS_DLGFRAME) && !(style & WS_THICKFRAME)))
    exStyle |= WS_EX_WINDOWEDGE;
  adjustRect(rect, style, exStyle, menu != FALSE);
  return TRUE;
}

BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu) {
  return AdjustWindowRectEx(rect, style, menu, 0);
}
