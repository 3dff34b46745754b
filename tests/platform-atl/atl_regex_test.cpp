// The template library's regular expressions: a table of patterns over the
// syntax the stored display rules use, patterns that do not parse, and the
// step limit on nested repeats.
#include <gtest/gtest.h>

#include <string>

#include "platform/mfc/atlrx.h"

namespace {

struct Case {
  const char *pattern;
  const char *input;
  bool fits;
};

const Case kCases[] = {
    // Plain text matches anywhere, case-sensitively.
    {"HEAD", "CT HEAD W/O", true},
    {"head", "CT HEAD W/O", false},
    {"", "anything", true},
    // Anchors.
    {"^CT", "CT HEAD", true},
    {"^HEAD", "CT HEAD", false},
    {"HEAD$", "CT HEAD", true},
    {"CT$", "CT HEAD", false},
    {"^$", "", true},
    {"^$", "x", false},
    // Any character, classes, ranges, negation.
    {"C.T", "CxT", true},
    {"^[A-C]+$", "ABCA", true},
    {"^[A-C]+$", "ABD", false},
    {"^[^0-9]*$", "thorax", true},
    {"^[^0-9]*$", "thorax 2", false},
    {"[\\]]", "a]b", true},
    {"[a-]", "-", true},
    // Repeats, greedy and lazy: both fit, the difference shows with anchors.
    {"^ab?c$", "ac", true},
    {"^ab?c$", "abbc", false},
    {"^ab+c$", "ac", false},
    {"^ab*c$", "abbbc", true},
    {"^a*?b$", "aaab", true},
    {"^a+?$", "aaa", true},
    {"^a??a$", "a", true},
    {"^{a+?}{a*}$", "aaa", true},
    // Match groups are { }, not counts; ( ) only groups.
    {"a{2}", "aa", false},
    {"a{2}", "a2", true},
    {"^(ab)+$", "ababab", true},
    {"^(ab)+$", "ababa", false},
    // Alternation.
    {"^(CT|MR)$", "MR", true},
    {"^(CT|MR)$", "PT", false},
    {"^CT|MR$", "CT HEAD", true},
    {"^CT|MR$", "HEAD MR", true},
    // Abbreviations.
    {"^\\a+$", "abc123", true},
    {"^\\a+$", "abc 123", false},
    {"^\\d\\d$", "42", true},
    {"^\\d\\d$", "4a", false},
    {"^\\h+$", "0fA9", true},
    {"^\\h+$", "0fG9", false},
    {"^\\c+$", "Head", true},
    {"^\\c+$", "Head1", false},
    {"a\\bb", "a\tb", true},
    {"a\\bb", "ab", false},
    {"^\\w \\z$", "Series 12", true},
    {"^\\w \\z$", "Series x", false},
    {"^\\q$", "\"quoted text\"", true},
    {"^\\q$", "'single'", true},
    {"^\\q$", "\"open", false},
    {"^a\\nb$", "a\r\nb", true},
    {"^a\\nb$", "a\nb", true},
    {"^a\\nb$", "a\rb", true},
    {"^\\d+$", "2024", true},
    // Escapes make signs literal.
    {"^a\\.b$", "a.b", true},
    {"^a\\.b$", "axb", false},
    {"\\{", "{", true},
    {"\\*", "a*", true},
    // Back-references to match groups, numbered from 0.
    {"^{\\a+}-\\0$", "ab1-ab1", true},
    {"^{\\a+}-\\0$", "ab1-ab2", false},
    {"^{a}{b}\\1\\0$", "abba", true},
    // A repeat that may match nothing does not loop.
    {"^(a*)*$", "aaa", true},
    {"^(a*)*b$", "aaac", false},
    {"^(a?)+$", "", true},
};

TEST(AtlRegExp, PatternTable) {
  for (const Case &c : kCases) {
    CAtlRegExp re;
    ASSERT_EQ(re.Parse(c.pattern), REPARSE_ERROR_OK) << c.pattern;
    EXPECT_EQ(re.Match(c.input) != FALSE, c.fits) << c.pattern << " on " << c.input;
  }
}

TEST(AtlRegExp, PatternsThatDoNotParseFitNothing) {
  const struct {
    const char *pattern;
    REParseError error;
  } kBad[] = {
      {"(CT", REPARSE_ERROR_PAREN_EXPECTED},   {"{CT", REPARSE_ERROR_BRACE_EXPECTED},
      {"[CT", REPARSE_ERROR_BRACKET_EXPECTED}, {"CT)", REPARSE_ERROR_UNEXPECTED},
      {"CT}", REPARSE_ERROR_UNEXPECTED},       {"*CT", REPARSE_ERROR_EMPTY_REPEATOP},
      {"a**", REPARSE_ERROR_EMPTY_REPEATOP},   {"a|+", REPARSE_ERROR_EMPTY_REPEATOP},
      {"[]", REPARSE_ERROR_EMPTY_RANGE},       {"[z-a]", REPARSE_ERROR_INVALID_RANGE},
      {"{a}\\1", REPARSE_ERROR_INVALID_GROUP}, {"CT\\", REPARSE_ERROR_INVALID_INPUT},
  };
  for (const auto &b : kBad) {
    CAtlRegExp re;
    EXPECT_EQ(re.Parse(b.pattern), b.error) << b.pattern;
    EXPECT_FALSE(re.Match("CT a z")) << b.pattern;
  }
  CAtlRegExp re;
  EXPECT_EQ(re.Parse(nullptr), REPARSE_ERROR_INVALID_INPUT);
  // A failed parse forgets the pattern parsed before.
  ASSERT_EQ(re.Parse("CT"), REPARSE_ERROR_OK);
  EXPECT_NE(re.Parse("(CT"), REPARSE_ERROR_OK);
  EXPECT_FALSE(re.Match("CT"));
  EXPECT_FALSE(re.Match(nullptr));
  // Eleven match groups, or nesting deeper than the parser takes.
  EXPECT_EQ(re.Parse("{a}{a}{a}{a}{a}{a}{a}{a}{a}{a}{a}"), REPARSE_ERROR_INVALID_GROUP);
  EXPECT_EQ(re.Parse((std::string(5000, '(') + std::string(5000, ')')).c_str()),
            REPARSE_ERROR_INVALID_INPUT);
}

TEST(AtlRegExp, NestedRepeatsHitTheStepLimit) {
  CAtlRegExp re;
  ASSERT_EQ(re.Parse("^(a*)*(b*)*(a*)*c$"), REPARSE_ERROR_OK);
  EXPECT_FALSE(re.Match(std::string(40, 'a').c_str()));
  // A long input recursing deeper than the matcher allows fits nothing
  // rather than running out of stack.
  ASSERT_EQ(re.Parse("^a*$"), REPARSE_ERROR_OK);
  EXPECT_TRUE(re.Match(std::string(500, 'a').c_str()));
  EXPECT_FALSE(re.Match(std::string(100000, 'a').c_str()));
}

}  // namespace
