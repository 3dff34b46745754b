// The edit control driven by injected keys and mouse: notices and their
// order, whole UTF-8 characters, selection, limits, read-only, multi-line.
#include "fixture.h"
#include "platform/win/display/metrics.h"
#include "platform/win/kernel/globalmem.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

using support::rgbOf;
using support::screenPixel;

using Commands = std::vector<std::pair<int, int>>;

class EditTest : public ControlTest {
 protected:
  HWND edit(DWORD style = ES_AUTOHSCROLL, LPCSTR text = "") {
    HWND e = child(WC_EDIT, text, style, 10, 10, 200, 20, 5);
    SetFocus(e);
    pump();
    log().clear();
    return e;
  }
  static std::string textOf(HWND e) {
    char buf[256];
    GetWindowTextA(e, buf, sizeof buf);
    return buf;
  }
  static std::pair<DWORD, DWORD> sel(HWND e) {
    DWORD a = 0, b = 0;
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {a, b};
  }
  void type(const char *s) {
    text(s);
    pump();
  }
  void press(UINT vk, bool shift = false) {
    if (shift) keyDown(VK_SHIFT);
    key(vk);
    if (shift) keyUp(VK_SHIFT);
    pump();
  }
};

TEST_F(EditTest, NoticesComeUpdateThenChangeForTypingAndSetText) {
  HWND e = child(WC_EDIT, "", ES_AUTOHSCROLL, 10, 10, 200, 20, 5);
  pump();
  log().clear();
  SetFocus(e);
  type("ab");
  SetWindowTextA(e, "xyz");
  EXPECT_EQ(commands(), (Commands{{5, EN_SETFOCUS},
                                  {5, EN_UPDATE},
                                  {5, EN_CHANGE},
                                  {5, EN_UPDATE},
                                  {5, EN_CHANGE},
                                  {5, EN_UPDATE},
                                  {5, EN_CHANGE}}));
  EXPECT_EQ(textOf(e), "xyz");
  EXPECT_FALSE(SendMessageA(e, EM_GETMODIFY, 0, 0));  // set by the program, not typed
  type("!");
  EXPECT_TRUE(SendMessageA(e, EM_GETMODIFY, 0, 0));
  EXPECT_EQ(textOf(e), "!xyz");  // the caret starts at the front after SetWindowText
  log().clear();
  SetFocus(parent);
  pump();
  EXPECT_EQ(commands(), (Commands{{5, EN_KILLFOCUS}}));
}

TEST_F(EditTest, CaretMovesAndDeletionsNeverSplitACharacter) {
  HWND e = edit();
  type(
      "a\xC3\xA9\xE2\x82\xAC"
      "b");  // a é € b
  EXPECT_EQ(textOf(e),
            "a\xC3\xA9\xE2\x82\xAC"
            "b");
  press(VK_LEFT);
  press(VK_LEFT);
  EXPECT_EQ(sel(e), std::make_pair(3u, 3u));  // before the euro sign
  press(VK_BACK);
  EXPECT_EQ(textOf(e),
            "a\xE2\x82\xAC"
            "b");
  press(VK_DELETE);
  EXPECT_EQ(textOf(e), "ab");
  // A selection asked inside a character snaps to its start.
  SetWindowTextA(e, "\xC3\xA9x");
  SendMessageA(e, EM_SETSEL, 1, 3);
  EXPECT_EQ(sel(e), std::make_pair(0u, 3u));
  // A short buffer gets whole characters only.
  char small[3];
  EXPECT_EQ(GetWindowTextA(e, small, sizeof small), 2);
  EXPECT_STREQ(small, "\xC3\xA9");
  char tiny[2];
  EXPECT_EQ(GetWindowTextA(e, tiny, sizeof tiny), 0);
}

TEST_F(EditTest, SelectionByKeysAndMessagesAndTypingOverIt) {
  HWND e = edit(ES_AUTOHSCROLL, "hello world");
  SendMessageA(e, EM_SETSEL, 0, -1);
  EXPECT_EQ(sel(e), std::make_pair(0u, 11u));
  press(VK_END);
  press(VK_LEFT, true);
  press(VK_LEFT, true);
  EXPECT_EQ(sel(e), std::make_pair(9u, 11u));
  type("X");
  EXPECT_EQ(textOf(e), "hello worX");
  press(VK_HOME, true);
  EXPECT_EQ(sel(e), std::make_pair(0u, 10u));
  press(VK_RIGHT);  // collapses to the selection's end
  EXPECT_EQ(sel(e), std::make_pair(10u, 10u));
  type("\x01");  // Ctrl+A
  EXPECT_EQ(sel(e), std::make_pair(0u, 10u));
  SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>("new"));
  EXPECT_EQ(textOf(e), "new");
  EXPECT_TRUE(SendMessageA(e, EM_CANUNDO, 0, 0));
  SendMessageA(e, EM_UNDO, 0, 0);
  EXPECT_EQ(textOf(e), "hello worX");
  SendMessageA(e, EM_SETSEL, static_cast<WPARAM>(-1), 0);  // deselects, caret stays
  EXPECT_EQ(sel(e).first, sel(e).second);
}

TEST_F(EditTest, LimitReadOnlyAndCharacterStyles) {
  HWND e = edit();
  SendMessageA(e, EM_LIMITTEXT, 3, 0);
  EXPECT_EQ(SendMessageA(e, EM_GETLIMITTEXT, 0, 0), 3);
  type("abcd");
  EXPECT_EQ(textOf(e), "abc");
  EXPECT_EQ(commands().back(), std::make_pair(5, static_cast<int>(EN_MAXTEXT)));
  // Room for two bytes: a three-byte character is refused whole.
  SendMessageA(e, EM_LIMITTEXT, 5, 0);
  SendMessageA(e, EM_REPLACESEL, FALSE, reinterpret_cast<LPARAM>("\xE2\x82\xAC"));
  EXPECT_EQ(textOf(e), "abc");
  SendMessageA(e, EM_SETREADONLY, TRUE, 0);
  EXPECT_TRUE(GetWindowLongA(e, GWL_STYLE) & ES_READONLY);
  log().clear();
  type("z");
  press(VK_BACK);
  press(VK_DELETE);
  EXPECT_TRUE(commands().empty());
  EXPECT_EQ(textOf(e), "abc");

  struct Case {
    DWORD style;
    const char *typed, *want;
  };
  const Case cases[] = {
      {ES_NUMBER, "1a2-3", "123"},
      {ES_UPPERCASE, "aBc", "ABC"},
      {ES_LOWERCASE, "aBc", "abc"},
      {0, "a\tb\rc", "abc"},  // no tabs or breaks on one line
  };
  for (const Case &c : cases) {
    HWND f = child(WC_EDIT, "", c.style, 10, 40, 100, 20, 6);
    SetFocus(f);
    type(c.typed);
    EXPECT_EQ(textOf(f), c.want) << c.typed;
    DestroyWindow(f);
  }
}

// The clipboard's CF_TEXT ("<none>" when it has none).
std::string clipboardText() {
  std::string out = "<none>";
  if (!OpenClipboard(nullptr)) return out;
  if (HANDLE mem = GetClipboardData(CF_TEXT)) {
    const char *bytes = static_cast<const char *>(GlobalLock(mem));
    out.assign(bytes, strnlen(bytes, GlobalSize(mem)));
    GlobalUnlock(mem);
  }
  CloseClipboard();
  return out;
}

// CF_TEXT as another program could leave it: `size` bytes, no terminator
// unless the text brings one.
void setClipboardBytes(const std::string &bytes) {
  HGLOBAL mem = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  bytes.copy(static_cast<char *>(GlobalLock(mem)), bytes.size());
  GlobalUnlock(mem);
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  ASSERT_TRUE(SetClipboardData(CF_TEXT, mem));
  CloseClipboard();
}

TEST_F(EditTest, CutCopyAndPasteThroughTheClipboard) {
  auto ctrl = [&](UINT vk) {
    keyDown(VK_CONTROL);
    key(vk);
    keyUp(VK_CONTROL);
    pump();
  };
  HWND e = edit(ES_AUTOHSCROLL, "hello world");
  HWND f = child(WC_EDIT, "", ES_AUTOHSCROLL, 10, 40, 200, 20, 6);
  SendMessageA(e, EM_SETSEL, 6, 11);
  ctrl('C');
  EXPECT_EQ(clipboardText(), "world");
  EXPECT_EQ(textOf(e), "hello world");
  SetFocus(f);
  ctrl('V');
  EXPECT_EQ(textOf(f), "world");
  ctrl('Z');  // the paste undone
  EXPECT_EQ(textOf(f), "");

  // Cut by Ctrl+X and by Shift+Delete; paste by Shift+Insert, copy by Ctrl+Insert.
  SetFocus(e);
  SendMessageA(e, EM_SETSEL, 0, 6);
  ctrl('X');
  EXPECT_EQ(textOf(e), "world");
  EXPECT_EQ(clipboardText(), "hello ");
  SendMessageA(e, EM_SETSEL, 0, 0);
  press(VK_INSERT, true);
  EXPECT_EQ(textOf(e), "hello world");
  SendMessageA(e, EM_SETSEL, 5, 11);
  press(VK_DELETE, true);
  EXPECT_EQ(textOf(e), "hello");
  EXPECT_EQ(clipboardText(), " world");
  SendMessageA(e, EM_SETSEL, 0, 2);
  ctrl(VK_INSERT);
  EXPECT_EQ(clipboardText(), "he");

  // The messages do the same; an empty selection copies nothing.
  SendMessageA(e, EM_SETSEL, 1, 1);
  SendMessageA(e, WM_COPY, 0, 0);
  SendMessageA(e, WM_CUT, 0, 0);
  EXPECT_EQ(clipboardText(), "he");
  EXPECT_EQ(textOf(e), "hello");
  SendMessageA(e, WM_PASTE, 0, 0);
  EXPECT_EQ(textOf(e), "hheello");

  // What each kind of edit takes and gives.
  struct Case {
    DWORD style;
    const char *clip;  // put on the clipboard first
    const char *want;  // the edit's text after a paste into "ab" at its end
    bool copies;       // Ctrl+C of the whole text reaches the clipboard
  };
  const Case cases[] = {
      {ES_AUTOHSCROLL, "one\r\ntwo", "abone", true},  // one line: up to the break
      {ES_MULTILINE | ES_AUTOVSCROLL, "one\r\ntwo", "abone\r\ntwo", true},
      {ES_AUTOHSCROLL | ES_PASSWORD, "xy", "abxy", false},  // a password never leaves
      {ES_AUTOHSCROLL | ES_READONLY, "xy", "ab", true},     // shown, copied, not changed
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.clip);
    HWND g = child(WC_EDIT, "ab", c.style, 10, 70, 200, 60, 7);
    SetFocus(g);
    setClipboardBytes(std::string(c.clip) + '\0');
    SendMessageA(g, EM_SETSEL, 2, 2);
    ctrl('V');
    EXPECT_EQ(textOf(g), c.want);
    SendMessageA(g, EM_SETSEL, 0, -1);
    ctrl('X');
    ctrl('C');
    EXPECT_EQ(textOf(g), (c.style & (ES_READONLY | ES_PASSWORD)) ? c.want : "");
    EXPECT_EQ(clipboardText(), c.copies ? c.want : c.clip);
    DestroyWindow(g);
  }

  // Another program's text without a terminator is read within its block;
  // the limit holds for a paste as for typing.
  SetFocus(f);
  SetWindowTextA(f, "");
  SendMessageA(f, EM_LIMITTEXT, 3, 0);
  setClipboardBytes("abcdef");
  log().clear();
  ctrl('V');
  EXPECT_EQ(textOf(f), "abc");
  EXPECT_EQ(commands().front(), std::make_pair(6, static_cast<int>(EN_MAXTEXT)));
  // The clipboard frees what it holds when emptied.
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  CloseClipboard();
}

TEST_F(EditTest, MouseSetsTheCaretAndDragsASelection) {
  HWND e = edit(ES_AUTOHSCROLL, "iiiiiiiiii");
  // Each press lands nearer one boundary than the next: positions grow with x.
  DWORD last = 0;
  for (int x = 12; x < 60; x += 6) {
    click(x, 20);
    pump();
    auto [a, b] = sel(e);
    EXPECT_EQ(a, b);
    EXPECT_GE(a, last);
    last = a;
  }
  EXPECT_GT(last, 0u);
  down(11, 20);
  move(200, 20);
  up(200, 20);
  pump();
  EXPECT_EQ(sel(e), std::make_pair(0u, 10u));
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(EditTest, MultiLineBreaksLinesAndMovesBetweenThem) {
  HWND e = child(WC_EDIT, "", ES_MULTILINE | ES_WANTRETURN, 10, 10, 200, 80, 5);
  SetFocus(e);
  pump();
  type("ab\rcd");
  EXPECT_EQ(textOf(e), "ab\r\ncd");
  EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 2);
  press(VK_UP);
  EXPECT_EQ(sel(e).first, 2u);  // end of the first line
  press(VK_DOWN);
  press(VK_HOME);
  press(VK_BACK);  // the break goes whole
  EXPECT_EQ(textOf(e), "abcd");
  EXPECT_EQ(SendMessageA(e, EM_GETLINECOUNT, 0, 0), 1);
}


TEST_F(EditTest, SelectionHighlightAndCaretArePainted) {
  HWND e = edit(ES_AUTOHSCROLL, "WWWW");
  SendMessageA(e, EM_SETSEL, 0, -1);
  pump();
  bool highlighted = false;
  for (int x = 11; x < 40; ++x)
    highlighted = highlighted || screenPixel(x, 12) == rgbOf(GetSysColor(COLOR_HIGHLIGHT));
  EXPECT_TRUE(highlighted);
  SetWindowTextA(e, "");
  pump();
  EXPECT_EQ(screenPixel(11, 13), rgbOf(GetSysColor(COLOR_WINDOWTEXT)));  // the caret at the start
  SetFocus(parent);
  pump();
  EXPECT_EQ(screenPixel(11, 13), rgbOf(GetSysColor(COLOR_WINDOW)));
}

}  // namespace
