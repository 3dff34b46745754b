// Menus as data: building, finding by position and by command through
// sub-menus, states, item information with pointer-sized data, destruction
// rules, checked handles.
#include "harness.h"
#include "platform/win/display/metrics.h"

using namespace harness;

namespace {

class MenuTest : public UserTest {};

struct Tree {
  HMENU bar, file, recent;
};

Tree build() {
  Tree t;
  t.bar = CreateMenu();
  t.file = CreatePopupMenu();
  t.recent = CreatePopupMenu();
  AppendMenuA(t.recent, MF_STRING, 201, "One");
  AppendMenuA(t.recent, MF_STRING, 202, "Two");
  AppendMenuA(t.file, MF_STRING, 101, "&Open");
  AppendMenuA(t.file, MF_POPUP, reinterpret_cast<UINT_PTR>(t.recent), "&Recent");
  AppendMenuA(t.file, MF_SEPARATOR, 0, nullptr);
  AppendMenuA(t.file, MF_STRING | MF_GRAYED, 102, "E&xit");
  AppendMenuA(t.bar, MF_POPUP, reinterpret_cast<UINT_PTR>(t.file), "&File");
  return t;
}

TEST_F(MenuTest, PositionsCommandsAndStates) {
  LONG before = UserLiveMenus();
  Tree t = build();
  EXPECT_EQ(UserLiveMenus(), before + 3);
  EXPECT_EQ(GetMenuItemCount(t.file), 4);
  EXPECT_EQ(GetMenuItemID(t.file, 0), 101u);
  EXPECT_EQ(GetMenuItemID(t.file, 1), static_cast<UINT>(-1));  // opens a sub-menu
  EXPECT_EQ(GetMenuItemID(t.file, 2), 0u);
  EXPECT_EQ(GetSubMenu(t.file, 1), t.recent);
  // By command, through the sub-menus.
  EXPECT_EQ(GetMenuState(t.bar, 202, MF_BYCOMMAND), 0u);
  EXPECT_EQ(GetMenuState(t.bar, 102, MF_BYCOMMAND), static_cast<UINT>(MF_GRAYED));
  EXPECT_EQ(GetMenuState(t.file, 1, MF_BYPOSITION), (2u << 8) | MF_POPUP);
  EXPECT_EQ(GetMenuState(t.file, 2, MF_BYPOSITION), static_cast<UINT>(MF_SEPARATOR));
  EXPECT_EQ(GetMenuState(t.bar, 999, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(CheckMenuItem(t.bar, 201, MF_BYCOMMAND | MF_CHECKED), static_cast<DWORD>(MF_UNCHECKED));
  EXPECT_EQ(CheckMenuItem(t.bar, 201, MF_BYCOMMAND | MF_UNCHECKED), static_cast<DWORD>(MF_CHECKED));
  EXPECT_EQ(EnableMenuItem(t.bar, 102, MF_BYCOMMAND | MF_ENABLED), MF_GRAYED);
  EXPECT_EQ(EnableMenuItem(t.bar, 999, MF_BYCOMMAND), -1);
  char text[16];
  EXPECT_EQ(GetMenuStringA(t.bar, 102, text, sizeof text, MF_BYCOMMAND), 5);
  EXPECT_STREQ(text, "E&xit");
  // Positions shift as items come and go.
  InsertMenuA(t.file, 0, MF_BYPOSITION | MF_STRING, 100, "&New");
  EXPECT_EQ(GetMenuItemID(t.file, 1), 101u);
  InsertMenuA(t.bar, 202, MF_BYCOMMAND | MF_STRING, 203, "Before two");  // in the sub-menu
  EXPECT_EQ(GetMenuItemID(t.recent, 1), 203u);
  EXPECT_TRUE(DeleteMenu(t.bar, 101, MF_BYCOMMAND));
  EXPECT_EQ(GetMenuItemID(t.file, 1), static_cast<UINT>(-1));
  EXPECT_FALSE(DeleteMenu(t.bar, 101, MF_BYCOMMAND));
  EXPECT_TRUE(DestroyMenu(t.bar));
  EXPECT_EQ(UserLiveMenus(), before);
  EXPECT_FALSE(IsMenu(t.recent));
}

TEST_F(MenuTest, ItemInformationChangesOnlyWhatItNames) {
  Tree t = build();
  static int object;
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA;
  info.dwItemData = reinterpret_cast<ULONG_PTR>(&object);
  ASSERT_TRUE(SetMenuItemInfoA(t.file, 1, TRUE, &info));
  // Made owner-drawn by position, the entry keeps its id, state and sub-menu.
  info.fMask = MIIM_FTYPE;
  info.fType = MFT_OWNERDRAW;
  ASSERT_TRUE(SetMenuItemInfoA(t.file, 1, TRUE, &info));
  MENUITEMINFOA got{};
  got.cbSize = sizeof got;
  got.fMask = MIIM_DATA | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STATE | MIIM_ID;
  ASSERT_TRUE(GetMenuItemInfoA(t.file, 1, TRUE, &got));
  EXPECT_EQ(got.dwItemData, reinterpret_cast<ULONG_PTR>(&object));
  EXPECT_EQ(got.hSubMenu, t.recent);
  EXPECT_EQ(got.fType, static_cast<UINT>(MFT_OWNERDRAW));
  // ModifyMenu by position to owner-drawn keeps the sub-menu too.
  ASSERT_TRUE(
      ModifyMenuA(t.file, 0, MF_BYPOSITION | MF_OWNERDRAW, 101, reinterpret_cast<LPCSTR>(&object)));
  ASSERT_TRUE(
      ModifyMenuA(t.file, 1, MF_BYPOSITION | MF_OWNERDRAW, 0, reinterpret_cast<LPCSTR>(&object)));
  EXPECT_EQ(GetSubMenu(t.file, 1), t.recent);
  // ...and may turn a plain item into a popup.
  HMENU extra = CreatePopupMenu();
  ASSERT_TRUE(
      ModifyMenuA(t.file, 3, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(extra), "More"));
  EXPECT_EQ(GetSubMenu(t.file, 3), extra);
  // Strings by the caller's buffer, cut to it.
  char buf[4];
  got.fMask = MIIM_STRING;
  got.dwTypeData = buf;
  got.cch = sizeof buf;
  ASSERT_TRUE(GetMenuItemInfoA(t.file, 3, TRUE, &got));
  EXPECT_STREQ(buf, "Mor");
  got.cbSize = 12;  // not a size of the record
  EXPECT_FALSE(GetMenuItemInfoA(t.file, 3, TRUE, &got));
  DestroyMenu(t.bar);
}

TEST_F(MenuTest, DestroyingASubMenuStillInItsParentDetachesIt) {
  LONG before = UserLiveMenus();
  Tree t = build();
  EXPECT_TRUE(DestroyMenu(t.recent));
  EXPECT_EQ(GetSubMenu(t.file, 1), nullptr);
  EXPECT_EQ(GetMenuState(t.bar, 201, MF_BYCOMMAND), static_cast<UINT>(-1));
  // RemoveMenu keeps the sub-menu alive for its new owner.
  EXPECT_TRUE(RemoveMenu(t.bar, 0, MF_BYPOSITION));
  EXPECT_TRUE(IsMenu(t.file));
  EXPECT_TRUE(DestroyMenu(t.bar));
  EXPECT_TRUE(IsMenu(t.file));
  EXPECT_TRUE(DestroyMenu(t.file));
  EXPECT_FALSE(DestroyMenu(t.file));  // twice: refused, nothing freed twice
  EXPECT_EQ(UserLiveMenus(), before);
  HMENU bogus = reinterpret_cast<HMENU>(static_cast<uintptr_t>(0x7777));
  EXPECT_EQ(GetMenuItemCount(bogus), -1);
  EXPECT_FALSE(AppendMenuA(bogus, MF_STRING, 1, "x"));
  HMENU holder = CreatePopupMenu();
  EXPECT_FALSE(AppendMenuA(holder, MF_POPUP, reinterpret_cast<UINT_PTR>(bogus), "x"));
  DestroyMenu(holder);
  // A menu never opens itself, directly or through its sub-menus: searches
  // by command would never end.
  Tree c = build();
  EXPECT_FALSE(AppendMenuA(c.recent, MF_POPUP, reinterpret_cast<UINT_PTR>(c.recent), "x"));
  EXPECT_FALSE(AppendMenuA(c.recent, MF_POPUP, reinterpret_cast<UINT_PTR>(c.bar), "x"));
  EXPECT_FALSE(InsertMenuA(c.bar, 201, MF_BYCOMMAND | MF_POPUP, reinterpret_cast<UINT_PTR>(c.file),
                           "x"));  // lands in recent
  EXPECT_FALSE(
      ModifyMenuA(c.recent, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(c.file), "x"));
  MENUITEMINFOA loop{};
  loop.cbSize = sizeof loop;
  loop.fMask = MIIM_SUBMENU;
  loop.hSubMenu = c.bar;
  EXPECT_FALSE(SetMenuItemInfoA(c.recent, 1, TRUE, &loop));
  EXPECT_FALSE(InsertMenuItemA(c.recent, 0, TRUE, &loop));
  EXPECT_EQ(GetMenuState(c.bar, 999, MF_BYCOMMAND), static_cast<UINT>(-1));
  EXPECT_EQ(GetMenuItemCount(c.recent), 2);
  EXPECT_TRUE(DestroyMenu(c.bar));
  EXPECT_EQ(UserLiveMenus(), before);
  // A window's menu and system menu go with it.
  HMENU bar = CreateMenu();
  AppendMenuA(bar, MF_STRING, 1, "&Item");
  HWND w = make("W", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200);
  RECT before_, after;
  GetClientRect(w, &before_);
  SetMenu(w, bar);
  GetClientRect(w, &after);
  EXPECT_EQ(before_.bottom - after.bottom, GetSystemMetrics(SM_CYMENU));
  HMENU sys = GetSystemMenu(w, FALSE);
  EXPECT_EQ(GetMenuItemID(sys, 6), static_cast<UINT>(SC_CLOSE));
  DestroyWindow(w);
  EXPECT_FALSE(IsMenu(bar));
  EXPECT_FALSE(IsMenu(sys));
}

TEST_F(MenuTest, MessageBoxesAndBeepsAreScriptedAndRecorded) {
  UserScriptMessageBox(IDNO);
  UserScriptBeep();
  EXPECT_EQ(MessageBoxA(nullptr, "Save changes?", "Viewer", MB_YESNOCANCEL | MB_ICONQUESTION),
            IDNO);
  MessageBeep(MB_ICONEXCLAMATION);
  auto prompts = UserTakePrompts();
  ASSERT_EQ(prompts.size(), 2u);
  EXPECT_EQ(prompts[0].text, "Save changes?");
  EXPECT_EQ(prompts[0].type & MB_TYPEMASK, static_cast<UINT>(MB_YESNOCANCEL));
  EXPECT_TRUE(prompts[0].scripted);
  EXPECT_EQ(prompts[1].kind, USER_PROMPT::Kind::Beep);
  EXPECT_EQ(UserUnscriptedPrompts(), 0u);
  // An unscripted box is answered with its cancelling button and counted.
  EXPECT_EQ(MessageBoxA(nullptr, "Lost", nullptr, MB_OKCANCEL), IDCANCEL);
  EXPECT_EQ(UserUnscriptedPrompts(), 1u);
  UserResetPrompts();  // this test meant it
}

}  // namespace
