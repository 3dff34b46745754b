// The edit control's words and widths: Ctrl+arrow word moves, double-click
// word selection, word wrap in multi-line edits without ES_AUTOHSCROLL and
// input refused past the width in single-line ones.
#include <string>

#include "fixture.h"

using namespace harness;
using ctltest::ControlTest;

namespace {

constexpr int kEditX = 10, kEditY = 10, kMargin = 1;

class EditWordsTest : public ControlTest {
 protected:
  HWND edit(DWORD style, LPCSTR text, int cx = 200, int cy = 20) {
    HWND e = child(WC_EDIT, text, style, kEditX, kEditY, cx, cy, 5);
    SetFocus(e);
    pump();
    log().clear();
    return e;
  }
  static std::string textOf(HWND e) {
    std::string s(static_cast<size_t>(GetWindowTextLengthA(e)) + 1, '\0');
    s.resize(static_cast<size_t>(GetWindowTextA(e, s.data(), static_cast<INT>(s.size()))));
    return s;
  }
  static std::pair<DWORD, DWORD> sel(HWND e) {
    DWORD a = 0, b = 0;
    SendMessageA(e, EM_GETSEL, reinterpret_cast<WPARAM>(&a), reinterpret_cast<LPARAM>(&b));
    return {a, b};
  }
  void ctrlKey(UINT vk, bool shift = false) {
    keyDown(VK_CONTROL);
    if (shift) keyDown(VK_SHIFT);
    key(vk);
    if (shift) keyUp(VK_SHIFT);
    keyUp(VK_CONTROL);
    pump();
  }
  // Width of a string in the edit's font (the GUI font).
  int width(HWND e, const std::string &s) {
    HDC dc = GetDC(e);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    SIZE sz{};
    GetTextExtentPoint32A(dc, s.c_str(), static_cast<INT>(s.size()), &sz);
    SelectObject(dc, old);
    ReleaseDC(e, dc);
    return sz.cx;
  }
  int maxTextCommands() const {
    int n = 0;
    for (const MSG &m : log().msgs)
      if (m.hwnd == parent && m.message == WM_COMMAND && HIWORD(m.wParam) == EN_MAXTEXT) ++n;
    return n;
  }
};

TEST_F(EditWordsTest, CtrlArrowsMoveByWords) {
  HWND e = edit(ES_MULTILINE | ES_AUTOHSCROLL, "alpha beta  gamma\r\ndelta", 300, 60);
  // Word starts, line ends and line starts are the stops, both ways.
  const DWORD right[] = {6, 12, 17, 19, 24, 24};
  const DWORD left[] = {19, 17, 12, 6, 0, 0};
  SendMessageA(e, EM_SETSEL, 0, 0);
  for (DWORD want : right) {
    ctrlKey(VK_RIGHT);
    EXPECT_EQ(sel(e), std::make_pair(want, want));
  }
  for (DWORD want : left) {
    ctrlKey(VK_LEFT);
    EXPECT_EQ(sel(e), std::make_pair(want, want));
  }
  // With Shift the selection grows by words.
  ctrlKey(VK_RIGHT, true);
  ctrlKey(VK_RIGHT, true);
  EXPECT_EQ(sel(e), std::make_pair(0u, 12u));
  // Characters of several bytes are letters of words.
  SetWindowTextA(e, "h\xC3\xA9llo w\xC3\xB6rld");
  SendMessageA(e, EM_SETSEL, 0, 0);
  ctrlKey(VK_RIGHT);
  EXPECT_EQ(sel(e).first, 7u);
}

TEST_F(EditWordsTest, DoubleClickSelectsTheWord) {
  HWND e = edit(ES_AUTOHSCROLL, "hello big   world");
  const int y = kEditY + 8;
  auto at = [&](const std::string &before) { return kEditX + kMargin + width(e, before) + 1; };
  struct Case {
    std::string before;  // the text left of the click
    DWORD a, b;
  };
  const Case cases[] = {
      {"hello b", 6, 9},      // inside a word
      {"", 0, 5},             // its first letter
      {"hello big ", 9, 12},  // blanks select the blanks
      {"hello big   wor", 12, 17},
  };
  for (const Case &c : cases) {
    advance(1000);
    click(at(c.before), y);
    click(at(c.before), y);
    pump();
    EXPECT_EQ(sel(e), std::make_pair(c.a, c.b)) << "after \"" << c.before << "\"";
  }
  EXPECT_EQ(GetCapture(), nullptr);
  // Past the end of the text: the last word.
  advance(1000);
  click(kEditX + 190, y);
  click(kEditX + 190, y);
  pump();
  EXPECT_EQ(sel(e), std::make_pair(12u, 17u));
}

TEST_F(EditWordsTest, MultiLineEditsWithoutAutoHScrollWrapAtTheWidth) {
  const std::string words = "the quick brown fox jumps over the lazy dog and keeps on running";
  HWND wrapped = edit(ES_MULTILINE, words.c_str(), 120, 80);
  // Reference: greedy filling by words, blanks hanging past the edge.
  const int room = 120 - 2 * kMargin;
  int lines = 1;
  std::string line;
  size_t i = 0;
  while (i < words.size()) {
    size_t j = words.find(' ', i);
    std::string word = words.substr(i, j == std::string::npos ? std::string::npos : j - i);
    if (!line.empty() && width(wrapped, line + word) > room) {
      ++lines;
      line.clear();
    }
    line += word + " ";
    i = j == std::string::npos ? words.size() : j + 1;
  }
  ASSERT_GT(lines, 2);
  EXPECT_EQ(SendMessageA(wrapped, EM_GETLINECOUNT, 0, 0), lines);
  // Home and End stay on the shown line; Down moves to the next one.
  SendMessageA(wrapped, EM_SETSEL, 0, 0);
  keyDown(VK_END);
  keyUp(VK_END);
  pump();
  DWORD end = sel(wrapped).first;
  EXPECT_GT(end, 0u);
  EXPECT_LT(end, words.size());
  EXPECT_EQ(words[end], ' ');  // before the blank the line wrapped after
  key(VK_DOWN);
  key(VK_HOME);
  pump();
  EXPECT_EQ(sel(wrapped).first, end + 1);
  // A word wider than the line breaks inside it.
  SetWindowTextA(wrapped, std::string(60, 'W').c_str());
  EXPECT_GE(SendMessageA(wrapped, EM_GETLINECOUNT, 0, 0), 2);
  // ES_AUTOHSCROLL: one long line that scrolls.
  HWND scrolling =
      child(WC_EDIT, words.c_str(), ES_MULTILINE | ES_AUTOHSCROLL, 10, 100, 120, 80, 6);
  EXPECT_EQ(SendMessageA(scrolling, EM_GETLINECOUNT, 0, 0), 1);
  // Hard breaks still break; every piece wraps on its own.
  SetWindowTextA(wrapped, (words + "\r\n" + words).c_str());
  EXPECT_EQ(SendMessageA(wrapped, EM_GETLINECOUNT, 0, 0), 2 * lines);
}

TEST_F(EditWordsTest, SingleLineEditsWithoutAutoHScrollRefuseWhatDoesNotFit) {
  HWND e = edit(0, "");
  const int room = 200 - 2 * kMargin;
  for (int n = 0; n < 80; ++n) text("W");
  pump();
  std::string got = textOf(e);
  EXPECT_LE(width(e, got), room);
  EXPECT_GT(width(e, got + "W"), room);
  EXPECT_GT(maxTextCommands(), 0);
  // A paste keeps what fits, whole characters only.
  SetWindowTextA(e, "");
  log().clear();
  std::string many;
  for (int n = 0; n < 80; ++n) many += "\xC3\xA9";
  SendMessageA(e, EM_REPLACESEL, TRUE, reinterpret_cast<LPARAM>(many.c_str()));
  got = textOf(e);
  EXPECT_EQ(got.size() % 2, 0u);
  EXPECT_FALSE(got.empty());
  EXPECT_LE(width(e, got), room);
  EXPECT_EQ(maxTextCommands(), 1);
  // Replacing a selection frees its room.
  SendMessageA(e, EM_SETSEL, 0, 4);
  text("ab");
  pump();
  EXPECT_EQ(textOf(e).substr(0, 2), "ab");
  // ES_AUTOHSCROLL takes everything.
  HWND wide = child(WC_EDIT, "", ES_AUTOHSCROLL, 10, 40, 200, 20, 6);
  SetFocus(wide);
  for (int n = 0; n < 80; ++n) text("W");
  pump();
  EXPECT_EQ(textOf(wide), std::string(80, 'W'));
}

}  // namespace
