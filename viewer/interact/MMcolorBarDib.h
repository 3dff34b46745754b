// The colour bar's bitmap: an 8-bit DIB section painted one value per column
// (orientation 0) or one value per row (any other orientation).
#pragma once

#include <stdint.h>

#include "ui/QyUIdibSection.h"

class CMMcolorBarDib : public CQyUIdibSection {
 public:
  CMMcolorBarDib() = default;
  ~CMMcolorBarDib() override = default;

  void SetOrientation(int orientation) { m_orientation = orientation; }
  int GetOrientation() const { return m_orientation; }

  // For each j below count, the colour index lut[values[j]] (a value past
  // the table's end takes its last entry; without table the value's low
  // byte) fills column j (orientation 0) or row j (memory order: the
  // bottom line first in a bottom-up section). Writes no more columns or rows than the section has;
  // the number written, 0 for an empty or non-8-bit section or no values.
  int Fill(const uint8_t *lut, int lutLength, const uint16_t *values, int count);

 private:
  int m_orientation = 0;
};
