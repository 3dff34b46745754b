// Dataset access by tag, root options and File Meta Information, helpers.
#pragma once
#include <stdint.h>

#include "dicom/DCODtree.h"

#ifdef __cplusplus
extern "C" {
#endif

// Getters by tag: the plain family searches the node's whole subtree, the
// Top family only the node's own children.
int32_t DCODgetCount(void* node, uint32_t tag);
// The void pointer switches off the compiler's type check, and tree code such as
// DCODgetCharacterSetOf casts it straight to DCnode, so it must point at a tree node such as the
// root or an element.
int32_t DCODgetLong(void* node, uint32_t tag);
int32_t DCODgetLongAt(void* node, uint32_t tag, int32_t n);
double DCODgetDouble(void* node, uint32_t tag);
double DCODgetDoubleAt(void* node, uint32_t tag, int32_t n);
const char* DCODgetText(void* node, uint32_t tag);
const char* DCODgetTextAt(void* node, uint32_t tag, int32_t n);
uint32_t DCODgetLength(void* node, uint32_t tag);
// The position needs all 64 bits: an offset of 3000000000 would turn negative in an int32_t.
int64_t DCODgetValueOffset(void* node, uint32_t tag);
// A tag can recur inside sequence items, as (0008,0005) may, so the plain getters can answer from
// a nested item where these report on the node alone.
int32_t DCODgetTopCount(void* node, uint32_t tag);
int32_t DCODgetTopLong(void* node, uint32_t tag);
int32_t DCODgetTopLongDef(void* node, uint32_t tag, int32_t def);
int32_t DCODgetTopLongAt(void* node, uint32_t tag, int32_t n);
int32_t DCODgetTopLongAtDef(void* node, uint32_t tag, int32_t n, int32_t def);
double DCODgetTopDoubleDef(void* node, uint32_t tag, double def);
double DCODgetTopDoubleAt(void* node, uint32_t tag, int32_t n);
double DCODgetTopDoubleAtDef(void* node, uint32_t tag, int32_t n, double def);
const char* DCODgetTopText(void* node, uint32_t tag);
const char* DCODgetTopTextAt(void* node, uint32_t tag, int32_t n);

// Adders on an element and putters on a container (they append a value).
int32_t DCODaddInt(DCelement* e, int32_t n);
int32_t DCODaddTimeText(DCelement* e, const char* text);
// DCODsetCharacterSet relies on the appending: with flags 3 under code page 932 it sets the first
// value to ISO 2022 IR 13, then adds ISO 2022 IR 87 here as the second.
int32_t DCODaddText(DCelement* e, const char* text);
int32_t DCODaddBinary(DCelement* e, const void* bytes, uint32_t size);
int32_t DCODputInt(void* container, uint32_t tag, int32_t n);
int32_t DCODputDateText(void* container, uint32_t tag, const char* text);
int32_t DCODputTimeText(void* container, uint32_t tag, const char* text);
// Putting a tag twice does not replace its value; to replace, start from DCODresetElement as
// DCODsetCharacterSet does.
int32_t DCODputText(void* container, uint32_t tag, const char* text);
int32_t DCODputDouble(void* container, uint32_t tag, double d);
int32_t DCODputBinary(void* container, uint32_t tag, const void* bytes, uint32_t size);
int32_t DCODputTextByVR(void* container, uint32_t tag, const char* text);
// In explicit VR a US element has a 16-bit length field, so it can hold at most 32767 numbers
// (65534 bytes).
int32_t DCODputUSArray(void* container, uint32_t tag, const uint16_t* numbers, int32_t count);
// The same length field limits UL to 16383 numbers (65532 bytes).
int32_t DCODputULArray(void* container, uint32_t tag, const uint32_t* numbers, int32_t count);

// Root settings.
int64_t DCODstreamSize(BAstream* stream);
int32_t DCODsetStream(DCdata* root, BAstream* stream);
int32_t DCODsetPath(DCdata* root, const char* path);
const char* DCODgetDirectory(DCdata* root);
const char* DCODgetFileName(DCdata* root);
int32_t DCODsetPrivateDictionary(DCdata* root, int32_t mode);
int32_t DCODgetPrivateDictionary(DCdata* root);
// The standard UIDs share prefixes: 1.2.840.10008.1.2 is implicit little endian, while
// 1.2.840.10008.1.2.2 is explicit big endian, so only the whole text identifies a syntax.
int32_t DCODsetByteOrderFromSyntax(DCdata* root, const char* uid);
int32_t DCODgetByteOrder(void* node);
int32_t DCODsetExplicitFromSyntax(DCdata* root, const char* uid);
int32_t DCODisExplicitVR(void* node);
// The uid describes the dataset only; group 0002 before it is explicit VR little endian whatever
// the syntax.
int32_t DCODsetSyntaxFlags(DCdata* root, const char* uid);
int32_t DCODsetRleFlag(DCdata* root, const char* uid);
int32_t DCODsetLosslessJpegFlag(DCdata* root, const char* uid);
int32_t DCODsetLossyJpegFlag(DCdata* root, const char* uid);
int32_t DCODisEncapsulated(void* node);
int32_t DCODisRle(void* node);
int32_t DCODisLosslessJpeg(void* node);
int32_t DCODisLossyJpeg(void* node);
int32_t DCODsetBitsAllocated(DCdata* root, int32_t n);
int32_t DCODgetBitsAllocated(void* node);
// Decides how stored samples read: the 16-bit word 0xFFFF is 65535 under 0 (unsigned) and -1 under
// 1 (two's complement).
int32_t DCODsetPixelRepresentation(DCdata* root, int32_t n);
int32_t DCODgetPixelRepresentation(void* node);
int32_t DCODsetCurrentGroup(DCdata* root, uint16_t group);
uint16_t DCODgetCurrentGroup(DCdata* root);
int32_t DCODgetLossyQuality(void* node);
int32_t DCODupdateBitsAllocated(void* node);
int32_t DCODupdatePixelRepresentation(void* node);
int32_t DCODreadPixelDescription(void* node, DCODpixelDescription* out);
int32_t DCODgetPixelDescription(void* node, DCODpixelDescription* out);
// Photometric interpretation codes (0: none or unknown).
enum {
  // The lowest sample value is shown white here and black in MONOCHROME2, so mixing up the two
  // codes inverts the image.
  DCOD_PHOTOMETRIC_MONOCHROME1 = 1,
  DCOD_PHOTOMETRIC_MONOCHROME2 = 2,
  DCOD_PHOTOMETRIC_PALETTE = 3,
  DCOD_PHOTOMETRIC_RGB = 4,
  DCOD_PHOTOMETRIC_HSV = 5,
  DCOD_PHOTOMETRIC_ARGB = 6,
  DCOD_PHOTOMETRIC_CMYK = 7,
  DCOD_PHOTOMETRIC_YBR_FULL = 8,
  // Two neighbouring pixels share one Cb and one Cr, so at 8 bits a pair takes 4 bytes instead of
  // 6.
  DCOD_PHOTOMETRIC_YBR_FULL_422 = 9,
  DCOD_PHOTOMETRIC_YBR_PARTIAL_422 = 10,
};
int32_t DCODphotometricCode(const char* text);

// DCODset codes. Values are pointer-sized words: texts as pointers, numbers
// as intptr_t (only their low 32 bits are used).
enum {
  DCOD_SET_PREAMBLE_VERSION = 1,
  DCOD_SET_PREAMBLE = 9,
  DCOD_SET_LOSSY_QUALITY = 12,
  // From here on the codes equal the DICOM tags, group in the high 16 bits: 0x20010 is
  // (0002,0010).
  DCOD_SET_META_LENGTH = 0x20000,
  DCOD_SET_META_VERSION = 0x20001,
  DCOD_SET_MEDIA_CLASS = 0x20002,
  DCOD_SET_MEDIA_INSTANCE = 0x20003,
  DCOD_SET_TRANSFER_SYNTAX = 0x20010,
  DCOD_SET_IMPL_CLASS = 0x20012,
  DCOD_SET_IMPL_VERSION = 0x20013,
  DCOD_SET_SOURCE_AE = 0x20016
};
// Variadic arguments are not converted to the width that is read, so a plain int must be cast to
// intptr_t where pointers have 64 bits.
int32_t DCODset(DCdata* root, ...);
int32_t DCODapplyTransferSyntax(DCdata* root);
int32_t DCODapplyMediaClass(DCdata* root);
int32_t DCODapplyMediaInstance(DCdata* root);
int32_t DCODapplyMeta(DCdata* root);

// Helpers.
int64_t DCODframeSize(void* node);
int32_t DCODreformatTime(const char* source, const char* sourcePattern, const char* targetPattern, char** out);
int32_t DCODswap32(void* p);
int32_t DCODswap64(void* p);
int32_t DCODswapPairs(void* buffer, int64_t count);
int32_t DCODswapWords(void* buffer, int64_t count);
// Byte-reverses every whole sample of bitsAllocated bits (16, 32, 64; other
// widths above 8 as 16-bit words; 8 and below: nothing).
int32_t DCODswapSamples(void* buffer, int64_t count, int32_t bitsAllocated);
// The parameter is not const, so C++ code cannot pass a string literal.
char* DCODtrimRight(char* text);

#ifdef __cplusplus
}
#endif
