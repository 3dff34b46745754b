#include "dicom/DCODlut.h"

#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <cmath>
#include <new>

#include "dicom/DCODaccess.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODtags.h"

namespace {

char* dupText(const char* t) {
  if (!t) return nullptr;
  size_t n = strlen(t) + 1;
  char* c = static_cast<char*>(malloc(n));
  if (c) memcpy(c, t, n);
  return c;
}

// The LUT Data holds raw bytes (OW, or implicit syntax) rather than numbers.
bool holdsBytes(DCelement* data) {
  const int32_t vr = DCODgetVR(data);
  if (vr == DCOD_VR_OW || vr == DCOD_VR_OB || vr == DCOD_VR_OWOB) return true;
  DCvalue* v = DCODnextValue(data, nullptr);
  return v && v->type != DCOD_VT_INT && v->type != DCOD_VT_DOUBLE;
}

// Whether the values a LUT maps are signed: modality LUTs map stored pixel
// values (signed when Pixel Representation is 1); VOI LUTs map the modality
// output, signed when the rescale can give values below 0, unsigned after a
// modality LUT, else as the stored values. 0 unsigned, 1 signed, -1 not known
// (no Pixel Representation, as in a presentation state, or another LUT).
int32_t inputSign(DCelement* item) {
  DCdata* root = DCODgetRoot(item);
  DCelement* representation = root ? DCODfindElement(root, nullptr, DCM_PixelRepresentation, 0) : nullptr;
  if (!DCODhasValues(representation)) return -1;
  const bool signedPixels = DCODgetElementLong(representation, 0) == 1;
  const DCnode* owner = item->hdr.owner;
  if (!owner || owner->kind == DCOD_KIND_DATA) return -1;
  const uint32_t sequence = reinterpret_cast<const DCelement*>(owner)->tag;
  if (sequence == DCM_ModalityLUTSequence) return signedPixels ? 1 : 0;
  if (sequence != DCM_VOILUTSequence) return -1;
  DCelement* intercept = DCODfindElement(root, nullptr, DCM_RescaleIntercept, 1);
  DCelement* slope = DCODfindElement(root, nullptr, DCM_RescaleSlope, 1);
  if (DCODhasValues(intercept) || DCODhasValues(slope)) {
    int32_t bits = DCODgetTopLong(root, DCM_BitsStored);
    if (bits <= 0 || bits > 32) bits = 16;
    const double low = signedPixels ? -std::ldexp(1.0, bits - 1) : 0.0;
    const double high = signedPixels ? std::ldexp(1.0, bits - 1) - 1.0 : std::ldexp(1.0, bits) - 1.0;
    const double m = DCODgetElementDoubleAt(slope, 0, 1.0), b = DCODgetElementDoubleAt(intercept, 0, 0.0);
    return std::min(m * low, m * high) + b < 0.0 ? 1 : 0;
  }
  if (DCODfindElement(root, nullptr, DCM_ModalityLUTSequence, 0)) return 0;
  return signedPixels ? 1 : 0;
}

// The descriptor's second value takes the sign of the values the LUT maps,
// not of the VR it happens to be written with (writers often use US for
// all three values); where that sign is not known it stays as written.
int32_t firstMappedValue(DCelement* item, DCelement* descriptor) {
  const int32_t written = DCODgetElementLongAt(descriptor, 1);
  const int32_t sign = inputSign(item);
  if (sign < 0) return written;
  const uint16_t word = uint16_t(written);
  return sign ? int32_t(int16_t(word)) : int32_t(word);
}

}  // namespace

DCODlut::~DCODlut() {
  free(entries);
  free(explanation);
  free(type);
  // Iteratively, so a long chain does not recurse.
  DCODlut* n = next;
  next = nullptr;
  while (n) {
    DCODlut* after = n->next;
    n->next = nullptr;
    delete n;
    n = after;
  }
}

int32_t DCODreadLutItem(DCelement* item, DCODlut** out) {
  if (!out) return DCOD_BADARG;
  *out = nullptr;
  if (!item) return DCOD_OK;
  DCelement* desc = DCODfindElement(item, nullptr, DCM_LUTDescriptor, 0);
  if (!desc) return DCOD_OK;
  int32_t count = DCODgetElementLongAt(desc, 0);
  // A descriptor read as SS may give 65536 entries as a negative count only
  // when its value is 0, which the rule below maps; negatives mean no LUT.
  if (count == 0) count = 65536;
  if (count < 0) return DCOD_OK;
  const int32_t first = firstMappedValue(item, desc);
  const int32_t bits = DCODgetElementLongAt(desc, 2);
  if (bits == 0) return DCOD_OK;
  const char* explanation = DCODgetText(item, DCM_LUTExplanation);
  const char* type = DCODgetText(item, DCM_ModalityLUTType);

  DCelement* data = DCODfindElement(item, nullptr, DCM_LUTData, 0);
  if (!data) return DCOD_OK;
  const bool bytes = holdsBytes(data);
  DCvalue* firstValue = DCODnextValue(data, nullptr);
  if (bytes) {
    if (!firstValue || !firstValue->data || uint64_t(firstValue->hdr.length) < uint64_t(count) * 2u)
      return DCOD_OK;
  } else if (DCODcountValues(data) < count) {
    return DCOD_OK;
  }

  DCODlut* lut = new (std::nothrow) DCODlut;
  if (!lut) return DCOD_NOMEM;
  lut->entryCount = count;
  lut->firstValue = first;
  lut->bitsPerEntry = bits;
  lut->explanation = dupText(explanation);
  lut->type = dupText(type);
  lut->entries = static_cast<uint16_t*>(malloc(size_t(count) * sizeof(uint16_t)));
  if (!lut->entries || (explanation && !lut->explanation) || (type && !lut->type)) {
    delete lut;
    return DCOD_NOMEM;
  }
  if (bytes) {
    memcpy(lut->entries, firstValue->data, size_t(count) * 2u);
  } else {
    // Walk the values once: index access would be quadratic on 65536 entries.
    DCvalue* v = firstValue;
    for (int32_t i = 0; i < count && v; ++i, v = DCODnextValue(data, v))
      lut->entries[i] = uint16_t(DCODgetValueLong(v));
  }
  *out = lut;
  return DCOD_OK;
}

int32_t DCODreadLutSequence(DCelement* sequence, DCODlut** out) {
  if (!out) return DCOD_BADARG;
  *out = nullptr;
  if (!sequence) return DCOD_OK;
  DCODlut** tail = out;
  for (DCelement* item = DCODfirstChild(sequence); item; item = DCODnextSibling(item)) {
    if (item->tag != DCM_Item) continue;
    DCODlut* lut = nullptr;
    const int32_t st = DCODreadLutItem(item, &lut);
    if (st != DCOD_OK) return st;
    if (!lut) continue;
    *tail = lut;
    tail = &lut->next;
  }
  return DCOD_OK;
}

DCODlut* DCODcloneLut(const DCODlut* lut) {
  if (!lut) return nullptr;
  DCODlut* c = new (std::nothrow) DCODlut;
  if (!c) return nullptr;
  c->entryCount = lut->entryCount;
  c->firstValue = lut->firstValue;
  c->bitsPerEntry = lut->bitsPerEntry;
  c->explanation = dupText(lut->explanation);
  c->type = dupText(lut->type);
  if (lut->entries && lut->entryCount > 0) {
    c->entries = static_cast<uint16_t*>(malloc(size_t(lut->entryCount) * sizeof(uint16_t)));
    if (c->entries) memcpy(c->entries, lut->entries, size_t(lut->entryCount) * sizeof(uint16_t));
  }
  if ((lut->explanation && !c->explanation) || (lut->type && !c->type) ||
      (lut->entries && lut->entryCount > 0 && !c->entries)) {
    delete c;
    return nullptr;
  }
  return c;
}
