/*
 * Checks how a CSettingsValue turns C++ values into typed byte blocks and reads them back. The
 * first test compares the type and raw bytes that several constructors produce; the second calls
 * the getters on matching, mismatched and damaged values. Several values are built as binary and
 * then given another type by hand, which gives exact control over terminators and length. A getter
 * asked for the wrong type returns false and leaves a number or string output as it was.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <list>
#include <string>
#include <vector>

#include "base/BAsettingsKey.h"
#include "platform/mfc/afxcoll.h"

namespace {

// The explicit size keeps embedded and trailing zero bytes, which a plain C string conversion
// would drop.
std::string bytes(const CSettingsValue &v) {
  return std::string(static_cast<const char *>(v.data), v.size);
}

}  // namespace

TEST(SettingsValue, Encodings) {
  struct Case {
    const char *what;
    CSettingsValue value;
    DWORD type;
    std::string encoded;
  };
  DWORD seven = 7;
  std::vector<std::string> ab{"a", "bc"};
  // Strings are stored with their terminator, so "hi" takes 3 bytes and null text takes one zero
  // byte. A list ends in one more zero: 2 + 3 + 1 = 6 bytes for "a" and "bc".
  Case cases[] = {
      {"dword", CSettingsValue(seven), CSettingsValue::TypeDWORD, std::string("\x07\0\0\0", 4)},
      {"text", CSettingsValue("hi"), CSettingsValue::TypeString, std::string("hi\0", 3)},
      {"null text", CSettingsValue(static_cast<const char *>(nullptr)), CSettingsValue::TypeString,
       std::string("\0", 1)},
      {"binary", CSettingsValue("\x01\x02", 2), CSettingsValue::TypeBinary, "\x01\x02"},
      {"empty binary", CSettingsValue("", 0), CSettingsValue::TypeBinary, std::string("\0", 1)},
      {"list", CSettingsValue(ab), CSettingsValue::TypeMultiString, std::string("a\0bc\0\0", 6)},
      {"empty list", CSettingsValue(std::vector<std::string>()), CSettingsValue::TypeMultiString,
       std::string("\0\0", 2)},
  };
  for (const Case &c : cases) {
    EXPECT_EQ(c.value.type, c.type) << c.what;
    EXPECT_EQ(bytes(c.value), c.encoded) << c.what;
  }
  CSettingsValue none;
  EXPECT_EQ(none.type, static_cast<DWORD>(CSettingsValue::TypeNone));
  EXPECT_EQ(none.data, nullptr);
  // Asking for zero bytes still gives a one-byte block, and the type is left alone.
  none.Allocate(0);
  EXPECT_EQ(none.size, 1u);
  EXPECT_EQ(none.type, static_cast<DWORD>(CSettingsValue::TypeNone));
}

TEST(SettingsValue, GettersMatchTypeAndStayInBounds) {
  CSettingsValue text("abc");
  DWORD d = 99;
  std::string s;
  EXPECT_FALSE(text.GetDWORD(d));
  EXPECT_EQ(d, 99u);
  EXPECT_TRUE(text.GetString(s));
  EXPECT_EQ(s, "abc");

  CSettingsValue dword(static_cast<DWORD>(5));
  EXPECT_FALSE(dword.GetString(s));
  EXPECT_EQ(s, "abc");
  EXPECT_TRUE(dword.GetDWORD(d));
  EXPECT_EQ(d, 5u);

  // A damaged DWORD shorter than four bytes is not read past its end.
  CSettingsValue shortDword("\x01\x02", 2);
  shortDword.type = CSettingsValue::TypeDWORD;
  EXPECT_FALSE(shortDword.GetDWORD(d));

  // A string stored without its terminator ends at its size.
  CSettingsValue raw("xyz", 3);
  raw.type = CSettingsValue::TypeString;
  EXPECT_TRUE(raw.GetString(s));
  EXPECT_EQ(s, "xyz");
  CString cs;
  EXPECT_TRUE(raw.GetString(cs));
  EXPECT_STREQ(cs, "xyz");

  CSettingsValue bin("\x01\x02\x03", 3);
  char buf[4] = {};
  // The requested size must equal the stored size exactly: 4 and 2 both fail for 3 stored bytes.
  EXPECT_FALSE(bin.GetBinary(buf, 4));  // one byte larger than stored
  EXPECT_FALSE(bin.GetBinary(buf, 2));
  EXPECT_TRUE(bin.GetBinary(buf, 3));
  EXPECT_EQ(std::memcmp(buf, "\x01\x02\x03", 3), 0);

  // Only the strings before an empty one are read; the container is emptied first.
  CSettingsValue multi("one\0\0three\0\0", 12);
  multi.type = CSettingsValue::TypeMultiString;
  std::list<std::string> l{"old"};
  EXPECT_TRUE(multi.GetMultiString(l));
  EXPECT_EQ(l, std::list<std::string>{"one"});
  CStringList sl;
  sl.AddTail("old");
  EXPECT_TRUE(multi.GetMultiString(sl));
  EXPECT_EQ(sl.GetCount(), 1);
  EXPECT_STREQ(sl.GetHead(), "one");
  // An unterminated last string ends at the block's end.
  CSettingsValue cut("ab\0cd", 5);
  cut.type = CSettingsValue::TypeMultiString;
  std::vector<std::string> v;
  EXPECT_TRUE(cut.GetMultiString(v));
  EXPECT_EQ(v, (std::vector<std::string>{"ab", "cd"}));
  EXPECT_FALSE(text.GetMultiString(v));

  CSettingsValue copy(multi);
  EXPECT_EQ(bytes(copy), bytes(multi));
  // Assigning to a value that already holds data replaces type, size and bytes together; nothing
  // of the 12-byte list remains.
  copy = bin;
  EXPECT_EQ(copy.type, static_cast<DWORD>(CSettingsValue::TypeBinary));
  EXPECT_EQ(bytes(copy), "\x01\x02\x03");
}
