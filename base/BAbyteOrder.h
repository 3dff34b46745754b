// Byte orders of stored multi-byte values, each written as the order in which
// the bytes of the number 1234 are stored.
#pragma once

#include <stdint.h>

enum : int32_t {
  BA_BYTE_ORDER_LITTLE = 1234,  // least significant byte first (the machine's)
  BA_BYTE_ORDER_BIG = 4321,     // most significant byte first
  BA_BYTE_ORDER_NONE = 1221,    // single bytes: nothing to order
};
