// What the list box, the combo box and the extended combo box share: their
// rows, the searches over them and the drawing of one row.
#pragma once

#include <string>
#include <vector>

#include "platform/win/controls/control.h"
#include "platform/win/controls/dlgctl.h"

namespace controls {

struct ListRow {
  std::string text;
  LPARAM data = 0;
  UINT check = BST_UNCHECKED;
  INT image = -1;  // the extended combo box's images
  INT selectedImage = -1;
  INT overlay = 0;
  INT indent = 0;
};

class ListRows {
 public:
  int count() const { return static_cast<int>(rows_.size()); }
  bool valid(INT_PTR i) const { return i >= 0 && i < static_cast<INT_PTR>(rows_.size()); }
  ListRow &operator[](INT_PTR i) { return rows_[static_cast<size_t>(i)]; }
  const ListRow &operator[](INT_PTR i) const { return rows_[static_cast<size_t>(i)]; }
  // At `at` (-1: the end); sorted lists place the row by its text,
  // case-insensitively, after its equals. The new index, or LB_ERR for a
  // place beyond the end.
  int insert(INT_PTR at, ListRow row, bool sorted);
  bool erase(INT_PTR i);
  void clear() { rows_.clear(); }
  void reserve(size_t n) { rows_.reserve(n); }
  // From the row after `start` (-1 or a wild index: from the first) round
  // to `start`, the first row whose text equals `s` (exact) or begins with
  // it, case-insensitively; LB_ERR when none does.
  int find(INT_PTR start, const char *s, bool exact) const;
  // A row's item data, or LB_ERR.
  LRESULT data(INT_PTR i) const { return valid(i) ? (*this)[i].data : LB_ERR; }
  LRESULT setData(INT_PTR i, LPARAM v) {
    if (!valid(i)) return LB_ERR;
    (*this)[i].data = v;
    return LB_OKAY;
  }
  // A row's text length, or LB_ERR.
  LRESULT textLength(INT_PTR i) const {
    return valid(i) ? static_cast<LRESULT>((*this)[i].text.size()) : LB_ERR;
  }
  // A row's text with its NUL into `buf` (which holds the length plus one):
  // the length, or LB_ERR.
  LRESULT copyText(INT_PTR i, char *buf) const;
  void swap(ListRows &o) { rows_.swap(o.rows_); }

 private:
  std::vector<ListRow> rows_;
};

// `s` into `buf` of `size` bytes (at least 1), cut short at a whole UTF-8
// character when it does not fit: the bytes copied, without the NUL.
size_t copyCut(const std::string &s, char *buf, size_t size);

// The height of a line of text in the control's font.
int fontHeight(HWND wnd, HFONT font);
// The width of a line of text in the control's font.
int textWidth(HWND wnd, HFONT font, const std::string &s);

constexpr int kCheckBoxSize = 13;  // the check-list box's boxes, in pixels
constexpr int kCheckGap = 2;       // around a row's check box

// How to draw one row: highlighted when selected, a focus rectangle, a
// check box of the given style (0: none), the image of the row from
// `images` (extended combo boxes).
struct RowLook {
  bool selected = false;
  bool focus = false;
  bool enabled = true;
  UINT checkStyle = 0;
  HIMAGELIST images = nullptr;
  HBRUSH background = nullptr;  // the unselected background
};
void drawRow(HDC dc, const ListRow &row, const RECT &r, const RowLook &look);

}  // namespace controls
