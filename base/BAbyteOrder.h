// Byte orders of stored multi-byte values, each written as the order in which
// the bytes of the number 1234 are stored.
#pragma once

#include <stdint.h>

enum : int32_t {
  BA_BYTE_ORDER_LITTLE = 1234,  // least significant byte first (the machine's)
  BA_BYTE_ORDER_BIG = 4321,     // most significant byte first
  BA_BYTE_ORDER_NONE = 1221,    // single bytes: nothing to order
};

#ifdef __cplusplus
// Numbers in byte buffers: least significant byte first, or most significant
// first when bigEndian.
inline uint16_t BAload16(const uint8_t *p, bool bigEndian) {
  return bigEndian ? uint16_t((p[0] << 8) | p[1]) : uint16_t(p[0] | (p[1] << 8));
}
inline uint32_t BAload32(const uint8_t *p, bool bigEndian) {
  return bigEndian ? (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3]
                   : uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) |
                         (uint32_t(p[3]) << 24);
}
inline void BAstore16(uint8_t *p, uint16_t v, bool bigEndian) {
  p[bigEndian ? 0 : 1] = uint8_t(v >> 8);
  p[bigEndian ? 1 : 0] = uint8_t(v);
}
inline void BAstore32(uint8_t *p, uint32_t v, bool bigEndian) {
  BAstore16(p + (bigEndian ? 0 : 2), uint16_t(v >> 16), bigEndian);
  BAstore16(p + (bigEndian ? 2 : 0), uint16_t(v), bigEndian);
}
#endif
