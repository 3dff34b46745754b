/*
 * Writes a dataset tree to a stream in DICOM encoding, and masks selected values in place to
 * anonymize a file. DCODwriteStream sorts the top level, writes the meta group and then the other
 * elements through writeElement, which picks a writer by VR and recurses into sequences and items.
 * Group lengths go out as zero and are patched once the group ends are known, so the stream must
 * be seekable. Writers record offsets in the nodes for patching and rewriting. DCODwriteFile wraps
 * this in a file that is committed only on success.
 */
#include "dicom/DCODwriter.h"

#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <unordered_map>
#include <vector>

#include "base/BAstream.h"
#include "dicom/DCODaccess.h"
#include "dicom/DCODcharset.h"
#include "dicom/DCODframes.h"
#include "dicom/DCODinternal.h"
#include "dicom/DCODreader.h"
#include "dicom/DCODtags.h"
#include "platform/win/kernel/filewrite.h"

// The zero at the end stops the loop in DCODanonymizeData; a caller's own list needs one too.
const uint32_t DCODdefaultAnonymizeTags[] = {DCM_PatientName, DCM_PatientBirthName, DCM_OtherPatientNames, DCM_PatientAddress,
                                             DCM_PatientMotherBirthName, DCM_PatientTelephoneNumbers, 0u};

namespace {

// Group 0002 stays little-endian whatever the dataset uses, so it can be decoded before the
// transfer syntax is known.
bool swapFor(const DCdata* root, uint16_t group) { return root->byteOrder == BA_BYTE_ORDER_BIG && group != 2; }


// An empty write succeeds without touching the stream, so writeText may pass a null pointer with
// length 0.
bool writeAll(BAstream* s, const void* p, size_t n) { return n == 0 || s->write(p, 1, n, s) == n; }

bool explicitFor(const DCdata* root, uint16_t group) { return root->explicitVR || group == 2; }

// Casting a double outside the target range is undefined, hence the tests first. The literal
// 9223372036854775807.0 rounds up to 2 to the power 63, so the comparison must be >=. NaN differs
// from itself and becomes 0.
int64_t clampToInt64(double d) {
  if (d != d) return 0;
  if (d >= 9223372036854775807.0) return INT64_MAX;
  if (d <= -9223372036854775808.0) return INT64_MIN;
  return int64_t(d);
}

struct Writer {
  DCdata* root;
  BAstream* out;
};

int32_t writeElement(Writer& w, DCelement* e);

// Stops at the first delimiter node, whose DCOD_ITEMEND or DCOD_SEQEND status means that the
// container is closed; nodes after it are not written.
int32_t writeChildren(Writer& w, DCelement* parent, uint32_t delimiter) {
  for (DCelement* c = DCODfirstChild(parent); c; c = DCODnextSibling(c)) {
    int32_t r = writeElement(w, c);
    if (r == DCOD_ITEMEND || r == DCOD_SEQEND) return DCOD_OK;
    if (r != DCOD_OK) return r;
  }
  // A container built in memory without its delimiter node still gets one.
  return DCODwriteItemHeader(w.root, w.out, delimiter, 0);
}

int32_t writeText(Writer& w, DCelement* e, char pad) {
  // The length precedes the text in the file, so a first pass only adds up sizes. Values ABC and D
  // make 3 + 1 for the backslash + 1 = 5, rounded up to 6 with one pad character. A value without
  // text still gets its separator.
  uint64_t total = 0;
  int32_t count = 0;
  for (DCvalue* v = DCODnextValue(e, nullptr); v; v = DCODnextValue(e, v)) {
    const char* t = DCODgetValueText(v);
    total += t ? strlen(t) : 0;
    if (count++ > 0) total++;
  }
  if (total & 1) total++;
  const uint16_t group = uint16_t(e->tag >> 16);
  const bool shortLength = !(explicitFor(w.root, group) && DCODvrHasLongLength(e->vr)) && explicitFor(w.root, group);
  // Tested on the padded total before anything is written: in a 16-bit length field 65534 fits,
  // while 65535 is padded to 65536 and refused.
  if (total >= DCOD_UNDEFINED_LENGTH || (shortLength && total > 0xFFFF)) return DCOD_UNWRITABLE;
  int64_t lp;
  int32_t r = DCODwriteHeader(w.root, w.out, e->tag, e->vr, uint32_t(total), &lp);
  if (r != DCOD_OK) return r;
  uint64_t written = 0;
  count = 0;
  for (DCvalue* v = DCODnextValue(e, nullptr); v; v = DCODnextValue(e, v)) {
    if (count++ > 0) {
      if (!writeAll(w.out, "\\", 1)) return DCOD_WRITEERR;
      written++;
    }
    const char* t = DCODgetValueText(v);
    size_t n = t ? strlen(t) : 0;
    // Each value remembers where its own text lies, for in-place rewriting.
    v->hdr.fileOffset = w.out->tell(w.out);
    if (!writeAll(w.out, t, n)) return DCOD_WRITEERR;
    written += n;
  }
  if (written < total && !writeAll(w.out, &pad, 1)) return DCOD_WRITEERR;
  e->hdr.length = uint32_t(total);
  return DCOD_OK;
}

// Writes the fixed-size numeric VRs. Group length elements (element 0000) also come here and are
// forced to a single UL, whatever VR they carry.
int32_t writeNumbers(Writer& w, DCelement* e) {
  const bool groupLength = (e->tag & 0xFFFFu) == 0;
  const int32_t vr = groupLength ? int32_t(DCOD_VR_UL) : int32_t(e->vr);
  const uint16_t group = uint16_t(e->tag >> 16);
  const bool sw = swapFor(w.root, group);
  const uint32_t size = vr == DCOD_VR_FD || vr == DCOD_VR_SV || vr == DCOD_VR_UV ? 8
                        : vr == DCOD_VR_SS || vr == DCOD_VR_US                   ? 2
                                                                                 : 4;
  // DCODwriteStream finds the place to patch through the value's recorded offset, so a group
  // length without a value gets one here.
  if (groupLength && !DCODhasValues(e)) {
    DCvalue* v = DCODaddValue(e);
    if (!v || DCODsetValueInt(v, 0) != DCOD_OK) return DCOD_NOMEM;
  }
  uint64_t total = groupLength ? 4 : uint64_t(DCODcountValues(e)) * size;
  const bool shortLength = explicitFor(w.root, group) && !DCODvrHasLongLength(vr);
  if (total >= DCOD_UNDEFINED_LENGTH || (shortLength && total > 0xFFFF)) return DCOD_UNWRITABLE;
  int64_t lp;
  int32_t r = DCODwriteHeader(w.root, w.out, e->tag, vr, uint32_t(total), &lp);
  if (r != DCOD_OK) return r;
  e->hdr.length = uint32_t(total);
  for (DCvalue* v = DCODnextValue(e, nullptr); v; v = DCODnextValue(e, v)) {
    unsigned char b[8];
    v->hdr.fileOffset = w.out->tell(w.out);
    if (groupLength) {
      DCODsetValueInt(v, 0);
      BAstore32(b, 0, sw);
      if (!writeAll(w.out, b, 4)) return DCOD_WRITEERR;
      break;  // a group length is always one 4-byte value
    }
    switch (vr) {
      // A tag is two 16-bit numbers. In little-endian order 0x00100020 goes out as 10 00 20 00,
      // where a single 32-bit store would put the element before the group.
      case DCOD_VR_AT: {
        uint32_t t = uint32_t(DCODgetValueLong(v));
        BAstore16(b, uint16_t(t >> 16), sw);
        BAstore16(b + 2, uint16_t(t), sw);
        break;
      }
      case DCOD_VR_FD: {
        double d = DCODgetValueDouble(v);
        if (v->type == DCOD_VT_INT) d = v->integer;
        memcpy(b, &d, 8);
        if (sw) DCODswap64(b);
        break;
      }
      case DCOD_VR_FL: {
        double d = v->type == DCOD_VT_INT ? double(v->integer) : DCODgetValueDouble(v);
        float f = float(d);
        uint32_t u;
        memcpy(&u, &f, 4);
        BAstore32(b, u, sw);
        break;
      }
      case DCOD_VR_SV:
      case DCOD_VR_UV: {
        uint64_t u;
        if (v->type == DCOD_VT_INT) u = uint64_t(int64_t(v->integer));
        else if (v->type == DCOD_VT_DOUBLE) u = uint64_t(clampToInt64(v->dbl));
        else if (vr == DCOD_VR_SV) u = uint64_t(strtoll(v->data ? v->data : "0", nullptr, 10));
        else u = strtoull(v->data ? v->data : "0", nullptr, 10);
        memcpy(b, &u, 8);
        if (sw) DCODswap64(b);
        break;
      }
      case DCOD_VR_SS:
      case DCOD_VR_US:
        BAstore16(b, uint16_t(DCODgetValueLong(v)), sw);
        break;
      default: {  // SL, UL
        // Text is parsed in 64 bits because UL reaches beyond int32_t: 4000000000 keeps its bits
        // when narrowed to uint32_t.
        int64_t n = v->type == DCOD_VT_INT      ? int64_t(v->integer)
                    : v->type == DCOD_VT_DOUBLE ? int64_t(DCODgetValueLong(v))
                                                : strtoll(v->data ? v->data : "0", nullptr, 10);
        BAstore32(b, uint32_t(n), sw);
        break;
      }
    }
    if (!writeAll(w.out, b, size)) return DCOD_WRITEERR;
  }
  return DCOD_OK;
}

// Writes the first value only. One of kind DCOD_KIND_PROCESSED is left to DCODwriteFrames and may
// lack data of its own; otherwise missing data gives an element of length 0.
int32_t writeBinary(Writer& w, DCelement* e, uint32_t header) {
  DCvalue* v = DCODnextValue(e, nullptr);
  int64_t lp;
  if (!v || (!v->data && v->hdr.kind != DCOD_KIND_PROCESSED)) {
    e->hdr.length = 0;
    return DCODwriteHeader(w.root, w.out, header, e->vr, 0, &lp);
  }
  if (v->hdr.kind == DCOD_KIND_PROCESSED) return DCODwriteFrames(w.root, e, w.out);
  const uint32_t n = v->hdr.length;
  // Widened before adding 1, so 0xFFFFFFFF becomes 0x100000000 and is refused instead of wrapping
  // to 0. A length of 5 gives 6, and 6 stays 6.
  const uint64_t even = (uint64_t(n) + 1) & ~uint64_t(1);
  const uint16_t group = uint16_t(header >> 16);
  // Items are exempt from the 16-bit limit because their header has a 32-bit length.
  const bool shortLength = explicitFor(w.root, group) && !DCODvrHasLongLength(e->vr) && e->vr != DCOD_VR_FLAG;
  if (even >= DCOD_UNDEFINED_LENGTH || (shortLength && even > 0xFFFF)) return DCOD_UNWRITABLE;
  int32_t r = DCODwriteHeader(w.root, w.out, header, e->vr, uint32_t(even), &lp);
  if (r != DCOD_OK) return r;
  e->hdr.length = uint32_t(even);
  v->hdr.fileOffset = w.out->tell(w.out);
  const bool sw = swapFor(w.root, group);
  const int32_t vr = e->vr;
  // These VRs hold words of 2, 4 or 8 bytes, which big-endian output needs swapped; OB goes out
  // byte for byte. The swap works on a copy so that the value in memory keeps its order.
  if (sw && (vr == DCOD_VR_OW || vr == DCOD_VR_OF || vr == DCOD_VR_OL || vr == DCOD_VR_OD || vr == DCOD_VR_OV)) {
    char* copy = static_cast<char*>(malloc(size_t(n) + 1));
    if (!copy) return DCOD_NOMEM;
    memcpy(copy, v->data, n);
    if (vr == DCOD_VR_OW) DCODswapPairs(copy, n);
    else if (vr == DCOD_VR_OF || vr == DCOD_VR_OL) DCODswapWords(copy, n);
    else for (uint32_t i = 0; i + 8 <= n; i += 8) DCODswap64(copy + i);
    bool ok = writeAll(w.out, copy, n);
    free(copy);
    if (!ok) return DCOD_WRITEERR;
  } else if (!writeAll(w.out, v->data, n)) {
    return DCOD_WRITEERR;
  }
  if (n & 1) {
    const char zero = 0;
    if (!writeAll(w.out, &zero, 1)) return DCOD_WRITEERR;
  }
  return DCOD_OK;
}

// UN, RET and "??": the first value's bytes as they are.
int32_t writeRaw(Writer& w, DCelement* e, bool pad) {
  DCvalue* v = DCODnextValue(e, nullptr);
  uint32_t n = v && v->data ? v->hdr.length : 0;
  uint64_t total = pad ? (uint64_t(n) + 1) & ~uint64_t(1) : n;
  const uint16_t group = uint16_t(e->tag >> 16);
  const bool shortLength = explicitFor(w.root, group) && !DCODvrHasLongLength(e->vr);
  if (total >= DCOD_UNDEFINED_LENGTH || (shortLength && total > 0xFFFF)) return DCOD_UNWRITABLE;
  int64_t lp;
  int32_t r = DCODwriteHeader(w.root, w.out, e->tag, e->vr, uint32_t(total), &lp);
  if (r != DCOD_OK) return r;
  e->hdr.length = uint32_t(total);
  if (v) v->hdr.fileOffset = w.out->tell(w.out);
  if (n && !writeAll(w.out, v->data, n)) return DCOD_WRITEERR;
  if (total > n) {
    const char zero = 0;
    if (!writeAll(w.out, &zero, 1)) return DCOD_WRITEERR;
  }
  return DCOD_OK;
}

// After a delimiter it returns DCOD_ITEMEND or DCOD_SEQEND, a signal to writeChildren and not a
// failure. Callers at the top level have to turn it into DCOD_OK.
int32_t writeElement(Writer& w, DCelement* e) {
  switch (e->vr) {
    case DCOD_VR_AE: case DCOD_VR_AS: case DCOD_VR_CS: case DCOD_VR_DA: case DCOD_VR_DS: case DCOD_VR_IS:
    case DCOD_VR_LO: case DCOD_VR_LT: case DCOD_VR_PN: case DCOD_VR_SH: case DCOD_VR_ST: case DCOD_VR_TM:
    case DCOD_VR_UT: case DCOD_VR_DT: case DCOD_VR_UC: case DCOD_VR_UR:
      if ((e->tag & 0xFFFFu) == 0) return writeNumbers(w, e);
      return writeText(w, e, ' ');
    case DCOD_VR_UI:
      if ((e->tag & 0xFFFFu) == 0) return writeNumbers(w, e);
      return writeText(w, e, '\0');
    case DCOD_VR_AT: case DCOD_VR_FD: case DCOD_VR_FL: case DCOD_VR_SL: case DCOD_VR_UL: case DCOD_VR_SS:
    case DCOD_VR_US: case DCOD_VR_SV: case DCOD_VR_UV:
      return writeNumbers(w, e);
    case DCOD_VR_OB: case DCOD_VR_OW: case DCOD_VR_OF: case DCOD_VR_OD: case DCOD_VR_OL: case DCOD_VR_OV:
      return writeBinary(w, e, e->tag);
    case DCOD_VR_UN: case DCOD_VR_RET:
      return writeRaw(w, e, true);
    case DCOD_VR_QQ:
      return writeRaw(w, e, false);
    case DCOD_VR_SQ: {
      int64_t lp;
      // An empty sequence gets length 0 and no delimiter. Otherwise the length is undefined, which
      // saves measuring the tree below but makes the closing delimiter necessary.
      const bool empty = e->children.count == 0;
      int32_t r = DCODwriteHeader(w.root, w.out, e->tag, e->vr, empty ? 0 : DCOD_UNDEFINED_LENGTH, &lp);
      if (r != DCOD_OK || empty) return r;
      return writeChildren(w, e, DCM_SequenceDelimitationItem);
    }
    case DCOD_VR_FLAG: {
      if (e->tag == DCM_ItemDelimitationItem || e->tag == DCM_SequenceDelimitationItem) {
        int32_t r = DCODwriteItemHeader(w.root, w.out, e->tag, 0);
        if (r != DCOD_OK) return r;
        return e->tag == DCM_ItemDelimitationItem ? DCOD_ITEMEND : DCOD_SEQEND;
      }
      if (e->tag != DCM_Item) return DCOD_BADVR;
      if (e->children.count == 0 && e->values.count > 0) return writeBinary(w, e, e->tag);  // a fragment
      const bool empty = e->children.count == 0;
      e->hdr.fileOffset = w.out->tell(w.out);
      int32_t r = DCODwriteItemHeader(w.root, w.out, e->tag, empty ? 0 : DCOD_UNDEFINED_LENGTH);
      if (r != DCOD_OK || empty) return r;
      return writeChildren(w, e, DCM_ItemDelimitationItem);
    }
    default: {  // XX, OWOB, USSS and codes without a writer
      int64_t lp;
      int32_t r = DCODwriteHeader(w.root, w.out, e->tag, e->vr, 0, &lp);
      return r != DCOD_OK ? r : DCOD_UNWRITABLE;
    }
  }
}

int32_t writeTop(DCdata* root, DCelement* e) {
  Writer w{root, root->stream};
  int32_t r = writeElement(w, e);
  return r == DCOD_ITEMEND || r == DCOD_SEQEND ? DCOD_OK : r;
}

const char* topText(DCdata* root, uint32_t tag) {
  DCelement* e = DCODfindElement(root, nullptr, tag, 0);
  return e ? DCODgetElementText(e) : nullptr;
}

// Whether the file gets a preamble and File Meta Information; a root that
// never said so gets them when it has a media storage SOP class.
bool writesMeta(DCdata* root) {
  // Decided once and kept in the root, so later calls do not look for the element again.
  if (!root->preambleKnown) {
    root->preambleKnown = 1;
    root->preamble = DCODfindElement(root, nullptr, DCM_MediaStorageSOPClassUID, 0) ? 1 : 0;
  }
  return root->preamble != 0;
}

// Replaces a stored meta text (DCODset acts once per text).
void setMetaText(DCdata* root, DCODtext* stored, int32_t code, const char* text) {
  if (!text) return;
  char* copy = strdup(text);  // text may be the stored one or an element's value
  if (!copy) return;
  free(stored->text);
  // An empty slot with its flag cleared lets DCODset take a text again.
  stored->text = nullptr;
  stored->set = 0;
  DCODset(root, code, copy, 0);
  free(copy);
}

}  // namespace

// After the 4-byte tag comes a 32-bit length in implicit mode and for items, the VR and a 16-bit
// length for short VRs, or the VR, two zero bytes and a 32-bit length for long ones: 8, 8 or 12
// bytes. If given, lengthPos receives the position of the length field, 4, 6 or 8 bytes after the
// start.
int32_t DCODwriteHeader(DCdata* root, BAstream* out, uint32_t tag, int32_t vr, uint32_t length, int64_t* lengthPos) {
  if (!root || !out) return DCOD_BADARG;
  const uint16_t group = uint16_t(tag >> 16);
  const bool sw = swapFor(root, group);
  unsigned char h[12];
  BAstore16(h, group, sw);
  BAstore16(h + 2, uint16_t(tag), sw);
  size_t n = 4;
  if ((tag & 0xFFFFu) == 0) vr = DCOD_VR_UL;
  const bool item = group == 0xFFFE || vr == DCOD_VR_FLAG;
  if (explicitFor(root, group) && !item) {
    const char* name = vr >= 0 && vr < DCOD_VR_COUNT && vr != DCOD_VR_QQ ? DCODvrName(vr) : "UN";
    h[4] = uint8_t(name[0]);
    h[5] = uint8_t(name[1]);
    n = 6;
    if (DCODvrHasLongLength(vr)) {
      h[6] = h[7] = 0;
      n = 8;
    } else {
      if (length > 0xFFFF) return DCOD_UNWRITABLE;
      BAstore16(h + 6, uint16_t(length), sw);
      if (lengthPos) *lengthPos = out->tell(out) + 6;
      return writeAll(out, h, 8) ? DCOD_OK : DCOD_WRITEERR;
    }
  }
  BAstore32(h + n, length, sw);
  if (lengthPos) *lengthPos = out->tell(out) + int64_t(n);
  return writeAll(out, h, n + 4) ? DCOD_OK : DCOD_WRITEERR;
}

int32_t DCODwriteItemHeader(DCdata* root, BAstream* out, uint32_t tag, uint32_t length) {
  if (!root || !out) return DCOD_BADARG;
  const bool sw = root->byteOrder == BA_BYTE_ORDER_BIG;
  unsigned char h[8];
  BAstore16(h, uint16_t(tag >> 16), sw);
  BAstore16(h + 2, uint16_t(tag), sw);
  BAstore32(h + 4, length, sw);
  return writeAll(out, h, 8) ? DCOD_OK : DCOD_WRITEERR;
}

// Overwrites a 32-bit field written earlier, then returns to the end of the stream so that writing
// can go on there.
int32_t DCODpatch32(DCdata* root, BAstream* out, int64_t pos, uint16_t group, uint32_t value) {
  unsigned char b[4];
  BAstore32(b, value, swapFor(root, group));
  if (out->seek(out, pos, 0) != 0) return DCOD_SEEKERR;
  if (!writeAll(out, b, 4)) return DCOD_WRITEERR;
  return out->seek(out, 0, 2) == 0 ? DCOD_OK : DCOD_SEEKERR;
}

// Copies meta texts from the root's own elements; the media storage class and instance come from
// the dataset's SOP class and instance. Where one of these or the transfer syntax is missing, the
// stored text stays, while the implementation UID and name fall back to the library's constants.
int32_t DCODprepareMeta(DCdata* root) {
  if (!root) return DCOD_BADARG;
  const char* ts = topText(root, DCM_TransferSyntaxUID);
  if (ts) setMetaText(root, &root->transferSyntax, DCOD_SET_TRANSFER_SYNTAX, ts);
  const char* cls = topText(root, DCM_SOPClassUID);
  if (cls) setMetaText(root, &root->mediaClass, DCOD_SET_MEDIA_CLASS, cls);
  const char* inst = topText(root, DCM_SOPInstanceUID);
  if (inst && *inst) setMetaText(root, &root->mediaInstance, DCOD_SET_MEDIA_INSTANCE, inst);
  const char* impl = topText(root, DCM_ImplementationClassUID);
  setMetaText(root, &root->implClass, DCOD_SET_IMPL_CLASS, impl && *impl ? impl : DCOD_IMPLEMENTATION_UID);
  const char* name = topText(root, DCM_ImplementationVersionName);
  setMetaText(root, &root->implVersion, DCOD_SET_IMPL_VERSION, name && *name ? name : DCOD_IMPLEMENTATION_NAME);
  int32_t version = 1;
  DCelement* ver = DCODfindElement(root, nullptr, DCM_FileMetaInformationVersion, 0);
  DCvalue* vv = ver ? DCODnextValue(ver, nullptr) : nullptr;
  // The two bytes are joined like decimal digits: 00 01 gives 10 * 0 + 1 = 1. Fewer bytes leave
  // the default.
  if (vv && vv->data && vv->hdr.length >= 2)
    version = 10 * static_cast<unsigned char>(vv->data[0]) + static_cast<unsigned char>(vv->data[1]);
  root->metaVersionSet = 0;
  DCODset(root, DCOD_SET_META_VERSION, intptr_t(version), DCOD_SET_META_LENGTH, intptr_t(0), 0);
  return DCOD_OK;
}

int32_t DCODwriteElement(DCdata* root, uint32_t tag) {
  if (!root || !root->stream) return DCOD_BADARG;
  DCelement* e = DCODfindElement(root, nullptr, tag, 0);
  if (!e) return DCOD_NOTFOUND;
  e->hdr.fileOffset = root->stream->tell(root->stream);
  return writeTop(root, e);
}

// The new encoding must take as many bytes as the old one, since nothing behind it is moved. The
// stream is left just after the element.
int32_t DCODrewriteElement(DCelement* e, BAstream* out) {
  DCdata* root = DCODgetRoot(e);
  if (!root || !out) return DCOD_BADARG;
  if (out->seek(out, e->hdr.fileOffset, 0) != 0) return DCOD_SEEKERR;
  Writer w{root, out};
  int32_t r = writeElement(w, e);
  return r == DCOD_ITEMEND || r == DCOD_SEQEND ? DCOD_OK : r;
}

// Elements go out in ascending tag order. A missing mandatory one ends the write with
// DCOD_NOTFOUND, which is why DCODwriteStream adds the group length element beforehand.
int32_t DCODwriteMeta(DCdata* root, BAstream* out) {
  if (!root || !out) return DCOD_BADARG;
  if (!writesMeta(root)) return DCOD_OK;
  static const char zeros[128] = {};
  if (!writeAll(out, zeros, 128) || !writeAll(out, "DICM", 4) || out->error(out)) return DCOD_WRITEERR;
  static const uint32_t mandatory[] = {DCM_FileMetaInformationGroupLength, DCM_FileMetaInformationVersion, DCM_MediaStorageSOPClassUID, DCM_MediaStorageSOPInstanceUID, DCM_TransferSyntaxUID, DCM_ImplementationClassUID};
  static const uint32_t optional[] = {DCM_ImplementationVersionName, DCM_SourceApplicationEntityTitle, DCM_PrivateInformationCreatorUID, DCM_PrivateInformation};
  for (uint32_t tag : mandatory) {
    DCelement* e = DCODfindElement(root, nullptr, tag, 0);
    if (!e) return DCOD_NOTFOUND;
    e->hdr.fileOffset = out->tell(out);
    Writer w{root, out};
    int32_t r = writeElement(w, e);
    if (r != DCOD_OK) return r;
  }
  for (uint32_t tag : optional) {
    DCelement* e = DCODfindElement(root, nullptr, tag, 0);
    if (!e) continue;
    e->hdr.fileOffset = out->tell(out);
    Writer w{root, out};
    int32_t r = writeElement(w, e);
    // Other statuses only skip the element. A value too long for its length field, for example, is
    // refused before its header goes out.
    if (r == DCOD_WRITEERR || r == DCOD_SEEKERR) return r;  // a broken stream is no optional matter
  }
  return DCOD_OK;
}

int32_t DCODwriteStream(DCdata* root) {
  if (!root || !root->stream) return DCOD_BADARG;
  BAstream* out = root->stream;
  // DICOM wants ascending tags, and the group ends recorded below hold only when a group's
  // elements lie side by side.
  DCODsortElements(root);
  // The meta group's length is ours to compute; other groups keep the
  // (retired) lengths they were read with and get none added.
  if (writesMeta(root) && !DCODfindElement(root, nullptr, DCM_FileMetaInformationGroupLength, 0)) {
    if (!DCODnewElement(root, DCM_FileMetaInformationGroupLength)) return DCOD_NOMEM;
    DCODsortElements(root);
  }
  root->openItemPos = 0;
  int32_t r = DCODwriteMeta(root, out);
  if (r != DCOD_OK) return r;

  // End of each written group, for the group lengths.
  std::unordered_map<uint16_t, int64_t> groupEnd;
  for (DCelement* e = DCODfirstChild(root); e; e = DCODnextSibling(e)) {
    const uint16_t group = uint16_t(e->tag >> 16);
    if (group == 2) continue;
    e->hdr.fileOffset = out->tell(out);
    Writer w{root, out};
    r = writeElement(w, e);
    if (r == DCOD_ITEMEND || r == DCOD_SEQEND) r = DCOD_OK;
    if (r != DCOD_OK) return r;
    // Each element overwrites the entry, so the end of the group's last one remains.
    groupEnd[group] = out->tell(out);
  }
  if (root->preamble) {
    // Group 0002 ends where the first dataset element starts.
    int64_t end = -1;
    for (DCelement* e = DCODfirstChild(root); e; e = DCODnextSibling(e))
      if ((e->tag >> 16) != 2) {
        end = e->hdr.fileOffset;
        break;
      }
    // Without a dataset element the stream still stands at the end of the meta group.
    groupEnd[2] = end >= 0 ? end : out->tell(out);
  }
  for (DCelement* e = DCODfirstChild(root); e; e = DCODnextSibling(e)) {
    if ((e->tag & 0xFFFFu) != 0) continue;
    const uint16_t group = uint16_t(e->tag >> 16);
    if (group == 2 && !root->preamble) continue;
    DCvalue* v = DCODnextValue(e, nullptr);
    if (!v) return DCOD_BADARG;
    // Counts from behind the 4-byte value to the end of the group. In a file starting at 0,
    // preamble and DICM take 132 bytes and the UL header 8, so the value lies at 140. With the
    // first dataset element at 340 the length is 340 - 140 - 4 = 196.
    int64_t length = groupEnd[group] - v->hdr.fileOffset - 4;
    if (length < 0 || length > 0xFFFFFFFFll) length = 0;
    r = DCODpatch32(root, out, v->hdr.fileOffset, group, uint32_t(length));
    if (r != DCOD_OK) return r;
    DCODsetValueInt(v, 0);  // the file has the number, memory keeps 0
  }
  if (out->seek(out, 0, 2) != 0) return DCOD_SEEKERR;
  return out->flush(out) == 0 ? DCOD_OK : DCOD_WRITEERR;
}

int32_t DCODwriteFile(DCdata* root) {
  if (!root) return DCOD_BADARG;
  // A stream already attached is written to and then detached, whatever the result. Otherwise
  // folder and file name are joined below with no separator added.
  if (root->stream) {
    int32_t r = DCODwriteStream(root);
    DCODsetStream(root, nullptr);
    return r;
  }
  if (!root->fileName.set || !root->fileName.text) return DCOD_BADARG;
  const char* folder = root->folder.set && root->folder.text ? root->folder.text : "";
  const std::string path = std::string(folder) + root->fileName.text;
  // Written the program's one way: a regular file only, the old one whole
  // until all of the new one is written, links followed as the kernel would.
  kernel::FileWrite out;
  if (!out.Open(path.c_str(), 0666, kernel::FileWrite::Kind::RegularOnly)) return DCOD_NOOPEN;
  // Closing the FILE closes its descriptor too, but out still needs its own for Commit.
  const int fd = dup(out.fd());
  FILE* f = fd >= 0 ? fdopen(fd, "w+b") : nullptr;
  if (!f) {
    if (fd >= 0) close(fd);
    return DCOD_NOOPEN;
  }
  BAstream* s = BAstreamFromFile(f);
  if (!s) {
    fclose(f);
    return DCOD_NOMEM;
  }
  DCODsetStream(root, s);
  s->close(s);
  int32_t r = DCODwriteStream(root);
  BAstream* held = root->stream;
  // The extra reference outlasts the detaching, so the close below can report its result here.
  // Buffered data may fail only then, and Commit must not run before that is known.
  held->refCount++;
  DCODsetStream(root, nullptr);
  if (held->close(held) != 0 && r == DCOD_OK) r = DCOD_WRITEERR;
  if (r == DCOD_OK && !out.Commit()) r = DCOD_WRITEERR;
  return r;  // out drops the temporary of a failed write
}

// Overwrites the bytes at the recorded offset without header or padding, so the value's length
// must match the one in the file.
int32_t DCODwriteValueText(DCvalue* v, BAstream* out) {
  if (!v || !out) return DCOD_BADARG;
  if (!v->data) return DCOD_OK;
  if (out->seek(out, v->hdr.fileOffset, 0) != 0) return DCOD_SEEKERR;
  return writeAll(out, v->data, v->hdr.length) ? DCOD_OK : DCOD_WRITEERR;
}

// Reads the dataset, then masks the listed elements in memory and at the same place in the stream.
// Lengths do not change, so headers stay valid. Searching with deep 1 reaches into sequence items,
// and each search continues after the last match.
int32_t DCODanonymizeData(DCdata* root, const uint32_t* tags) {
  if (!root || !tags) return DCOD_BADLIST;
  int32_t r = DCODreadStream(root);
  if (r != DCOD_OK) return r;
  for (const uint32_t* t = tags; *t; ++t) {
    for (DCelement* e = DCODfindElement(root, nullptr, *t, 1); e; e = DCODfindElement(root, e, *t, 1)) {
      for (DCvalue* v = DCODnextValue(e, nullptr); v; v = DCODnextValue(e, v)) {
        if (!v->data || v->hdr.kind != DCOD_KIND_VALUE) continue;
        const uint32_t n = v->hdr.length;
        if (e->vr == DCOD_VR_PN) {
          // Keep the component separators (single-byte carets only).
          char* p = v->data;
          while (p < v->data + n) {
            // DOE^JOHN becomes ***^****. A caret found beyond the value's n bytes counts as none.
            // Stepping over the caret keeps the loop moving when two stand together.
            char* caret = DCODfindCharMB(p, '^');
            char* stop = caret && caret < v->data + n ? caret : v->data + n;
            memset(p, '*', size_t(stop - p));
            p = stop < v->data + n ? stop + 1 : stop;
          }
        } else {
          memset(v->data, '*', n);
        }
        r = DCODwriteValueText(v, root->stream);
        if (r != DCOD_OK) return r;
      }
    }
  }
  if (root->stream->flush(root->stream) != 0) return DCOD_WRITEERR;
  return DCOD_OK;
}

int32_t DCODanonymizeStream(BAstream* stream, const uint32_t* tags) {
  if (!stream || !tags) return DCOD_BADLIST;
  DCdata* root = nullptr;
  if (DCODnewData(&root) != DCOD_OK) return DCOD_NOMEM;
  // The dataset is only a temporary holder for the stream, which remains the caller's to close.
  DCODsetStream(root, stream);
  int32_t r = DCODanonymizeData(root, tags);
  DCODdeleteData(&root);
  return r;
}

int32_t DCODanonymizeFile(const char* path) {
  if (!path) return DCOD_BADLIST;
  // Mode r+b opens an existing file for update without emptying it, so the masked values go
  // straight into that file.
  BAstream* s = BAstreamOpen(path, "r+b");
  if (!s) return DCOD_NOOPEN;
  int32_t r = DCODanonymizeStream(s, DCODdefaultAnonymizeTags);
  if (s->close(s) != 0 && r == DCOD_OK) r = DCOD_WRITEERR;
  return r;
}
