// Modality, VOI and presentation LUTs read from the items of a sequence.
#pragma once

#include <stdint.h>

#include "dicom/DCODtree.h"

class DCODlut {
 public:
  DCODlut() = default;
  DCODlut(const DCODlut&) = delete;
  DCODlut& operator=(const DCODlut&) = delete;
  // Frees the entries, the texts and the rest of the chain.
  virtual ~DCODlut();

  DCODlut* next = nullptr;
  int32_t entryCount = 0;
  // The input value mapped to entry 0, in the sign of the values the LUT maps
  // (a modality LUT: the stored pixels; a VOI LUT: the modality output): on a
  // signed image a descriptor value of 64512 is -1024, whether it was written
  // as US or SS. Without Pixel Representation in the dataset (a presentation
  // state) it is kept as written. Callers use it as it is.
  int32_t firstValue = 0;
  int32_t bitsPerEntry = 0;
  char* explanation = nullptr;
  char* type = nullptr;
  uint16_t* entries = nullptr;
};

// Reads every item of the sequence element into a chain (*out; null when
// none). Returns 1, or the first other status (the chain keeps what was read).
int32_t DCODreadLutSequence(DCelement* sequence, DCODlut** out);
// Reads one item: *out is the LUT or null. Returns 1, or 8 out of memory.
int32_t DCODreadLutItem(DCelement* item, DCODlut** out);
// A copy of one LUT (not of the chain behind it); null out of memory.
DCODlut* DCODcloneLut(const DCODlut* lut);
