// The table-driven accessor engine behind every OB getter and setter.
//
// A getter or setter walks a zero-terminated list of (field id, value) pairs.
// What a record accepts is data: one OBrecordLayout per record kind, listing its
// fields (id, how the value travels, where it lives, slot width). Plain fields
// are read and written here; fields with rules of their own carry a special
// code that the record's hook serves.
//
// Values travel by kind, never as "one 32-bit slot": on x86-64 a double goes
// in other registers than integers and pointers, so a rejected id's value is
// skipped by the kind the global table gives its id, and an id that no table
// knows stops the walk (-10200) because nothing after it can be read safely.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "Ob_db/Db/DBrecords.h"
#include "objects/OBstatus.h"

// How a field's value travels in a setter's list (and what a getter writes).
enum OBkind : uint8_t {
  OB_K_NONE = 0,  // no field has this id
  OB_K_INT,       // int32_t
  OB_K_SHORT,     // int travels, 16 bits stored (1.1), read sign-extended
  OB_K_FLOAT,     // double travels, float stored
  OB_K_TEXT,      // const char * travels, text slot stored
  OB_K_PTR,       // pointer travels (records, arrays, buffers)
  OB_K_ARRAY,     // setter: an array pointer and its int32 length travel; getter: a destination
};

// The kind of a field id in the global table (OB_K_NONE for an unknown id).
OBkind OBfieldKind(int32_t id);

// Access bits.
enum : uint8_t { OB_GET = 1, OB_SET = 2, OB_GS = 3 };

// Flags.
enum : uint8_t {
  OB_F_RAW = 1,      // float converted without the small-value test
  OB_F_DATE = 2,     // record date text: refused unless a real calendar date
  OB_F_KEYTEXT = 4,  // key text: built by the key formatter first when empty
  OB_F_BYVALUE = 8,  // getter takes an int by value in this slot, not a destination
  OB_F_TYPE = 16,    // the object type (1.0): a setter may not change it
  OB_F_OWNED = 32,   // text: an owned text of the record (DBrecords.h), at most width - 2 bytes
};

// Special codes served by the engine itself; codes from OB_SP_RECORD on go
// to the record's hook.
enum OBspecial : uint16_t {
  OB_SP_NONE = 0,
  OB_SP_CLAMP,       // set: value clamped to 0..capacity
  OB_SP_INT_ARRAY,   // capacity int32 at offset; count at aux (all when aux is 0);
                     // set copies from an array, get returns a new one
  OB_SP_TEXT_ARRAY,  // capacity text slots of width bytes at offset; count at aux
  OB_SP_CONST,       // get only: reads capacity
  OB_SP_ROWS_COUNT,  // count at offset, read as at most the length of the row list at aux
  OB_SP_RECORD = 100,
};

struct OBfieldDef {
  int32_t id;
  OBkind kind;
  uint8_t access;
  uint8_t flags;
  uint16_t special;   // OBspecial, or a record's own code from OB_SP_RECORD on
  uint16_t width;     // text slot width (or element slot width of a text array)
  uint32_t offset;    // byte offset in the record (in a row record for row fields)
  uint32_t aux;       // offset of the count field or of the row list head
  uint16_t capacity;  // elements of a fixed array, clamp limit, or constant
};

struct OBvalue {
  union {
    int32_t i;
    double d;
    const void *p;
  };
  int32_t n;  // length of an array (OB_K_ARRAY)
};

struct OBrecordLayout;
struct OBfieldIndex;

// One accessor call in progress.
struct OBcall {
  const OBrecordLayout *rtab;
  DBobject *record;
  bool set;
  const char *function;  // "OBvoiLutVaSet"
};

// Result of a hook that turns the id away: the engine reports it as not accepted.
enum : int32_t {
  OB_REJECT = 1,
};

// A record's hook for its special fields. Returns OB_OK, OB_ERR (status set,
// walk goes on), OB_REJECT, or OB_ERR_MEMORY (walk stops).
typedef int (*OBspecialFn)(OBcall &call, const OBfieldDef &field, OBvalue value);

// A record's routing of an id its table does not list (the image's modality
// fields): a field to serve, or null for an id the record refuses.
typedef const OBfieldDef *(*OBrouteFn)(OBcall &call, int32_t id);

struct OBrecordLayout {
  int32_t type;
  int32_t altType;          // a second object type served alike (sound for text), 0 none
  const char *setName;      // "OBvoiLutVaSet", null when the record has no setter
  const char *getName;      // "OBvoiLutVaGet"
  const char *recordName;   // "voiLutOB"
  const char *nullMessage;  // printed for a null record, null to print nothing
  const OBfieldDef *fields;
  size_t count;
  OBspecialFn special;
  OBrouteFn route = nullptr;
  const char *invalidFunction = nullptr;  // function named by the refusal message, when not the caller
  // OBfindField's index of the fields by id, made at its first call and kept
  // for the program's life (layouts are tables that live as long).
  mutable std::atomic<const OBfieldIndex *> index{nullptr};
};

// The whole walk: null and type tests, then every pair up to the 0 id.
int OBwalk(const OBrecordLayout &rtab, DBobject *record, bool set, va_list ap);
// One pair given to a record, as a forwarding accessor does: the same tests,
// then the field. A getter's value is its destination in value.p.
int OBapplyOne(const OBrecordLayout &rtab, DBobject *record, bool set, int32_t id, OBvalue value);

// The plain handling of a field (used by hooks that add a rule around it).
int OBplainField(OBcall &call, const OBfieldDef &field, OBvalue value);
// The field of a record table with this id and access, or null.
const OBfieldDef *OBfindField(const OBrecordLayout &rtab, int32_t id, bool set);

// Engine-served special codes (OB_SP_CLAMP ... OB_SP_ROWS_COUNT).
int OBgenericSpecial(OBcall &call, const OBfieldDef &field, OBvalue value);

// 1 when text is empty or a record date of a real calendar day.
int OBisValidDateText(const char *text);

// Field address in a record.
inline void *OBfieldAddress(DBobject *record, const OBfieldDef &f) {
  return reinterpret_cast<char *>(record) + f.offset;
}

// The stored text of a text field: its slot, or its owned text ("" for none).
const char *OBfieldText(DBobject *record, const OBfieldDef &f);

// The per-record tables (OBtables.cpp).
extern const OBrecordLayout OBlayoutModalityLut, OBlayoutVoiLut, OBlayoutImportInfo, OBlayoutQualityControl;
extern const OBrecordLayout OBlayoutImageCR, OBlayoutImageCT, OBlayoutImageMR, OBlayoutImageNM, OBlayoutImagePT,
    OBlayoutImageSC;
extern const OBrecordLayout OBlayoutAcqProtocol, OBlayoutCamProtocol, OBlayoutEquipment, OBlayoutEquipSC,
    OBlayoutFrameOfRef, OBlayoutFrameUS;
extern const OBrecordLayout OBlayoutImage, OBlayoutSeries, OBlayoutStudy, OBlayoutPatient;
extern const OBrecordLayout OBlayoutPresentationState, OBlayoutKeyImageNote, OBlayoutDatalist, OBlayoutText,
    OBlayoutInterpretation, OBlayoutResults;
// Every record table above, for checks over all tables.
extern const OBrecordLayout *const OBallLayouts[];
extern const size_t OBallLayoutsCount;

// Defines a variadic accessor over a record table: int Function(Type *record, ...).
#define OB_DEFINE_ACCESSOR(Function, Type, rtab, isSet) \
  int Function(Type *record, ...) {                      \
    va_list ap;                                          \
    va_start(ap, record);                                \
    int status_ = OBwalk(rtab, record, isSet, ap);       \
    va_end(ap);                                          \
    return status_;                                      \
  }

// Null and type tests of a release function: 0 to go on, else -10200 after
// the message "<Function> : <Name> is null" or "<Function>: bad object type".
int OBcheckFree(const DBobject *record, int32_t type, const char *function, const char *nullMessage);
