// Owner-drawn icon menus: the item model, sizes, both drawing styles pixel by
// pixel, conversion of a loaded two-level menu with toolbar icons, and the
// converted menu tracked by injected input through an MFC owner window.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fixture.h"
#include "platform/mfc/afxdll.h"
#include "platform/mfc/afxwin.h"
#include "platform/win/controls/imagelist.h"
#include "platform/win/display/metrics.h"
#include "platform/win/gdi/userdraw.h"
#include "platform/win/kernel/module.h"
#include "ui/QyUIIconMenu.h"

using namespace harness;

namespace {

// Command ids and resource ids have to match the menu and toolbars in the library that
// TrackedIconMenus loads; kMail and kPrint sit in the Send sub-menu, the others in the popup
// itself.
enum : UINT { kItemOpen = 100, kMail = 201, kPrint = 202, kItemClose = 300, kDelete = 301 };
enum : UINT { kMenu = 166, kToolbar = 3341, kToolbarAgain = 3342 };
// Positions in the fixture's popup.
enum : UINT { kOpenAt = 0, kSendAt = 1, kSeparatorAt = 2, kCloseAt = 3, kDeleteAt = 4 };

constexpr int kWidth = 200;
constexpr int kHeight = 21;
// A pixel that still has this colour after a draw was not painted, which is how the classic
// style's untouched left part is checked.
constexpr COLORREF kMarker = RGB(1, 2, 3);

// A memory bitmap on the screen's format, pre-filled with a marker colour,
// into which items are drawn.
class ItemCanvas {
 public:
  ItemCanvas() {
    HDC screen = GetDC(nullptr);
    dc_ = CreateCompatibleDC(screen);
    // Made compatible with the screen, not with dc_: a new memory context holds a monochrome
    // bitmap, and one compatible with that would lose the colours.
    bitmap_ = CreateCompatibleBitmap(screen, kWidth, kHeight);
    ReleaseDC(nullptr, screen);
    old_ = SelectObject(dc_, bitmap_);
    clear();
  }
  ~ItemCanvas() {
    // The original bitmap goes back first, because a bitmap cannot be deleted while it is selected
    // into a context.
    SelectObject(dc_, old_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  void clear() {
    HBRUSH b = CreateSolidBrush(kMarker);
    RECT r{0, 0, kWidth, kHeight};
    FillRect(dc_, &r, b);
    DeleteObject(b);
  }
  // Hands the menu the structure that WM_DRAWITEM would carry, so drawing is tested without
  // tracking: for a menu, hwndItem holds the menu handle, and itemData points to the item.
  // Clearing first keeps one draw's pixels out of the next.
  void draw(CQyUIIconMenu &menu, CQyUIMenuItem &item, UINT state) {
    clear();
    DRAWITEMSTRUCT dis{ODT_MENU,
                       0,
                       item.m_commandId,
                       ODA_DRAWENTIRE,
                       state,
                       reinterpret_cast<HWND>(menu.m_hMenu),
                       dc_,
                       RECT{0, 0, kWidth, kHeight},
                       reinterpret_cast<ULONG_PTR>(&item)};
    menu.DrawItem(&dis);
  }
  COLORREF at(int x, int y) const { return GetPixel(dc_, x, y); }
  std::vector<COLORREF> pixels() const {
    std::vector<COLORREF> out;
    for (int y = 0; y < kHeight; y++)
      for (int x = 0; x < kWidth; x++) out.push_back(at(x, y));
    return out;
  }
  // Leftmost and rightmost columns holding a pixel other than the colour.
  std::pair<int, int> ink(COLORREF background, int from = 0, int to = kWidth) const {
    // The range is half open, and first is set once while last follows the scan. Ink in columns 27
    // to 60 gives {27, 60}; a range of pure background gives {-1, -1}.
    int first = -1, last = -1;
    for (int x = from; x < to; x++)
      for (int y = 0; y < kHeight; y++)
        if (at(x, y) != background) {
          if (first < 0) first = x;
          last = x;
        }
    return {first, last};
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ old_;
};

class IconMenus : public uitest::UiTest {
 protected:
  void SetUp() override {
    UiTest::SetUp();
    QyUIresetThemeApi();
  }
  void TearDown() override {
    // The display is restored before the theme answer is dropped, so the next probe cannot cache
    // this test's settings.
    UiTest::TearDown();
    QyUIresetThemeApi();
  }
  // Starts from the saved configuration, so only the theme flag differs from the default display.
  // The cached answer has to be dropped after the change, or the old one would still be given. A
  // failed ASSERT here leaves this helper but not the calling test.
  void setThemed(BOOL themed) {
    DISPLAY_CONFIG c = saved_;
    c.themed = themed;
    ASSERT_TRUE(DisplayConfigure(&c));
    QyUIresetThemeApi();
    ASSERT_EQ(QyUIgetThemeApi()->IsThemeActive(), themed);
  }
};

TEST(MenuItems, KindsStylesAndLists) {
  CQyUIMenuItem item;
  EXPECT_EQ(item.m_iconIndex, -1);
  item.SetBold(TRUE);
  // The setters return the new kind word: bold is 0x100 and italic 0x200, giving 0x300 together.
  EXPECT_EQ(item.SetItalic(TRUE), 0x300u);
  item.SetCommandText(5, "Five");
  EXPECT_EQ(item.m_kind, 0x300u);  // the style stays
  // A title adds 4 to the style bits, 0x300 becoming 0x304, and clears the command id; a null text
  // is stored as an empty one.
  item.SetTitle(nullptr);
  EXPECT_EQ(item.m_kind, 0x304u);
  EXPECT_TRUE(item.IsTitle());
  EXPECT_EQ(item.m_commandId, 0u);
  EXPECT_EQ(item.m_text, "");
  item.SetSeparator();
  EXPECT_EQ(item.m_kind, 1u);  // the whole word
  item.SetBold(TRUE);
  item.SetBold(FALSE);
  // Clearing italic on a separator that has none leaves 1, and the bold set and cleared just
  // before has left no trace either.
  EXPECT_EQ(item.SetItalic(FALSE), 1u);

  // [sep, sep, A, sep, sep, popup P = [sep, B, sep], sep]
  CQyUIMenuItemList list;
  // Appends a new item and hands it to the list, which records itself as the owner; the test does
  // not delete these items itself.
  auto add = [](CQyUIMenuItemList &l, bool separator, const char *text = "") {
    auto *i = new CQyUIMenuItem;
    if (separator)
      i->SetSeparator();
    else
      i->SetCommandText(1, text);
    l.Add(i);
    EXPECT_EQ(i->m_ownerList, &l);
    return i;
  };
  add(list, true);
  add(list, true);
  add(list, false, "A");
  add(list, true);
  add(list, true);
  auto *sub = new CQyUIMenuItemList;
  add(*sub, true);
  add(*sub, false, "B");
  add(*sub, true);
  auto *popup = new CQyUIMenuItem;
  EXPECT_FALSE(popup->IsPopup());
  popup->SetPopup("P", sub);
  EXPECT_TRUE(popup->IsPopup());
  EXPECT_EQ(sub->m_ownerItem, popup);
  list.Add(popup);
  add(list, true);
  // Leading and trailing separators go, runs shrink to one, and the sub-list is trimmed too:
  // "--A--P-" becomes "A-P" and "-B-" becomes "B".
  list.TrimSeparators();
  auto texts = [](CQyUIMenuItemList &l) {
    std::string s;
    // GetNext returns the current entry and moves p on; p is null after the tail, which ends the
    // loop.
    for (POSITION p = l.m_items.GetHeadPosition(); p;) {
      auto *i = static_cast<CQyUIMenuItem *>(l.m_items.GetNext(p));
      s += i->IsSeparator() ? "-" : std::string(i->m_text);
    }
    return s;
  };
  EXPECT_EQ(texts(list), "A-P");
  EXPECT_EQ(texts(*sub), "B");
  EXPECT_TRUE(CQyUIMenuItem::IsLive(popup));
  // Emptying the list ends the popup item as well, so IsLive is asked about the old pointer value
  // and the item must not be used through it.
  list.RemoveAll();
  EXPECT_FALSE(CQyUIMenuItem::IsLive(popup));
}

TEST(MenuItems, LightenColor) {
  // Each channel moves towards 255 by the factor and is cut to a whole number: 10 at 0.7 is 10 +
  // 171.5, so 181, and 100 gives 208. A factor outside 0 to 1 returns the colour unchanged.
  struct Case {
    COLORREF in;
    double factor;
    COLORREF out;
  } cases[] = {
      {RGB(0, 0, 0), 0.5, RGB(127, 127, 127)},     {RGB(10, 100, 255), 0.7, RGB(181, 208, 255)},
      {RGB(10, 100, 255), 1, RGB(255, 255, 255)},  {RGB(10, 100, 255), 0, RGB(10, 100, 255)},
      {RGB(10, 100, 255), 1.5, RGB(10, 100, 255)}, {RGB(10, 100, 255), -0.2, RGB(10, 100, 255)},
  };
  for (const Case &c : cases)
    EXPECT_EQ(CQyUIIconMenu::LightenColor(c.in, c.factor), c.out) << c.factor;
}

TEST_F(IconMenus, ThemeProbeAnswersOnceAndNeedsComCtl6) {
  struct Case {
    int32_t comctl;
    BOOL themed, active;
  } cases[] = {{600, TRUE, TRUE}, {600, FALSE, FALSE}, {471, TRUE, FALSE}, {470, FALSE, FALSE}};
  // The theme library's presence follows the themed flag alone, while an active theme also needs
  // version 6 controls: in the row {471, TRUE} the module is loaded, yet the answer is FALSE.
  for (const Case &c : cases) {
    DISPLAY_CONFIG config = saved_;
    config.comctlVersion = c.comctl;
    config.themed = c.themed;
    ASSERT_TRUE(DisplayConfigure(&config));
    // Without this the first row's cached answer would serve for the remaining rows.
    QyUIresetThemeApi();
    QyUIthemeApi *api = QyUIgetThemeApi();
    EXPECT_EQ(api->m_module != nullptr, c.themed != FALSE);
    EXPECT_EQ(api->IsThemeActive(), c.active) << c.comctl << " " << c.themed;
    api->EnableThemeDialogTexture(nullptr, 6);  // with or without the library
    // Cached: a later change of the display does not count.
    ASSERT_TRUE(DisplayConfigure(&saved_));
    EXPECT_EQ(api->IsThemeActive(), c.active);
  }
}

TEST_F(IconMenus, SizesOfItems) {
  CQyUIIconMenu menu(nullptr);
  CQyUIMenuItem separator, empty, text, bold;
  separator.SetSeparator();
  text.SetCommandText(1, "&Open\tCtrl+O");
  bold.SetCommandText(1, "&Open\tCtrl+O");
  bold.SetBold(TRUE);
  auto measure = [&](CQyUIMenuItem &item) {
    // Width and height start at 77 so that the separator's width of 0 has to be written by
    // MeasureItem and cannot be left over.
    MEASUREITEMSTRUCT mis{ODT_MENU, 0, 1, 77, 77, reinterpret_cast<ULONG_PTR>(&item)};
    menu.MeasureItem(&mis);
    return std::make_pair(mis.itemWidth, mis.itemHeight);
  };
  EXPECT_EQ(measure(separator), std::make_pair(0u, 3u));
  const UINT height = static_cast<UINT>(std::max(21, GetSystemMetrics(SM_CYMENU)));
  // An item without text still takes the 26 pixels of the icon column, the same 26 that is added
  // to the text's width below.
  EXPECT_EQ(measure(empty), std::make_pair(26u, height));
  // Text: w = measured + 3, widened by 3 x (w / characters).
  HDC dc = GetDC(nullptr);
  NONCLIENTMETRICSA ncm{};
  ncm.cbSize = sizeof ncm;
  ASSERT_TRUE(SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof ncm, &ncm, 0));
  // The expected width is measured with the system's menu font, so the test follows whatever font
  // the display is set up with.
  HFONT font = CreateFontIndirectA(&ncm.lfMenuFont);
  HGDIOBJ old = SelectObject(dc, font);
  RECT r{0, 0, 0, 0};
  DrawTextA(dc, "&Open\tCtrl+O", -1, &r, DT_CALCRECT | DT_SINGLELINE | DT_VCENTER);
  SelectObject(dc, old);
  DeleteObject(font);
  ReleaseDC(nullptr, dc);
  const int w = r.right + 3;
  // The 12 counts the characters of the raw string, ampersand and tab included. The division drops
  // its remainder: a measured 70 gives w = 73, 73 / 12 = 6, and 73 + 18 + 26 = 117.
  EXPECT_EQ(measure(text), std::make_pair(static_cast<UINT>(w + 3 * (w / 12) + 26), height));
  EXPECT_GE(measure(bold).first, measure(text).first);
  // Data that is not ours counts as none.
  int foreign = 0;
  MEASUREITEMSTRUCT mis{ODT_MENU, 0, 1, 0, 0, reinterpret_cast<ULONG_PTR>(&foreign)};
  menu.MeasureItem(&mis);
  EXPECT_EQ(mis.itemWidth, 26u);
}

// The check mark's seven strokes at (x, y), pen 0 or 1, in the colour; the
// pixel below each stroke is not.
void expectCheckMark(const ItemCanvas &c, int x, int y, int pen, COLORREF ink) {
  // One row per pixel column, as the first row and the row after the last: three columns going
  // down, then four going up. Pen 1 shortens a stroke by its last row, so column 0 covers rows 2
  // to 4 with pen 0 and rows 2 and 3 with pen 1.
  static const int kStrokes[7][2] = {{2, 5}, {3, 6}, {4, 7}, {3, 6}, {2, 5}, {1, 4}, {0, 3}};
  for (int k = 0; k < 7; k++) {
    for (int v = kStrokes[k][0]; v < kStrokes[k][1] - pen; v++)
      EXPECT_EQ(c.at(x + k, y + v), ink) << "stroke " << k << " row " << v;
    EXPECT_NE(c.at(x + k, y + kStrokes[k][1] - pen), ink) << "below stroke " << k;
    EXPECT_NE(c.at(x + k, y + kStrokes[k][0] - 1), ink) << "above stroke " << k;
  }
}

// What both styles draw alike over their background: a separator etched at
// half its height, the label after the icon column, the accelerator 16
// pixels before the edge, a grey item that is selected drawn as a grey item.
void expectSharedPixels(CQyUIIconMenu &menu, ItemCanvas &c, COLORREF background) {
  CQyUIMenuItem separator, item, grey;
  separator.SetSeparator();
  c.draw(menu, separator, 0);
  EXPECT_EQ(c.at(100, 5), background);
  // Half of the 21 rows is 10, so the shadow line lies on row 10 and the highlight line right
  // under it.
  EXPECT_EQ(c.at(100, 10), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(c.at(100, 11), GetSysColor(COLOR_BTNHIGHLIGHT));

  item.SetCommandText(kItemOpen, "&Open\tCtrl+O");
  c.draw(menu, item, 0);
  EXPECT_EQ(c.at(0, 0), background);
  // Column 100 parts the label from the accelerator, so each scan sees one of them. The few pixels
  // of slack in the limits leave room for the blank edge of a glyph.
  auto label = c.ink(background, 0, 100);
  EXPECT_GE(label.first, 26);
  EXPECT_LE(label.first, 28);
  auto accelerator = c.ink(background, 100, kWidth);
  EXPECT_LE(accelerator.second, kWidth - 16 - 1);
  EXPECT_GE(accelerator.second, kWidth - 16 - 3);

  grey.SetCommandText(kDelete, "&Delete");
  c.draw(menu, grey, ODS_GRAYED);
  // The whole bitmap is kept and compared, so even a single highlighted or unpainted pixel in the
  // selected version fails.
  std::vector<COLORREF> plain = c.pixels();
  c.draw(menu, grey, ODS_GRAYED | ODS_SELECTED);
  EXPECT_EQ(c.pixels(), plain);
  EXPECT_EQ(c.at(100, 2), background);
}

TEST_F(IconMenus, ClassicStylePixels) {
  setThemed(FALSE);
  CQyUIIconMenu menu(nullptr);
  ItemCanvas c;
  const COLORREF face = GetSysColor(COLOR_BTNFACE);
  const COLORREF text = GetSysColor(COLOR_MENUTEXT);
  expectSharedPixels(menu, c, face);
  CQyUIMenuItem item;
  item.SetCommandText(kItemOpen, "&Open\tCtrl+O");

  // Selected: the highlight from 20 pixels on; the left part untouched.
  c.draw(menu, item, ODS_SELECTED);
  EXPECT_EQ(c.at(19, 2), kMarker);
  EXPECT_EQ(c.at(20, 2), GetSysColor(COLOR_HIGHLIGHT));
  // Against the highlight as background, a first column other than -1 means that the label was
  // drawn over it.
  EXPECT_NE(c.ink(GetSysColor(COLOR_HIGHLIGHT), 26, 100).first, -1);

  // Check box: sunken, lightened face, mark (pen 1) at the box's (4, 4).
  const int a = (kHeight - 15 - 4) / 2;
  c.draw(menu, item, ODS_CHECKED);
  EXPECT_EQ(c.at(3, a + 6), CQyUIIconMenu::LightenColor(face, 0.6));
  EXPECT_EQ(c.at(1, a + 2), GetSysColor(COLOR_BTNSHADOW));
  expectCheckMark(c, 1 + 4, a + 2 + 4, 1, text);
  c.draw(menu, item, ODS_CHECKED | ODS_SELECTED);
  // A selected item's box has the plain face colour instead of the lightened one; the mark keeps
  // its place and colour.
  EXPECT_EQ(c.at(3, a + 6), face);
  expectCheckMark(c, 1 + 4, a + 2 + 4, 1, text);
}

TEST_F(IconMenus, ThemedStylePixels) {
  setThemed(TRUE);
  CQyUIIconMenu menu(nullptr);
  ItemCanvas c;
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  const COLORREF highlight = GetSysColor(COLOR_HIGHLIGHT);
  expectSharedPixels(menu, c, window);
  CQyUIMenuItem item;
  item.SetCommandText(kItemOpen, "&Open\tCtrl+O");

  // Hot: the lightened highlight, framed in the highlight.
  c.draw(menu, item, ODS_SELECTED);
  EXPECT_EQ(c.at(0, 0), highlight);
  EXPECT_EQ(c.at(kWidth - 1, kHeight - 1), highlight);
  EXPECT_EQ(c.at(100, 2), CQyUIIconMenu::LightenColor(highlight, 0.7));

  // Check box of 16 x 15 at (1, y), mark (pen 0) in its middle.
  const int y = (kHeight - 15 + 1) / 2;
  c.draw(menu, item, ODS_CHECKED);
  EXPECT_EQ(c.at(1, y), highlight);
  EXPECT_EQ(c.at(3, y + 2), CQyUIIconMenu::LightenColor(highlight, 0.85));
  expectCheckMark(c, 1 + 5, y + 4, 0, GetSysColor(COLOR_MENUTEXT));
  c.draw(menu, item, ODS_CHECKED | ODS_SELECTED);
  // Selection turns the box stronger: 0.55 stays nearer to the highlight than the 0.85 of an
  // unselected item.
  EXPECT_EQ(c.at(3, y + 2), CQyUIIconMenu::LightenColor(highlight, 0.55));
  expectCheckMark(c, 1 + 5, y + 4, 0, GetSysColor(COLOR_MENUTEXT));
}

// The owner of tracked menus: WM_ENTERIDLE runs the next step, WM_MENUCHAR
// asks the icon menu; measuring and drawing reach the menus' objects.
class COwner : public CWnd {
 public:
  std::deque<std::function<void()>> steps;
  int menuChars = 0;

 protected:
  LRESULT OnEnterIdle(WPARAM, LPARAM) {
    if (steps.empty()) {
      // A script that ran out without closing the menu ends the tracking here, since
      // TrackPopupMenu would otherwise not return.
      EndMenu();
      return 0;
    }
    auto s = steps.front();
    // Taken off the queue before it runs, so an idle message that arrives during the step gets the
    // next one and does not repeat this one.
    steps.pop_front();
    s();
    return 0;
  }
  afx_msg LRESULT OnMenuChar(UINT nChar, UINT nFlags, CMenu *pMenu) {
    // Counted so that a test can tell that the mnemonics were answered through this window.
    menuChars++;
    return CQyUIIconMenu::FindMenuChar(nChar, nFlags, pMenu);
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(COwner, CWnd)
ON_MESSAGE(WM_ENTERIDLE, &COwner::OnEnterIdle)
ON_WM_MENUCHAR()
END_MESSAGE_MAP()

class TrackedIconMenus : public IconMenus {
 protected:
  void SetUp() override {
    IconMenus::SetUp();
    module_ = LoadLibraryA(QY_UI_MENUS_DLL);
    ASSERT_NE(module_, nullptr);
    // Adds the library to MFC's resource search, which is how LoadMenu and LoadToolBarIcons find
    // the menu and toolbars by id alone.
    library_ = new CDynLinkLibrary(module_, module_);
    ASSERT_TRUE(owner.CreateEx(0, nullptr, "Owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 300,
                               200, nullptr, nullptr));
    pump();
  }
  void TearDown() override {
    owner.DestroyWindow();
    // The entry leaves MFC's list while its module is still loaded; the other order would leave a
    // freed module in the search.
    delete library_;
    if (module_) FreeLibrary(module_);
    IconMenus::TearDown();
  }
  // The popup of menu 166 converted and given the toolbar's icons.
  std::unique_ptr<CQyUIIconMenu> convert(CMenu &loaded) {
    auto root = std::make_unique<CQyUIIconMenu>(nullptr);
    EXPECT_TRUE(loaded.LoadMenu(kMenu));
    // The popup remains part of loaded, so the caller has to keep loaded alive and drop the
    // returned object before destroying it.
    root->Attach(::GetSubMenu(loaded.m_hMenu, 0));
    // The items must exist before the icons are loaded, because LoadToolBarIcons gives its images
    // to items by command id.
    EXPECT_TRUE(root->MakeOwnerDraw(root.get()));
    EXPECT_TRUE(root->LoadToolBarIcons(kToolbar));
    return root;
  }
  UINT track(CQyUIIconMenu &menu, std::vector<std::function<void()>> script) {
    owner.steps.assign(script.begin(), script.end());
    // TPM_RETURNCMD makes the call return the chosen command, or 0 when nothing was chosen, so the
    // tests need no WM_COMMAND handler.
    UINT r = static_cast<UINT>(
        menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, 150, 150, &owner));
    // A menu that closed too early leaves steps behind, which would otherwise go unnoticed.
    EXPECT_TRUE(owner.steps.empty());
    return r;
  }
  static std::function<void()> press(UINT vk) {
    return [vk] { key(vk); };
  }
  static std::function<void()> type(const char *s) {
    // Captures the pointer, not the characters, so the string has to live until the step runs; the
    // tests pass literals.
    return [s] { text(s); };
  }
  COwner owner;
  HMODULE module_ = nullptr;
  CDynLinkLibrary *library_ = nullptr;
};

// Looks the entry up by position, and also returns false when there is no such entry.
bool ownerDrawn(HMENU menu, UINT position) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_FTYPE;
  return GetMenuItemInfoA(menu, position, TRUE, &info) && (info.fType & MFT_OWNERDRAW);
}

// Looks up by command id, which also searches sub-menus, so kMail is found from the popup. A
// missing command gives -100, apart from the -1 of an item without an icon. The entry must be a
// converted one, as its data is read as an item.
int iconOf(HMENU menu, UINT command) {
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA;
  if (!GetMenuItemInfoA(menu, command, FALSE, &info)) return -100;
  return reinterpret_cast<CQyUIMenuItem *>(info.dwItemData)->m_iconIndex;
}

TEST_F(TrackedIconMenus, ConversionAndToolbarIconsAtBothLevels) {
  CMenu loaded;
  auto root = convert(loaded);
  HMENU popup = root->m_hMenu;
  HMENU send = ::GetSubMenu(popup, kSendAt);
  ASSERT_NE(send, nullptr);  // the entry kept its sub-menu
  for (UINT at = 0; at < 5; at++) EXPECT_TRUE(ownerDrawn(popup, at)) << at;
  EXPECT_TRUE(GetMenuState(popup, kSeparatorAt, MF_BYPOSITION) & MF_SEPARATOR);
  EXPECT_TRUE(GetMenuState(popup, kDeleteAt, MF_BYPOSITION) & MF_GRAYED);
  EXPECT_TRUE(GetMenuState(send, 1, MF_BYPOSITION) & MF_CHECKED);
  EXPECT_EQ(GetMenuItemID(popup, kCloseAt), kItemClose);
  EXPECT_EQ(root->m_subMenus.GetCount(), 1);
  // The root holds the items of both levels: five in the popup and two in Send.
  EXPECT_EQ(root->m_items.m_items.GetCount(), 7);

  EXPECT_EQ(iconOf(popup, kItemOpen), 0);
  EXPECT_EQ(iconOf(popup, kMail), 1);  // the sub-menu's command
  EXPECT_EQ(iconOf(popup, kItemClose), 2);
  EXPECT_EQ(iconOf(popup, kPrint), -1);
  EXPECT_EQ(root->m_imageList.GetImageCount(), 3);
  // A second toolbar naming Close again: the first icon stays.
  EXPECT_TRUE(root->LoadToolBarIcons(kToolbarAgain));
  // The repeated toolbar still loads with success, yet it changes neither Close's index nor the
  // number of images.
  EXPECT_EQ(iconOf(popup, kItemClose), 2);
  EXPECT_EQ(root->m_imageList.GetImageCount(), 3);
  EXPECT_FALSE(root->LoadToolBarIcons(4000));  // no such toolbar

  CString text;
  // The last argument chooses the lookup: TRUE takes a position, FALSE a command id.
  EXPECT_TRUE(root->GetItemText(kCloseAt, text, TRUE));
  EXPECT_EQ(text, "&Close");
  EXPECT_TRUE(root->GetItemText(kMail, text, FALSE));
  EXPECT_EQ(text, "&Mail");
  EXPECT_FALSE(root->GetItemText(77, text, TRUE));
  // FALSE here means lookup by command id, not bold off: the check of bit 0x100 below finds the
  // item bold.
  EXPECT_TRUE(root->SetItemBold(kItemOpen, FALSE));
  EXPECT_FALSE(root->SetItemBold(999, FALSE));
  MENUITEMINFOA info{};
  info.cbSize = sizeof info;
  info.fMask = MIIM_DATA;
  GetMenuItemInfoA(popup, kItemOpen, FALSE, &info);
  EXPECT_TRUE(reinterpret_cast<CQyUIMenuItem *>(info.dwItemData)->m_kind & 0x100);

  // Foreign item data is no item of ours.
  int foreign = 0;
  ::AppendMenuA(popup, MF_OWNERDRAW, 555, reinterpret_cast<LPCSTR>(&foreign));
  EXPECT_FALSE(root->GetItemText(555, text, FALSE));
  // The entry exists, so this answers TRUE even though there is no item behind it, whereas
  // GetItemText has no text to give and fails.
  EXPECT_TRUE(root->SetItemBold(555, FALSE));
  EXPECT_EQ(CQyUIIconMenu::FindMenuChar('x', MF_POPUP, root.get()), 0);
  EXPECT_EQ(CQyUIIconMenu::FindMenuChar('c', 0, root.get()), 0);  // not a popup
  // Upper case matches "&Close" as well. The low word is the position to act on, the high word
  // tells the menu to execute it.
  EXPECT_EQ(CQyUIIconMenu::FindMenuChar('C', MF_POPUP, root.get()),
            MAKELRESULT(kCloseAt, MNC_EXECUTE));
  EXPECT_EQ(CQyUIIconMenu::FindMenuChar('c', MF_POPUP, nullptr), 0);

  // The object first, then the loaded menu: nothing freed twice.
  root.reset();
  // The popup is still an entry of the loaded menu after its wrapper has gone, and the loaded menu
  // then destroys it.
  EXPECT_EQ(GetMenuItemCount(loaded.m_hMenu), 1);
  EXPECT_TRUE(loaded.DestroyMenu());
}

TEST_F(TrackedIconMenus, TopMenuWithPlainPopupTitles) {
  CMenu loaded;
  ASSERT_TRUE(loaded.LoadMenu(kMenu));
  CQyUIIconMenu top(nullptr);
  // The handle moves over to top, so loaded's destructor has no menu left to destroy.
  top.Attach(loaded.Detach());
  // Set before the conversion, which reads it. It leaves the titles in the top menu plain, while
  // the Send entry one level down is still owner-drawn.
  top.SetOwnerDrawPopups(FALSE);
  ASSERT_TRUE(top.MakeOwnerDraw(&top));
  EXPECT_FALSE(ownerDrawn(top.m_hMenu, 0));
  HMENU popup = ::GetSubMenu(top.m_hMenu, 0);
  EXPECT_TRUE(ownerDrawn(popup, kSendAt));
  EXPECT_TRUE(ownerDrawn(::GetSubMenu(popup, kSendAt), 0));
  // Counts both levels below the top, the popup and Send; in the test above the popup is the root
  // itself, so the count there is 1.
  EXPECT_EQ(top.m_subMenus.GetCount(), 2);
}

TEST_F(TrackedIconMenus, TrackedByKeysMnemonicsAndEscape) {
  for (BOOL themed : {FALSE, TRUE}) {
    setThemed(themed);
    CMenu loaded;
    auto root = convert(loaded);
    CQyUIIconMenu *rootMenu = root.get();
    COLORREF iconPixel = 0;
    // The owner lives through both rounds and its counter keeps rising, so each round checks the
    // difference.
    int menuCharsBefore = owner.menuChars;
    // Arrows into the sub-menu; the icon of Open is on the screen.
    EXPECT_EQ(track(*root, {[&] {
                              RECT r{};
                              ASSERT_TRUE(GetMenuItemRect(nullptr, rootMenu->m_hMenu, kOpenAt, &r));
                              HDC screen = GetDC(nullptr);
                              // Inside the red square of image 0 in both styles.
                              iconPixel =
                                  GetPixel(screen, r.left + 2 + 5, r.top + (r.bottom - r.top) / 2);
                              ReleaseDC(nullptr, screen);
                              // The icon has been read by now, before a highlight covers it. The
                              // first Down selects Open, the second Send, and Right enters its
                              // sub-menu at Mail; the next steps go down to Print and choose it.
                              key(VK_DOWN);
                              key(VK_DOWN);
                              key(VK_RIGHT);
                            },
                            press(VK_DOWN), press(VK_RETURN)}),
              kPrint)
        << themed;
    EXPECT_EQ(iconPixel, RGB(255, 0, 0)) << themed;
    // Mnemonics: the owner's WM_MENUCHAR answers from the items' texts.
    EXPECT_EQ(track(*root, {type("c")}), kItemClose) << themed;
    // The first letter opens Send, and the second is then answered from the sub-menu's own items.
    EXPECT_EQ(track(*root, {type("s"), type("m")}), kMail) << themed;
    // One for each of the letters c, s and m typed above.
    EXPECT_GE(owner.menuChars - menuCharsBefore, 3);
    // Escape gives 0 even though an item was highlighted.
    EXPECT_EQ(track(*root, {press(VK_DOWN), press(VK_ESCAPE)}), 0u) << themed;
    // The wrapper goes before the menu that owns its popup, as convert requires.
    root.reset();
    EXPECT_TRUE(loaded.DestroyMenu());
  }
}

}  // namespace
