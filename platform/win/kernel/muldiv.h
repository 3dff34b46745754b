// MulDiv: number * numerator / denominator in 64-bit arithmetic, rounded to
// the nearest integer (halves away from zero). -1 when the denominator is 0
// or the result does not fit in 32 bits.
#pragma once

#include "platform/win/types.h"

INT MulDiv(INT number, INT numerator, INT denominator);
