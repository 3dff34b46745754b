/*
 * Divides the magnitudes as unsigned numbers and puts the sign back last.
 */
#include "platform/win/kernel/muldiv.h"

#include <cstdint>

INT MulDiv(INT number, INT numerator, INT denominator) {
  if (denominator == 0) return -1;
  int64_t p = static_cast<int64_t>(number) * numerator;
  int64_t d = denominator;
  bool negative = (p < 0) != (d < 0);
  uint64_t ap = p < 0 ? static_cast<uint64_t>(-(p + 1)) + 1 : static_cast<uint64_t>(p);
  uint64_t ad = d < 0 ? static_cast<uint64_t>(-d) : static_cast<uint64_t>(d);
  // Adding half the divisor rounds: 7 * 1 / 2 gives (7 + 1) / 2 = 4, and -7 gives -4.
  uint64_t q = (ap + ad / 2) / ad;
  if (q > (negative ? uint64_t(1) << 31 : uint64_t(INT32_MAX))) return -1;
  return negative ? static_cast<INT>(-static_cast<int64_t>(q)) : static_cast<INT>(q);
}
