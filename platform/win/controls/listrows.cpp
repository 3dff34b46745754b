// The rows of the list controls: insertion, searches and drawing.
#include "platform/win/controls/listrows.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "platform/win/controls/dlgctl.h"
#include "platform/win/display/metrics.h"

namespace controls {

// Keeps the rows in one vector where a row's position is its index, so an insertion or erasure
// renumbers the rows behind it. Indices are checked through valid(), since operator[] checks
// nothing, and a bad one comes back as LB_ERR or false. The measuring helpers borrow the window's
// DC and put the old font back before releasing it, while drawRow uses whatever font its caller
// has selected. drawRow works from left to right, moving text.left past the check box, the indent
// and the image before the text.
int ListRows::insert(INT_PTR at, ListRow row, bool sorted) {
  size_t place;
  if (sorted) {
    // The binary search needs rows_ to be in this same case-blind order already. Taking the upper
    // bound puts "abc" behind an existing "ABC".
    auto after =
        std::upper_bound(rows_.begin(), rows_.end(), row, [](const ListRow &a, const ListRow &b) {
          return strcasecmp(a.text.c_str(), b.text.c_str()) < 0;
        });
    place = static_cast<size_t>(after - rows_.begin());
  } else if (at == -1) {
    place = rows_.size();
  } else if (at < 0 || at > static_cast<INT_PTR>(rows_.size())) {
    return LB_ERR;
  } else {
    place = static_cast<size_t>(at);
  }
  rows_.insert(rows_.begin() + static_cast<std::ptrdiff_t>(place), std::move(row));
  return static_cast<int>(place);
}

bool ListRows::erase(INT_PTR i) {
  if (!valid(i)) return false;
  rows_.erase(rows_.begin() + i);
  return true;
}

int ListRows::find(INT_PTR start, const char *s, bool exact) const {
  if (!s || rows_.empty()) return LB_ERR;
  size_t n = rows_.size();
  // A start at the last row gives n, which the modulo below turns into 0. With four rows and start
  // 2 the order is 3, 0, 1, 2.
  size_t first = valid(start) ? static_cast<size_t>(start) + 1 : 0;
  size_t len = strlen(s);
  for (size_t k = 0; k < n; ++k) {
    const std::string &t = rows_[(first + k) % n].text;
    bool hit = exact ? strcasecmp(t.c_str(), s) == 0
                     : t.size() >= len && strncasecmp(t.c_str(), s, len) == 0;
    if (hit) return static_cast<int>((first + k) % n);
  }
  return LB_ERR;
}

LRESULT ListRows::copyText(INT_PTR i, char *buf) const {
  if (!valid(i) || !buf) return LB_ERR;
  const std::string &t = (*this)[i].text;
  memcpy(buf, t.c_str(), t.size() + 1);
  return static_cast<LRESULT>(t.size());
}

size_t copyCut(const std::string &s, char *buf, size_t size) {
  // One byte is kept for the NUL. If the first byte left out is a UTF-8 continuation byte, the cut
  // moves back: "aé" has three bytes, so size 3 first gives n = 2, then 1, and only "a" is copied.
  size_t n = std::min(s.size(), size - 1);
  while (n > 0 && n < s.size() && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  memcpy(buf, s.data(), n);
  buf[n] = '\0';
  return n;
}

int fontHeight(HWND wnd, HFONT font) {
  HDC dc = GetDC(wnd);
  HGDIOBJ old = SelectObject(dc, fontOr(font));
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(wnd, dc);
  // At least 1 even if the metrics call fails and leaves tm zeroed.
  return std::max(1, static_cast<int>(tm.tmHeight));
}

int textWidth(HWND wnd, HFONT font, const std::string &s) {
  HDC dc = GetDC(wnd);
  HGDIOBJ old = SelectObject(dc, fontOr(font));
  SIZE sz{};
  GetTextExtentPoint32A(dc, s.c_str(), static_cast<INT>(s.size()), &sz);
  SelectObject(dc, old);
  ReleaseDC(wnd, dc);
  return sz.cx;
}

void drawRow(HDC dc, const ListRow &row, const RECT &r, const RowLook &look) {
  FillRect(dc, &r, look.background ? look.background : GetSysColorBrush(COLOR_WINDOW));
  RECT text = r;
  if (look.checkStyle) {
    int top = r.top + (r.bottom - r.top - kCheckBoxSize) / 2;
    RECT box{r.left + kCheckGap, top, r.left + kCheckGap + kCheckBoxSize, top + kCheckBoxSize};
    RECT edge = box;
    DrawEdge(dc, &edge, EDGE_SUNKEN, BF_RECT | BF_ADJUST);
    FillRect(dc, &edge,
             GetSysColorBrush(row.check == BST_INDETERMINATE || !look.enabled ? COLOR_BTNFACE
                                                                              : COLOR_WINDOW));
    if (row.check != BST_UNCHECKED) drawCheckMark(dc, box);
    text.left = box.right + kCheckGap;
  }
  text.left += row.indent * 10;
  if (look.images && (row.image >= 0 || row.selectedImage >= 0)) {
    int cx = 0, cy = 0;
    ImageList_GetIconSize(look.images, &cx, &cy);
    // A selected row without a selected image falls back to its ordinary one. When that is -1 too
    // nothing is drawn, but the icon's width is still skipped below.
    INT image = look.selected && row.selectedImage >= 0 ? row.selectedImage : row.image;
    UINT style = ILD_TRANSPARENT | INDEXTOOVERLAYMASK(static_cast<UINT>(row.overlay));
    if (image >= 0)
      ImageList_Draw(look.images, image, dc, text.left + 1, r.top + (r.bottom - r.top - cy) / 2,
                     style);
    text.left += cx + 3;
  }
  if (look.selected) {
    RECT hi = text;
    SIZE sz{};
    GetTextExtentPoint32A(dc, row.text.c_str(), static_cast<INT>(row.text.size()), &sz);
    // Beside check boxes or images the highlight covers only the text, with 2 pixels on each side,
    // and stops at the row's edge; otherwise it runs to that edge.
    hi.right = look.checkStyle || look.images ? std::min(r.right, text.left + sz.cx + 4) : r.right;
    FillRect(dc, &hi, GetSysColorBrush(COLOR_HIGHLIGHT));
    SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    if (look.focus) DrawFocusRect(dc, &hi);
  } else {
    SetTextColor(dc, GetSysColor(look.enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT));
    if (look.focus) {
      RECT f = text;
      DrawFocusRect(dc, &f);
    }
  }
  SetBkMode(dc, TRANSPARENT);
  text.left += 2;
  DrawTextA(dc, row.text.c_str(), static_cast<INT>(row.text.size()), &text,
            DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
}

}  // namespace controls
