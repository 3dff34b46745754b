#include "dicom/DCODreader.h"

#include <ctype.h>

#include <algorithm>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "base/BAstream.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODcharset.h"
#include "dicom/DCODframes.h"
#include "dicom/DCODtags.h"

namespace {

// Per-read state that is not part of the root: how far the current
// container may reach and how deep we are.
struct Ctx {
  DCdata* root;
  BAstream* s;
  int64_t size;   // stream size
  int32_t depth;  // sequences and items entered
  // The first element after the File Meta is still to be checked against
  // the syntax the meta names (see checkBodyEncoding).
  bool checkBody = false;
};

int32_t parseContainer(Ctx& c, void* container, int64_t limit);

const char* const kImplicitLittle = "1.2.840.10008.1.2";
const char* const kExplicitLittle = "1.2.840.10008.1.2.1";
const char* const kExplicitBig = "1.2.840.10008.1.2.2";

bool swapFor(const DCdata* root, uint16_t groupAsRead) { return root->byteOrder == BA_BYTE_ORDER_BIG && groupAsRead != 2; }

bool isVrName(const unsigned char *h) {
  const char name[3] = {char(h[0]), char(h[1]), 0};
  const int32_t code = DCODvrCode(name);
  return code >= 0 && code != DCOD_VR_OWOB && code != DCOD_VR_USSS && code != DCOD_VR_FLAG;
}

// Writers that name implicit VR in the File Meta and write explicit VR (or
// the other way round) exist; other readers go by the first element of the
// dataset. So does this one, for the two native little endian syntaxes:
// explicit when two capitals (a VR name, known or not) follow the first
// tag. The stream is back where it was.
int32_t checkBodyEncoding(Ctx &c) {
  c.checkBody = false;
  DCelement *ts = DCODfindElement(c.root, nullptr, DCM_TransferSyntaxUID, 0);
  const char *uid = ts ? DCODgetElementText(ts) : nullptr;
  if (!uid || (strcmp(uid, kImplicitLittle) != 0 && strcmp(uid, kExplicitLittle) != 0))
    return DCOD_OK;
  unsigned char h[2];
  const bool read = BAreadExact(c.s, h, 2);
  if (c.s->seek(c.s, read ? -2 : 0, 1) != 0) return DCOD_READERR;
  if (read) c.root->explicitVR = isupper(h[0]) && isupper(h[1]) ? 1 : 0;
  return DCOD_OK;
}

// Elements whose length is never judged implausible.
bool exemptFromPlausibility(uint32_t tag) {
  return ((tag >> 16) & 1u) || tag == DCM_SOPInstanceUID || tag == DCM_PatientID || tag == DCM_StudyInstanceUID ||
         tag == DCM_SeriesInstanceUID;
}

// Reads the value bytes (plus a NUL); null with *status set on failure.
char* readBlock(Ctx& c, uint32_t length, int32_t* status) {
  char* buf = static_cast<char*>(malloc(size_t(length) + 1));
  if (!buf) {
    *status = DCOD_NOMEM;
    return nullptr;
  }
  if (!BAreadExact(c.s, buf, length)) {
    free(buf);
    *status = DCOD_READERR;
    return nullptr;
  }
  buf[length] = 0;
  return buf;
}

// The bytes of a value read only to be split into values: a short one (most
// texts and numbers) in place, without an allocation per element.
class ValueBytes {
 public:
  ValueBytes() = default;
  ValueBytes(const ValueBytes &) = delete;
  ValueBytes &operator=(const ValueBytes &) = delete;
  ~ValueBytes() { free(heap_); }

  // Reads length bytes plus a NUL, as readBlock; false with *status set.
  bool Read(Ctx &c, uint32_t length, int32_t *status) {
    if (length >= sizeof small_) {
      heap_ = readBlock(c, length, status);
      data_ = heap_;
      return heap_ != nullptr;
    }
    data_ = small_;
    if (!BAreadExact(c.s, data_, length)) {
      *status = DCOD_READERR;
      return false;
    }
    data_[length] = 0;
    return true;
  }
  char *Data() const { return data_; }

 private:
  static constexpr size_t kInPlace = 256;
  char small_[kInPlace];
  char *heap_ = nullptr;
  char *data_ = nullptr;
};

DCvalue* newValue(DCelement* e, int64_t offset, int32_t* status) {
  DCvalue* v = DCODaddValue(e);
  if (!v) {
    *status = DCOD_NOMEM;
    return nullptr;
  }
  v->hdr.fileOffset = offset;
  return v;
}

int32_t readText(Ctx& c, DCelement* e, uint32_t length, int64_t pos, int32_t type) {
  int32_t status = DCOD_OK;
  ValueBytes bytes;
  if (!bytes.Read(c, length, &status)) return status;
  char *buf = bytes.Data();
  const int32_t vr = e->vr;
  const bool whole = vr == DCOD_VR_LT || vr == DCOD_VR_ST || vr == DCOD_VR_UT || vr == DCOD_VR_UR;
  const bool multibyte = vr == DCOD_VR_LO || vr == DCOD_VR_PN || vr == DCOD_VR_SH;
  char* cursor = buf;
  // Where a NUL ends the text before its value does: the value it cuts keeps
  // its bytes whole behind the NUL, so that a reader can tell the cut.
  const char* end = buf + length;
  while (end > buf && (end[-1] == '\0' || end[-1] == ' ')) --end;
  const char* nul = static_cast<const char*>(memchr(buf, 0, size_t(end - buf)));
  while (cursor && status == DCOD_OK) {
    const int64_t offset = pos + (cursor - buf);
    const char* start = cursor;
    char* piece = nullptr;
    if (whole) {
      piece = strdup(cursor);
      cursor = nullptr;
      if (!piece) status = DCOD_NOMEM;
    } else {
      int32_t r = multibyte ? DCODnextComponentMB(&cursor, &piece) : DCODnextComponent(&cursor, &piece);
      if (r != DCOD_OK) status = r == DCOD_NOMEM ? DCOD_NOMEM : DCOD_READERR;
    }
    if (status != DCOD_OK) break;
    if (vr != DCOD_VR_UT) DCODtrimRight(piece);
    size_t kept = strlen(piece);
    if (nul && !cursor && start <= nul) {
      // The text ends at the NUL: the rest of the value follows it.
      const size_t whole = size_t(end - start);
      char* all = static_cast<char*>(malloc(whole + 1));
      if (!all) {
        free(piece);
        status = DCOD_NOMEM;
        break;
      }
      memcpy(all, start, whole);
      all[whole] = 0;
      free(piece);
      piece = all;
      kept = whole;
    }
    DCvalue* v = newValue(e, offset, &status);
    if (v) {
      v->type = type;
      v->valid = 1;
      v->data = piece;
      v->hdr.length = uint32_t(kept);
    } else {
      free(piece);
    }
  }
  return status;
}

// Fixed-size binary values: one value per size bytes.
int32_t readNumbers(Ctx& c, DCelement* e, uint32_t length, int64_t pos, bool sw) {
  int32_t status = DCOD_OK;
  ValueBytes bytes;
  if (!bytes.Read(c, length, &status)) return status;
  const unsigned char *p = reinterpret_cast<unsigned char *>(bytes.Data());
  const int32_t vr = e->vr;
  const uint32_t size = vr == DCOD_VR_FD || vr == DCOD_VR_SV || vr == DCOD_VR_UV ? 8
                        : vr == DCOD_VR_SS || vr == DCOD_VR_US                   ? 2
                                                                                 : 4;
  for (uint32_t i = 0; i + size <= length && status == DCOD_OK; i += size) {
    DCvalue* v = newValue(e, pos + i, &status);
    if (!v) break;
    v->valid = 1;
    const unsigned char* q = p + i;
    switch (vr) {
      case DCOD_VR_AT:
        v->type = DCOD_VT_INT;
        v->integer = int32_t((uint32_t(BAload16(q, sw)) << 16) | BAload16(q + 2, sw));
        break;
      case DCOD_VR_FD: {
        unsigned char b[8];
        memcpy(b, q, 8);
        if (sw) DCODswap64(b);
        double d;
        memcpy(&d, b, 8);
        v->type = DCOD_VT_DOUBLE;
        v->dbl = d;
        break;
      }
      case DCOD_VR_FL: {
        uint32_t u = BAload32(q, sw);
        float f;
        memcpy(&f, &u, 4);
        v->type = DCOD_VT_DOUBLE;
        v->dbl = f;
        break;
      }
      case DCOD_VR_SS:
        v->type = DCOD_VT_INT;
        v->integer = int16_t(BAload16(q, sw));
        break;
      case DCOD_VR_US:
        v->type = DCOD_VT_INT;
        v->integer = BAload16(q, sw);
        break;
      case DCOD_VR_SV:
      case DCOD_VR_UV: {
        // 64-bit integers are kept as their decimal text: no precision lost.
        unsigned char b[8];
        memcpy(b, q, 8);
        if (sw) DCODswap64(b);
        uint64_t u;
        memcpy(&u, b, 8);
        char text[32];
        if (vr == DCOD_VR_SV) snprintf(text, sizeof text, "%lld", static_cast<long long>(int64_t(u)));
        else snprintf(text, sizeof text, "%llu", static_cast<unsigned long long>(u));
        DCODsetValueText(v, text);
        v->hdr.fileOffset = pos + i;
        break;
      }
      default:  // SL, UL
        v->type = DCOD_VT_INT;
        v->integer = int32_t(BAload32(q, sw));
        break;
    }
  }
  return status;
}

int32_t readBinary(Ctx& c, DCelement* e, uint32_t length, int64_t pos, bool sw, int32_t type) {
  int32_t status = DCOD_OK;
  char* buf = readBlock(c, length, &status);
  if (!buf) return status;
  if (sw) {
    if (e->vr == DCOD_VR_OW) DCODswapPairs(buf, length);
    else if (e->vr == DCOD_VR_OF || e->vr == DCOD_VR_OL) DCODswapWords(buf, length);
    else if (e->vr == DCOD_VR_OD || e->vr == DCOD_VR_OV)
      for (uint32_t i = 0; i + 8 <= length; i += 8) DCODswap64(buf + i);
  }
  DCvalue* v = newValue(e, pos, &status);
  if (!v) {
    free(buf);
    return status;
  }
  v->type = type;
  v->valid = 1;
  v->data = buf;
  v->hdr.length = length;
  return DCOD_OK;
}

// Appends a delimiter node as the last child when the container lacks it.
int32_t closeWith(DCelement* e, uint32_t delimiter) {
  if (e->children.count == 0) {
    e->hdr.length = 0;
    return DCOD_OK;
  }
  DCelement* last = reinterpret_cast<DCelement*>(e->children.tail);
  if (last->tag == delimiter) return DCOD_OK;
  return DCODnewElement(e, delimiter) ? DCOD_OK : DCOD_NOMEM;
}

int64_t childLimit(int64_t valueStart, uint32_t length, int64_t parentLimit) {
  if (length == DCOD_UNDEFINED_LENGTH) return parentLimit;
  int64_t end = valueStart + int64_t(length);
  return end < parentLimit ? end : parentLimit;
}

int32_t readSequence(Ctx& c, DCelement* e, uint32_t length, int64_t valueStart, int64_t limit, bool asImplicit) {
  if (length == 0) return DCOD_OK;
  if (c.depth >= DCOD_MAX_NESTING) return DCOD_INVALID;
  // An explicit-VR UN of undefined length holds implicit little endian data.
  const int32_t savedExplicit = c.root->explicitVR, savedOrder = c.root->byteOrder;
  if (asImplicit) {
    c.root->explicitVR = 0;
    c.root->byteOrder = BA_BYTE_ORDER_LITTLE;
  }
  c.depth++;
  c.root->sequenceDepth++;
  int32_t r = parseContainer(c, e, childLimit(valueStart, length, limit));
  c.root->sequenceDepth--;
  c.depth--;
  c.root->explicitVR = savedExplicit;
  c.root->byteOrder = savedOrder;
  if (r != DCOD_OK && r != DCOD_SEQEND) return r;
  return closeWith(e, DCM_SequenceDelimitationItem);
}

int32_t readItem(Ctx& c, DCelement* e, uint32_t length, int64_t valueStart, int64_t limit) {
  if (e->tag == DCM_ItemDelimitationItem) return DCOD_ITEMEND;
  if (e->tag == DCM_SequenceDelimitationItem) return DCOD_SEQEND;
  if (e->tag != DCM_Item) return DCOD_BADVR;
  if (length == 0) return DCOD_OK;
  if (c.depth >= DCOD_MAX_NESTING) return DCOD_INVALID;
  c.depth++;
  int32_t r = parseContainer(c, e, childLimit(valueStart, length, limit));
  c.depth--;
  if (r == DCOD_ITEMEND) r = DCOD_OK;
  if (r == DCOD_SEQEND && length != DCOD_UNDEFINED_LENGTH) r = DCOD_OK;
  int32_t closed = closeWith(e, DCM_ItemDelimitationItem);
  if (r != DCOD_OK) return r;
  return closed;
}

// OB/OW of undefined length that is not top-level Pixel Data (an icon's
// encapsulated pixels, for example): its fragments become items holding one
// value each, which is how the writer writes fragments back.
int32_t readFragments(Ctx& c, DCelement* e, int64_t limit) {
  for (;;) {
    unsigned char h[8];
    int64_t pos = c.s->tell(c.s);
    if (pos < 0) return DCOD_READERR;
    if (pos + 8 > limit) return DCOD_INVALID;
    if (!BAreadExact(c.s, h, 8)) return DCOD_READERR;
    const bool sw = c.root->byteOrder == BA_BYTE_ORDER_BIG;
    uint32_t tag = (uint32_t(BAload16(h, sw)) << 16) | BAload16(h + 2, sw);
    uint32_t len = BAload32(h + 4, sw);
    DCelement* item = DCODnewElement(e, tag);
    if (!item) return DCOD_NOMEM;
    item->hdr.fileOffset = pos;
    item->hdr.length = len;
    if (tag == DCM_SequenceDelimitationItem) {
      item->hdr.length = 0;
      return DCOD_OK;
    }
    if (tag != DCM_Item) return DCOD_NOFRAME;
    if (len == DCOD_UNDEFINED_LENGTH || pos + 8 + int64_t(len) > limit) return DCOD_INVALID;
    if (len > 0) {
      int32_t r = readBinary(c, item, len, pos + 8, false, DCOD_VT_TEXT);
      if (r != DCOD_OK) return r;
    }
  }
}

int32_t readValue(Ctx& c, void* container, DCelement* e, uint32_t length, int64_t valueStart, int64_t limit,
                  bool explicitUN) {
  const bool sw = swapFor(c.root, uint16_t(e->tag >> 16));
  const int32_t vr = e->vr;
  if (vr == DCOD_VR_SQ) return readSequence(c, e, length, valueStart, limit, explicitUN);
  if (vr == DCOD_VR_FLAG) return readItem(c, e, length, valueStart, limit);
  const bool topPixels = e->tag == DCM_PixelData && c.root->sequenceDepth == 0 &&
                         (vr == DCOD_VR_OB || vr == DCOD_VR_OW);
  if (topPixels) {
    (void)container;
    if (length == 0) return DCOD_OK;
    int32_t r = DCODreadFrames(c.s, e);
    if (r != DCOD_OK) return r;
    return DCOD_OK;
  }
  if (length == DCOD_UNDEFINED_LENGTH) {
    if (vr == DCOD_VR_OB || vr == DCOD_VR_OW) return readFragments(c, e, limit);
    // Cannot be held as one block: refused before anything is allocated.
    return DCOD_READERR;
  }
  if (length == 0) return DCOD_OK;
  switch (vr) {
    case DCOD_VR_AT: case DCOD_VR_FD: case DCOD_VR_FL: case DCOD_VR_SL: case DCOD_VR_UL: case DCOD_VR_SS:
    case DCOD_VR_US: case DCOD_VR_SV: case DCOD_VR_UV:
      return readNumbers(c, e, length, valueStart, sw);
    case DCOD_VR_DA:
      return readText(c, e, length, valueStart, DCOD_VT_DATE);
    case DCOD_VR_TM:
      return readText(c, e, length, valueStart, DCOD_VT_TIME);
    case DCOD_VR_OB: case DCOD_VR_OW: case DCOD_VR_OF: case DCOD_VR_OD: case DCOD_VR_OL: case DCOD_VR_OV:
      return readBinary(c, e, length, valueStart, sw, DCOD_VT_TEXT);
    case DCOD_VR_UN:
      return readBinary(c, e, length, valueStart, false, DCOD_VT_RAW);
    default:
      return readText(c, e, length, valueStart, DCOD_VT_TEXT);
  }
}

void postProcess(DCdata* root, DCelement* e) {
  if (e->hdr.owner != &root->hdr) return;
  if (e->tag == DCM_TransferSyntaxUID) {
    const char* uid = DCODgetElementText(e);
    if (uid) {
      root->byteOrder = DCODtsByteOrder(uid);
      root->explicitVR = DCODtsExplicitVR(uid);
      DCODsetSyntaxFlags(root, uid);
    }
  } else if (e->tag == DCM_BitsAllocated && DCODhasValues(e)) {
    root->bitsAllocated = DCODgetElementLong(e, root->bitsAllocated);
  } else if (e->tag == DCM_PixelRepresentation && DCODhasValues(e)) {
    root->pixelRepresentation = DCODgetElementLong(e, root->pixelRepresentation);
  }
}

// Hands an item of the hooked sequence to the item hook: *taken when the
// hook read it, else the stream is back at pos for the reader. Only items
// the reader would read whole are offered: of defined length, inside the
// sequence and the stream, not too deep.
int32_t offerItem(Ctx &c, DCnode *sequence, int64_t pos, int64_t limit, bool *taken) {
  *taken = false;
  DCdata *root = c.root;
  const auto *seq = reinterpret_cast<const DCelement *>(sequence);
  if (seq->tag != root->itemHookSequence || sequence->owner != &root->hdr ||
      c.depth >= DCOD_MAX_NESTING || pos + 8 > limit)
    return DCOD_OK;
  unsigned char h[8];
  const bool read = BAreadExact(c.s, h, sizeof h);
  uint16_t group = BAload16(h, false);
  const bool sw = swapFor(root, group);
  if (sw) group = BAload16(h, true);
  const uint32_t tag = (uint32_t(group) << 16) | BAload16(h + 2, sw);
  const uint32_t length = BAload32(h + 4, sw);
  if (!read || tag != DCM_Item || length == 0 || length == DCOD_UNDEFINED_LENGTH ||
      pos + 8 + int64_t(length) > limit)
    return c.s->seek(c.s, pos, 0) == 0 ? DCOD_OK : DCOD_READERR;
  const int32_t r = root->itemHook(root, c.s, pos, length, root->itemHookData);
  if (r == DCOD_NOTFOUND) return c.s->seek(c.s, pos, 0) == 0 ? DCOD_OK : DCOD_READERR;
  if (r != DCOD_OK) return r;
  if (c.s->tell(c.s) != pos + 8 + int64_t(length)) return DCOD_READERR;
  root->currentGroup = group;
  root->lastElement = nullptr;
  *taken = true;
  return DCOD_OK;
}

// Reads one element into the container. DCOD_OK to go on; DCOD_END,
// DCOD_ITEMEND or DCOD_SEQEND where the container ends; else a failure.
// *made is the element created (null before that), *pixels set for
// top-level Pixel Data.
int32_t parseElement(Ctx& c, void* container, int64_t start, int64_t limit, DCelement** made, bool* pixels) {
  DCdata* root = c.root;
  DCnode* cn = static_cast<DCnode*>(container);
  const bool isRoot = cn->kind == DCOD_KIND_DATA;
  const bool inSequence = !isRoot && reinterpret_cast<DCelement*>(cn)->vr == DCOD_VR_SQ;
  // 1. Tag.
  const int64_t pos = c.s->tell(c.s);
  if (pos < 0) return DCOD_READERR;
  if (isRoot && pos == c.size) return DCOD_END;
  // A container that claimed more than the stream holds ends with it.
  const bool cutByEnd = !isRoot && cn->length != DCOD_UNDEFINED_LENGTH && start + int64_t(cn->length) > limit;
  if (cutByEnd && pos == limit) return DCOD_SEQEND;
  if (inSequence && root->itemHook) {
    bool taken = false;
    const int32_t r = offerItem(c, cn, pos, limit, &taken);
    if (r != DCOD_OK) return r;
    // As after an item read here: the sequence may end with it.
    if (taken)
      return cn->length != DCOD_UNDEFINED_LENGTH && uint64_t(c.s->tell(c.s) - start) >= cn->length
                 ? DCOD_SEQEND
                 : DCOD_OK;
  }
  unsigned char h[8];
  if (!BAreadExact(c.s, h, 4)) return DCOD_READERR;
  uint16_t group = BAload16(h, false);
  const bool sw = swapFor(root, group);
  if (sw) group = BAload16(h, true);
  const uint16_t elem = BAload16(h + 2, sw);
  root->currentGroup = group;
  root->lastElement = nullptr;
  DCelement* e = DCODnewElementGE(container, group, elem);
  if (!e) return DCOD_NOMEM;
  *made = e;
  if (root->lastElement != e) return DCOD_INVALID;
  e->hdr.fileOffset = pos;
  // Only items and delimiters belong directly in a sequence.
  if (inSequence && group != 0xFFFE) return DCOD_BADVR;

  if (c.checkBody && isRoot && group != 2) {
    const int32_t r = checkBodyEncoding(c);
    if (r != DCOD_OK) return r;
  }

  // 2. VR.
  bool explicitMode = false;
  bool explicitUN = false;
  bool unknownVr = false;
  if (!((root->explicitVR == 0 && group != 2) || e->entry.vr == DCOD_VR_FLAG)) {
    if (!BAreadExact(c.s, h, 2)) return DCOD_READERR;
    char name[3] = {char(h[0]), char(h[1]), 0};
    int32_t code = DCODvrCode(name);
    if (code < 0 || code == DCOD_VR_OWOB || code == DCOD_VR_USSS || code == DCOD_VR_FLAG) {
      if (group != 2 && !(isupper(h[0]) && isupper(h[1]))) return DCOD_BADVR;
      if (group != 2) {
        // A VR name this reader does not know (a writer's slip, or a VR of
        // a later standard): the dictionary's VR, and the length in the long
        // form new VRs take when it fits its container, else in the short one.
        unknownVr = true;
      } else if (c.s->seek(c.s, -2, 1) != 0) {
        // Implicit meta group: dictionary VR, length read implicitly.
        return DCOD_READERR;
      }
    } else {
      e->vr = uint16_t(code);
      explicitMode = true;
    }
  }

  // 3. Length.
  uint32_t length;
  if (unknownVr) {
    if (!BAreadExact(c.s, h, 6)) return DCOD_READERR;
    length = BAload32(h + 2, sw);
    const int64_t longEnd = c.s->tell(c.s) + int64_t(length);
    if (length == DCOD_UNDEFINED_LENGTH || longEnd > limit) {
      length = BAload16(h, sw);
      if (c.s->seek(c.s, -4, 1) != 0) return DCOD_READERR;
    }
  } else if (explicitMode && DCODvrHasLongLength(e->vr)) {
    if (!BAreadExact(c.s, h, 6)) return DCOD_READERR;
    length = BAload32(h + 2, sw);
  } else if (explicitMode) {
    if (!BAreadExact(c.s, h, 2)) return DCOD_READERR;
    length = BAload16(h, sw);
  } else {
    if (!BAreadExact(c.s, h, 4)) return DCOD_READERR;
    length = BAload32(h, sw);
  }
  if (length == DCOD_UNDEFINED_LENGTH && e->vr == DCOD_VR_UN) {
    if (explicitMode) explicitUN = true;
    e->vr = DCOD_VR_SQ;
  }
  e->hdr.length = length;
  const int64_t valueStart = c.s->tell(c.s);
  if (valueStart < 0) return DCOD_READERR;

  // Every defined length must fit in what is left of its container and
  // of the stream; only top-level Pixel Data may claim more (its frames
  // are bounded when they are read). A sequence or item whose container
  // ends with the stream is read up to the end of the stream, as other
  // readers do: the elements inside must still be whole.
  const bool topPixels = e->tag == DCM_PixelData && isRoot && (e->vr == DCOD_VR_OB || e->vr == DCOD_VR_OW);
  if (length != DCOD_UNDEFINED_LENGTH && !topPixels && valueStart + int64_t(length) > limit) {
    const bool nested = e->vr == DCOD_VR_SQ || e->tag == DCM_Item;
    if (!nested || limit != c.size) return DCOD_INVALID;
    root->cutShort = 1;
  }

  // 4. Plausibility.
  if (length != DCOD_UNDEFINED_LENGTH && !exemptFromPlausibility(e->tag)) {
    const int64_t s = DCODvrMaxSize(e->vr);
    const int64_t m = e->entry.vm;
    if (s != -1 && int64_t(length) > 2 * s + 8 && m != 65535 && int64_t(length) > 2 * s * m) {
      if (DCODvrIsText(e->vr)) {
        // A text far longer than its VR allows (a broken writer): kept cut
        // to the plausible size, never dropped; the rest is passed over.
        const uint32_t kept = uint32_t(std::max<int64_t>(2 * s + 8, 2 * s * m));
        int32_t r = readValue(c, container, e, kept, valueStart, limit, explicitUN);
        if (r != DCOD_OK) return r;
        e->hdr.length = kept;
        if (c.s->seek(c.s, valueStart + int64_t(length), 0) != 0) return DCOD_READERR;
        postProcess(root, e);
        if (!isRoot && cn->length != DCOD_UNDEFINED_LENGTH &&
            uint64_t(c.s->tell(c.s) - start) >= cn->length)
          return DCOD_SEQEND;
        return DCOD_OK;
      }
      e->hdr.length = 0;
      if (c.s->seek(c.s, int64_t(length), 1) != 0) return DCOD_READERR;
      if (!isRoot && length != 0 && cn->length != DCOD_UNDEFINED_LENGTH &&
          uint64_t(c.s->tell(c.s) - start) >= cn->length)
        return DCOD_SEQEND;
      return DCOD_OK;
    }
  }

  // 6. Value.
  int32_t r = readValue(c, container, e, length, valueStart, limit, explicitUN);
  if (r != DCOD_OK) return r;
  *pixels = topPixels;

  // 7. Hook.
  if (root->hook && root->hookTag == e->tag) {
    r = root->hook(root, e, root->hookData);
    if (r != DCOD_OK) return r;
  }

  // 8. Top-level settings.
  postProcess(root, e);

  // 9. End of a defined-length container.
  if (!isRoot && cn->length != DCOD_UNDEFINED_LENGTH) {
    const int64_t here = c.s->tell(c.s);
    if (here < 0) return DCOD_READERR;
    if (uint64_t(here - start) >= cn->length) return DCOD_SEQEND;
  }
  return DCOD_OK;
}

// Zero bytes after the pixel data read as a tag of group 0000, which no
// stored dataset holds: padding, where the dataset ends.
bool isPadding(BAstream* s, int64_t size) {
  const int64_t here = s->tell(s);
  if (here >= size) return false;
  unsigned char h[4];
  const bool zero = here >= 0 && BAreadExact(s, h, 4) && BAload16(h, false) == 0;
  return s->seek(s, here, 0) != 0 || zero;
}

int32_t parseContainer(Ctx& c, void* container, int64_t limit) {
  DCnode* cn = static_cast<DCnode*>(container);
  const int64_t start = c.s->tell(c.s);
  if (start < 0) return DCOD_READERR;
  // Elements after the top-level Pixel Data (trailing padding and the like)
  // are read as any other; what cannot be read there ends the dataset, as
  // the bytes a writer may leave behind it.
  bool afterPixels = false;
  for (;;) {
    if (afterPixels && isPadding(c.s, c.size)) return DCOD_END;
    DCelement* made = nullptr;
    bool pixels = false;
    const int32_t r = parseElement(c, container, start, limit, &made, &pixels);
    if (afterPixels && r != DCOD_OK && r != DCOD_END) {
      if (made) DCODremoveElement(&static_cast<DCdata*>(container)->elements, made);
      return DCOD_END;
    }
    if (r != DCOD_OK) return r;
    if (pixels && cn->kind == DCOD_KIND_DATA) afterPixels = true;
  }
}

// The transfer syntax of a dataset without File Meta Information, from its
// first element: explicit VR when a VR name follows the tag, big endian when
// the group reads smaller that way; otherwise implicit VR little endian.
// The stream is back at 0.
const char* bareSyntax(BAstream* s) {
  unsigned char h[6];
  const bool read = BAreadExact(s, h, sizeof h);
  if (s->seek(s, 0, 0) != 0 || !read) return kImplicitLittle;
  if (!isVrName(h + 4)) return kImplicitLittle;
  return BAload16(h, true) < BAload16(h, false) ? kExplicitBig : kExplicitLittle;
}

}  // namespace

int32_t DCODsetElementHook(DCdata* root, uint32_t tag, DCODelementHookFn fn, void* userData) {
  if (!root) return DCOD_BADARG;
  root->hookTag = tag;
  root->hook = fn;
  root->hookData = userData;
  return DCOD_OK;
}

int32_t DCODsetItemHook(DCdata *root, uint32_t sequenceTag, DCODitemHookFn fn, void *userData) {
  if (!root) return DCOD_BADARG;
  root->itemHookSequence = sequenceTag;
  root->itemHook = fn;
  root->itemHookData = userData;
  return DCOD_OK;
}

int32_t DCODtestDICM(BAstream* s) {
  if (!s) return DCOD_NOSTREAM;
  if (s->seek(s, 128, 0) != 0) return DCOD_NODICM;
  char m[4];
  if (!BAreadExact(s, m, 4)) return DCOD_NODICM;
  return memcmp(m, "DICM", 4) == 0 ? DCOD_OK : DCOD_NODICM;
}

int32_t DCODreadPreambleVersion(DCdata* root) {
  if (!root || !root->stream) return DCOD_BADARG;
  BAstream* s = root->stream;
  int64_t here = s->tell(s);
  if (here < 0 || s->seek(s, 0, 0) != 0) return DCOD_SEEKERR;
  char pre[129];
  if (!BAreadExact(s, pre, 128)) {
    s->seek(s, here, 0);
    return DCOD_READERR;
  }
  pre[128] = 0;
  int version = 0;
  static const char kPrefix[] = "1.2.999.7.51.1.3.2.1.1.";
  if (strncmp(pre, kPrefix, sizeof kPrefix - 1) == 0 && sscanf(pre + sizeof kPrefix - 1, "%d", &version) == 1)
    root->preambleVersion = version;
  else
    root->preambleVersion = 0;
  if (s->seek(s, here, 0) != 0) return DCOD_SEEKERR;
  return DCOD_OK;
}

int32_t DCODparse(void* container, BAstream* stream) {
  if (!container || !stream) return DCOD_BADARG;
  DCdata* root = DCODgetRoot(container);
  if (!root) return DCOD_BADARG;
  Ctx c{root, stream, DCODstreamSize(stream), 0};
  int64_t limit = c.size;
  DCnode* cn = static_cast<DCnode*>(container);
  if (cn->kind == DCOD_KIND_ELEMENT && cn->length != DCOD_UNDEFINED_LENGTH) {
    int64_t here = stream->tell(stream);
    if (here >= 0 && here + int64_t(cn->length) < limit) limit = here + int64_t(cn->length);
  }
  return parseContainer(c, container, limit);
}

int32_t DCODreadStream(DCdata* root) {
  if (!root) return DCOD_BADARG;
  BAstream* s = root->stream;
  if (!s) return DCOD_NOSTREAM;
  root->streamSize = DCODstreamSize(s);
  root->hdr.length = root->streamSize > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(root->streamSize);
  root->cutShort = 0;
  if (root->streamSize < 4) return DCOD_INVALID;
  // The preamble, "DICM" and the first elements in one buffer fill.
  unsigned char head[132];
  if (s->seek(s, 0, 0) != 0) return DCOD_SEEKERR;
  s->read(head, 1, sizeof head, s);
  if (DCODtestDICM(s) == DCOD_OK) {
    DCODset(root, DCOD_SET_PREAMBLE, intptr_t(1), 0);
    int32_t r = DCODreadPreambleVersion(root);
    if (r != DCOD_OK) return r;
  } else {
    DCODset(root, DCOD_SET_PREAMBLE, intptr_t(0), 0);
    if (s->seek(s, 0, 0) != 0) return DCOD_SEEKERR;
    DCODset(root, DCOD_SET_TRANSFER_SYNTAX, bareSyntax(s), 0);
  }
  Ctx c{root, s, root->streamSize, 0};
  c.checkBody = true;
  int32_t r = parseContainer(c, root, c.size);
  return r == DCOD_END || r == DCOD_SEQEND ? DCOD_OK : r;
}

int32_t DCODreadBounded(DCdata* root, BAstream* file, int64_t maxBytes) {
  if (!root || !file) return DCOD_BADARG;
  if (file->seek(file, 0, SEEK_END) != 0) return DCOD_SEEKERR;
  const int64_t size = file->tell(file);
  if (size < 0 || size > maxBytes) return DCOD_READERR;
  if (file->seek(file, 0, SEEK_SET) != 0) return DCOD_SEEKERR;
  BAstream* s = BAstreamNewBufferedDefault(file);
  if (!s) return DCOD_NOMEM;
  DCODsetStream(root, s);
  s->close(s);  // the root holds the reference now
  const int32_t r = DCODreadStream(root);
  DCODsetStream(root, nullptr);
  return r;
}

int32_t DCODreadFile(DCdata* root) {
  if (!root) return DCOD_BADARG;
  if (!root->stream) {
    if (!root->fileName.set || !root->fileName.text) return DCOD_BADARG;
    const char* folder = root->folder.set && root->folder.text ? root->folder.text : "";
    size_t n = strlen(folder) + strlen(root->fileName.text) + 1;
    char* path = static_cast<char*>(malloc(n));
    if (!path) return DCOD_NOMEM;
    snprintf(path, n, "%s%s", folder, root->fileName.text);
    BAstream* f = BAstreamOpen(path, "rb");
    free(path);
    if (!f) return DCOD_NOOPEN;
    // Element-sized reads and tells go through a buffer, not the runtime.
    BAstream* s = BAstreamNewBufferedDefault(f);
    f->close(f);  // the buffered stream holds it now
    if (!s) return DCOD_NOMEM;
    DCODsetStream(root, s);
    s->close(s);  // the root holds the reference now
  }
  int32_t r = DCODreadStream(root);
  DCODsetStream(root, nullptr);
  return r;
}
