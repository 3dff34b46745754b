/*
 * Checks conversion between code-page bytes and UTF-16 in both directions. The helpers ask for the
 * size first, then convert into a buffer of exactly that size; the tests call the API directly
 * where a terminator, a short buffer or a refusal matters. CP_ACP results depend on a process-wide
 * setting, which the last test changes and puts back.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/win/kernel/codepage.h"
#include "platform/win/kernel/error.h"
#include "platform/win/kernel/widechar.h"

namespace {

// The length is explicit, so no terminator is counted or stored. Empty input also gives the
// failure marker, because its size is 0.
std::u16string toWide(UINT cp, const std::string &s, DWORD flags = 0) {
  int n = MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), nullptr, 0);
  if (n <= 0) return u"<fail>";
  std::u16string w(static_cast<size_t>(n), u'\0');
  EXPECT_EQ(MultiByteToWideChar(cp, flags, s.data(), static_cast<int>(s.size()), w.data(), n), n);
  return w;
}

std::string toNarrow(UINT cp, const std::u16string &w, BOOL *used = nullptr,
                     const char *def = nullptr) {
  int n = WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, def, used);
  if (n <= 0) return "<fail>";
  std::string s(static_cast<size_t>(n), '\0');
  EXPECT_EQ(
      WideCharToMultiByte(cp, 0, w.data(), static_cast<int>(w.size()), s.data(), n, def, used), n);
  return s;
}

}  // namespace

TEST(CodePageWide, ConversionTable) {
  struct Case {
    UINT cp;
    std::string narrow;
    std::u16string wide;
  } cases[] = {
      {CP_UTF8, "abc", u"abc"},
      {CP_UTF8, "\xC3\xA9\xE6\x97\xA5", u"\u00E9\u65E5"},
      {CP_UTF8, "\xF0\x9F\x98\x80", u"\U0001F600"},  // surrogate pair
      {932, "\x93\xFA\x96\x7B", u"\u65E5\u672C"},    // Shift_JIS
      {932, "A\xB1", u"A\uFF71"},                    // half-width katakana
      {1252, "\x80\xE9", u"\u20AC\u00E9"},
      {28591, "\x80\xE9", u"\u0080\u00E9"},
  };
  // Each row must convert exactly both ways, so only reversible pairs belong in the table.
  for (const Case &c : cases) {
    EXPECT_EQ(toWide(c.cp, c.narrow), c.wide) << c.cp;
    EXPECT_EQ(toNarrow(c.cp, c.wide), c.narrow) << c.cp;
  }
}

TEST(CodePageWide, TerminatorSizesAndErrors) {
  char16_t w[8];
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, nullptr, 0), 3);  // counts the terminator
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", -1, w, 8), 3);
  EXPECT_EQ(w[2], u'\0');
  SetLastError(0);
  // Six letters and the terminator need 7 units, but only 3 are offered.
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "abcdef", -1, w, 3), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "", 0, w, 8), 0);
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, nullptr, -1, w, 8), 0);

  // Invalid UTF-8: replaced, or refused when asked to be strict.
  EXPECT_EQ(toWide(CP_UTF8, "a\xC3"), u"a\uFFFD");
  // 0xC0 cannot start a valid sequence and 0xAF is a lone continuation byte, so each becomes its
  // own U+FFFD.
  EXPECT_EQ(toWide(CP_UTF8, "\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong
  EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, nullptr, 0), 0);
  EXPECT_EQ(toWide(932, "\x81"), u"\uFFFD");  // cut double-byte character

  // Unmappable characters take the default character and say so.
  BOOL used = FALSE;
  EXPECT_EQ(toNarrow(28591, u"a\u65E5", &used), "a?");
  EXPECT_TRUE(used);
  // Cleared so that the next check cannot pass on the TRUE left by the previous call.
  used = FALSE;
  EXPECT_EQ(toNarrow(932, u"\u00E9x", &used, "#"), "#x");
  EXPECT_TRUE(used);
  EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a", 1, nullptr, 0, "?", nullptr),
            0);                                                     // no default for UTF-8
  EXPECT_EQ(toNarrow(CP_UTF8, u"\xD800x"), "\xEF\xBF\xBDx");        // lone surrogate
  EXPECT_EQ(MultiByteToWideChar(12345, 0, "a", 1, nullptr, 0), 0);  // unknown code page
}

TEST(CodePageWide, AnsiCodePageFollowsProcessSetting) {
  UINT saved = GetACP();
  SetACP(932);
  EXPECT_EQ(toWide(CP_ACP, "\x93\xFA"), u"\u65E5");
  SetACP(saved);
  // These three bytes are U+65E5 in UTF-8, so the test expects the restored code page to be UTF-8.
  EXPECT_EQ(toWide(CP_ACP, "\xE6\x97\xA5"), u"\u65E5");
}
