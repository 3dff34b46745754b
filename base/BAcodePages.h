// Code-page mapping: DICOM Specific Character Set terms to ISO character set
// and ANSI code page names (from "codepages.xml"), and text conversion
// through the iconv library loaded at run time. Without the library the
// look-ups still work and conversions fail. "codepages.xml" is read only
// when it is a regular file.
//
// Status: as each function says; no exception leaves these functions, and
// an allocation failure reads as the failure each one names (no mapping,
// or a table that ends where memory ran out).
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BAcodePages BAcodePages;

// Takes one reference on the shared mapping, creating it on first use
// (loads iconv, reads the table). Null when it cannot be created.
BAcodePages *BAcodePagesAcquire(void);
// Gives one reference back; the last one destroys the mapping and unloads
// the library. Nothing happens without a mapping.
void BAcodePagesRelease(void);
// 1 with the ISO and ANSI names of the term (texts owned by the mapping,
// valid while the caller holds its reference; either output may be null);
// 0 when the term is unknown or there is no mapping.
int32_t BAcodePagesLookup(const char *dicomTerm, const char **isoName, const char **ansiName);
// One iconv call from fromCode to toCode over the given pointers and counts
// (advanced as iconv does); iconv's result, or (size_t)-1 when there is no
// mapping, no library or no such conversion.
size_t BAcodePagesConvert(const char *toCode, const char *fromCode, char **input, size_t *inputLeft,
                          char **output, size_t *outputLeft);

#ifdef __cplusplus
}
#endif
