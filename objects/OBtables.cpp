// The field tables: what every record kind accepts, how each value travels,
// where it lives and how wide its slot is; and the global table of the value
// kind of every field id. Everything the accessors know about fields is here.
#include <cstddef>
#include <iterator>
#include <vector>

#include "objects/OBaccess.h"
#include "objects/OBhooks.h"

// Records derive from the common header; GCC lays them out as plain structures.
#pragma GCC diagnostic ignored "-Winvalid-offsetof"

namespace {

// ---------------------------------------------------------------------------
// Global value kinds, by ranges of field ids (group, first index, last index).

struct KindRange {
  // Both ends of the range are inclusive, so a single id is written with first equal to last, as
  // in {1, 3, 3, T}. The group is repeated in each entry because a range cannot cross groups: a
  // run of equal kinds that ends one group and opens the next needs two entries.
  int16_t group, first, last;
  OBkind kind;
};

// One-letter aliases keep the range table readable. They live in the unnamed namespace, so they
// are visible to the rest of this source after this point; a later macro or object called I, F, T,
// P, S or A would clash with them.
constexpr OBkind I = OB_K_INT, F = OB_K_FLOAT, T = OB_K_TEXT, P = OB_K_PTR, S = OB_K_SHORT,
                 A = OB_K_ARRAY;

// Where one id has different kinds in different records, the kind here is the
// one used to skip it when a record refuses it; the records that differ keep
// their own kind in their table: the series' integer rescale values (22.14,
// 22.15) and window ids (36.2, 36.3), and the PET record's integers under
// 28.33, 29.14 and 30.2. The hub records' arrays travel with their length.
// clang-format off
const KindRange kKinds[] = {
    {1, 0, 0, I},    {1, 1, 1, S},    {1, 2, 2, I},    {1, 3, 3, T},    {1, 4, 5, P},
    {1, 7, 9, T},    {1, 10, 10, I},  {2, 0, 1, I},    {3, 0, 5, T},    {3, 6, 9, I},
    {4, 0, 1, T},
    // references: system id, creation date, number for k = 0..4, 9..12, 14..21
    {5, 0, 1, T},    {5, 2, 2, I},    {5, 3, 4, T},    {5, 5, 5, I},    {5, 6, 7, T},
    {5, 8, 8, I},    {5, 9, 10, T},   {5, 11, 11, I},  {5, 12, 13, T},  {5, 14, 14, I},
    {5, 27, 28, T},  {5, 29, 29, I},  {5, 30, 31, T},  {5, 32, 32, I},  {5, 33, 34, T},
    {5, 35, 35, I},  {5, 36, 37, T},  {5, 38, 38, I},  {5, 42, 43, T},  {5, 44, 44, I},
    {5, 45, 46, T},  {5, 47, 47, I},  {5, 48, 49, T},  {5, 50, 50, I},  {5, 51, 52, T},
    {5, 53, 53, I},  {5, 54, 55, T},  {5, 56, 56, I},  {5, 57, 58, T},  {5, 59, 59, I},
    {5, 60, 61, T},  {5, 62, 62, I},  {5, 63, 64, T},  {5, 65, 66, I},
    {6, 0, 0, T},    {6, 2, 2, T},
    // patient
    {20, 0, 20, T},  {20, 21, 21, I}, {20, 22, 26, T}, {20, 27, 27, I}, {20, 28, 28, A},
    {20, 29, 29, I}, {20, 30, 30, A}, {20, 31, 31, I}, {20, 32, 32, A}, {20, 33, 33, I},
    {20, 34, 34, A}, {20, 35, 35, I}, {20, 36, 36, A}, {20, 39, 40, T},
    // study
    {21, 0, 3, T},   {21, 4, 4, I},   {21, 5, 8, T},   {21, 9, 9, I},   {21, 10, 25, T},
    {21, 26, 28, I}, {21, 29, 29, A}, {21, 30, 30, I}, {21, 31, 31, A}, {21, 32, 32, I},
    {21, 33, 33, A}, {21, 34, 43, T}, {21, 44, 45, I}, {21, 46, 46, T}, {21, 47, 47, F},
    {21, 48, 49, T}, {21, 50, 50, I}, {21, 51, 51, T}, {21, 52, 52, I}, {21, 53, 54, F},
    {21, 55, 55, T},
    // series
    {22, 0, 2, T},   {22, 3, 3, I},   {22, 4, 6, F},   {22, 7, 7, T},   {22, 8, 13, I},
    {22, 14, 15, F}, {22, 16, 23, I}, {22, 24, 24, F}, {22, 25, 28, I}, {22, 29, 29, T},
    {22, 30, 30, I}, {22, 31, 35, T}, {22, 36, 37, I}, {22, 38, 39, T}, {22, 40, 40, I},
    {22, 41, 41, A}, {22, 42, 42, I}, {22, 43, 43, A}, {22, 44, 46, I}, {22, 47, 47, A},
    {22, 48, 49, I}, {22, 50, 51, T},
    // equipment, secondary-capture equipment, frame of reference, ultrasound frame
    {24, 0, 6, T},   {24, 7, 7, F},   {24, 8, 9, I},   {24, 10, 10, P}, {24, 11, 11, I},
    {24, 12, 13, P}, {25, 0, 4, T},   {25, 5, 5, I},   {25, 6, 6, P},   {26, 0, 1, T},
    {27, 0, 7, I},   {27, 8, 11, F},
    // image
    {28, 0, 0, I},   {28, 1, 6, T},   {28, 7, 7, I},   {28, 8, 9, T},   {28, 10, 10, I},
    {28, 11, 11, T}, {28, 12, 24, F}, {28, 25, 26, T}, {28, 27, 27, F}, {28, 28, 29, T},
    {28, 30, 30, F}, {28, 31, 31, T}, {28, 32, 33, F}, {28, 34, 37, I}, {28, 38, 39, F},
    {28, 40, 42, I}, {28, 43, 43, T}, {28, 44, 44, I}, {28, 45, 45, T}, {28, 46, 54, I},
    {28, 55, 55, T}, {28, 56, 56, I}, {28, 57, 58, T}, {28, 59, 59, F}, {28, 60, 61, T},
    {28, 62, 62, F}, {28, 63, 63, T},
    // CR, CT, MR, SC images
    {29, 0, 0, F},   {29, 1, 1, T},   {29, 2, 3, F},   {29, 4, 7, I},   {29, 8, 11, T},
    {29, 12, 13, I}, {29, 14, 14, F}, {30, 0, 2, F},   {30, 3, 4, T},   {31, 0, 0, T},
    {31, 1, 2, F},   {31, 3, 3, I},   {31, 4, 5, F},   {31, 6, 7, T},   {31, 8, 9, F},
    {31, 10, 10, T}, {31, 11, 12, F}, {31, 13, 13, I}, {31, 14, 16, F}, {31, 17, 17, I},
    {31, 18, 18, T}, {31, 19, 22, I}, {31, 23, 23, T}, {31, 24, 27, I}, {31, 28, 28, F},
    {31, 29, 30, T}, {31, 31, 31, P}, {31, 32, 32, I}, {31, 33, 33, T}, {31, 34, 35, F},
    {31, 36, 36, T}, {31, 37, 37, F}, {31, 38, 39, I}, {31, 40, 40, F}, {31, 41, 46, T},
    {31, 47, 47, I}, {31, 48, 48, F}, {31, 49, 49, I}, {31, 50, 53, T}, {31, 54, 54, F},
    {32, 0, 1, T},
    // LUTs, import information
    {36, 0, 1, I},   {36, 2, 6, P},   {37, 0, 0, T},   {37, 1, 2, P},   {38, 0, 3, T},
    // acquisition protocol
    {41, 0, 1, T},   {41, 2, 6, I},   {41, 7, 7, P},   {41, 8, 8, I},   {41, 9, 11, P},
    {41, 12, 16, I}, {41, 17, 17, P}, {41, 18, 30, I}, {41, 31, 33, P}, {41, 34, 35, I},
    {41, 37, 37, I}, {41, 38, 38, T}, {41, 39, 45, I}, {41, 46, 46, P}, {41, 47, 47, T},
    {41, 48, 48, P}, {41, 49, 49, T}, {41, 50, 51, I}, {41, 52, 52, P}, {41, 53, 56, I},
    {41, 57, 59, F}, {41, 60, 62, I}, {41, 63, 65, F},
    // quality control, NM image, camera protocol, PET image
    {42, 0, 0, F},   {42, 1, 2, I},   {42, 3, 4, P},   {42, 5, 7, F},   {42, 8, 9, I},
    {42, 10, 11, F}, {42, 12, 17, T}, {42, 18, 18, F}, {42, 19, 20, T}, {43, 0, 7, I},
    {43, 8, 8, P},   {43, 9, 9, I},   {44, 0, 1, T},   {44, 2, 6, I},   {44, 7, 8, P},
    {44, 9, 15, I},  {44, 16, 16, F}, {44, 17, 19, I}, {45, 0, 12, I},  {45, 13, 13, F},
    {45, 14, 15, I}, {45, 16, 18, T}, {45, 19, 19, I}, {45, 20, 21, T}, {45, 22, 29, I},
    {45, 30, 32, F}, {45, 33, 34, I},
    // results, interpretation, text, presentation state, key image note, datalist
    {47, 0, 4, T},   {48, 0, 14, T},  {49, 0, 1, T},   {51, 0, 4, T},   {52, 0, 5, T},
    {55, 0, 3, T},
};
// clang-format on

// ---------------------------------------------------------------------------
// Field table building blocks.

#define OFF(Ty, m) static_cast<uint32_t>(offsetof(Ty, m))
// sizeof on Ty::m is an unevaluated operand, so no object is needed and m may also be an element
// such as names[0]. The result is cut to 16 bits, so a slot described this way must stay below
// 65536 bytes.
#define WID(Ty, m) static_cast<uint16_t>(sizeof(Ty::m))
// The arguments fill OBfieldDef by position, so their order must follow the member order of that
// type. A zero means the part is not used by the entry: special 0 is a plain field, width 0 goes
// with numbers and pointers, and aux and cap only matter to the special codes that use them.
#define FLD(id, kind, acc, flags, sp, width, off, aux, cap) \
  OBfieldDef { id, kind, acc, flags, static_cast<uint16_t>(sp), width, off, aux, cap }
// Packs group and index into one id. OB_FIELD_GROUP and OB_FIELD_INDEX take it apart again in
// OBfieldKind and in the series functions below, which is why tables can be written with the
// readable pair, such as 22, 14.
#define ID(g, i) OB_FIELD(g, i)

// The offset drops the C++ type of the member, so the compiler does not notice when a float or
// short member is listed with INT. Check the declaration of the member in the record before adding
// an entry.
#define INT(g, i, Ty, m) FLD(ID(g, i), OB_K_INT, OB_GS, 0, 0, 0, OFF(Ty, m), 0, 0)
#define INT_A(g, i, Ty, m, acc) FLD(ID(g, i), OB_K_INT, acc, 0, 0, 0, OFF(Ty, m), 0, 0)
#define FLT(g, i, Ty, m) FLD(ID(g, i), OB_K_FLOAT, OB_GS, 0, 0, 0, OFF(Ty, m), 0, 0)
// Same kind, offset and access as FLT; only the OB_F_RAW flag differs. The two are not
// interchangeable, since the flag travels with the entry, also into the copies made for the
// series.
#define RAW(g, i, Ty, m) FLD(ID(g, i), OB_K_FLOAT, OB_GS, OB_F_RAW, 0, 0, OFF(Ty, m), 0, 0)
// The width is taken from the member itself, so m has to be a character array inside the record.
// With a pointer member sizeof would give the size of the pointer, not of the text; OWNED_TXT
// exists to state the width by hand.
#define TXT(g, i, Ty, m) FLD(ID(g, i), OB_K_TEXT, OB_GS, 0, 0, WID(Ty, m), OFF(Ty, m), 0, 0)
// The width is an argument here instead of the size of the member, and OB_F_OWNED marks the entry
// as different from text stored in place. The patient name parts use it with
// DB_PERSON_NAME_PART_SIZE.
#define OWNED_TXT(g, i, Ty, m, width) \
  FLD(ID(g, i), OB_K_TEXT, OB_GS, OB_F_OWNED, 0, width, OFF(Ty, m), 0, 0)
// A text field whose entry also carries OB_F_DATE. Times are listed with plain TXT, so a date and
// its time, such as 32.0 and 32.1, are deliberately different kinds of entry even though both are
// text.
#define DAT(g, i, Ty, m) FLD(ID(g, i), OB_K_TEXT, OB_GS, OB_F_DATE, 0, WID(Ty, m), OFF(Ty, m), 0, 0)
// An integer with its upper limit in the last slot. The fields listed this way count the elements
// of fixed arrays, so the limit has to equal the cap of those arrays: 41.6 has 10 and so has its
// array 41.7. Changing one number without the other breaks the pair.
#define CLAMP(g, i, Ty, m, cap) \
  FLD(ID(g, i), OB_K_INT, OB_GS, 0, OB_SP_CLAMP, 0, OFF(Ty, m), 0, cap)
// The entry holds three things: where the array starts, the offset of the member that counts its
// elements, and its capacity. Entries that pass 0 as countField name no counting member, such as
// 42.3 with its three slopes; offset 0 belongs to the common header, so it cannot be a real count.
#define IARR(g, i, Ty, m, countField, cap) \
  FLD(ID(g, i), OB_K_PTR, OB_GS, 0, OB_SP_INT_ARRAY, 0, OFF(Ty, m), countField, cap)
// Like IARR, but the width is the size of one row, m[0], and not of the whole array. That is the
// distance from one text to the next: with rows of 16 bytes, text 2 would start 32 bytes after the
// array's offset.
#define TARR(g, i, Ty, m, countField, cap) \
  FLD(ID(g, i), OB_K_PTR, OB_GS, 0, OB_SP_TEXT_ARRAY, WID(Ty, m[0]), OFF(Ty, m), countField, cap)
// Two offsets in one entry: the count member in off and the head of the row list in aux. This lets
// code that handles the count reach the rows as well. Several counts may name the same list, as
// 21.28, 21.30 and 21.32 do for the study.
#define ROWCOUNT(g, i, Ty, m, list) \
  FLD(ID(g, i), OB_K_INT, OB_GS, 0, OB_SP_ROWS_COUNT, 0, OFF(Ty, m), OFF(Ty, list), 0)
// Has no storage, so off stays 0 and must not be read as a location; the value itself travels in
// the cap slot. It is get-only. It reports the length of a fixed array: 31.32 gives 4 for
// acquisitionMatrix and 41.51 gives 2 for detectorPositions, so the array and the constant change
// together.
#define CONSTANT(g, i, value) FLD(ID(g, i), OB_K_INT, OB_GET, 0, OB_SP_CONST, 0, 0, 0, value)

// Header fields (group 1).
#define H_TYPE FLD(ID(1, 0), OB_K_INT, OB_GS, OB_F_TYPE, 0, 0, OFF(DBobject, objectType), 0, 0)
// The one field of kind OB_K_SHORT in these tables, matching the range {1, 1, 1, S}. Listing it as
// INT would make an accessor treat a neighbouring part of the header as belonging to it.
#define H_LAYOUT FLD(ID(1, 1), OB_K_SHORT, OB_GS, 0, 0, 0, OFF(DBobject, layoutNumber), 0, 0)
// Takes the record type because tableVersion is looked up in the record and not in DBobject.
// Tables whose record does not offer it, such as kImportInfo and kQualityControl, leave this entry
// out and so have no field 1.2.
#define H_VERSION(Ty) INT(1, 2, Ty, tableVersion)
// The flag sets this text apart from ordinary ones, and its width comes from a constant instead of
// from the member. The key text stands for the record's key parts, which are separate fields under
// 1.7, 1.9 and 1.10.
#define H_KEY \
  FLD(ID(1, 3), OB_K_TEXT, OB_GS, OB_F_KEYTEXT, 0, DB_KEY_TEXT_SIZE, OFF(DBobject, keyText), 0, 0)
// The two link fields are plain pointers into the chain of records. Nothing in these entries
// updates the neighbour, so a caller who sets 1.4 on one record has to see to 1.5 on the other.
#define H_NEXT FLD(ID(1, 4), OB_K_PTR, OB_GS, 0, 0, 0, OFF(DBobject, next), 0, 0)
#define H_PREV FLD(ID(1, 5), OB_K_PTR, OB_GS, 0, 0, 0, OFF(DBobject, previous), 0, 0)
// The offset is measured in DBobject but used on whichever record the table describes. That works
// because the header sits at the very start of each record; a record with another base or a
// virtual function in front of it would shift these offsets.
#define H_SYS TXT(1, 7, DBobject, systemId)
#define H_STATION TXT(1, 8, DBobject, stationId)
#define H_DATE TXT(1, 9, DBobject, creationDate)
#define H_NUM INT(1, 10, DBobject, number)
// The part of the header that deals with type, layout, key and links, without the key parts 1.7 to
// 1.10 and without the version. Tables that lack it, such as kImagePT, kText, kResults and
// kCamProtocol, do not accept 1.0, 1.1 or 1.3 to 1.5.
#define H_LIST H_TYPE, H_LAYOUT, H_KEY, H_NEXT, H_PREV
// The complete header for records whose key parts need no special handling. Records that must pass
// key parts on, such as equipment and image, do not use it; they list H_LIST and the version, and
// give 1.7, 1.9 and 1.10 entries with a special code of their own.
#define H_ALL(Ty) H_LIST, H_VERSION(Ty), H_SYS, H_STATION, H_DATE, H_NUM
// Key parts that a record also gives its sub-record.
#define H_KEYPARTS_SHARED                                                                          \
  FLD(ID(1, 7), OB_K_TEXT, OB_GS, 0, OB_SP_KEYPART, DB_SYSTEM_ID_SIZE, OFF(DBobject, systemId), 0, \
      0),                                                                                          \
      FLD(ID(1, 9), OB_K_TEXT, OB_GS, 0, OB_SP_KEYPART, DB_CREATION_DATE_SIZE,                     \
          OFF(DBobject, creationDate), 0, 0),                                                      \
      FLD(ID(1, 10), OB_K_INT, OB_GS, 0, OB_SP_KEYPART, 0, OFF(DBobject, number), 0, 0)

// A reference of kind k: 5.(3k) system id, 5.(3k+1) creation date, 5.(3k+2) number.
#define REF(k, Ty, m)                                                                     \
  FLD(ID(5, 3 * (k)), OB_K_TEXT, OB_GS, 0, 0, DB_SYSTEM_ID_SIZE,                          \
      OFF(Ty, m) + static_cast<uint32_t>(offsetof(DBrecordRef, systemId)), 0, 0),         \
      FLD(ID(5, 3 * (k) + 1), OB_K_TEXT, OB_GS, 0, 0, DB_CREATION_DATE_SIZE,              \
          OFF(Ty, m) + static_cast<uint32_t>(offsetof(DBrecordRef, creationDate)), 0, 0), \
      FLD(ID(5, 3 * (k) + 2), OB_K_INT, OB_GS, 0, 0, 0,                                   \
          OFF(Ty, m) + static_cast<uint32_t>(offsetof(DBrecordRef, number)), 0, 0)

// Archive and file fields of group 3.
#define FILE_FIELDS(Ty)                                                                    \
  DAT(3, 3, Ty, archiveDate), TXT(3, 4, Ty, archiveMedia), TXT(3, 0, Ty, retrieveAETitle), \
      TXT(3, 1, Ty, storageFileSetId), TXT(3, 2, Ty, storageFileSetUid),                   \
      TXT(3, 5, Ty, associatedFile), INT(3, 6, Ty, dataOffset), INT(3, 7, Ty, dataLength)

// Counts elements at compile time and is correct only for real arrays. Given a pointer it would
// divide the pointer size by the element size, and given a vector the size of the vector object,
// which is why the series layout uses kSeries.size() instead.
#define N(a) (sizeof(a) / sizeof((a)[0]))

// ---------------------------------------------------------------------------
// LUT, import-information and quality-control records.

const OBfieldDef kModalityLut[] = {
    H_ALL(modalityLutOB),
    TXT(4, 0, modalityLutOB, instanceUid),
    REF(4, modalityLutOB, seriesRef),
    REF(16, modalityLutOB, imageRef),
    REF(17, modalityLutOB, importInfoRef),
    INT(36, 0, modalityLutOB, lutNumber),
    FLT(22, 14, modalityLutOB, rescaleIntercept),
    FLT(22, 15, modalityLutOB, rescaleSlope),
    TXT(37, 0, modalityLutOB, rescaleType),
    FILE_FIELDS(modalityLutOB),
};

// The offset is inside a row, voiLutMultipleOB, while aux is an offset inside the owning voiLutOB.
// Mixing the two up compiles without complaint. The list head is not stored here; it is in the aux
// of the count entry 36.1.
#define VOI_ROWS(i, m)                                                            \
  FLD(ID(36, i), OB_K_PTR, OB_GS, 0, OB_SP_VOI_ROWS, 0, OFF(voiLutMultipleOB, m), \
      OFF(voiLutOB, nbWindows), 0)
// The window values of a VOI LUT are columns spread over a list of rows, so 36.2 to 36.4 travel as
// pointers and need the OBlutSpecial hook of the layout. The same ids 36.2 and 36.3 are plain
// integers in kSeriesOwn, so an entry cannot be copied from one table to the other.
const OBfieldDef kVoiLut[] = {
    H_ALL(voiLutOB),
    TXT(4, 0, voiLutOB, instanceUid),
    REF(4, voiLutOB, seriesRef),
    REF(16, voiLutOB, imageRef),
    REF(17, voiLutOB, importInfoRef),
    INT(36, 0, voiLutOB, lutNumber),
    ROWCOUNT(36, 1, voiLutOB, nbWindows, windows),
    VOI_ROWS(2, windowCenter),
    VOI_ROWS(3, windowWidth),
    VOI_ROWS(4, lineNumber),
    FILE_FIELDS(voiLutOB),
};

// Reduced header: there is no table version and no station id, so 1.2 and 1.8 are absent from this
// record. The other entries are plain text sized by their members, and the layout therefore needs
// no hook.
const OBfieldDef kImportInfo[] = {
    H_LIST,
    H_SYS,
    H_DATE,
    H_NUM,
    TXT(38, 0, importInfoOB, messageType),
    TXT(38, 1, importInfoOB, byteOrdering),
    TXT(38, 2, importInfoOB, abstractSyntax),
    TXT(38, 3, importInfoOB, transferSyntax),
};

const OBfieldDef kQualityControl[] = {
    H_LIST,
    H_SYS,
    H_STATION,
    H_DATE,
    H_NUM,
    FLT(42, 0, qualityControlOB, centerOfRotation),
    FLT(22, 24, qualityControlOB, centerOfRotation),
    INT(42, 1, qualityControlOB, corLines),
    INT(42, 2, qualityControlOB, corColumns),
    IARR(42, 3, qualityControlOB, energySlopes, 0, 3),
    IARR(42, 4, qualityControlOB, energyIntercepts, 0, 3),
    REF(19, qualityControlOB, floodSeriesRef),
    FLT(42, 5, qualityControlOB, acqPixelSizeX),
    FLT(22, 4, qualityControlOB, acqPixelSizeX),
    FLT(42, 6, qualityControlOB, acqPixelSizeY),
    FLT(22, 5, qualityControlOB, acqPixelSizeY),
    FLT(42, 7, qualityControlOB, acqPixelSizeZ),
    FLT(22, 6, qualityControlOB, acqPixelSizeZ),
    INT(42, 8, qualityControlOB, psLines),
    INT(42, 9, qualityControlOB, psColumns),
    FLT(42, 10, qualityControlOB, psCenterX),
    FLT(42, 11, qualityControlOB, psCenterY),
    DAT(42, 13, qualityControlOB, pixelSizeDate),
    DAT(42, 12, qualityControlOB, pixelSizeDate),
    DAT(42, 14, qualityControlOB, corDate),
    DAT(42, 15, qualityControlOB, barFloodDate),
    DAT(42, 16, qualityControlOB, dailyFloodDate),
    TXT(42, 17, qualityControlOB, isotopeName),
    FLT(42, 18, qualityControlOB, zoomFactor),
    TXT(42, 19, qualityControlOB, collimatorName),
    TXT(42, 20, qualityControlOB, hostName),
};

// ---------------------------------------------------------------------------
// Modality image sub-records.

const OBfieldDef kImageCR[] = {
    H_ALL(imageCROB),
    FLT(29, 0, imageCROB, kvp),
    TXT(29, 1, imageCROB, plateId),
    FLT(29, 2, imageCROB, distanceSourceToDetector),
    FLT(29, 3, imageCROB, distanceSourceToPatient),
    INT(29, 4, imageCROB, exposureTime),
    INT(29, 5, imageCROB, xrayTubeCurrent),
    INT(29, 6, imageCROB, exposure),
    INT(29, 7, imageCROB, generatorPower),
    TXT(29, 8, imageCROB, description),
    TXT(29, 9, imageCROB, acqDeviceProcessingCode),
    TXT(29, 10, imageCROB, cassetteOrientation),
    TXT(29, 11, imageCROB, cassetteSize),
    INT(29, 12, imageCROB, exposuresOnPlate),
    INT(29, 13, imageCROB, relativeXrayExposure),
    FLT(29, 14, imageCROB, sensitivity),
};

// Exposure and distance fields reuse the group 29 ids of the CR table, and 31.28 is shared with
// MR, so a caller can use one id for several modalities. Each table still points to its own
// record's member. 30.2 is a float here but an integer in kImagePT.
const OBfieldDef kImageCT[] = {
    H_ALL(imageCTOB),
    FLT(29, 0, imageCTOB, kvp),
    FLT(30, 0, imageCTOB, dataCollectionDiameter),
    FLT(31, 28, imageCTOB, reconstructionDiameter),
    FLT(29, 2, imageCTOB, distanceSourceToDetector),
    FLT(29, 3, imageCTOB, distanceSourceToPatient),
    FLT(30, 1, imageCTOB, gantryDetectorTilt),
    FLT(30, 2, imageCTOB, tableHeight),
    TXT(30, 3, imageCTOB, rotationDirection),
    INT(29, 4, imageCTOB, exposureTime),
    INT(29, 5, imageCTOB, xrayTubeCurrent),
    INT(29, 6, imageCTOB, exposure),
    TXT(30, 4, imageCTOB, filterType),
    INT(29, 7, imageCTOB, generatorPower),
};

// The acquisition matrix has a fixed length, so 31.31 names no count member and 31.32 answers with
// the constant 4. The entry's cap, the constant and the size of the member must agree. Entries
// need not be in id order: 31.41 stands after 31.45.
const OBfieldDef kImageMR[] = {
    H_ALL(imageMROB),
    TXT(31, 0, imageMROB, acquisitionType),
    FLT(31, 1, imageMROB, repetitionTime),
    FLT(31, 2, imageMROB, echoTime),
    INT(31, 3, imageMROB, echoTrainLength),
    FLT(31, 4, imageMROB, inversionTime),
    FLT(31, 5, imageMROB, triggerTime),
    TXT(31, 6, imageMROB, sequenceName),
    TXT(31, 7, imageMROB, angioFlag),
    FLT(31, 8, imageMROB, numberOfAverages),
    FLT(31, 9, imageMROB, imagingFrequency),
    TXT(31, 10, imageMROB, imagesNucleus),
    FLT(31, 11, imageMROB, magneticFieldStrength),
    FLT(31, 12, imageMROB, spacingBetweenSlices),
    INT(31, 13, imageMROB, steps),
    FLT(31, 14, imageMROB, percentSampling),
    FLT(31, 15, imageMROB, percentPhaseFieldOfView),
    FLT(31, 16, imageMROB, pixelBandwidth),
    INT(31, 17, imageMROB, nominalInterval),
    TXT(31, 18, imageMROB, beatRejectionFlag),
    INT(31, 19, imageMROB, lowRRvalue),
    INT(31, 20, imageMROB, highRRvalue),
    INT(31, 21, imageMROB, intervalsAcquired),
    INT(31, 22, imageMROB, intervalsRejected),
    TXT(31, 23, imageMROB, pvcRejection),
    INT(31, 24, imageMROB, skipBeats),
    INT(31, 25, imageMROB, heartRate),
    INT(31, 26, imageMROB, cardiacNbOfImages),
    INT(31, 27, imageMROB, triggerWindow),
    FLT(31, 28, imageMROB, reconstructionDiameter),
    TXT(31, 29, imageMROB, receivingCoil),
    TXT(31, 30, imageMROB, transmittingCoil),
    IARR(31, 31, imageMROB, acquisitionMatrix, 0, 4),
    CONSTANT(31, 32, 4),
    TXT(31, 33, imageMROB, phaseEncodingDirection),
    FLT(31, 34, imageMROB, flipAngle),
    FLT(31, 35, imageMROB, sar),
    TXT(31, 36, imageMROB, varFlipAngleFlag),
    FLT(31, 37, imageMROB, dB_dt),
    INT(31, 38, imageMROB, temporalPositionIdentifier),
    INT(31, 39, imageMROB, numberOfTemporalPositions),
    FLT(31, 40, imageMROB, temporalResolution),
    TXT(31, 42, imageMROB, sequenceVariant),
    TXT(31, 43, imageMROB, scanOptions),
    TXT(31, 44, imageMROB, scanTime),
    TXT(31, 45, imageMROB, stopWatchTime),
    TXT(31, 41, imageMROB, echoNumbers),
    TXT(31, 46, imageMROB, echoAllocation),
    INT(31, 47, imageMROB, numberOfPhaseEncodingSteps),
    RAW(31, 48, imageMROB, bFactor),
    INT(31, 49, imageMROB, totalPresats),
    TXT(31, 50, imageMROB, echoReduction),
    TXT(31, 51, imageMROB, halfScan),
    TXT(31, 52, imageMROB, dualSlice),
    TXT(31, 53, imageMROB, flowEncodingDirection),
    FLT(31, 54, imageMROB, vencMinVal),
};

// Everything is a plain integer except 43.8, whose code OB_SP_NM_BUFFER is the reason this layout
// has the OBmodalitySpecial hook. The entry gives only the offset of the buffer pointer; no size
// or count stands beside it.
const OBfieldDef kImageNM[] = {
    H_LIST,
    H_SYS,
    H_STATION,
    H_DATE,
    H_NUM,
    INT(43, 0, imageNMOB, frameIncPointerOffset),
    INT(43, 1, imageNMOB, frameIncPointerLength),
    INT(43, 2, imageNMOB, numberOfEnergyWindows),
    INT(43, 3, imageNMOB, numberOfDetectors),
    INT(43, 4, imageNMOB, numberOfPhases),
    INT(43, 5, imageNMOB, numberOfRotations),
    INT(43, 6, imageNMOB, numberOfRRIntervals),
    INT(43, 7, imageNMOB, numberOfTimeSlots),
    INT(43, 9, imageNMOB, numberOfSlices),
    FLD(ID(43, 8), OB_K_PTR, OB_GS, 0, OB_SP_NM_BUFFER, 0, OFF(imageNMOB, buffer), 0, 0),
};

const OBfieldDef kImagePT[] = {
    H_SYS,
    H_STATION,
    H_DATE,
    H_NUM,
    INT(45, 0, imagePTOB, numberOfRings),
    INT(29, 14, imagePTOB, sensitivity),
    INT(45, 1, imagePTOB, collimatorPosition),
    INT(45, 2, imagePTOB, postInjectionTrans),
    INT(45, 3, imagePTOB, energyFlag),
    INT(45, 4, imagePTOB, nbCalibrationSources),
    INT(45, 5, imagePTOB, random),
    INT(45, 6, imagePTOB, scatter),
    INT(45, 7, imagePTOB, sinoMode),
    INT(45, 8, imagePTOB, dataCompression),
    INT(45, 9, imagePTOB, externalTrigger),
    INT(45, 10, imagePTOB, startMode),
    INT(45, 11, imagePTOB, delayStartTime),
    INT(45, 12, imagePTOB, bedIndexingPitch),
    FLT(45, 13, imagePTOB, pitIntervalTime),
    INT(30, 2, imagePTOB, tableHeight),
    INT(45, 14, imagePTOB, numberOfFrames),
    INT(28, 33, imagePTOB, frameTime),
    INT(45, 15, imagePTOB, frameTime),
    TXT(45, 16, imagePTOB, crossCalibration),
    FLD(ID(45, 17), OB_K_TEXT, OB_GS, 0, 0, DB_SYSTEM_ID_SIZE,
        OFF(imagePTOB, firstLinkedKey.systemId), 0, 0),
    FLD(ID(45, 18), OB_K_TEXT, OB_GS, 0, 0, DB_CREATION_DATE_SIZE,
        OFF(imagePTOB, firstLinkedKey.creationDate), 0, 0),
    INT(45, 19, imagePTOB, firstLinkedKey.number),
    FLD(ID(45, 20), OB_K_TEXT, OB_GS, 0, 0, DB_SYSTEM_ID_SIZE,
        OFF(imagePTOB, secondLinkedKey.systemId), 0, 0),
    FLD(ID(45, 21), OB_K_TEXT, OB_GS, 0, 0, DB_CREATION_DATE_SIZE,
        OFF(imagePTOB, secondLinkedKey.creationDate), 0, 0),
    INT(45, 22, imagePTOB, secondLinkedKey.number),
    INT(45, 23, imagePTOB, smoothingTimes),
    INT(45, 24, imagePTOB, smoothingSize),
    INT(45, 25, imagePTOB, lastSlice),
    INT(45, 26, imagePTOB, firstSlice),
    INT(45, 27, imagePTOB, lastFrame),
    INT(45, 28, imagePTOB, firstFrame),
    INT(45, 29, imagePTOB, reconstructionFilter),
    FLT(45, 30, imagePTOB, gauss),
    FLT(45, 31, imagePTOB, adjustmentFactor),
    FLT(45, 32, imagePTOB, fieldOfView),
    INT(45, 33, imagePTOB, delayTime),
    INT(45, 34, imagePTOB, sliceOrder),
};

// Full header plus one date and one time. All entries are plain, so no hook is attached.
const OBfieldDef kImageSC[] = {
    H_ALL(imageSCOB),
    DAT(32, 0, imageSCOB, secondaryCaptureDate),
    TXT(32, 1, imageSCOB, secondaryCaptureTime),
};

// ---------------------------------------------------------------------------
// Protocol, equipment and frame-of-reference records.

#define ACQ_POS(i, acc) FLD(ID(41, i), OB_K_INT, acc, 0, OB_SP_ACQ_POSITION, 0, 0, 0, 0)
// Access to one element of an array that is also reachable as a whole: 41.9 hands over all the
// energy window centres, 41.39 one of them. Off is the start of the array, width the size of one
// element and cap the number of elements, so element k lies at off + k * width and k must be below
// cap. The index comes from the position fields, not from this entry.
#define ACQ_ELEM(i, kind, acc, m, cap)                                                             \
  FLD(ID(41, i), kind, acc, 0, OB_SP_ACQ_ELEMENT, WID(acqProtocolOB, m[0]), OFF(acqProtocolOB, m), \
      0, cap)
// Only the id, kind and access are real here. The storage is in another record, so off is 0 and
// must not be applied to acqProtocolOB; OBprotocolSpecial has to deal with the field. The kinds
// must match those of the same ids in kCamProtocol.
#define ACQ_CAM(i, kind, acc) FLD(ID(44, i), kind, acc, 0, OB_SP_ACQ_CAMERA, 0, 0, 0, 0)
// Offset of the count shared by the arrays 41.9, 41.10, 41.11 and 41.46. They run in parallel, so
// changing the number of energy windows changes the length of all four at once.
#define ACQ_ENERGY OFF(acqProtocolOB, nbEnergyWindows)
// Offset of the count shared by the arrays 41.17, 41.31, 41.32, 41.33 and 41.48, one element per
// group. Setting 41.30 therefore affects the length of each of them.
#define ACQ_GROUPS OFF(acqProtocolOB, nbGroups)

// Lines, columns and pixel representation are set-only under group 41 and readable under 28.46,
// 28.47 and 22.11. Array elements are reached in two ways, whole or one at a time after a position
// field (41.34, 41.35, 41.37, 41.53). Single energy window and processing id elements can only be
// set, while group elements can also be read. The 10, 16 and 2 limits are repeated in count, array
// and element entries and have to stay equal.
const OBfieldDef kAcqProtocol[] = {
    H_LIST,
    H_SYS,
    H_STATION,
    H_DATE,
    H_NUM,
    TXT(41, 0, acqProtocolOB, name),
    TXT(41, 1, acqProtocolOB, version),
    INT(41, 2, acqProtocolOB, acqType),
    INT_A(41, 3, acqProtocolOB, lines, OB_SET),
    INT(28, 46, acqProtocolOB, lines),
    INT_A(41, 4, acqProtocolOB, columns, OB_SET),
    INT(28, 47, acqProtocolOB, columns),
    INT_A(41, 5, acqProtocolOB, pixelRepresentation, OB_SET),
    INT(22, 11, acqProtocolOB, pixelRepresentation),
    REF(18, acqProtocolOB, camProtocolRef),
    CLAMP(41, 6, acqProtocolOB, nbProcessingIds, 10),
    TARR(41, 7, acqProtocolOB, processingIds, OFF(acqProtocolOB, nbProcessingIds), 10),
    CLAMP(41, 8, acqProtocolOB, nbEnergyWindows, 16),
    IARR(41, 9, acqProtocolOB, energyWindowCenters, ACQ_ENERGY, 16),
    IARR(41, 10, acqProtocolOB, energyWindowWidths, ACQ_ENERGY, 16),
    IARR(41, 11, acqProtocolOB, energyWindowImageNumbers, ACQ_ENERGY, 16),
    INT(41, 12, acqProtocolOB, kCountBySecToStart),
    INT(41, 13, acqProtocolOB, floodCorrection),
    INT(41, 14, acqProtocolOB, timeSliceMarker),
    INT(41, 15, acqProtocolOB, energyInBuffer),
    INT(41, 16, acqProtocolOB, nbKCountToStop),
    IARR(41, 17, acqProtocolOB, nbTenthSecToStop, ACQ_GROUPS, 16),
    INT(41, 18, acqProtocolOB, nbProjections),
    INT(41, 19, acqProtocolOB, startAngle),
    INT(22, 23, acqProtocolOB, startAngle),
    INT(41, 20, acqProtocolOB, rotationDirectionRange),
    INT(41, 21, acqProtocolOB, circularOrEllypse),
    INT(41, 22, acqProtocolOB, stopOrContinous),
    INT(41, 23, acqProtocolOB, nbPhases),
    INT(41, 24, acqProtocolOB, nbCyclesToStop),
    INT(41, 25, acqProtocolOB, prioriTimeCycleWC),
    INT(41, 26, acqProtocolOB, prioriTimeCycleWW),
    INT(41, 27, acqProtocolOB, posterioriTimeCycleWC),
    INT(41, 28, acqProtocolOB, posterioriTimeCycleWW),
    INT(41, 29, acqProtocolOB, acqWb),
    CLAMP(41, 30, acqProtocolOB, nbGroups, 16),
    IARR(41, 31, acqProtocolOB, nbImagesInGroup, ACQ_GROUPS, 16),
    IARR(41, 32, acqProtocolOB, delayBetweenImages, ACQ_GROUPS, 16),
    IARR(41, 33, acqProtocolOB, delayBetweenGroups, ACQ_GROUPS, 16),
    ACQ_POS(34, OB_SET),
    ACQ_POS(35, OB_SET),
    FLD(ID(41, 37), OB_K_INT, OB_GS, OB_F_BYVALUE, OB_SP_ACQ_POSITION, 0, 0, 0, 0),
    ACQ_ELEM(38, OB_K_TEXT, OB_SET, processingIds, 10),
    ACQ_ELEM(39, OB_K_INT, OB_SET, energyWindowCenters, 16),
    ACQ_ELEM(40, OB_K_INT, OB_SET, energyWindowWidths, 16),
    ACQ_ELEM(41, OB_K_INT, OB_SET, energyWindowImageNumbers, 16),
    ACQ_ELEM(42, OB_K_INT, OB_GS, nbTenthSecToStop, 16),
    ACQ_ELEM(43, OB_K_INT, OB_GS, nbImagesInGroup, 16),
    ACQ_ELEM(44, OB_K_INT, OB_GS, delayBetweenImages, 16),
    ACQ_ELEM(45, OB_K_INT, OB_GS, delayBetweenGroups, 16),
    TARR(41, 46, acqProtocolOB, energyWindowNames, ACQ_ENERGY, 16),
    ACQ_ELEM(47, OB_K_TEXT, OB_SET, energyWindowNames, 16),
    TARR(41, 48, acqProtocolOB, groupNames, ACQ_GROUPS, 16),
    ACQ_ELEM(49, OB_K_TEXT, OB_GS, groupNames, 16),
    INT(41, 50, acqProtocolOB, numberOfImages),
    CONSTANT(41, 51, 2),
    IARR(41, 52, acqProtocolOB, detectorPositions, 0, 2),
    ACQ_POS(53, OB_SET),
    ACQ_ELEM(54, OB_K_INT, OB_SET, detectorPositions, 2),
    INT(41, 55, acqProtocolOB, timePerFrame),
    INT(41, 56, acqProtocolOB, acqMode),
    RAW(41, 57, acqProtocolOB, ellypseLongAxis),
    RAW(41, 58, acqProtocolOB, ellypseShortAxis),
    RAW(41, 59, acqProtocolOB, ellypseLongAxisAngle),
    INT(41, 60, acqProtocolOB, acq3D),
    INT(41, 61, acqProtocolOB, acqList),
    INT(41, 62, acqProtocolOB, nbCyclesAcquired),
    RAW(41, 63, acqProtocolOB, organAngleX),
    RAW(41, 64, acqProtocolOB, organAngleY),
    RAW(41, 65, acqProtocolOB, organAngleZ),
    // camera protocol fields
    ACQ_CAM(0, OB_K_TEXT, OB_GS),
    ACQ_CAM(1, OB_K_TEXT, OB_GS),
    ACQ_CAM(2, OB_K_INT, OB_GS),
    ACQ_CAM(3, OB_K_INT, OB_GS),
    ACQ_CAM(4, OB_K_INT, OB_GS),
    ACQ_CAM(5, OB_K_INT, OB_GS),
    ACQ_CAM(6, OB_K_INT, OB_GS),
    ACQ_CAM(7, OB_K_PTR, OB_GS),
    ACQ_CAM(8, OB_K_PTR, OB_GS),
    ACQ_CAM(9, OB_K_INT, OB_SET),
    ACQ_CAM(10, OB_K_INT, OB_SET),
    ACQ_CAM(11, OB_K_INT, OB_SET),
    ACQ_CAM(12, OB_K_INT, OB_GS),
    ACQ_CAM(13, OB_K_INT, OB_GS),
    ACQ_CAM(14, OB_K_INT, OB_GS),
    ACQ_CAM(15, OB_K_INT, OB_GS),
    ACQ_CAM(16, OB_K_FLOAT, OB_GS),
    ACQ_CAM(17, OB_K_INT, OB_GS),
    ACQ_CAM(18, OB_K_INT, OB_GS),
    ACQ_CAM(19, OB_K_INT, OB_SET),
};

// Count offset for the camera protocol's own energy arrays. It must be taken from camProtocolOB;
// ACQ_ENERGY names the same member in another record, where it may lie elsewhere.
#define CAM_ENERGY OFF(camProtocolOB, nbEnergyWindows)
// A position has no storage in the record, so the entry is nothing but an id and a code for the
// hook. The field can be set but not read back, and it has to be set before the element fields
// that depend on it.
#define CAM_POS(g, i) FLD(ID(g, i), OB_K_INT, OB_SET, 0, OB_SP_CAM_POSITION, 0, 0, 0, 0)
// The capacity is fixed at 16 in the macro, whereas the whole-array entries pass it in the table,
// so a change of size has to be made in both. Width is left at 0 since the elements are integers.
#define CAM_ELEM(g, i, m) \
  FLD(ID(g, i), OB_K_INT, OB_SET, 0, OB_SP_CAM_ELEMENT, 0, OFF(camProtocolOB, m), 0, 16)
// Most members are listed twice, under a group 41 id and a group 44 id, so the same call works
// with protocol ids or camera ids; both lead to one slot. The record's own number is listed as
// 5.56, the number part of reference kind 18 (3 * 18 + 2), and not as 1.10. 44.3 and 44.19 share
// value44_3.
const OBfieldDef kCamProtocol[] = {
    H_SYS,
    H_STATION,
    H_DATE,
    INT(5, 56, DBobject, number),
    TXT(41, 0, camProtocolOB, name),
    TXT(44, 0, camProtocolOB, name),
    TXT(41, 1, camProtocolOB, version),
    TXT(44, 1, camProtocolOB, version),
    INT(44, 2, camProtocolOB, cameraType),
    INT(44, 3, camProtocolOB, value44_3),
    INT(44, 19, camProtocolOB, value44_3),
    INT(44, 4, camProtocolOB, nbActiveHeads),
    INT(44, 5, camProtocolOB, energyVoltage),
    CLAMP(41, 8, camProtocolOB, nbEnergyWindows, 16),
    CLAMP(44, 6, camProtocolOB, nbEnergyWindows, 16),
    IARR(41, 9, camProtocolOB, energyWindowCenters, CAM_ENERGY, 16),
    IARR(44, 7, camProtocolOB, energyWindowCenters, CAM_ENERGY, 16),
    IARR(41, 10, camProtocolOB, energyWindowWidths, CAM_ENERGY, 16),
    IARR(44, 8, camProtocolOB, energyWindowWidths, CAM_ENERGY, 16),
    CAM_POS(41, 35),
    CAM_POS(44, 9),
    CAM_ELEM(41, 39, energyWindowCenters),
    CAM_ELEM(44, 10, energyWindowCenters),
    CAM_ELEM(41, 40, energyWindowWidths),
    CAM_ELEM(44, 11, energyWindowWidths),
    INT(44, 12, camProtocolOB, fastModeFlag),
    INT(44, 13, camProtocolOB, gainNumber),
    INT(44, 14, camProtocolOB, repere),
    INT(44, 15, camProtocolOB, headNumber),
    RAW(44, 16, camProtocolOB, magnification),
    INT(44, 17, camProtocolOB, numberOfRevolutions),
    INT(44, 18, camProtocolOB, numberOfRevolutionsPhase),
};

// Offset and width belong to a row, equipMultipleOB, and not to the equipment record. Unlike
// VOI_ROWS the entry names no count, so the hook has to choose between the two counts, 24.9 and
// 24.11, from the field itself.
#define EQUIP_ROWS(i, m)                                                        \
  FLD(ID(24, i), OB_K_PTR, OB_GS, 0, OB_SP_EQUIP_ROWS, WID(equipMultipleOB, m), \
      OFF(equipMultipleOB, m), 0, 0)
// These fields live in the secondary-capture record, so no offset is given and the hook must find
// that record first. Access is decided here, while width and offset are found in kEquipSC. The
// kinds have to agree with that table: 25.0 to 25.4 text, 25.5 integer, 25.6 pointer.
#define EQUIP_SC(i, kind) FLD(ID(25, i), kind, OB_GS, 0, OB_SP_EQUIP_SC, 0, 0, 0, 0)
// System id, creation date and number come from H_KEYPARTS_SHARED, because the sub-record has to
// carry the same key; listing them with H_SYS, H_DATE and H_NUM would leave the two keys
// different. The station id is not one of the shared parts. Two counts describe one row list:
// software versions and calibrations may differ in number while sharing rows.
const OBfieldDef kEquipment[] = {
    H_LIST,
    H_VERSION(equipmentOB),
    H_STATION,
    H_KEYPARTS_SHARED,
    TXT(4, 0, equipmentOB, instanceUid),
    TXT(24, 0, equipmentOB, manufacturer),
    TXT(24, 1, equipmentOB, institutionName),
    TXT(24, 2, equipmentOB, institutionAddress),
    TXT(24, 3, equipmentOB, stationName),
    TXT(24, 4, equipmentOB, departmentName),
    TXT(24, 5, equipmentOB, modelName),
    TXT(24, 6, equipmentOB, deviceSerialNumber),
    RAW(24, 7, equipmentOB, spatialResolution),
    INT(24, 8, equipmentOB, pixelPaddingValue),
    ROWCOUNT(24, 11, equipmentOB, nbCalibrations, multiples),
    ROWCOUNT(24, 9, equipmentOB, nbSoftwareVersions, multiples),
    EQUIP_ROWS(10, softwareVersion),
    EQUIP_ROWS(12, calibrationDate),
    EQUIP_ROWS(13, calibrationTime),
    EQUIP_SC(0, OB_K_TEXT),
    EQUIP_SC(1, OB_K_TEXT),
    EQUIP_SC(2, OB_K_TEXT),
    EQUIP_SC(3, OB_K_TEXT),
    EQUIP_SC(4, OB_K_TEXT),
    EQUIP_SC(5, OB_K_INT),
    EQUIP_SC(6, OB_K_PTR),
};

// The real home of the group 25 fields that equipment passes on. 25.6 is a column of the
// equipSCMultipleOB rows, so its offset and width refer to a row. The modality 22.0 has its own
// special code, different from the one the study and the series use for the same id.
const OBfieldDef kEquipSC[] = {
    H_ALL(equipSCOB),
    TXT(25, 0, equipSCOB, conversionType),
    TXT(25, 1, equipSCOB, deviceId),
    TXT(25, 2, equipSCOB, deviceManufacturer),
    TXT(25, 3, equipSCOB, videoImageFormatAcquired),
    TXT(25, 4, equipSCOB, digitalImageFormatAcquired),
    ROWCOUNT(25, 5, equipSCOB, nbDeviceSoftwareVersions, multiples),
    FLD(ID(25, 6), OB_K_PTR, OB_GS, 0, OB_SP_EQUIPSC_ROWS,
        WID(equipSCMultipleOB, deviceSoftwareVersion),
        OFF(equipSCMultipleOB, deviceSoftwareVersion), 0, 0),
    FLD(ID(22, 0), OB_K_TEXT, OB_GS, 0, OB_SP_EQUIPSC_MODALITY, WID(equipSCOB, modality),
        OFF(equipSCOB, modality), 0, 0),
};

// Same pattern as EQUIP_SC: the value is kept in the ultrasound frame record, so there is no
// offset and the hook has to go through that record. The kind is repeated by hand and must match
// kFrameUS.
#define FRAME_US(i, kind) FLD(ID(27, i), kind, OB_GS, 0, OB_SP_FRAME_US, 0, 0, 0, 0)
// Key parts are shared with the sub-record here too, so they use H_KEYPARTS_SHARED. Only group 26
// and the instance uid are stored in this record; the twelve fields of group 27 are passed on. The
// series copies both groups from this table, so a change here also changes the series.
const OBfieldDef kFrameOfRef[] = {
    H_LIST,
    H_VERSION(frameOfRefOB),
    H_STATION,
    H_KEYPARTS_SHARED,
    TXT(4, 0, frameOfRefOB, instanceUid),
    TXT(26, 0, frameOfRefOB, frameOfReferenceUid),
    TXT(26, 1, frameOfRefOB, positionReferenceIndicator),
    FRAME_US(0, OB_K_INT),
    FRAME_US(1, OB_K_INT),
    FRAME_US(2, OB_K_INT),
    FRAME_US(3, OB_K_INT),
    FRAME_US(4, OB_K_INT),
    FRAME_US(5, OB_K_INT),
    FRAME_US(6, OB_K_INT),
    FRAME_US(7, OB_K_INT),
    FRAME_US(8, OB_K_FLOAT),
    FRAME_US(9, OB_K_FLOAT),
    FRAME_US(10, OB_K_FLOAT),
    FRAME_US(11, OB_K_FLOAT),
};

// The storage behind the FRAME_US entries. Indexes 0 to 7 are integers and 8 to 11 floats; that
// split is written down here, in kFrameOfRef and in the global ranges, and the three must change
// together.
const OBfieldDef kFrameUS[] = {
    H_ALL(frameUSOB),
    INT(27, 0, frameUSOB, value27_0),
    INT(27, 1, frameUSOB, value27_1),
    INT(27, 2, frameUSOB, value27_2),
    INT(27, 3, frameUSOB, value27_3),
    INT(27, 4, frameUSOB, value27_4),
    INT(27, 5, frameUSOB, value27_5),
    FLT(27, 8, frameUSOB, value27_8),
    FLT(27, 9, frameUSOB, value27_9),
    INT(27, 6, frameUSOB, value27_6),
    INT(27, 7, frameUSOB, value27_7),
    FLT(27, 10, frameUSOB, value27_10),
    FLT(27, 11, frameUSOB, value27_11),
};

// ---------------------------------------------------------------------------
// Document records.

const OBfieldDef kPresentationState[] = {
    H_LIST,
    H_SYS,
    H_DATE,
    H_NUM,
    TXT(4, 0, presentationStateOB, instanceUid),
    REF(4, presentationStateOB, seriesRef),
    INT(5, 66, presentationStateOB, objectNumber),
    TXT(51, 0, presentationStateOB, label),
    TXT(51, 1, presentationStateOB, description),
    DAT(51, 2, presentationStateOB, creationDateText),
    TXT(51, 3, presentationStateOB, creationTime),
    TXT(51, 4, presentationStateOB, creatorName),
};

const OBfieldDef kKeyImageNote[] = {
    H_LIST,
    H_SYS,
    H_DATE,
    H_NUM,
    REF(2, keyImageNoteOB, studyRef),
    TXT(4, 0, keyImageNoteOB, instanceUid),
    DAT(52, 0, keyImageNoteOB, contentDate),
    TXT(52, 1, keyImageNoteOB, contentTime),
    TXT(52, 2, keyImageNoteOB, conceptName),
    REF(4, keyImageNoteOB, seriesRef),
    INT(5, 66, keyImageNoteOB, objectNumber),
    TXT(29, 8, keyImageNoteOB, description),
    DAT(52, 3, keyImageNoteOB, observationDate),
    TXT(52, 4, keyImageNoteOB, observationTime),
    TXT(52, 5, keyImageNoteOB, observerName),
};

// Plain entries only, with references to both the study (5.6 to 5.8) and the series (5.12 to
// 5.14). The text in 55.3 is stored in the record, so its length is limited by the size of that
// member.
const OBfieldDef kDatalist[] = {
    H_LIST,
    H_SYS,
    H_STATION,
    H_DATE,
    H_NUM,
    TXT(55, 0, datalistOB, datalistType),
    TXT(55, 1, datalistOB, version),
    REF(2, datalistOB, studyRef),
    REF(4, datalistOB, seriesRef),
    TXT(4, 0, datalistOB, instanceUid),
    TXT(55, 2, datalistOB, datalistFormat),
    TXT(55, 3, datalistOB, text),
};

// The text record keeps its own copy of four interpretation fields, 48.0, 48.1, 48.4 and 48.5, and
// a reference to the interpretation in 5.60 to 5.62. The entries point into textOB, so setting
// them does not touch the interpretation record. The status is an ordinary text here, without the
// special code it has in kInterpretation.
const OBfieldDef kText[] = {
    H_SYS,
    H_STATION,
    H_DATE,
    H_NUM,
    TXT(49, 0, textOB, format),
    REF(2, textOB, studyRef),
    TXT(49, 1, textOB, text),
    DAT(3, 3, textOB, archiveDate),
    TXT(3, 4, textOB, archiveMedia),
    TXT(4, 0, textOB, instanceUid),
    REF(20, textOB, interpretationRef),
    REF(17, textOB, importInfoRef),
    TXT(48, 4, textOB, interpretationTypeId),
    TXT(48, 5, textOB, interpretationStatusId),
    DAT(48, 0, textOB, interpretationDate),
    TXT(48, 1, textOB, interpretationTime),
};

// The status 48.5 is the only special entry and the reason for the OBdocumentSpecial hook. The
// link to the results record uses reference kind 21, that is 5.63 to 5.65. The creator uid is
// listed under the results id 47.2, so both records answer to the same id.
const OBfieldDef kInterpretation[] = {
    H_SYS,
    H_STATION,
    H_DATE,
    H_NUM,
    REF(21, interpretationOB, resultsRef),
    TXT(4, 0, interpretationOB, instanceUid),
    DAT(48, 0, interpretationOB, interpretationDate),
    TXT(48, 1, interpretationOB, interpretationTime),
    TXT(47, 2, interpretationOB, instanceCreatorUid),
    TXT(48, 2, interpretationOB, interpretationId),
    TXT(48, 3, interpretationOB, interpretationIdIssuer),
    TXT(48, 4, interpretationOB, typeId),
    FLD(ID(48, 5), OB_K_TEXT, OB_GS, 0, OB_SP_INTERP_STATUS, WID(interpretationOB, statusId),
        OFF(interpretationOB, statusId), 0, 0),
    DAT(48, 6, interpretationOB, recordedDate),
    TXT(48, 7, interpretationOB, recordedTime),
    TXT(48, 8, interpretationOB, recorder),
    TXT(48, 9, interpretationOB, referenceSound),
    DAT(48, 10, interpretationOB, transcriptionDate),
    TXT(48, 11, interpretationOB, transcriptionTime),
    TXT(48, 12, interpretationOB, transcriber),
    TXT(48, 13, interpretationOB, interpretationText),
    TXT(48, 14, interpretationOB, author),
};

// Its study reference is kind 2, ids 5.6 to 5.8. There are no special codes, so the layout has no
// hook. An interpretation points to this record, not the other way round.
const OBfieldDef kResults[] = {
    H_SYS,
    H_STATION,
    H_DATE,
    H_NUM,
    REF(2, resultsOB, studyRef),
    TXT(4, 0, resultsOB, instanceUid),
    DAT(47, 0, resultsOB, resultDate),
    TXT(47, 1, resultsOB, resultTime),
    TXT(47, 2, resultsOB, instanceCreatorUid),
    TXT(47, 3, resultsOB, resultId),
    TXT(47, 4, resultsOB, resultIdIssuer),
};

// ---------------------------------------------------------------------------
// Hub records: image, series, study, patient.

#define SP(g, i, kind, acc, sp, Ty, m) FLD(ID(g, i), kind, acc, 0, sp, WID(Ty, m), OFF(Ty, m), 0, 0)
// For values that have no member in the record: computed, looked up or kept elsewhere. Off, width,
// aux and cap are all 0, so the hook has to recognise the code; treating the entry as a plain
// field would read the start of the header.
#define SPI(g, i, kind, acc, sp) FLD(ID(g, i), kind, acc, 0, sp, 0, 0, 0, 0)
// One column of a row list. Off and width describe the member inside a row, and aux is the offset
// of the count in the owner. Example: 22.41 takes operatorName from each seriesMultipleOB row and
// nbOperatorsName from seriesOB. The kind is OB_K_ARRAY, unlike the row pointers of the smaller
// records.
#define HUB_ROWS(g, i, Ty, rowTy, m, count, list)                                   \
  FLD(ID(g, i), OB_K_ARRAY, OB_GS, 0, OB_SP_HUB_ROWS, WID(rowTy, m), OFF(rowTy, m), \
      OFF(Ty, count), 0)
// The record accepts the field but another record holds it. The access written here limits what
// can be done through this record, even when the owner allows more.
#define FORWARD(g, i, kind, acc) SPI(g, i, kind, acc, OB_SP_FORWARD)

// Fixed arrays have kind OB_K_ARRAY here, so they are spelled out instead of using TARR, which
// gives OB_K_PTR. Their limits (5 telephone numbers, 3 other names, 3 other ids) stand in both the
// count and the array entry. Medical alerts and contrast allergies are two columns of one row
// list, each with its own count.
const OBfieldDef kPatient[] = {
    H_ALL(patientOB),
    OWNED_TXT(20, 1, patientOB, familyName, DB_PERSON_NAME_PART_SIZE),
    TXT(20, 0, patientOB, patientId),
    DAT(20, 7, patientOB, birthDate),
    SP(20, 9, OB_K_TEXT, OB_GS, OB_SP_PATIENT_SEX, patientOB, sex),
    TXT(20, 6, patientOB, maidenName),
    INT(2, 0, patientOB, size),
    INT(2, 1, patientOB, weight),
    SP(20, 12, OB_K_TEXT, OB_GS, OB_SP_PATIENT_ADDRESS, patientOB, address),
    TXT(20, 10, patientOB, insurancePlanId),
    DAT(20, 11, patientOB, modificationDate),
    TXT(4, 1, patientOB, orphan),
    TXT(4, 0, patientOB, instanceUid),
    OWNED_TXT(20, 2, patientOB, firstName, DB_PERSON_NAME_PART_SIZE),
    OWNED_TXT(20, 3, patientOB, middleName, DB_PERSON_NAME_PART_SIZE),
    OWNED_TXT(20, 4, patientOB, prefixName, DB_PERSON_NAME_PART_SIZE),
    OWNED_TXT(20, 5, patientOB, suffixName, DB_PERSON_NAME_PART_SIZE),
    TXT(20, 8, patientOB, birthTime),
    TXT(20, 13, patientOB, countryOfResidence),
    TXT(20, 14, patientOB, regionOfResidence),
    TXT(20, 15, patientOB, motherBirthName),
    TXT(20, 16, patientOB, issuerOfPatientId),
    TXT(20, 17, patientOB, medicalRecordLocator),
    TXT(20, 18, patientOB, militaryRank),
    TXT(20, 19, patientOB, branchOfService),
    TXT(20, 20, patientOB, smokingStatus),
    FLD(ID(20, 21), OB_K_INT, OB_GS, 0, OB_SP_PATIENT_PREGNANCY, 0, OFF(patientOB, pregnancyStatus),
        0, 0),
    DAT(20, 22, patientOB, lastMenstrualDate),
    TXT(20, 23, patientOB, specialNeeds),
    TXT(20, 24, patientOB, patientState),
    TXT(20, 25, patientOB, ethnicGroup),
    TXT(20, 26, patientOB, religiousPreference),
    CLAMP(20, 27, patientOB, nbTelephoneNumbers, 5),
    FLD(ID(20, 28), OB_K_ARRAY, OB_GS, 0, OB_SP_TEXT_ARRAY, WID(patientOB, telephoneNumbers[0]),
        OFF(patientOB, telephoneNumbers), OFF(patientOB, nbTelephoneNumbers), 5),
    CLAMP(20, 29, patientOB, nbOtherNames, 3),
    FLD(ID(20, 30), OB_K_ARRAY, OB_GS, 0, OB_SP_TEXT_ARRAY, WID(patientOB, otherNames[0]),
        OFF(patientOB, otherNames), OFF(patientOB, nbOtherNames), 3),
    CLAMP(20, 31, patientOB, nbOtherIds, 3),
    FLD(ID(20, 32), OB_K_ARRAY, OB_GS, 0, OB_SP_TEXT_ARRAY, WID(patientOB, otherIds[0]),
        OFF(patientOB, otherIds), OFF(patientOB, nbOtherIds), 3),
    ROWCOUNT(20, 33, patientOB, nbMedicalAlerts, multiples),
    ROWCOUNT(20, 35, patientOB, nbContrastAllergies, multiples),
    HUB_ROWS(20, 34, patientOB, patientMultipleOB, medicalAlert, nbMedicalAlerts, multiples),
    HUB_ROWS(20, 36, patientOB, patientMultipleOB, contrastAllergy, nbContrastAllergies, multiples),
    TXT(20, 39, patientOB, permanentId),
    TXT(20, 40, patientOB, comment),
};

// Patient weight has three ids on one member: 2.1 and 21.52 as integers, 21.53 as a float. Size
// likewise has 2.0 as an integer and 21.54 as a float. The float ids need a special code, because
// a plain FLT would treat the stored integer's bytes as a float. The age 21.47 has no storage and
// is get-only. Group 20 fields are forwarded.
const OBfieldDef kStudy[] = {
    H_ALL(studyOB),
    TXT(21, 2, studyOB, studyTime),
    TXT(24, 0, studyOB, manufacturer),
    TXT(21, 37, studyOB, institutionId),
    TXT(21, 34, studyOB, referringPhysician),
    TXT(21, 38, studyOB, networkId),
    TXT(21, 39, studyOB, procedureDesc),
    TXT(21, 40, studyOB, institutionalDept),
    TXT(21, 41, studyOB, attendingPhysician),
    TXT(21, 42, studyOB, radiologist),
    TXT(21, 43, studyOB, operatorId),
    REF(0, studyOB, patientRef),
    REF(3, studyOB, mainProtocolRef),
    INT(21, 44, studyOB, mainSequenceNb),
    INT(21, 45, studyOB, mainCurrentIndex),
    TXT(21, 46, studyOB, owner),
    TXT(4, 1, studyOB, orphan),
    TXT(4, 0, studyOB, instanceUid),
    REF(1, studyOB, visitRef),
    TXT(21, 0, studyOB, studyInstanceUid),
    DAT(21, 1, studyOB, studyDate),
    TXT(21, 3, studyOB, studyId),
    FLD(ID(21, 4), OB_K_INT, OB_GS, 0, OB_SP_STUDY_ACCESSION, 0, OFF(studyOB, accessionNumber), 0,
        0),
    DAT(21, 5, studyOB, readDate),
    TXT(21, 6, studyOB, readTime),
    INT(2, 0, studyOB, patientSize),
    FLD(ID(2, 1), OB_K_INT, OB_GS, 0, OB_SP_STUDY_WEIGHT, 0, OFF(studyOB, patientWeight), 0, 0),
    FLD(ID(21, 52), OB_K_INT, OB_GS, 0, OB_SP_STUDY_WEIGHT, 0, OFF(studyOB, patientWeight), 0, 0),
    FLD(ID(21, 53), OB_K_FLOAT, OB_GS, 0, OB_SP_STUDY_WEIGHT, 0, OFF(studyOB, patientWeight), 0, 0),
    FLD(ID(21, 54), OB_K_FLOAT, OB_GS, 0, OB_SP_STUDY_SIZE, 0, OFF(studyOB, patientSize), 0, 0),
    TXT(21, 7, studyOB, occupation),
    TXT(21, 8, studyOB, studyIdIssuer),
    INT(21, 9, studyOB, otherStudyNumber),
    SP(21, 35, OB_K_TEXT, OB_GS, OB_SP_STUDY_STATUS, studyOB, statusId),
    SP(21, 36, OB_K_TEXT, OB_GS, OB_SP_STUDY_PRIORITY, studyOB, priorityId),
    DAT(21, 10, studyOB, scheduledStartDate),
    TXT(21, 11, studyOB, scheduledStartTime),
    DAT(21, 12, studyOB, scheduledStopDate),
    TXT(21, 13, studyOB, scheduledStopTime),
    TXT(21, 14, studyOB, scheduledLocation),
    TXT(21, 15, studyOB, reasonForStudy),
    TXT(21, 16, studyOB, requestingPhysician),
    TXT(21, 17, studyOB, requestingService),
    TXT(21, 18, studyOB, requestedProcedureDescription),
    TXT(21, 19, studyOB, requestedContrastAgent),
    DAT(21, 20, studyOB, arrivalDate),
    TXT(21, 21, studyOB, arrivalTime),
    DAT(21, 22, studyOB, completionDate),
    TXT(21, 23, studyOB, completionTime),
    DAT(21, 24, studyOB, verifiedDate),
    TXT(21, 25, studyOB, verifiedTime),
    INT(21, 26, studyOB, seriesInStudy),
    INT(21, 27, studyOB, acquisitionsInStudy),
    ROWCOUNT(21, 28, studyOB, nbLocations, multiples),
    ROWCOUNT(21, 30, studyOB, nbPhysiciansReading, multiples),
    ROWCOUNT(21, 32, studyOB, nbPhysiciansOfRecord, multiples),
    HUB_ROWS(21, 29, studyOB, studyMultipleOB, location, nbLocations, multiples),
    HUB_ROWS(21, 31, studyOB, studyMultipleOB, physicianReading, nbPhysiciansReading, multiples),
    HUB_ROWS(21, 33, studyOB, studyMultipleOB, physicianOfRecord, nbPhysiciansOfRecord, multiples),
    SP(22, 0, OB_K_TEXT, OB_GS, OB_SP_MODALITY, studyOB, modality),
    TXT(21, 48, studyOB, accessionNumberText),
    INT(21, 50, studyOB, archiveStatus),
    TXT(21, 49, studyOB, visitId),
    DAT(21, 51, studyOB, archiveStatusDate),
    TXT(21, 55, studyOB, comment),
    SPI(21, 47, OB_K_FLOAT, OB_GET, OB_SP_STUDY_AGE),
    SPI(6, 0, OB_K_TEXT, OB_GET, OB_SP_KEY_REF),
    FORWARD(20, 0, OB_K_TEXT, OB_GS),
    FORWARD(20, 1, OB_K_TEXT, OB_GS),
    FORWARD(20, 2, OB_K_TEXT, OB_GS),
    FORWARD(20, 6, OB_K_TEXT, OB_GS),
    FORWARD(20, 7, OB_K_TEXT, OB_GS),
    FORWARD(20, 9, OB_K_TEXT, OB_GS),
};

// Window centre and width each have two ids, 22.12 with 36.2 and 22.13 with 36.3, both integers.
// In 22.47 the count is acqInSeries and the limit 16; 22.48 chooses an index and 22.49 then sets
// one entry of that array, so their order matters. The LUT list entries use the cap slot for a
// record type, DB_VoiLut or DB_ModalityLut, not for a limit.
const OBfieldDef kSeriesOwn[] = {
    H_ALL(seriesOB),
    REF(2, seriesOB, studyRef),
    TXT(22, 33, seriesOB, seriesTime),
    TXT(22, 1, seriesOB, scanningSequence),
    REF(10, seriesOB, acqProtocolRef),
    REF(11, seriesOB, qualityControlRef),
    REF(12, seriesOB, processingRef),
    TXT(22, 2, seriesOB, patientOrientation),
    TXT(22, 31, seriesOB, laterality),
    INT(28, 46, seriesOB, lines),
    INT(28, 47, seriesOB, columns),
    INT(22, 3, seriesOB, imagesInSeries),
    FLD(ID(22, 4), OB_K_FLOAT, OB_GS, 0, OB_SP_SERIES_SIZE, 0, OFF(seriesOB, pixelSizeX), 0, 0),
    FLD(ID(22, 5), OB_K_FLOAT, OB_GS, 0, OB_SP_SERIES_SIZE, 0, OFF(seriesOB, pixelSizeY), 0, 0),
    FLD(ID(22, 6), OB_K_FLOAT, OB_GS, 0, OB_SP_SERIES_SIZE, 0, OFF(seriesOB, pixelSizeZ), 0, 0),
    TXT(22, 7, seriesOB, compressionCode),
    INT(22, 8, seriesOB, bitsAllocated),
    INT(22, 9, seriesOB, bitsStored),
    INT(22, 10, seriesOB, highBit),
    INT(22, 11, seriesOB, pixelRepresentation),
    INT(22, 12, seriesOB, windowCenter),
    INT(36, 2, seriesOB, windowCenter),
    INT(22, 13, seriesOB, windowWidth),
    INT(36, 3, seriesOB, windowWidth),
    INT(22, 14, seriesOB, rescaleIntercept),
    INT(22, 15, seriesOB, rescaleSlope),
    REF(9, seriesOB, lutRef),
    INT(22, 16, seriesOB, mainProtocolIndex),
    INT(22, 17, seriesOB, protocolSequenceNb),
    INT(22, 18, seriesOB, energyIndex),
    INT(22, 19, seriesOB, phaseIndex),
    INT(22, 20, seriesOB, headNb),
    INT(22, 21, seriesOB, timeAcq),
    INT(22, 37, seriesOB, maxSeriesPixel),
    INT(22, 36, seriesOB, minSeriesPixel),
    INT(22, 22, seriesOB, acqInSeries),
    FLD(ID(22, 47), OB_K_ARRAY, OB_GS, 0, OB_SP_INT_ARRAY, 0, OFF(seriesOB, imagesInAcq),
        OFF(seriesOB, acqInSeries), 16),
    SPI(22, 48, OB_K_INT, OB_SET, OB_SP_SERIES_INDEX),
    FLD(ID(22, 49), OB_K_INT, OB_SET, 0, OB_SP_SERIES_ENTRY, 0, OFF(seriesOB, imagesInAcq), 0, 16),
    INT(22, 23, seriesOB, startAngle),
    FLT(22, 24, seriesOB, centerOfRotation),
    INT(22, 25, seriesOB, lastCycleTimeCurveId),
    INT(22, 26, seriesOB, updateCycleTime),
    INT(22, 27, seriesOB, referenceTimeCycle),
    INT(22, 28, seriesOB, endCode),
    DAT(3, 3, seriesOB, archiveDate),
    TXT(3, 4, seriesOB, archiveMedia),
    TXT(4, 1, seriesOB, orphan),
    TXT(4, 0, seriesOB, instanceUid),
    REF(14, seriesOB, frameOfRefRef),
    REF(15, seriesOB, equipmentRef),
    TXT(22, 29, seriesOB, seriesInstanceUid),
    INT(22, 30, seriesOB, seriesNumber),
    DAT(22, 32, seriesOB, seriesDate),
    TXT(22, 38, seriesOB, protocolName),
    TXT(22, 39, seriesOB, seriesDescription),
    TXT(22, 34, seriesOB, bodyPartExamined),
    TXT(22, 35, seriesOB, patientPosition),
    TXT(3, 0, seriesOB, retrieveAETitle),
    TXT(3, 1, seriesOB, storageFileSetId),
    TXT(3, 2, seriesOB, storageFileSetUid),
    ROWCOUNT(22, 40, seriesOB, nbOperatorsName, multiples),
    ROWCOUNT(22, 42, seriesOB, nbPerformingPhysicians, multiples),
    HUB_ROWS(22, 41, seriesOB, seriesMultipleOB, operatorName, nbOperatorsName, multiples),
    HUB_ROWS(22, 43, seriesOB, seriesMultipleOB, performingPhysician, nbPerformingPhysicians,
             multiples),
    FLD(ID(36, 5), OB_K_PTR, OB_GET, 0, OB_SP_LUT_LIST, 0, OFF(seriesOB, voiLuts), 0, DB_VoiLut),
    FLD(ID(37, 1), OB_K_PTR, OB_GET, 0, OB_SP_LUT_LIST, 0, OFF(seriesOB, modalityLut), 0,
        DB_ModalityLut),
    SPI(3, 8, OB_K_INT, OB_GET, OB_SP_FILE_STATE),
    SPI(3, 9, OB_K_INT, OB_GET, OB_SP_FILE_STATE),
    INT(22, 46, seriesOB, heartBeat),
    SP(22, 0, OB_K_TEXT, OB_GS, OB_SP_MODALITY, seriesOB, modality),
    TXT(22, 50, seriesOB, calledAE),
    TXT(22, 51, seriesOB, callingAE),
    SPI(22, 44, OB_K_INT, OB_GET, OB_SP_SERIES_WIDTH),
    SPI(22, 45, OB_K_INT, OB_GET, OB_SP_SERIES_WIDTH),
    SPI(28, 42, OB_K_INT, OB_GET, OB_SP_SERIES_FRAMES),
    SPI(6, 2, OB_K_TEXT, OB_GET, OB_SP_KEY_REF),
    FORWARD(20, 1, OB_K_TEXT, OB_GS),
    FORWARD(20, 2, OB_K_TEXT, OB_GS),
    FORWARD(20, 7, OB_K_TEXT, OB_GS),
    FORWARD(20, 9, OB_K_TEXT, OB_GS),
    FORWARD(21, 39, OB_K_TEXT, OB_GS),
    FORWARD(21, 47, OB_K_FLOAT, OB_GET),
};

// The series also serves the fields of its equipment, frame of reference and
// acquisition protocol: entries copied from their tables, with the access the
// series gives them.
bool seriesForwardsSet(int32_t id) {
  int g = OB_FIELD_GROUP(id), i = OB_FIELD_INDEX(id);
  // The last index of each group is written as a number, so a new equipment field 24.14 would not
  // reach the series until this limit, and the one in seriesForwardsGet, are raised.
  if (g == 24 && i <= 13) return true;
  if (g == 26 && i <= 1) return true;
  if (g == 27 && i <= 11) return true;
  // Of the excluded ids, 41.48 stays readable through the series, because seriesForwardsGet lets
  // it pass. The others, 41.46, 41.50, 41.51, 41.53 and 41.56, are refused there as well, so
  // buildSeries drops them completely.
  if (g == 41) return i != 46 && i != 48 && i != 50 && i != 51 && i != 53 && i != 56;
  // Stops before 44.19, which the acquisition protocol accepts for setting. The same member can
  // still be set through the series with 44.3.
  if (g == 44) return i <= 18;
  return false;
}

// Says which of the target's fields may be read through the series. Answering true does not grant
// access by itself: buildSeries only removes rights, so 41.3, which passes the test below, stays
// set-only because the protocol table has it as OB_SET.
bool seriesForwardsGet(int32_t id) {
  int g = OB_FIELD_GROUP(id), i = OB_FIELD_INDEX(id);
  if (g == 24 && i <= 13) return true;
  if (g == 26 && i <= 1) return true;
  if (g == 27 && i <= 11) return true;
  // The gaps left by this condition are 34 to 36, 38 to 41, 46, 47, 50, 51, 53, 54 and 56. Many of
  // them are set-only in the protocol table anyway, such as the positions 34 and 35 and the single
  // energy window elements 39 to 41.
  if (g == 41)
    return i <= 33 || i == 37 || (i >= 42 && i <= 45) || i == 48 || i == 49 || i == 52 || i == 55 ||
           i >= 57;
  // 44.9 to 44.11 are left out: they are the position and single element fields, which can be set
  // but not read.
  if (g == 44) return i <= 8 || (i >= 12 && i <= 18);
  return false;
}

// Starts from the series' own entries and appends the forwarded ones, so an id found in kSeriesOwn
// keeps the series' own storage, kind and access. Runs once, while the program's static objects
// are being built.
std::vector<OBfieldDef> buildSeries() {
  std::vector<OBfieldDef> all(std::begin(kSeriesOwn), std::end(kSeriesOwn));
  // Captures the vector by reference, so it also sees entries appended by earlier calls of add,
  // and each forwarded id is entered once. The linear search is acceptable for a table that is
  // built a single time.
  auto present = [&](int32_t id) {
    for (const OBfieldDef &f : all)
      if (f.id == id) return true;
    return false;
  };
  // Appends those entries of one target table that the series passes on. It reads from the
  // constant tables and writes to the vector, so growth of the vector during the loop cannot
  // invalidate what it is reading.
  auto add = [&](const OBfieldDef *fields, size_t n) {
    for (size_t k = 0; k < n; ++k) {
      // Works on a copy, because access and special are changed below and the target's own table
      // must stay as it is.
      OBfieldDef f = fields[k];
      int g = OB_FIELD_GROUP(f.id);
      // Skips the target's header, references and ids borrowed from other groups, and also the
      // group 25 fields that equipment offers. The two access functions return false for the same
      // groups, so allowing another group means changing this line and both of them.
      if (g != 24 && g != 26 && g != 27 && g != 41 && g != 44) continue;
      if (present(f.id)) continue;
      // Starts empty and collects the rights from all entries with this id, so the outcome does
      // not depend on which of two entries is met first.
      uint8_t access = 0;
      // Entries of the target listed twice (set-only and get-only) merge here.
      for (size_t j = 0; j < n; ++j)
        if (fields[j].id == f.id) access |= fields[j].access;
      // Takes away the set right where the series does not give it. Example: 41.48 has OB_GS in
      // the protocol table and loses OB_SET here but keeps OB_GET, so the series can only read it.
      // The cast brings the int that ~ yields back to eight bits.
      if (!seriesForwardsSet(f.id)) access &= (uint8_t)~OB_SET;
      if (!seriesForwardsGet(f.id)) access &= (uint8_t)~OB_GET;
      // Nothing left means the series does not know the field at all. 41.53 ends here: it is
      // set-only in the target and the series does not allow the set.
      if (!access) continue;
      f.access = access;
      // This must replace the target's own code. The copy still holds the target's offset, width,
      // aux and cap, which are meaningless inside seriesOB; the forward code marks the field as
      // belonging to another record, so that those values are not applied to the series.
      f.special = OB_SP_FORWARD;
      all.push_back(f);
    }
  };
  // The three tables contribute different groups: 24 from equipment, 26 and 27 from the frame of
  // reference, 41 and 44 from the acquisition protocol. The order of the calls therefore affects
  // only the order of the entries, not which one is chosen.
  add(kEquipment, N(kEquipment));
  add(kFrameOfRef, N(kFrameOfRef));
  add(kAcqProtocol, N(kAcqProtocol));
  return all;
}

// Filled at program start and constant from then on, so the pointer that OBlayoutSeries takes from
// it stays valid. It must be defined above that layout, because objects in one source are
// initialised in order of definition. Static initialisers in other sources have no such guarantee
// and should not depend on the series table.
const std::vector<OBfieldDef> kSeries = buildSeries();

// Key parts use the image's own code, OB_SP_IMAGE_KEYPART. The image number answers to 5.66 and
// 28.0, and the contrast volume, start, stop and dose each have two ids, such as 28.27 and 28.59.
// The image's own LUT lists are 36.6 and 37.2, whereas 37.1 is forwarded. Bits allocated and pixel
// representation keep the series ids 22.8 and 22.11 but are stored in the image.
const OBfieldDef kImage[] = {
    H_LIST,
    H_VERSION(imageOB),
    H_STATION,
    FLD(ID(1, 7), OB_K_TEXT, OB_GS, 0, OB_SP_IMAGE_KEYPART, DB_SYSTEM_ID_SIZE,
        OFF(DBobject, systemId), 0, 0),
    FLD(ID(1, 9), OB_K_TEXT, OB_GS, 0, OB_SP_IMAGE_KEYPART, DB_CREATION_DATE_SIZE,
        OFF(DBobject, creationDate), 0, 0),
    FLD(ID(1, 10), OB_K_INT, OB_GS, 0, OB_SP_IMAGE_KEYPART, 0, OFF(DBobject, number), 0, 0),
    TXT(4, 0, imageOB, instanceUid),
    REF(4, imageOB, seriesRef),
    REF(9, imageOB, lutRef),
    INT(5, 66, imageOB, imageNumber),
    INT(28, 0, imageOB, imageNumber),
    TXT(28, 1, imageOB, patientOrientationRows),
    TXT(28, 2, imageOB, patientOrientationColumns),
    DAT(28, 3, imageOB, imageDate),
    TXT(28, 4, imageOB, imageTime),
    TXT(28, 5, imageOB, imageTypePixel),
    TXT(28, 6, imageOB, imageTypePatient),
    INT(28, 7, imageOB, acquisitionNumber),
    DAT(28, 8, imageOB, acquisitionDate),
    TXT(28, 9, imageOB, acquisitionTime),
    INT(28, 10, imageOB, imagesInAcquisition),
    TXT(28, 11, imageOB, lossyImageCompression),
    FLD(ID(28, 12), OB_K_FLOAT, OB_GS, 0, OB_SP_IMAGE_SPACING, 0, OFF(imageOB, pixelSpacingRow), 0,
        0),
    FLD(ID(28, 13), OB_K_FLOAT, OB_GS, 0, OB_SP_IMAGE_SPACING, 0, OFF(imageOB, pixelSpacingColumn),
        0, 0),
    FLT(28, 14, imageOB, orientationRowX),
    FLT(28, 15, imageOB, orientationRowY),
    FLT(28, 16, imageOB, orientationRowZ),
    FLT(28, 17, imageOB, orientationColumnX),
    FLT(28, 18, imageOB, orientationColumnY),
    FLT(28, 19, imageOB, orientationColumnZ),
    FLT(28, 20, imageOB, positionX),
    FLT(28, 21, imageOB, positionY),
    FLT(28, 22, imageOB, positionZ),
    FLT(28, 23, imageOB, sliceThickness),
    FLT(28, 24, imageOB, sliceLocation),
    TXT(28, 25, imageOB, contrastAgent),
    TXT(28, 26, imageOB, contrastRoute),
    FLT(28, 27, imageOB, contrastVolume),
    FLT(28, 59, imageOB, contrastVolume),
    TXT(28, 28, imageOB, contrastStartTime),
    TXT(28, 60, imageOB, contrastStartTime),
    TXT(28, 29, imageOB, contrastStopTime),
    TXT(28, 61, imageOB, contrastStopTime),
    FLT(28, 30, imageOB, contrastTotalDose),
    FLT(28, 62, imageOB, contrastTotalDose),
    TXT(28, 31, imageOB, contrastIngredient),
    FLT(28, 32, imageOB, contrastConcentration),
    FLT(28, 33, imageOB, frameTime),
    INT(28, 34, imageOB, startTrim),
    INT(28, 35, imageOB, stopTrim),
    INT(28, 36, imageOB, recommendedDisplayFrameRate),
    INT(28, 37, imageOB, cineRate),
    FLT(28, 38, imageOB, frameDelay),
    FLT(28, 39, imageOB, effectiveDuration),
    INT(28, 40, imageOB, actualFrameDuration),
    INT(28, 41, imageOB, playbackSequencing),
    FLD(ID(28, 42), OB_K_INT, OB_GS, 0, OB_SP_AT_LEAST_ONE, 0, OFF(imageOB, numberOfFrames), 0, 0),
    TXT(28, 43, imageOB, frameIncrementPointer),
    FLD(ID(28, 44), OB_K_INT, OB_GS, 0, OB_SP_AT_LEAST_ONE, 0, OFF(imageOB, samplesPerPixel), 0, 0),
    TXT(28, 45, imageOB, photometricInterpretation),
    INT(28, 46, imageOB, lines),
    INT(28, 47, imageOB, columns),
    INT(22, 8, imageOB, bitsAllocated),
    INT(28, 48, imageOB, bitsStored),
    INT(28, 54, imageOB, highBit),
    INT(22, 11, imageOB, pixelRepresentation),
    INT(28, 49, imageOB, planarConfiguration),
    INT(28, 50, imageOB, pixelAspectRatioRow),
    INT(28, 51, imageOB, pixelAspectRatioColumn),
    INT(28, 52, imageOB, minPixel),
    INT(28, 53, imageOB, maxPixel),
    FILE_FIELDS(imageOB),
    SPI(3, 8, OB_K_INT, OB_GET, OB_SP_FILE_STATE),
    SPI(3, 9, OB_K_INT, OB_GET, OB_SP_FILE_STATE),
    FLD(ID(36, 6), OB_K_PTR, OB_GET, 0, OB_SP_LUT_LIST, 0, OFF(imageOB, voiLuts), 0, DB_VoiLut),
    FLD(ID(37, 2), OB_K_PTR, OB_GET, 0, OB_SP_LUT_LIST, 0, OFF(imageOB, modalityLut), 0,
        DB_ModalityLut),
    TXT(28, 55, imageOB, radioPharmaceutical),
    INT(28, 56, imageOB, halfTime),
    TXT(28, 57, imageOB, units),
    TXT(28, 58, imageOB, imageTag),
    TXT(28, 63, imageOB, imageComment),
    FORWARD(20, 1, OB_K_TEXT, OB_GS),
    FORWARD(20, 2, OB_K_TEXT, OB_GS),
    FORWARD(20, 7, OB_K_TEXT, OB_GS),
    FORWARD(20, 9, OB_K_TEXT, OB_GS),
    FORWARD(22, 0, OB_K_TEXT, OB_GS),
    FORWARD(22, 3, OB_K_INT, OB_GS),
    FORWARD(22, 12, OB_K_INT, OB_GS),
    FORWARD(22, 13, OB_K_INT, OB_GS),
    FORWARD(24, 1, OB_K_TEXT, OB_GS),
    FORWARD(24, 3, OB_K_TEXT, OB_GS),
    FORWARD(24, 5, OB_K_TEXT, OB_GS),
    FORWARD(37, 1, OB_K_PTR, OB_GS),
};
}  // namespace

// Gives the kind of an id without knowing the record, from the ranges in kKinds. A record's own
// table takes precedence where the two differ, so this answer suits values that no table entry
// describes. A new field in a table also needs a range there, otherwise the result is OB_K_NONE.
OBkind OBfieldKind(int32_t id) {
  int32_t group = OB_FIELD_GROUP(id), index = OB_FIELD_INDEX(id);
  // Zero and negative ids never name a field, so they end here whatever group and index were
  // computed from them.
  if (id <= 0) return OB_K_NONE;
  // Returns the first range that contains the index, so ranges must not overlap. Example: 5.13
  // fails {5, 11, 11, I}, fits {5, 12, 13, T} and is text.
  for (const KindRange &r : kKinds)
    if (r.group == group && index >= r.first && index <= r.last) return r.kind;
  // Reached for unknown groups and for the gaps inside known ones, such as 1.6, 5.15 to 5.26,
  // 20.37 and 41.36. The caller then has no kind and cannot tell what type of value goes with the
  // id.
  return OB_K_NONE;
}

// Defines one record's layout and counts its table with N, so the table must be a real array.
// Members after the hook are not given. A const object has internal linkage by default, so a new
// layout needs an extern declaration in a header before other sources can use it. The layouts for
// image, series and patient are written out because they need more members or a vector.
#define LAYOUT(name, type, alt, set, get, rec, null, table, hook) \
  const OBrecordLayout name = {type, alt, set, get, rec, null, table, N(table), hook}

// No hook, because each entry of kModalityLut is a plain field. Giving such a table an entry whose
// code only a hook understands also means naming that hook here.
LAYOUT(OBlayoutModalityLut, DB_ModalityLut, 0, "OBmodalityLutVaSet", "OBmodalityLutVaGet",
     "modalityLutOB", "modalityLut is NULL\n", kModalityLut, nullptr);
// The hook is needed for the window columns 36.2 to 36.4, which are gathered from rows.
LAYOUT(OBlayoutVoiLut, DB_VoiLut, 0, "OBvoiLutVaSet", "OBvoiLutVaGet", "voiLutOB", "voiLut is NULL\n",
     kVoiLut, OBlutSpecial);
LAYOUT(OBlayoutImportInfo, DB_ImportInfo, 0, "OBimportInfoVaSet", "OBimportInfoVaGet", "importInfoOB",
     "importInfo is NULL\n", kImportInfo, nullptr);
// There is no set name for this record, nor for the presentation state, key image note and
// datalist layouts. Code that uses the name must allow for null.
LAYOUT(OBlayoutQualityControl, DB_QualityControl, 0, nullptr, "OBqualityControlVaGet",
     "qualityControlOB", "qualityControl is NULL\n", kQualityControl, nullptr);

LAYOUT(OBlayoutImageCR, DB_ImageCR, 0, "OBimageCRVaSet", "OBimageCRVaGet", "imageCROB",
     "imageCR is NULL\n", kImageCR, nullptr);
// The only layout without a message for a null record, so code that prints that message has to
// check the pointer first.
LAYOUT(OBlayoutImageCT, DB_ImageCT, 0, "OBimageCTVaSet", "OBimageCTVaGet", "imageCTOB", nullptr,
     kImageCT, nullptr);
LAYOUT(OBlayoutImageMR, DB_ImageMR, 0, "OBimageMRVaSet", "OBimageMRVaGet", "imageMROB",
     "imageMR is NULL\n", kImageMR, nullptr);
// Needs its hook for the buffer field 43.8 alone; the remaining entries are plain.
LAYOUT(OBlayoutImageNM, DB_ImageNM, 0, "OBimageNMVaSet", "OBimageNMVaGet", "imageNMOB",
     "imageNM is NULL\n", kImageNM, OBmodalitySpecial);
// Has no hook even though some kinds differ from the global ranges: a different kind is expressed
// in the table itself and needs no special code.
LAYOUT(OBlayoutImagePT, DB_ImagePT, 0, "OBimagePTVaSet", "OBimagePTVaGet", "imagePTOB",
     "imagePT is NULL\n", kImagePT, nullptr);
LAYOUT(OBlayoutImageSC, DB_ImageSC, 0, "OBimageSCVaSet", "OBimageSCVaGet", "imageSCOB",
     "imageSC is NULL\n", kImageSC, nullptr);

// This and the next four layouts share OBprotocolSpecial. The hook therefore has to tell the
// records apart by the special code, as an offset that is right for one record is wrong for
// another.
LAYOUT(OBlayoutAcqProtocol, DB_AcqProtocol, 0, "OBacqProtocolVaSet", "OBacqProtocolVaGet",
     "acqProtocolOB", "acqProtocol is NULL\n", kAcqProtocol, OBprotocolSpecial);
LAYOUT(OBlayoutCamProtocol, DB_CamProtocol, 0, "OBcamProtocolVaSet", "OBcamProtocolVaGet",
     "camProtocolOB", "camProtocol is NULL\n", kCamProtocol, OBprotocolSpecial);
LAYOUT(OBlayoutEquipment, DB_Equipment, 0, "OBequipmentVaSet", "OBequipmentVaGet", "equipmentOB",
     "Equipment is NULL\n", kEquipment, OBprotocolSpecial);
LAYOUT(OBlayoutEquipSC, DB_EquipSC, 0, "OBequipSCVaSet", "OBequipSCVaGet", "equipSCOB",
     "equipSC is NULL\n", kEquipSC, OBprotocolSpecial);
LAYOUT(OBlayoutFrameOfRef, DB_FrameOfRef, 0, "OBframeOfRefVaSet", "OBframeOfRefVaGet", "frameOfRefOB",
     "frameOfRef is NULL\n", kFrameOfRef, OBprotocolSpecial);
// Plain storage with no hook. The forwarding of group 27 is the work of the frame-of-reference
// layout, not of this one.
LAYOUT(OBlayoutFrameUS, DB_FrameUS, 0, "OBframeUSVaSet", "OBframeUSVaGet", "frameUSOB",
     "frameUS is NULL\n", kFrameUS, nullptr);

LAYOUT(OBlayoutPresentationState, DB_PresentationState, 0, nullptr, "OBpresentationStateVaGet",
     "presentationStateOB", "OBpresentationStateVaGet: ps is NULL\n", kPresentationState, nullptr);
LAYOUT(OBlayoutKeyImageNote, DB_KeyImageNote, 0, nullptr, "OBkeyImageNoteVaGet", "keyImageNoteOB",
     "OBkeyImageNoteVaGet: ps is NULL\n", kKeyImageNote, nullptr);
LAYOUT(OBlayoutDatalist, DB_Datalist, 0, nullptr, "OBdatalistVaGet", "datalistOB", "datalist is NULL\n",
     kDatalist, nullptr);
// The one layout with a second record type: DB_Sound is accepted beside DB_Text, so a sound record
// is described by the same kText table and must have the same structure. The other layouts pass 0
// here.
LAYOUT(OBlayoutText, DB_Text, DB_Sound, "OBtextVaSet", "OBtextVaGet", "textOB", "text is NULL\n", kText,
     nullptr);
// Attached to OBdocumentSpecial for the status field 48.5, the only coded entry of its table.
LAYOUT(OBlayoutInterpretation, DB_Interpretation, 0, "OBinterpretationVaSet", "OBinterpretationVaGet",
     "interpretationOB", "interpretation is NULL\n", kInterpretation, OBdocumentSpecial);
LAYOUT(OBlayoutResults, DB_Results, 0, "OBresultsVaSet", "OBresultsVaGet", "resultsOB",
     "results is NULL\n", kResults, nullptr);

// Written out because of the last member, OBimageRoute, which no other layout sets. It goes with
// the image in addition to the hub hook that handles the special codes.
const OBrecordLayout OBlayoutImage = {
    DB_Image,          0,      "OBimageVaSet", "OBimageVaGet", "imageOB",
    "image is NULL\n", kImage, N(kImage),      OBhubSpecial,   OBimageRoute};
// Takes pointer and length from the vector, so unlike the array-based layouts it gets its table
// only during start-up and has to stand after kSeries. The members after the hook are left out and
// so are null.
const OBrecordLayout OBlayoutSeries = {DB_Series,       0,
                                   "OBseriesVaSet", "OBseriesVaGet",
                                   "seriesOB",      "series is NULL\n",
                                   kSeries.data(),  kSeries.size(),
                                   OBhubSpecial};
// Uses the hub hook for the modality, weight, size, age, status and row list codes and for the
// fields forwarded to the patient.
LAYOUT(OBlayoutStudy, DB_Study, 0, "OBstudyVaSet", "OBstudyVaGet", "studyOB", "study is NULL\n", kStudy,
     OBhubSpecial);
// Written out for its last member, a further name that follows an unused route. The null in
// between must stay, since the values are matched to members by position.
const OBrecordLayout OBlayoutPatient = {
    DB_Patient,          0,        "OBpatientVaSet", "OBpatientVaGet", "patientOB",
    "Patient is NULL\n", kPatient, N(kPatient),      OBhubSpecial,     nullptr,
    "OBpatientVaGet"};

// List of the layouts for code that has to go through all record kinds. It holds addresses only,
// so it is valid before kSeries has been filled, although the series layout behind its pointer is
// not. A new layout is not added automatically: it needs a line here.
const OBrecordLayout *const OBallLayouts[] = {
    &OBlayoutModalityLut,
    &OBlayoutVoiLut,
    &OBlayoutImportInfo,
    &OBlayoutQualityControl,
    &OBlayoutImageCR,
    &OBlayoutImageCT,
    &OBlayoutImageMR,
    &OBlayoutImageNM,
    &OBlayoutImagePT,
    &OBlayoutImageSC,
    &OBlayoutAcqProtocol,
    &OBlayoutCamProtocol,
    &OBlayoutEquipment,
    &OBlayoutEquipSC,
    &OBlayoutFrameOfRef,
    &OBlayoutFrameUS,
    &OBlayoutPresentationState,
    &OBlayoutKeyImageNote,
    &OBlayoutDatalist,
    &OBlayoutText,
    &OBlayoutInterpretation,
    &OBlayoutResults,
    &OBlayoutImage,
    &OBlayoutSeries,
    &OBlayoutStudy,
    &OBlayoutPatient,
};
// Computed from the array, so it follows when a layout is added or removed. Other sources need it
// because the array's length is not visible through a declaration without a size.
const size_t OBallLayoutsCount = N(OBallLayouts);
