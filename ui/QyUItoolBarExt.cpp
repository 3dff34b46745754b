/*
 * Lays out a toolbar from the item rectangles that its control reports. CalcLayout drives the
 * work: ReadButtons copies the buttons, FitButtons tries widths with WrapButtons and
 * MeasureButtons, and the chosen wrapping returns to the control through UpdateButton on a commit
 * or WriteWraps otherwise. TBSTATE_ENABLED is inverted in the copies and UpdateButton turns it
 * back. Extents depend on the live control as well as the copies, so the size is measured before
 * buttons are rewritten.
 */
#include "ui/QyUItoolBarExt.h"

#include <algorithm>
#include <new>

#include "ui/QyUIstartValues.h"

IMPLEMENT_DYNAMIC(CToolBarExt, CToolBar)

namespace {

constexpr int kWideAsTheSide = 32767;
constexpr int kVersionSeparatorShort = 470;  // and below: item height less 3
constexpr int kVersionSeparatorFull = 471;   // item height as it is
constexpr int kShortSeparatorCut = 3;

bool isSep(const TBBUTTON &b) { return (b.fsStyle & TBSTYLE_SEP) != 0; }
bool isHidden(const TBBUTTON &b) { return (b.fsState & TBSTATE_HIDDEN) != 0; }
bool wraps(const TBBUTTON &b) { return (b.fsState & TBSTATE_WRAP) != 0; }

bool sameButton(const TBBUTTON &a, const TBBUTTON &b) {
  return a.iBitmap == b.iBitmap && a.idCommand == b.idCommand && a.fsState == b.fsState &&
         a.fsStyle == b.fsStyle && a.dwData == b.dwData && a.iString == b.iString;
}

// An embedded control's place before the buttons were written back.
struct Embedded {
  int index;
  int id;
  CRect item;  // screen
};

}  // namespace

BOOL CToolBarExt::ReadButtons(Buttons &buttons) const {
  try {
    // A negative reply would become a huge size_t, hence the clamp to 0.
    buttons.assign(static_cast<size_t>(std::max<LRESULT>(0, SendMessage(TB_BUTTONCOUNT))),
                   TBBUTTON{});
  } catch (const std::bad_alloc &) {
    return FALSE;
  }
  for (size_t i = 0; i < buttons.size(); ++i) {
    SendMessage(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&buttons[i]));
    buttons[i].fsState ^= TBSTATE_ENABLED;
  }
  return TRUE;
}

CSize CToolBarExt::GetButtonExtent(const Buttons &buttons, int index) const {
  RECT r{};
  SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
  CSize size(r.right - r.left, r.bottom - r.top);
  const TBBUTTON &b = buttons[static_cast<size_t>(index)];
  if (!isSep(b)) return size;
  // The rectangle belongs to the control's present wrapping, so the live wrap bit counts as well
  // as the copy's. For a separator of 8 by 22 that wraps, version 470 or lower (also 0, unknown)
  // gives height 19, 471 keeps 22, and 600 takes the width, 8.
  TBBUTTON now{};
  SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&now));
  if (!wraps(now) && !wraps(b)) return size;
  if (ComCtlVersion <= kVersionSeparatorShort)
    size.cy -= kShortSeparatorCut;
  else if (ComCtlVersion != kVersionSeparatorFull)
    size.cy = size.cx;
  // Must come last, because the height above may be taken from the width.
  if (wraps(b)) size.cx = 0;
  return size;
}

// Walks the rows with x and y as the next button's corner and row as the tallest extent so far. A
// wrapping separator adds its height once more as the gap between rows: after buttons 22 high, a
// separator extent of (0, 8) moves y by 22 + 8 = 30, so a second row of such buttons ends at 52.
CSize CToolBarExt::MeasureButtons(const Buttons &buttons) const {
  int x = 0, y = 0, row = 0;
  CSize size(0, 0);
  for (size_t i = 0; i < buttons.size(); ++i) {
    const TBBUTTON &b = buttons[i];
    if (isHidden(b)) continue;
    CSize e = GetButtonExtent(buttons, static_cast<int>(i));
    row = std::max<int>(row, e.cy);
    size.cx = std::max<LONG>(size.cx, x + e.cx);
    size.cy = std::max<LONG>(size.cy, y + e.cy);
    x += e.cx;
    if (wraps(b)) {
      y += row + (isSep(b) ? e.cy : 0);
      x = 0;
      row = 0;
    }
  }
  return size;
}

// Greedy wrapping that discards the old wrap bits as it goes. With three buttons 23 wide and width
// 60, x reaches 69 at the third, the second gets the wrap bit, and counting restarts at the third:
// two rows. Both backward searches stop at the previous wrap, so a break stays within the current
// row.
int CToolBarExt::WrapButtons(Buttons &buttons, int width) const {
  int x = 0, rows = 1;
  const int n = static_cast<int>(buttons.size());
  for (int i = 0; i < n; ++i) {
    TBBUTTON &b = buttons[static_cast<size_t>(i)];
    b.fsState &= ~TBSTATE_WRAP;
    if (isHidden(b)) continue;
    x += GetButtonExtent(buttons, i).cx;
    if (x <= width) continue;
    // The nearest plain separator of the row breaks it ...
    int at = -1;
    for (int j = i; j >= 0; --j) {
      const TBBUTTON &k = buttons[static_cast<size_t>(j)];
      if (wraps(k)) break;
      // A separator with a command holds an embedded control's place, so it cannot serve as a
      // break.
      if (isSep(k) && k.idCommand == 0 && !isHidden(k)) {
        at = j;
        break;
      }
    }
    // ... else the button before this one ends the row.
    for (int j = i - 1; at < 0 && j >= 0; --j) {
      const TBBUTTON &k = buttons[static_cast<size_t>(j)];
      if (wraps(k)) break;
      if (isHidden(k) || (isSep(k) && k.idCommand != 0)) continue;
      at = j;
    }
    // Nothing earlier in the row can end it, as with a single button wider than width. It stays
    // too wide, and the next visible button makes it wrap.
    if (at < 0) continue;
    buttons[static_cast<size_t>(at)].fsState |= TBSTATE_WRAP;
    // Resumes just after the break, so buttons already counted past it are measured again for the
    // new row.
    i = at;
    x = 0;
    ++rows;
  }
  return rows;
}

void CToolBarExt::FitButtons(Buttons &buttons, int length, BOOL vertical) const {
  if (!vertical) {
    int target = WrapButtons(buttons, length);
    // Looks for the narrowest width that keeps the row count, where hi always gives that count and
    // lo never does. Four buttons 23 wide in length 60 make two rows of two, and the search
    // narrows 60 to 46. When width 0 already gives the same count there is nothing to search.
    if (WrapButtons(buttons, 0) != target && length > 0) {
      int lo = 0, hi = length;
      while (lo < hi) {
        int mid = lo + (hi - lo) / 2;
        if (WrapButtons(buttons, mid) == target) {
          hi = mid;
        } else if (lo == mid) {
          WrapButtons(buttons, hi);
          break;
        } else {
          lo = mid;
        }
      }
    }
    WrapButtons(buttons, MeasureButtons(buttons).cx);
    return;
  }
  // For a height, the search runs between the narrowest and the widest wrapping. Too tall a result
  // raises the lower bound and too short a one lowers the upper.
  WrapButtons(buttons, 0);
  CSize least = MeasureButtons(buttons);
  WrapButtons(buttons, kWideAsTheSide);
  CSize most = MeasureButtons(buttons);
  while (least.cx < most.cx) {
    WrapButtons(buttons, (least.cx + most.cx) / 2);
    CSize mid = MeasureButtons(buttons);
    if (length < mid.cy) {
      // The same lower bound again means no wrapping lies between the two, so the wider one, the
      // last known not to exceed the height or the single-row limit, is taken.
      if (mid == least) {
        WrapButtons(buttons, most.cx);
        break;
      }
      least = mid;
    } else if (length > mid.cy) {
      // A row wider than asked (an embedded control) can bring back the
      // same bound: nothing more to narrow.
      if (mid == most) break;
      most = mid;
    } else {
      break;
    }
  }
}

void CToolBarExt::UpdateButton(int index, const TBBUTTON &working) {
  TBBUTTON now{};
  SendMessage(TB_GETBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&now));
  TBBUTTON want = working;
  std::fill(std::begin(now.bReserved), std::end(now.bReserved), 0);
  std::fill(std::begin(want.bReserved), std::end(want.bReserved), 0);
  want.fsState ^= TBSTATE_ENABLED;
  if (sameButton(now, want)) return;
  // The button is replaced by deleting and inserting at the same index, which keeps the other
  // indices valid. Clearing WS_VISIBLE meanwhile keeps the control from painting the intermediate
  // state.
  DWORD style = GetStyle();
  ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(style & ~WS_VISIBLE));
  SendMessage(TB_DELETEBUTTON, static_cast<WPARAM>(index));
  SendMessage(TB_INSERTBUTTON, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&want));
  ::SetWindowLongA(m_hWnd, GWL_STYLE, static_cast<LONG>(style));
  // A separator's appearance, disappearance or new width shifts the buttons after it, so the whole
  // bar is repainted.
  if (((now.fsStyle ^ want.fsStyle) & TBSTYLE_SEP) ||
      (isSep(want) && now.iBitmap != want.iBitmap)) {
    Invalidate(FALSE);
  } else {
    RECT r{};
    SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(&r));
    InvalidateRect(&r, FALSE);
  }
}

void CToolBarExt::WriteWraps(const Buttons &buttons) {
  for (size_t i = 0; i < buttons.size(); ++i) {
    TBBUTTON now{};
    SendMessage(TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&now));
    if (!((now.fsState ^ buttons[i].fsState) & TBSTATE_WRAP)) continue;
    BYTE state =
        static_cast<BYTE>((now.fsState & ~TBSTATE_WRAP) | (buttons[i].fsState & TBSTATE_WRAP));
    if (isSep(now) && now.idCommand == 0) {
      // Separators share command 0: changed by index.
      now.fsState = state;
      // This state came straight from the control, while UpdateButton expects the inverted form
      // and will turn the bit back.
      now.fsState ^= TBSTATE_ENABLED;
      UpdateButton(static_cast<int>(i), now);
    } else {
      SendMessage(TB_SETSTATE, static_cast<WPARAM>(now.idCommand), MAKELPARAM(state, 0));
    }
  }
}

// A length of 32767 asks for one row and 0 for one visible button per row. A CBRS_SIZE_FIXED bar
// keeps the wrapping it has and is only measured.
CSize CToolBarExt::CalcLayout(DWORD nMode, int nLength) {
  Buttons buttons;
  if (!ReadButtons(buttons)) return CSize(0, 0);
  CSize size(0, 0);
  const BOOL horz = (nMode & LM_HORZ) != 0;
  if (!buttons.empty()) {
    if (!(m_dwStyle & CBRS_SIZE_FIXED)) {
      int length;
      BOOL vertical = FALSE;
      if (!(m_dwStyle & CBRS_SIZE_DYNAMIC)) {
        length = horz ? kWideAsTheSide : 0;
      } else if (nMode & LM_MRUWIDTH) {
        length = m_nMRUWidth;
      } else if (nMode & LM_HORZDOCK) {
        length = kWideAsTheSide;
      } else if (nMode & LM_VERTDOCK) {
        length = 0;
      } else if (nLength == -1) {
        length = IsFloating() ? m_nMRUWidth : (horz ? kWideAsTheSide : 0);
      } else {
        // Insetting an empty rectangle gives negative dimensions: borders of 3 on both sides give
        // width -6. Adding it turns an outer length of 200 into 194 for the buttons.
        CRect inside(0, 0, 0, 0);
        CalcInsideRect(inside, horz);
        vertical = (nMode & LM_LENGTHY) != 0;
        length = nLength + (vertical ? inside.Height() : inside.Width());
      }
      FitButtons(buttons, length, vertical);
    }
    size = MeasureButtons(buttons);
    if (nMode & LM_COMMIT) {
      BOOL delayed = m_bDelayedButtonLayout;
      m_bDelayedButtonLayout = FALSE;
      // Screen positions are taken before any button is rewritten, since afterwards the old item
      // rectangles are gone.
      std::vector<Embedded> embedded;
      for (size_t i = 0; i < buttons.size(); ++i) {
        if (!isSep(buttons[i]) || buttons[i].idCommand == 0) continue;
        Embedded e{static_cast<int>(i), buttons[i].idCommand, CRect()};
        SendMessage(TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&e.item));
        ClientToScreen(&e.item);
        embedded.push_back(e);
      }
      if (IsFloating() && (m_dwStyle & CBRS_SIZE_DYNAMIC)) m_nMRUWidth = size.cx;
      for (size_t i = 0; i < buttons.size(); ++i) UpdateButton(static_cast<int>(i), buttons[i]);
      for (const Embedded &e : embedded) {
        HWND control = ::GetDlgItem(m_hWnd, e.id);
        if (!control) continue;
        CRect item, placed;
        SendMessage(TB_GETITEMRECT, static_cast<WPARAM>(e.index), reinterpret_cast<LPARAM>(&item));
        ClientToScreen(&item);
        ::GetWindowRect(control, &placed);
        // Keeps the control's offset within its item: with the item moving from left 100 to 40, a
        // control at 102 goes to 42.
        CPoint to(item.left + placed.left - e.item.left, item.top + placed.top - e.item.top);
        ScreenToClient(&to);
        ::SetWindowPos(control, nullptr, to.x, to.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
      }
      m_bDelayedButtonLayout = delayed;
    } else {
      // The layer has no delayed layout pass: the control shows the rows
      // that this size stands for.
      WriteWraps(buttons);
    }
  }
  CRect inside(0, 0, 0, 0);
  CalcInsideRect(inside, horz);
  // Subtracting the negative inset adds the borders back, so 194 becomes 200.
  size.cx -= inside.Width();
  size.cy -= inside.Height();
  // The base size is a lower limit; with LM_STRETCH it is 32767 along the bar.
  CSize least = CControlBar::CalcFixedLayout((nMode & LM_STRETCH) != 0, horz);
  return CSize(std::max(size.cx, least.cx), std::max(size.cy, least.cy));
}

CSize CToolBarExt::CalcFixedLayout(BOOL bStretch, BOOL bHorz) {
  return CalcLayout((bStretch ? LM_STRETCH : 0) | (bHorz ? LM_HORZ : 0), -1);
}

CSize CToolBarExt::CalcDynamicLayout(int nLength, DWORD nMode) {
  // A plain query for a docked size takes the fixed layout, with its direction from LM_HORZDOCK.
  // Commits and remembered-width requests must reach CalcLayout with their mode bits intact.
  if (nLength == -1 && !(nMode & (LM_MRUWIDTH | LM_COMMIT)) &&
      (nMode & (LM_HORZDOCK | LM_VERTDOCK)))
    return CalcFixedLayout((nMode & LM_STRETCH) != 0, (nMode & LM_HORZDOCK) != 0);
  return CalcLayout(nMode, nLength);
}

void CToolBarExt::SetDropDownButton(UINT nID) {
  CToolBarCtrl &ctrl = GetToolBarCtrl();
  ctrl.SetExtendedStyle(ctrl.GetExtendedStyle() | TBSTYLE_EX_DRAWDDARROWS);
  // An unknown command leaves the buttons alone, though the arrow style above has already been set
  // for the whole bar.
  int index = CommandToIndex(nID);
  if (index >= 0) SetButtonStyle(index, GetButtonStyle(index) | TBSTYLE_DROPDOWN);
}
