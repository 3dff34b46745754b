// Data dictionary, value representation codes, UID and transfer-syntax tables.
#pragma once
#include <stdint.h>

// Value representation codes. 0..32 are the classic table; the newer VRs
// follow from 33 so that stored codes keep their meaning.
enum {
  DCOD_VR_AE = 0, DCOD_VR_AS = 1, DCOD_VR_AT = 2, DCOD_VR_CS = 3, DCOD_VR_DA = 4,
  DCOD_VR_DS = 5, DCOD_VR_FD = 6, DCOD_VR_FL = 7, DCOD_VR_IS = 8, DCOD_VR_LO = 9,
  DCOD_VR_LT = 10, DCOD_VR_XX = 11, DCOD_VR_OB = 12, DCOD_VR_OW = 13, DCOD_VR_OWOB = 14,
  DCOD_VR_PN = 15, DCOD_VR_SH = 16, DCOD_VR_SL = 17, DCOD_VR_SQ = 18, DCOD_VR_SS = 19,
  DCOD_VR_ST = 20, DCOD_VR_TM = 21, DCOD_VR_UI = 22, DCOD_VR_UL = 23, DCOD_VR_US = 24,
  DCOD_VR_USSS = 25, DCOD_VR_UN = 26, DCOD_VR_DT = 27, DCOD_VR_RET = 28, DCOD_VR_FLAG = 29,
  DCOD_VR_UT = 30, DCOD_VR_QQ = 31, DCOD_VR_OF = 32,
  DCOD_VR_UC = 33, DCOD_VR_UR = 34, DCOD_VR_OD = 35, DCOD_VR_OL = 36, DCOD_VR_OV = 37,
  DCOD_VR_SV = 38, DCOD_VR_UV = 39,
  DCOD_VR_COUNT = 40
};

#define DCOD_VM_N 0xFFFFu

// One dictionary row; elements cache a copy of theirs.
typedef struct DCODdictEntry {
  uint32_t tag;
  uint16_t vr;
  uint16_t vm;
  const char* name;
} DCODdictEntry;

// Reference-counted user dictionary (private dictionary mode 3).
typedef struct DCODuserDictionary {
  int32_t refCount;
  DCODdictEntry** rows;   // ascending tag order; names owned
  int32_t rowCount;
  int32_t reserved;
} DCODuserDictionary;

// The private tags this system reads and writes: the Hitachi rows, its own
// datalist and tagged-image rows, and its interpretation group.
// clang-format off
constexpr uint32_t DCP_HitachiCreator = 0x00090010u;
constexpr uint32_t DCP_HitachiBestGammaCurve = 0x00091020u;
constexpr uint32_t DCP_HitachiGammaCurve = 0x00091030u;
constexpr uint32_t DCP_DatalistType = 0x00194000u;
constexpr uint32_t DCP_DatalistVersion = 0x00194010u;
constexpr uint32_t DCP_DatalistTag = 0x00194020u;
constexpr uint32_t DCP_DatalistTagValue = 0x00194030u;
constexpr uint32_t DCP_DatalistFormat = 0x00194040u;
constexpr uint32_t DCP_DatalistData = 0x00194050u;
constexpr uint32_t DCP_TaggedImage = 0x00210052u;
constexpr uint32_t DCP_ResultInstanceUID = 0x40091005u;
constexpr uint32_t DCP_InterpretationDescription = 0x40091010u;
constexpr uint32_t DCP_InterpretationKeyword = 0x40091020u;
constexpr uint32_t DCP_InterpretationFormat = 0x40091030u;
constexpr uint32_t DCP_InterpretationTextInstanceUID = 0x40091040u;
constexpr uint32_t DCP_InterpretationDataLength = 0x4009104Fu;
constexpr uint32_t DCP_InterpretationData = 0x40091050u;
// clang-format on

// Private dictionary modes of a root.
enum { DCOD_PRIVDICT_NONE = 0, DCOD_PRIVDICT_OWN = 1, DCOD_PRIVDICT_HITACHI = 2, DCOD_PRIVDICT_USER = 3 };

// Generated standard tables (DCODdictData.cpp).
extern const DCODdictEntry DCODstdDictionary[];
extern const int32_t DCODstdDictionaryCount;
extern const DCODdictEntry DCODunknownEntry;

const DCODdictEntry* DCODdictSearch(int32_t count, uint32_t tag, const DCODdictEntry* table);
// Same over an array of row pointers (user dictionary).
const DCODdictEntry* DCODdictSearchRows(int32_t count, uint32_t tag, DCODdictEntry* const* rows);
const char* DCODtagName(uint32_t tag);
// Entry for a tag in a given private dictionary mode (user dictionary for mode 3).
const DCODdictEntry* DCODdictFind(uint32_t tag, int32_t privateMode, const DCODuserDictionary* user);

const char* DCODvrName(int32_t code);
int32_t DCODvrCode(const char* name);
int32_t DCODvrMaxSize(int32_t code);
// 1 for the VRs whose explicit form has two reserved bytes and a 32-bit length.
int32_t DCODvrHasLongLength(int32_t code);
// Whether the reader holds values of the VR as text: every VR but numbers,
// binary data, sequences and items.
int32_t DCODvrIsText(int32_t code);

const char* DCODuidName(const char* uid);
// Compression family of a transfer syntax.
enum {
  DCOD_COMPRESSION_NONE = 0,              // native (implicit or explicit VR)
  DCOD_COMPRESSION_JPEG = 1,              // lossy JPEG processes
  DCOD_COMPRESSION_LOSSLESS = 2,          // lossless JPEG and JPEG-LS lossless
  DCOD_COMPRESSION_PRIVATE_LOSSLESS = 3,  // the private 16-bit lossless syntax
  DCOD_COMPRESSION_RLE = 4,
  DCOD_COMPRESSION_UNKNOWN = 5,           // null or not in the table
};
int32_t DCODtsCompression(const char* uid);
int32_t DCODtsByteOrder(const char* uid);
int32_t DCODtsExplicitVR(const char* uid);
int32_t DCODisEncapsulatedSyntax(const char* uid);
int32_t DCODtsIsLossless(const char* uid);
int32_t DCODtsIsRle(const char* uid);
int32_t DCODtsIsLossy(const char* uid);
int32_t DCODisImageStorageClass(const char* uid);
int32_t DCODisCurveOrWaveformClass(const char* uid);
const char* DCODmodalityCode(const char* sopClassUid);

int32_t DCODreleaseUserDictionary(DCODuserDictionary* dict);

// UID registry rows (generated): sorted by UID for binary search.
typedef struct DCODuidRow {
  const char* uid;
  const char* name;
} DCODuidRow;
extern const DCODuidRow DCODuidTable[];
extern const int32_t DCODuidTableCount;
