// The toolbar control: item rectangles with labels, separators, drop-down
// arrows and wraps; clicks, check groups and TBN_DROPDOWN by injected mouse;
// tooltips through the owner; the customise dialog driven by injected
// input; the saved record's round trip and damaged records; the status bar.
#include <cstdio>
#include <cstring>
#include <functional>

#include "fixture.h"
#include "platform-registry/tempdir.h"
#include "platform/win/display/metrics.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

// The toolbar tests build a bar under the fixture's parent window, play its owner by answering
// WM_NOTIFY, drive it with messages or injected mouse input, and compare what it reports with
// expected values. makeBar has to run before the helpers that query the bar, and the owner's
// answers (offered, allowInsert, fillWholeBuffer) have to be set before the dialog or restore that
// asks for them. Notifications are kept as text in notices, in order of arrival, so a test can
// assert the whole exchange at once. The customise tests add scripted dialog steps, and the save
// tests edit single bytes of a saved record. The status bar test stands apart and uses only the
// base fixture.
constexpr int kBarId = 31;
// kCut is also written as a single byte into a hand-made record, so it has to stay below 256. No
// id may be 0, which separator() uses.
constexpr int kOpen = 101, kSave = 102, kPrint = 103, kZoom = 104, kCut = 105, kPaste = 106;
constexpr int kImages = 6;

// iString is -1 so that a button starts without a label; zero would mean the first string of the
// bar's string list.
TBBUTTON button(int image, int id, BYTE style = TBSTYLE_BUTTON, BYTE st = TBSTATE_ENABLED) {
  TBBUTTON b{};
  b.iBitmap = image;
  b.idCommand = id;
  b.fsState = st;
  b.fsStyle = style;
  b.iString = -1;
  return b;
}
// For a separator iBitmap carries the width in pixels instead of an image index, so the width goes
// in as the image argument. 0 asks for the default width.
TBBUTTON separator(int width = 0, BYTE st = TBSTATE_ENABLED) {
  return button(width, 0, TBSTYLE_SEP, st);
}

// Six 16 x 15 images, each a coloured square on the transparent grey.
HBITMAP makeStrip() {
  HDC screen = GetDC(nullptr);
  // Made from the screen DC: a bitmap compatible with a fresh memory DC would be monochrome, as
  // such a DC starts with a 1 x 1 monochrome bitmap.
  HBITMAP bmp = CreateCompatibleBitmap(screen, 16 * kImages, 15);
  HDC dc = CreateCompatibleDC(screen);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT all{0, 0, 16 * kImages, 15};
  HBRUSH grey = CreateSolidBrush(RGB(192, 192, 192));
  FillRect(dc, &all, grey);
  DeleteObject(grey);
  const COLORREF colours[kImages] = {RGB(200, 0, 0),   RGB(0, 150, 0),   RGB(0, 0, 200),
                                     RGB(200, 150, 0), RGB(0, 150, 150), RGB(150, 0, 150)};
  for (int i = 0; i < kImages; ++i) {
    // A 10 x 10 square inside its own 16-pixel cell: for i = 1 it covers x 19 to 29 of the cell
    // from 16 to 32, leaving grey on every side.
    RECT r{16 * i + 3, 2, 16 * i + 13, 12};
    HBRUSH b = CreateSolidBrush(colours[i]);
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  // The bitmap has to leave the DC before the DC is deleted and before the bar uses it. The caller
  // owns the returned bitmap and deletes it.
  SelectObject(dc, old);
  DeleteDC(dc);
  ReleaseDC(nullptr, screen);
  return bmp;
}

// Fixture that owns one bar and its image strip and answers as the bar's owner. The parent's
// WM_NOTIFY handler is installed before a bar exists, so notifications are routed to onNotify from
// the start.
class ToolbarTest : public ControlTest {
 protected:
  void SetUp() override {
    ControlTest::SetUp();
    handle(parent, WM_NOTIFY, [this](HWND, UINT, WPARAM, LPARAM lp, bool &handled) -> LRESULT {
      handled = true;
      return onNotify(reinterpret_cast<NMHDR *>(lp));
    });
  }
  void TearDown() override {
    // A test that never calls makeBar leaves strip null, hence the check.
    if (strip) DeleteObject(strip);
    ControlTest::TearDown();
  }

  // Creates the bar, gives it the images and buttons, and returns it with empty logs. Meant to be
  // called once per test: bar and strip hold a single handle each, and TearDown deletes only the
  // strip held last.
  HWND makeBar(DWORD style = TBSTYLE_FLAT, std::vector<TBBUTTON> buttons = {}) {
    // The CCS_ styles stop the bar from sizing or aligning itself to the parent and from drawing a
    // divider, so it stays 280 x 80 and item coordinates start at 0, 0.
    bar = CreateWindowExA(
        0, TOOLBARCLASSNAME, "",
        WS_CHILD | WS_VISIBLE | CCS_NORESIZE | CCS_NOPARENTALIGN | CCS_NODIVIDER | style, 0, 0, 280,
        80, parent, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(kBarId)), nullptr, nullptr);
    // Has to come before any button is added, since it tells the bar which TBBUTTON layout the
    // caller uses.
    SendMessageA(bar, TB_BUTTONSTRUCTSIZE, sizeof(TBBUTTON), 0);
    strip = makeStrip();
    // With a null instance the second member is read as a bitmap handle, not as a resource id.
    TBADDBITMAP ab{nullptr, reinterpret_cast<UINT_PTR>(strip)};
    // The result is the index of the first new image. 0 means that the iBitmap values given to
    // button() match the strip's cells directly.
    EXPECT_EQ(SendMessageA(bar, TB_ADDBITMAP, kImages, reinterpret_cast<LPARAM>(&ab)), 0);
    if (!buttons.empty())
      SendMessageA(bar, TB_ADDBUTTONS, buttons.size(), reinterpret_cast<LPARAM>(buttons.data()));
    // Messages and notifications caused by the setup are handled first and then dropped, so a test
    // sees just what its own actions cause.
    pump();
    log().clear();
    notices.clear();
    return bar;
  }
  RECT item(int i) {
    // Filled with -1 so that a rectangle the bar did not write stands out. Hidden buttons have no
    // rectangle, so calling this for one fails the test.
    RECT r{-1, -1, -1, -1};
    EXPECT_TRUE(SendMessageA(bar, TB_GETITEMRECT, i, reinterpret_cast<LPARAM>(&r))) << i;
    return r;
  }
  // Screen position of an item's centre, moved by dx. The rectangle is read afresh on each call,
  // so it follows changes of labels or styles.
  POINT screenOf(int i, int dx = 0) {
    RECT r = item(i);
    POINT p{(r.left + r.right) / 2 + dx, (r.top + r.bottom) / 2};
    ClientToScreen(bar, &p);
    return p;
  }
  // Lists the commands in bar order, with -1 for a separator. Hidden buttons are included, because
  // TB_BUTTONCOUNT and TB_GETBUTTON count them too.
  std::vector<int> commandsOnBar() {
    std::vector<int> out;
    int n = static_cast<int>(SendMessageA(bar, TB_BUTTONCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      TBBUTTON b{};
      SendMessageA(bar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
      out.push_back((b.fsStyle & TBSTYLE_SEP) ? -1 : b.idCommand);
    }
    return out;
  }

  // The owner's side of the customise dialog and the drop-downs.
  LRESULT onNotify(NMHDR *nm) {
    // Notifications from another window are taken as the tooltip's. There idFrom is the command id
    // of the button, not its index, which is why a tip for kSave is noted as "tip 102".
    if (nm->hwndFrom != bar) {
      if (nm->code == TTN_GETDISPINFOA) {
        auto *di = reinterpret_cast<NMTTDISPINFOA *>(nm);
        notices.push_back("tip " + std::to_string(nm->idFrom));
        std::snprintf(di->szText, sizeof di->szText, "Tip %d", static_cast<int>(nm->idFrom));
        // The text lives in the notification's own buffer, so it stays valid for as long as the
        // sender reads the structure.
        di->lpszText = di->szText;
      }
      return 0;
    }
    auto *tb = reinterpret_cast<NMTOOLBARA *>(nm);
    switch (nm->code) {
      case TBN_GETBUTTONINFOA: {
        // Here iItem is an index into the owner's list, not a command. FALSE past the end tells
        // the bar that there are no more buttons, which ends its enumeration.
        if (tb->iItem < 0 || tb->iItem >= static_cast<int>(offered.size())) return FALSE;
        tb->tbButton = offered[static_cast<size_t>(tb->iItem)].first;
        const std::string &text = offered[static_cast<size_t>(tb->iItem)].second;
        // Kept so that a test can check the buffer size the bar offers and work out how long a
        // completely filled text must come back.
        seenBuffer = tb->cchText;
        if (fillWholeBuffer)
          std::memset(tb->pszText, 'x', static_cast<size_t>(tb->cchText));  // no terminator
        else
          std::snprintf(tb->pszText, static_cast<size_t>(tb->cchText), "%s", text.c_str());
        return TRUE;
      }
      case TBN_BEGINADJUST:
        notices.push_back("begin");
        return 0;
      case TBN_ENDADJUST:
        notices.push_back("end");
        return 0;
      case TBN_QUERYINSERT:
        notices.push_back("query insert " + std::to_string(tb->iItem));
        // A FALSE answer refuses the insertion; the dialog then has to leave the bar as it is.
        return allowInsert;
      case TBN_QUERYDELETE:
        notices.push_back("query delete " + std::to_string(tb->iItem));
        return TRUE;
      case TBN_TOOLBARCHANGE:
        notices.push_back("change");
        return 0;
      case TBN_RESET:
        notices.push_back("reset");
        return 0;
      case TBN_DROPDOWN: {
        // Here iItem is a command id, which is what TB_GETSTATE expects. The state is read inside
        // the notification because the pressed look is over once the mouse is released.
        BYTE st = static_cast<BYTE>(SendMessageA(bar, TB_GETSTATE, tb->iItem, 0));
        notices.push_back("dropdown " + std::to_string(tb->iItem) +
                          ((st & TBSTATE_PRESSED) ? " pressed" : ""));
        return TBDDRET_DEFAULT;
      }
    }
    return 0;
  }

  HWND bar = nullptr;
  HBITMAP strip = nullptr;
  std::vector<std::string> notices;
  // What the owner can supply, with labels. The customise dialog reads it to fill its list, and a
  // restore uses it to find commands that are no longer on the bar.
  std::vector<std::pair<TBBUTTON, std::string>> offered;
  BOOL allowInsert = TRUE;
  bool fillWholeBuffer = false;
  int seenBuffer = 0;
};

TEST_F(ToolbarTest, ItemRectanglesFollowBitmapSeparatorsArrowsAndWraps) {
  makeBar(TBSTYLE_FLAT, {button(0, kOpen), button(1, kSave, TBSTYLE_DROPDOWN), separator(),
                         button(2, kPrint, TBSTYLE_BUTTON, TBSTATE_ENABLED | TBSTATE_WRAP),
                         separator(12, TBSTATE_ENABLED | TBSTATE_WRAP), button(3, kZoom)});
  // The bitmap 16 x 15 plus padding: 23 x 22; a separator is 8 wide by default.
  EXPECT_EQ(SendMessageA(bar, TB_GETBUTTONSIZE, 0, 0), MAKELONG(23, 22));
  // Item 3 wraps, so item 4 starts at y = 22. Item 4 is a wrapped separator 12 wide: it fills the
  // row from 22 to 44 and adds its width as a gap, so item 5 starts at 44 + 12 = 56.
  struct Row {
    int index;
    RECT want;
  };
  const Row plain[] = {{0, {0, 0, 23, 22}},  {1, {23, 0, 46, 22}}, {2, {46, 0, 54, 22}},
                       {3, {54, 0, 77, 22}}, {4, {0, 22, 12, 44}}, {5, {0, 56, 23, 78}}};
  for (const Row &r : plain) {
    RECT got = item(r.index);
    EXPECT_TRUE(EqualRect(&got, &r.want)) << "item " << r.index << ": " << got.left << ","
                                          << got.top << "," << got.right << "," << got.bottom;
  }
  EXPECT_EQ(SendMessageA(bar, TB_GETROWS, 0, 0), 3);

  // Drop-down arrows widen their button only when the bar draws them.
  SendMessageA(bar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  EXPECT_EQ(item(1).right - item(1).left, 23 + 14);
  // The button now runs from 23 to 23 + 37 = 60, and the separator after it moves along.
  EXPECT_EQ(item(2).left, 60);

  // Labels widen every button to the widest label and add a text line.
  SendMessageA(bar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("Open\0Save as PDF\0"));
  TBBUTTONINFOA info{};
  info.cbSize = sizeof info;
  info.dwMask = TBIF_TEXT;
  info.pszText = const_cast<char *>("Save as PDF");
  // Without TBIF_BYINDEX the wParam is a command id. A negative result means that no such button
  // was found.
  ASSERT_GE(SendMessageA(bar, TB_SETBUTTONINFOA, kSave, reinterpret_cast<LPARAM>(&info)), 0);
  // Measures the label in the font the bar is expected to use, so the expected size doesn't depend
  // on fixed font metrics.
  HDC dc = GetDC(bar);
  HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
  SIZE text{};
  GetTextExtentPoint32A(dc, "Save as PDF", 11, &text);
  TEXTMETRICA tm{};
  GetTextMetricsA(dc, &tm);
  SelectObject(dc, old);
  ReleaseDC(bar, dc);
  // Item 0 has no label itself; its size shows that one label resizes the other buttons as well.
  RECT open = item(0);
  EXPECT_EQ(open.right - open.left, std::max<LONG>(23, text.cx + 6));
  EXPECT_EQ(open.bottom - open.top, 22 + tm.tmHeight);
  // A hidden button takes no room and has no rectangle.
  SendMessageA(bar, TB_HIDEBUTTON, kOpen, TRUE);
  RECT none{};
  EXPECT_FALSE(SendMessageA(bar, TB_GETITEMRECT, 0, reinterpret_cast<LPARAM>(&none)));
  // With the first button hidden, the next one starts at the left edge.
  EXPECT_EQ(item(1).left, 0);
}

TEST_F(ToolbarTest, ClicksCheckGroupsAndDropDownsByMouse) {
  makeBar(TBSTYLE_FLAT,
          {button(0, kOpen), button(1, kSave, TBSTYLE_CHECK), button(2, kPrint, TBSTYLE_CHECKGROUP),
           button(3, kZoom, TBSTYLE_CHECKGROUP), button(4, kCut, TBSTYLE_DROPDOWN),
           button(5, kPaste, TBSTYLE_BUTTON, 0)});
  SendMessageA(bar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  pump();
  // Pumping after each click lets the bar finish one press and release before the next position is
  // worked out.
  auto clickAt = [&](POINT p) {
    click(p.x, p.y);
    pump();
  };
  clickAt(screenOf(0));
  clickAt(screenOf(1));
  clickAt(screenOf(2));
  clickAt(screenOf(3));
  clickAt(screenOf(5));  // disabled: nothing
  // Exactly four commands: the disabled kPaste adds none, and releasing kPrint through its group
  // sends no command of its own.
  EXPECT_EQ(
      commands(),
      (std::vector<std::pair<int, int>>{
          {kOpen, BN_CLICKED}, {kSave, BN_CLICKED}, {kPrint, BN_CLICKED}, {kZoom, BN_CLICKED}}));
  EXPECT_TRUE(SendMessageA(bar, TB_ISBUTTONCHECKED, kSave, 0));
  EXPECT_FALSE(SendMessageA(bar, TB_ISBUTTONCHECKED, kPrint, 0));  // let go by its group
  EXPECT_TRUE(SendMessageA(bar, TB_ISBUTTONCHECKED, kZoom, 0));

  // Pressed and dragged off: no command.
  log().clear();
  POINT p = screenOf(0);
  down(p.x, p.y);
  pump();
  // From y = 11 the cursor goes to 71, still within the 80-pixel bar but below its only row, so
  // the release hits no button.
  move(p.x, p.y + 60);
  up(p.x, p.y + 60);
  pump();
  EXPECT_TRUE(commands().empty());

  // The arrow part: TBN_DROPDOWN at the press, while the button shows
  // pressed, and no command; the body still sends its command.
  log().clear();
  RECT r = item(4);
  // Item 4 runs from 92 to 129 and the arrow takes the last 14 pixels, from 115. This point, x =
  // 125, lies in the arrow.
  POINT arrow{r.right - 4, (r.top + r.bottom) / 2};
  ClientToScreen(bar, &arrow);
  down(arrow.x, arrow.y);
  pump();
  EXPECT_EQ(notices, (std::vector<std::string>{"dropdown 105 pressed"}));
  up(arrow.x, arrow.y);
  pump();
  EXPECT_FALSE(SendMessageA(bar, TB_GETSTATE, kCut, 0) & TBSTATE_PRESSED);
  EXPECT_TRUE(commands().empty());
  // The centre is 110, so the click lands at x = 100, in the body of the button.
  clickAt(screenOf(4, -10));
  EXPECT_EQ(commands(), (std::vector<std::pair<int, int>>{{kCut, BN_CLICKED}}));
}

TEST_F(ToolbarTest, HotTrackingAndTooltipsAskTheOwner) {
  makeBar(TBSTYLE_FLAT | TBSTYLE_TOOLTIPS, {button(0, kOpen), separator(), button(1, kSave)});
  HWND tips = reinterpret_cast<HWND>(SendMessageA(bar, TB_GETTOOLTIPS, 0, 0));
  ASSERT_TRUE(tips);
  // Three items but two tools, as the separator gets none.
  EXPECT_EQ(SendMessageA(tips, TTM_GETTOOLCOUNT, 0, 0), 2);
  POINT p = screenOf(2);
  move(p.x, p.y);
  pump();
  EXPECT_EQ(SendMessageA(bar, TB_GETHOTITEM, 0, 0), 2);
  // The clock is virtual, so the tooltip delay passes without real waiting.
  advance(1000);
  pump();
  EXPECT_EQ(notices, (std::vector<std::string>{"tip 102"}));
  POINT sep = screenOf(1);
  move(sep.x, sep.y);
  pump();
  EXPECT_EQ(SendMessageA(bar, TB_GETHOTITEM, 0, 0), -1);  // a separator is never hot
}

// The customise dialog, a step per WM_ENTERIDLE of its modal loop.
class CustomizeTest : public ToolbarTest {
 protected:
  // Opens the dialog and runs one step each time its loop goes idle. Input injected by a step is
  // handled after the step returns, so its effect can be read only in the next one. The last step
  // has to close the dialog, as TB_CUSTOMIZE doesn't return before that.
  void run(std::vector<std::function<void(HWND)>> steps) {
    size_t next = 0;
    handle(parent, WM_ENTERIDLE, [&](HWND, UINT, WPARAM, LPARAM lp, bool &handled) -> LRESULT {
      handled = true;
      HWND dlg = reinterpret_cast<HWND>(lp);
      // next is advanced before the step runs, so another idle message during a step can't start
      // the same step again.
      if (next < steps.size()) steps[next++](dlg);
      return 0;
    });
    SendMessageA(bar, TB_CUSTOMIZE, 0, 0);
    // The handler refers to the locals next and steps, so it has to be removed before they go out
    // of scope.
    handle(parent, WM_ENTERIDLE, nullptr);
    EXPECT_EQ(next, steps.size());
    pump();
  }
  static void clickItem(HWND dlg, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dlg, id), &r);
    click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  // Works on the row's rectangle within the list box, so the row has to be scrolled into view for
  // the click to reach it.
  static void clickRow(HWND dlg, int list, int row) {
    HWND lb = GetDlgItem(dlg, list);
    RECT r{};
    SendMessageA(lb, LB_GETITEMRECT, row, reinterpret_cast<LPARAM>(&r));
    POINT p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    ClientToScreen(lb, &p);
    click(p.x, p.y);
  }
  static std::vector<std::string> rows(HWND dlg, int list) {
    std::vector<std::string> out;
    HWND lb = GetDlgItem(dlg, list);
    int n = static_cast<int>(SendMessageA(lb, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
      // Larger than the 128 characters the bar offers for a label, so even a completely filled
      // label fits with its terminator.
      char buf[256] = {};
      SendMessageA(lb, LB_GETTEXT, i, reinterpret_cast<LPARAM>(buf));
      out.emplace_back(buf);
    }
    return out;
  }
  void offerAll() {
    offered = {{button(0, kOpen), "Open"},
               {button(1, kSave), "Save"},
               {button(2, kPrint), "Print"},
               {button(3, kZoom), "Zoom"}};
  }
};

TEST_F(CustomizeTest, AddRemoveMoveResetAndClose) {
  offerAll();
  makeBar(TBSTYLE_FLAT, {button(0, kOpen), separator(), button(1, kSave)});
  std::vector<std::string> availableAtStart, currentAfterAdd;
  run({
      [&](HWND dlg) {
        // Open and Save are on the bar already, so the list holds Separator, Print and Zoom, and
        // Zoom is row 2.
        availableAtStart = rows(dlg, IDC_TBCUST_AVAILABLE);
        clickRow(dlg, IDC_TBCUST_AVAILABLE, 2);  // Zoom
        // The selected row in the current list is the insertion point: Zoom goes in at index 1,
        // which the owner sees as "query insert 1".
        clickRow(dlg, IDC_TBCUST_CURRENT, 1);    // before the separator
        clickItem(dlg, IDC_TBCUST_ADD);
      },
      [&](HWND dlg) {
        currentAfterAdd = rows(dlg, IDC_TBCUST_CURRENT);
        clickRow(dlg, IDC_TBCUST_CURRENT, 0);  // Open
        clickItem(dlg, IDC_TBCUST_REMOVE);
      },
      [&](HWND dlg) {
        // After the removal the rows are Zoom, Separator, Save. Moving Save up gives Zoom, Save,
        // Separator.
        clickRow(dlg, IDC_TBCUST_CURRENT, 2);  // Save
        clickItem(dlg, IDC_TBCUST_UP);
      },
      [&](HWND dlg) { clickItem(dlg, IDCANCEL); },
  });
  EXPECT_EQ(availableAtStart, (std::vector<std::string>{"Separator", "Print", "Zoom"}));
  EXPECT_EQ(currentAfterAdd, (std::vector<std::string>{"Open", "Zoom", "Separator", "Save"}));
  EXPECT_EQ(commandsOnBar(), (std::vector<int>{kZoom, kSave, -1}));
  // Adding and removing ask the owner first and then report a change. Moving only reports the
  // change, hence two in a row before "end".
  EXPECT_EQ(notices, (std::vector<std::string>{"begin", "query insert 1", "change",
                                               "query delete 0", "change", "change", "end"}));
  EXPECT_EQ(seenBuffer, 128);

  // Reset gives back the buttons the dialog opened with.
  notices.clear();
  run({[&](HWND dlg) { clickItem(dlg, IDC_TBCUST_RESET); },
       [&](HWND dlg) { clickItem(dlg, IDCANCEL); }});
  // The second dialog opens on the bar the first one left, so that order is expected here and not
  // the one given to makeBar.
  EXPECT_EQ(commandsOnBar(), (std::vector<int>{kZoom, kSave, -1}));
  EXPECT_EQ(notices, (std::vector<std::string>{"begin", "reset", "change", "end"}));
}

TEST_F(CustomizeTest, RefusedInsertAndAnOwnerFillingTheWholeTextBuffer) {
  offerAll();
  allowInsert = FALSE;
  fillWholeBuffer = true;
  makeBar(TBSTYLE_FLAT, {button(0, kOpen)});
  std::vector<std::string> available;
  run({
      [&](HWND dlg) {
        available = rows(dlg, IDC_TBCUST_AVAILABLE);
        clickRow(dlg, IDC_TBCUST_AVAILABLE, 1);
        clickItem(dlg, IDC_TBCUST_ADD);
      },
      [&](HWND dlg) { SendMessageA(dlg, WM_COMMAND, IDCANCEL, 0); },
  });
  EXPECT_EQ(commandsOnBar(), (std::vector<int>{kOpen}));
  ASSERT_EQ(available.size(), 4u);
  // All the characters have to come back even though the owner left no room for a terminator.
  EXPECT_EQ(available[1], std::string(static_cast<size_t>(seenBuffer), 'x'));
}

// Backs HKEY_CURRENT_USER with a file in a temporary directory for the length of a test. dir is a
// member, so it outlives TearDown, which detaches the file before the directory goes.
class SaveRestoreTest : public ToolbarTest {
 protected:
  TempDir dir;
  void SetUp() override {
    RegSetHiveFileA(HKEY_CURRENT_USER, dir.file("user.reg").c_str());
    ToolbarTest::SetUp();
  }
  void TearDown() override {
    ToolbarTest::TearDown();
    RegSetHiveFileA(HKEY_CURRENT_USER, nullptr);
  }
};

TEST_F(SaveRestoreTest, RoundTripThroughTheRegistryAndAsBytes) {
  offered = {{button(4, kCut), "Cut"}};
  makeBar(TBSTYLE_FLAT, {button(0, kOpen), separator(12), button(1, kSave), button(2, kPrint)});
  SendMessageA(bar, TB_HIDEBUTTON, kPrint, TRUE);
  TBSAVEPARAMSA where{HKEY_CURRENT_USER, "Software\\Test", "tbstd"};
  ASSERT_TRUE(SendMessageA(bar, TB_SAVERESTORE, TRUE, reinterpret_cast<LPARAM>(&where)));
  std::vector<uint8_t> saved = ToolbarSaveBytes(bar);

  // The bar changes; restoring brings back order, widths and hidden state.
  SendMessageA(bar, TB_DELETEBUTTON, 0, 0);
  TBBUTTON open = button(0, kOpen);
  SendMessageA(bar, TB_ADDBUTTONS, 1, reinterpret_cast<LPARAM>(&open));
  TBBUTTON cut = button(4, kCut);
  SendMessageA(bar, TB_INSERTBUTTON, 0, reinterpret_cast<LPARAM>(&cut));
  ASSERT_TRUE(SendMessageA(bar, TB_SAVERESTORE, FALSE, reinterpret_cast<LPARAM>(&where)));
  EXPECT_EQ(commandsOnBar(), (std::vector<int>{kOpen, -1, kSave, kPrint}));
  EXPECT_TRUE(SendMessageA(bar, TB_ISBUTTONHIDDEN, kPrint, 0));
  EXPECT_EQ(item(1).right - item(1).left, 12);
  // Equal bytes cover whatever the record stores, beyond the order, width and hidden state checked
  // singly above.
  EXPECT_EQ(ToolbarSaveBytes(bar), saved);

  // A command nobody offers any more is dropped: the last entry (kPrint)
  // once the bar has lost it.
  SendMessageA(bar, TB_DELETEBUTTON, 3, 0);
  ASSERT_TRUE(ToolbarRestoreBytes(bar, saved.data(), saved.size()));
  EXPECT_EQ(commandsOnBar(), (std::vector<int>{kOpen, -1, kSave}));
  // One only the owner offers comes back.
  std::vector<uint8_t> withCut = ToolbarSaveBytes(bar);
  // Adds a fourth entry by hand: byte 8 is the count, 3 becoming 4, and byte 12 the total length,
  // 52 becoming 64. Both have to match the appended 12 bytes or the record is refused.
  withCut[8] = 4;
  withCut[12] = static_cast<uint8_t>(withCut[12] + 12);
  // An entry starts with the command id and holds the style at byte 8.
  const uint8_t cutEntry[12] = {kCut, 0, 0, 0, 0, 0, 0, 0, TBSTYLE_BUTTON, 0, 0, 0};
  withCut.insert(withCut.end(), cutEntry, cutEntry + 12);
  ASSERT_TRUE(ToolbarRestoreBytes(bar, withCut.data(), withCut.size()));
  EXPECT_EQ(commandsOnBar(), (std::vector<int>{kOpen, -1, kSave, kCut}));
  offered.clear();
  SendMessageA(bar, TB_DELETEBUTTON, 3, 0);
  // Neither the bar nor the owner knows kCut now. The restore still succeeds and leaves out just
  // that entry.
  ASSERT_TRUE(ToolbarRestoreBytes(bar, withCut.data(), withCut.size()));
  EXPECT_EQ(commandsOnBar(), (std::vector<int>{kOpen, -1, kSave}));

  // No value: nothing changes.
  TBSAVEPARAMSA missing{HKEY_CURRENT_USER, "Software\\Test", "nothing"};
  EXPECT_FALSE(SendMessageA(bar, TB_SAVERESTORE, FALSE, reinterpret_cast<LPARAM>(&missing)));
}

TEST_F(SaveRestoreTest, DamagedRecordsLeaveTheBarUnchanged) {
  makeBar(TBSTYLE_FLAT, {button(0, kOpen), separator(), button(1, kSave)});
  const std::vector<uint8_t> good = ToolbarSaveBytes(bar);
  // A 16-byte header and 12 bytes per entry; the byte offsets used below rely on this layout.
  ASSERT_EQ(good.size(), 16u + 3 * 12u);
  // Returns a copy of the good record with one byte changed, so each such case differs from a
  // valid record in one place.
  auto with = [&](size_t at, uint8_t v) {
    std::vector<uint8_t> b = good;
    b[at] = v;
    return b;
  };
  std::vector<uint8_t> truncated(good.begin(), good.end() - 1);
  std::vector<uint8_t> longer = good;
  longer.push_back(0);
  // Byte 11 is the count's high byte, so the count becomes far larger than the data could hold.
  std::vector<uint8_t> hugeCount = with(11, 0x7F);
  // Count and length agree with each other, 4 entries and 64 bytes, but only 52 bytes are passed.
  // The real size has to be checked as well.
  std::vector<uint8_t> lengthAndCountAgree = good;  // count 4 with the length of 3 entries
  lengthAndCountAgree[8] = 4;
  lengthAndCountAgree[12] = static_cast<uint8_t>(16 + 4 * 12);
  struct Case {
    const char *what;
    std::vector<uint8_t> bytes;
  };
  const Case cases[] = {
      {"empty", {}},
      {"header only, cut", std::vector<uint8_t>(good.begin(), good.begin() + 10)},
      {"truncated", truncated},
      {"trailing byte", longer},
      {"magic", with(0, 'X')},
      {"version", with(4, 2)},
      {"entry size", with(6, 13)},
      {"count", with(8, 2)},
      {"huge count", hugeCount},
      {"length field", with(12, 99)},
      {"count and length beyond the data", lengthAndCountAgree},
      {"reserved bytes", with(16 + 10, 1)},
      {"separator width", with(16 + 12 + 7, 0x80)},
  };
  // Something to restore over, so that an accepted record would show.
  SendMessageA(bar, TB_DELETEBUTTON, 1, 0);
  const std::vector<int> before = commandsOnBar();
  for (const Case &c : cases) {
    EXPECT_FALSE(ToolbarRestoreBytes(bar, c.bytes.data(), c.bytes.size())) << c.what;
    EXPECT_EQ(commandsOnBar(), before) << c.what;
  }
  // Damaged in the registry, as a string value and as a short binary.
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, nullptr, 0, KEY_WRITE, nullptr,
                            &key, nullptr),
            ERROR_SUCCESS);
  // The bytes are a valid record, so only the value's type can be the reason for refusing it.
  RegSetValueExA(key, "text", 0, REG_SZ, good.data(), static_cast<DWORD>(good.size()));
  // 20 bytes hold the header and the first 4 bytes of an entry.
  RegSetValueExA(key, "short", 0, REG_BINARY, good.data(), 20);
  RegCloseKey(key);
  for (const char *name : {"text", "short"}) {
    TBSAVEPARAMSA where{HKEY_CURRENT_USER, "Software\\Test", name};
    EXPECT_FALSE(SendMessageA(bar, TB_SAVERESTORE, FALSE, reinterpret_cast<LPARAM>(&where)))
        << name;
    EXPECT_EQ(commandsOnBar(), before) << name;
  }
  // The undamaged record is accepted on the same bar, so the refusals above came from the damage
  // and not from the state of the bar.
  EXPECT_TRUE(ToolbarRestoreBytes(bar, good.data(), good.size()));
  EXPECT_EQ(commandsOnBar(), (std::vector<int>{kOpen, -1, kSave}));
  // Not a toolbar at all.
  EXPECT_FALSE(ToolbarRestoreBytes(parent, good.data(), good.size()));
  EXPECT_TRUE(ToolbarSaveBytes(parent).empty());
}

TEST_F(ToolbarTest, LabelsSeparatorAndDropDownArrowPicture) {
  makeBar(TBSTYLE_FLAT, {button(0, kOpen), button(1, kSave, TBSTYLE_DROPDOWN), separator(),
                         button(2, kPrint, TBSTYLE_CHECK, TBSTATE_ENABLED | TBSTATE_CHECKED),
                         button(3, kZoom, TBSTYLE_BUTTON, 0)});
  SendMessageA(bar, TB_SETEXTENDEDSTYLE, 0, TBSTYLE_EX_DRAWDDARROWS);
  SendMessageA(bar, TB_ADDSTRINGA, 0, reinterpret_cast<LPARAM>("Open\0Save\0Print\0Zoom\0"));
  // Index 2 is the separator and gets no label. names is indexed by bar position, so it keeps an
  // empty place there.
  for (int i : {0, 1, 3, 4}) {
    TBBUTTON b{};
    SendMessageA(bar, TB_GETBUTTON, i, reinterpret_cast<LPARAM>(&b));
    TBBUTTONINFOA info{};
    info.cbSize = sizeof info;
    info.dwMask = TBIF_TEXT;
    const char *names[] = {"Open", "Save", "", "Print", "Zoom"};
    info.pszText = const_cast<char *>(names[i]);
    SendMessageA(bar, TB_SETBUTTONINFOA, b.idCommand, reinterpret_cast<LPARAM>(&info));
  }
  // Measured after labels and arrows are set, since both change the layout. The bar is then cut to
  // its content plus a small margin, the same size as the compared picture.
  RECT last = item(4);
  SetWindowPos(bar, nullptr, 0, 0, last.right + 4, last.bottom + 2, SWP_NOMOVE | SWP_NOZORDER);
  POINT hot = screenOf(0);
  // The cursor rests on the first button so that the picture includes the hot look beside the
  // checked and disabled ones.
  move(hot.x, hot.y);
  pump();
  ctltest::expectScreenGolden(last.right + 4, last.bottom + 2, "toolbar_labels.png");
}

// --- the status bar ---------------------------------------------------------------

TEST_F(ControlTest, StatusBarPartsTextsIconsAndSimpleMode) {
  // Created with no size at all: the status bar places itself along the parent's bottom edge.
  HWND sb = CreateWindowExA(0, STATUSCLASSNAME, "Ready", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0,
                            0, 0, 0, parent, reinterpret_cast<HMENU>(7), nullptr, nullptr);
  pump();
  RECT wr, pr;
  GetWindowRect(sb, &wr);
  GetClientRect(parent, &pr);
  // wr is in screen and pr in client coordinates, so the comparison relies on the parent's client
  // area starting at the screen's origin.
  EXPECT_EQ(wr.bottom, pr.bottom);  // at the parent's bottom, full width
  EXPECT_EQ(wr.right - wr.left, pr.right);
  // Right edges, not widths; -1 extends the last part to the end of the bar.
  const INT edges[] = {100, 160, -1};
  ASSERT_TRUE(SendMessageA(sb, SB_SETPARTS, 3, reinterpret_cast<LPARAM>(edges)));
  INT back[3] = {};
  EXPECT_EQ(SendMessageA(sb, SB_GETPARTS, 3, reinterpret_cast<LPARAM>(back)), 3);
  EXPECT_EQ(back[1], 160);
  INT borders[3] = {};
  ASSERT_TRUE(SendMessageA(sb, SB_GETBORDERS, 0, reinterpret_cast<LPARAM>(borders)));
  RECT r0{}, r1{}, r2{};
  SendMessageA(sb, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&r0));
  SendMessageA(sb, SB_GETRECT, 1, reinterpret_cast<LPARAM>(&r1));
  SendMessageA(sb, SB_GETRECT, 2, reinterpret_cast<LPARAM>(&r2));
  EXPECT_EQ(r0.right, 100);
  // borders[2] is the gap between parts, borders[1] the height of the horizontal border.
  EXPECT_EQ(r1.left, 100 + borders[2]);
  EXPECT_EQ(r1.right, 160);
  EXPECT_EQ(r2.right, pr.right - 12);  // the grip keeps its corner
  EXPECT_EQ(r0.top, borders[1]);

  // The part index is in the low byte and the drawing style above it. SB_GETTEXT returns the style
  // in the high word and the length in the low word.
  ASSERT_TRUE(SendMessageA(sb, SB_SETTEXT, 1 | SBT_POPOUT, reinterpret_cast<LPARAM>("NUM")));
  char buf[16] = {};
  LRESULT got = SendMessageA(sb, SB_GETTEXT, 1, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "NUM");
  EXPECT_EQ(LOWORD(got), 3);
  EXPECT_EQ(HIWORD(got), SBT_POPOUT);
  // There are three parts, so index 9 is refused.
  EXPECT_FALSE(SendMessageA(sb, SB_SETTEXT, 9, reinterpret_cast<LPARAM>("x")));
  // The window text given at creation became the text of part 0.
  EXPECT_EQ(LOWORD(SendMessageA(sb, SB_GETTEXTLENGTH, 0, 0)), 5);  // "Ready" kept

  HICON icon = LoadIconA(nullptr, IDI_INFORMATION);
  EXPECT_TRUE(SendMessageA(sb, SB_SETICON, 2, reinterpret_cast<LPARAM>(icon)));
  EXPECT_EQ(reinterpret_cast<HICON>(SendMessageA(sb, SB_GETICON, 2, 0)), icon);

  // Simple mode: one text over the bar; the parts keep theirs.
  SendMessageA(sb, SB_SIMPLE, TRUE, 0);
  SendMessageA(sb, SB_SETTEXT, SB_SIMPLEID, reinterpret_cast<LPARAM>("Opens a series"));
  EXPECT_TRUE(SendMessageA(sb, SB_ISSIMPLE, 0, 0));
  RECT whole{};
  SendMessageA(sb, SB_GETRECT, 0, reinterpret_cast<LPARAM>(&whole));
  // While simple mode is on, part 0 answers with the whole width up to the grip instead of its own
  // edge at 100.
  EXPECT_EQ(whole.right, pr.right - 12);
  SendMessageA(sb, SB_SIMPLE, FALSE, 0);
  SendMessageA(sb, SB_GETTEXT, 1, reinterpret_cast<LPARAM>(buf));
  EXPECT_STREQ(buf, "NUM");

  // A minimum height grows the bar; the grip answers as the bottom-right corner.
  SendMessageA(sb, SB_SETMINHEIGHT, 40, 0);
  // The new minimum takes effect when the bar lays itself out again, which WM_SIZE triggers.
  SendMessageA(sb, WM_SIZE, 0, 0);
  GetWindowRect(sb, &wr);
  EXPECT_EQ(wr.bottom - wr.top, 40 + 2 * borders[1]);
  // WM_NCHITTEST takes screen coordinates, hence the window rectangle. HTBOTTOMRIGHT is the answer
  // that lets a drag on the grip resize a window.
  EXPECT_EQ(SendMessageA(sb, WM_NCHITTEST, 0, MAKELPARAM(wr.right - 2, wr.bottom - 2)),
            HTBOTTOMRIGHT);
  DestroyWindow(sb);
}

}  // namespace

TEST_F(SaveRestoreTest, RecordCommandsListTheButtonsOfAWellFramedRecord) {
  makeBar(TBSTYLE_FLAT, {button(0, kOpen), separator(12), button(1, kSave), button(0, kOpen)});
  const std::vector<uint8_t> good = ToolbarSaveBytes(bar);
  // 99 is a marker: it has to be gone after a success, which shows that the list is replaced and
  // not appended to.
  std::vector<int> commands{99};
  ASSERT_TRUE(ToolbarRecordCommands(good.data(), good.size(), &commands));
  // Separators are left out, while order and repeated commands are kept.
  EXPECT_EQ(commands, (std::vector<int>{kOpen, kSave, kOpen}));
  // Framing only: damaged records are refused, the list left alone.
  std::vector<uint8_t> cut(good.begin(), good.end() - 1);
  std::vector<uint8_t> magic = good;
  magic[0] = 'X';
  commands = {99};
  EXPECT_FALSE(ToolbarRecordCommands(cut.data(), cut.size(), &commands));
  EXPECT_FALSE(ToolbarRecordCommands(magic.data(), magic.size(), &commands));
  EXPECT_FALSE(ToolbarRecordCommands(nullptr, 0, &commands));
  EXPECT_FALSE(ToolbarRecordCommands(good.data(), good.size(), nullptr));
  // The marker set again above survives all four refusals, including those for null data and a
  // null list.
  EXPECT_EQ(commands, std::vector<int>{99});
}
