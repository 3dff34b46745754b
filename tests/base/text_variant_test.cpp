/*
 * Checks how BAvariant reads, copies and frees its value, and how the BAtext helpers treat line
 * ends, wildcards, key lists and character sets. The variant tests write valueKind and value by
 * hand, so the two have to be set as a pair before a getter is called. Text results go through
 * take before they are compared with literals, while null results are compared directly. Most text
 * helpers are driven by tables of cases, with null, empty and malformed input beside the ordinary
 * rows.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/BAtext.h"
#include "base/BAvariant.h"
#include "support/taken_text.h"

namespace {

using support::take;

TEST(BAvariant, AccessorsByKind) {
  BAvariant v;
  EXPECT_EQ(v.isSet, 0);
  EXPECT_EQ(v.valueKind, BA_VARIANT_EMPTY);
  EXPECT_EQ(v.GetString(), nullptr);
  EXPECT_EQ(v.GetInt(), 0);

  v.valueKind = BA_VARIANT_INT;
  v.value.i = -42;
  EXPECT_EQ(v.GetInt(), -42);
  // The kind decides which getter answers, with no conversion between kinds: the stored -42 reads
  // as 0 or null through the others.
  EXPECT_EQ(v.GetInt4(), 0);
  EXPECT_EQ(v.GetFloat(), 0.0f);
  EXPECT_EQ(v.GetString(), nullptr);

  // Uses the same value.i as BA_VARIANT_INT but counts as a separate kind, so 7 comes out of
  // GetInt4 and GetInt gives 0.
  v.valueKind = BA_VARIANT_INT4;
  v.value.i = 7;
  EXPECT_EQ(v.GetInt4(), 7);
  EXPECT_EQ(v.GetInt(), 0);

  v.valueKind = BA_VARIANT_FLOAT;
  v.value.f = 1.5f;
  EXPECT_EQ(v.GetFloat(), 1.5f);

  v.valueKind = BA_VARIANT_STRING;
  // Null text under the string kind reads as "", whereas a variant of another kind gives nullptr,
  // so callers can tell the two apart.
  v.value.text = nullptr;
  EXPECT_STREQ(v.GetString(), "");
}

TEST(BAvariant, CopiesOwnTheirText) {
  BAvariant a;
  a.isSet = 1;
  a.valueKind = BA_VARIANT_STRING;
  // A heap copy rather than a literal, because the variant owns the text stored in it and frees
  // it.
  a.value.text = strdup("Patient");
  {
    // b dies at the end of this block; had it shared the pointer, the check of a just after would
    // read freed memory.
    BAvariant b(a);
    EXPECT_NE(b.value.text, a.value.text);
    EXPECT_STREQ(b.GetString(), "Patient");
    EXPECT_EQ(b.isSet, 1);
  }
  EXPECT_STREQ(a.GetString(), "Patient");

  BAvariant c;
  c.valueKind = BA_VARIANT_STRING;
  c.value.text = strdup("old");
  c = a;  // frees "old"
  EXPECT_STREQ(c.GetString(), "Patient");
  // Going through a reference keeps the self-assignment from being obvious to the compiler, which
  // may warn about a plain c = c.
  const BAvariant &same = c;
  c = same;  // self-assignment keeps the text
  EXPECT_STREQ(c.GetString(), "Patient");

  BAvariant nullText;
  nullText.valueKind = BA_VARIANT_STRING;
  nullText.value.text = nullptr;
  c = nullText;
  EXPECT_STREQ(c.GetString(), "");

  BAvariant number;
  number.valueKind = BA_VARIANT_INT;
  number.value.i = 3;
  c = number;
  EXPECT_EQ(c.GetInt(), 3);
}

TEST(BAtext, CarriageReturns) {
  EXPECT_EQ(take(BAstripCR("a\r\nb\rc")), "a\nbc");
  EXPECT_EQ(take(BAexpandLF("a\nb")), "a\r\nb");
  // A CR is added before each LF whatever precedes it, so text that already has CR LF ends up with
  // CR CR LF.
  EXPECT_EQ(take(BAexpandLF("a\r\nb\n")), "a\r\r\nb\r\n");
  EXPECT_EQ(take(BAexpandLF("")), "");
  EXPECT_EQ(BAstripCR(nullptr), nullptr);
  EXPECT_EQ(BAexpandLF(nullptr), nullptr);
}

TEST(BAtext, SplitAndJoinLines) {
  struct {
    const char *text;
    // Only the pair CR LF separates lines; a lone LF or CR stays inside its line. Empty lines are
    // dropped, so splitting and then joining does not always give the original text back.
    std::vector<std::string> lines;
  } cases[] = {
      {"a\r\n\r\nb\r\n", {"a", "b"}},
      {"one\ntwo\r\nthree", {"one\ntwo", "three"}},
      {"\r\n\r\n", {}},
      {"", {}},
      {"x\r", {"x\r"}},
  };
  for (const auto &c : cases) {
    // Starts at -1 so that a count of 0 proves the function wrote it.
    int32_t n = -1;
    char **lines = BAsplitLines(c.text, &n);
    // Must stop the test on a mismatch, since the loop below indexes c.lines up to n.
    ASSERT_EQ(n, (int32_t)c.lines.size()) << c.text;
    EXPECT_EQ(lines == nullptr, c.lines.empty());
    for (int32_t i = 0; i < n; ++i) EXPECT_EQ(take(lines[i]), c.lines[i]);
    free(lines);
  }

  const char *ab[] = {"a", "b"};
  EXPECT_EQ(take(BAjoinLines(ab, 2)), "a\r\nb");
  EXPECT_EQ(take(BAjoinLines(ab, 1)), "a");
  EXPECT_EQ(take(BAjoinLines(nullptr, 0)), "");
  // A null entry counts as an empty line and keeps its separators, hence two CR LF pairs in a row.
  const char *withNull[] = {"a", nullptr, "c"};
  EXPECT_EQ(take(BAjoinLines(withNull, 3)), "a\r\n\r\nc");
}

TEST(BAtext, WildcardMatch) {
  struct {
    const char *text, *pattern;
    // The pattern has to cover the whole text, so "a" fails on "ab". A null or empty pattern
    // matches, and "?" accepts an empty text, yet "a*?d" still needs a character between a and d.
    // In "abcbc" against "a*bc" the star must move past the first "bc" to reach the end.
    int caseSensitive, result;
  } cases[] = {
      {"abc", "a*c", 1, 1},     {"abc", "a?c", 1, 1},     {"abc", "A*", 0, 1},
      {"abc", "A*", 1, 0},      {"", "?", 1, 1},          {"ab", "a", 1, 0},
      {"abc", "*c*", 1, 1},     {"abc", "", 1, 1},        {"abc", nullptr, 1, 1},
      {nullptr, "*", 1, 1},     {nullptr, "a", 1, 0},     {"abc", "abc", 1, 1},
      {"abc", "abcd", 1, 0},    {"abc", "a**c", 1, 1},    {"abcbc", "a*bc", 1, 1},
      {"abcbd", "a*bc", 1, 0},  {"CT_HEAD_01", "ct_*_0?", 0, 1},
      {"axbyc", "a*b*c", 1, 1}, {"a*bd", "a*d", 1, 1},    {"abc", "*?", 1, 1},
      {"", "*x", 1, 0},         {"abc", "ab*", 1, 1},     {"ab", "ab*", 1, 1},
      {"abXcd", "a*?d", 1, 1},  {"ad", "a*?d", 1, 0},     {"abc", "x*", 1, 0},
      {"ABC", "a*C", 0, 1},     {"abc", "a*C", 1, 0},
  };
  for (const auto &c : cases)
    EXPECT_EQ(BAwildcardMatch(c.text, c.pattern, c.caseSensitive), c.result)
        << (c.text ? c.text : "(null)") << " ~ " << (c.pattern ? c.pattern : "(null)")
        << " cs=" << c.caseSensitive;
}

// Many stars against a long text that almost matches: a matcher that retries
// every split of every star never finishes.
TEST(BAtext, WildcardManyStarsStaysFast) {
  std::string text(200, 'a');
  std::string pattern;
  for (int i = 0; i < 30; ++i) pattern += "*a";
  // The text holds no 'b', so this can only fail; without the final b, 30 of the 200 letters
  // satisfy the pattern and the stars absorb the other 170.
  EXPECT_EQ(BAwildcardMatch(text.c_str(), (pattern + "*b").c_str(), 1), 0);
  EXPECT_EQ(BAwildcardMatch(text.c_str(), (pattern + "*").c_str(), 1), 1);
}

TEST(BAtext, FindKeyValue) {
  // Keys and values alternate, and a null in key position ends the list. Case matters: "dicomcp"
  // finds "x", not the value of "DICOMcp".
  const char *attrs[] = {"DICOMcp", "ISO_IR 100", "ISOcp", "ISO-8859-1", "dicomcp", "x", nullptr};
  EXPECT_STREQ(BAfindKeyValue("ISOcp", attrs), "ISO-8859-1");
  EXPECT_STREQ(BAfindKeyValue("dicomcp", attrs), "x");
  EXPECT_EQ(BAfindKeyValue("ANSIcp", attrs), nullptr);
  EXPECT_EQ(BAfindKeyValue("ISO-8859-1", attrs), nullptr);  // values are not keys
  EXPECT_EQ(BAfindKeyValue(nullptr, attrs), nullptr);
  EXPECT_EQ(BAfindKeyValue("x", nullptr), nullptr);
}

TEST(BAtext, Latin1AndUtf8) {
  EXPECT_EQ(take(BAlatin1ToUtf8("\xe9t\xe9")), "\xc3\xa9t\xc3\xa9");
  EXPECT_EQ(take(BAlatin1ToUtf8("plain")), "plain");
  // Bytes from 0x80 up take two: 0xFF splits into 0xC0 | 3 and 0x80 | 0x3F, which is C3 BF.
  EXPECT_EQ(take(BAlatin1ToUtf8("\xff")), "\xc3\xbf");
  EXPECT_EQ(BAlatin1ToUtf8(nullptr), nullptr);

  // Malformed input (cut short, stray continuation, overlong, surrogate,
  // past U+10FFFF, the old five- and six-byte forms) becomes one "?" per
  // maximal bad part, as Python's "replace" handler does, and is counted;
  // a well-formed character above 255 is "?" without being counted.
  struct {
    const char *in, *out;
    // E2 82 is a valid beginning, so cutting it short counts once; E0 80 can never begin a
    // character, so each byte of E0 80 80 counts by itself.
    int32_t invalid;
  } cases[] = {
      {"\xc3\xa9", "\xe9", 0},
      {"caf\xc3\xa9!", "caf\xe9!", 0},
      {"\xe2\x82\xac", "?", 0},        // euro sign, above 255
      {"\xf0\x9f\x98\x80x", "?x", 0},  // four-byte sequence
      {"\xc2\xa0\xc2\xbf", "\xa0\xbf", 0},
      {"", "", 0},
      {"\xc3(", "?(", 1},                    // cut short: '(' is read again
      {"ab\xe2\x82", "ab?", 1},              // text ends inside a sequence
      {"\xa9", "?", 1},                      // stray continuation
      {"a\xc0\x80z", "a??z", 2},             // NUL written long: not an end
      {"\xe0\x80\x80", "???", 3},            // overlong NUL in three bytes
      {"\xc1\xa9", "??", 2},                 // overlong 'i'
      {"\xed\xa0\x80", "???", 3},            // surrogate
      {"\xf4\x90\x80\x80", "????", 4},       // above U+10FFFF
      {"\xf8\x88\x80\x80\x80", "?????", 5},  // five-byte form
      {"\xfe\xff", "??", 2},
      {"\xe2\x82\xc3\xa9", "?\xe9", 1},  // a new lead ends the cut sequence
  };
  for (const auto &c : cases) {
    int32_t invalid = -1;
    EXPECT_EQ(take(BAutf8ToLatin1Checked(c.in, &invalid)), c.out) << c.in;
    EXPECT_EQ(invalid, c.invalid) << c.in;
    // The unchecked form must give the same text, only without the count.
    EXPECT_EQ(take(BAutf8ToLatin1(c.in)), c.out) << c.in;
  }
  int32_t invalid = -1;
  EXPECT_EQ(BAutf8ToLatin1Checked(nullptr, &invalid), nullptr);
  // The count is written even for null input, replacing the -1.
  EXPECT_EQ(invalid, 0);
  EXPECT_EQ(BAutf8ToLatin1(nullptr), nullptr);
}

}  // namespace
