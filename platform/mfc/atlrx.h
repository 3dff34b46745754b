// The template library's regular expressions: a small backtracking matcher
// for the syntax stored display rules are written in. It is not POSIX:
//   { }      match group (numbered from 0 in the order they open)
//   ( )      grouping only;  |  alternation
//   [ ]      class with ranges, [^ ] negated;  .  any character
//   ? + *    greedy repeats;  ?? +? *?  lazy repeats
//   ^ $      start and end of the input
//   \x       the character x, except the abbreviations
//            \a [a-zA-Z0-9]  \b [ \t]  \c [a-zA-Z]  \d [0-9]  \h [0-9a-fA-F]
//            \n \r|(\r?\n)   \q a quoted string  \w [a-zA-Z]+  \z [0-9]+
//            and the back-references \0 to \9.
// Matching is case-sensitive and finds the pattern anywhere in the input
// unless ^ or $ pins it. A pattern that does not parse matches nothing, and
// so does a match that needs more than a fixed number of steps (nested
// repeats over a long input), so stored rules cannot stall the viewer.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/win/types.h"

enum REParseError {
  REPARSE_ERROR_OK = 0,
  REPARSE_ERROR_OUTOFMEMORY,
  REPARSE_ERROR_BRACE_EXPECTED,    // a { without its }
  REPARSE_ERROR_PAREN_EXPECTED,    // a ( without its )
  REPARSE_ERROR_BRACKET_EXPECTED,  // a [ without its ]
  REPARSE_ERROR_UNEXPECTED,        // a ) or } that closes nothing
  REPARSE_ERROR_EMPTY_RANGE,       // [] or [^]
  REPARSE_ERROR_INVALID_GROUP,     // a back-reference to a group the pattern lacks
  REPARSE_ERROR_INVALID_RANGE,     // a range whose end lies before its start
  REPARSE_ERROR_EMPTY_REPEATOP,    // a repeat with nothing before it
  REPARSE_ERROR_INVALID_INPUT      // null, a trailing \ or nesting too deep
};

class CAtlRegExp {
 public:
  // Steps a match may take before it gives up (fits nothing).
  static constexpr int64_t kMaxSteps = 200000;

  CAtlRegExp();
  ~CAtlRegExp();
  CAtlRegExp(const CAtlRegExp &) = delete;
  CAtlRegExp &operator=(const CAtlRegExp &) = delete;

  // Compiles pattern (case-sensitive); any error leaves no pattern.
  REParseError Parse(const char *pattern);
  // TRUE when the parsed pattern fits somewhere in input; FALSE without a
  // pattern, for a null input and when the step limit is hit.
  BOOL Match(const char *input);

  struct Node;

 private:
  std::unique_ptr<Node> m_root;
  int32_t m_groups = 0;
};
