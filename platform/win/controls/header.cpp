// The header: a row of column buttons. Items keep their index; their order
// on screen is a separate array. A divider drag resizes live (each step
// asks HDN_ITEMCHANGING and reports HDN_ITEMCHANGED); clicks, double clicks
// on items and dividers, and right clicks are reported. Columns are never
// reordered by dragging.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/controls/control.h"
#include "platform/win/display/metrics.h"

namespace controls {
namespace {

// The zone is half-open: a divider at x 100 is grabbed from 96 through 103.
constexpr int kDividerZone = 4;  // pixels either side of a divider that grab it
constexpr int kTextMargin = 6;   // between an item's edge and its text
constexpr int kExtraHeight = 6;  // header height beyond the text's

// One column. The width is never negative, because applyItem and changeWidth both clamp it; a
// width of 0 hides the column, though hitTest can still find its divider.
struct Item {
  int width = 0;
  std::string text;
  int fmt = HDF_LEFT | HDF_STRING;
  LPARAM lParam = 0;
  int image = 0;
  HBITMAP bitmap = nullptr;
};

// Keeps `items` and `order` the same length, with `order` a permutation of 0 to count-1. Whatever
// inserts, deletes or reorders items must update both, since painting and hit testing index
// `items` through `order` without a check.
struct Header {
  std::vector<Item> items;
  // With {2, 0, 1}, item 2 is drawn leftmost and item 1 rightmost.
  std::vector<int> order;  // display position -> index
  HFONT font = nullptr;
  HIMAGELIST images = nullptr;
  // mouseDown starts Track (a divider drag) or Press (a button held down) and takes the mouse
  // capture; endMode is the way back to None.
  enum class Mode { None, Track, Press } mode = Mode::None;
  int item = -1;       // the item tracked or pressed
  // Signed: a press at x 102 on a divider at 100 stores 2, one at 97 stores -3. Subtracting it
  // during the drag keeps the divider from jumping to the pointer.
  int grabOffset = 0;  // where in the divider zone the press landed
  bool pressedInside = false;
};

int count(const Header *h) { return static_cast<int>(h->items.size()); }

// Positions aren't stored; the left edge is the sum of the widths displayed before the item. The
// result is in client coordinates, and all zeros when the index is not in `order`.
RECT itemRect(HWND wnd, const Header *h, int index) {
  RECT client;
  GetClientRect(wnd, &client);
  int x = 0;
  for (int idx : h->order) {
    int w = h->items[static_cast<size_t>(idx)].width;
    if (idx == index) return RECT{x, client.top, x + w, client.bottom};
    x += w;
  }
  return RECT{0, 0, 0, 0};
}

// What lies under a client point: item, divider (the item left of it).
void hitTest(HWND wnd, const Header *h, HDHITTESTINFO *hit) {
  RECT client;
  GetClientRect(wnd, &client);
  hit->iItem = -1;
  hit->flags = 0;
  POINT p = hit->pt;
  if (p.y < client.top) hit->flags |= HHT_ABOVE;
  if (p.y >= client.bottom) hit->flags |= HHT_BELOW;
  if (p.x < client.left) hit->flags |= HHT_TOLEFT;
  if (p.x >= client.right) hit->flags |= HHT_TORIGHT;
  // Outside the client area the flags can combine, such as above and to the left, and iItem stays
  // -1.
  if (hit->flags) return;
  // Dividers first, right to left, so a zero-width column's divider is
  // reached from its right neighbour's edge (HHT_ONDIVOPEN).
  int x = 0;
  std::vector<int> rights;
  for (int idx : h->order) {
    x += h->items[static_cast<size_t>(idx)].width;
    rights.push_back(x);
  }
  // With widths 50, 0 and 60 the right edges are 50, 50 and 110. At x 52 the hidden middle column
  // matches first and reports HHT_ONDIVOPEN; at x 48 it is skipped, and the first column reports
  // HHT_ONDIVIDER.
  for (int pos = count(h) - 1; pos >= 0; --pos) {
    int right = rights[static_cast<size_t>(pos)];
    if (p.x >= right - kDividerZone && p.x < right + kDividerZone) {
      int idx = h->order[static_cast<size_t>(pos)];
      // A hidden (zero-width) column: right of its divider opens it, left
      // of it grabs the visible neighbour's.
      if (h->items[static_cast<size_t>(idx)].width == 0) {
        if (p.x < right) continue;
        hit->iItem = idx;
        hit->flags = HHT_ONDIVOPEN;
        return;
      }
      hit->iItem = idx;
      hit->flags = HHT_ONDIVIDER;
      return;
    }
  }
  x = 0;
  for (int idx : h->order) {
    int w = h->items[static_cast<size_t>(idx)].width;
    // The half-open test means a zero-width column can never match here.
    if (p.x >= x && p.x < x + w) {
      hit->iItem = idx;
      hit->flags = HHT_ONHEADER;
      return;
    }
    x += w;
  }
  // Inside the client area but right of the last column.
  hit->flags = HHT_NOWHERE;
}

// Returns the answer notify gives. Callers treat nonzero as a refusal for HDN_ITEMCHANGING,
// HDN_BEGINTRACK and HDN_TRACK, and ignore it for the rest. `item` may be null, as it is for
// clicks.
LRESULT sendHeader(HWND wnd, UINT code, int index, int button, HDITEMA *item) {
  NMHEADERA nm{};
  nm.iItem = index;
  nm.iButton = button;
  nm.pitem = item;
  return notify(wnd, &nm.hdr, code);
}

// A width change as the user makes it: asked first, reported after.
bool changeWidth(HWND wnd, Header *h, int index, int width) {
  width = std::max(0, width);
  Item &it = h->items[static_cast<size_t>(index)];
  // An unchanged width counts as success and sends nothing, so mouse moves that leave the width
  // alone cause no notifications or repaint.
  if (it.width == width) return true;
  HDITEMA change{};
  change.mask = HDI_WIDTH;
  change.cxy = width;
  if (sendHeader(wnd, HDN_ITEMCHANGINGA, index, 0, &change)) return false;
  it.width = width;
  InvalidateRect(wnd, nullptr, TRUE);
  sendHeader(wnd, HDN_ITEMCHANGEDA, index, 0, &change);
  return true;
}

// Writes only the fields the caller's mask asks for. The display position is passed in because an
// Item doesn't know its own.
void fillItem(const Item &it, int order, HDITEMA *out) {
  if (out->mask & HDI_WIDTH) out->cxy = it.width;
  if (out->mask & HDI_FORMAT) out->fmt = it.fmt;
  if (out->mask & HDI_LPARAM) out->lParam = it.lParam;
  if (out->mask & HDI_IMAGE) out->iImage = it.image;
  if (out->mask & HDI_BITMAP) out->hbm = it.bitmap;
  if (out->mask & HDI_ORDER) out->iOrder = order;
  if ((out->mask & HDI_TEXT) && out->pszText && out->cchTextMax > 0) {
    // One byte is kept for the terminator: a cchTextMax of 10 copies at most 9 bytes, and longer
    // text is cut.
    size_t n = std::min(it.text.size(), static_cast<size_t>(out->cchTextMax - 1));
    std::copy_n(it.text.data(), n, out->pszText);
    out->pszText[n] = '\0';
  }
}

// Fields outside the mask keep their values, so this serves both a fresh Item on insert and a
// partial update. HDI_ORDER is left to the callers, because the position lives in the Header.
void applyItem(Item *it, const HDITEMA *in) {
  if (in->mask & HDI_WIDTH) it->width = std::max(0, in->cxy);
  if (in->mask & HDI_FORMAT) it->fmt = in->fmt;
  if (in->mask & HDI_LPARAM) it->lParam = in->lParam;
  if (in->mask & HDI_IMAGE) it->image = in->iImage;
  if (in->mask & HDI_BITMAP) it->bitmap = in->hbm;
  // LPSTR_TEXTCALLBACK and resource ids are markers rather than addresses of text, so they must
  // not be read as strings; they and null store an empty text.
  if (in->mask & HDI_TEXT)
    it->text = in->pszText && !IS_INTRESOURCE(in->pszText) && in->pszText != LPSTR_TEXTCALLBACKA
                   ? in->pszText
                   : "";
}

int positionOf(const Header *h, int index) {
  auto it = std::find(h->order.begin(), h->order.end(), index);
  return it == h->order.end() ? -1 : static_cast<int>(it - h->order.begin());
}

// Handles a new index as well as one already placed. The old entry goes first, so `pos` counts
// places in the array without it: moving 0 to position 2 in {0, 1, 2} gives {1, 2}, then {1, 2,
// 0}. Positions out of range are clamped to the ends.
void moveToPosition(Header *h, int index, int pos) {
  auto it = std::find(h->order.begin(), h->order.end(), index);
  if (it != h->order.end()) h->order.erase(it);
  pos = std::clamp(pos, 0, static_cast<int>(h->order.size()));
  h->order.insert(h->order.begin() + pos, index);
}

void paint(HWND wnd, Header *h, HDC dc, const RECT &) {
  RECT client;
  GetClientRect(wnd, &client);
  FillRect(dc, &client, GetSysColorBrush(COLOR_BTNFACE));
  HGDIOBJ oldFont = SelectObject(dc, fontOr(h->font));
  SetBkMode(dc, TRANSPARENT);
  SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
  bool buttons = (styleOf(wnd) & HDS_BUTTONS) != 0;
  int x = 0;
  for (int idx : h->order) {
    const Item &it = h->items[static_cast<size_t>(idx)];
    RECT r{x, client.top, x + it.width, client.bottom};
    // Advanced before either `continue` below, so skipped and owner-drawn columns still take up
    // their width.
    x += it.width;
    if (it.width <= 0) continue;
    bool pressed = h->mode == Header::Mode::Press && h->item == idx && h->pressedInside;
    // The parent draws the whole cell into this same DC, with the item's lParam as itemData; no
    // edge, image or text is added here.
    if (it.fmt & HDF_OWNERDRAW) {
      DRAWITEMSTRUCT di{};
      di.CtlType = ODT_HEADER;
      di.CtlID = static_cast<UINT>(GetDlgCtrlID(wnd));
      di.itemID = static_cast<UINT>(idx);
      di.itemAction = ODA_DRAWENTIRE;
      di.itemState = pressed ? ODS_SELECTED : 0u;
      di.hwndItem = wnd;
      di.hDC = dc;
      di.rcItem = r;
      di.itemData = static_cast<ULONG_PTR>(it.lParam);
      if (HWND parent = GetParent(wnd))
        SendMessageA(parent, WM_DRAWITEM, di.CtlID, reinterpret_cast<LPARAM>(&di));
      continue;
    }
    RECT edge = r;
    if (pressed)
      FrameRect(dc, &edge, GetSysColorBrush(COLOR_BTNSHADOW));
    else
      DrawEdge(dc, &edge, buttons ? EDGE_RAISED : BDR_RAISEDINNER, BF_RECT | BF_SOFT);
    RECT text = r;
    InflateRect(&text, -kTextMargin, 0);
    // Shifting the content by a pixel makes the button look pushed in.
    if (pressed) OffsetRect(&text, 1, 1);
    if ((it.fmt & HDF_IMAGE) && h->images) {
      int cx = 0, cy = 0;
      ImageList_GetIconSize(h->images, &cx, &cy);
      // Centred vertically: a 16-pixel icon in a 24-pixel row starts 4 pixels down. The text then
      // begins 3 pixels after the icon.
      ImageList_Draw(h->images, it.image, dc, text.left, r.top + (r.bottom - r.top - cy) / 2,
                     ILD_TRANSPARENT);
      text.left += cx + kTextMargin / 2;
    }
    UINT format = DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX | DT_END_ELLIPSIS;
    // Left alignment needs no flag, as DT_LEFT is 0.
    if ((it.fmt & HDF_JUSTIFYMASK) == HDF_RIGHT) format |= DT_RIGHT;
    if ((it.fmt & HDF_JUSTIFYMASK) == HDF_CENTER) format |= DT_CENTER;
    DrawTextA(dc, it.text.c_str(), static_cast<INT>(it.text.size()), &text, format);
  }
  SelectObject(dc, oldFont);
}

// Measures the current font, so the result changes with WM_SETFONT: a text height of 13 gives 19.
int heightFor(HWND wnd, Header *h) {
  HDC dc = GetDC(wnd);
  HGDIOBJ old = SelectObject(dc, fontOr(h->font));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(wnd, dc);
  return tm.tmHeight + kExtraHeight;
}

void mouseDown(HWND wnd, Header *h, LPARAM lp, bool dbl) {
  HDHITTESTINFO hit{};
  hit.pt = POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
  hitTest(wnd, h, &hit);
  if (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN)) {
    // A double click on a divider is only reported and starts no drag.
    if (dbl) {
      sendHeader(wnd, HDN_DIVIDERDBLCLICKA, hit.iItem, 0, nullptr);
      return;
    }
    HDITEMA info{};
    info.mask = HDI_WIDTH;
    info.cxy = h->items[static_cast<size_t>(hit.iItem)].width;
    if (sendHeader(wnd, HDN_BEGINTRACKA, hit.iItem, 0, &info)) return;  // refused
    // Read after the parent has answered, so the offset is taken from where the divider is now.
    RECT r = itemRect(wnd, h, hit.iItem);
    h->mode = Header::Mode::Track;
    h->item = hit.iItem;
    h->grabOffset = hit.pt.x - r.right;
    SetCapture(wnd);
    return;
  }
  if (!(hit.flags & HHT_ONHEADER)) return;
  if (dbl) {
    sendHeader(wnd, HDN_ITEMDBLCLICKA, hit.iItem, 0, nullptr);
    return;
  }
  // Without HDS_BUTTONS items don't act as buttons: Press is never entered, so no HDN_ITEMCLICK
  // follows on release.
  if (!(styleOf(wnd) & HDS_BUTTONS)) return;
  h->mode = Header::Mode::Press;
  h->item = hit.iItem;
  h->pressedInside = true;
  SetCapture(wnd);
  InvalidateRect(wnd, nullptr, TRUE);
}

// Ends a drag or press from any cause. `release` is false when the capture has already gone. A
// drag reports its final width with HDN_ENDTRACK; a click is left to the WM_LBUTTONUP handler.
void endMode(HWND wnd, Header *h, bool release) {
  Header::Mode mode = h->mode;
  int item = h->item;
  // Reset before ReleaseCapture, which sends WM_CAPTURECHANGED straight back to this window; that
  // handler must find None, or the drag would be ended and reported twice.
  h->mode = Header::Mode::None;
  h->item = -1;
  if (release && GetCapture() == wnd) ReleaseCapture();
  if (mode == Header::Mode::Track && item >= 0 && item < count(h)) {
    HDITEMA info{};
    info.mask = HDI_WIDTH;
    info.cxy = h->items[static_cast<size_t>(item)].width;
    sendHeader(wnd, HDN_ENDTRACKA, item, 0, &info);
  }
  if (mode == Header::Mode::Press) InvalidateRect(wnd, nullptr, TRUE);
}

LRESULT proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  Header *h = state<Header>(wnd);
  if (!h && msg != WM_NCCREATE) return DefWindowProcA(wnd, msg, wp, lp);
  LRESULT common = 0;
  if (commonMessage(wnd, msg, wp, lp, h, paint, &common)) return common;
  switch (msg) {
    case WM_SETFONT:
      h->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(h->font);
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
      mouseDown(wnd, h, lp, msg == WM_LBUTTONDBLCLK);
      return 0;
    case WM_MOUSEMOVE: {
      int x = GET_X_LPARAM(lp);
      if (h->mode == Header::Mode::Track) {
        RECT r = itemRect(wnd, h, h->item);
        // With the left edge at 50 and a grab offset of 2, a pointer at 130 gives a width of 78.
        // The capture lets the pointer go left of the column, hence the clamp at 0.
        int width = std::max<int>(0, x - h->grabOffset - r.left);
        HDITEMA info{};
        info.mask = HDI_WIDTH;
        info.cxy = width;
        // The parent can refuse a step here or at HDN_ITEMCHANGING within changeWidth; either way
        // the drag goes on and the next move asks again.
        if (!sendHeader(wnd, HDN_TRACKA, h->item, 0, &info)) changeWidth(wnd, h, h->item, width);
      } else if (h->mode == Header::Mode::Press) {
        // The capture keeps moves coming from outside the item, so the button pops up when the
        // pointer leaves and sinks again when it returns.
        RECT r = itemRect(wnd, h, h->item);
        bool inside = PtInRect(&r, POINT{x, GET_Y_LPARAM(lp)}) != FALSE;
        if (inside != h->pressedInside) {
          h->pressedInside = inside;
          InvalidateRect(wnd, nullptr, TRUE);
        }
      }
      return 0;
    }
    case WM_LBUTTONUP: {
      // Both values are read before endMode clears the state. The click is sent last, so the
      // parent handles it with the capture released and the button drawn up.
      int item = h->item;
      bool click = h->mode == Header::Mode::Press && h->pressedInside;
      endMode(wnd, h, true);
      if (click) sendHeader(wnd, HDN_ITEMCLICKA, item, 0, nullptr);
      return 0;
    }
    case WM_CAPTURECHANGED:
      // The capture went elsewhere: a drag keeps the width reached so far, and a press ends
      // without a click.
      if (h->mode != Header::Mode::None) endMode(wnd, h, false);
      return 0;
    case WM_RBUTTONUP: {
      NMHDR hdr{};
      notify(wnd, &hdr, NM_RCLICK);
      return 0;
    }
    case WM_SETCURSOR: {
      // WM_SETCURSOR carries no coordinates, so the pointer position is fetched and converted for
      // hitTest.
      POINT p{};
      GetCursorPos(&p);
      ScreenToClient(wnd, &p);
      HDHITTESTINFO hit{};
      hit.pt = p;
      hitTest(wnd, h, &hit);
      if (LOWORD(lp) == HTCLIENT && (hit.flags & (HHT_ONDIVIDER | HHT_ONDIVOPEN))) {
        SetCursor(UserStandardCursor(IDC_SIZEWE));
        return TRUE;
      }
      return DefWindowProcA(wnd, msg, wp, lp);
    }
    case HDM_GETITEMCOUNT:
      return count(h);
    case HDM_INSERTITEMA: {
      auto *in = reinterpret_cast<const HDITEMA *>(lp);
      if (!in) return -1;
      // An index past the end appends, and a negative one inserts at the front.
      int index = std::clamp(static_cast<int>(wp), 0, count(h));
      Item it;
      applyItem(&it, in);
      h->items.insert(h->items.begin() + index, it);
      // Renumbers before the new index is placed, or it would clash with the item already using
      // it. Inserting at 1 into order {1, 0} gives {2, 0}, then {2, 1, 0}.
      for (int &o : h->order)
        if (o >= index) ++o;
      moveToPosition(h, index, (in->mask & HDI_ORDER) ? in->iOrder : index);
      InvalidateRect(wnd, nullptr, TRUE);
      return index;
    }
    case HDM_DELETEITEM: {
      int index = static_cast<int>(wp);
      if (index < 0 || index >= count(h)) return FALSE;
      // Done while the item still exists, so HDN_ENDTRACK can report its width and no drag or
      // press is left holding an index that the erase shifts.
      if (h->mode != Header::Mode::None) endMode(wnd, h, true);
      h->items.erase(h->items.begin() + index);
      h->order.erase(std::find(h->order.begin(), h->order.end(), index));
      // Closes the gap in the numbering: deleting item 1 from {2, 1, 0} leaves {2, 0}, which
      // becomes {1, 0}.
      for (int &o : h->order)
        if (o > index) --o;
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    }
    case HDM_GETITEMA: {
      int index = static_cast<int>(wp);
      auto *out = reinterpret_cast<HDITEMA *>(lp);
      if (!out || index < 0 || index >= count(h)) return FALSE;
      fillItem(h->items[static_cast<size_t>(index)], positionOf(h, index), out);
      return TRUE;
    }
    case HDM_SETITEMA: {
      int index = static_cast<int>(wp);
      auto *in = reinterpret_cast<const HDITEMA *>(lp);
      if (!in || index < 0 || index >= count(h)) return FALSE;
      // The notifications get a copy, while applyItem reads the caller's structure; changes the
      // parent makes to the copy are not applied.
      HDITEMA copy = *in;
      if (sendHeader(wnd, HDN_ITEMCHANGINGA, index, 0, &copy)) return FALSE;
      applyItem(&h->items[static_cast<size_t>(index)], in);
      if (in->mask & HDI_ORDER) moveToPosition(h, index, in->iOrder);
      InvalidateRect(wnd, nullptr, TRUE);
      sendHeader(wnd, HDN_ITEMCHANGEDA, index, 0, &copy);
      return TRUE;
    }
    case HDM_LAYOUT: {
      auto *layout = reinterpret_cast<HDLAYOUT *>(lp);
      if (!layout || !layout->prc || !layout->pwpos) return FALSE;
      // A hidden header takes no height, which leaves the caller's rectangle as it was.
      int height = (styleOf(wnd) & HDS_HIDDEN) ? 0 : heightFor(wnd, h);
      RECT *r = layout->prc;
      *layout->pwpos = WINDOWPOS{wnd, nullptr, r->left, r->top, r->right - r->left, height, 0};
      // The window isn't moved here: the caller gets the placement to apply, and the rectangle
      // shrinks to what remains below. A top of 0 and a height of 19 leave the content starting at
      // 19.
      r->top += height;
      return TRUE;
    }
    case HDM_HITTEST: {
      auto *hit = reinterpret_cast<HDHITTESTINFO *>(lp);
      if (!hit) return -1;
      hitTest(wnd, h, hit);
      return hit->iItem;
    }
    case HDM_GETITEMRECT: {
      int index = static_cast<int>(wp);
      auto *r = reinterpret_cast<RECT *>(lp);
      if (!r || index < 0 || index >= count(h)) return FALSE;
      *r = itemRect(wnd, h, index);
      return TRUE;
    }
    case HDM_SETIMAGELIST: {
      // The previous list is handed back to the caller and not destroyed.
      HIMAGELIST old = h->images;
      h->images = reinterpret_cast<HIMAGELIST>(lp);
      InvalidateRect(wnd, nullptr, TRUE);
      return reinterpret_cast<LRESULT>(old);
    }
    case HDM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(h->images);
    case HDM_ORDERTOINDEX: {
      int pos = static_cast<int>(wp);
      // A position out of range comes back unchanged.
      return pos >= 0 && pos < count(h) ? h->order[static_cast<size_t>(pos)]
                                        : static_cast<LRESULT>(wp);
    }
    case HDM_GETORDERARRAY: {
      auto *out = reinterpret_cast<INT *>(lp);
      // The caller's count must match exactly, since that many entries are written to its array.
      if (!out || static_cast<int>(wp) != count(h)) return FALSE;
      std::copy(h->order.begin(), h->order.end(), out);
      return TRUE;
    }
    case HDM_SETORDERARRAY: {
      auto *in = reinterpret_cast<const INT *>(lp);
      if (!in || static_cast<int>(wp) != count(h)) return FALSE;
      std::vector<int> order(in, in + count(h));
      // Sorted, a valid order reads 0, 1, 2 and so on: {2, 0, 1} passes, while {0, 0, 2} fails at
      // the second entry. `order` is replaced only after the check, so a refused array changes
      // nothing.
      std::vector<int> sorted = order;
      std::sort(sorted.begin(), sorted.end());
      for (int i = 0; i < count(h); ++i)
        if (sorted[static_cast<size_t>(i)] != i) return FALSE;  // not a permutation
      h->order = order;
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    }
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

}  // namespace

// Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK, and double clicks on items and
// dividers would go unreported.
void registerHeader() { registerClass(WC_HEADER, proc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW); }

}  // namespace controls
