// ASCII helpers shared by the text formats the platform and the settings
// store parse (INI files, .reg files, hives, XML settings): blanks, trimming,
// hexadecimal digits and case folding of ASCII letters only, whatever the
// code page, so that multi-byte characters pass through untouched.
#pragma once

#include <cstring>
#include <string_view>

namespace ascii {

inline bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// The text without its leading and trailing blanks.
inline std::string_view trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && isBlank(s[b])) b++;
  while (e > b && isBlank(s[e - 1])) e--;
  return s.substr(b, e - b);
}

// 0..15, or -1 for anything that is not a hexadecimal digit.
inline int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

inline char fold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

inline bool equalNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

}  // namespace ascii
