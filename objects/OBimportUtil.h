// Value rules shared by the import files (internal to the objects module).
#pragma once

#include <cstdint>

#include "dicom/DCODtree.h"

namespace obimport {

inline DCelement *top(void *node, uint32_t tag) { return DCODfindElement(node, nullptr, tag, 0); }
inline DCelement *anywhere(void *node, uint32_t tag) { return DCODfindElement(node, nullptr, tag, 1); }

// The first value's text of a present element ("" for an element without
// value), or null when the element is absent.
const char *text(DCelement *e);
// A TM text ("hhmmss", "hhmm", "hh:mm:ss") as "hh:mm:ss": true when valid.
bool timeFromDICOM(const char *tm, char out[10]);
// A DA text as a record date: true when valid.
bool dateFromDICOM(const char *da, char out[20]);
// The n-th value (0-based) as an integer or double, def when absent.
int32_t intAt(DCelement *e, int32_t n, int32_t def);
double realAt(DCelement *e, int32_t n, double def);

}  // namespace obimport
