/*
 * Checks that the active code page starts as UTF-8, can be switched with SetACP, and decides how
 * many bytes make one character. Both tests hold an AcpGuard while they change it.
 */
#include <gtest/gtest.h>

#include "platform/win/kernel/codepage.h"
#include "support/acp_guard.h"

namespace {

using support::AcpGuard;

TEST(CodePage, DefaultIsUtf8AndSettable) {
  AcpGuard g;
  EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
  SetACP(932);
  EXPECT_EQ(GetACP(), 932u);
  EXPECT_TRUE(IsDBCSLeadByte(0x82));
  EXPECT_FALSE(IsDBCSLeadByte('A'));
  EXPECT_FALSE(IsDBCSLeadByte(0xA0));  // half-width katakana: single byte
}

TEST(CodePage, CharLength) {
  AcpGuard g;
  struct Case {
    UINT cp;
    const char *s;
    size_t n;
    int len;
  } cases[] = {
      {CP_UTF8, "a", 1, 1},
      {CP_UTF8, "\xC3\xA9", 2, 2},
      {CP_UTF8, "\xC3", 1, -1},  // cut sequence
      {CP_UTF8, "\xE6\x97\xA5", 3, 3},
      {CP_UTF8, "\xFF", 1, -1},
      {CP_UTF8, "", 1, 0},
      {932, "\x93\xFA", 2, 2},
      {932, "\x93", 1, -1},  // lead byte without its trail
      {1252, "\xE9", 1, 1},
  };
  for (const auto &c : cases) {
    SetACP(c.cp);
    // Here -1 means the bytes form no whole character, and 0 an empty string.
    EXPECT_EQ(CharLengthACP(c.s, c.n), c.len) << c.cp << " " << c.n;
  }
}

}  // namespace
