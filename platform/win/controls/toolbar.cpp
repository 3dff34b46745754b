// The toolbar control: buttons laid out in rows, flat hot tracking, check
// and drop-down buttons, tooltips through the owner, the customise dialog
// and the saved record of the button list.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/win/controls/control.h"
#include "platform/win/controls/listrows.h"
#include "platform/win/display/metrics.h"
#include "platform/win/controls/toolbar_internal.h"
#include "platform/win/kernel/resource.h"

namespace controls {
namespace {

// Keeps a list of TBBUTTON records and turns it into rectangles, pixels and messages to the owner
// window. Window messages arrive in proc, which changes the list and then calls layout when places
// may have moved, or only invalidates a button when its look has. Layout fills rects, which runs
// parallel to buttons by index; painting, hit testing and tooltips read their places from there.
// Rows are kept as wrap bits on the buttons that end them: wrapTo sets the bits, and layout must
// follow to act on them. A mouse press goes through hitTest and ends as WM_COMMAND, or as
// TBN_DROPDOWN for the arrow.
constexpr SIZE kDefaultBitmap{16, 15};
constexpr int kPadX = 7;         // bitmap to the button's sides, both together
constexpr int kPadY = 7;         // bitmap and label to the top and bottom, together
constexpr int kTextPad = 3;      // label to the button's sides
constexpr int kSepWidth = 8;     // a separator without a width of its own
constexpr int kArrowWidth = 14;  // the drop-down arrow's part of a button
constexpr COLORREF kBitmapBackground = RGB(192, 192, 192);  // transparent in added bitmaps

bool isSep(const TBBUTTON &b) { return (b.fsStyle & TBSTYLE_SEP) != 0; }
bool hidden(const TBBUTTON &b) { return (b.fsState & TBSTATE_HIDDEN) != 0; }

// The button's iString is taken as an index into the toolbar's string pool. Separators and indexes
// outside the pool give an empty string, which callers treat as no label.
std::string label(const Toolbar *t, const TBBUTTON &b) {
  if (isSep(b) || b.iString < 0 || b.iString >= static_cast<INT_PTR>(t->strings.size())) return {};
  return t->strings[static_cast<size_t>(b.iString)];
}

// Width, painting and press handling all ask this one question, so they agree on whether a button
// carries the extra arrow part.
bool hasArrow(const Toolbar *t, const TBBUTTON &b) {
  return !isSep(b) && (b.fsStyle & (TBSTYLE_DROPDOWN | BTNS_WHOLEDROPDOWN)) &&
         (t->exStyle & TBSTYLE_EX_DRAWDDARROWS);
}

// The size every button shares: the bitmap plus padding, at least the size
// set, widened and heightened for the labels when any button has one.
SIZE buttonSize(HWND wnd, const Toolbar *t) {
  int widest = 0;
  bool labels = false;
  for (const TBBUTTON &b : t->buttons) {
    std::string s = label(t, b);
    if (s.empty()) continue;
    labels = true;
    widest = std::max(widest, textWidth(wnd, t->font, s));
  }
  // With the 16 by 15 bitmap and a smaller set size, a toolbar without labels gets buttons of 16 +
  // 7 = 23 by 15 + 7 = 22.
  SIZE s{std::max<LONG>(t->button.cx, t->bitmap.cx + kPadX),
         std::max<LONG>(t->button.cy, t->bitmap.cy + kPadY)};
  if (labels) {
    // One labelled button enlarges them all: a widest label of 40 pixels asks for 40 + 2 * 3 = 46,
    // and a font 13 high raises 22 to 35.
    s.cx = std::max<LONG>(s.cx, widest + 2 * kTextPad);
    s.cy = std::max<LONG>(s.cy, t->bitmap.cy + kPadY + fontHeight(wnd, t->font));
  }
  return s;
}

int widthOf(const Toolbar *t, const TBBUTTON &b, SIZE size) {
  // A separator has no image, so its iBitmap holds its width instead; zero or less falls back to
  // 8. An ordinary button 23 wide takes 23 + 14 = 37 with an arrow.
  if (isSep(b)) return b.iBitmap > 0 ? b.iBitmap : kSepWidth;
  return size.cx + (hasArrow(t, b) ? kArrowWidth : 0);
}

}  // namespace

// Rebuilds size, rects, extent and the row count from the button list. It takes the wrap bits as
// they stand, so wrapTo must run first where the rows are to be chosen anew.
void layout(HWND wnd, Toolbar *t) {
  SIZE size = buttonSize(wnd, t);
  t->size = size;
  t->rects.assign(t->buttons.size(), RECT{0, 0, 0, 0});
  int x = t->indent, y = 0, rows = t->buttons.empty() ? 0 : 1;
  t->extent = SIZE{0, 0};
  for (size_t i = 0; i < t->buttons.size(); ++i) {
    const TBBUTTON &b = t->buttons[i];
    if (hidden(b)) {
      // A hidden button still gets an entry, an empty rectangle, because rects must keep the same
      // indexes as buttons.
      t->rects[i] = RECT{x, y, x, y};
      continue;
    }
    int w = widthOf(t, b, size);
    t->rects[i] = RECT{x, y, x + w, y + size.cy};
    t->extent.cx = std::max<LONG>(t->extent.cx, x + w);
    t->extent.cy = std::max<LONG>(t->extent.cy, y + size.cy);
    x += w;
    // A wrap bit on the last button is ignored, otherwise an empty row would be counted after it.
    if ((b.fsState & TBSTATE_WRAP) && i + 1 < t->buttons.size()) {
      // A separator that ends a row also puts its width below the row as a gap: with buttons 22
      // high and a separator of 8, the next row starts 30 lower. paintButton draws its horizontal
      // line in that gap.
      y += size.cy + (isSep(b) ? w : 0);
      x = t->indent;
      ++rows;
    }
  }
  t->rows = rows;
  // This has to come after the loop, since the tooltip is given copies of the rectangles just
  // computed.
  syncTooltips(wnd, t);
  InvalidateRect(wnd, nullptr, TRUE);
}

namespace {

// Gives the index of the button under the point, or -1. It can answer a separator or a disabled
// button, so callers that act on the result pass it through clickable. PtInRect leaves out the
// right and bottom edges, so neighbours never both match.
int hitTest(const Toolbar *t, POINT p) {
  for (size_t i = 0; i < t->buttons.size(); ++i)
    if (!hidden(t->buttons[i]) && PtInRect(&t->rects[i], p)) return static_cast<int>(i);
  return -1;
}

// Takes any index, including the -1 of hitTest, so callers need no range check of their own.
bool clickable(const Toolbar *t, int i) {
  if (i < 0 || i >= static_cast<int>(t->buttons.size())) return false;
  const TBBUTTON &b = t->buttons[static_cast<size_t>(i)];
  return !isSep(b) && !hidden(b) && (b.fsState & TBSTATE_ENABLED);
}

void invalidateItem(HWND wnd, const Toolbar *t, int i) {
  // Indexes out of range are ignored; setHot relies on this when there is no old or no new hot
  // button and it passes -1.
  if (i < 0 || i >= static_cast<int>(t->rects.size())) return;
  InvalidateRect(wnd, &t->rects[static_cast<size_t>(i)], TRUE);
}

void drawArrow(HDC dc, const RECT &r, COLORREF c) {
  int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2 - 1;
  HPEN pen = CreatePen(PS_SOLID, 1, c);
  HGDIOBJ old = SelectObject(dc, pen);
  // LineTo leaves out its end point, so the three lines are 5, 3 and 1 pixels long, each starting
  // one pixel further right.
  for (int k = 0; k < 3; ++k) {  // a small triangle pointing down
    MoveToEx(dc, cx - 2 + k, cy + k, nullptr);
    LineTo(dc, cx + 3 - k, cy + k);
  }
  // The pen must be out of the device context before it is deleted.
  SelectObject(dc, old);
  DeleteObject(pen);
}

void paintButton(HWND wnd, const Toolbar *t, HDC dc, int i) {
  const TBBUTTON &b = t->buttons[static_cast<size_t>(i)];
  RECT r = t->rects[static_cast<size_t>(i)];
  bool flat = styleOf(wnd) & TBSTYLE_FLAT;
  if (isSep(b)) {
    if (!flat) return;
    if (b.fsState & TBSTATE_WRAP) {
      RECT c;
      GetClientRect(wnd, &c);
      // The line sits in the middle of the gap that layout left under the row: with a row bottom
      // of 22 and a separator 8 wide, its top is 22 + 4 - 1 = 25, between 22 and 30.
      RECT line{c.left, r.bottom + (r.right - r.left) / 2 - 1, c.right, 0};
      line.bottom = line.top + 2;
      DrawEdge(dc, &line, EDGE_ETCHED, BF_TOP);
    } else {
      RECT line{(r.left + r.right) / 2 - 1, r.top, 0, r.bottom};
      line.right = line.left + 2;
      DrawEdge(dc, &line, EDGE_ETCHED, BF_LEFT);
    }
    return;
  }
  bool enabled = b.fsState & TBSTATE_ENABLED;
  // A button looks down either through its state bits or while the mouse holds it. The second case
  // needs pressedInside, so dragging off the button lets it rise without giving up the press.
  bool down =
      (b.fsState & (TBSTATE_PRESSED | TBSTATE_CHECKED)) || (i == t->pressed && t->pressedInside);
  bool hot = i == t->hot && enabled;
  RECT body = r;
  // The arrow part starts as an empty strip at the right edge and gets its 14 pixels only when
  // there is an arrow. A split button draws two frames, one for each part; a whole-drop-down
  // button keeps one frame around both.
  RECT arrow{r.right, r.top, r.right, r.bottom};
  bool split = hasArrow(t, b) && !(b.fsStyle & BTNS_WHOLEDROPDOWN);
  if (hasArrow(t, b)) {
    arrow.left = r.right - kArrowWidth;
    if (split) body.right = arrow.left;
  }
  if ((b.fsState & TBSTATE_CHECKED) && !(b.fsState & TBSTATE_PRESSED)) {
    FillRect(dc, &body, GetSysColorBrush(COLOR_3DHILIGHT));
  }
  // A flat button that is neither down nor hot matches neither branch and so gets no edge at all.
  if (down)
    DrawEdge(dc, &body, flat ? BDR_SUNKENOUTER : EDGE_SUNKEN, BF_RECT);
  else if (!flat || hot)
    DrawEdge(dc, &body, flat ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
  if (split && (!flat || hot || down))
    DrawEdge(dc, &arrow, flat ? BDR_RAISEDINNER : EDGE_RAISED, BF_RECT);
  int shift = down ? 1 : 0;
  HIMAGELIST list = t->images;
  // Without a disabled list, a disabled button keeps the normal one and is drawn blended below to
  // look grey.
  if (!enabled && t->disabledImages)
    list = t->disabledImages;
  else if (hot && t->hotImages)
    list = t->hotImages;
  std::string text = label(t, b);
  int textH = text.empty() ? 0 : fontHeight(wnd, t->font);
  // Bitmap and label are centred as one block: in a button 35 high with a bitmap of 15 and text of
  // 13, the block starts (35 - 15 - 13) / 2 = 3 from the top.
  int top = body.top + (body.bottom - body.top - t->bitmap.cy - textH) / 2;
  // An image index that the chosen list does not have draws nothing; the label keeps its place, as
  // the bitmap's height is counted either way.
  if (list && b.iBitmap >= 0 && b.iBitmap < ImageList_GetImageCount(list)) {
    int x = body.left + (body.right - body.left - t->bitmap.cx) / 2 + shift;
    ImageList_Draw(list, b.iBitmap, dc, x, top + shift,
                   enabled || t->disabledImages ? ILD_TRANSPARENT : ILD_BLEND50);
  }
  if (!text.empty()) {
    RECT tr{body.left + kTextPad + shift, top + t->bitmap.cy + shift, body.right - kTextPad + shift,
            top + t->bitmap.cy + textH + shift};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawTextA(dc, text.c_str(), static_cast<INT>(text.size()), &tr,
              DT_CENTER | DT_SINGLELINE | DT_END_ELLIPSIS |
                  ((b.fsStyle & TBSTYLE_NOPREFIX) ? DT_NOPREFIX : 0u));
  }
  if (hasArrow(t, b)) drawArrow(dc, arrow, GetSysColor(enabled ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
}

// With QY_MENU_TRACE set, the buttons painted go to standard error when
// their places or states changed: command, screen rectangle, enabled,
// checked (a driver from outside clicks them; see menutrack.cpp).
void traceButtons(HWND wnd, const Toolbar *t) {
  // The environment is read once, at the first paint, so setting the variable later in the process
  // has no effect.
  static const bool on = std::getenv("QY_MENU_TRACE") != nullptr;
  if (!on) return;
  static std::map<HWND, std::string> last;
  POINT origin{0, 0};
  ClientToScreen(wnd, &origin);
  std::string lines;
  // Seven numbers of at most 11 characters, the 14 of the prefix, six spaces, the newline and the
  // NUL come to 99, so a line always fits.
  char line[128];
  for (size_t i = 0; i < t->buttons.size() && i < t->rects.size(); ++i) {
    const TBBUTTON &b = t->buttons[i];
    if (hidden(b) || (b.fsStyle & BTNS_SEP)) continue;
    const RECT &r = t->rects[i];
    std::snprintf(line, sizeof line, "qyvu-toolbar: %d %d %d %d %d %d %d\n", b.idCommand,
                  origin.x + r.left, origin.y + r.top, r.right - r.left, r.bottom - r.top,
                  (b.fsState & TBSTATE_ENABLED) ? 1 : 0, (b.fsState & TBSTATE_CHECKED) ? 1 : 0);
    lines += line;
  }
  std::string &was = last[wnd];
  // The whole text is compared, so a repaint that only changes the hot or pressed look prints
  // nothing, while one changed button prints the full list again.
  if (lines == was) return;
  was = lines;
  std::fputs(lines.c_str(), stderr);
  std::fflush(stderr);
}

void paint(HWND wnd, Toolbar *t, HDC dc, const RECT &) {
  // paintButton draws its labels with whatever font is selected, so the font goes in before the
  // loop and the old one is put back after it.
  HGDIOBJ oldFont = SelectObject(dc, fontOr(t->font));
  RECT c;
  GetClientRect(wnd, &c);
  FillRect(dc, &c, GetSysColorBrush(COLOR_BTNFACE));
  for (int i = 0; i < static_cast<int>(t->buttons.size()); ++i)
    if (!hidden(t->buttons[static_cast<size_t>(i)])) paintButton(wnd, t, dc, i);
  SelectObject(dc, oldFont);
  traceButtons(wnd, t);
}

int indexOfCommand(const Toolbar *t, WPARAM id) {
  // The first match wins, so a later button with the same command cannot be reached through
  // messages that name a command.
  for (size_t i = 0; i < t->buttons.size(); ++i)
    if (t->buttons[i].idCommand == static_cast<INT>(id)) return static_cast<int>(i);
  return -1;
}

// Sets or clears state bits of the command's button.
LRESULT changeState(HWND wnd, Toolbar *t, WPARAM id, BYTE bits, bool on) {
  int i = indexOfCommand(t, id);
  if (i < 0) return FALSE;
  TBBUTTON &b = t->buttons[static_cast<size_t>(i)];
  BYTE old = b.fsState;
  b.fsState = static_cast<BYTE>(on ? (b.fsState | bits) : (b.fsState & ~bits));
  // An unchanged state still answers TRUE, since FALSE means that no button has this command, but
  // it costs no repaint.
  if (old == b.fsState) return TRUE;
  // Hiding and wrapping move other buttons, so they need a new layout; the other bits only change
  // how this one button looks.
  if (bits & TBSTATE_HIDDEN || ((old ^ b.fsState) & TBSTATE_WRAP))
    layout(wnd, t);
  else
    invalidateItem(wnd, t, i);
  return TRUE;
}

void setHot(HWND wnd, Toolbar *t, int i) {
  if (i == t->hot) return;
  // Both the button losing the highlight and the one gaining it need a repaint; -1 stands for no
  // hot button.
  invalidateItem(wnd, t, t->hot);
  t->hot = i;
  invalidateItem(wnd, t, i);
}

void relayToTips(HWND wnd, const Toolbar *t, UINT msg, WPARAM wp, LPARAM lp) {
  if (!t->tips) return;
  // The tooltip window does not see the toolbar's mouse messages by itself, so each one is packed
  // into a MSG and handed on with TTM_RELAYEVENT.
  MSG m{};
  m.hwnd = wnd;
  m.message = msg;
  m.wParam = wp;
  m.lParam = lp;
  SendMessageA(t->tips, TTM_RELAYEVENT, 0, reinterpret_cast<LPARAM>(&m));
}

// The user's click on a button that was pressed and released over it.
void clicked(HWND wnd, Toolbar *t, int i) {
  TBBUTTON &b = t->buttons[static_cast<size_t>(i)];
  if (b.fsStyle & TBSTYLE_CHECK) {
    if ((b.fsStyle & TBSTYLE_GROUP) == TBSTYLE_GROUP) {
      // A check group: the neighbours of the same group are let go.
      int lo = i, hi = i;
      // TBSTYLE_CHECKGROUP is two bits, so both are compared and not just tested for non-zero.
      // With check-group buttons at 3, 4 and 5 and separators around them, a click on 4 gives lo =
      // 3 and hi = 5.
      auto grouped = [&](int k) {
        return k >= 0 && k < static_cast<int>(t->buttons.size()) &&
               (t->buttons[static_cast<size_t>(k)].fsStyle & TBSTYLE_CHECKGROUP) ==
                   TBSTYLE_CHECKGROUP;
      };
      while (grouped(lo - 1)) --lo;
      while (grouped(hi + 1)) ++hi;
      for (int k = lo; k <= hi; ++k) t->buttons[static_cast<size_t>(k)].fsState &= ~TBSTATE_CHECKED;
      // The clicked button is set after the whole run was cleared, so clicking the one already
      // checked leaves it checked.
      b.fsState |= TBSTATE_CHECKED;
      InvalidateRect(wnd, nullptr, TRUE);
    } else {
      b.fsState ^= TBSTATE_CHECKED;
      invalidateItem(wnd, t, i);
    }
  }
  // The check state is already changed here, so an owner that asks for it while handling
  // WM_COMMAND gets the new value. The toolbar is not touched after the send, as the owner may
  // change the list or destroy the window in it.
  int id = b.idCommand;
  SendMessageA(t->owner, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(wnd));
}

void dropDown(HWND wnd, Toolbar *t, int i) {
  TBBUTTON &b = t->buttons[static_cast<size_t>(i)];
  b.fsState |= TBSTATE_PRESSED;
  invalidateItem(wnd, t, i);
  // The pressed look must be painted now, because the owner may run a menu inside the notification
  // below and return only when it closes.
  UpdateWindow(wnd);
  NMTOOLBARA nm{};
  nm.iItem = b.idCommand;
  nm.tbButton = b;
  nm.rcButton = t->rects[static_cast<size_t>(i)];
  notifyOwner(wnd, t, &nm.hdr, TBN_DROPDOWN);
  // Whatever the owner opened has taken the release with it.
  if (!IsWindow(wnd)) return;
  // The owner may have added or removed buttons meanwhile, so neither the index i nor the
  // reference b can be relied on; the button is looked up again by its command.
  int k = indexOfCommand(t, static_cast<WPARAM>(nm.iItem));
  if (k >= 0) {
    t->buttons[static_cast<size_t>(k)].fsState &= ~TBSTATE_PRESSED;
    invalidateItem(wnd, t, k);
  }
}

void onPress(HWND wnd, Toolbar *t, POINT p) {
  int i = hitTest(t, p);
  if (!clickable(t, i)) return;
  const TBBUTTON &b = t->buttons[static_cast<size_t>(i)];
  if (hasArrow(t, b)) {
    const RECT &r = t->rects[static_cast<size_t>(i)];
    // For a split button only the arrow's 14 pixels drop down: with a right edge of 60, presses
    // from x = 46 on do, and those left of it are ordinary presses.
    if ((b.fsStyle & BTNS_WHOLEDROPDOWN) || p.x >= r.right - kArrowWidth) {
      dropDown(wnd, t, i);
      return;
    }
  }
  t->pressed = i;
  t->pressedInside = true;
  // With the capture, the release reaches this window even when the mouse has left it, so the
  // press is always ended by onRelease or by WM_CAPTURECHANGED.
  SetCapture(wnd);
  invalidateItem(wnd, t, i);
}

void onRelease(HWND wnd, Toolbar *t, POINT p) {
  int i = t->pressed;
  // There is nothing to release after a drop-down, or after the capture was lost and the press
  // cancelled.
  if (i < 0) return;
  bool inside = hitTest(t, p) == i;
  // The press is cleared before ReleaseCapture, which sends WM_CAPTURECHANGED at once; that
  // handler would otherwise treat it as a cancelled press.
  t->pressed = -1;
  t->pressedInside = false;
  if (GetCapture() == wnd) ReleaseCapture();
  invalidateItem(wnd, t, i);
  // The button is tested again because it may have been disabled or hidden while the mouse was
  // held down.
  if (inside && clickable(t, i)) clicked(wnd, t, i);
}

LRESULT addBitmap(Toolbar *t, WPARAM count, const TBADDBITMAP *ab) {
  if (!ab) return -1;
  // With an instance, nID names a resource, and the loaded bitmap is deleted below once its pixels
  // are copied. Without one, nID is the caller's bitmap handle, which stays the caller's.
  HBITMAP bmp = ab->hInst ? LoadBitmapA(ab->hInst, MAKEINTRESOURCEA(ab->nID))
                          : reinterpret_cast<HBITMAP>(ab->nID);
  if (!bmp) return -1;
  if (!t->ownImages) {
    // The list takes its image size from t->bitmap at the first added bitmap, so TB_SETBITMAPSIZE
    // has to come before that. It becomes the shown list only when no other was set.
    t->ownImages = ImageList_Create(t->bitmap.cx, t->bitmap.cy, ILC_COLOR24 | ILC_MASK,
                                    static_cast<INT>(count), 4);
    if (!t->images) t->images = t->ownImages;
  }
  // The count before adding is the index of the first new image: after five images, the next
  // bitmap answers 5.
  int first = ImageList_GetImageCount(t->ownImages);
  int added = ImageList_AddMasked(t->ownImages, bmp, kBitmapBackground);
  if (ab->hInst) DeleteObject(bmp);
  return added < 0 ? -1 : first;
}

LRESULT addStrings(Toolbar *t, WPARAM instance, LPARAM lp) {
  auto first = static_cast<LRESULT>(t->strings.size());
  if (instance) {
    char buf[512];
    int n = LoadStringA(reinterpret_cast<HINSTANCE>(instance), LOWORD(lp), buf, sizeof buf);
    if (n <= 0) return -1;
    t->strings.emplace_back(buf, static_cast<size_t>(n));
    return first;
  }
  const char *s = reinterpret_cast<const char *>(lp);
  if (!s) return -1;
  // A list of strings, each ended by a NUL, the list by an empty one.
  while (*s) {
    // With two strings already in the pool, "Cut" and "Paste" ended by an empty string become
    // indexes 2 and 3, and the answer is 2.
    t->strings.emplace_back(s);
    s += std::strlen(s) + 1;
  }
  return first;
}

LRESULT buttonInfo(HWND wnd, Toolbar *t, WPARAM key, TBBUTTONINFOA *info, bool set) {
  if (!info || info->cbSize < sizeof(TBBUTTONINFOA)) return -1;
  // The key is a position with TBIF_BYINDEX and a command otherwise; a failed lookup and a
  // position out of range both answer -1.
  int i = (info->dwMask & TBIF_BYINDEX) ? static_cast<int>(key) : indexOfCommand(t, key);
  if (i < 0 || i >= static_cast<int>(t->buttons.size())) return -1;
  TBBUTTON &b = t->buttons[static_cast<size_t>(i)];
  if (!set) {
    if (info->dwMask & TBIF_COMMAND) info->idCommand = b.idCommand;
    if (info->dwMask & TBIF_IMAGE) info->iImage = b.iBitmap;
    if (info->dwMask & TBIF_STATE) info->fsState = b.fsState;
    if (info->dwMask & TBIF_STYLE) info->fsStyle = b.fsStyle;
    if (info->dwMask & TBIF_LPARAM) info->lParam = b.dwData;
    if (info->dwMask & TBIF_SIZE)
      info->cx = static_cast<WORD>(t->rects[static_cast<size_t>(i)].right -
                                   t->rects[static_cast<size_t>(i)].left);
    if ((info->dwMask & TBIF_TEXT) && info->pszText && info->cchText > 0)
      copyCut(label(t, b), info->pszText, static_cast<size_t>(info->cchText));
    return i;
  }
  if (info->dwMask & TBIF_COMMAND) b.idCommand = info->idCommand;
  if (info->dwMask & TBIF_IMAGE) b.iBitmap = info->iImage;
  if (info->dwMask & TBIF_STATE) b.fsState = info->fsState;
  if (info->dwMask & TBIF_STYLE) b.fsStyle = info->fsStyle;
  if (info->dwMask & TBIF_LPARAM) b.dwData = info->lParam;
  // This follows the style and image fields on purpose of order: the new style decides whether the
  // button is a separator, and a given size then overrides the image value in iBitmap.
  if (info->dwMask & TBIF_SIZE && isSep(b)) b.iBitmap = info->cx;
  if ((info->dwMask & TBIF_TEXT) && info->pszText) {
    // Several buttons may share one pool index, so new text gets an entry of its own and leaves
    // the other labels alone.
    t->strings.emplace_back(info->pszText);
    b.iString = static_cast<INT_PTR>(t->strings.size()) - 1;
  }
  layout(wnd, t);
  return TRUE;
}

// Wraps the buttons so that the rows are at most `width` wide; answers the rows.
int wrapTo(HWND wnd, Toolbar *t, int width) {
  SIZE size = buttonSize(wnd, t);
  int x = t->indent, rows = 1;
  int lastSep = -1;
  for (size_t i = 0; i < t->buttons.size(); ++i) {
    TBBUTTON &b = t->buttons[i];
    // Earlier wrap bits are dropped for every button, hidden ones too, so the result depends only
    // on the width.
    b.fsState &= ~TBSTATE_WRAP;
    if (hidden(b)) continue;
    int w = widthOf(t, b, size);
    // The test x > t->indent lets a button wider than the whole row stand alone on it instead of
    // leaving an empty row before it.
    if (x + w > width && x > t->indent && i > 0) {
      // Break before this button: at the last separator of the row when there
      // is one, else at the button before.
      size_t at = lastSep >= 0 ? static_cast<size_t>(lastSep) : i - 1;
      t->buttons[at].fsState |= TBSTATE_WRAP;
      ++rows;
      x = t->indent;
      // Everything after the break moves to the new row and is counted again. With widths 23, 8 (a
      // separator), 23, 23 and a limit of 70, the last button would reach 77; the break goes to
      // the separator and x becomes 46.
      for (size_t k = at + 1; k <= i; ++k)
        if (!hidden(t->buttons[k])) x += widthOf(t, t->buttons[k], size);
      lastSep = -1;
      if (isSep(b)) lastSep = static_cast<int>(i);
      continue;
    }
    x += w;
    if (isSep(b)) lastSep = static_cast<int>(i);
  }
  return rows;
}

LRESULT setRows(HWND wnd, Toolbar *t, int rows, bool larger, RECT *out) {
  SIZE size = buttonSize(wnd, t);
  int total = 0;
  for (const TBBUTTON &b : t->buttons)
    if (!hidden(b)) total += widthOf(t, b, size);
  // At least one row keeps the division below from dividing by zero. Three buttons of 23 in two
  // rows start at width (69 + 1) / 2 = 35, which gives three rows, and widen to 46, which gives
  // two. The search ends at the full width, where all fit in one row.
  rows = std::max(rows, 1);
  // The narrowest width that gives no more rows than asked (more when the
  // caller allows it and fewer cannot be had).
  int width = t->indent + (total + rows - 1) / rows;
  while (wrapTo(wnd, t, width) > rows && width < t->indent + total) width += 1;
  (void)larger;
  layout(wnd, t);
  if (out) *out = RECT{0, 0, t->extent.cx, t->extent.cy};
  return 0;
}

void autoSize(HWND wnd, Toolbar *t) {
  DWORD style = styleOf(wnd);
  if (style & TBSTYLE_WRAPABLE) {
    RECT c;
    GetClientRect(wnd, &c);
    // A window without a width yet keeps its present wrap bits, as a zero width would put each
    // button on its own row.
    if (c.right > 0) wrapTo(wnd, t, c.right);
  }
  layout(wnd, t);
  if (style & CCS_NORESIZE) return;
  HWND parent = GetParent(wnd);
  RECT pr{};
  if (parent) GetClientRect(parent, &pr);
  RECT wr;
  GetWindowRect(wnd, &wr);
  // An empty toolbar has no extent, so the height of one button is the least it gets.
  int h = std::max<LONG>(t->extent.cy, t->size.cy);
  if (style & CCS_NOPARENTALIGN)
    SetWindowPos(wnd, nullptr, 0, 0, pr.right - pr.left, h,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  else
    SetWindowPos(wnd, nullptr, 0, 0, pr.right - pr.left, h, SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  Toolbar *t = state<Toolbar>(wnd);
  // Some messages arrive before WM_NCCREATE, when the window has no Toolbar yet; they get the
  // default handling.
  if (!t && msg != WM_NCCREATE) return DefWindowProcA(wnd, msg, wp, lp);
  LRESULT common = 0;
  if (commonMessage(wnd, msg, wp, lp, t, paint, &common)) {
    if (msg == WM_NCCREATE && t) {
      // These defaults must be in place before WM_CREATE, whose layout already reads the bitmap
      // size. TB_SETPARENT can name another owner later.
      t->owner = GetParent(wnd);
      t->bitmap = kDefaultBitmap;
    }
    return common;
  }
  switch (msg) {
    case WM_CREATE:
      if (styleOf(wnd) & TBSTYLE_TOOLTIPS) {
        t->tips = CreateWindowExA(0, TOOLTIPS_CLASSA, nullptr, WS_POPUP, 0, 0, 0, 0, wnd, nullptr,
                                  nullptr, nullptr);
        // ownTips records who destroys the tooltip window: one made here goes with the toolbar,
        // one given by TB_SETTOOLTIPS does not.
        t->ownTips = t->tips != nullptr;
      }
      layout(wnd, t);
      return 0;
    case WM_DESTROY:
      if (t->ownTips && IsWindow(t->tips)) DestroyWindow(t->tips);
      t->tips = nullptr;
      if (t->ownImages) ImageList_Destroy(t->ownImages);
      // The comparison has to come before ownImages is cleared, so that images does not keep a
      // handle to the destroyed list.
      if (t->images == t->ownImages) t->images = nullptr;
      t->ownImages = nullptr;
      return 0;
    case WM_SETFONT:
      t->font = reinterpret_cast<HFONT>(wp);
      layout(wnd, t);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(t->font);
    case WM_NOTIFY: {
      // The tooltip's questions go to the owner, the command as the sender's id.
      auto *hdr = reinterpret_cast<NMHDR *>(lp);
      if (hdr && hdr->hwndFrom == t->tips && t->owner)
        return SendMessageA(t->owner, WM_NOTIFY, wp, lp);
      return 0;
    }
    case WM_MOUSEMOVE: {
      relayToTips(wnd, t, msg, wp, lp);
      POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      // While a button is held, moves only switch its pressed look on and off; the hot button
      // stays as it was.
      if (t->pressed >= 0) {
        bool inside = hitTest(t, p) == t->pressed;
        if (inside != t->pressedInside) {
          t->pressedInside = inside;
          invalidateItem(wnd, t, t->pressed);
        }
        return 0;
      }
      int i = hitTest(t, p);
      setHot(wnd, t, clickable(t, i) ? i : -1);
      // TrackMouseEvent reports one leave and then stops, so it is asked again on each move.
      // Without it the highlight would stay on after the mouse left the window.
      if (t->hot >= 0) {
        TRACKMOUSEEVENT tme{};
        tme.cbSize = sizeof tme;
        tme.dwFlags = TME_LEAVE;
        tme.hwndTrack = wnd;
        TrackMouseEvent(&tme);
      }
      return 0;
    }
    case WM_MOUSELEAVE:
      if (t->pressed < 0) setHot(wnd, t, -1);
      return 0;
    case WM_LBUTTONDOWN:
    // The class has CS_DBLCLKS, so the second press of a quick pair comes as a double click; it
    // must count as a press or every second fast click would be lost.
    case WM_LBUTTONDBLCLK:
      relayToTips(wnd, t, msg, wp, lp);
      onPress(wnd, t, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    case WM_LBUTTONUP:
      relayToTips(wnd, t, msg, wp, lp);
      onRelease(wnd, t, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)});
      return 0;
    case WM_CAPTURECHANGED:
      // Another window took the capture, so the press is cancelled without a click.
      if (t->pressed >= 0 && reinterpret_cast<HWND>(lp) != wnd) {
        invalidateItem(wnd, t, t->pressed);
        t->pressed = -1;
        t->pressedInside = false;
      }
      return 0;
    case TB_BUTTONSTRUCTSIZE:
      return 0;
    case TB_ENABLEBUTTON:
      return changeState(wnd, t, wp, TBSTATE_ENABLED, LOWORD(lp) != 0);
    case TB_CHECKBUTTON:
      return changeState(wnd, t, wp, TBSTATE_CHECKED, LOWORD(lp) != 0);
    case TB_PRESSBUTTON:
      return changeState(wnd, t, wp, TBSTATE_PRESSED, LOWORD(lp) != 0);
    case TB_HIDEBUTTON:
      return changeState(wnd, t, wp, TBSTATE_HIDDEN, LOWORD(lp) != 0);
    case TB_INDETERMINATE:
      return changeState(wnd, t, wp, TBSTATE_INDETERMINATE, LOWORD(lp) != 0);
    case TB_ISBUTTONENABLED:
    case TB_ISBUTTONCHECKED:
    case TB_ISBUTTONPRESSED:
    case TB_ISBUTTONHIDDEN: {
      int i = indexOfCommand(t, wp);
      if (i < 0) return 0;
      // The table is indexed by the message number, so its order must match the four consecutive
      // TB_ISBUTTON messages named above.
      static constexpr BYTE kBits[] = {TBSTATE_ENABLED, TBSTATE_CHECKED, TBSTATE_PRESSED,
                                       TBSTATE_HIDDEN};
      return (t->buttons[static_cast<size_t>(i)].fsState & kBits[msg - TB_ISBUTTONENABLED]) != 0;
    }
    case TB_SETSTATE: {
      int i = indexOfCommand(t, wp);
      if (i < 0) return FALSE;
      BYTE old = t->buttons[static_cast<size_t>(i)].fsState;
      // This replaces the whole state byte, unlike changeState: sending only TBSTATE_CHECKED also
      // disables the button.
      t->buttons[static_cast<size_t>(i)].fsState = static_cast<BYTE>(LOWORD(lp));
      if ((old ^ LOWORD(lp)) & (TBSTATE_HIDDEN | TBSTATE_WRAP))
        layout(wnd, t);
      else
        invalidateItem(wnd, t, i);
      return TRUE;
    }
    case TB_GETSTATE: {
      int i = indexOfCommand(t, wp);
      return i < 0 ? -1 : t->buttons[static_cast<size_t>(i)].fsState;
    }
    case TB_ADDBITMAP:
      return addBitmap(t, wp, reinterpret_cast<const TBADDBITMAP *>(lp));
    case TB_ADDSTRINGA:
      return addStrings(t, wp, lp);
    case TB_ADDBUTTONSA:
    case TB_INSERTBUTTONA: {
      auto *in = reinterpret_cast<const TBBUTTON *>(lp);
      if (!in) return FALSE;
      size_t count = msg == TB_ADDBUTTONSA ? wp : 1;
      size_t at = t->buttons.size();
      // A negative index and one past the end both append: index 10 with four buttons inserts at
      // 4.
      if (msg == TB_INSERTBUTTONA && static_cast<INT_PTR>(wp) >= 0)
        at = std::min(static_cast<size_t>(wp), t->buttons.size());
      t->buttons.insert(t->buttons.begin() + static_cast<ptrdiff_t>(at), in, in + count);
      // The indexes after the insertion point have shifted, so the old hot index could name
      // another button.
      t->hot = -1;
      layout(wnd, t);
      return TRUE;
    }
    case TB_DELETEBUTTON: {
      if (wp >= t->buttons.size()) return FALSE;
      t->buttons.erase(t->buttons.begin() + static_cast<ptrdiff_t>(wp));
      t->hot = -1;
      if (t->pressed >= 0) {
        // As in onRelease, the press is forgotten before the capture is let go.
        t->pressed = -1;
        if (GetCapture() == wnd) ReleaseCapture();
      }
      layout(wnd, t);
      return TRUE;
    }
    case TB_GETBUTTON:
      if (wp >= t->buttons.size() || !lp) return FALSE;
      *reinterpret_cast<TBBUTTON *>(lp) = t->buttons[wp];
      return TRUE;
    case TB_BUTTONCOUNT:
      return static_cast<LRESULT>(t->buttons.size());
    case TB_COMMANDTOINDEX:
      return indexOfCommand(t, wp);
    case TB_SETCMDID:
      if (wp >= t->buttons.size()) return FALSE;
      t->buttons[wp].idCommand = static_cast<INT>(lp);
      return TRUE;
    case TB_GETITEMRECT:
      if (wp >= t->buttons.size() || !lp || hidden(t->buttons[wp])) return FALSE;
      *reinterpret_cast<RECT *>(lp) = t->rects[wp];
      return TRUE;
    case TB_GETRECT: {
      int i = indexOfCommand(t, wp);
      if (i < 0 || !lp) return FALSE;
      *reinterpret_cast<RECT *>(lp) = t->rects[static_cast<size_t>(i)];
      return TRUE;
    }
    case TB_SETBUTTONSIZE:
      // This is a lower limit and not the final size; bitmap and labels may enlarge it, and
      // TB_GETBUTTONSIZE answers the computed one.
      t->button = SIZE{LOWORD(lp), HIWORD(lp)};
      layout(wnd, t);
      return TRUE;
    case TB_SETBITMAPSIZE:
      t->bitmap = SIZE{LOWORD(lp), HIWORD(lp)};
      layout(wnd, t);
      return TRUE;
    case TB_GETBUTTONSIZE:
      return MAKELONG(t->size.cx, t->size.cy);
    case TB_AUTOSIZE:
      autoSize(wnd, t);
      return 0;
    case TB_SETROWS:
      return setRows(wnd, t, LOWORD(wp), HIWORD(wp) != 0, reinterpret_cast<RECT *>(lp));
    case TB_GETROWS:
      return t->rows;
    case TB_SETINDENT:
      t->indent = static_cast<int>(wp);
      layout(wnd, t);
      return TRUE;
    case TB_SETIMAGELIST:
    case TB_SETHOTIMAGELIST:
    case TB_SETDISABLEDIMAGELIST: {
      HIMAGELIST &slot = msg == TB_SETIMAGELIST      ? t->images
                         : msg == TB_SETHOTIMAGELIST ? t->hotImages
                                                     : t->disabledImages;
      // The previous list is handed back and not destroyed, while a list made by addBitmap stays
      // in ownImages until WM_DESTROY. No layout is needed, as sizes come from t->bitmap and not
      // from the list.
      HIMAGELIST old = slot;
      slot = reinterpret_cast<HIMAGELIST>(lp);
      InvalidateRect(wnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(t->images);
    case TB_GETHOTIMAGELIST:
      return reinterpret_cast<LRESULT>(t->hotImages);
    case TB_GETDISABLEDIMAGELIST:
      return reinterpret_cast<LRESULT>(t->disabledImages);
    case TB_SETSTYLE:
      SetWindowLongA(wnd, GWL_STYLE, static_cast<LONG>(lp));
      layout(wnd, t);
      return 0;
    case TB_GETSTYLE:
      return styleOf(wnd);
    case TB_SETEXTENDEDSTYLE: {
      DWORD old = t->exStyle;
      t->exStyle = static_cast<DWORD>(lp);
      // The arrows' extended style changes button widths, so the places must be computed again.
      layout(wnd, t);
      return old;
    }
    case TB_GETEXTENDEDSTYLE:
      return t->exStyle;
    case TB_GETBUTTONINFOA:
    case TB_SETBUTTONINFOA:
      return buttonInfo(wnd, t, wp, reinterpret_cast<TBBUTTONINFOA *>(lp),
                        msg == TB_SETBUTTONINFOA);
    case TB_GETBUTTONTEXTA: {
      int i = indexOfCommand(t, wp);
      if (i < 0) return -1;
      std::string s = label(t, t->buttons[static_cast<size_t>(i)]);
      // A null lp asks for the length only; otherwise the buffer must hold that length and the
      // ending NUL.
      if (lp) std::memcpy(reinterpret_cast<char *>(lp), s.c_str(), s.size() + 1);
      return static_cast<LRESULT>(s.size());
    }
    case TB_HITTEST: {
      auto *p = reinterpret_cast<const POINT *>(lp);
      return p ? hitTest(t, *p) : -1;
    }
    case TB_GETHOTITEM:
      return t->hot;
    case TB_SETHOTITEM: {
      int old = t->hot;
      setHot(wnd, t, clickable(t, static_cast<int>(wp)) ? static_cast<int>(wp) : -1);
      return old;
    }
    case TB_SETPARENT: {
      HWND old = t->owner;
      t->owner = reinterpret_cast<HWND>(wp);
      return reinterpret_cast<LRESULT>(old);
    }
    case TB_GETTOOLTIPS:
      return reinterpret_cast<LRESULT>(t->tips);
    case TB_SETTOOLTIPS:
      if (t->ownTips && IsWindow(t->tips) && t->tips != reinterpret_cast<HWND>(wp))
        DestroyWindow(t->tips);
      t->tips = reinterpret_cast<HWND>(wp);
      t->ownTips = false;
      syncTooltips(wnd, t);
      return 0;
    case TB_CUSTOMIZE:
      customize(wnd, t);
      return 0;
    case TB_SAVERESTOREA:
      return saveRestore(wnd, t, wp != 0, reinterpret_cast<const TBSAVEPARAMSA *>(lp));
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

}  // namespace

LRESULT notifyOwner(HWND wnd, const Toolbar *t, NMHDR *hdr, UINT code) {
  // The owner gets only the address of hdr, so in a larger structure such as NMTOOLBARA it has to
  // be the first member. Without an owner the answer is 0.
  hdr->hwndFrom = wnd;
  hdr->idFrom = static_cast<UINT_PTR>(GetDlgCtrlID(wnd));
  hdr->code = code;
  if (!t->owner) return 0;
  return SendMessageA(t->owner, WM_NOTIFY, hdr->idFrom, reinterpret_cast<LPARAM>(hdr));
}

void syncTooltips(HWND wnd, Toolbar *t) {
  if (!t->tips || !IsWindow(t->tips)) return;
  TOOLINFOA ti{};
  ti.cbSize = sizeof ti;
  ti.hwnd = wnd;
  // The old tools are removed by the ids remembered when they were added, since the button list
  // may have changed since then.
  for (UINT_PTR id : t->tipIds) {
    ti.uId = id;
    SendMessageA(t->tips, TTM_DELTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
  }
  t->tipIds.clear();
  for (size_t i = 0; i < t->buttons.size(); ++i) {
    const TBBUTTON &b = t->buttons[i];
    if (isSep(b) || hidden(b)) continue;
    // The cast through UINT keeps a negative command from being sign-extended: on 64 bits, -1
    // becomes 0xFFFFFFFF.
    ti.uId = static_cast<UINT_PTR>(static_cast<UINT>(b.idCommand));
    ti.rect = t->rects[i];
    // No text is stored: the tooltip asks for it with WM_NOTIFY when it is about to show, and proc
    // passes that question to the owner.
    ti.lpszText = LPSTR_TEXTCALLBACKA;
    SendMessageA(t->tips, TTM_ADDTOOLA, 0, reinterpret_cast<LPARAM>(&ti));
    t->tipIds.push_back(ti.uId);
  }
}

// This has to run before the first toolbar window is created, as it ties the class name to proc.
void registerToolbar() { registerClass(TOOLBARCLASSNAMEA, proc, CS_DBLCLKS, IDC_ARROW); }

}  // namespace controls
