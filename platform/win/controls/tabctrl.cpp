// The tab control: one row of tabs with text and an image from its image
// list. A press on another tab, or Left/Right with the focus, asks the
// parent with TCN_SELCHANGING (non-zero refuses) and then tells it with
// TCN_SELCHANGE; TCM_SETCURSEL changes the selection without notices.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/win/controls/control.h"
#include "platform/win/controls/dlgctl.h"
#include "platform/win/controls/listrows.h"
#include "platform/win/display/metrics.h"

namespace controls {
namespace {

// Lays out a row of tabs above a raised panel, measuring the tabs again at each use instead of
// storing positions. itemRect adds up the widths from tabWidth, and painting, hit testing and
// TCM_GETITEMRECT all take their places from it, so they agree. Mouse and keys end in userSelect,
// which asks and tells the parent; messages from the program change the items or the selection
// directly. sel is an index into items, or -1 for none, and has to be adjusted when items are
// inserted or removed.
constexpr int kMargin = 2;      // around the row of tabs
constexpr int kPadX = 6;        // text to the tab's sides
constexpr int kPadY = 3;        // text to the tab's top and bottom
constexpr int kImageGap = 3;    // image to text
constexpr int kPanelInset = 4;  // the display area inside the panel's frame

struct TabItem {
  std::string text;
  // -1 means no image, and then no room is left for one.
  INT image = -1;
  LPARAM data = 0;
};

struct Tab {
  std::vector<TabItem> items;
  int sel = -1;
  // Borrowed like the font: messages swap the handle, and nothing here destroys either.
  HIMAGELIST images = nullptr;
  HFONT font = nullptr;
  bool focused = false;
};

// Takes a signed index, so a wParam of -1 is refused instead of becoming a huge number.
bool valid(const Tab *t, INT_PTR i) { return i >= 0 && i < static_cast<INT_PTR>(t->items.size()); }

SIZE imageSize(const Tab *t) {
  SIZE s{0, 0};
  if (t->images) {
    int cx = 0, cy = 0;
    ImageList_GetIconSize(t->images, &cx, &cy);
    s = SIZE{cx, cy};
  }
  return s;
}

int rowHeight(HWND wnd, const Tab *t) {
  // The image list's height counts even if no tab shows an image, so the row keeps one height: a
  // font 13 high with images of 16 gives 16 + 2 * 3 = 22.
  return std::max(fontHeight(wnd, t->font), static_cast<int>(imageSize(t).cy)) + 2 * kPadY;
}

int tabWidth(HWND wnd, const Tab *t, const TabItem &it) {
  int w = textWidth(wnd, t->font, it.text) + 2 * kPadX;
  // Text 40 wide with an image of 16 gives 40 + 12 + 16 + 3 = 71; without text the gap is left out
  // too, which gives 12 + 16 = 28.
  if (t->images && it.image >= 0) w += imageSize(t).cx + (it.text.empty() ? 0 : kImageGap);
  return w;
}

// A tab's rectangle as unselected (the selected one is drawn a little larger).
RECT itemRect(HWND wnd, const Tab *t, int i) {
  // Each tab starts where the one before ends: after a first tab 71 wide, the second starts at 2 +
  // 71 = 73. The index must be valid.
  int x = kMargin;
  for (int k = 0; k < i; ++k) x += tabWidth(wnd, t, t->items[static_cast<size_t>(k)]);
  int h = rowHeight(wnd, t);
  return RECT{x, kMargin, x + tabWidth(wnd, t, t->items[static_cast<size_t>(i)]), kMargin + h};
}

int hitTest(HWND wnd, const Tab *t, POINT p, UINT *flags) {
  for (int i = 0; i < static_cast<int>(t->items.size()); ++i) {
    RECT r = itemRect(wnd, t, i);
    // PtInRect leaves out the right and bottom edges, so a point on the border of two tabs belongs
    // to the right one.
    if (PtInRect(&r, p)) {
      if (flags) {
        // The padding to the left of an image counts as image: with one of 16, the first 6 + 16 =
        // 22 pixels of the tab do.
        bool onImage = t->images && t->items[static_cast<size_t>(i)].image >= 0 &&
                       p.x < r.left + kPadX + imageSize(t).cx;
        *flags = onImage ? TCHT_ONITEMICON : TCHT_ONITEMLABEL;
      }
      return i;
    }
  }
  if (flags) *flags = TCHT_NOWHERE;
  return -1;
}

void paint(HWND wnd, Tab *t, HDC dc, const RECT &) {
  HGDIOBJ oldFont = SelectObject(dc, fontOr(t->font));
  RECT c;
  GetClientRect(wnd, &c);
  HBRUSH face = ctlColor(wnd, dc, WM_CTLCOLORSTATIC, COLOR_BTNFACE);
  FillRect(dc, &c, face);
  int h = rowHeight(wnd, t);
  // The panel begins exactly at the bottom of the tabs and is drawn before them, so that the
  // selected tab can cover its top edge.
  RECT panel{c.left, kMargin + h, c.right, c.bottom};
  DrawEdge(dc, &panel, EDGE_RAISED, BF_RECT | BF_SOFT);
  SetBkMode(dc, TRANSPARENT);
  for (int i = 0; i < static_cast<int>(t->items.size()); ++i) {
    const TabItem &it = t->items[static_cast<size_t>(i)];
    RECT r = itemRect(wnd, t, i);
    bool selected = i == t->sel;
    if (selected) {
      // The selected tab grows by 2 pixels to each side and at the top; kMargin leaves that room
      // even for the first tab.
      InflateRect(&r, kMargin, 0);
      r.top -= kMargin;
      r.bottom += 1;  // joins the panel
    }
    FillRect(dc, &r, face);
    RECT edge = r;
    // There is no bottom edge, as the panel's own edge closes the unselected tabs.
    DrawEdge(dc, &edge, EDGE_RAISED, BF_LEFT | BF_TOP | BF_RIGHT | BF_SOFT);
    RECT inner{r.left + kPadX, r.top + kPadY, r.right - kPadX, r.bottom - kPadY};
    if (t->images && it.image >= 0) {
      SIZE is = imageSize(t);
      ImageList_Draw(t->images, it.image, dc, inner.left,
                     inner.top + (inner.bottom - inner.top - is.cy) / 2, ILD_TRANSPARENT);
      // The text, and with it the focus rectangle, starts after the image.
      inner.left += is.cx + kImageGap;
    }
    SetTextColor(dc, GetSysColor(IsWindowEnabled(wnd) ? COLOR_BTNTEXT : COLOR_GRAYTEXT));
    DrawTextA(dc, it.text.c_str(), static_cast<INT>(it.text.size()), &inner,
              DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    if (selected && t->focused) {
      RECT f = inner;
      InflateRect(&f, 2, 1);
      DrawFocusRect(dc, &f);
    }
  }
  SelectObject(dc, oldFont);
}

// The user moves to tab i: asked, then told.
void userSelect(HWND wnd, Tab *t, int i) {
  // Choosing the current tab again sends no notices.
  if (!valid(t, i) || i == t->sel) return;
  NMHDR hdr{};
  if (notify(wnd, &hdr, TCN_SELCHANGING)) return;
  // The parent may have destroyed the control while answering, and t would then be gone with it.
  if (!IsWindow(wnd)) return;
  // Set between the notices: a parent that asks for the selection sees the old tab during
  // TCN_SELCHANGING and the new one during TCN_SELCHANGE.
  t->sel = i;
  InvalidateRect(wnd, nullptr, TRUE);
  NMHDR done{};
  notify(wnd, &done, TCN_SELCHANGE);
}

// Changes only the fields named by the mask, which lets insertion and TCM_SETITEMA share it: a new
// item keeps its defaults for the rest.
void putItem(TabItem &item, const TCITEMA &it) {
  if ((it.mask & TCIF_TEXT) && it.pszText) item.text = it.pszText;
  if (it.mask & TCIF_IMAGE) item.image = it.iImage;
  if (it.mask & TCIF_PARAM) item.data = it.lParam;
}

LRESULT proc(HWND wnd, UINT msg, WPARAM wp, LPARAM lp) {
  Tab *t = state<Tab>(wnd);
  if (!t && msg != WM_NCCREATE) return DefWindowProcA(wnd, msg, wp, lp);
  LRESULT common = 0;
  if (commonMessage(wnd, msg, wp, lp, t, paint, &common)) return common;
  auto index = static_cast<INT_PTR>(wp);
  switch (msg) {
    case WM_SETFONT:
      t->font = reinterpret_cast<HFONT>(wp);
      if (LOWORD(lp)) InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(t->font);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
      t->focused = msg == WM_SETFOCUS;
      InvalidateRect(wnd, nullptr, TRUE);
      return 0;
    case WM_GETDLGCODE:
      return DLGC_WANTARROWS;
    case WM_LBUTTONDOWN: {
      int i = hitTest(wnd, t, POINT{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)}, nullptr);
      // A press beside the tabs, for example on the panel, neither takes the focus nor selects.
      if (i < 0) return 0;
      if (!(styleOf(wnd) & TCS_FOCUSNEVER) && GetFocus() != wnd) SetFocus(wnd);
      userSelect(wnd, t, i);
      return 0;
    }
    case WM_KEYDOWN:
      if (wp == VK_LEFT || wp == VK_RIGHT) {
        int n = static_cast<int>(t->items.size());
        if (n == 0) return 0;
        int from = t->sel < 0 ? 0 : t->sel;
        // Clamping stops at the ends without wrapping: Right on the last tab gives the same index,
        // which userSelect ignores.
        userSelect(wnd, t, std::clamp(from + (wp == VK_LEFT ? -1 : 1), 0, n - 1));
      } else if (wp == VK_HOME || wp == VK_END) {
        if (!t->items.empty())
          userSelect(wnd, t, wp == VK_HOME ? 0 : static_cast<int>(t->items.size()) - 1);
      }
      return 0;
    case TCM_GETITEMCOUNT:
      return static_cast<LRESULT>(t->items.size());
    case TCM_INSERTITEMA: {
      auto *it = reinterpret_cast<const TCITEMA *>(lp);
      if (!it || index < 0) return -1;
      // An index past the end appends, and the position really used is returned.
      INT_PTR at = std::min<INT_PTR>(index, static_cast<INT_PTR>(t->items.size()));
      TabItem item;
      putItem(item, *it);
      t->items.insert(t->items.begin() + at, std::move(item));
      // Keeps the same tab selected: with tab 1 selected, inserting at 1 moves it to 2. With no
      // selection, -1 stays, so a first tab is not selected by being added.
      if (t->sel >= at) ++t->sel;
      InvalidateRect(wnd, nullptr, TRUE);
      return at;
    }
    case TCM_SETITEMA: {
      auto *it = reinterpret_cast<const TCITEMA *>(lp);
      if (!it || !valid(t, index)) return FALSE;
      putItem(t->items[static_cast<size_t>(index)], *it);
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    }
    case TCM_GETITEMA: {
      auto *it = reinterpret_cast<TCITEMA *>(lp);
      if (!it || !valid(t, index)) return FALSE;
      const TabItem &item = t->items[static_cast<size_t>(index)];
      if ((it->mask & TCIF_TEXT) && it->pszText && it->cchTextMax > 0)
        copyCut(item.text, it->pszText, static_cast<size_t>(it->cchTextMax));
      if (it->mask & TCIF_IMAGE) it->iImage = item.image;
      if (it->mask & TCIF_PARAM) it->lParam = item.data;
      return TRUE;
    }
    case TCM_DELETEITEM:
      if (!valid(t, index)) return FALSE;
      t->items.erase(t->items.begin() + index);
      // Deleting the selected tab leaves none selected, with no notice to the parent; deleting one
      // before it moves the index down with its tab.
      if (t->sel == index)
        t->sel = -1;
      else if (t->sel > index)
        --t->sel;
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    case TCM_DELETEALLITEMS:
      t->items.clear();
      t->sel = -1;
      InvalidateRect(wnd, nullptr, TRUE);
      return TRUE;
    case TCM_GETITEMRECT:
      if (!valid(t, index) || !lp) return FALSE;
      *reinterpret_cast<RECT *>(lp) = itemRect(wnd, t, static_cast<int>(index));
      return TRUE;
    case TCM_GETCURSEL:
      return t->sel;
    case TCM_SETCURSEL: {
      // An invalid index changes nothing, so this message cannot clear the selection. -1 can also
      // mean that no tab was selected before.
      if (!valid(t, index)) return -1;
      int old = t->sel;
      t->sel = static_cast<int>(index);
      InvalidateRect(wnd, nullptr, TRUE);
      return old;
    }
    case TCM_HITTEST: {
      auto *h = reinterpret_cast<TCHITTESTINFO *>(lp);
      if (!h) return -1;
      return hitTest(wnd, t, h->pt, &h->flags);
    }
    case TCM_SETIMAGELIST: {
      HIMAGELIST old = t->images;
      t->images = reinterpret_cast<HIMAGELIST>(lp);
      InvalidateRect(wnd, nullptr, TRUE);
      // The old list goes back to the caller, who stays responsible for it.
      return reinterpret_cast<LRESULT>(old);
    }
    case TCM_GETIMAGELIST:
      return reinterpret_cast<LRESULT>(t->images);
    case TCM_ADJUSTRECT: {
      // wParam FALSE: the display area of a control of this window
      // rectangle; TRUE: the window rectangle for this display area.
      auto *r = reinterpret_cast<RECT *>(lp);
      if (!r) return 0;
      // With a row height of 22 the top moves by 2 + 22 + 4 = 28 and the other sides by 4: a
      // window rectangle of 0, 0, 200, 100 gives a display area of 4, 28, 196, 96. The opposite
      // sign turns that back into the first.
      int top = kMargin + rowHeight(wnd, t) + kPanelInset;
      int sign = wp ? -1 : 1;
      r->left += sign * kPanelInset;
      r->right -= sign * kPanelInset;
      r->top += sign * top;
      r->bottom -= sign * kPanelInset;
      return 0;
    }
  }
  return DefWindowProcA(wnd, msg, wp, lp);
}

}  // namespace

void registerTabControl() {
  registerClass(WC_TABCONTROL, proc, CS_DBLCLKS | CS_PARENTDC, IDC_ARROW);
}

}  // namespace controls
