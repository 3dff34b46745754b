// Context menus built from item lists: ids, grey and check states from the
// owner's update handlers, nested levels, object items' references, a
// two-level popup tracked by injected input (arrows, Enter, Escape, a click
// outside) over an owner with update handlers, and the open popup against a
// committed golden picture.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "base/BAcomposite.h"
#include "dicom/DCODpresentationState.h"
#include "interact_fixture.h"
#include "platform/win/display/display.h"
#include "platform/win/display/metrics.h"
#include "support/golden.h"
#include "viewer/views/MMpopupMenu.h"
#include "viewer/model/MMwindowLevel.h"

using namespace harness;

namespace {

// kPlain must stay the largest id here: object items are numbered from the largest fixed id in the
// list, so the tests expect them at kPlain + 1 (38007), kPlain + 2 and so on. A larger constant
// used in the list would shift all of those expectations.
enum : UINT {
  kOpen = 38001,      // command handler only
  kBar = 38002,       // check command; update handler checks it
  kMissing = 38003,   // no handler: grey
  kDisabled = 38004,  // update handler disables
  kPlain = 38006,     // plain command whose update handler checks: not checked
};

// The owner: fixed commands are recorded; WM_ENTERIDLE runs the next step of
// a script while a menu is tracked and ends the menu when none is left.
class COwner : public CWnd {
 public:
  std::vector<UINT> commands;
  // Consumed front to back, one step per WM_ENTERIDLE, so each step finds the menu idle after the
  // previous one's input.
  std::deque<std::function<void()>> steps;

 protected:
  afx_msg void OnOpen() { commands.push_back(kOpen); }
  afx_msg void OnBar() { commands.push_back(kBar); }
  afx_msg void OnDisabled() { commands.push_back(kDisabled); }
  afx_msg void OnPlain() { commands.push_back(kPlain); }
  afx_msg void OnUpdateBar(CCmdUI *ui) {
    ui->Enable(TRUE);
    ui->SetCheck(1);
  }
  afx_msg void OnUpdateDisabled(CCmdUI *ui) { ui->Enable(FALSE); }
  // Asks for a check mark that must not show: the item is built without KindCheckCommand, and the
  // tests expect kPlain to stay unchecked.
  afx_msg void OnUpdatePlain(CCmdUI *ui) {
    ui->Enable(TRUE);
    ui->SetCheck(1);
  }
  // With the script used up, EndMenu closes a menu that is still open; otherwise the modal
  // tracking loop would never return to the test.
  LRESULT OnEnterIdle(WPARAM, LPARAM) {
    if (steps.empty()) {
      EndMenu();
      return 0;
    }
    // The step is copied and popped before it runs, so a WM_ENTERIDLE arriving while it runs takes
    // the next step instead of repeating this one.
    auto s = steps.front();
    steps.pop_front();
    s();
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

// kMissing has no entry at all, which is what makes it grey. kOpen has a command handler but no
// update handler and still has to come out enabled.
BEGIN_MESSAGE_MAP(COwner, CWnd)
ON_COMMAND(kOpen, &COwner::OnOpen)
ON_COMMAND(kBar, &COwner::OnBar)
ON_UPDATE_COMMAND_UI(kBar, &COwner::OnUpdateBar)
ON_COMMAND(kDisabled, &COwner::OnDisabled)
ON_UPDATE_COMMAND_UI(kDisabled, &COwner::OnUpdateDisabled)
ON_COMMAND(kPlain, &COwner::OnPlain)
ON_UPDATE_COMMAND_UI(kPlain, &COwner::OnUpdatePlain)
ON_MESSAGE(WM_ENTERIDLE, &COwner::OnEnterIdle)
END_MESSAGE_MAP()

CQyUIMenuItem *command(UINT id, const char *text, bool check = false) {
  auto *item = new CMMmenuItem;
  item->SetCommandText(id, text);
  if (check) item->m_kind = CQyUIMenuItem::KindCheckCommand;
  return item;
}

// A context menu whose content the test gives.
class CTestMenu : public CMMcontextMenu {
 public:
  using CMMcontextMenu::CMMcontextMenu;
  std::function<void(CQyUIMenuItemList &)> fill;
  BOOL Build() override {
    if (fill) fill(m_items);
    return TRUE;
  }
};

// Supplies an owner window, a reference-counted node and one standard item list. Each test builds
// or tracks menus from them, and the node's count shows whether items hold and return their
// references.
class PopupMenus : public viewertest::WindowTest {
 protected:
  void SetUp() override {
    viewertest::WindowTest::SetUp();
    DisplayGetConfig(&saved_);
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, "Owner", WS_POPUP | WS_VISIBLE, 0, 0, 60, 40, nullptr, nullptr));
    pump();
    // The fixture keeps the first reference, so a count of 1 means no menu item holds the node.
    node = new BAcomposite;
  }
  // Tests that shrink the display rely on this to restore it, even when one of their assertions
  // ends them early. The base fixture is torn down last, after the owner window is gone.
  void TearDown() override {
    owner.DestroyWindow();
    EXPECT_EQ(node->GetRefCount(), 1) << "every item's reference given back";
    node->Release();
    DisplayConfigure(&saved_);
    viewertest::WindowTest::TearDown();
  }
  // [Open, Colour bar (check), Series 1 (node), -, Presets > [Missing, Hot
  // iron (LUT 1), Disabled (check), Plain], Screen 2 (checked)]
  void fill(CQyUIMenuItemList &list) {
    list.Add(command(kOpen, "&Open"));
    list.Add(command(kBar, "Colour &bar", true));
    // Object items take ids in list order, descending into nested levels: Series 1 gets kPlain +
    // 1, Hot iron kPlain + 2 and Screen 2 kPlain + 3. The separator and the Presets entry use none
    // of these. This item also takes the extra reference to node.
    auto *series = new CMMmenuItem("Series 1", CMMmenuItem::ActionNode, &owner, node);
    series->m_iconIndex = 0;  // icons of bitmap 6414
    list.Add(series);
    list.Add(new CMMmenuItem(CMMmenuItem::Separator));
    auto *sub = new CQyUIMenuItemList;
    sub->Add(command(kMissing, "Missing"));
    // Kept so that tests can compare it with what LookupItem returns. Each fill replaces the
    // pointer, and it is of use only until that list is emptied.
    hot = new CMMmenuItem("Hot iron", 1);
    hot->m_iconIndex = 5;
    sub->Add(hot);
    sub->Add(command(kDisabled, "Disabled", true));
    sub->Add(command(kPlain, "Plain"));
    auto *presets = new CMMmenuItem;
    presets->SetPopup("&Presets", sub);
    presets->m_iconIndex = 9;
    list.Add(presets);
    auto *screen = new CMMmenuItem("Screen 2", 1, CMMmenuItem::ActionMoveWindow);
    screen->m_menuFlags = MF_CHECKED;
    list.Add(screen);
  }
  // Returns the chosen id, or 0 when the menu closes without a choice. The script has to be queued
  // first because TrackAndRun returns only once the menu has closed; steps left over mean it
  // closed too early, and fail the test.
  UINT run(CTestMenu &menu, std::vector<std::function<void()>> script) {
    owner.steps.assign(script.begin(), script.end());
    menu.fill = [this](CQyUIMenuItemList &l) { fill(l); };
    UINT r = menu.TrackAndRun(20, 10);
    EXPECT_TRUE(owner.steps.empty());
    return r;
  }
  // Wraps the key press in a closure because the key has to arrive while the menu is being
  // tracked, not while the script is being put together.
  static std::function<void()> press(UINT vk) {
    return [vk] { key(vk); };
  }
  COwner owner;
  BAcomposite *node = nullptr;
  CMMmenuItem *hot = nullptr;
  DISPLAY_CONFIG saved_{};
};

// A lookup by command also searches nested menus, so the root handle is enough for ids inside
// Presets. An unknown id gives 0xFFFFFFFF.
UINT stateOf(HMENU menu, UINT id) { return GetMenuState(menu, id, MF_BYCOMMAND); }

TEST_F(PopupMenus, IdsStatesAndLevels) {
  CTestMenu menu(&owner);
  ASSERT_NE(menu.m_imageList.GetSafeHandle(), nullptr);
  EXPECT_GE(menu.m_imageList.GetImageCount(), 20) << "bitmap 6414";
  fill(menu.m_items);
  EXPECT_EQ(node->GetRefCount(), 2);
  // 38006 sits in the nested list, so the maximum has to be taken over all levels; otherwise
  // object ids could collide with it.
  EXPECT_EQ(CMMpopupMenu::MaxCommandId(menu.m_items), UINT(kPlain)) << "the popup counts its list";
  ASSERT_TRUE(menu.BuildFromList(menu.m_items));
  EXPECT_EQ(menu.GetMaxFixedId(), UINT(kPlain));
  HMENU root = menu.m_hMenu;
  ASSERT_EQ(menu.m_subMenus.GetCount(), 1);
  // Positions count from zero and include the separator: Open 0, Colour bar 1, Series 1 2,
  // separator 3, Presets 4.
  HMENU presets = ::GetSubMenu(root, 4);
  ASSERT_NE(presets, nullptr);
  EXPECT_EQ(GetMenuItemCount(root), 6);
  EXPECT_EQ(GetMenuItemCount(presets), 4);
  struct Row {
    UINT id;
    UINT grayed, checked;
  } rows[] = {{kOpen, 0, 0},      {kBar, 0, MF_CHECKED},
              {kPlain + 1, 0, 0}, {kMissing, MF_GRAYED, 0},
              {kPlain + 2, 0, 0}, {kDisabled, MF_GRAYED, 0},
              {kPlain, 0, 0},     {kPlain + 3, 0, MF_CHECKED}};
  for (const Row &r : rows) {
    const UINT s = stateOf(root, r.id);
    // Has to come before the mask checks: 0xFFFFFFFF has every bit set, so a missing id would
    // otherwise pass as grey or checked.
    ASSERT_NE(s, 0xFFFFFFFFu) << r.id;
    EXPECT_EQ(s & MF_GRAYED, r.grayed) << r.id;
    EXPECT_EQ(s & MF_CHECKED, r.checked) << r.id;
  }
  EXPECT_TRUE(GetMenuState(root, 3, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_EQ(menu.LookupItem(kPlain + 2), hot);
  EXPECT_EQ(menu.LookupItem(kMissing)->m_commandId, UINT(kMissing));
  // Zero is the result for "nothing chosen", so it must never belong to an item.
  EXPECT_EQ(menu.LookupItem(0), nullptr);
  EXPECT_EQ(menu.LookupItem(kPlain + 4), nullptr);
  EXPECT_EQ(hot->m_menu, menu.m_subMenus.GetHead());

  // Rebuilding frees the first build: the same number of menus lives on.
  const LONG menus = UserLiveMenus();
  ASSERT_TRUE(menu.BuildFromList(menu.m_items));
  EXPECT_EQ(UserLiveMenus(), menus);
  EXPECT_EQ(menu.m_subMenus.GetCount(), 1);
  // Had numbering continued after the first build's kPlain + 3, Hot iron would now be at kPlain +
  // 5.
  EXPECT_EQ(menu.LookupItem(kPlain + 2), hot) << "ids given again from the largest fixed one";

  // Nothing to build from; an empty nested list fails the whole build.
  CQyUIMenuItemList empty;
  EXPECT_FALSE(menu.BuildFromList(empty));
  EXPECT_EQ(menu.Track(&menu, 10, 10), 0u) << "no items";
  auto *hollow = new CMMmenuItem;
  hollow->SetPopup("Hollow", new CQyUIMenuItemList);
  CQyUIMenuItemList withHollow;
  withHollow.Add(command(kOpen, "Open"));
  withHollow.Add(hollow);
  EXPECT_FALSE(menu.BuildFromList(withHollow));
  CMMpopupMenu orphan(nullptr, nullptr);
  EXPECT_FALSE(orphan.BuildFromList(menu.m_items)) << "no owner";
  // The menus go before the items they were built from. Once the list is emptied, the series
  // item's reference is back and the count falls from 2 to 1.
  menu.DestroyOwnedMenus();
  menu.m_items.RemoveAll();
  EXPECT_EQ(node->GetRefCount(), 1);
}

// Without fixed commands the maximum is 0, so numbering starts at 1: A gets 1 and B gets 2, the
// separator being passed over.
TEST_F(PopupMenus, OnlyObjectItems) {
  CQyUIMenuItemList list;
  list.Add(new CMMmenuItem(CMMmenuItem::Separator));
  list.Add(new CMMmenuItem("A", 0));
  list.Add(new CMMmenuItem("B", 1));
  EXPECT_EQ(CMMpopupMenu::MaxCommandId(list), 0u);
  CTestMenu menu(&owner);
  ASSERT_TRUE(menu.BuildFromList(list));
  EXPECT_EQ(menu.LookupItem(1)->m_text, "A");
  EXPECT_EQ(menu.LookupItem(2)->m_text, "B");
  // The script is set directly because this test calls Track on a menu that is already built,
  // without going through run.
  owner.steps = {press(VK_DOWN), press(VK_RETURN)};
  EXPECT_EQ(menu.Track(&menu, 20, 10), 1u);
  EXPECT_TRUE(owner.commands.empty()) << "object items are the menu's to dispatch";
  menu.DestroyOwnedMenus();
}

TEST_F(PopupMenus, TrackedByInjectedInput) {
  CTestMenu menu(&owner);
  // The first Down in a fresh popup lands on the first entry, Open. Every run fills the list anew,
  // since tracking leaves it empty.
  EXPECT_EQ(run(menu, {press(VK_DOWN), press(VK_RETURN)}), UINT(kOpen));
  EXPECT_EQ(owner.commands, std::vector<UINT>{kOpen}) << "a fixed id reaches the owner";
  EXPECT_EQ(menu.m_items.m_items.GetCount(), 0) << "the list is emptied";
  EXPECT_EQ(node->GetRefCount(), 1);

  owner.commands.clear();
  EXPECT_EQ(run(menu, {press(VK_DOWN), press(VK_DOWN), press(VK_DOWN), press(VK_RETURN)}),
            UINT(kPlain + 1));
  EXPECT_TRUE(owner.commands.empty()) << "an object id is only returned";

  // Into the nested level: the grey item is passed over by the arrow.
  UINT grayedWhileOpen = 1;
  // Up with nothing selected starts at the bottom: the first press reaches Screen 2, the second
  // Presets, and Right opens its level. Down then has to skip the grey Missing for Enter to return
  // Hot iron.
  EXPECT_EQ(run(menu, {press(VK_UP), press(VK_UP), press(VK_RIGHT),
                       [&] {
                         // Read inside a step, while the popup is open. The variable starts at 1
                         // so that a step that never ran fails the check below.
                         grayedWhileOpen = stateOf(menu.m_hMenu, kPlain + 2) & MF_GRAYED;
                         key(VK_DOWN);
                       },
                       press(VK_RETURN)}),
            UINT(kPlain + 2));
  EXPECT_EQ(grayedWhileOpen, 0u) << "no update pass greys object items";
  EXPECT_TRUE(owner.commands.empty());

  // Escape from the nested level, then from the root; a click outside.
  EXPECT_EQ(
      run(menu, {press(VK_UP), press(VK_UP), press(VK_RIGHT), press(VK_ESCAPE), press(VK_ESCAPE)}),
      0u);
  // The popup opens at (20, 10), so a click at (400, 300) falls well outside it and has to cancel.
  EXPECT_EQ(run(menu, {press(VK_DOWN), [] { click(400, 300); }}), 0u);
  EXPECT_TRUE(owner.commands.empty()) << "nothing chosen, nothing dispatched";
  // Enter on a grey command chooses nothing.
  EXPECT_EQ(run(menu, {press(VK_UP), press(VK_UP), press(VK_RIGHT),
                       [&] {
                         // The first entry of the nested level is the grey one.
                         key(VK_HOME);
                         // No later step closes the menu: if Enter on the grey entry leaves it
                         // open, the owner's idle handler ends it, and the result is 0 either way.
                         key(VK_RETURN);
                       }}),
            0u);
  EXPECT_TRUE(owner.commands.empty());
  EXPECT_EQ(node->GetRefCount(), 1);
}

// The display is cut to 260 x 150 so that the whole composed screen can be compared at a fixed,
// small size.
TEST_F(PopupMenus, OpenPopupMatchesGolden) {
  DISPLAY_CONFIG c = saved_;
  c.width = 260;
  c.height = 150;
  c.workArea = RECT{0, 0, 260, 150};
  ASSERT_TRUE(DisplayConfigure(&c));
  pump();
  CTestMenu menu(&owner);
  EXPECT_EQ(run(menu, {press(VK_UP), press(VK_UP), press(VK_RIGHT), press(VK_DOWN),
                       [&] {
                         // The screen is composed within a step because the popup exists only
                         // during tracking, here with both levels open and Hot iron selected. The
                         // two Escapes that follow close one level each.
                         auto screen = display::current().compose();
                         testsupport::expectGolden(
                             screen->pixels.data(), screen->width, screen->height,
                             std::string(QY_TEST_DATA) + "/viewer/context-menu.png",
                             "context-menu.png");
                         key(VK_ESCAPE);
                       },
                       press(VK_ESCAPE)}),
            0u);
}

// Needs no window: items are constructed directly, and each inner block destroys its item so that
// the reference count can be checked afterwards.
TEST(MenuItems, KindsTextsAndReferences) {
  auto *preset = new CMMwindowLevel;
  preset->SetName("Lung");
  {
    CMMmenuItem item(preset);
    EXPECT_EQ(item.GetAction(), CMMmenuItem::ActionPreset);
    EXPECT_TRUE(item.IsTitle());
    EXPECT_EQ(item.m_text, "Lung");
    EXPECT_EQ(item.GetPreset(), preset);
  }
  EXPECT_EQ(preset->Release(), 0) << "the item gave its reference back";

  auto *state = new DCODpresentationState;
  strcpy(state->label, "Arterial");
  {
    CMMmenuItem item(state);
    // One reference is the test's and one the item's; after the block only the test's is left, so
    // the release below reaches 0.
    EXPECT_EQ(state->refCount, 2);
    EXPECT_EQ(item.m_text, "Arterial");
    EXPECT_EQ(item.GetAction(), CMMmenuItem::ActionPresentationState);
  }
  EXPECT_EQ(RefObjectRelease(state), 0);
  // A null state is accepted and leaves an item without a state that still counts as a title.
  CMMmenuItem none(static_cast<DCODpresentationState *>(nullptr));
  EXPECT_EQ(none.GetPresentationState(), nullptr);
  EXPECT_TRUE(none.IsTitle());

  auto *study = new BAcomposite;
  {
    CMMmenuItem open("Study", CMMmenuItem::ActionOpenStudy, nullptr, study);
    EXPECT_EQ(study->GetRefCount(), 2);
    EXPECT_EQ(open.GetNode(), study);
  }
  EXPECT_EQ(study->GetRefCount(), 1);
  study->Release();

  int config = 0;
  // The address of a local int will do, as the test only expects the same pointer back.
  CMMmenuItem text("Config", &config);
  EXPECT_EQ(text.GetAction(), CMMmenuItem::ActionTextInfo);
  EXPECT_EQ(text.GetConfiguration(), &config);
  // A text with a single number makes a pseudo colour item, the number being its value; the next
  // case adds an explicit action to choose another kind.
  CMMmenuItem lut("Hot", 4);
  EXPECT_EQ(lut.GetAction(), CMMmenuItem::ActionPseudoColor);
  EXPECT_EQ(lut.GetValue(), 4);
  CMMmenuItem move("2", 1, CMMmenuItem::ActionMoveStudy);
  EXPECT_EQ(move.GetAction(), CMMmenuItem::ActionMoveStudy);
  CMMmenuItem separator(CMMmenuItem::Separator);
  EXPECT_TRUE(separator.IsSeparator());
  CMMmenuItem plain;
  EXPECT_EQ(plain.GetAction(), CMMmenuItem::ActionNone);
  CMMlayoutMenuItem layout(0, 13, 2, 1, FALSE);
  EXPECT_EQ(layout.GetAction(), CMMmenuItem::ActionLayout);
  EXPECT_EQ(layout.m_iconIndex, 13);
  EXPECT_EQ(layout.m_columns, 2);
  EXPECT_TRUE(layout.IsTitle());
}

}  // namespace
