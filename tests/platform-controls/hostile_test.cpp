// Every control's messages with null records, indexes out of range and
// outsized texts: refused or clamped, never a crash (run under ASan).
#include <string>

#include "fixture.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

class HostileTest : public ControlTest {};

TEST_F(HostileTest, NullRecordsAndWildIndexesAreRefused) {
  InitCommonControls();
  EXPECT_FALSE(InitCommonControlsEx(nullptr));
  INITCOMMONCONTROLSEX wrong{3, ICC_LISTVIEW_CLASSES};
  EXPECT_FALSE(InitCommonControlsEx(&wrong));
  HWND list = child(WC_LISTVIEW, "", LVS_REPORT, 0, 0, 200, 100, 1);
  HWND header = child(WC_HEADER, "", 0, 0, 100, 200, 20, 2);
  HWND tip = CreateWindowExA(0, TOOLTIPS_CLASS, nullptr, WS_POPUP, 0, 0, 0, 0, parent, nullptr,
                             nullptr, nullptr);
  HWND edit = child(WC_EDIT, "", 0, 0, 130, 100, 20, 3);
  const WPARAM wilds[] = {0, 1, static_cast<WPARAM>(-1), static_cast<WPARAM>(-5), 1u << 30};
  const UINT listMsgs[] = {
      LVM_GETITEMA,       LVM_SETITEMA,        LVM_INSERTITEMA,    LVM_DELETEITEM,
      LVM_GETITEMRECT,    LVM_HITTEST,         LVM_SUBITEMHITTEST, LVM_ENSUREVISIBLE,
      LVM_GETCOLUMNA,     LVM_SETCOLUMNA,      LVM_INSERTCOLUMNA,  LVM_DELETECOLUMN,
      LVM_SETCOLUMNWIDTH, LVM_GETCOLUMNWIDTH,  LVM_SETITEMSTATE,   LVM_GETITEMTEXTA,
      LVM_SETITEMTEXTA,   LVM_SORTITEMS,       LVM_REDRAWITEMS,    LVM_GETSUBITEMRECT,
      LVM_SETIMAGELIST,   LVM_GETSTRINGWIDTHA, LVM_GETNEXTITEM};
  for (UINT m : listMsgs)
    for (WPARAM w : wilds) SendMessageA(list, m, w, 0);
  const UINT headerMsgs[] = {HDM_INSERTITEMA,   HDM_DELETEITEM,   HDM_GETITEMA,    HDM_SETITEMA,
                             HDM_LAYOUT,        HDM_HITTEST,      HDM_GETITEMRECT, HDM_ORDERTOINDEX,
                             HDM_GETORDERARRAY, HDM_SETORDERARRAY};
  for (UINT m : headerMsgs)
    for (WPARAM w : wilds) SendMessageA(header, m, w, 0);
  const UINT tipMsgs[] = {TTM_ADDTOOLA,     TTM_DELTOOLA,    TTM_GETTEXTA,      TTM_UPDATETIPTEXTA,
                          TTM_GETTOOLINFOA, TTM_RELAYEVENT,  TTM_TRACKACTIVATE, TTM_GETCURRENTTOOLA,
                          TTM_SETDELAYTIME, TTM_NEWTOOLRECTA};
  for (UINT m : tipMsgs)
    for (WPARAM w : wilds) SendMessageA(tip, m, w, 0);
  // (EM_GETSEL takes the caller's pointers as they come.)
  const UINT editMsgs[] = {EM_SETSEL, EM_REPLACESEL, EM_GETRECT, EM_LIMITTEXT,
                           EM_UNDO,   WM_GETTEXT,    WM_SETTEXT};
  for (UINT m : editMsgs)
    for (WPARAM w : wilds) SendMessageA(edit, m, w, 0);
  EXPECT_EQ(SendMessageA(list, LVM_GETITEMCOUNT, 0, 0), 0);
  // A column inserted far past the end lands at the end; rows likewise.
  LVCOLUMNA col{};
  col.mask = LVCF_WIDTH;
  col.cx = 50;
  EXPECT_EQ(SendMessageA(list, LVM_INSERTCOLUMN, 99, reinterpret_cast<LPARAM>(&col)), 0);
  LVITEMA it{};
  it.iItem = 1 << 30;
  EXPECT_EQ(SendMessageA(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it)), 0);
  it.iItem = -7;
  EXPECT_EQ(SendMessageA(list, LVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&it)), 0);
  // A sub-item far to the right is refused rather than growing the row.
  it.iItem = 0;
  it.iSubItem = 1 << 30;
  it.mask = LVIF_TEXT;
  it.pszText = const_cast<LPSTR>("x");
  EXPECT_FALSE(SendMessageA(list, LVM_SETITEM, 0, reinterpret_cast<LPARAM>(&it)));
  // A megabyte of text: set whole past the limit, nothing more typed.
  std::string big(1 << 20, 'a');
  SendMessageA(edit, EM_LIMITTEXT, 1000, 0);
  SetWindowTextA(edit, big.c_str());
  EXPECT_EQ(GetWindowTextLengthA(edit), 1 << 20);
  SetFocus(edit);
  key(VK_END);
  text("b");
  pump();
  EXPECT_EQ(GetWindowTextLengthA(edit), 1 << 20);  // over the default limit: the limit holds
  DestroyWindow(tip);
}

}  // namespace
