// The list controls' messages with null records, wild indexes and heights:
// refused or clamped, never a crash (run under ASan).
#include "fixture.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

// Sweeps list boxes, combo boxes, a tab control and a rich edit with combinations of messages and
// extreme parameters, ignoring the answers: the sweep is passed by surviving it. The same
// controls, in whatever state that left them, are then used normally with rows, keys and
// drop-downs to show that they still work.
class HostileListsTest : public ControlTest {};

TEST_F(HostileListsTest, NullRecordsAndWildIndexesAreRefused) {
  HWND lists[] = {child(WC_LISTBOX, "", LBS_NOTIFY, 0, 0, 100, 50, 1),
                  child(WC_LISTBOX, "", LBS_OWNERDRAWFIXED, 0, 60, 100, 50, 2)};
  HWND combos[] = {child(WC_COMBOBOX, "", CBS_DROPDOWNLIST, 110, 0, 100, 80, 3),
                   child(WC_COMBOBOXEX, "", CBS_DROPDOWNLIST, 110, 40, 100, 80, 4)};
  HWND tab = child(WC_TABCONTROL, "", 0, 0, 120, 200, 60, 5);
  HWND rich = child(RICHEDIT_CLASS, "", 0, 210, 0, 80, 80, 6);
  // The last value does not fit in 32 bits: cut down to an int it would become 0 and pass for a
  // valid index.
  const WPARAM wilds[] = {0, 1, static_cast<WPARAM>(-1), static_cast<WPARAM>(-5), WPARAM{1} << 40};
  const LPARAM lps[] = {0, 0x7FFF0000, -1};
  const UINT listMsgs[] = {LB_ADDSTRING,   LB_INSERTSTRING,    LB_DELETESTRING,   LB_SETCURSEL,
                           LB_GETSEL,      LB_GETTEXT,         LB_GETTEXTLEN,     LB_SELECTSTRING,
                           LB_FINDSTRING,  LB_FINDSTRINGEXACT, LB_SETTOPINDEX,    LB_GETITEMRECT,
                           LB_GETITEMDATA, LB_SETITEMDATA,     LB_SETCARETINDEX,  LB_SETITEMHEIGHT,
                           LB_INITSTORAGE, LB_ITEMFROMPOINT,   LBX_SETCHECKSTYLE, LBX_SETCHECK,
                           LBX_GETCHECK};
  // Nonzero lParams go just to the messages that take a number there, such as item data, a height,
  // a check state or a packed point. The others read lParam as a pointer, and these values would
  // be followed to invalid memory, so they get null.
  for (HWND l : lists)
    for (UINT m : listMsgs)
      for (WPARAM w : wilds)
        for (LPARAM lp : lps)
          if (lp == 0 || m == LB_SETITEMDATA || m == LB_SETITEMHEIGHT || m == LBX_SETCHECK ||
              m == LB_ITEMFROMPOINT || m == LB_INITSTORAGE)
            SendMessageA(l, m, w, lp);
  const UINT comboMsgs[] = {CB_ADDSTRING,       CB_INSERTSTRING,
                            CB_DELETESTRING,    CB_SETCURSEL,
                            CB_GETLBTEXT,       CB_GETLBTEXTLEN,
                            CB_SELECTSTRING,    CB_FINDSTRING,
                            CB_FINDSTRINGEXACT, CB_GETITEMDATA,
                            CB_SETITEMDATA,     CB_SETTOPINDEX,
                            CB_SETITEMHEIGHT,   CB_GETDROPPEDCONTROLRECT,
                            CB_INITSTORAGE,     CBEM_INSERTITEMA,
                            CBEM_GETITEMA,      CBEM_SETITEMA,
                            WM_GETTEXT};
  // The same filter as for the list boxes: item data, height and storage size are numbers, and the
  // rest get a null pointer.
  for (HWND c : combos)
    for (UINT m : comboMsgs)
      for (WPARAM w : wilds)
        for (LPARAM lp : lps)
          if (lp == 0 || m == CB_SETITEMDATA || m == CB_SETITEMHEIGHT || m == CB_INITSTORAGE)
            SendMessageA(c, m, w, lp);
  const UINT tabMsgs[] = {TCM_INSERTITEMA, TCM_GETITEMA,  TCM_SETITEMA, TCM_DELETEITEM,
                          TCM_GETITEMRECT, TCM_SETCURSEL, TCM_HITTEST,  TCM_ADJUSTRECT};
  // With lParam fixed at zero, messages that expect a record or rectangle get a null one along
  // with each wild index.
  for (UINT m : tabMsgs)
    for (WPARAM w : wilds) SendMessageA(tab, m, w, 0);
  const UINT richMsgs[] = {EM_SETCHARFORMAT, EM_GETCHARFORMAT, EM_SETBKGNDCOLOR, WM_SETFONT};
  for (UINT m : richMsgs)
    for (WPARAM w : wilds) SendMessageA(rich, m, w, 0);
  // A tiny height still lays the list out.
  EXPECT_EQ(SendMessageA(lists[0], LB_SETITEMHEIGHT, 0, MAKELPARAM(1, 0)), LB_OKAY);
  // The height travels in the low word of lParam: 1 is accepted and 0 is answered with LB_ERR.
  EXPECT_EQ(SendMessageA(lists[0], LB_SETITEMHEIGHT, 0, MAKELPARAM(0, 0)), LB_ERR);
  for (int i = 0; i < 200; ++i)
    SendMessageA(lists[0], LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
  SetFocus(lists[0]);
  key(VK_END);
  pump();
  // The sweep may have left rows of its own, so the selection is compared with the count less one
  // and not with a fixed 199.
  EXPECT_EQ(SendMessageA(lists[0], LB_GETCURSEL, 0, 0),
            SendMessageA(lists[0], LB_GETCOUNT, 0, 0) - 1);
  // Each combo is opened, given a Page Down and closed again, after the sweep has had its way with
  // its items and heights.
  for (HWND c : combos) {
    SendMessageA(c, CB_SHOWDROPDOWN, TRUE, 0);
    key(VK_NEXT);
    pump();
    SendMessageA(c, CB_SHOWDROPDOWN, FALSE, 0);
  }
  // Closing the drop-downs must leave no window holding the mouse.
  EXPECT_EQ(GetCapture(), nullptr);
}

}  // namespace
