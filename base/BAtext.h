// Line-oriented text helpers, a wildcard matcher, an attribute-list look-up
// and Latin-1/UTF-8 conversion. Returned texts and arrays are heap memory
// that the caller frees with free().
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Copy without any carriage return; null for a null text or no memory.
char *BAstripCR(const char *text);
// Copy with a carriage return before every line feed ("\r\n" becomes CR CR LF).
char *BAexpandLF(const char *text);
// The non-empty lines between "\r\n" separators, as an array of copies; a
// lone line feed does not split. An empty text gives null and count 0.
char **BAsplitLines(const char *text, int32_t *count);
// The lines joined with "\r\n"; count 0 gives "".
char *BAjoinLines(const char *const *lines, int32_t count);
// '*' and '?' wildcards; 1 on a match, 0 otherwise. An empty or null
// pattern, "*" and "?" match any text.
int32_t BAwildcardMatch(const char *text, const char *pattern, int32_t caseSensitive);
// Value of the first pair whose key is `key` in a null-terminated list
// key, value, key, value ... (an XML attribute list); null when absent.
const char *BAfindKeyValue(const char *key, const char **pairs);

// Each byte from 0x80 up becomes its two-byte UTF-8 sequence.
char *BAlatin1ToUtf8(const char *text);
// Code points up to 255 become that byte, larger ones "?". A malformed
// sequence (cut short, stray continuation, overlong, surrogate, beyond
// U+10FFFF) becomes one "?" per maximal bad part and never ends the text;
// `invalid` (may be null) receives how many there were.
char *BAutf8ToLatin1Checked(const char *text, int32_t *invalid);
// The same without the count.
char *BAutf8ToLatin1(const char *text);

#ifdef __cplusplus
}
#endif
