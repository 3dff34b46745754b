/*
 * Converts and matches zero-terminated texts without changing its input. The functions that build
 * a text first settle a size, either exact by a counting pass or an upper bound from the input
 * length, then write into one block without further bounds checks. The counting and writing passes
 * must therefore agree on every byte. The functions share no state.
 */
#include "base/BAtext.h"

#include <cctype>
#include <cstdlib>
#include <cstring>

extern "C" char *BAstripCR(const char *text) {
  if (!text) return nullptr;
  // The input length is an upper bound, since bytes are only dropped.
  char *out = static_cast<char *>(malloc(strlen(text) + 1));
  if (!out) return nullptr;
  char *o = out;
  for (const char *p = text; *p; ++p)
    if (*p != '\r') *o++ = *p;
  *o = '\0';
  return out;
}

extern "C" char *BAexpandLF(const char *text) {
  if (!text) return nullptr;
  size_t n = 0;
  // "a\nb" counts 1 + 2 + 1 = 4 bytes, plus one for the terminator.
  for (const char *p = text; *p; ++p) n += (*p == '\n') ? 2 : 1;
  char *out = static_cast<char *>(malloc(n + 1));
  if (!out) return nullptr;
  char *o = out;
  for (const char *p = text; *p; ++p) {
    if (*p == '\n') *o++ = '\r';
    *o++ = *p;
  }
  *o = '\0';
  return out;
}

extern "C" char **BAsplitLines(const char *text, int32_t *count) {
  if (count) *count = 0;
  if (!text || !*text) return nullptr;
  size_t slots = 1;
  // One slot more than there are separators is enough, because empty lines are skipped later:
  // "a\r\n\r\nb" gets three slots and fills two.
  for (const char *p = strstr(text, "\r\n"); p; p = strstr(p + 2, "\r\n")) ++slots;
  char **lines = static_cast<char **>(calloc(slots, sizeof(char *)));
  if (!lines) return nullptr;
  int32_t n = 0;
  const char *start = text;
  for (;;) {
    const char *end = strstr(start, "\r\n");
    size_t len = end ? (size_t)(end - start) : strlen(start);
    if (len > 0) {
      char *line = static_cast<char *>(malloc(len + 1));
      if (!line) {
        // Only the first n slots hold copies; they go before the array so that a failure leaks
        // nothing.
        for (int32_t i = 0; i < n; ++i) free(lines[i]);
        free(lines);
        return nullptr;
      }
      memcpy(line, start, len);
      line[len] = '\0';
      lines[n++] = line;
    }
    if (!end) break;
    start = end + 2;
  }
  // A text made only of separators gives the same answer as an empty one: null and count 0.
  if (n == 0) {
    free(lines);
    return nullptr;
  }
  if (count) *count = n;
  return lines;
}

extern "C" char *BAjoinLines(const char *const *lines, int32_t count) {
  // A negative count or a missing array is treated as no lines, which gives an allocated "" and
  // not null.
  if (count < 0 || (count > 0 && !lines)) count = 0;
  size_t n = 0;
  // A null entry counts as an empty line but keeps its separator: "a", null, "b" needs 1 + 2 + 3 =
  // 6 bytes for "a\r\n\r\nb".
  for (int32_t i = 0; i < count; ++i) n += (lines[i] ? strlen(lines[i]) : 0) + (i ? 2 : 0);
  char *out = static_cast<char *>(malloc(n + 1));
  if (!out) return nullptr;
  char *o = out;
  for (int32_t i = 0; i < count; ++i) {
    if (i) {
      *o++ = '\r';
      *o++ = '\n';
    }
    size_t len = lines[i] ? strlen(lines[i]) : 0;
    memcpy(o, lines[i] ? lines[i] : "", len);
    o += len;
  }
  *o = '\0';
  return out;
}

namespace {

bool sameChar(char t, char p, bool caseSensitive) {
  if (p == '?') return true;
  if (caseSensitive) return t == p;
  // toupper is defined only for unsigned char values and EOF, so a plain char from 0x80 up must be
  // cast first.
  return toupper((unsigned char)t) == toupper((unsigned char)p);
}

}  // namespace

extern "C" int32_t BAwildcardMatch(const char *text, const char *pattern, int32_t caseSensitive) {
  if (!text) text = "";
  if (!pattern || !*pattern || strcmp(pattern, "*") == 0 || strcmp(pattern, "?") == 0) return 1;
  bool cs = caseSensitive != 0;
  // Backtracking to the last star only: a star never needs to give back what
  // a later star can take, so the match takes time proportional to text
  // times pattern, however many stars a user types.
  const char *star = nullptr, *starText = nullptr;
  while (*text) {
    if (*pattern == '*') {
      while (*pattern == '*') ++pattern;
      if (!*pattern) return 1;
      star = pattern;
      starText = text;
    } else if (*pattern && sameChar(*text, *pattern, cs)) {
      ++pattern;
      ++text;
    } else if (star) {
      // The last star takes one more character and the rest of the pattern starts over. For "aab"
      // against "*ab", the first try fails at the second "a"; the retry from there matches "ab".
      pattern = star;
      text = ++starText;
    } else {
      return 0;
    }
  }
  while (*pattern == '*') ++pattern;
  // The text is used up, so whatever remains of the pattern after its stars is unmatched: "ab"
  // against "abc" gives 0.
  return *pattern ? 0 : 1;
}

extern "C" const char *BAfindKeyValue(const char *key, const char **pairs) {
  if (!key || !pairs) return nullptr;
  // Steps over whole pairs, so a value is never mistaken for a key; the terminating null must
  // stand in a key's place.
  for (const char **p = pairs; p[0]; p += 2)
    if (strcmp(p[0], key) == 0) return p[1];
  return nullptr;
}

extern "C" char *BAlatin1ToUtf8(const char *text) {
  if (!text) return nullptr;
  size_t n = 0;
  // 0xE9 takes two bytes: 0xC0 | 3 = 0xC3, then 0x80 | 0x29 = 0xA9.
  for (const unsigned char *p = (const unsigned char *)text; *p; ++p) n += (*p >= 0x80) ? 2 : 1;
  char *out = static_cast<char *>(malloc(n + 1));
  if (!out) return nullptr;
  unsigned char *o = (unsigned char *)out;
  for (const unsigned char *p = (const unsigned char *)text; *p; ++p) {
    if (*p >= 0x80) {
      *o++ = (unsigned char)(0xC0 | (*p >> 6));
      *o++ = (unsigned char)(0x80 | (*p & 0x3F));
    } else {
      *o++ = *p;
    }
  }
  *o = '\0';
  return out;
}

extern "C" char *BAutf8ToLatin1Checked(const char *text, int32_t *invalid) {
  if (invalid) *invalid = 0;
  if (!text) return nullptr;
  // One output byte per input byte at most: every "?" stands for at least
  // one byte read.
  char *out = static_cast<char *>(malloc(strlen(text) + 1));
  if (!out) return nullptr;
  const unsigned char *p = (const unsigned char *)text;
  char *o = out;
  int32_t bad = 0;
  while (*p) {
    unsigned char lead = *p++;
    if (lead < 0x80) {
      *o++ = (char)lead;
      continue;
    }
    // The lead byte fixes the length and the range of the second byte, so
    // that overlong forms, surrogates and values past U+10FFFF never start.
    int more;
    uint32_t cp;
    unsigned char low = 0x80, high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
      more = 1, cp = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      more = 2, cp = lead & 0x0F;
      // The narrowed range holds for the second byte only. E0 80 stops at once, and 80 is then
      // read as a stray byte, giving two "?".
      if (lead == 0xE0) low = 0xA0;
      if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      more = 3, cp = lead & 0x07;
      if (lead == 0xF0) low = 0x90;
      if (lead == 0xF4) high = 0x8F;
    } else {
      *o++ = '?';  // stray continuation, C0, C1, F5..FF
      ++bad;
      continue;
    }
    for (; more > 0; --more) {
      // The terminator is below every lower bound, so a sequence cut short by the end of the text
      // never reads past it. In C3 41, the 41 is left for the next round and comes out as "A"
      // after the "?".
      if (*p < low || *p > high) break;  // the end, or read again as a lead byte
      cp = (cp << 6) | (*p++ & 0x3F);
      low = 0x80, high = 0xBF;
    }
    // A well-formed character above 255, such as E2 82 AC, also becomes "?" but is not counted as
    // invalid.
    if (more > 0) ++bad;
    *o++ = more == 0 && cp <= 0xFF ? (char)cp : '?';
  }
  *o = '\0';
  if (invalid) *invalid = bad;
  return out;
}

extern "C" char *BAutf8ToLatin1(const char *text) { return BAutf8ToLatin1Checked(text, nullptr); }
