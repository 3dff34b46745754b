// In-memory DICOM dataset: a root (DCdata), elements and items (DCelement)
// and values (DCvalue), every one a node of the DCODlist library.
#pragma once
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "base/BAbyteOrder.h"
#include "dicom/DCODdict.h"
#include "dicom/DCODlist.h"

typedef struct BAstream BAstream;

#ifdef __cplusplus
extern "C" {
#endif

// DCOD status codes.
enum {
  DCOD_OK = 1,
  DCOD_END = 4,
  DCOD_NOMEM = 8,
  DCOD_BADLIST = 9,
  DCOD_BADARG = 10,
  DCOD_ALREADYSET = 11,
  DCOD_NOOPEN = 12,
  DCOD_NOSTREAM = 13,
  DCOD_READERR = 14,
  DCOD_WRITEERR = 15,
  DCOD_SEEKERR = 16,
  DCOD_NODICM = 17,
  DCOD_BADVR = 18,
  DCOD_UNWRITABLE = 19,
  DCOD_INVALID = 23,
  DCOD_NOTFOUND = 25,
  DCOD_ITEMEND = 26,
  DCOD_SEQEND = 27,
  DCOD_NOFRAME = 28,
  DCOD_CODEC = 31
};

// Node kinds.
enum { DCOD_KIND_DATA = 100, DCOD_KIND_ELEMENT = 101, DCOD_KIND_VALUE = 102, DCOD_KIND_PROCESSED = 103 };

// Value types.
enum {
  DCOD_VT_RAW = 0, DCOD_VT_INT = 1, DCOD_VT_TEXT = 2, DCOD_VT_DOUBLE = 3, DCOD_VT_NONE = 4,
  DCOD_VT_DATE = 6, DCOD_VT_TIME = 7, DCOD_VT_BINARY = 8
};

#define DCOD_TAG(g, e) ((uint32_t)(((uint32_t)(g) << 16) | (uint32_t)(e)))
#define DCOD_UNDEFINED_LENGTH 0xFFFFFFFFu

// Transfer-syntax flag bits of a root.
enum { DCOD_TS_ENCAPSULATED = 1, DCOD_TS_RLE = 2, DCOD_TS_LOSSY = 4, DCOD_TS_LOSSLESS = 8 };

// Common header of every tree node, after the list-node header.
typedef struct DCnode {
  DCODlistNode link;
  struct DCnode* owner;
  int32_t kind;
  int32_t sorted;
  int64_t fileOffset;   // element: position of its tag; value: of its bytes
  uint32_t length;      // element: wire length; value: byte length; root: stream size
} DCnode;

typedef struct DCdata DCdata;

// Image description read from the pixel module (also the codec image
// descriptor's fields, in its order).
typedef struct DCODpixelDescription {
  int32_t columns;
  int32_t rows;
  int32_t byteOrder;
  int32_t samplesPerPixel;
  int32_t bitsAllocated;
  int32_t bitsStored;
  int32_t highBit;
  int32_t pixelRepresentation;
  int32_t photometric;
  int32_t planarConfiguration;
  int32_t overlayPresent;
} DCODpixelDescription;

// Frame callbacks of a processed value.
typedef void* (*DCODframeReadFn)(DCdata* root, BAstream* source, int32_t frameNumber, uint32_t size,
                                 int64_t dataOffset);
typedef uint32_t (*DCODframeSizeFn)(DCdata* root, BAstream* source, int32_t frameNumber, int64_t dataOffset);
typedef void (*DCODframeReleaseFn)(void* buffer);
typedef int32_t (*DCODframeWriteFn)(DCdata* root, void* buffer, BAstream* out);

typedef struct DCvalue {
  DCnode hdr;
  int32_t type;
  int32_t valid;
  int32_t integer;
  double dbl;
  char* data;           // owned; what the reader loads ends with an extra NUL
                        // (a text cut by a NUL keeps its bytes past it, all
                        // counted in hdr.length)
  // Processed value (one frame of pixel data) only: a plain value's node
  // ends here (DCOD_PLAIN_VALUE_SIZE), so these are read after a check of
  // hdr.kind. A DICOMDIR holds a hundred thousand plain values.
  int64_t dataOffset;   // position of the frame's bytes in its source
  int32_t frameNumber;  // 1 for the first frame
  BAstream* source;     // counted reference, given back when the value is freed
  DCODframeReadFn read;
  DCODframeSizeFn size;
  DCODframeReleaseFn release;
  DCODframeWriteFn write;
  int32_t byteOrder;    // of the delivered bytes (BAbyteOrder.h)
  int64_t spanEnd;      // just after the frame's stored bytes in the file (its last fragment)
} DCvalue;

// The bytes of a plain value's node: the fields before the frame's.
#define DCOD_PLAIN_VALUE_SIZE offsetof(DCvalue, dataOffset)

typedef struct DCelement {
  DCnode hdr;
  DCODlist children;    // items of a sequence, or elements of an item
  uint32_t tag;
  uint16_t vr;
  DCODlist values;
  DCODdictEntry entry;  // cached dictionary row
  int32_t hasEntry;
} DCelement;

typedef struct DCODtext {
  int32_t set;
  char* text;
} DCODtext;

typedef int32_t (*DCODelementHookFn)(DCdata* root, DCelement* element, void* userData);
typedef int32_t (*DCODitemHookFn)(DCdata *root, BAstream *stream, int64_t itemOffset,
                                  uint32_t length, void *userData);
typedef BAstream* (*DCODstreamWrapperFn)(DCdata* root, BAstream* stream);

struct DCdata {
  DCnode hdr;
  DCODlist elements;
  BAstream* stream;
  int64_t streamSize;   // full size; hdr.length holds it clamped to 32 bits
  DCODtext folder;
  DCODtext fileName;
  int32_t preambleVersion;
  DCODtext transferSyntax;
  DCODtext mediaClass;
  DCODtext mediaInstance;
  int32_t preambleKnown;
  int32_t preamble;
  DCODtext implClass;
  DCODtext implVersion;
  int32_t metaVersionSet;
  int32_t metaVersion;
  DCelement* lastElement;
  DCvalue* lastValue;
  int32_t byteOrder;
  uint32_t syntaxFlags;
  int32_t explicitVR;
  int32_t bitsAllocated;
  int32_t pixelRepresentation;
  uint16_t currentGroup;
  int32_t pixelValid;
  DCODpixelDescription pixel;
  int32_t lossyQuality;
  int64_t openItemPos;
  DCODstreamWrapperFn streamWrapper;
  int32_t privateDictionary;
  DCODuserDictionary* userDictionary;
  int32_t sequenceDepth;
  uint32_t hookTag;
  DCODelementHookFn hook;
  void* hookData;
  // Set by the reader: a sequence or item claimed more bytes than the
  // stream holds and was read up to its end.
  int32_t cutShort;
  // Set by a writer whose format keeps no group lengths outside the File
  // Meta Information (a DICOMDIR): the File Meta's own group length then
  // adds none to the dataset's groups.
  int32_t metaGroupLengthOnly;
  // Items of one top-level sequence handed whole to a hook (DCODsetItemHook).
  uint32_t itemHookSequence;
  DCODitemHookFn itemHook;
  void *itemHookData;
};

// Construction and destruction.
int32_t DCODnewData(DCdata** out);
DCelement* DCODnewElement(void* container, uint32_t tag);
// Moves an element with its values and items from where it is to the end
// of container (another data set or element; not inside the element).
int32_t DCODmoveElement(void* container, DCelement* e);
DCelement* DCODnewElementGE(void* container, uint16_t group, uint16_t element);
DCelement* DCODnewItem(void* container);
DCelement* DCODnewItemDelimiter(void* container);
DCelement* DCODnewSequenceDelimiter(void* container);
// Finds and caches the element's dictionary row (DCOD_NOTFOUND: the unknown row).
int32_t DCODdictLookup(DCelement* element);
// The cached row's name, null before a look-up.
const char* DCODelementName(const DCelement* element);
int32_t DCODdictVR(DCelement* element);
DCvalue* DCODaddValue(DCelement* element);
DCvalue* DCODaddProcessedValue(DCelement* element);
DCelement* DCODresetElement(void* container, uint32_t tag);
DCelement* DCODfindOrCreateElement(void* container, uint32_t tag, int32_t* existed);
int32_t DCODremoveElement(DCODlist* ownerList, DCelement* element);
int32_t DCODdeleteElement(void* container, uint32_t tag);
// Takes element out of the container holding it and frees it, children too:
// that very element, where DCODdeleteElement takes the first of its tag.
int32_t DCODdropElement(DCelement* element);
int32_t DCODclearData(DCdata* root);
int32_t DCODdeleteData(DCdata** root);

// Value setters.
int32_t DCODsetValueInt(DCvalue* v, int32_t n);
int32_t DCODsetValueTextKind(DCvalue* v, const char* text, int32_t type);
int32_t DCODsetValueText(DCvalue* v, const char* text);
int32_t DCODsetValueDateText(DCvalue* v, const char* text);
int32_t DCODsetValueTimeText(DCvalue* v, const char* text);
int32_t DCODsetValueDouble(DCvalue* v, double d);
int32_t DCODsetValueBinary(DCvalue* v, const void* bytes, uint32_t size);
int32_t DCODsetValuesUS(DCvalue* v, const uint16_t* numbers, int32_t count);
int32_t DCODsetValuesUL(DCvalue* v, const uint32_t* numbers, int32_t count);

// Value getters.
int32_t DCODgetValueLong(DCvalue* v);
double DCODgetValueDouble(DCvalue* v);
const char* DCODgetValueText(DCvalue* v);

// Element-level access.
DCvalue* DCODnextValue(DCelement* e, DCvalue* cursor);
int32_t DCODcountValues(const DCelement* e);
DCvalue* DCODvalueAt(DCelement* e, int32_t n);
int32_t DCODgetElementLong(DCelement* e, int32_t def);
int32_t DCODgetElementLongAtDef(DCelement* e, int32_t n, int32_t def);
int32_t DCODgetElementLongAt(DCelement* e, int32_t n);
double DCODgetElementDouble(DCelement* e, double def);
double DCODgetElementFirstDouble(DCelement* e);
double DCODgetElementDoubleAt(DCelement* e, int32_t n, double def);
const char* DCODgetElementText(DCelement* e);
const char* DCODgetElementTextAt(DCelement* e, int32_t n);
int64_t DCODgetElementOffset(DCelement* e);
uint32_t DCODgetElementLength(DCelement* e);
uint32_t DCODgetTag(const DCelement* e);
int32_t DCODgetVR(const DCelement* e);
int32_t DCODhasChildren(const DCelement* e);
int32_t DCODhasValues(const DCelement* e);
DCdata* DCODgetRoot(void* node);
int64_t DCODgetFileOffset(const void* node);
uint32_t DCODgetFileSize(const void* node);

// Walkers. DCODnavigate takes (mode, cursor pointer) pairs ended by 0; the
// cursors are pointer-sized.
enum {
  DCOD_NAV_PREAMBLE_VERSION = 1, DCOD_NAV_FIRST = 4, DCOD_NAV_NEXT_IN_TREE = 5, DCOD_NAV_NEXT_SIBLING = 6,
  DCOD_NAV_NEXT_VALUE = 7, DCOD_NAV_NEXT_CHILD = 8, DCOD_NAV_PREAMBLE = 9, DCOD_NAV_LAST = 11,
  DCOD_NAV_MEDIA_CLASS = 0x20002, DCOD_NAV_MEDIA_INSTANCE = 0x20003, DCOD_NAV_TRANSFER_SYNTAX = 0x20010
};
int32_t DCODnavigate(void* node, ...);
int32_t DCODnavigateData(DCdata* root, int32_t mode, void** cursor);
int32_t DCODnavigateElement(DCelement* e, int32_t mode, void** cursor);
void* DCODnextInTree(void* node);
DCelement* DCODfindElement(void* container, void* start, uint32_t tag, int32_t deep);
DCelement* DCODfindElementByNumber(void* container, void* start, uint32_t tag, int32_t deep);
DCelement* DCODfirstChild(void* container);
DCelement* DCODnextSibling(DCelement* e);

// Ordering and group lengths.
int32_t DCODsortElements(void* node);
int32_t DCODaddGroupLengths(DCdata* root);

// Dump.
typedef int32_t (*DCODprintFn)(void* userArg, const char* line);
int32_t DCODprintLine(void* file, const char* line);
int32_t DCODdump(DCdata* root, FILE* file);
int32_t DCODdumpIndented(DCdata* root, FILE* file, int32_t indent);
int32_t DCODdumpTree(void* node, DCODprintFn print, void* userArg, int32_t indent);
// Display text of a value (writes into buf, returns buf).
const char* DCODgetValueDisplayText(DCelement* e, DCvalue* v, char* buf, size_t size);

#ifdef __cplusplus
}
#endif
