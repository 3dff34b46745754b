/*
 * Gives access by tag to a dataset tree: reads numbers, texts and lengths, appends values, and
 * keeps at the root the settings needed to interpret the data. Getters look an element up and pass
 * the result, null included, to the element functions; putters find or create the element and
 * append one more value to it. DCODset fills set-once texts in the root and mirrors them into File
 * Meta elements, and the apply functions carry those texts on into existing elements, byte order,
 * VR mode and syntax flags. Queries on any node go through DCODgetRoot, with a fixed default when
 * there is no root. Frame size, time text and byte swapping helpers follow at the end.
 */
#include "dicom/DCODaccess.h"

#include <stdio_ext.h>
#include <sys/stat.h>
#include "dicom/DCODtags.h"

#include <stdarg.h>
#include <stdlib.h>
#include <string.h>

#include "base/BAnetFile.h"
#include "base/BAstream.h"

namespace {

// Differs from top only in the last search argument, so each deep/top pair of getters below shares
// its value handling. A null node becomes a null element here.
DCelement* deep(void* node, uint32_t tag) { return node ? DCODfindElement(node, nullptr, tag, 1) : nullptr; }
DCelement* top(void* node, uint32_t tag) { return node ? DCODfindElement(node, nullptr, tag, 0) : nullptr; }

// Appends, never replaces: a second call on the same element gives it a second value. Callers that
// want a single value reset the element first, as replaceText does.
int32_t addTextKind(DCelement* e, const char* text, int32_t type) {
  if (!e) return DCOD_BADARG;
  DCvalue* v = DCODaddValue(e);
  if (!v) return DCOD_NOMEM;
  return DCODsetValueTextKind(v, text, type);
}

DCelement* findOrCreate(void* container, uint32_t tag) {
  return DCODfindOrCreateElement(container, tag, nullptr);
}

// Reads the kind through the common DCnode header, so the pointer must be null or point to a real
// node. Only dataset and element nodes pass as containers.
bool isNode(void* node) {
  if (!node) return false;
  int32_t k = static_cast<DCnode*>(node)->kind;
  return k == DCOD_KIND_DATA || k == DCOD_KIND_ELEMENT;
}

// The first non-empty text wins. A filled slot, a null text or an empty one returns 0 and leaves
// the slot alone. The slot gets its own copy, and `set` is raised only once that copy exists, so a
// failed allocation leaves the slot free for another try.
int32_t storeOnce(DCODtext* t, const char* text) {
  if (t->set || !text || !*text) return 0;
  t->text = strdup(text);
  if (!t->text) return DCOD_NOMEM;
  t->set = 1;
  return DCOD_OK;
}

// Resetting before adding leaves the new text as the element's value instead of appending it to an
// earlier one. A null from the reset is reported as DCOD_NOMEM.
int32_t replaceText(DCdata* root, uint32_t tag, const char* text) {
  DCelement* e = DCODresetElement(root, tag);
  if (!e) return DCOD_NOMEM;
  return DCODaddText(e, text);
}

// Writes the low 16 bits of n, high byte first whatever the dataset's byte order: 1 gives the
// bytes 00 01, and 258 gives 01 02.
int32_t setVersionBytes(DCdata* root, int32_t n) {
  DCelement* e = DCODresetElement(root, DCM_FileMetaInformationVersion);
  if (!e) return DCOD_NOMEM;
  const unsigned char bytes[2] = {static_cast<unsigned char>((n >> 8) & 0xFF), static_cast<unsigned char>(n & 0xFF)};
  return DCODaddBinary(e, bytes, 2);
}

// Overwrites the first value in place and leaves further ones alone. An absent element, or one
// without values, counts as success and is not created, so the apply functions below never add
// elements to a dataset.
int32_t firstValueText(DCdata* root, uint32_t tag, const char* text) {
  DCelement* e = top(root, tag);
  DCvalue* v = e ? DCODnextValue(e, nullptr) : nullptr;
  if (!v) return DCOD_OK;
  return DCODsetValueText(v, text);
}

}  // namespace

// ---- getters --------------------------------------------------------------

int32_t DCODgetCount(void* n, uint32_t tag) { return DCODcountValues(deep(n, tag)); }
// The fallback passed is 0, so a caller cannot tell a missing element from a stored zero. Where
// that matters, use a getter that takes its own default, or a count.
int32_t DCODgetLong(void* n, uint32_t tag) { return DCODgetElementLongAtDef(deep(n, tag), 0, 0); }
int32_t DCODgetLongAt(void* n, uint32_t tag, int32_t i) { return DCODgetElementLongAtDef(deep(n, tag), i, 0); }
double DCODgetDouble(void* n, uint32_t tag) { return DCODgetElementDoubleAt(deep(n, tag), 0, 0.0); }
double DCODgetDoubleAt(void* n, uint32_t tag, int32_t i) { return DCODgetElementDoubleAt(deep(n, tag), i, 0.0); }
const char* DCODgetText(void* n, uint32_t tag) { return DCODgetElementTextAt(deep(n, tag), 0); }
const char* DCODgetTextAt(void* n, uint32_t tag, int32_t i) { return DCODgetElementTextAt(deep(n, tag), i); }
uint32_t DCODgetLength(void* n, uint32_t tag) { return DCODgetElementLength(deep(n, tag)); }
int64_t DCODgetValueOffset(void* n, uint32_t tag) { return DCODgetElementOffset(deep(n, tag)); }
int32_t DCODgetTopCount(void* n, uint32_t tag) { return DCODcountValues(top(n, tag)); }
int32_t DCODgetTopLong(void* n, uint32_t tag) { return DCODgetElementLongAtDef(top(n, tag), 0, 0); }
// Lets the caller pick a fallback outside the legal range of the attribute and so recognise a
// missing value.
int32_t DCODgetTopLongDef(void* n, uint32_t tag, int32_t def) { return DCODgetElementLongAtDef(top(n, tag), 0, def); }
int32_t DCODgetTopLongAt(void* n, uint32_t tag, int32_t i) { return DCODgetElementLongAtDef(top(n, tag), i, 0); }
int32_t DCODgetTopLongAtDef(void* n, uint32_t tag, int32_t i, int32_t def) {
  return DCODgetElementLongAtDef(top(n, tag), i, def);
}
double DCODgetTopDoubleDef(void* n, uint32_t tag, double def) { return DCODgetElementDoubleAt(top(n, tag), 0, def); }
double DCODgetTopDoubleAt(void* n, uint32_t tag, int32_t i) { return DCODgetElementDoubleAt(top(n, tag), i, 0.0); }
double DCODgetTopDoubleAtDef(void* n, uint32_t tag, int32_t i, double def) {
  return DCODgetElementDoubleAt(top(n, tag), i, def);
}
const char* DCODgetTopText(void* n, uint32_t tag) { return DCODgetElementTextAt(top(n, tag), 0); }
const char* DCODgetTopTextAt(void* n, uint32_t tag, int32_t i) { return DCODgetElementTextAt(top(n, tag), i); }

// ---- adders and putters -----------------------------------------------------

int32_t DCODaddInt(DCelement* e, int32_t n) {
  if (!e) return DCOD_BADARG;
  DCvalue* v = DCODaddValue(e);
  if (!v) return DCOD_NOMEM;
  return DCODsetValueInt(v, n);
}
int32_t DCODaddTimeText(DCelement* e, const char* t) { return addTextKind(e, t, DCOD_VT_TIME); }
int32_t DCODaddText(DCelement* e, const char* t) { return addTextKind(e, t, DCOD_VT_TEXT); }
int32_t DCODaddBinary(DCelement* e, const void* bytes, uint32_t size) {
  if (!e) return DCOD_BADARG;
  DCvalue* v = DCODaddValue(e);
  if (!v) return DCOD_NOMEM;
  return DCODsetValueBinary(v, bytes, size);
}

// Shared start of the putters. It relies on parameters named `container` and `tag`, declares `e`
// in the calling function and may return from it. Being several statements, it must stand at the
// top of a function body and not under an unbraced `if`. The kind check comes first so that the
// search never runs on something that is not a container.
#define PUT_PROLOGUE                                  \
  if (!isNode(container)) return DCOD_BADARG;         \
  DCelement* e = findOrCreate(container, tag);        \
  if (!e) return DCOD_NOMEM

int32_t DCODputInt(void* container, uint32_t tag, int32_t n) {
  PUT_PROLOGUE;
  return DCODaddInt(e, n);
}
int32_t DCODputDateText(void* container, uint32_t tag, const char* text) {
  PUT_PROLOGUE;
  return addTextKind(e, text, DCOD_VT_DATE);
}
int32_t DCODputTimeText(void* container, uint32_t tag, const char* text) {
  PUT_PROLOGUE;
  return addTextKind(e, text, DCOD_VT_TIME);
}
int32_t DCODputText(void* container, uint32_t tag, const char* text) {
  PUT_PROLOGUE;
  return addTextKind(e, text, DCOD_VT_TEXT);
}
int32_t DCODputDouble(void* container, uint32_t tag, double d) {
  PUT_PROLOGUE;
  DCvalue* v = DCODaddValue(e);
  if (!v) return DCOD_NOMEM;
  return DCODsetValueDouble(v, d);
}
int32_t DCODputBinary(void* container, uint32_t tag, const void* bytes, uint32_t size) {
  PUT_PROLOGUE;
  return DCODaddBinary(e, bytes, size);
}
int32_t DCODputTextByVR(void* container, uint32_t tag, const char* text) {
  PUT_PROLOGUE;
  // The element's own VR decides, whether the element was found or just created: DA stores a date,
  // TM a time, and the rest plain text.
  int32_t type = e->vr == DCOD_VR_DA ? DCOD_VT_DATE : e->vr == DCOD_VR_TM ? DCOD_VT_TIME : DCOD_VT_TEXT;
  return addTextKind(e, text, type);
}
int32_t DCODputUSArray(void* container, uint32_t tag, const uint16_t* numbers, int32_t count) {
  PUT_PROLOGUE;
  // The prologue has already run, so an empty array still leaves the element in the dataset, with
  // no value added. DCODputULArray does the same.
  if (!numbers || count <= 0) return DCOD_OK;
  DCvalue* v = DCODaddValue(e);
  if (!v) return DCOD_NOMEM;
  return DCODsetValuesUS(v, numbers, count);
}
int32_t DCODputULArray(void* container, uint32_t tag, const uint32_t* numbers, int32_t count) {
  PUT_PROLOGUE;
  if (!numbers || count <= 0) return DCOD_OK;
  DCvalue* v = DCODaddValue(e);
  if (!v) return DCOD_NOMEM;
  return DCODsetValuesUL(v, numbers, count);
}

// ---- root settings ----------------------------------------------------------

int64_t DCODstreamSize(BAstream* s) {
  // A result of 0 stands for an empty stream, a null one and a size that could not be found out.
  if (!s) return 0;
  // A file under read buffers is asked its size: seeking to the end would
  // throw the buffers away.
  BAstream* under = s;
  // Walks down through nested read buffers to the stream that owns the file. It stops at a dirty
  // buffer: its pending bytes are not in the file yet, so the file's size would be too small. That
  // case ends up in the seek below.
  while (under->kindTag == BA_STREAM_BUFFERED && !reinterpret_cast<BAbufferedStream*>(under)->dirty &&
         reinterpret_cast<BAbufferedStream*>(under)->inner)
    under = reinterpret_cast<BAbufferedStream*>(under)->inner;
  // The same for a file of a medium under read (each image of a series),
  // whose open took its status already.
  FILE *f = nullptr;
  if (under->kindTag == BA_STREAM_FILE) {
    f = reinterpret_cast<BAfileStream *>(under)->file;
  } else if (const NETFILE *net = BAstreamGetNetFile(under);
             net && net->fileKind == NET_LOCAL_FILE) {
    // Uses the status kept from the open and saves a system call per file. Only a regular file's
    // st_size is a byte length; other kinds fall through to the later ways.
    if (net->statusTaken && S_ISREG(net->status.st_mode)) return int64_t(net->status.st_size);
    f = net->file;
  }
  struct stat st;
  // A FILE last used for writing may hold bytes that fstat does not see, so it is measured by
  // seeking instead.
  if (f && !__fwriting(f) && fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode))
    return int64_t(st.st_size);
  // Last resort: seek to the end, read the position, then go back to where the caller was. A
  // failure at any step gives 0.
  int64_t here = s->tell(s);
  if (here < 0) return 0;
  if (s->seek(s, 0, 2) != 0) return 0;
  int64_t size = s->tell(s);
  if (s->seek(s, here, 0) != 0) return 0;
  return size < 0 ? 0 : size;
}

int32_t DCODsetStream(DCdata* root, BAstream* stream) {
  if (!root) return DCOD_BADARG;
  // Take the new reference first: attaching the stream already held must
  // not close it on the way.
  if (stream) stream->refCount++;
  // The old stream goes before the fields are cleared. With a null `stream` the function ends
  // there: the root is detached and both sizes are 0.
  if (root->stream) root->stream->close(root->stream);
  root->stream = nullptr;
  root->streamSize = 0;
  root->hdr.length = 0;
  if (stream) {
    root->stream = stream;
    root->streamSize = DCODstreamSize(stream);
    // The header length has 32 bits and is capped: a stream of 5,000,000,000 bytes gets 0xFFFFFFFF
    // here, while streamSize keeps the full number.
    root->hdr.length = root->streamSize > 0xFFFFFFFFll ? 0xFFFFFFFFu : uint32_t(root->streamSize);
  }
  return DCOD_OK;
}

int32_t DCODsetPath(DCdata* root, const char* path) {
  if (!root) return DCOD_BADARG;
  // Nothing to record is not an error, and the slots stay as they are.
  if (!path || !*path) return DCOD_OK;
  // Both separators are accepted: the folder keeps its trailing one.
  const char* last = nullptr;
  for (const char* p = path; *p; ++p)
    if (*p == '\\' || *p == '/') last = p;
  int32_t status = DCOD_OK;
  const char* name = path;
  // "/a/b/img" splits into the folder "/a/b/" and the name "img". A path whose only separator is
  // its first character, such as "/img", is not split: the whole of it becomes the name and no
  // folder is set.
  if (last && last != path) {
    name = last + 1;
    if (root->folder.set) {
      // A folder set earlier is kept, but the file name is still tried. The status is carried to
      // the end, so the caller learns of it even when the name was stored.
      status = DCOD_ALREADYSET;
    } else {
      root->folder.text = strndup(path, size_t(name - path));
      if (!root->folder.text) return DCOD_NOMEM;
      root->folder.set = 1;
    }
  }
  if (root->fileName.set) return DCOD_ALREADYSET;
  root->fileName.text = strdup(name);
  if (!root->fileName.text) return DCOD_NOMEM;
  root->fileName.set = 1;
  return status;
}

// The text returned here and by DCODgetFileName belongs to the root; the caller must not free it.
// Null means not set.
const char* DCODgetDirectory(DCdata* root) { return root && root->folder.set ? root->folder.text : nullptr; }
const char* DCODgetFileName(DCdata* root) { return root && root->fileName.set ? root->fileName.text : nullptr; }

int32_t DCODsetPrivateDictionary(DCdata* root, int32_t mode) {
  if (!root) return DCOD_BADARG;
  root->privateDictionary = mode;
  return DCOD_OK;
}
int32_t DCODgetPrivateDictionary(DCdata* root) { return root ? root->privateDictionary : 0; }

// A null uid changes nothing and just reports the current setting; DCODsetExplicitFromSyntax works
// the same way.
int32_t DCODsetByteOrderFromSyntax(DCdata* root, const char* uid) {
  if (!root) return 1234;
  if (uid) root->byteOrder = DCODtsByteOrder(uid);
  return root->byteOrder;
}
int32_t DCODgetByteOrder(void* node) {
  DCdata* r = DCODgetRoot(node);
  return r ? r->byteOrder : BA_BYTE_ORDER_LITTLE;
}
int32_t DCODsetExplicitFromSyntax(DCdata* root, const char* uid) {
  if (!root) return 1;
  if (uid) root->explicitVR = DCODtsExplicitVR(uid);
  return root->explicitVR;
}
int32_t DCODisExplicitVR(void* node) {
  DCdata* r = DCODgetRoot(node);
  return r ? r->explicitVR : 1;
}

// Sets or clears the given bit according to the predicate and leaves the others alone. With a null
// uid it only reads the bit. The result is 1 or 0, not the mask.
static int32_t setFlag(DCdata* root, const char* uid, uint32_t bit, int32_t (*pred)(const char*)) {
  if (!root) return 0;
  if (uid) {
    if (pred(uid)) root->syntaxFlags |= bit;
    else root->syntaxFlags &= ~bit;
  }
  return (root->syntaxFlags & bit) ? 1 : 0;
}
int32_t DCODsetRleFlag(DCdata* root, const char* uid) { return setFlag(root, uid, DCOD_TS_RLE, DCODtsIsRle); }
int32_t DCODsetLosslessJpegFlag(DCdata* root, const char* uid) {
  return setFlag(root, uid, DCOD_TS_LOSSLESS, DCODtsIsLossless);
}
int32_t DCODsetLossyJpegFlag(DCdata* root, const char* uid) { return setFlag(root, uid, DCOD_TS_LOSSY, DCODtsIsLossy); }
// Brings all four flags in line with one uid, so that nothing remains of an earlier syntax. Only
// the encapsulated flag is returned.
int32_t DCODsetSyntaxFlags(DCdata* root, const char* uid) {
  int32_t r = setFlag(root, uid, DCOD_TS_ENCAPSULATED, DCODisEncapsulatedSyntax);
  DCODsetRleFlag(root, uid);
  DCODsetLosslessJpegFlag(root, uid);
  DCODsetLossyJpegFlag(root, uid);
  return r;
}
static int32_t flagOf(void* node, uint32_t bit) {
  DCdata* r = DCODgetRoot(node);
  return r && (r->syntaxFlags & bit) ? 1 : 0;
}
int32_t DCODisEncapsulated(void* node) { return flagOf(node, DCOD_TS_ENCAPSULATED); }
int32_t DCODisRle(void* node) { return flagOf(node, DCOD_TS_RLE); }
int32_t DCODisLosslessJpeg(void* node) { return flagOf(node, DCOD_TS_LOSSLESS); }
int32_t DCODisLossyJpeg(void* node) { return flagOf(node, DCOD_TS_LOSSY); }

int32_t DCODsetBitsAllocated(DCdata* root, int32_t n) {
  if (!root) return 16;
  // Zero means "not known" here and keeps the current width. DCODsetPixelRepresentation has no
  // such test, since 0 is a valid representation.
  if (n != 0) root->bitsAllocated = n;
  return root->bitsAllocated;
}
int32_t DCODgetBitsAllocated(void* node) {
  DCdata* r = DCODgetRoot(node);
  return r ? r->bitsAllocated : 16;
}
int32_t DCODsetPixelRepresentation(DCdata* root, int32_t n) {
  if (!root) return 0;
  root->pixelRepresentation = n;
  return n;
}
int32_t DCODgetPixelRepresentation(void* node) {
  DCdata* r = DCODgetRoot(node);
  return r ? r->pixelRepresentation : 0;
}
int32_t DCODsetCurrentGroup(DCdata* root, uint16_t group) {
  if (!root) return DCOD_BADARG;
  root->currentGroup = group;
  return DCOD_OK;
}
uint16_t DCODgetCurrentGroup(DCdata* root) { return root ? root->currentGroup : 0; }
int32_t DCODgetLossyQuality(void* node) {
  DCdata* r = DCODgetRoot(node);
  return r ? r->lossyQuality : 75;
}

// Reads the element at the given node but stores the result in the root, where
// DCODgetBitsAllocated finds it. When the element is missing or has no value, the root keeps what
// it had.
int32_t DCODupdateBitsAllocated(void* node) {
  DCdata* r = DCODgetRoot(node);
  if (!node || !r) return DCOD_BADARG;
  DCelement* e = top(node, DCM_BitsAllocated);
  if (e && DCODhasValues(e)) r->bitsAllocated = DCODgetElementLong(e, r->bitsAllocated);
  return DCOD_OK;
}
int32_t DCODupdatePixelRepresentation(void* node) {
  DCdata* r = DCODgetRoot(node);
  if (!node || !r) return DCOD_BADARG;
  DCelement* e = top(node, DCM_PixelRepresentation);
  if (e && DCODhasValues(e)) r->pixelRepresentation = DCODgetElementLong(e, r->pixelRepresentation);
  return DCOD_OK;
}

// The match is exact, case and length included: "rgb" or "RGB " with a trailing blank gives 0, as
// do null and unknown names. The palette name is accepted with a blank and with an underscore.
int32_t DCODphotometricCode(const char* t) {
  if (!t) return 0;
  struct P { const char* name; int32_t code; };
  static const P table[] = {{"MONOCHROME1", DCOD_PHOTOMETRIC_MONOCHROME1},
                            {"MONOCHROME2", DCOD_PHOTOMETRIC_MONOCHROME2},
                            {"PALETTE COLOR", DCOD_PHOTOMETRIC_PALETTE},
                            {"PALETTE_COLOR", DCOD_PHOTOMETRIC_PALETTE},
                            {"RGB", DCOD_PHOTOMETRIC_RGB},
                            {"HSV", DCOD_PHOTOMETRIC_HSV},
                            {"ARGB", DCOD_PHOTOMETRIC_ARGB},
                            {"CMYK", DCOD_PHOTOMETRIC_CMYK},
                            {"YBR_FULL", DCOD_PHOTOMETRIC_YBR_FULL},
                            {"YBR_FULL_422", DCOD_PHOTOMETRIC_YBR_FULL_422},
                            {"YBR_PARTIAL_422", DCOD_PHOTOMETRIC_YBR_PARTIAL_422}};
  for (const P& p : table)
    if (strcmp(p.name, t) == 0) return p.code;
  return 0;
}

int32_t DCODreadPixelDescription(void* node, DCODpixelDescription* out) {
  if (!node || !out) return DCOD_BADARG;
  DCdata* r = DCODgetRoot(node);
  // Collected in a local and copied out at the end, so the caller's structure is written in one
  // go.
  DCODpixelDescription d{};
  d.columns = DCODgetTopLong(node, DCM_Columns);
  d.rows = DCODgetTopLong(node, DCM_Rows);
  d.byteOrder = r ? r->byteOrder : BA_BYTE_ORDER_LITTLE;
  d.samplesPerPixel = DCODgetTopLong(node, DCM_SamplesPerPixel);
  // A missing count reads as 0 and becomes 1, as does anything above 4. The bit widths and high
  // bit are passed on as read, so callers must check those themselves.
  if (d.samplesPerPixel < 1 || d.samplesPerPixel > 4) d.samplesPerPixel = 1;
  d.bitsAllocated = DCODgetTopLong(node, DCM_BitsAllocated);
  d.bitsStored = DCODgetTopLong(node, DCM_BitsStored);
  d.highBit = DCODgetTopLong(node, DCM_HighBit);
  d.pixelRepresentation = DCODgetTopLong(node, DCM_PixelRepresentation);
  if (d.pixelRepresentation < 0 || d.pixelRepresentation > 1) d.pixelRepresentation = 0;
  d.photometric = DCODphotometricCode(DCODgetTopText(node, DCM_PhotometricInterpretation));
  d.planarConfiguration = DCODgetTopLong(node, DCM_PlanarConfiguration);
  if (d.planarConfiguration < 0 || d.planarConfiguration > 1) d.planarConfiguration = 0;
  d.overlayPresent = DCODgetTopLong(node, DCM_OverlayRows) != 0 ? 1 : 0;
  *out = d;
  return DCOD_OK;
}

int32_t DCODgetPixelDescription(void* node, DCODpixelDescription* out) {
  if (!node || !out) return DCOD_BADARG;
  // A dataset root hands out the description stored in it, without looking at the elements;
  // changes made to elements since then do not show. Any other node is read afresh.
  if (static_cast<DCnode*>(node)->kind == DCOD_KIND_DATA) {
    *out = static_cast<DCdata*>(node)->pixel;
  } else {
    int32_t r = DCODreadPixelDescription(node, out);
    if (r != DCOD_OK) return r;
  }
  // Matters for the stored description only; the one just read already has 1 to 4 samples.
  if (out->samplesPerPixel <= 0) out->samplesPerPixel = 1;
  return DCOD_OK;
}

// ---- DCODset and File Meta Information ----------------------------------------

int32_t DCODapplyTransferSyntax(DCdata* root) {
  if (!root) return DCOD_BADARG;
  if (!root->transferSyntax.set) return DCOD_OK;
  const char* uid = root->transferSyntax.text;
  // The status of the text update is kept and returned last: byte order, VR mode and flags follow
  // the syntax even when the element could not be updated.
  int32_t r = firstValueText(root, DCM_TransferSyntaxUID, uid);
  DCODsetByteOrderFromSyntax(root, uid);
  DCODsetExplicitFromSyntax(root, uid);
  DCODsetSyntaxFlags(root, uid);
  return r;
}

int32_t DCODapplyMediaClass(DCdata* root) {
  if (!root) return DCOD_BADARG;
  if (!root->mediaClass.set) return DCOD_OK;
  int32_t r = firstValueText(root, DCM_MediaStorageSOPClassUID, root->mediaClass.text);
  // The dataset's own SOP Class UID must agree with the one in the File Meta group, so both are
  // written. The second is tried even after the first fails, and the first error is returned.
  // DCODapplyMediaInstance repeats this for the instance UID.
  int32_t r2 = firstValueText(root, DCM_SOPClassUID, root->mediaClass.text);
  return r != DCOD_OK ? r : r2;
}

int32_t DCODapplyMediaInstance(DCdata* root) {
  if (!root) return DCOD_BADARG;
  if (!root->mediaInstance.set) return DCOD_OK;
  int32_t r = firstValueText(root, DCM_MediaStorageSOPInstanceUID, root->mediaInstance.text);
  int32_t r2 = firstValueText(root, DCM_SOPInstanceUID, root->mediaInstance.text);
  return r != DCOD_OK ? r : r2;
}

int32_t DCODapplyMeta(DCdata* root) {
  if (!root) return DCOD_BADARG;
  // The steps stop at the first failure. The two updates at the end refresh the root's bit width
  // and sign from the elements and do not affect the result.
  int32_t r = DCODapplyTransferSyntax(root);
  if (r == DCOD_OK) r = DCODapplyMediaClass(root);
  if (r == DCOD_OK) r = DCODapplyMediaInstance(root);
  if (r != DCOD_OK) return r;
  DCODupdateBitsAllocated(root);
  DCODupdatePixelRepresentation(root);
  return DCOD_OK;
}

// Takes pairs of an int code and a value, closed by a single code 0 that has no value after it.
// Each value is fetched as an intptr_t, so callers must pass numbers at that width, not as a plain
// int, and texts as pointers.
int32_t DCODset(DCdata* root, ...) {
  if (!root) return DCOD_BADARG;
  int32_t result = DCOD_OK;
  va_list ap;
  va_start(ap, root);
  for (;;) {
    int code = va_arg(ap, int);
    if (code == 0) break;
    // Fetched before the code is looked at, so even an unknown code uses up its value and the next
    // pair is read from the right place.
    intptr_t word = va_arg(ap, intptr_t);
    const int32_t number = static_cast<int32_t>(word);
    const char* text = reinterpret_cast<const char*>(word);
    int32_t status = 0;
    switch (code) {
      case DCOD_SET_PREAMBLE_VERSION:
        // Overwrites on every call, while DCOD_SET_META_VERSION below takes effect once. Both
        // write the same version element, so the later write is the one that stays.
        root->preambleVersion = number;
        status = setVersionBytes(root, number);
        break;
      case DCOD_SET_PREAMBLE:
        root->preambleKnown = 1;
        root->preamble = number;
        break;
      case DCOD_SET_LOSSY_QUALITY:
        // A quality outside 1 to 100 is ignored without an error, and the previous one stays.
        if (number >= 1 && number <= 100) root->lossyQuality = number;
        break;
      case DCOD_SET_META_LENGTH: {
        DCelement* e = DCODresetElement(root, DCM_FileMetaInformationGroupLength);
        status = e ? DCODaddInt(e, number) : DCOD_NOMEM;
        break;
      }
      case DCOD_SET_META_VERSION:
        if (!root->metaVersionSet) {
          root->metaVersionSet = 1;
          root->metaVersion = number;
          status = setVersionBytes(root, number);
        }
        break;
      case DCOD_SET_MEDIA_CLASS:
        status = storeOnce(&root->mediaClass, text);
        if (status == DCOD_OK) status = replaceText(root, DCM_MediaStorageSOPClassUID, text);
        break;
      case DCOD_SET_MEDIA_INSTANCE:
        status = storeOnce(&root->mediaInstance, text);
        if (status == DCOD_OK) status = replaceText(root, DCM_MediaStorageSOPInstanceUID, text);
        break;
      case DCOD_SET_TRANSFER_SYNTAX:
        status = storeOnce(&root->transferSyntax, text);
        if (status == DCOD_OK) status = replaceText(root, DCM_TransferSyntaxUID, text);
        // Comes after the element has been replaced, so the root's byte order, VR mode and flags
        // change together with the stored uid.
        if (status == DCOD_OK) status = DCODapplyTransferSyntax(root);
        break;
      case DCOD_SET_IMPL_CLASS:
        status = storeOnce(&root->implClass, text);
        if (status == DCOD_OK) status = replaceText(root, DCM_ImplementationClassUID, text);
        break;
      case DCOD_SET_IMPL_VERSION:
        status = storeOnce(&root->implVersion, text);
        if (status == DCOD_OK) status = replaceText(root, DCM_ImplementationVersionName, text);
        break;
      case DCOD_SET_SOURCE_AE:
        // Has no slot in the root, so each non-null text replaces the one before.
        status = text ? replaceText(root, DCM_SourceApplicationEntityTitle, text) : 0;
        break;
      default:
        // The walk goes on after an unknown code; the pairs behind it are still applied.
        status = DCOD_BADLIST;
        break;
    }
    if (status != 0) result = status;
  }
  va_end(ap);
  return result;
}

// ---- helpers ------------------------------------------------------------------

int64_t DCODframeSize(void* node) {
  DCdata* root = DCODgetRoot(node);
  if (!root) return 0;
  // Held in 64 bits because the product outgrows 32: 65535 x 65535 x 3 samples is 12,884,508,675.
  int64_t rows = DCODgetTopLong(root, DCM_Rows);
  int64_t cols = DCODgetTopLong(root, DCM_Columns);
  int64_t spp = DCODgetTopLong(root, DCM_SamplesPerPixel);
  int64_t bits = DCODgetTopLong(root, DCM_BitsAllocated);
  if (rows < 0) rows = 0;
  if (cols < 0) cols = 0;
  if (spp <= 0) spp = 1;
  // Without an allocated width the stored width is used, which the code below rounds up to whole
  // bytes or packs.
  if (bits <= 0) bits = DCODgetTopLong(root, DCM_BitsStored);
  // Native YBR_FULL_422 stores two luminance samples and one of each chroma
  // sample per pair of pixels: two samples a pixel. Compressed frames
  // decode to three.
  if (spp == 3 && !(root->syntaxFlags & DCOD_TS_ENCAPSULATED)) {
    const int32_t pc = DCODphotometricCode(DCODgetTopText(root, DCM_PhotometricInterpretation));
    if (pc == DCOD_PHOTOMETRIC_YBR_FULL_422 || pc == DCOD_PHOTOMETRIC_YBR_PARTIAL_422) spp = 2;
  }
  int64_t pixels = rows * cols * spp;
  // With neither width known, each sample counts as one byte.
  if (bits <= 0) return pixels;
  // Samples narrower than a byte are packed (1-bit images and overlays):
  // rounding each sample up to a byte would claim eight times the data.
  if (bits < 8) return (pixels * bits + 7) / 8;
  // For example, 12 bits take (12 + 7) / 8 = 2 bytes, so 512 x 512 with one sample is 524,288
  // bytes. In the packed case above, 10 x 10 pixels of 1 bit are 100 bits, or 13 bytes.
  return pixels * ((bits + 7) / 8);
}

// Reads hours, minutes and seconds where srcPattern has h, m and s, then writes them where
// dstPattern has them. "142530" with "hhmmss" and "hh:mm:ss" gives "14:25:30"; "1425" gives
// "14:25:00", since a part not reached stays 0. The letters must be lower case. On success the
// caller owns *out and releases it with free.
int32_t DCODreformatTime(const char* src, const char* srcPattern, const char* dstPattern, char** out) {
  if (!src || !srcPattern || !dstPattern || !out) return DCOD_BADARG;
  *out = nullptr;
  size_t n = strlen(src), pn = strlen(srcPattern);
  // Only positions present in both the text and its pattern are read, so neither is overrun.
  if (pn < n) n = pn;
  int32_t parts[3] = {0, 0, 0};
  const char letters[3] = {'h', 'm', 's'};
  for (int k = 0; k < 3; ++k) {
    size_t i = 0;
    while (i < n && srcPattern[i] != letters[k]) ++i;
    // Only the first run of each letter counts, and at most nine digits of it: 999,999,999 still
    // fits in 32 bits.
    int32_t value = 0;
    for (int digits = 0; i < n && srcPattern[i] == letters[k] && digits < 9; ++i, ++digits)
      value = value * 10 + (src[i] - '0');
    parts[k] = value;
  }
  size_t m = strlen(dstPattern);
  // The result is as long as dstPattern; calloc's zero in the extra byte ends the string.
  char* t = static_cast<char*>(calloc(m + 1, 1));
  if (!t) return DCOD_NOMEM;
  for (size_t i = 0; i < m;) {
    int k = dstPattern[i] == 'h' ? 0 : dstPattern[i] == 'm' ? 1 : dstPattern[i] == 's' ? 2 : -1;
    if (k < 0) {
      t[i] = dstPattern[i];
      ++i;
      continue;
    }
    size_t j = i;
    while (j < m && dstPattern[j] == letters[k]) ++j;
    // Fill the run from the right; missing high digits become 0.
    int64_t v = parts[k] < 0 ? -int64_t(parts[k]) : parts[k];
    // The run's width decides: 14 fills "hhh" as "014", while a single "h" keeps only the last
    // digit, "4".
    for (size_t p = j; p > i; --p) {
      t[p - 1] = char('0' + v % 10);
      v /= 10;
    }
    i = j;
  }
  *out = t;
  return DCOD_OK;
}

// Works byte by byte, so p needs no alignment: 11 22 33 44 becomes 44 33 22 11. It reverses
// whatever the host's byte order is, so calling it twice restores the data.
int32_t DCODswap32(void* p) {
  if (!p) return DCOD_OK;
  unsigned char* b = static_cast<unsigned char*>(p);
  unsigned char t = b[0]; b[0] = b[3]; b[3] = t;
  t = b[1]; b[1] = b[2]; b[2] = t;
  return DCOD_OK;
}

int32_t DCODswap64(void* p) {
  if (!p) return DCOD_OK;
  unsigned char* b = static_cast<unsigned char*>(p);
  for (int i = 0; i < 4; ++i) {
    unsigned char t = b[i];
    b[i] = b[7 - i];
    b[7 - i] = t;
  }
  return DCOD_OK;
}

int32_t DCODswapPairs(void* buffer, int64_t count) {
  // `count` is in bytes, not pairs, here and in the two functions below.
  if (!buffer || count <= 0) return DCOD_OK;
  unsigned char* b = static_cast<unsigned char*>(buffer);
  // An odd count leaves the last byte alone: swapping it with the byte after
  // it would touch memory outside the buffer.
  for (int64_t i = 0; i + 1 < count; i += 2) {
    unsigned char t = b[i];
    b[i] = b[i + 1];
    b[i + 1] = t;
  }
  return DCOD_OK;
}

int32_t DCODswapWords(void* buffer, int64_t count) {
  // With 10 bytes, two words are reversed and the last 2 bytes stay.
  if (!buffer || count <= 0) return DCOD_OK;
  unsigned char* b = static_cast<unsigned char*>(buffer);
  // Whole words only; a tail of fewer than 4 bytes stays as it is.
  for (int64_t i = 0; i + 3 < count; i += 4) DCODswap32(b + i);
  return DCOD_OK;
}

int32_t DCODswapSamples(void* buffer, int64_t count, int32_t bitsAllocated) {
  // Samples of up to 8 bits have no byte order to change.
  if (!buffer || count <= 0 || bitsAllocated <= 8) return DCOD_OK;
  unsigned char* b = static_cast<unsigned char*>(buffer);
  // Whole samples only, each reversed by its own size; packed and odd widths
  // are OW words. A tail shorter than a sample stays as it is.
  if (bitsAllocated == 32) return DCODswapWords(buffer, count);
  if (bitsAllocated == 64) {
    for (int64_t i = 0; i + 7 < count; i += 8) DCODswap64(b + i);
    return DCOD_OK;
  }
  // Widths other than 32 and 64 land here, 12, 16 and 24 bits alike, and are swapped as 16-bit
  // words.
  return DCODswapPairs(buffer, count);
}

char* DCODtrimRight(char* text) {
  // Shortens the caller's own buffer, which must be writable, and returns the same pointer. Only
  // blanks go, not tabs or line ends; a text of nothing but blanks becomes empty.
  if (!text) return text;
  size_t n = strlen(text);
  while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
  return text;
}
