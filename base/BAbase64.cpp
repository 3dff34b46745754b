/*
 * Converts between bytes and Base64 text, packing three bytes or four characters at a time into a
 * 24-bit group. The decoding table is built from the encoder's alphabet at compile time, so the
 * two directions cannot drift apart. Both functions set the output length to 0 first and to the
 * real length only on success.
 */
#include "base/BAbase64.h"

#include <cstdint>
#include <cstdlib>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

struct DecodeTable {
  uint8_t v[256] = {};
  constexpr DecodeTable() {
    for (int i = 0; i < 64; ++i) v[(unsigned char)kAlphabet[i]] = (uint8_t)i;
  }
};

constexpr DecodeTable kDecode;

}  // namespace

extern "C" char *BAbase64Encode(const unsigned char *data, size_t length, size_t *outLength) {
  if (outLength) *outLength = 0;
  if (!data && length) return nullptr;
  size_t groups = length / 3 + (length % 3 ? 1 : 0);
  // Keeps groups * 4 + 1 from wrapping around to a small allocation.
  if (groups > (SIZE_MAX - 1) / 4) return nullptr;
  char *out = static_cast<char *>(malloc(groups * 4 + 1));
  if (!out) return nullptr;
  char *o = out;
  for (size_t i = 0; i < length; i += 3) {
    size_t left = length - i;
    // The first byte takes the top 8 of 24 bits, and absent bytes stay 0. "Ma" gives 0x4D6100,
    // whose 6-bit parts 19, 22 and 4 are written as "TWE", followed by one "=".
    uint32_t bits = (uint32_t)data[i] << 16;
    if (left > 1) bits |= (uint32_t)data[i + 1] << 8;
    if (left > 2) bits |= data[i + 2];
    *o++ = kAlphabet[(bits >> 18) & 63];
    *o++ = kAlphabet[(bits >> 12) & 63];
    *o++ = left > 1 ? kAlphabet[(bits >> 6) & 63] : '=';
    *o++ = left > 2 ? kAlphabet[bits & 63] : '=';
  }
  *o = '\0';
  if (outLength) *outLength = groups * 4;
  return out;
}

extern "C" unsigned char *BAbase64Decode(const char *text, size_t length, size_t *outLength) {
  if (outLength) *outLength = 0;
  if (length % 4 != 0 || (!text && length)) return nullptr;
  // At least one byte, so that an empty input is not mistaken for no memory.
  unsigned char *out = static_cast<unsigned char *>(malloc(length / 4 * 3 + 1));
  if (!out) return nullptr;
  size_t n = 0;
  for (size_t i = 0; i < length; i += 4) {
    const unsigned char *g = (const unsigned char *)text + i;
    uint32_t bits = (uint32_t)kDecode.v[g[0]] << 18 | (uint32_t)kDecode.v[g[1]] << 12;
    out[n++] = (unsigned char)(bits >> 16);
    // Padding ends the whole decoding, not just this group: "TWE=" gives two bytes, and text after
    // it is ignored.
    if (g[2] == '=') break;
    bits |= (uint32_t)kDecode.v[g[2]] << 6;
    out[n++] = (unsigned char)(bits >> 8);
    if (g[3] == '=') break;
    bits |= kDecode.v[g[3]];
    out[n++] = (unsigned char)bits;
  }
  if (outLength) *outLength = n;
  return out;
}
