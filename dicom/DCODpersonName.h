// Person names: the five-component record, its parser and formatter, and the
// PN value object.
#pragma once

#include <stdint.h>

#include "Ob_db/Db/DBrecords.h"
#include "dicom/DCODvalue.h"

// Component indices.
enum {
  DCOD_PN_FAMILY = 0,
  DCOD_PN_GIVEN = 1,
  DCOD_PN_MIDDLE = 2,
  DCOD_PN_PREFIX = 3,
  DCOD_PN_SUFFIX = 4,
  DCOD_PN_COMPONENTS = 5
};

// Longest component text the parser keeps, its "=" group marks included:
// as much as a name part of a patient record holds.
#define DCOD_PN_MAX_COMPONENT (DB_PERSON_NAME_PART_SIZE - 2)

#define DCOD_PN_DEFAULT_FORMAT "%FAM^%FIR^%MID^%PRE^%SUF"

// Each owned text holds the component's alphabetic, ideographic and phonetic
// groups joined by "=" (for example "Yamada=YAMADA"); null when unset.
typedef struct DCODpersonName {
  char *component[DCOD_PN_COMPONENTS];
} DCODpersonName;

#ifdef __cplusplus
extern "C" {
#endif

DCODpersonName *DCODnewPersonName(void);
void DCODclearPersonName(DCODpersonName *name);
void DCODfreePersonName(DCODpersonName *name);
// 1; 10 for a missing argument; 8 when a copy fails (the target is then clear).
int32_t DCODcopyPersonName(DCODpersonName *target, const DCODpersonName *source);
// 1 when all five texts are equal (two missing texts are equal), else 0.
int32_t DCODcomparePersonNames(const DCODpersonName *a, const DCODpersonName *b);
// The text of component 0..4, or null.
const char *DCODgetPersonNameComponent(const DCODpersonName *name, int32_t index);
// Replaces the text with a copy (null clears it). 1; 9 for a missing record
// or a bad index; 8 when the copy fails.
int32_t DCODsetPersonNameComponent(DCODpersonName *name, int32_t index, const char *text);

// Parses a DICOM person name ("Yamada^Tarou=YAMADA^TAROU") into the record
// with the default format. 1; 9 for a missing argument or bad format; 8 out
// of memory. A component longer than DCOD_PN_MAX_COMPONENT is cut at a
// character boundary.
int32_t DCODparsePersonName(DCODpersonName *name, const char *text);
// Format: codes %FAM, %FIR, %MID, %PRE, %SUF, each but the last followed by
// the separator character it ends at.
int32_t DCODparsePersonNameWithFormat(DCODpersonName *name, const char *text, const char *format);
// A malloc'ed DICOM text of the record; null for no record or out of memory.
char *DCODformatPersonName(const DCODpersonName *name);

#ifdef __cplusplus
}
#endif

class DCODpersonNameValue : public DCODvalue {
 public:
  explicit DCODpersonNameValue(const char *text = nullptr);
  DCODpersonNameValue(const DCODpersonNameValue &other);
  DCODpersonNameValue &operator=(const DCODpersonNameValue &other);
  ~DCODpersonNameValue() override;

  bool Parse(const char *text) override;
  std::string Format() const override;
  virtual const char *GetFamilyName() const;
  virtual bool SetFamilyName(const char *text);
  virtual const char *GetGivenName() const;
  virtual bool SetGivenName(const char *text);
  virtual const char *GetMiddleName() const;
  virtual bool SetMiddleName(const char *text);
  virtual const char *GetNamePrefix() const;
  virtual bool SetNamePrefix(const char *text);
  virtual const char *GetNameSuffix() const;
  virtual bool SetNameSuffix(const char *text);
  virtual void Clear();
  virtual void Assign(const DCODpersonNameValue &other);
  virtual bool Equals(const DCODpersonNameValue &other) const;
  virtual bool NotEquals(const DCODpersonNameValue &other) const;
  virtual bool SetComponent(int32_t index, const char *text);
  virtual const char *GetComponent(int32_t index) const;

  const DCODpersonName *GetRecord() const { return name; }

 private:
  DCODpersonName *name;  // null only when memory ran out
};
