// Base64 with the standard alphabet and "=" padding. Results are heap memory
// that the caller frees with free().
#pragma once

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

// Zero-terminated text of 4 * ceil(length / 3) characters, its length stored
// in *outLength; null when memory runs out.
char *BAbase64Encode(const unsigned char *data, size_t length, size_t *outLength);
// Decoded bytes (buffer of length * 3 / 4 bytes), their number stored in
// *outLength; null when length is not a multiple of 4 or memory runs out.
// Characters outside the alphabet count as zero bits.
unsigned char *BAbase64Decode(const char *text, size_t length, size_t *outLength);

#ifdef __cplusplus
}
#endif
