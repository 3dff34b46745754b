/*
 * Answers questions about DICOM tags, value representations and UIDs from constant tables. Tag
 * look-ups meet in DCODdictFind, which tries the standard dictionary for even groups and then one
 * private table chosen by the mode. The transfer-syntax tests rest on DCODtsCompression or on
 * direct UID comparisons, and the SOP class tests scan short lists. Tables searched by halving
 * must stay sorted, while the scanned ones may be in any order. Results point into the tables and
 * are not the caller's to free; those from a user dictionary last only until
 * DCODreleaseUserDictionary frees it.
 */
#include "dicom/DCODdict.h"

#include <stdlib.h>
#include <string.h>

#include <array>

#include "base/BAbyteOrder.h"

namespace {

// Indexed by DCOD_VR_ code, so the order must follow the enum: "UN" stands at 26 and "UV" at 39. A
// new VR needs its row here and in kVrMaxSize at the same index.
const char *const kVrNames[DCOD_VR_COUNT] = {
    "AE",   "AS",   "AT", "CS", "DA", "DS", "FD", "FL", "IS", "LO", "LT", "XX",   "OB", "OW",
    "OWOB", "PN",   "SH", "SL", "SQ", "SS", "ST", "TM", "UI", "UL", "US", "USSS", "UN", "DT",
    "RET",  "FLAG", "UT", "??", "OF", "UC", "UR", "OD", "OL", "OV", "SV", "UV"};

// Also indexed by code. -1 means that no maximum is given; for the binary numbers the entry is the
// size of one value, such as 8 for FD.
const int32_t kVrMaxSize[DCOD_VR_COUNT] = {
    16,   4,  4,  16, 8, 16, 8,  4,  12, 128, 20480, -1, -1, -1, -1, 640, 32, 4,  -1, 2,
    2048, 16, 64, 4,  2, 2,  -1, 26, -1, -1,  -1,    -1, -1, -1, -1, -1,  -1, -1, 8,  8};

// DCODdictSearch halves this table, so the rows must stay in ascending tag order, named constants
// included: DCP_InterpretationDataLength (0x4009104F) has to stand before DCP_InterpretationData
// (0x40091050). A row out of place could make itself or others impossible to find.
const DCODdictEntry kOwnPrivate[] = {
    {0x00190020u, DCOD_VR_LO, 1, "Korvent private identification code"},
    {0x00190040u, DCOD_VR_LO, 1, "Korvent private identification code"},
    {0x00192000u, DCOD_VR_DS, 3, "HMSA PET/CT Calibration Offset"},
    {0x00192010u, DCOD_VR_UI, 1, "HMSA PET/CT CT map series instance UID"},
    {0x00192020u, DCOD_VR_UI, 1, "HMSA PET/CT Scanogram series instance UID"},
    {0x00192030u, DCOD_VR_FL, 3, "HMSA PET/CT Bed Layout Axial Definition"},
    {0x00192040u, DCOD_VR_US, DCOD_VM_N, "HMSA PET/CT Transmission Data availability"},
    {0x00192050u, DCOD_VR_US, DCOD_VM_N, "HMSA PET/CT Ct Map Data availability"},
    {DCP_DatalistType, DCOD_VR_LO, 1, "Korvent Datalist type"},
    {DCP_DatalistVersion, DCOD_VR_LO, 1, "Korvent Datalist version"},
    {DCP_DatalistTag, DCOD_VR_LO, 10, "Korvent Datalist tag"},
    {DCP_DatalistTagValue, DCOD_VR_LO, 10, "Korvent Datalist tag value"},
    {DCP_DatalistFormat, DCOD_VR_CS, 1, "Korvent Datalist format"},
    {DCP_DatalistData, DCOD_VR_OB, 1, "Korvent Datalist data"},
    {DCP_TaggedImage, DCOD_VR_CS, 1, "Kvt Tagged Image"},
    {0x21310001u, DCOD_VR_LO, 1, "Destination IP Address"},
    {0x21310002u, DCOD_VR_UL, 1, "Destination Port Number"},
    {0x21310003u, DCOD_VR_ST, 1, "Configuration File"},
    {0x21310004u, DCOD_VR_ST, 1, "Spooler Directory"},
    {0x21310005u, DCOD_VR_UL, 1, "Spooler Status"},
    {0x21310010u, DCOD_VR_UL, 1, "Printer State"},
    {0x21310011u, DCOD_VR_UL, 1, "Printer Tested Flag"},
    {0x21310012u, DCOD_VR_LO, 1, "User Defined Printer Name"},
    {0x21310020u, DCOD_VR_UL, 1, "Supported DPI Resolution"},
    {0x21310021u, DCOD_VR_ST, 1, "Supported Film Size IDs"},
    {0x21310022u, DCOD_VR_ST, 1, "Supported Medium Types"},
    {0x21310023u, DCOD_VR_US, 1, "Allow Job Control"},
    {0x21310024u, DCOD_VR_US, 1, "Allow Grayscale Printing"},
    {0x21310025u, DCOD_VR_US, 1, "Allow Color Printing"},
    {0x21310026u, DCOD_VR_US, 1, "Include Owner ID"},
    {0x21310027u, DCOD_VR_US, 1, "Use Secure Connection"},
    {0x40090000u, DCOD_VR_UL, 1, "Interpretation Group Length"},
    {DCP_ResultInstanceUID, DCOD_VR_UI, 1, "DCMdata_KvtResultInstanceUID"},
    {DCP_InterpretationDescription, DCOD_VR_LO, 1, "Kvt Interpretation Description"},
    {DCP_InterpretationKeyword, DCOD_VR_LO, 10, "Kvt Interpretation Keyword"},
    {DCP_InterpretationFormat, DCOD_VR_LO, 1, "Kvt Interpretation Format"},
    {DCP_InterpretationTextInstanceUID, DCOD_VR_UI, 1, "Kvt Interpretation Text Instance UID"},
    {DCP_InterpretationDataLength, DCOD_VR_UL, 1, "Kvt Interpretation Data Length"},
    {DCP_InterpretationData, DCOD_VR_OB, 1, "Kvt Interpretation Data"},
};

// Ascending by tag as well, for the same binary search.
const DCODdictEntry kHitachi[] = {
    {0x00090000u, DCOD_VR_UL, 1, "Group Length"},
    {DCP_HitachiCreator, DCOD_VR_LO, 1, "HITACHI XRAY"},
    {DCP_HitachiBestGammaCurve, DCOD_VR_US, 1, "HITACHI DR Best Gamma Curve"},
    {DCP_HitachiGammaCurve, DCOD_VR_OB, DCOD_VM_N, "HITACHI DR Gamma Curve"},
};

// Pairs a transfer syntax UID with its DCOD_COMPRESSION_ family.
struct TsCode {
  const char *uid;
  int32_t code;
};
// Scanned from the top with exact comparison, so order is free. A syntax without a row is reported
// as DCOD_COMPRESSION_UNKNOWN, which also affects DCODtsIsLossy.
const TsCode kTsCodes[] = {
    {"1.2.840.10008.1.2", DCOD_COMPRESSION_NONE},
    {"1.2.840.10008.1.2.1", DCOD_COMPRESSION_NONE},
    {"1.2.840.10008.1.2.2", DCOD_COMPRESSION_NONE},
    {"1.2.840.10008.1.2.4.50", DCOD_COMPRESSION_JPEG},
    {"1.2.840.10008.1.2.4.51", DCOD_COMPRESSION_JPEG},
    {"1.2.840.10008.1.2.4.52", DCOD_COMPRESSION_JPEG},
    {"1.2.840.10008.1.2.4.53", DCOD_COMPRESSION_JPEG},
    {"1.2.840.10008.1.2.4.54", DCOD_COMPRESSION_JPEG},
    {"1.2.840.10008.1.2.4.55", DCOD_COMPRESSION_JPEG},
    {"1.2.840.10008.1.2.4.56", DCOD_COMPRESSION_JPEG},
    {"1.2.840.10008.1.2.4.59", DCOD_COMPRESSION_JPEG},
    {"1.2.840.10008.1.2.4.60", DCOD_COMPRESSION_JPEG},
    {"1.2.840.10008.1.2.4.61", DCOD_COMPRESSION_JPEG},
    {"1.2.840.10008.1.2.4.62", DCOD_COMPRESSION_JPEG},
    {"1.2.840.10008.1.2.4.63", DCOD_COMPRESSION_JPEG},
    {"1.2.840.10008.1.2.4.64", DCOD_COMPRESSION_JPEG},
    {"1.2.840.10008.1.2.4.57", DCOD_COMPRESSION_LOSSLESS},
    {"1.2.840.10008.1.2.4.58", DCOD_COMPRESSION_LOSSLESS},
    {"1.2.840.10008.1.2.4.65", DCOD_COMPRESSION_LOSSLESS},
    {"1.2.840.10008.1.2.4.66", DCOD_COMPRESSION_LOSSLESS},
    {"1.2.840.10008.1.2.4.70", DCOD_COMPRESSION_LOSSLESS},
    {"1.2.840.10008.1.2.4.80", DCOD_COMPRESSION_LOSSLESS},
    {"1.2.999.7.51.1.4.1", DCOD_COMPRESSION_PRIVATE_LOSSLESS},
    {"1.2.840.10008.1.2.5", DCOD_COMPRESSION_RLE},
};

// This list is separate from kModalities: a class can be an image here and still have no modality
// code, as "1.2.840.10008.5.1.4.1.1.77.1" does.
const char *const kImageClasses[] = {
    "1.2.840.10008.5.1.1.29",         "1.2.840.10008.5.1.1.30",
    "1.2.840.10008.5.1.4.1.1.1",      "1.2.840.10008.5.1.4.1.1.1.1",
    "1.2.840.10008.5.1.4.1.1.1.1.1",  "1.2.840.10008.5.1.4.1.1.1.2",
    "1.2.840.10008.5.1.4.1.1.1.2.1",  "1.2.840.10008.5.1.4.1.1.1.3",
    "1.2.840.10008.5.1.4.1.1.1.3.1",  "1.2.840.10008.5.1.4.1.1.2",
    "1.2.840.10008.5.1.4.1.1.3",      "1.2.840.10008.5.1.4.1.1.3.1",
    "1.2.840.10008.5.1.4.1.1.4",      "1.2.840.10008.5.1.4.1.1.5",
    "1.2.840.10008.5.1.4.1.1.6",      "1.2.840.10008.5.1.4.1.1.6.1",
    "1.2.840.10008.5.1.4.1.1.7",      "1.2.840.10008.5.1.4.1.1.12.1",
    "1.2.840.10008.5.1.4.1.1.12.2",   "1.2.840.10008.5.1.4.1.1.12.3",
    "1.2.840.10008.5.1.4.1.1.20",     "1.2.840.10008.5.1.4.1.1.77.1",
    "1.2.840.10008.5.1.4.1.1.77.2",   "1.2.840.10008.5.1.4.1.1.77.1.1",
    "1.2.840.10008.5.1.4.1.1.77.1.2", "1.2.840.10008.5.1.4.1.1.77.1.3",
    "1.2.840.10008.5.1.4.1.1.77.1.4", "1.2.840.10008.5.1.4.1.1.128",
    "1.2.840.10008.5.1.4.1.1.481.1",  "1.2.840.10008.5.1.4.1.1.7.1",
    "1.2.840.10008.5.1.4.1.1.7.2",    "1.2.840.10008.5.1.4.1.1.7.3",
    "1.2.840.10008.5.1.4.1.1.7.4",    "1.2.840.10008.5.1.4.1.1.4.1",
    "1.2.840.10008.5.1.4.1.1.2.1",    "1.2.392.200036.9125.1.1.2",
};

const char *const kCurveClasses[] = {
    "1.2.840.10008.5.1.4.1.1.9",     "1.2.840.10008.5.1.4.1.1.9.1.1",
    "1.2.840.10008.5.1.4.1.1.9.1.2", "1.2.840.10008.5.1.4.1.1.9.1.3",
    "1.2.840.10008.5.1.4.1.1.9.2.1", "1.2.840.10008.5.1.4.1.1.9.3.1",
    "1.2.840.10008.5.1.4.1.1.9.4.1",
};

// The suffix is what follows the common storage class prefix in DCODmodalityCode, with its leading
// dot.
struct Modality {
  const char *suffix;
  const char *code;
};
const Modality kModalities[] = {
    {".1", "CR"},  {".2", "CT"},  {".3", "US"},    {".3.1", "US"},  {".6", "US"},    {".6.1", "US"},
    {".4", "MR"},  {".5", "NM"},  {".20", "NM"},   {".7", "SC"},    {".8", "ST"},    {".9", "ST"},
    {".10", "ST"}, {".11", "ST"}, {".12.1", "XA"}, {".12.3", "XA"}, {".12.2", "RF"}, {".128", "PT"},
};

}  // namespace

// The header's extern declaration gives this constant external linkage; without it a const at
// namespace scope would be local to this source. The searches below return null for a missing tag,
// not this entry.
const DCODdictEntry DCODunknownEntry = {0xFFFFFFFFu, DCOD_VR_UN, DCOD_VM_N, "Unknown Tag."};

// Binary search over rows in ascending tag order; null for an empty table or a missing tag. With
// the four kHitachi rows and tag 0x00091020, mid is 1 (0x00090010, too small), lo becomes 2, and
// row 2 matches.
const DCODdictEntry *DCODdictSearch(int32_t count, uint32_t tag, const DCODdictEntry *table) {
  if (!table || count <= 0) return nullptr;
  // The bounds are signed because hi drops to -1 when the tag sorts before the first row; that
  // ends the loop.
  int32_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    uint32_t t = table[mid].tag;
    if (t == tag) return &table[mid];
    if (t < tag)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

const DCODdictEntry *DCODdictSearchRows(int32_t count, uint32_t tag, DCODdictEntry *const *rows) {
  if (!rows || count <= 0) return nullptr;
  int32_t lo = 0, hi = count - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    // A null row has no tag to compare, so the search cannot choose a half and gives up, even if
    // the tag stands elsewhere.
    if (!rows[mid]) return nullptr;
    uint32_t t = rows[mid]->tag;
    if (t == tag) return rows[mid];
    if (t < tag)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

const DCODdictEntry *DCODdictFind(uint32_t tag, int32_t mode, const DCODuserDictionary *user) {
  // The low bit of the group number marks private tags: 0x00091020 has group 0x0009, which is odd,
  // and skips the standard dictionary. An even tag that the standard dictionary lacks still goes
  // on to the private table of the mode.
  if (((tag >> 16) & 1u) == 0) {
    const DCODdictEntry *e = DCODdictSearch(DCODstdDictionaryCount, tag, DCODstdDictionary);
    if (e) return e;
  }
  switch (mode) {
    case DCOD_PRIVDICT_OWN:
      return DCODdictSearch(int32_t(sizeof kOwnPrivate / sizeof kOwnPrivate[0]), tag, kOwnPrivate);
    case DCOD_PRIVDICT_HITACHI:
      return DCODdictSearch(int32_t(sizeof kHitachi / sizeof kHitachi[0]), tag, kHitachi);
    case DCOD_PRIVDICT_USER:
      return user ? DCODdictSearchRows(user->rowCount, tag, user->rows) : nullptr;
    default:
      return nullptr;
  }
}

const char *DCODtagName(uint32_t tag) {
  // Mode 0 selects no private table, so a tag with an odd group gives null here.
  const DCODdictEntry *e = DCODdictFind(tag, 0, nullptr);
  return e ? e->name : nullptr;
}

const char *DCODvrName(int32_t code) {
  // Out-of-range codes read as "UN", so the result is never null and the index stays inside the
  // table.
  if (code < 0 || code >= DCOD_VR_COUNT) return "UN";
  return kVrNames[code];
}

// Gives the code for a VR name, or -1 for null or an unknown name. The match is case-sensitive:
// "cs" is not found.
int32_t DCODvrCode(const char *name) {
  if (!name) return -1;
  // Two capital letters, as every element read names its VR: one look-up.
  const auto letter = [](char c) { return c >= 'A' && c <= 'Z'; };
  // The tests run left to right and stop at the first failure, so a name shorter than two
  // characters is not read past its terminator.
  if (letter(name[0]) && letter(name[1]) && name[2] == 0) {
    // Built once, on the first call that gets here, with one slot for each pair of capitals. "CS"
    // falls in slot 2 * 26 + 18 = 70, which holds 3. The codes fit int8_t as long as DCOD_VR_COUNT
    // stays at 128 or below.
    static const std::array<int8_t, 26 * 26> byLetters = [] {
      std::array<int8_t, 26 * 26> t;
      t.fill(-1);
      // Runs downwards so that the lowest code would win if a name stood twice, as in the scan
      // further down.
      for (int32_t i = DCOD_VR_COUNT - 1; i >= 0; --i) {
        const char *v = kVrNames[i];
        if (v[0] >= 'A' && v[0] <= 'Z' && v[1] >= 'A' && v[1] <= 'Z' && v[2] == 0)
          t[size_t((v[0] - 'A') * 26 + (v[1] - 'A'))] = int8_t(i);
      }
      return t;
    }();
    return byLetters[size_t((name[0] - 'A') * 26 + (name[1] - 'A'))];
  }
  for (int32_t i = 0; i < DCOD_VR_COUNT; ++i)
    if (strcmp(kVrNames[i], name) == 0) return i;
  return -1;
}

// -1 stands both for a code out of range and for a VR without a maximum, so a caller cannot tell
// them apart by the result.
int32_t DCODvrMaxSize(int32_t code) {
  if (code < 0 || code >= DCOD_VR_COUNT) return -1;
  return kVrMaxSize[code];
}

int32_t DCODvrIsText(int32_t code) {
  switch (code) {
    case DCOD_VR_AT:
    case DCOD_VR_FD:
    case DCOD_VR_FL:
    case DCOD_VR_SL:
    case DCOD_VR_UL:
    case DCOD_VR_SS:
    case DCOD_VR_US:
    case DCOD_VR_SV:
    case DCOD_VR_UV:
    case DCOD_VR_OB:
    case DCOD_VR_OW:
    case DCOD_VR_OF:
    case DCOD_VR_OD:
    case DCOD_VR_OL:
    case DCOD_VR_OV:
    case DCOD_VR_UN:
    case DCOD_VR_SQ:
    case DCOD_VR_FLAG:
      return 0;
    // Text is the default, also for codes outside the enum. A new numeric or binary VR must be
    // added to the cases above or it will be taken for text.
    default:
      return 1;
  }
}

// Decides the size of an explicit VR element header: 12 bytes for the VRs listed (tag, VR, two
// reserved bytes, 32-bit length), 8 for the rest with their 16-bit length. A wrong answer would
// misplace the value and whatever follows it.
int32_t DCODvrHasLongLength(int32_t code) {
  switch (code) {
    case DCOD_VR_OB: case DCOD_VR_OW: case DCOD_VR_SQ: case DCOD_VR_UN: case DCOD_VR_UT: case DCOD_VR_OF:
    case DCOD_VR_UC: case DCOD_VR_UR: case DCOD_VR_OD: case DCOD_VR_OL: case DCOD_VR_OV: case DCOD_VR_SV:
    case DCOD_VR_UV:
      return 1;
    default:
      return 0;
  }
}

const char *DCODuidName(const char *uid) {
  if (!uid) return "<<UNKNOWN>>";
  int32_t lo = 0, hi = DCODuidTableCount - 1;
  while (lo <= hi) {
    int32_t mid = lo + (hi - lo) / 2;
    // The table must be sorted in strcmp order, which is not numeric order: a UID ending in
    // ".4.100" comes before one ending in ".4.50".
    int c = strcmp(DCODuidTable[mid].uid, uid);
    if (c == 0) return DCODuidTable[mid].name;
    if (c < 0)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  // A miss gives the same text as a null UID, so the result can be printed without a check.
  return "<<UNKNOWN>>";
}

int32_t DCODtsCompression(const char *uid) {
  if (!uid) return DCOD_COMPRESSION_UNKNOWN;
  // The whole string must match; a UID that still carries a trailing pad space is not found.
  for (const TsCode &t : kTsCodes)
    if (strcmp(t.uid, uid) == 0) return t.code;
  return DCOD_COMPRESSION_UNKNOWN;
}

// Only explicit VR big endian gives big; null and unlisted UIDs count as little endian.
int32_t DCODtsByteOrder(const char *uid) {
  return uid && strcmp(uid, "1.2.840.10008.1.2.2") == 0 ? BA_BYTE_ORDER_BIG : BA_BYTE_ORDER_LITTLE;
}

// Only implicit VR little endian gives 0; null and unlisted UIDs count as explicit.
int32_t DCODtsExplicitVR(const char *uid) {
  return uid && strcmp(uid, "1.2.840.10008.1.2") == 0 ? 0 : 1;
}

// Decided by exclusion: a UID other than the three native ones counts as encapsulated, whether or
// not kTsCodes lists it.
int32_t DCODisEncapsulatedSyntax(const char *uid) {
  if (!uid) return 0;
  return strcmp(uid, "1.2.840.10008.1.2") != 0 && strcmp(uid, "1.2.840.10008.1.2.2") != 0 &&
         strcmp(uid, "1.2.840.10008.1.2.1") != 0;
}

// RLE is not included; it has its own family and its own test, DCODtsIsRle.
int32_t DCODtsIsLossless(const char *uid) {
  int32_t c = DCODtsCompression(uid);
  return c == DCOD_COMPRESSION_LOSSLESS || c == DCOD_COMPRESSION_PRIVATE_LOSSLESS;
}

int32_t DCODtsIsRle(const char *uid) { return DCODtsCompression(uid) == DCOD_COMPRESSION_RLE; }

int32_t DCODtsIsLossy(const char *uid) {
  // Needed first, because null (UNKNOWN) and the native syntaxes (NONE) would pass the comparison
  // below as lossy. An encapsulated syntax that kTsCodes does not list does count as lossy.
  if (!DCODisEncapsulatedSyntax(uid)) return 0;
  int32_t c = DCODtsCompression(uid);
  return c != DCOD_COMPRESSION_LOSSLESS && c != DCOD_COMPRESSION_PRIVATE_LOSSLESS && c != DCOD_COMPRESSION_RLE;
}

int32_t DCODisImageStorageClass(const char *uid) {
  if (!uid) return 0;
  for (const char *c : kImageClasses)
    if (strcmp(c, uid) == 0) return 1;
  return 0;
}

int32_t DCODisCurveOrWaveformClass(const char *uid) {
  if (!uid) return 0;
  for (const char *c : kCurveClasses)
    if (strcmp(c, uid) == 0) return 1;
  return 0;
}

// Returns an empty string, not null, when there is no code. A code does not imply an image class:
// suffix ".9" gives "ST" but is listed in kCurveClasses.
const char *DCODmodalityCode(const char *uid) {
  static const char kPrefix[] = "1.2.840.10008.5.1.4.1.1";
  // Leaves out the terminating zero, so that uid + n is the rest after the prefix. That rest is
  // compared whole: for "1.2.840.10008.5.1.4.1.1.6.1" it is ".6.1", which gives "US" and is not
  // confused with ".6" or ".1".
  const size_t n = sizeof kPrefix - 1;
  if (!uid || strncmp(uid, kPrefix, n) != 0) return "";
  for (const Modality &m : kModalities)
    if (strcmp(uid + n, m.suffix) == 0) return m.code;
  return "";
}

// Drops one reference and returns how many remain: with a count of 2 the first call returns 1, the
// second frees everything and returns 0. The count is a plain integer, so threads that share a
// dictionary must serialize their calls.
int32_t DCODreleaseUserDictionary(DCODuserDictionary *dict) {
  if (!dict) return 0;
  if (--dict->refCount > 0) return dict->refCount;
  // Each name, each row and the row array are separate blocks that must come from malloc. The name
  // goes before the row that holds its pointer, and the rows before their array.
  for (int32_t i = 0; i < dict->rowCount; ++i) {
    if (dict->rows && dict->rows[i]) {
      free(const_cast<char *>(dict->rows[i]->name));
      free(dict->rows[i]);
    }
  }
  free(dict->rows);
  free(dict);
  return 0;
}
