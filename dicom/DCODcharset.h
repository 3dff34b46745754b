// Multibyte-aware scanning of DICOM texts, ISO 2022 JIS <-> Shift_JIS
// conversion and the Specific Character Set (0008,0005).
//
// Texts are in the process's ANSI code page (GetACP of the platform layer);
// code page 932 selects the Japanese handling. Inside a text an ISO 2022
// escape (ESC and the two bytes after it) switches sets: ESC $ B starts
// two-byte JIS X 0208 characters, any other escape single-byte characters.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct DCdata;

#ifdef __cplusplus
extern "C" {
#endif

// Flags of DCODtextCharsetFlags. DCOD_CHARSET_UTF8: the text holds
// characters beyond ASCII in the UTF-8 code page, which only "ISO_IR 192"
// names.
enum { DCOD_CHARSET_JISX0201 = 1, DCOD_CHARSET_JISX0208 = 2, DCOD_CHARSET_UTF8 = 4 };

// First position, at a single-byte character, holding ch; the terminating
// NUL when there is none (also for a null text: returns null).
char *DCODfindCharMB(const char *text, int ch);

// Ends the component at *cursor at the next single-byte backslash (or the
// end), writing a NUL there, gives a malloc'ed copy of it in *outCopy and
// moves *cursor past the backslash; *cursor becomes null when the component
// ended at the terminator. 1; 8 when the copy fails; 10 for a null cursor.
int32_t DCODnextComponentMB(char **cursor, char **outCopy);
// The same, byte by byte.
int32_t DCODnextComponent(char **cursor, char **outCopy);

// ISO 2022 text to the local code page. The output is never longer than the
// input. 0; -1 for a missing argument or when the output did not fit in
// outSize bytes (it then holds what fitted, whole characters, terminated).
int32_t DCODjisToLocal(const char *jis, char *out, size_t outSize, uint32_t codePage);
// Local text to ISO 2022 (code page 932: two-byte characters as JIS X 0208
// under ESC $ B, back with ESC ( J). Needs up to 3 * input + 4 bytes.
// Results as DCODjisToLocal.
int32_t DCODlocalToJis(const char *local, char *out, size_t outSize, uint32_t codePage);
// Output size that always suffices for DCODlocalToJis of text.
size_t DCODlocalToJisSize(const char *text);

// Character sets a text needs: DCOD_CHARSET_JISX0201 and/or _JISX0208, or
// DCOD_CHARSET_UTF8 under the UTF-8 code page.
int32_t DCODtextCharsetFlags(const char *text);
// The flags of every text a node holds, its items' included (the values of
// the VRs whose texts may leave the default repertoire).
int32_t DCODdataCharsetFlags(void *node);
// Writes (0008,0005) into the root for the flags (nothing for 0): the UTF-8
// flag gives "ISO_IR 192" alone (that set allows no code extensions). 1; 8
// when an element or value cannot be created; 10 without a root.
int32_t DCODsetCharacterSet(struct DCdata *root, int32_t flags);

// Length of the longest prefix of text, at most maxBytes long, that ends at a
// character boundary (escapes and two-byte characters kept whole).
size_t DCODfitMB(const char *text, size_t maxBytes);

// A text read under the Specific Character Set characterSet (its values
// joined by "\"; null or empty for the default repertoire) in the process's
// code page. Each ISO 2022 escape sequence switches to the set it designates
// when (0008,0005) names that set, and a delimiter returns to the first set
// ("^" in a person name, whose "=" groups are decoded one by one and whose
// empty last groups are dropped; CR, LF, TAB and FF in other texts). Bytes
// that do not decode become a replacement character. The iconv names come
// from the code-page mapping ("codepages.xml"), else from a built-in table
// of the defined terms; an unknown term reads as the default repertoire.
// A malloc'ed text; null when iconv is not there or memory runs out.
char *DCODdecodeText(const char *characterSet, const char *text, int32_t personName);
// The values of the (0008,0005) among the node's children, joined by "\"
// (malloc'ed); null when there is none.
char *DCODgetCharacterSet(void *node);
// The (0008,0005) in effect where a node of a dataset stands: that of the
// nearest enclosing sequence item that has one, else the dataset's; null
// when none has one.
char *DCODgetCharacterSetOf(void *node);

#ifdef __cplusplus
}
#endif
